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
 *
 * Given a judge of characters, every locally thinnest column is tried and
 * the cut whose sides both read best is taken: the thinnest column of a
 * serif M touching an e runs through the M, and the cut that reads as M
 * and e is not the thinnest one.
 *
 * A symbol no wider than one letter can still be two when one of them is
 * a single upright stroke: the l of ClH touching the H makes a box barely
 * wider than high.  Only that shape is cut there (a stroke that reads as
 * l, I or 1 beside a letter that reads surely), and only when the whole
 * reads less surely: other cuts of a round or wide letter read well too
 * (O as C and a bracket, N as I and V).
 */
#include "segmentation/SymbolSplitter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "segmentation/Segmentator.h"

namespace zelka
{
   namespace
   {
      const double MIN_TOUCHING_RATIO = 1.5;
      const double CUT_FROM = 0.3, CUT_TO = 0.7;
      // Where a judged cut may go, and how small its right part may be
      // against the capital height.
      const double JUDGED_FROM = 0.2, JUDGED_TO = 0.8;
      const double MIN_RIGHT_PART = 0.4;
      // A symbol at least this share as wide as high may hold an upright
      // stroke touching a letter; the stroke is at most MAX_STROKE_RATIO as
      // wide as high, and the cut may go that near the box's edge.
      const double MIN_NARROW_RATIO = 0.8;
      const double MAX_STROKE_RATIO = 0.3;
      const double NARROW_FROM = 0.1;
      // A letter with a stroke beside it has a few thin places; ink with
      // more (hatching, a blot, a checkered area) is no such pair, and
      // reading both sides of each would cost seconds on a large piece.
      const std::size_t MAX_NARROW_CUTS = 8;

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

      // The biggest pieces of ink left and right of column `cut`.
      void cutAt(const Segment& segment, int cut, std::unique_ptr<Segment>& left, std::unique_ptr<Segment>& right)
      {
         Image a, b;
         segment.Image::splitVert(cut, a, b);
         left = biggestPiece(a, segment.getX(), segment.getY());
         right = biggestPiece(b, segment.getX() + cut, segment.getY());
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

      cutAt(segment, cut, left, right);
      if (!left || !right || left->getHeight() <= minPartHeight || right->getHeight() <= minPartHeight)
      {
         left.reset();
         right.reset();
         return false;
      }
      return true;
   }

   bool SymbolSplitter::splitJudged(const Segment& segment, double minPartHeight, double minRightHeight,
                                    const CharacterScore& score, double minScore, const Narrow* narrowCut,
                                    std::unique_ptr<Segment>& left, std::unique_ptr<Segment>& right)
   {
      left.reset();
      right.reset();
      const bool narrow = narrowCut != nullptr && !touching(segment, minPartHeight) &&
                          segment.getHeight() > minPartHeight &&
                          segment.getWidth() >= MIN_NARROW_RATIO * segment.getHeight();
      if (!narrow && !touching(segment, minPartHeight))
         return false;
      if (narrow && score(segment) >= narrowCut->whole)
         return false;
      const int w = segment.getWidth(), h = segment.getHeight();
      const double edge = narrow ? NARROW_FROM : JUDGED_FROM;
      const int from = std::max(1, (int)(edge * w)), to = std::min(w - 2, (int)((1 - edge) * w));
      std::vector<int> ink(w, 0);
      for (int x = 0; x < w; x++)
         for (int y = 0; y < h; y++)
            ink[x] += segment[(long)y * w + x] == 0;
      // The thin places: a stretch of equally thin columns is cut in its
      // middle.
      std::vector<int> cuts;
      for (int x = from; x <= to; x++)
      {
         if (ink[x] >= ink[x - 1])
            continue;
         int last = x;
         while (last + 1 < w && ink[last + 1] == ink[x])
            last++;
         if (last + 1 < w && ink[last + 1] < ink[x])
            continue;
         cuts.push_back((x + last + 1) / 2);
      }
      if (narrow && cuts.size() > MAX_NARROW_CUTS)
         return false;
      double best = -1;
      for (const int at : cuts)
      {
         std::unique_ptr<Segment> l, r;
         cutAt(segment, at, l, r);
         if (!l || !r || l->getHeight() <= minPartHeight || r->getHeight() <= minRightHeight)
            continue;
         double s;
         if (narrow)
         {
            const bool leftStroke = l->getWidth() <= MAX_STROKE_RATIO * l->getHeight();
            const bool rightStroke = r->getWidth() <= MAX_STROKE_RATIO * r->getHeight();
            if (leftStroke == rightStroke)
               continue;
            s = leftStroke ? std::min((*narrowCut->stroke)(*l), score(*r))
                           : std::min(score(*l), (*narrowCut->stroke)(*r));
         }
         else
            s = std::min(score(*l), score(*r));
         if (s > best)
         {
            best = s;
            left = std::move(l);
            right = std::move(r);
         }
      }
      if (narrow)
      {
         if (best >= narrowCut->score)
            return true;
         left.reset();
         right.reset();
         return false;
      }
      if (best >= minScore)
         return true;
      return split(segment, minPartHeight, left, right);
   }

   int SymbolSplitter::splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                                     SegmentStore& store)
   {
      return splitAll(symbols, capHeight, capHeightErr, store, nullptr, 0, nullptr);
   }

   int SymbolSplitter::splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                                     SegmentStore& store, const CharacterScore& score, double minScore)
   {
      return splitAll(symbols, capHeight, capHeightErr, store, &score, minScore, nullptr);
   }

   int SymbolSplitter::splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                                     SegmentStore& store, const CharacterScore& score, double minScore,
                                     const CharacterScore& stroke, double narrowScore, double narrowWhole)
   {
      const Narrow narrow{&stroke, narrowScore, narrowWhole};
      return splitAll(symbols, capHeight, capHeightErr, store, &score, minScore, &narrow);
   }

   int SymbolSplitter::splitAll(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                                SegmentStore& store, const CharacterScore* score, double minScore,
                                const Narrow* narrow)
   {
      if (capHeight <= 0)
         return 0;
      const double minPartHeight = capHeight * capHeightErr;
      int cuts = 0;
      for (size_t i = 0; i < symbols.size();)
      {
         std::unique_ptr<Segment> left, right;
         const bool cut = score != nullptr ? splitJudged(*symbols[i], minPartHeight, MIN_RIGHT_PART * capHeight,
                                                         *score, minScore, narrow, left, right)
                                           : split(*symbols[i], minPartHeight, left, right);
         if (!cut)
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
