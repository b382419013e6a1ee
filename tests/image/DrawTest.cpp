// ImageDrawUtils: the exact points of circles and segments (through a
// recording plot callback), clipping at the picture border, thick lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "TestImages.h"
#include "core/Exception.h"
#include "image/ImageDrawUtils.h"

using namespace zelka;
using zelka_test::artFromImage;
using zelka_test::artLines;

namespace
{
   typedef std::vector<std::pair<int, int> > Points;

   // Plot callback that appends each point to the Points behind data, in plotting order and
   // without clipping, so negative coordinates are kept. The colour must arrive as the 7 that
   // circle() and segment() pass in.
   bool record(int x, int y, int colour, void* data)
   {
      EXPECT_EQ(colour, 7);
      static_cast<Points*>(data)->push_back(std::make_pair(x, y));
      return true;
   }

   Points circle(int cx, int cy, int r)
   {
      Points p;
      ImageDrawUtils::putCircle(cx, cy, r, 7, &p, record);
      return p;
   }

   Points segment(double x1, double y1, double x2, double y2)
   {
      Points p;
      ImageDrawUtils::putLineSegment(Vec2d(x1, y1), Vec2d(x2, y2), 7, &p, record);
      return p;
   }

   // Works on a copy and keeps duplicates, so a point plotted twice still makes a comparison fail.
   // Circles are compared this way because their plotting order is not pinned; segments are
   // compared unsorted.
   Points sorted(Points p)
   {
      std::sort(p.begin(), p.end());
      return p;
   }
}

// Radius 0 is the centre alone, plotted once, and a negative radius plots nothing.
TEST(DrawCircle, SmallRadiiPlotEachPointOnce)
{
   EXPECT_EQ(circle(5, 5, 0), (Points{{5, 5}}));
   EXPECT_EQ(sorted(circle(5, 5, 1)), sorted(Points{{6, 5}, {4, 5}, {5, 6}, {5, 4}}));
   EXPECT_EQ(sorted(circle(10, 10, 2)),
             sorted(Points{{12, 10}, {8, 10}, {12, 11}, {12, 9}, {8, 11}, {8, 9},
                           {10, 12}, {10, 8}, {11, 12}, {9, 12}, {11, 8}, {9, 8}}));
   EXPECT_TRUE(circle(5, 5, -1).empty());
}

TEST(DrawCircle, LargerCircleIsSymmetricAndWithoutDuplicates)
{
   // Centred on the origin, so that symmetry can be tested by changing signs and swapping
   // coordinates.
   const Points p = circle(0, 0, 9);
   Points s = sorted(p);
   // Sorting puts equal points side by side, which is what adjacent_find needs to see a duplicate.
   EXPECT_EQ(std::adjacent_find(s.begin(), s.end()), s.end()) << "a point plotted twice";
   for (const auto& q : p)
   {
      const int d2 = q.first * q.first + q.second * q.second;
      EXPECT_NEAR(std::sqrt((double)d2), 9.0, 0.75);
      // Mirroring x and swapping x with y together generate all eight symmetries of the circle, so
      // these two lookups are enough.
      EXPECT_TRUE(std::binary_search(s.begin(), s.end(), std::make_pair(-q.first, q.second)));
      EXPECT_TRUE(std::binary_search(s.begin(), s.end(), std::make_pair(q.second, q.first)));
   }
}

TEST(DrawCircle, PointsOutsideThePictureAreSkipped)
{
   struct Row { int cx, cy, r; };
   const Row rows[] = {{2, 2, 4}, {1, 1, 3}, {4, 0, 2}, {-100, 50, 10}};
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << r.cx << "," << r.cy << " r " << r.r);
      Image img(5, 5);
      ImageDrawUtils::putCircle(img, r.cx, r.cy, r.r, 0);
      // The expected picture is painted from the recorded points that fall inside 5 by 5. A point
      // that was wrapped into a neighbouring row or moved to the border instead of dropped would
      // show as a difference.
      Image expected(5, 5);
      for (const auto& q : circle(r.cx, r.cy, r.r))
         if (q.first >= 0 && q.first < 5 && q.second >= 0 && q.second < 5)
            expected[q.first + 5 * q.second] = 0;
      EXPECT_EQ(artFromImage(img), artFromImage(expected));
   }

   // The radius-3 circle around (1, 1) crosses the picture on two sides.
   Image img(5, 5);
   ImageDrawUtils::putCircle(img, 1, 1, 3, 0);
   EXPECT_EQ(artLines(img), (std::vector<std::string>{
                               "....#",
                               "....#",
                               "....#",
                               "...#.",
                               "###.."}));
}

