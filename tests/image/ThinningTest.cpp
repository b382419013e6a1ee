// ThinFilter2: exact results on small squares and lines, the pass count and
// its cap, and the properties that matter on real strokes (one pixel wide,
// same number of components, nothing added).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestImages.h"
#include "core/Exception.h"
#include "image/Thinning.h"

using namespace zelka;
using zelka_test::artFromImage;
using zelka_test::artLines;
using zelka_test::fillFromArt;

namespace
{
   // 8-connected components of black pixels, by a plain stack fill.
   int countComponents(const Image& img)
   {
      const int w = img.getWidth(), h = img.getHeight();
      std::vector<char> seen((size_t)w * h, 0);
      int count = 0;
      for (int i = 0; i < w * h; i++)
      {
         if (img[i] != 0 || seen[i])
            continue;
         count++;
         std::vector<int> stack{i};
         seen[i] = 1;
         while (!stack.empty())
         {
            const int p = stack.back();
            stack.pop_back();
            const int px = p % w, py = p / w;
            for (int dy = -1; dy <= 1; dy++)
               for (int dx = -1; dx <= 1; dx++)
               {
                  const int x = px + dx, y = py + dy;
                  if (x < 0 || y < 0 || x >= w || y >= h)
                     continue;
                  const int q = x + y * w;
                  if (img[q] == 0 && !seen[q])
                  {
                     seen[q] = 1;
                     stack.push_back(q);
                  }
               }
         }
      }
      return count;
   }

   // A stroke is one pixel wide when no 2 x 2 block is entirely ink.
   bool hasInkBlock(const Image& img)
   {
      const int w = img.getWidth(), h = img.getHeight();
      for (int y = 0; y + 1 < h; y++)
         for (int x = 0; x + 1 < w; x++)
            if (img[x + y * w] == 0 && img[x + 1 + y * w] == 0 && img[x + (y + 1) * w] == 0 &&
                img[x + 1 + (y + 1) * w] == 0)
               return true;
      return false;
   }

   int inkCount(const Image& img)
   {
      int n = 0;
      for (int i = 0; i < img.getWidth() * img.getHeight(); i++)
         n += img[i] == 0;
      return n;
   }

   // Paints ink wherever inside(x, y) holds.
   template <typename F> void paint(Image& img, F inside)
   {
      for (int y = 0; y < img.getHeight(); y++)
         for (int x = 0; x < img.getWidth(); x++)
            if (inside(x, y))
               img[x + y * img.getWidth()] = 0;
   }
}

TEST(Thinning, SquaresThinToTheirMiddleRow)
{
   struct Row { std::vector<std::string> in, out; int passes; };
   const Row rows[] = {
      {{".....",
        ".###.",
        ".###.",
        ".###.",
        "....."},
       {".....",
        ".....",
        ".###.",
        ".....",
        "....."},
       2},
      {{".......",
        ".#####.",
        ".#####.",
        ".#####.",
        ".#####.",
        ".#####.",
        "......."},
       {".......",
        ".......",
        ".......",
        "..###..",
        ".......",
        ".......",
        "......."},
       -1},
      // The north sub-iteration runs first: the top row of a 2 x 2 block
      // goes, the bottom row is then a stroke end and stays.
      {{"....",
        ".##.",
        ".##.",
        "...."},
       {"....",
        "....",
        ".##.",
        "...."},
       2},
      // Ink touching the border: outside counts as background.
      {{"###",
        "###",
        "###"},
       {"...",
        "###",
        "..."},
       2},
   };
   for (const Row& r : rows)
   {
      Image img;
      fillFromArt(img, r.in);
      SCOPED_TRACE(artFromImage(img));
      ThinFilter2 thin(img);
      thin.apply();
      EXPECT_EQ(artLines(img), r.out);
      if (r.passes > 0)
      {
         EXPECT_EQ(thin.getPassCount(), r.passes);
      }
   }
}

