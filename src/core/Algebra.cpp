/*
 * Algebra.cpp — Vec2d, Rectangle and Algebra.
 *
 * Degenerate inputs (zero vectors, equal end points) are given defined
 * results instead of NaNs, so that no NaN travels into the skeleton.
 */
#include "core/Algebra.h"

#include <cmath>

#include "core/Exception.h"

namespace zelka
{
   double Vec2d::norm() const
   {
      return sqrt(x * x + y * y);
   }

   // A zero vector is left as it is, so the result has length 1 or 0 and a caller that needs a
   // real direction must rule out the zero case itself.
   void Vec2d::normalize()
   {
      double n = norm();
      if (n == 0)
         return;
      x /= n;
      y /= n;
   }

   void Vec2d::rotate(double theta)
   {
      double c = cos(theta), s = sin(theta);
      // Both coordinates are worked out before either is stored, because y needs the old x. A
      // quarter turn takes (1, 0) to (0, 1), which points down where y grows downwards.
      double nx = x * c - y * s, ny = x * s + y * c;
      x = nx;
      y = ny;
   }

   // Lambda 0 gives a and 1 gives b; values outside that range throw. Each coordinate reads only
   // its own kind, so a or b may be this very vector.
   void Vec2d::interpolate(const Vec2d& a, const Vec2d& b, double lambda)
   {
      if (lambda < 0 || lambda > 1)
         throw LogicException("invalid lambda parameter");
      x = (1 - lambda) * a.x + lambda * b.x;
      y = (1 - lambda) * a.y + lambda * b.y;
   }

   double Vec2d::distance(const Vec2d& a, const Vec2d& b)
   {
      double dx = a.x - b.x, dy = a.y - b.y;
      return sqrt(dx * dx + dy * dy);
   }

   double Vec2d::angle(const Vec2d& a, const Vec2d& b)
   {
      double d = dot(a, b);
      double na = a.norm(), nb = b.norm();
      // A vector of almost no length has no direction, so callers must be ready for this
      // exception.
      if (absolute(na * nb) < 1e-10)
         throw DivizionByZeroException();
      double c = d / na / nb;
      // Rounding can lift the cosine of two like directions just above 1, where acos gives NaN.
      if (absolute(c - 1) < 1e-10)
         return 0;
      return acos(c);
   }

   Rectangle::Rectangle(const Vec2d& topLeft, const Vec2d& bottomRight)
   {
      x = (int)topLeft.x;
      y = (int)topLeft.y;
      // Measured from the truncated corner, not the given one: x from 2.7 to 10.5 gives x 2 and
      // width 8, so the right edge lands on 10.
      width = (int)(bottomRight.x - x);
      height = (int)(bottomRight.y - y);
   }

   Rectangle::Rectangle(const Vec2d& topLeft, int w, int h)
      : x((int)topLeft.x), y((int)topLeft.y), width(w), height(h)
   {
   }

   // Gives the gap between the rectangles, or -1 when they overlap, which a plain "less than" test
   // would also accept. Touching sides give 0.
   double Rectangle::distance(const Rectangle& r1, const Rectangle& r2)
   {
      const Rectangle& upper = (r1.y <= r2.y) ? r1 : r2;
      // Comparing addresses makes this the other rectangle even when both have the same y.
      const Rectangle& lower = (&upper == &r1) ? r2 : r1;
      const Rectangle& left = (r1.x <= r2.x) ? r1 : r2;
      const Rectangle& right = (&left == &r1) ? r2 : r1;

      bool vertical = upper.y + upper.height > lower.y;
      bool horizontal = right.x < left.x + left.width;

      if (vertical && horizontal)
         return -1;
      if (horizontal)
         return lower.y - upper.y - upper.height;
      if (vertical)
         return right.x - left.x - left.width;
      // Apart on both axes, so the nearest corners count: 10 by 10 at (0, 0) and a rectangle at
      // (13, 14) are 5 apart.
      if (&lower == &right)
         return Vec2d::distance(Vec2d(lower.x, lower.y),
                                Vec2d(upper.x + upper.width, upper.y + upper.height));
      return Vec2d::distance(Vec2d(lower.x + lower.width, lower.y),
                             Vec2d(upper.x, upper.y + upper.height));
   }

   Line Algebra::points2line(const Vec2d& p1, const Vec2d& p2)
   {
      double len = sqrt((p1.y - p2.y) * (p1.y - p2.y) + (p2.x - p1.x) * (p2.x - p1.x));
      if (len == 0)
         return Line(0, 0, 0);
      // Dividing by the length makes (a, b) a unit normal, so determinants of two such lines are
      // the sine of the angle between them.
      return Line((p1.y - p2.y) / len, (p2.x - p1.x) / len, (p2.y * p1.x - p1.y * p2.x) / len);
   }

