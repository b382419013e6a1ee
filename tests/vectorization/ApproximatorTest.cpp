/*
 * ApproximatorTest.cpp — simplification of traced polylines.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Algebra.h"
#include "vectorization/Approximator.h"

using zelka::Algebra;
using zelka::Approximator;
using zelka::Vec2d;

namespace
{
   // The pixels of an 8-connected digital segment from a to b, b included,
   // a left out when `withFirst` is false (to chain legs without repeats).
   void appendLeg(std::vector<Vec2d>& out, int ax, int ay, int bx, int by, bool withFirst)
   {
      const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
      const int steps = dx > dy ? dx : dy;
      for (int i = withFirst ? 0 : 1; i <= steps; i++)
      {
         const double t = steps ? (double)i / steps : 0;
         out.push_back(Vec2d(std::lround(ax + t * (bx - ax)), std::lround(ay + t * (by - ay))));
      }
   }

   std::vector<Vec2d> run(const std::vector<std::pair<int, int> >& corners)
   {
      std::vector<Vec2d> pts;
      for (size_t i = 1; i < corners.size(); i++)
         appendLeg(pts, corners[i - 1].first, corners[i - 1].second, corners[i].first, corners[i].second, i == 1);
      return pts;
   }

   // Break points straight from their definition: every chord re-tested
   // against all points in between.
   std::vector<int> referenceBreaks(const std::vector<Vec2d>& p)
   {
      const int n = (int)p.size();
      std::vector<int> breaks(1, 0);
      int a = 0;
      while (a < n - 2)
      {
         int end = a + 2;
         for (;; end++)
         {
            bool fits = true;
            for (int i = a + 1; i < end && fits; i++)
               fits = Algebra::distance2segment(p[i], p[a], p[end]) <= Approximator::MAX_DEVIATION;
            if (!fits || end == n - 1)
               break;
         }
         breaks.push_back(end == n - 1 ? end : end - 1);
         a = end + 1;
      }
      return breaks;
   }

   double distanceToPolyline(const Vec2d& p, const std::vector<Vec2d>& line)
   {
      double best = 1e300;
      for (size_t i = 0; i + 1 < line.size(); i++)
         best = std::min(best, Algebra::distance2segment(p, line[i], line[i + 1]));
      return best;
   }

   void expectPoint(const Vec2d& p, double x, double y, double eps = 1e-9)
   {
      EXPECT_NEAR(p.x, x, eps);
      EXPECT_NEAR(p.y, y, eps);
   }
}

TEST(Approximator, StraightRunsGiveTheirTwoEnds)
{
   const struct
   {
      const char* name;
      std::vector<std::pair<int, int> > corners;
   } cases[] = {
      {"horizontal", {{0, 5}, {30, 5}}},
      {"vertical", {{7, 0}, {7, 40}}},
      {"shallow diagonal", {{0, 0}, {33, 8}}},
      {"steep diagonal, backwards", {{20, 50}, {12, 0}}},
      {"45 degrees", {{0, 0}, {25, 25}}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      const std::vector<Vec2d> pts = run(c.corners);
      std::vector<Vec2d> out;
      Approximator::apply(pts, out);
      ASSERT_EQ(out.size(), 2u);
      expectPoint(out[0], pts.front().x, pts.front().y);
      expectPoint(out[1], pts.back().x, pts.back().y);
   }
}

TEST(Approximator, RightAngleCornerGivesThreePoints)
{
   const std::vector<Vec2d> pts = run({{0, 0}, {20, 0}, {20, 20}});
   std::vector<Vec2d> out;
   Approximator::apply(pts, out);
   ASSERT_EQ(out.size(), 3u);
   expectPoint(out[0], 0, 0);
   expectPoint(out[1], 20, 0);
   expectPoint(out[2], 20, 20);
}

TEST(Approximator, ShortAndEmptyPolylines)
{
   std::vector<Vec2d> out(3, Vec2d(9, 9));
   Approximator::apply({}, out);
   EXPECT_TRUE(out.empty());

   Approximator::apply({Vec2d(1, 2)}, out);
   ASSERT_EQ(out.size(), 2u);
   expectPoint(out[0], 1, 2);
   expectPoint(out[1], 1, 2);

   // Two points, even far from each other, are one piece.
   Approximator::apply({Vec2d(1, 2), Vec2d(50, -3)}, out);
   ASSERT_EQ(out.size(), 2u);
   expectPoint(out[0], 1, 2);
   expectPoint(out[1], 50, -3);
}

TEST(Approximator, ResultMayBeTheInputItself)
{
   std::vector<Vec2d> pts = run({{0, 0}, {20, 0}, {20, 20}});
   Approximator::apply(pts, pts);
   ASSERT_EQ(pts.size(), 3u);
   expectPoint(pts[1], 20, 0);
}

TEST(Approximator, ClosedLoopEndsWhereItStarts)
{
   // A square traced from the middle of its top side and closed.
   std::vector<Vec2d> pts = run({{10, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {10, 0}});
   std::vector<Vec2d> out;
   Approximator::apply(pts, out);
   ASSERT_GE(out.size(), 5u);
   expectPoint(out.front(), 10, 0);
   expectPoint(out.back(), 10, 0);
   for (const Vec2d& p : pts)
      EXPECT_LE(distanceToPolyline(p, out), 1.5) << "point " << p.x << "," << p.y;
}

TEST(Approximator, CalcLineFitsEachKindOfStretch)
{
   const struct
   {
      const char* name;
      std::vector<Vec2d> pts;
      double a, b, c;
   } cases[] = {
      // Sample variance of x exactly 1: the sloped form, here flat.
      {"horizontal", {{0, 5}, {1, 5}, {2, 5}}, 0, -1, 5},
      {"slope 2", {{0, 1}, {1, 3}, {2, 5}, {3, 7}}, 2, -1, 1},
      // No spread in x: vertical through the mean x.
      {"vertical", {{3, 0}, {3, 1}, {3, 2}}, 1, 0, -3},
      {"nearly vertical", {{3, 0}, {4, 1}, {3, 2}, {4, 3}}, 1, 0, -3.5},
      // Variance 0.5 for two neighbours: still vertical.
      {"two neighbours", {{0, 0}, {1, 0}}, 1, 0, -0.5},
      // A single point fixes no direction: the vertical through it, finite.
      {"single point", {{4, 7}}, 1, 0, -4},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Approximator::_Line l = Approximator::_calc_line(c.pts, 0, (int)c.pts.size());
      EXPECT_NEAR(l.a, c.a, 1e-12);
      EXPECT_NEAR(l.b, c.b, 1e-12);
      EXPECT_NEAR(l.c, c.c, 1e-12);
   }
}

TEST(Approximator, CalcLineUsesOnlyItsStretch)
{
   const std::vector<Vec2d> pts = {{100, 100}, {0, 5}, {1, 5}, {2, 5}, {-50, 3}};
   const Approximator::_Line l = Approximator::_calc_line(pts, 1, 4);
   EXPECT_NEAR(l.a, 0, 1e-12);
   EXPECT_NEAR(l.c, 5, 1e-12);
}

TEST(Approximator, SinglePointStretchGivesFiniteCorners)
{
   // Point 1 is far off the chord 0-2, so the first stretch is point 0
   // alone; its line must not turn the corners into NaN.
   std::vector<Vec2d> pts = {{0, 0}, {0, 5}, {0, 0}};
   for (int x = 1; x <= 10; x++)
      pts.push_back(Vec2d(x, 0));
   std::vector<int> breaks;
   Approximator::_prepare(pts, breaks);
   ASSERT_GE(breaks.size(), 2u);
   EXPECT_EQ(breaks[0], 0);
   EXPECT_EQ(breaks[1], 1);

   std::vector<Vec2d> out;
   Approximator::apply(pts, out);
   for (const Vec2d& p : out)
   {
      EXPECT_TRUE(std::isfinite(p.x));
      EXPECT_TRUE(std::isfinite(p.y));
   }
   expectPoint(out.front(), 0, 0);
   expectPoint(out.back(), 10, 0);
}

TEST(Approximator, PrepareBreaksStrictlyIncreaseAndEndTheLongSearch)
{
   const std::vector<Vec2d> pts = run({{0, 0}, {15, 0}, {15, 15}, {30, 15}});
   std::vector<int> breaks;
   Approximator::_prepare(pts, breaks);
   ASSERT_GE(breaks.size(), 3u);
   EXPECT_EQ(breaks.front(), 0);
   EXPECT_EQ(breaks.back(), (int)pts.size() - 1);
   for (size_t i = 1; i < breaks.size(); i++)
      EXPECT_LT(breaks[i - 1], breaks[i]);
}

TEST(Approximator, PrepareMatchesTheDirectChordTest)
{
   // Random walks with momentum: long almost straight runs, turns, wiggles
   // and backtracking, on the pixel grid and off it.
   std::mt19937 rng(12345);
   std::uniform_int_distribution<int> turn(0, 9), len(20, 300);
   std::normal_distribution<double> jitter(0.0, 0.6);
   const int dirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
   for (int trial = 0; trial < 300; trial++)
   {
      const bool onGrid = trial % 3 != 0;
      std::vector<Vec2d> pts;
      int x = 0, y = 0, d = trial % 8;
      const int n = len(rng);
      for (int i = 0; i < n; i++)
      {
         const int t = turn(rng);
         if (t == 0) d = (d + 1) % 8;
         else if (t == 1) d = (d + 7) % 8;
         else if (t == 2 && trial % 5 == 0) d = (d + 4) % 8;
         x += dirs[d][0];
         y += dirs[d][1];
         pts.push_back(onGrid ? Vec2d(x, y) : Vec2d(x + jitter(rng), y + jitter(rng)));
      }
      SCOPED_TRACE("trial " + std::to_string(trial));
      std::vector<int> breaks;
      Approximator::_prepare(pts, breaks);
      ASSERT_EQ(breaks, referenceBreaks(pts));
   }
}

TEST(Approximator, EveryTracedPointLiesNearItsPiece)
{
   // Random polygonal paths with well separated turns, rasterized as a
   // tracer would deliver them.  A stretch stays within the chord tolerance
   // of its chord; the pieces lie on fitted lines instead (vertical for
   // steep stretches, meeting where the lines cross), which may add about
   // half a pixel.
   const double tolerance = 2.0;
   std::mt19937 rng(777);
   std::uniform_real_distribution<double> legLength(14, 45), turnAngle(0.7, 2.4), sign(-1, 1);
   for (int trial = 0; trial < 200; trial++)
   {
      std::vector<std::pair<int, int> > corners = {{200, 200}};
      double heading = sign(rng) * 3.14159;
      const int legs = 1 + trial % 5;
      for (int k = 0; k < legs; k++)
      {
         if (k > 0)
            heading += (sign(rng) < 0 ? -1 : 1) * turnAngle(rng);
         const double l = legLength(rng);
         corners.push_back({(int)std::lround(corners.back().first + l * std::cos(heading)),
                            (int)std::lround(corners.back().second + l * std::sin(heading))});
      }
      const std::vector<Vec2d> pts = run(corners);
      std::vector<Vec2d> out;
      Approximator::apply(pts, out);
      SCOPED_TRACE("trial " + std::to_string(trial));
      ASSERT_GE(out.size(), 2u);
      EXPECT_LE(out.size(), corners.size() + 2);
      expectPoint(out.front(), pts.front().x, pts.front().y);
      expectPoint(out.back(), pts.back().x, pts.back().y);
      for (const Vec2d& p : pts)
         EXPECT_LE(distanceToPolyline(p, out), tolerance) << "point " << p.x << "," << p.y;
   }
}
