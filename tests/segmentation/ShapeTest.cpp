// Segment placement (putSegment, cutSegment) and the shape tests: slanted
// stroke, vertical / horizontal stroke, corner rectangles, plus and minus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestImages.h"
#include "core/Constants.h"
#include "image/ImageDrawUtils.h"
#include "segmentation/ImageUtils.h"
#include "image/Thinning.h"
#include "segmentation/Segment.h"

using namespace zelka;
using zelka_test::artFromImage;
using zelka_test::artLines;
using zelka_test::fillFromArt;

namespace
{

   // getX and getY return references, so the position is assigned through them. It defaults to (0,
   // 0) for tests that look only at the segment's own pixels.
   void makeSegment(Segment& s, const std::vector<std::string>& art, int x = 0, int y = 0)
   {
      fillFromArt(s, art);
      s.getX() = x;
      s.getY() = y;
   }

   // A w x h segment with ink where inside(x, y) holds.
   template <typename F> void drawSegment(Segment& s, int w, int h, F inside)
   {
      s.clear();
      s.init(w, h);
      // Pixels are stored row by row, so (x, y) sits at x + y * w. Ink is 0 and white is 255
      // throughout these tests.
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
            s[x + y * w] = inside(x, y) ? 0 : 255;
   }
}

TEST(PutSegment, OverwriteOrOntoWhiteOnly)
{
   Segment seg;
   makeSegment(seg, {"#.",
                     ".#"}, 1, 1);
   const std::vector<std::string> picture = {"####",
                                             "####",
                                             "....",
                                             "...."};

   Image img;
   fillFromArt(img, picture);
   // In overwrite mode the segment's white counts too: its pixel (1, 0) lands on (2, 1) and turns
   // that ink white, while its ink pixel (1, 1) lands on (2, 2).
   ImageUtils::putSegment(img, seg, false);
   EXPECT_EQ(artLines(img), (std::vector<std::string>{"####", "##.#", "..#.", "...."}));

   // Onto white only: existing ink never turns white.
   fillFromArt(img, picture);
   // Only (2, 2) changes now. The white pixel that opened a gap at (2, 1) in the first call has no
   // effect.
   ImageUtils::putSegment(img, seg, true);
   EXPECT_EQ(artLines(img), (std::vector<std::string>{"####", "####", "..#.", "...."}));
}

