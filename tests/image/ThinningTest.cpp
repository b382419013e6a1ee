// ThinFilter2: exact results on small squares and lines, the pass count and
// its cap, and the properties that matter on real strokes (one pixel wide,
// same number of components, nothing added).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestImages.h"
#include "api/Exception.h"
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
