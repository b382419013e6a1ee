/*
 * Segmentator.h — connected components by breadth-first growth.
 *
 * segmentate() scans the picture row by row; each not yet taken pixel of
 * the wanted colour seeds a component grown through the square window
 * around each member (window 3 = 8-connectivity, a larger window bridges
 * gaps of up to window/2 - 1 pixels, window 1 joins nothing).  It keeps a bit
 * per pixel of the colour not yet taken, searched a word of 64 columns at a
 * time, so the cost per member is about one word per window row rather than
 * one test per window pixel, and the bits take an eighth of the picture's
 * size.  _walkSegment grows one component through a label vector of the
 * caller's; one label vector for a whole scan keeps it linear in the
 * picture size.
 */
#ifndef ZELKA_SEGMENTATION_SEGMENTATOR_H
#define ZELKA_SEGMENTATION_SEGMENTATOR_H

#include <memory>
#include <vector>

#include "image/Image.h"
#include "segmentation/Segment.h"

namespace zelka
{
   class Segmentator
   {
   public:
      // Empties `out` and appends one new segment per component of pixels
      // equal to `colour`, in the order of their first pixel in the row
      // scan.
      static void segmentate(const Image& img, std::vector<std::unique_ptr<Segment> >& out, int window = 3,
                             unsigned char colour = 0);
      // The same into a queue of plain pointers (emptied first, without
      // deleting what it held); the caller owns the segments.
      template <typename Container>
      static void segmentate(const Image& img, Container& out, int window = 3, unsigned char colour = 0)
      {
         out.clear();
         std::vector<std::unique_ptr<Segment> > found;
         segmentate(img, found, window, colour);
         for (std::unique_ptr<Segment>& s : found)
         {
            out.push_back(s.get());
            s.release();
         }
      }
      // Grows the component seeded at the segment's position and fills the
      // segment with it.  Walked white areas (colour 255) appear black in the
      // segment.  `labels` holds width x height entries, non-zero for pixels
      // already taken.
      static void _walkSegment(const Image& img, std::vector<int>& labels, Segment* seg,
                               int window, unsigned char colour);
      // The same with one byte per label, a quarter of the memory on large
      // pictures.
      static void _walkSegment(const Image& img, std::vector<unsigned char>& labels, Segment* seg,
                               int window, unsigned char colour);

   private:
      template <typename Label>
      static void _walk(const Image& img, std::vector<Label>& labels, Segment* seg, int window,
                        unsigned char colour);
      // The components of segmentate(), found through the bits of the
      // pixels not yet taken instead of testing every pixel of the window.
      static void _segmentate(const Image& img, std::vector<std::unique_ptr<Segment> >& out, int window,
                              unsigned char colour);
      static void _fill(const Image& img, const std::vector<int>& members, Segment* seg, int minX, int minY,
                        int maxX, int maxY, unsigned char colour);
   };
}

#endif
