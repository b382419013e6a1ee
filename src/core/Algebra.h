/*
 * Algebra.h — stateless plane geometry on Vec2d, Line and Rectangle.
 */
#ifndef ZELKA_IMAGE_ALGEBRA_H
#define ZELKA_IMAGE_ALGEBRA_H

#include <utility>

#include "core/Vec2d.h"

namespace zelka
{
   class Algebra
   {
   public:
      // Line through p1, p2 with unit normal.  Equal points give the
      // degenerate line (0, 0, 0).
      static Line points2line(const Vec2d& p1, const Vec2d& p2);
      // DivizionByZeroException "linesIntersection" when nearly parallel.
      static Vec2d linesIntersection(const Line& l1, const Line& l2);
      // Never throws: nearly parallel lines give the midpoint of a1 and b1.
      static Vec2d linesIntersection(const Vec2d& a1, const Vec2d& a2,
                                     const Vec2d& b1, const Vec2d& b2);
      static bool segmentsParallel(const Vec2d& a1, const Vec2d& a2,
                                   const Vec2d& b1, const Vec2d& b2,
                                   double eps, double* dist = nullptr);
      // Projections of p and q onto the line s0 s1; with s0 = s1 both
      // project onto s0.
      static std::pair<Vec2d, Vec2d> segmentProjection(const Vec2d& p, const Vec2d& q,
                                                       const Vec2d& s0, const Vec2d& s1);
      static double distance2segment(const Vec2d& p, const Vec2d& s0, const Vec2d& s1);
      static double distance2rect(const Vec2d& p, int x, int y, int width, int height);
      static double distance2rect(const Vec2d& p, const Rectangle& r);
      // Angle of the line ab against the x axis, in [-pi/2, pi/2].
      static double slope(const Vec2d& a, const Vec2d& b);
   };
}

#endif
