/*
 * ResultGeometry.h — a recognition result as a host draws it: atoms, bonds
 * and labels numbered as the text-mode molfile numbers them, in the
 * picture's own pixels (x right, y down; the pixel in column c and row r
 * covers [c, c + 1) x [r, r + 1), so its centre is (c + 0.5, r + 0.5)).
 */
#ifndef ZELKA_API_RESULT_GEOMETRY_H
#define ZELKA_API_RESULT_GEOMETRY_H

#include <string>
#include <vector>

#include "recognition/Recognition.h"

namespace zelka
{
   struct ResultGeometry
   {
      struct Atom
      {
         double x = 0, y = 0;
         int label = -1;  // index into labels, -1 for an unlabelled carbon
      };
      struct Bond
      {
         int begin = 0, end = 0;  // atom indexes; a wedge's stereo centre begins it
         int order = 1;           // 1, 2, 3, or 4 for aromatic
         int stereo = 0;          // 0, 1 a solid wedge up, 3 a hashed wedge down
      };
      struct Label
      {
         int x = 0, y = 0, width = 0, height = 0;
         int atom = -1;  // the atom it was attached to, -1 when none
         std::string text;
      };

      std::vector<Atom> atoms;
      std::vector<Bond> bonds;
      std::vector<Label> labels;
      int drawingX = 0, drawingY = 0, drawingWidth = 0, drawingHeight = 0;

      static ResultGeometry of(const RecognitionResult& result);
   };
}

#endif
