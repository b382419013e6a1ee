/*
 * SymbolSplitter.cpp — cutting touching characters apart.
 *
 * A capital-size symbol at least 1.5 times as wide as it is high cannot be
 * one letter (the widest capitals, M and W, stay below 1.3); it is two
 * letters whose ink touches.  The cut goes through the column with the
 * least ink (vertical projection) in the middle two fifths of the box, the
 * one nearest the middle among equals, and then to the middle of the
 * stretch of equally thin columns around it: touching letters meet at a
 * serif or a stroke end, so that stretch crosses only the joint.  Each side
 * keeps its biggest 8-connected piece of ink, which drops the crumbs of the
 * neighbour's serif cut off with it, and the cut is kept only when both
 * pieces are capital-size again.  A part still that wide is cut again
 * (three touching letters).
 */
#include "segmentation/SymbolSplitter.h"

#include <cmath>
#include <vector>

#include "segmentation/Segmentator.h"

namespace zelka
{
   namespace
   {
      const double MIN_TOUCHING_RATIO = 1.5;
      const double CUT_FROM = 0.3, CUT_TO = 0.7;

      long inkOf(const Image& img)
      {
         long ink = 0;
         const long n = (long)img.getWidth() * img.getHeight();
         for (long i = 0; i < n; i++)
            ink += img[i] == 0;
         return ink;
      }

      // The biggest 8-connected piece of ink of `part`, positioned as if
      // `part` lay at (x, y); null when `part` has no ink.
      std::unique_ptr<Segment> biggestPiece(const Image& part, int x, int y)
      {
         std::vector<std::unique_ptr<Segment> > pieces;
         Segmentator::segmentate(part, pieces, 3, 0);
         std::unique_ptr<Segment> best;
         long bestInk = -1;
         for (std::unique_ptr<Segment>& p : pieces)
         {
            const long ink = inkOf(*p);
            if (ink > bestInk)
            {
               best = std::move(p);
               bestInk = ink;
            }
         }
         if (best)
         {
            best->getX() += x;
            best->getY() += y;
         }
         return best;
      }

      bool touching(const Segment& s, double minPartHeight)
      {
         return s.getHeight() > minPartHeight && s.getWidth() >= MIN_TOUCHING_RATIO * s.getHeight();
      }
   }

   bool SymbolSplitter::split(const Segment& segment, double minPartHeight, std::unique_ptr<Segment>& left,
                              std::unique_ptr<Segment>& right)
   {
      left.reset();
      right.reset();
      if (!touching(segment, minPartHeight))
         return false;
      const int w = segment.getWidth(), h = segment.getHeight();

      const int from = (int)(CUT_FROM * w), to = (int)(CUT_TO * w);
      std::vector<int> ink(to - from + 1, 0);
      for (int x = from; x <= to; x++)
         for (int y = 0; y < h; y++)
            ink[x - from] += segment[(long)y * w + x] == 0;

      int cut = -1, least = h + 1;
      double offCentre = 0;
      for (int x = from; x <= to; x++)
      {
         const double d = std::fabs(x - 0.5 * w);
         if (ink[x - from] < least || (ink[x - from] == least && d < offCentre))
         {
            least = ink[x - from];
            cut = x;
            offCentre = d;
         }
      }
      // Through the middle of the stretch of equally thin columns: a joint
      // of two serifs, or a gap bridged by a stroke, is shared fairly.
      int first = cut, last = cut;
      while (first > from && ink[first - 1 - from] == least)
         first--;
      while (last < to && ink[last + 1 - from] == least)
         last++;
      cut = (first + last + 1) / 2;
      if (cut <= 0 || cut >= w)
         return false;

      Image a, b;
      segment.Image::splitVert(cut, a, b);
      left = biggestPiece(a, segment.getX(), segment.getY());
      right = biggestPiece(b, segment.getX() + cut, segment.getY());
      if (!left || !right || left->getHeight() <= minPartHeight || right->getHeight() <= minPartHeight)
      {
         left.reset();
         right.reset();
         return false;
      }
      return true;
   }

   int SymbolSplitter::splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                                     SegmentStore& store)
   {
      if (capHeight <= 0)
         return 0;
      const double minPartHeight = capHeight * capHeightErr;
      int cuts = 0;
      for (size_t i = 0; i < symbols.size();)
      {
         std::unique_ptr<Segment> left, right;
         if (!split(*symbols[i], minPartHeight, left, right))
         {
            i++;
            continue;
         }
         // Room for the right part first, so that a failure leaves the
         // list as it was.
         symbols.insert(symbols.begin() + i + 1, nullptr);
         symbols[i] = store.add(std::move(left));
         symbols[i + 1] = store.add(std::move(right));
         cuts++;
         // Stay at i: the left part may still hold two letters, and the
         // right one is examined next.
      }
      return cuts;
   }
}