   Vec2d Algebra::linesIntersection(const Line& l1, const Line& l2)
   {
      double det = l1.a * l2.b - l2.a * l1.b;
      if (absolute(det) < 0.01)
         throw DivizionByZeroException("linesIntersection");
      return Vec2d((l1.b * l2.c - l2.b * l1.c) / det, (l1.c * l2.a - l2.c * l1.a) / det);
   }

   Vec2d Algebra::linesIntersection(const Vec2d& a1, const Vec2d& a2,
                                    const Vec2d& b1, const Vec2d& b2)
   {
      Line l1 = points2line(a1, a2), l2 = points2line(b1, b2);
      double det = l1.a * l2.b - l2.a * l1.b;
      // Nearly parallel lines, or a segment of no length, give the midpoint of the two first
      // points, so the order of the end points matters. The limit equals the one in the other
      // overload, which keeps that one from throwing here.
      if (absolute(det) < 0.01)
         return Vec2d((a1.x + b1.x) * 0.5, (a1.y + b1.y) * 0.5);
      return linesIntersection(l1, l2);
   }

   bool Algebra::segmentsParallel(const Vec2d& a1, const Vec2d& a2,
                                  const Vec2d& b1, const Vec2d& b2,
                                  double eps, double* dist)
   {
      Line l1 = points2line(a1, a2), l2 = points2line(b1, b2);
      if (absolute(l1.a * l2.b - l1.b * l2.a) > eps)
         return false;
      // The output is optional, and is left untouched when the segments are not parallel.
      if (dist)
      {
         double k;
         if (absolute(l2.a) > 0.01)
            k = absolute(l1.a / l2.a);
         else if (absolute(l2.b) > 0.01)
            k = absolute(l1.b / l2.b);
         else
            k = 1;
         *dist = absolute(l1.c - k * l2.c);
      }
      return true;
   }

   // Projects onto the whole line, not just the segment: with s0 (0, 0) and s1 (4, 0), the point
   // (6, 3) lands on (6, 0).
   std::pair<Vec2d, Vec2d> Algebra::segmentProjection(const Vec2d& p, const Vec2d& q,
                                                      const Vec2d& s0, const Vec2d& s1)
   {
      double len = Vec2d::distance(s0, s1);
      if (len == 0)
         return std::make_pair(s0, s0);
      Vec2d v, pp, qq, u;
      v.diff(s1, s0);
      pp.diff(p, s0);
      qq.diff(q, s0);
      double dp = Vec2d::dot(v, pp), dq = Vec2d::dot(v, qq);
      u = v;
      u.normalize();
      Vec2d rp(s0.x + u.x * (dp / len), s0.y + u.y * (dp / len));
      Vec2d rq(s0.x + u.x * (dq / len), s0.y + u.y * (dq / len));
      return std::make_pair(rp, rq);
   }

   double Algebra::distance2segment(const Vec2d& p, const Vec2d& s0, const Vec2d& s1)
   {
      Vec2d v, w;
      v.diff(s1, s0);
      w.diff(p, s0);
      double t = Vec2d::dot(v, w);
      if (t < 0)
         return w.norm();
      double vv = Vec2d::dot(v, v);
      if (t > vv)
         return Vec2d::distance(p, s1);
      // With equal end points t and vv are both 0 and pass the tests above; this stops the
      // division 0 / 0 below.
      if (vv == 0)
         return w.norm();
      Vec2d r(w.x - v.x * (t / vv), w.y - v.y * (t / vv));
      return r.norm();
   }

   double Algebra::distance2rect(const Vec2d& p, int x, int y, int width, int height)
   {
      // Needed because the sides alone would give a point inside a positive distance.
      if (x <= p.x && p.x <= x + width && y <= p.y && p.y <= y + height)
         return 0;
      Vec2d nw(x, y), ne(x + width, y), sw(x, y + height), se(x + width, y + height);
      double d = distance2segment(p, nw, ne);
      double t;
      if ((t = distance2segment(p, ne, se)) < d) d = t;
      if ((t = distance2segment(p, sw, se)) < d) d = t;
      if ((t = distance2segment(p, sw, nw)) < d) d = t;
      return d;
   }

   double Algebra::distance2rect(const Vec2d& p, const Rectangle& r)
   {
      return distance2rect(p, r.x, r.y, r.width, r.height);
   }

   // The angle of an undirected line: swapping a and b changes nothing. Vertical lines and equal
   // points give half pi, yet a nearly vertical line can come out close to minus half pi.
   double Algebra::slope(const Vec2d& a, const Vec2d& b)
   {
      double dx = b.x - a.x, dy = b.y - a.y;
      if (absolute(dx) < 1e-10)
         return 1.5707963267948966;
      return atan(dy / dx);
   }
}
