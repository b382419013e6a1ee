/*
 * FourierDescriptors.h — shape descriptors of a symbol's outline.
 *
 * The outer contour of a picture is traced along pixel corners, turned into
 * a simplified polygon, and described by the Fourier coefficients of its
 * cumulative turning-angle function (Zahn–Roskies descriptors).  The
 * coefficients do not depend on position or size of the shape.
 */
#ifndef ZELKA_OCR_FOURIER_DESCRIPTORS_H
#define ZELKA_OCR_FOURIER_DESCRIPTORS_H

#include <deque>
#include <vector>

#include "image/Image.h"
#include "core/Vec2d.h"

namespace zelka
{
   class Segment;

   class FourierDescriptorsExtractor
   {
   public:
      // Clears `out` and fills it with a1, b1, a2, b2, ... aK, bK (2 * count
      // values, none for count <= 0) of the outer contour of the segment's
      // picture: the shape holding the black pixel nearest to the origin.
      // Pixels below 190 count as black, so the picture need not be
      // binarized.  Throws NoContourException when the picture has no black
      // pixel (or no pixels at all); `out` is then left untouched.
      static void getDescriptors(const Segment* segment, int count, std::vector<double>& out);

      // Squared distance between two descriptor lists over their common
      // length, sum of w (x_i - y_i)^2 with w = 1.5 for the a_k and 0.5 for
      // the b_k, which carry less of the shape.
      static double weightedSquaredDistance(const std::vector<double>& x, const std::vector<double>& y);

   private:
      friend struct FourierDescriptorsTestAccess;

      // Appends the simplified boundary polygon of the outer contour: it
      // starts at the top-left corner of the start pixel and runs clockwise
      // on the screen, black on its right.
      static void _getBoundaryPolygon(const Image& image, std::vector<Vec2d>& polygon);
      // Simplifies a closed polygon (last point repeats the first) in two
      // passes, tolerance 1.047 then 0.8 pixels, and drops the repeated
      // point.  Points 0 and 1 are never removed.
      static void _approximatePolygon(std::vector<Vec2d>& polygon);
      // Appends the traced lattice vertex numbers v = Y * (W + 1) + X: from
      // the vertex before the start vertex backwards along the trace to the
      // vertex after the first one, then the start vertex.
      static void _getContour(const Image& image, std::deque<int>& contour);
   };
}

#endif
