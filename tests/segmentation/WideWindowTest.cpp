// Segmentation finds untaken pixels a word of bits at a time instead of
// testing every pixel of the window; for every window it must find exactly
// the components the plain window walk finds, in the same order, with the
// same pictures.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "image/Image.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

using namespace zelka;

namespace
{
   // The window walk spelled out, one test per window pixel.
   std::vector<Segment*> reference(const Image& img, int window, unsigned char colour)
   {
      std::vector<Segment*> out;
      std::vector<int> labels((size_t)img.getWidth() * img.getHeight(), 0);
      for (int y = 0; y < img.getHeight(); y++)
         for (int x = 0; x < img.getWidth(); x++)
            if (img[x + y * img.getWidth()] == colour && labels[x + y * img.getWidth()] == 0)
            {
               Segment* s = new Segment();
               s->getX() = x;
               s->getY() = y;
               Segmentator::_walkSegment(img, labels, s, window, colour);
               out.push_back(s);
            }
      return out;
   }

   void expectSame(const std::vector<Segment*>& want, const std::deque<Segment*>& got)
   {
      ASSERT_EQ(want.size(), got.size());
      for (size_t i = 0; i < want.size(); i++)
      {
         SCOPED_TRACE(i);
         ASSERT_EQ(want[i]->getX(), got[i]->getX());
         ASSERT_EQ(want[i]->getY(), got[i]->getY());
         ASSERT_EQ(want[i]->getWidth(), got[i]->getWidth());
         ASSERT_EQ(want[i]->getHeight(), got[i]->getHeight());
         for (int p = 0; p < want[i]->getWidth() * want[i]->getHeight(); p++)
            ASSERT_EQ((*want[i])[p], (*got[i])[p]) << "pixel " << p;
      }
   }
}

TEST(WideWindow, SameComponentsAsThePlainWalk)
{
   std::mt19937 rng(7);
   struct Row { int w, h; double ink; int window; unsigned char colour; };
   const Row rows[] = {
      {60, 40, 0.02, 5, 0}, {60, 40, 0.01, 9, 0}, {120, 90, 0.003, 41, 0}, {120, 90, 0.05, 41, 0},
      {200, 30, 0.002, 40, 0}, {31, 87, 0.2, 7, 0}, {50, 50, 0.9, 11, 255}, {1, 1, 1.0, 41, 0},
      {90, 1, 0.1, 40, 0}, {1, 90, 0.1, 40, 0},
      // Rows of several 64-column words, windows ending inside and across them.
      {129, 70, 0.004, 40, 0}, {300, 12, 0.02, 41, 0}, {193, 40, 0.3, 65, 0},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " window " + std::to_string(r.window));
      Image img(r.w, r.h);
      std::bernoulli_distribution ink(r.ink);
      for (int i = 0; i < r.w * r.h; i++)
         img[i] = ink(rng) ? 0 : 255;
      // A few strokes, so that components have shape as well as specks.
      for (int k = 0; k < 3 && r.w > 10 && r.h > 10; k++)
      {
         int y = (int)(rng() % r.h);
         for (int x = 2; x < r.w - 2; x++)
            img[x + y * r.w] = 0;
      }
      std::vector<Segment*> want = reference(img, r.window, r.colour);
      std::deque<Segment*> got;
      Segmentator::segmentate(img, got, r.window, r.colour);
      expectSame(want, got);
      for (Segment* s : want) delete s;
      for (Segment* s : got) delete s;
   }
}
