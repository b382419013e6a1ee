/*
 * Segmentator.h — connected components by breadth-first growth.
 *
 * segmentate() scans the picture row by row; each not yet labelled pixel of
 * the wanted colour seeds a component that _walkSegment grows through the
 * square window around each member (window 3 = 8-connectivity, a larger
 * window bridges gaps of up to window/2 - 1 pixels, window 1 joins nothing).
 * One label vector per call keeps the whole scan linear in the picture size.
 */
#ifndef ZELKA_SEGMENTATION_SEGMENTATOR_H
#define ZELKA_SEGMENTATION_SEGMENTATOR_H

#include <vector>

#include "image/Image.h"
#include "segmentation/Segment.h"

namespace zelka
{
   class Segmentator
   {
   public:
      // Empties `out` (without deleting what it held) and appends one new
      // segment per component of pixels equal to `colour`, in the order of
      // their first pixel in the row scan.  The caller owns the segments.
      template <typename Container>
      static void segmentate(const Image& img, Container& out, int window = 3, unsigned char colour = 0)
      {
         out.clear();
         const int w = img.getWidth(), h = img.getHeight();
         if (w <= 0 || h <= 0)
            return;
         std::vector<int> labels((size_t)w * h, 0);
         for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
               size_t i = (size_t)y * w + x;
               if (img[(int)i] == colour && labels[i] == 0)
               {
                  Segment* s = new Segment();
                  s->getX() = x;
                  s->getY() = y;
                  out.push_back(s);
                  _walkSegment(img, labels, s, window, colour);
               }
            }
      }

      // Grows the component seeded at the segment's position and fills the
      // segment with it.  Walked white areas (colour 255) appear black in the
      // segment.  `labels` holds width x height entries, non-zero for pixels
      // already taken.
      static void _walkSegment(const Image& img, std::vector<int>& labels, Segment* seg,
                               int window, unsigned char colour);
   };
}

#endif
