/*
 * Label.h — the records of the text read from a drawing.
 *
 *   Atom       one element entry of a label (CH3 holds C, and H with count 3)
 *   Superatom  the atoms read from one label, in reading order
 *   Label      one text label: its symbol segments, rectangle, baselines
 *
 * Labels hold non-owning Segment pointers; the pipeline owns the segments
 * and they are only valid during the recognition that made them.
 */
#ifndef ZELKA_OCR_LABEL_H
#define ZELKA_OCR_LABEL_H

#include <vector>

#include "core/Vec2d.h"

namespace zelka
{
   class Segment;

   struct Atom
   {
      // [0]: first letter, upper case, or '?' when unreadable; [1]: second
      // letter, lower case, or 0.
      char label[2] = {0, 0};
      int charge = 0;
      int isotope = 0;
      // The subscript (3 of CH3); 0 when there is none.
      int count = 0;
      // Prime marks after a variable's letter and number (1 for R', 2 for
      // R'', R1'): they name another group of the same letter.
      int primes = 0;
   };

   struct Superatom
   {
      std::vector<Atom> atoms;
   };

   struct Label
   {
      std::vector<Segment*> symbols;
      Rectangle rect;
      int baseline = 0;
      int secondBaseline = -1;
      int firstLineCount = -1;
      Superatom superatom;
      // The atoms as read, before a bare hydrogen was dropped from a label
      // of two (the H of "H2O" or "HCl" that a bond's end does not need);
      // empty when nothing was dropped.
      Superatom asRead;
      // One atom of a salt written as text (H2SO4): its bonds were read
      // from the text, not drawn.
      bool saltText = false;
   };

}

#endif