TEST(Thinning, ThinLinesAreLeftAloneAfterOnePass)
{
   const std::vector<std::vector<std::string> > arts = {
      {"........",
       ".######.",
       "........"},
      {"#.....",
       ".#....",
       "..#...",
       "...##.",
       ".....#"},
      {"..#..",
       "..#..",
       "#####",
       "..#..",
       "..#.."},
      {"......",
       "......"},
   };
   for (const auto& art : arts)
   {
      Image img;
      fillFromArt(img, art);
      SCOPED_TRACE(artFromImage(img));
      ThinFilter2 thin(img);
      thin.apply();
      EXPECT_EQ(artLines(img), art);
      EXPECT_EQ(thin.getPassCount(), 1);
   }
}

TEST(Thinning, StopsAfterTwentyPasses)
{
   // A 70 x 70 block loses about one layer per side per pass and would need
   // more than 30 passes.
   Image img(74, 74);
   paint(img, [](int x, int y) { return x >= 2 && x < 72 && y >= 2 && y < 72; });
   ThinFilter2 thin(img);
   thin.apply();
   EXPECT_EQ(thin.getPassCount(), ThinFilter2::MAX_PASSES);
   EXPECT_TRUE(hasInkBlock(img));
   EXPECT_GT(inkCount(img), 0);

   // Another application goes on from where the first one stopped.
   const int left = inkCount(img);
   ThinFilter2 again(img);
   again.apply();
   EXPECT_LT(inkCount(img), left);
   EXPECT_FALSE(hasInkBlock(img));
}

TEST(Thinning, StrokesBecomeOnePixelWideAndStayConnected)
{
   struct Shape { const char* name; int w, h; bool (*inside)(int, int); };
   const Shape shapes[] = {
      {"thick bar", 40, 12, [](int x, int y) { return x >= 3 && x < 37 && y >= 3 && y < 9; }},
      {"thick diagonal", 40, 40,
       [](int x, int y) { return std::fabs(x - y) < 3.5 && x > 1 && x < 38; }},
      {"ring", 41, 41,
       [](int x, int y) {
          const double d = std::hypot(x - 20, y - 20);
          return d > 11 && d < 17;
       }},
      {"cross", 31, 31,
       [](int x, int y) { return (std::abs(x - 15) <= 3 && y > 2 && y < 28) || (std::abs(y - 15) <= 3 && x > 2 && x < 28); }},
      {"two blobs and a ring", 60, 30,
       [](int x, int y) {
          const double d = std::hypot(x - 45, y - 15);
          return (x >= 2 && x < 10 && y >= 2 && y < 25) || (x >= 14 && x < 30 && y >= 10 && y < 14) ||
                 (d > 6 && d < 10);
       }},
   };
   for (const Shape& s : shapes)
   {
      SCOPED_TRACE(s.name);
      Image img(s.w, s.h);
      paint(img, s.inside);
      Image before;
      before.copy(img);
      const int components = countComponents(img);

      ThinFilter2 thin(img);
      thin.apply();

      SCOPED_TRACE(artFromImage(img));
      EXPECT_FALSE(hasInkBlock(img));
      EXPECT_EQ(countComponents(img), components);
      EXPECT_GT(inkCount(img), 0);
      for (int i = 0; i < s.w * s.h; i++)
      {
         if (img[i] == 0)
         {
            ASSERT_EQ(before[i], 0) << "ink added at " << i;
         }
      }
      // The ring keeps its hole: the background inside it stays white.
      if (std::string(s.name) == "ring")
      {
         EXPECT_EQ(img[20 + 20 * s.w], 255);
      }
   }
}

TEST(Thinning, UninitializedPictureIsRejected)
{
   Image empty;
   EXPECT_THROW(ThinFilter2 thin(empty), LogicException);
}

