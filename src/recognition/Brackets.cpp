/*
 * Brackets.cpp — square brackets with a number: their shape, their pairs
 * and the digit at the closing one's foot.
 */
#include "recognition/Brackets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "segmentation/Segmentator.h"

namespace zelka
{
   namespace
   {
      // A bracket's shaft is at least this many bond lengths long, and its
      // ticks at most this share of its length (wider is a frame's corner).
      const double MIN_HEIGHT = 1.0;
      const double MAX_WIDTH_SHARE = 0.3;
      // The shaft stays within this share of the width from its side in
      // the middle rows; a tick spans at least this share of the width.
      const double SHAFT_SHARE = 0.5;
      const double TICK_SHARE = 0.7;
      // The two brackets' tops and feet within this share of the taller.
      const double PAIR_SLACK = 0.2;
      // The digit: its left edge within this many bond lengths of the
      // closing bracket's right, its middle below this share of the
      // bracket's height (and at most this many bond lengths below its
      // foot), its height a letter's.
      const double DIGIT_REACH = 0.6;
      const double DIGIT_LOW = 0.55;
      const double DIGIT_BELOW = 0.4;
      const double DIGIT_MIN_HEIGHT = 0.15, DIGIT_MAX_HEIGHT = 0.7;
      const double DIGIT_SCORE = 0.5;
      const int MAX_COPIES = 4;

      bool ink(const Segment& s, int x, int y)
      {
         return s.getByte(x, y) == 0;
      }

      struct Placed
      {
         Rectangle box;
         const Segment* segment;
      };
   }

   int squareBracket(const Segment& c, double bond)
   {
      const int w = c.getWidth(), h = c.getHeight();
      if (!(bond > 0) || h < MIN_HEIGHT * bond || w < 3 || w > MAX_WIDTH_SHARE * h)
         return 0;
      // The side the shaft is on: the middle rows' ink all on one side.
      int left = 0, right = 0;
      int thickest = 0;
      for (int y = h / 5; y < h - h / 5; y++)
      {
         int x0 = w, x1 = -1;
         for (int x = 0; x < w; x++)
            if (ink(c, x, y))
            {
               x0 = std::min(x0, x);
               x1 = std::max(x1, x);
            }
         if (x1 < 0)
            return 0;
         thickest = std::max(thickest, x1 - x0 + 1);
         if (x1 < SHAFT_SHARE * w)
            left++;
         else if (x0 >= (1 - SHAFT_SHARE) * w)
            right++;
         else
            return 0;
      }
      if ((left > 0) == (right > 0))
         return 0;
      // Ticks longer than the shaft is thick.
      if (w < 2 * thickest + 2)
         return 0;
      // A tick at the top and at the foot, within a few shaft widths.
      const int reach = std::max(3, 3 * thickest);
      auto tick = [&](int from, int step) {
         for (int k = 0, y = from; k < reach && y >= 0 && y < h; k++, y += step)
         {
            int n = 0;
            for (int x = 0; x < w; x++)
               n += ink(c, x, y) ? 1 : 0;
            if (n >= TICK_SHARE * w)
               return true;
         }
         return false;
      };
      if (!tick(0, 1) || !tick(h - 1, -1))
         return 0;
      return left > 0 ? 1 : -1;
   }

   std::vector<BracketPair> findBracketPairs(const std::vector<const Segment*>& drawings, double bond,
                                             const GlyphClassifier& classifier)
   {
      std::vector<BracketPair> out;
      if (!(bond > 0))
         return out;
      // Every component of every drawing, in the drawings' frame.
      std::vector<std::unique_ptr<Segment> > owned;
      std::vector<Placed> components;
      for (const Segment* d : drawings)
      {
         std::vector<std::unique_ptr<Segment> > found;
         Segmentator::segmentate(*d, found, 3, 0);
         for (std::unique_ptr<Segment>& s : found)
         {
            const Rectangle box(d->getX() + s->getX(), d->getY() + s->getY(), s->getWidth(), s->getHeight());
            components.push_back(Placed{box, s.get()});
            owned.push_back(std::move(s));
         }
      }
      std::vector<const Placed*> opening, closing;
      for (const Placed& p : components)
      {
         const int side = squareBracket(*p.segment, bond);
         if (side > 0)
            opening.push_back(&p);
         else if (side < 0)
            closing.push_back(&p);
      }
      for (const Placed* o : opening)
      {
         // The nearest closing bracket to its right of about its size.
         const Placed* match = nullptr;
         for (const Placed* c : closing)
         {
            const int tall = std::max(o->box.height, c->box.height);
            if (c->box.x <= o->box.x + o->box.width || std::abs(c->box.y - o->box.y) > PAIR_SLACK * tall ||
                std::abs(c->box.y + c->box.height - o->box.y - o->box.height) > PAIR_SLACK * tall)
               continue;
            if (match == nullptr || c->box.x < match->box.x)
               match = c;
         }
         if (match == nullptr)
            continue;
         const Rectangle& c = match->box;
         const int right = c.x + c.width;
         const int foot = c.y + c.height;
         int copies = 1;
         for (const Placed& p : components)
         {
            const Rectangle& b = p.box;
            const double middle = b.y + b.height / 2.0;
            if (b.x < right - c.width / 2 || b.x > right + DIGIT_REACH * bond || middle < c.y + DIGIT_LOW * c.height ||
                middle > foot + DIGIT_BELOW * bond || b.height < DIGIT_MIN_HEIGHT * bond ||
                b.height > DIGIT_MAX_HEIGHT * bond)
               continue;
            const std::vector<GlyphScore> all = classifier.classify(*p.segment);
            if (!all.empty() && all[0].symbol >= '2' && all[0].symbol <= '0' + MAX_COPIES &&
                all[0].score >= DIGIT_SCORE)
            {
               copies = all[0].symbol - '0';
               break;
            }
         }
         BracketPair pair;
         pair.opening = o->box;
         pair.closing = c;
         const int top = std::min(o->box.y, c.y);
         pair.inside = Rectangle(o->box.x, top, right - o->box.x, std::max(o->box.y + o->box.height, foot) - top);
         pair.copies = copies;
         out.push_back(pair);
      }
      return out;
   }
}