TEST(DrawSegment, BresenhamPointsInOrder)
{
   struct Row { double x1, y1, x2, y2; Points expected; };
   // A reversed segment gives the same points backwards. In the row from 0.9 to 0.2 the start
   // truncates to 0, which already lies past the end 0.2 when going left, so nothing is plotted;
   // from 0.2 to 0.9 the point 0 is still before the end and is plotted.
   const Row rows[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {2, 3, 2, 3, {{2, 3}}},
      // Truncated start, double end test.
      {0.2, 0, 0.9, 0, {{0, 0}}},
      {0.9, 0, 0.2, 0, {}},
      {-2, 0, 2, 0, {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " -> " << r.x2 << "," << r.y2);
      EXPECT_EQ(segment(r.x1, r.y1, r.x2, r.y2), r.expected);
   }
}

TEST(DrawSegment, SteepSegmentsStepOnePixelPerRow)
{
   const Points p = segment(3, 0, 0, 9);
   // An assertion that stops the test, since front() and back() below need a list that is not
   // empty.
   ASSERT_EQ(p.size(), 10u);
   for (size_t i = 0; i < p.size(); i++)
      EXPECT_EQ(p[i].second, (int)i);
   EXPECT_EQ(p.front(), std::make_pair(3, 0));
   EXPECT_EQ(p.back(), std::make_pair(0, 9));
}

TEST(DrawSegment, CrossingTheBorderPaintsOnlyInside)
{
   Image img(4, 3);
   // The segment covers x from -3 to 10 on row 1, and only columns 0 to 3 exist.
   ImageDrawUtils::putLineSegment(img, Vec2d(-3, 1), Vec2d(10, 1), 0);
   EXPECT_EQ(artLines(img), (std::vector<std::string>{"....", "####", "...."}));

   // Unrepresentable coordinates draw nothing instead of overflowing.
   Points p = segment(0, 0, 1e300, 0);
   EXPECT_TRUE(p.empty());
   p = segment(0, 0, std::nan(""), 1);
   EXPECT_TRUE(p.empty());
}

TEST(DrawLine, ThickLineInNormalForm)
{
   Image img(6, 3);
   // The arguments are theta, rho and thickness: with theta 0 the line is x = 3, and only pixels
   // nearer to it than 0.5 are painted.
   ImageDrawUtils::putLine(img, 0.0, 3.0, 0.5, 0);
   EXPECT_EQ(artLines(img), (std::vector<std::string>{"...#..", "...#..", "...#.."}));

   // The band is open: thickness 1 around rho 3 still paints only column 3,
   // as columns 2 and 4 lie exactly at distance 1.
   Image open(6, 2);
   ImageDrawUtils::putLine(open, 0.0, 3.0, 1.0, 0);
   EXPECT_EQ(artLines(open), (std::vector<std::string>{"...#..", "...#.."}));

   // theta pi/2: rows; y = 1.
   Image rows(3, 3);
   ImageDrawUtils::putLine(rows, 3.14159265358979323846 / 2, 1.0, 0.5, 0);
   EXPECT_EQ(artLines(rows), (std::vector<std::string>{"...", "###", "..."}));
}

TEST(DrawPlot, ImagePlotReportsInsideAndRejectsNull)
{
   Image img(3, 2);
   EXPECT_TRUE(ImageDrawUtils::_imagePlot(2, 1, 0, &img));
   EXPECT_EQ(img[5], 0);
   // Only the picture's own rectangle counts; x = 3 does not wrap to row 1.
   EXPECT_FALSE(ImageDrawUtils::_imagePlot(3, 0, 0, &img));
   EXPECT_FALSE(ImageDrawUtils::_imagePlot(-1, 0, 0, &img));
   EXPECT_FALSE(ImageDrawUtils::_imagePlot(0, 2, 0, &img));
   EXPECT_EQ(img[3], 255);
   // The point (0, 0) is not at fault here: a missing picture is an error that throws, while a
   // point outside only returns false.
   EXPECT_THROW(ImageDrawUtils::_imagePlot(0, 0, 0, nullptr), NullPointerException);
}