TEST(PutSegment, PixelsOutsideThePictureAreSkipped)
{
   // Overhanging the right edge must not wrap into the next row, nor any
   // edge write outside the buffer.
   struct Row { int x, y; std::vector<std::string> out; };
   // In the first row the 3 wide segment covers columns 2 to 4 of a 4 wide picture. Without
   // clipping, column 4 of row 0 would be index 4, the first pixel of row 1. The last two rows lie
   // wholly outside and must change nothing.
   const Row rows[] = {
      {2, 0, {"..##", "..##", "...."}},
      {-1, -1, {"##..", "....", "...."}},
      {3, 2, {"....", "....", "...#"}},
      {10, 10, {"....", "....", "...."}},
      {-5, 1, {"....", "....", "...."}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
      Segment seg;
      makeSegment(seg, {"###", "###"}, r.x, r.y);
      // The expected art counts on a picture created by size alone starting out white.
      Image img(4, 3);
      ImageUtils::putSegment(img, seg, false);
      EXPECT_EQ(artLines(img), r.out);
      Image inked;
      fillFromArt(inked, {"####", "####", "####"});
      ImageUtils::cutSegment(inked, seg);
      // The segment is solid ink, so cutting it from an all-ink picture must give the exact
      // negative of putting it on a white one. This holds cutSegment to the same clipping as
      // putSegment at each position; 12 is the 4 x 3 pixels.
      for (int i = 0; i < 12; i++)
         EXPECT_EQ(inked[i], img[i] == 0 ? 255 : 0) << i;
   }
}

TEST(CutSegment, ErasesOnlyInkUnderTheSegmentsInk)
{
   Segment seg;
   makeSegment(seg, {"##.",
                     "#.."}, 1, 0);
   Image img;
   // The '5' gives row 2 a pixel that artLines prints as '+'. The segment covers rows 0 and 1
   // only, so that pixel must come through unchanged.
   fillFromArt(img, {"#.##",
                     "####",
                     "5..."});
   ImageUtils::cutSegment(img, seg);
   // (1,0) is white under segment ink and stays white; (3,0) and (2,1) are
   // ink outside the segment's ink and stay.
   EXPECT_EQ(artLines(img), (std::vector<std::string>{"#..#", "#.##", "+..."}));
}

TEST(SlashLine, OnePixelDiagonalsPassOnTheirOwnDiagonal)
{
   Segment down;
   drawSegment(down, 20, 20, [](int x, int y) { return x == y; });
   double angle = 0;
   EXPECT_TRUE(ImageUtils::testSlashLine(down, &angle, 1.0));
   // The angle belongs to the normal of the box's diagonal, not to the stroke itself: for a square
   // box it is 45 + 90 = 135 degrees. The stroke along the other diagonal reports the same value
   // negated.
   const double theta = std::atan2(20.0, 20.0) + PI / 2;
   EXPECT_DOUBLE_EQ(angle, theta);

   Segment up;
   drawSegment(up, 20, 20, [](int x, int y) { return x + y == 19; });
   EXPECT_TRUE(ImageUtils::testSlashLine(up, &angle, 1.0));
   EXPECT_DOUBLE_EQ(angle, -theta);

   // Without an angle place.
   EXPECT_TRUE(ImageUtils::testSlashLine(up, nullptr, 1.0));
}

TEST(SlashLine, ThickAndOblongStrokesPassLettersDoNot)
{
   // A plain function pointer can hold these lambdas only because they capture nothing. Each one
   // therefore repeats its row's size as numbers (29 is 30 - 1, 12 is 14 - 2), so a change to w or
   // h has to be carried into the lambda as well.
   struct Row { const char* name; int w, h; bool (*inside)(int, int); bool slash; };
   const Row rows[] = {
      {"thick falling stroke", 30, 16,
       [](int x, int y) { return std::fabs(y - x * 15.0 / 29) < 1.6; }, true},
      {"thick rising stroke", 16, 30,
       [](int x, int y) { return std::fabs((15 - x) - y * 15.0 / 29) < 1.6; }, true},
      {"box outline", 14, 20,
       [](int x, int y) { return x < 2 || y < 2 || x >= 12 || y >= 18; }, false},
      {"H", 15, 21,
       [](int x, int y) { return x < 3 || x >= 12 || (y >= 9 && y < 12); }, false},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Segment s;
      drawSegment(s, r.w, r.h, r.inside);
      EXPECT_EQ(ImageUtils::testSlashLine(s, nullptr, 1.3), r.slash) << artFromImage(s);
      // The test works on a copy.
      Segment fresh;
      drawSegment(fresh, r.w, r.h, r.inside);
      EXPECT_EQ(artFromImage(s), artFromImage(fresh));
   }
}

TEST(SlashLine, SegmentWithoutInkIsNoStroke)
{
   Segment blank;
   makeSegment(blank, {"....", "...."});
   double angle = 0;
   EXPECT_FALSE(ImageUtils::testSlashLine(blank, &angle, 1.0));
   // Unlike blank, which has 4 x 2 white pixels, this segment was never given a size or any
   // pixels.
   Segment none;
   EXPECT_FALSE(ImageUtils::testSlashLine(none, nullptr, 1.0));
}

namespace
{
   // The slash test as first written: per diagonal, a thinned copy whose
   // band is painted white, and the densities before and after.
   bool referenceSlashLine(const Segment& segment, double* angle, double thickness)
   {
      const int w = segment.getWidth(), h = segment.getHeight();
      // Takes a fresh copy on each call, since both thinning and painting alter the image and the
      // second diagonal must start from the untouched segment.
      auto bandTakesStroke = [&](double theta, double rho) {
         Image copy;
         copy.copy(segment);
         ThinFilter2(copy).apply();
         const double before = copy.density();
         ImageDrawUtils::putLine(copy, theta, rho, thickness, 255);
         const double after = copy.density();
         // The band must take more than 44% of the thinned ink. If 20 thinned pixels drop to 11,
         // the ratio is 0.55 and the stroke passes; with 12 left it is 0.6 and fails. Without ink
         // before the painting there is nothing to compare, and the answer is no.
         return before > 0 && after / before < 0.56;
      };
      const double theta = std::atan2((double)h, (double)w) + PI / 2;
      // The falling diagonal runs through the origin, hence rho 0. It is tried first, so it wins
      // when both diagonals would pass.
      if (bandTakesStroke(theta, 0.0))
      {
         *angle = theta;
         return true;
      }
      *angle = -theta;
      // This rho moves the line to the corner (w, 0), where the rising diagonal starts; for a 20 x
      // 20 box it is about -14.14. The angle has already been set to -theta and stays so even when
      // the answer is false.
      return bandTakesStroke(-theta, std::cos(-theta) * w);
   }
}

// Thinning once and counting the band's ink gives what painting the band
// on fresh thinned copies gave: the same verdict and angle on strokes of
// every slope and width, with specks beside them, at three band widths.
TEST(SlashLine, MatchesPaintingTheBandOnThinnedCopies)
{
   // A fixed seed gives the same sequence of numbers on each run, so a failing shape can be
   // reproduced. Adding or moving a call to next changes all shapes that follow.
   unsigned seed = 777;
   auto next = [&seed](int n) {
      // Unsigned arithmetic wraps by definition. The result comes from the higher bits because the
      // low bits of such a generator repeat with short periods. n must not be 0.
      seed = seed * 1103515245u + 12345u;
      return (int)((seed >> 16) % (unsigned)n);
   };
   int slashes = 0, others = 0;
   for (int k = 0; k < 300; k++)
   {
      const int w = 3 + next(40), h = 3 + next(40);
      const double x0 = next(w), y0 = next(h), x1 = next(w), y1 = next(h);
      // Half the stroke width, from 0.5 to 3.4. Both ends are whole pixels inside the box, so even
      // the thinnest stroke leaves some ink.
      const double half = 0.5 + next(30) / 10.0;
      const int specks = next(4) == 0 ? next(6) : 0;
      Segment s;
      drawSegment(s, w, h, [&](int x, int y) {
         const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
         // Both ends can fall on the same pixel. The stroke is then a disc, and the division by
         // the squared length below is avoided.
         if (len == 0)
            return std::hypot(x - x0, y - y0) <= half;
         const double t = ((x - x0) * dx + (y - y0) * dy) / (len * len);
         // Clamping to the ends keeps the stroke from running on as an endless line. For ends (0,
         // 0) and (10, 0) the point (12, 1) has t = 1.2, clamped to 1, so its distance is 2.24
         // rather than 1.
         const double tc = t < 0 ? 0 : t > 1 ? 1 : t;
         return std::hypot(x - (x0 + tc * dx), y - (y0 + tc * dy)) <= half;
      });
      for (int i = 0; i < specks; i++)
         s[next(w) + next(h) * w] = 0;
      for (double thickness : {1.0, 1.3, 2.5})
      {
         SCOPED_TRACE(artFromImage(s));
         double expectedAngle = 0, angle = 0;
         const bool expected = referenceSlashLine(s, &expectedAngle, thickness);
         ASSERT_EQ(expected, ImageUtils::testSlashLine(s, &angle, thickness)) << "thickness " << thickness;
         // Compared exactly and for refused shapes too, so testSlashLine must also leave -theta
         // behind when neither diagonal passes.
         ASSERT_EQ(expectedAngle, angle);
         (expected ? slashes : others)++;
      }
   }
   // Both verdicts were exercised.
   EXPECT_GT(slashes, 50);
   // The 300 shapes at three thicknesses give 900 verdicts. Agreement would prove little if nearly
   // all of them were the same.
   EXPECT_GT(others, 50);
}

TEST(VertHorLine, DirectionOfThinStrokes)
{
   struct Row { const char* name; int w, h; bool line; int direction; };
   // The direction is -1 for vertical, 1 for horizontal and 0 when the segment is no such line. A
   // single dot has no direction and is refused.
   const Row rows[] = {
      {"vertical 1 x 15", 1, 15, true, -1},
      {"horizontal 15 x 1", 15, 1, true, 1},
      {"thick vertical 3 x 15", 3, 15, true, -1},
      {"thick horizontal 15 x 4", 15, 4, true, 1},
      {"dot", 1, 1, false, 0},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Segment s;
      drawSegment(s, r.w, r.h, [](int, int) { return true; });
      // 7 is a value no row expects, so the check also shows that direction is written when the
      // answer is false.
      int direction = 7;
      EXPECT_EQ(ImageUtils::testVertHorLine(s, direction), r.line);
      EXPECT_EQ(direction, r.direction);
   }

   for (const std::vector<std::string>& art : {std::vector<std::string>{"#..", "#..", "###"},
                                               std::vector<std::string>{"..#..", "..#..", "#####", "..#..", "..#.."}})
   {
      Segment bent;
      makeSegment(bent, art);
      SCOPED_TRACE(artFromImage(bent));
      int direction = 7;
      EXPECT_FALSE(ImageUtils::testVertHorLine(bent, direction));
      EXPECT_EQ(direction, 0);
   }
   int direction = 7;
   Segment blank;
   makeSegment(blank, {"...", "..."});
   EXPECT_FALSE(ImageUtils::testVertHorLine(blank, direction));
   EXPECT_EQ(direction, 0);
}

TEST(CornerRect, StaircaseFromEachCorner)
{
   struct Row
   {
      const char* name;
      std::vector<std::string> art;
      bool fromBottom, fromRight, wide;
      int area, width, height;
   };
   // All four corners hold the same 3 x 3 white block, so each pair of scan flags must give area
   // 9.
   const std::vector<std::string> plus = {"...#...",
                                          "...#...",
                                          "...#...",
                                          "#######",
                                          "...#...",
                                          "...#...",
                                          "...#..."};
   // The white part is 6 wide and 2 high. Normal mode may use only a 2 x 2 square of it, area 4,
   // while wide mode takes all 12 pixels.
   const std::vector<std::string> shelf = {"......#",
                                           "......#",
                                           "#######"};
   // From the bottom only rows 2 and 1 count, so the height is 2; width may not exceed height,
   // which leaves 2 x 2 = 4 instead of 9.
   const std::vector<std::string> white3 = {"...", "...", "..."};
   // Columns 1 to 5 are white, yet the expected result from the right is empty.
   const std::vector<std::string> leftBar = {"#.....", "#.....", "#....."};
   const Row rows[] = {
      {"plus top-left", plus, false, false, false, 9, 3, 3},
      {"plus top-right", plus, false, true, false, 9, 3, 3},
      {"plus bottom-left", plus, true, false, false, 9, 3, 3},
      {"plus bottom-right", plus, true, true, false, 9, 3, 3},
      // Normal mode keeps width <= height; wide mode width >= height.
      {"shelf normal", shelf, false, false, false, 4, 2, 2},
      {"shelf wide", shelf, false, false, true, 12, 6, 2},
      // Scans from the bottom never reach row 0.
      {"white from top", white3, false, false, false, 9, 3, 3},
      {"white from bottom", white3, true, false, false, 4, 2, 2},
      // Ink in column 0 ends the scan even from the right.
      {"left bar from right", leftBar, false, true, false, 0, 0, 0},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Segment s;
      makeSegment(s, r.art);
      // Starting at -1 shows that both sizes are set to 0 when no rectangle is found.
      int width = -1, height = -1;
      EXPECT_EQ(ImageUtils::findCornerRect(s, r.fromBottom, r.fromRight, r.wide, width, height), r.area);
      EXPECT_EQ(width, r.width);
      EXPECT_EQ(height, r.height);
   }
}

TEST(PlusMinus, PlusSign)
{
   struct Row { const char* name; std::vector<std::string> art; bool plus; };
   // The thick plus has an even size, 8 x 8 with arms two pixels wide, so it has no single centre
   // row or column.
   const Row rows[] = {
      {"thin plus", {"...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..."}, true},
      {"thick plus", {"...##...", "...##...", "...##...", "########", "########", "...##...", "...##...", "...##..."}, true},
      {"solid square", {"####", "####", "####", "####"}, false},
      {"minus", {"......", "######", "......"}, false},
      {"letter X", {"#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"}, false},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Segment s;
      makeSegment(s, r.art);
      EXPECT_EQ(ImageUtils::testPlus(s), r.plus);
   }
   Segment none;
   EXPECT_FALSE(ImageUtils::testPlus(none));
}

TEST(PlusMinus, MinusSign)
{
   struct Row { const char* name; int w, h, holes, capHeight; bool minus; };
   // With cap 20 the width limit is 15, which 12 meets. The bar passes at 12 x 3 but not at 12 x
   // 4, and with 35 of its 36 pixels inked but not with 34.
   const Row rows[] = {
      {"12 x 3 bar, cap 20", 12, 3, 0, 20, true},
      // 12 is not below 0.75 * 16.
      {"12 x 3 bar, cap 16", 12, 3, 0, 16, false},
      {"12 x 4 bar is not flat", 12, 4, 0, 20, false},
      {"12 x 3 bar with two holes", 12, 3, 2, 20, false},
      {"12 x 3 bar with one hole", 12, 3, 1, 20, true},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Segment s;
      drawSegment(s, r.w, r.h, [](int, int) { return true; });
      // Holes go into the top row at x = 1, 4 and so on, with two ink pixels between neighbours.
      for (int i = 0; i < r.holes; i++)
         s[1 + 3 * i] = 255;
      EXPECT_EQ(ImageUtils::testMinus(s, r.capHeight), r.minus);
   }
   Segment none;
   EXPECT_FALSE(ImageUtils::testMinus(none, 20));
}

TEST(PlusMinus, SmallMinusSign)
{
   // A superscript minus binarized to a few pixels: solid and flat, but
   // too thick for testMinus's proportions.
   struct Row { const char* name; int w, h, holes, capHeight; bool minus; };
   // The same 3 x 2 bar passes beside a capital of 16 and fails beside one of 40, so size is
   // judged relative to the capital. The 12 x 2 bar fails because 12 exceeds half of 20, while 8
   // stays below half of 25.
   const Row rows[] = {
      {"3 x 2 bar beside a capital of 16", 3, 2, 0, 16, true},
      {"8 x 2 bar beside a capital of 25", 8, 2, 0, 25, true},
      {"5 x 3 bar, cap 20", 5, 3, 0, 20, true},
      {"2 x 1 speck", 2, 1, 0, 10, false},
      {"3 x 3 blob is not flat", 3, 3, 0, 16, false},
      {"3 x 2 bar beside a capital of 40 is a speck", 3, 2, 0, 40, false},
      {"12 x 2 bar longer than half a capital of 20 (a bond piece)", 12, 2, 0, 20, false},
      {"6 x 3 bar with four holes (not solid)", 6, 3, 4, 20, false},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Segment s;
      drawSegment(s, r.w, r.h, [](int, int) { return true; });
      // Holes start in the second row. For the 6 x 3 bar they fall on indices 7, 10, 13 and 16,
      // leaving 14 of 18 pixels inked; a fifth would be index 19, past the end.
      for (int i = 0; i < r.holes; i++)
         s[r.w + 1 + 3 * i] = 255;
      EXPECT_EQ(ImageUtils::testSmallMinus(s, r.capHeight), r.minus);
   }
   Segment none;
   EXPECT_FALSE(ImageUtils::testSmallMinus(none, 20));
}
