/*
 * Pins the plane geometry helpers for vectors, lines, segments and rectangles to small inputs
 * whose results can be worked out by hand. Each test builds its own literal values and shares no
 * state, so their order does not matter. Degenerate input belongs to the contract too: a zero
 * vector, parallel lines and a segment of no length each have a fixed outcome, either an exception
 * or a defined value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Exception.h"
#include "core/Algebra.h"

using namespace zelka;

TEST(Vec2d, AnglesAndInterpolation)
{
   EXPECT_DOUBLE_EQ(Vec2d::angle(Vec2d(1, 0), Vec2d(0, 2)), M_PI / 2);
   EXPECT_EQ(Vec2d::angle(Vec2d(1, 0), Vec2d(3, 0)), 0.0);
   EXPECT_THROW(Vec2d::angle(Vec2d(0, 0), Vec2d(1, 0)), DivizionByZeroException);

   Vec2d v;
   v.interpolate(Vec2d(0, 0), Vec2d(10, 20), 0.25);
   EXPECT_DOUBLE_EQ(v.x, 2.5);
   EXPECT_DOUBLE_EQ(v.y, 5);
   EXPECT_NO_THROW(v.interpolate(Vec2d(0, 0), Vec2d(1, 1), 0));
   EXPECT_NO_THROW(v.interpolate(Vec2d(0, 0), Vec2d(1, 1), 1));
   v.set(7, 7);
   EXPECT_THROW(v.interpolate(Vec2d(0, 0), Vec2d(1, 1), 1.5), LogicException);
   EXPECT_EQ(v.x, 7) << "unchanged after a bad lambda";

   Vec2d z;
   z.normalize();
   EXPECT_EQ(z.x, 0);
   EXPECT_FALSE(std::isnan(z.y));
   Vec2d r(1, 0);
   r.rotate(M_PI / 2);
   EXPECT_NEAR(r.x, 0, 1e-12);
   EXPECT_NEAR(r.y, 1, 1e-12);
}

TEST(Algebra, LinesAndIntersections)
{
   // The direction (0, 2) has length 2, yet a is -1, so the coefficients come out normalized;
   // their sign is pinned as well.
   Line l = Algebra::points2line(Vec2d(0, 0), Vec2d(0, 2));
   EXPECT_DOUBLE_EQ(l.a, -1);
   EXPECT_DOUBLE_EQ(l.b, 0);
   EXPECT_DOUBLE_EQ(l.c, 0);

   Vec2d p = Algebra::linesIntersection(Algebra::points2line(Vec2d(0, 0), Vec2d(2, 2)),
                                        Algebra::points2line(Vec2d(0, 2), Vec2d(2, 0)));
   EXPECT_NEAR(p.x, 1, 1e-12);
   EXPECT_NEAR(p.y, 1, 1e-12);
   // The four-point form accepts parallels: y = 0 and y = 4 give (0, 2), midway between the two
   // first points. The form taking lines throws for the same kind of pair.
   Vec2d m = Algebra::linesIntersection(Vec2d(0, 0), Vec2d(5, 0), Vec2d(0, 4), Vec2d(5, 4));
   EXPECT_DOUBLE_EQ(m.x, 0);
   EXPECT_DOUBLE_EQ(m.y, 2);
   try
   {
      Algebra::linesIntersection(Algebra::points2line(Vec2d(0, 0), Vec2d(5, 0)),
                                 Algebra::points2line(Vec2d(0, 4), Vec2d(5, 4)));
      FAIL();
   }
   catch (const DivizionByZeroException& e)
   {
      EXPECT_STREQ(e.what(), "DivizionByZeroException: linesIntersection");
   }

   double d = -1;
   EXPECT_TRUE(Algebra::segmentsParallel(Vec2d(0, 0), Vec2d(10, 0), Vec2d(0, 3), Vec2d(10, 3), 0.1, &d));
   EXPECT_DOUBLE_EQ(d, 3);
   EXPECT_FALSE(Algebra::segmentsParallel(Vec2d(0, 0), Vec2d(10, 0), Vec2d(0, 0), Vec2d(0, 10), 0.1, &d));
}

TEST(Algebra, Distances)
{
   struct Row { Vec2d p; double expected; };
   // Beyond either end the distance runs to the endpoint: (13, 4) is 3 across and 4 up from (10,
   // 0), hence 5.
   const Row seg[] = {{Vec2d(5, 3), 3}, {Vec2d(-3, 4), 5}, {Vec2d(13, 4), 5}};
   for (const Row& r : seg)
      EXPECT_DOUBLE_EQ(Algebra::distance2segment(r.p, Vec2d(0, 0), Vec2d(10, 0)), r.expected);
   EXPECT_DOUBLE_EQ(Algebra::distance2segment(Vec2d(3, 4), Vec2d(0, 0), Vec2d(0, 0)), 5);

   EXPECT_EQ(Algebra::distance2rect(Vec2d(0, 5), 0, 0, 10, 10), 0);
   EXPECT_EQ(Algebra::distance2rect(Vec2d(4, 4), Rectangle(0, 0, 10, 10)), 0);
   EXPECT_DOUBLE_EQ(Algebra::distance2rect(Vec2d(-3, 0), 0, 0, 10, 10), 3);

   EXPECT_DOUBLE_EQ(Rectangle::distance(Rectangle(0, 0, 10, 10), Rectangle(15, 0, 5, 5)), 5);
   // Overlap is reported as -1, not 0.
   EXPECT_DOUBLE_EQ(Rectangle::distance(Rectangle(0, 0, 10, 10), Rectangle(5, 5, 10, 10)), -1);
   EXPECT_DOUBLE_EQ(Rectangle::distance(Rectangle(0, 0, 10, 10), Rectangle(13, 14, 2, 2)), 5);
   EXPECT_DOUBLE_EQ(Rectangle::distance(Rectangle(0, 0, 10, 10), Rectangle(2, 13, 2, 2)), 3);

   EXPECT_DOUBLE_EQ(Algebra::slope(Vec2d(1, 1), Vec2d(1, 5)), M_PI / 2);
   EXPECT_DOUBLE_EQ(Algebra::slope(Vec2d(0, 0), Vec2d(2, -2)), -M_PI / 4);

   auto pr = Algebra::segmentProjection(Vec2d(3, 5), Vec2d(7, -2), Vec2d(0, 0), Vec2d(10, 0));
   EXPECT_DOUBLE_EQ(pr.first.x, 3);
   EXPECT_DOUBLE_EQ(pr.first.y, 0);
   EXPECT_DOUBLE_EQ(pr.second.x, 7);

   // The corners are truncated before they are subtracted: 5 - 1 = 4, while 5.5 - 1.9 = 3.6 would
   // truncate to a width of 3.
   Rectangle r(Vec2d(1.9, 2.2), Vec2d(5.5, 7.9));
   EXPECT_EQ(r.x, 1);
   EXPECT_EQ(r.y, 2);
   EXPECT_EQ(r.width, 4);
   EXPECT_EQ(r.height, 5);
}