namespace
{
   // The deletion rule as stated, without tables or rolled codes: the
   // centre is ink and its inked neighbours, at least two, form one
   // 8-connected group.  `code` uses the filter's bit layout (8 7 6 / 5 4 3
   // / 2 1 0 from the top-left).
   bool deletableByRule(int code)
   {
      static const int DX[9] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
      static const int DY[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
      if (!(code & 16))
         return false;
      std::vector<int> ink;
      for (int b = 0; b < 9; b++)
         if (b != 4 && (code >> b & 1))
            ink.push_back(b);
      if (ink.size() < 2)
         return false;
      std::vector<bool> reached(9, false);
      std::vector<int> stack{ink[0]};
      reached[ink[0]] = true;
      size_t count = 1;
      while (!stack.empty())
      {
         const int b = stack.back();
         stack.pop_back();
         for (int o : ink)
            if (!reached[o] && std::abs(DX[o] - DX[b]) <= 1 && std::abs(DY[o] - DY[b]) <= 1)
            {
               reached[o] = true;
               count++;
               stack.push_back(o);
            }
      }
      return count == ink.size();
   }

   // The straightforward form of the filter: every sub-iteration decides
   // each pixel from a snapshot of the picture taken at its start; ink is
   // any value but 255 and a deleted pixel becomes 255.  Returns the number
   // of passes.
   int referenceThinning(Image& img)
   {
      const int w = img.getWidth(), h = img.getHeight();
      const int directionBit[4] = {128, 2, 32, 8};  // north, south, west, east
      int passes = 0;
      bool deleted = true;
      while (deleted && passes < ThinFilter2::MAX_PASSES)
      {
         deleted = false;
         for (int d = 0; d < 4; d++)
         {
            Image snapshot;
            snapshot.copy(img);
            auto ink = [&](int x, int y) {
               return x >= 0 && y >= 0 && x < w && y < h && snapshot[x + y * w] != 255;
            };
            for (int y = 0; y < h; y++)
               for (int x = 0; x < w; x++)
               {
                  int code = 0;
                  for (int dy = -1; dy <= 1; dy++)
                     for (int dx = -1; dx <= 1; dx++)
                        code = code << 1 | (ink(x + dx, y + dy) ? 1 : 0);
                  if (deletableByRule(code) && !(code & directionBit[d]))
                  {
                     img[x + y * w] = 255;
                     deleted = true;
                  }
               }
         }
         passes++;
      }
      return passes;
   }
}

// The filter works on the picture in place, with rolled codes and blank
// stretches skipped by words; on random pictures of every small width
// (around the eight-column skip) and some wide ones, sparse to dense, with
// grey ink among the black, it leaves
// exactly what the straightforward snapshot form leaves, after as many
// passes.
TEST(Thinning, MatchesTheSnapshotFormOnRandomPictures)
{
   unsigned seed = 12345;
   auto next = [&seed]() {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7fff;
   };
   std::vector<int> widths;
   for (int w = 1; w <= 27; w++)
      widths.push_back(w);
   // Wide rows, where the skips of thirty-two columns begin and end.
   for (int w : {40, 41, 47, 71, 100, 133})
      widths.push_back(w);
   for (int w : widths)
      for (int h : {1, 2, 5, 13, 24})
         for (int density : {1, 5, 30, 60, 90})
         {
            Image img(w, h);
            for (int i = 0; i < w * h; i++)
            {
               const unsigned r = next() % 100;
               if (r < (unsigned)density)
                  img[i] = r % 7 == 0 ? 128 : 0;
            }
            Image expected;
            expected.copy(img);
            const int expectedPasses = referenceThinning(expected);

            const std::string before = artFromImage(img);
            ThinFilter2 thin(img);
            thin.apply();
            SCOPED_TRACE(before);
            ASSERT_EQ(artLines(expected), artLines(img)) << w << " x " << h << ", density " << density;
            for (int i = 0; i < w * h; i++)
               ASSERT_EQ(expected[i], img[i]) << "grey pixel " << i;
            EXPECT_EQ(expectedPasses, thin.getPassCount());
         }

   // Thick blobs far apart on wide rows: long skips end right before ink
   // that the sub-iterations peel.
   for (int k = 0; k < 150; k++)
   {
      const int w = 40 + next() % 120, h = 3 + next() % 20;
      Image img(w, h);
      for (int b = 0, blobs = 1 + next() % 4; b < blobs; b++)
      {
         const int bx = next() % w, by = next() % h, bw = 2 + next() % 6, bh = 2 + next() % 6;
         for (int y = by; y < by + bh && y < h; y++)
            for (int x = bx; x < bx + bw && x < w; x++)
               img[x + y * w] = 0;
      }
      Image expected;
      expected.copy(img);
      const int expectedPasses = referenceThinning(expected);
      const std::string before = artFromImage(img);
      ThinFilter2 thin(img);
      thin.apply();
      SCOPED_TRACE(before);
      ASSERT_EQ(artLines(expected), artLines(img));
      EXPECT_EQ(expectedPasses, thin.getPassCount());
   }
}
