/*
 * Approximator.cpp — a traced curve becomes a few straight pieces.
 *
 * The curve is cut greedily into stretches (split-by-chord): from the first
 * point of a stretch the chord is stretched point by point for as long as
 * every point in between lies within MAX_DEVIATION of it.  Each stretch gets
 * its least-squares line; neighbouring lines that are nearly parallel are
 * averaged into one, the others meet in a corner, and the pieces run from the
 * first point through the corners to the last point.
 *
 * Growing a chord.  Testing every point in between against every new chord
 * would cost the square of the stretch length, so the test is incremental
 * and exact.  For a point p at distance d > r from the stretch's first point
 * a (points nearer than r always pass), "p lies within r of the segment a-e"
 * requires the direction of e seen from a to lie in the cone of half-angle
 * asin(r / d) around the direction of p; the cones of all points in between
 * intersect in one interval of directions, kept as two numbers.  The cone
 * says everything for points that project onto the chord; a point can
 * project beyond its end only when it lies farther from a than e does, and
 * those few points are found in a max-heap by distance and measured directly.
 * The work is O(log n) per point plus the points past the chord's end.
 */
#include "vectorization/Approximator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Algebra.h"
#include "core/Constants.h"

namespace zelka
{
   namespace
   {

      // The angle brought into [-pi, pi].
      double wrapAngle(double x)
      {
         return x - 2 * PI * std::nearbyint(x / (2 * PI));
      }

      // Decides, chord after chord, whether all points between the first
      // point a and the candidate end e lie within r of the segment a-e.
      class ChordTest
      {
      public:
         ChordTest(const std::vector<Vec2d>& points, double r) : _p(points), _r(r) {}

         void reset(int a)
         {
            _a = a;
            _heap.clear();
            _hasCone = false;
            _emptyCone = false;
         }

         // Point i joins the points in between.
         void add(int i)
         {
            const double dx = _p[i].x - _p[_a].x, dy = _p[i].y - _p[_a].y;
            const double d = std::sqrt(dx * dx + dy * dy);
            _heap.push_back(std::make_pair(d, i));
            std::push_heap(_heap.begin(), _heap.end());
            if (!(d > _r))
               return;
            const double half = std::asin(_r / d);
            const double theta = std::atan2(dy, dx);
            if (!_hasCone)
            {
               // Later directions are measured from this one; the cone then
               // stays inside (-pi/2, pi/2) and never wraps.
               _ref = theta;
               _lo = -half;
               _hi = half;
               _hasCone = true;
               return;
            }
            const double rel = wrapAngle(theta - _ref);
            _lo = std::max(_lo, rel - half);
            _hi = std::min(_hi, rel + half);
            if (_lo > _hi)
               _emptyCone = true;
         }

         bool accepts(int e)
         {
            const Vec2d& a = _p[_a];
            const Vec2d& end = _p[e];
            const double dx = end.x - a.x, dy = end.y - a.y;
            if (dx == 0 && dy == 0)
               // A chord of length 0: every point is measured from a.
               return _heap.empty() || _heap.front().first <= _r;
            if (_emptyCone)
               return false;
            if (_hasCone)
            {
               const double rel = wrapAngle(std::atan2(dy, dx) - _ref);
               if (rel < _lo || rel > _hi)
                  return false;
            }
            return _beyondEndFit(a, end, std::sqrt(dx * dx + dy * dy));
         }

      private:
         // Points farther from a than the chord is long may project past
         // its end; visit exactly those heap nodes (children of a node at
         // distance <= length are no farther either).
         bool _beyondEndFit(const Vec2d& a, const Vec2d& end, double length)
         {
            _stack.clear();
            if (!_heap.empty())
               _stack.push_back(0);
            while (!_stack.empty())
            {
               const size_t k = _stack.back();
               _stack.pop_back();
               if (!(_heap[k].first > length))
                  continue;
               if (Algebra::distance2segment(_p[_heap[k].second], a, end) > _r)
                  return false;
               if (2 * k + 1 < _heap.size())
                  _stack.push_back(2 * k + 1);
               if (2 * k + 2 < _heap.size())
                  _stack.push_back(2 * k + 2);
            }
            return true;
         }

         const std::vector<Vec2d>& _p;
         const double _r;
         int _a = 0;
         std::vector<std::pair<double, int> > _heap;
         std::vector<size_t> _stack;
         bool _hasCone = false, _emptyCone = false;
         double _ref = 0, _lo = 0, _hi = 0;
      };
   }

   void Approximator::_prepare(const std::vector<Vec2d>& points, std::vector<int>& breaks)
   {
      const int n = (int)points.size();
      breaks.clear();
      breaks.push_back(0);
      ChordTest test(points, MAX_DEVIATION);
      int a = 0;
      while (a < n - 2)
      {
         test.reset(a);
         int end = a + 2;
         for (;;)
         {
            test.add(end - 1);
            if (!test.accepts(end) || end == n - 1)
               break;
            end++;
         }
         // A search that ran to the end of the polyline closes it even when
         // its last chord failed.
         breaks.push_back(end == n - 1 ? end : end - 1);
         a = end + 1;
      }
   }

   Approximator::_Line Approximator::_calc_line(const std::vector<Vec2d>& points, int first, int last)
   {
      const int k = last - first;
      if (k < 2)
         // One point fixes no direction; take the vertical through it, as
         // the fit does for any stretch without spread in x.
         return _Line{1, 0, -points[first].x};

      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (int i = first; i < last; i++)
      {
         const Vec2d& p = points[i];
         sx += p.x;
         sy += p.y;
         sxx += p.x * p.x;
         sxy += p.x * p.y;
      }
      const double variance = (sxx - sx * sx / k) / (k - 1);
      if (variance >= 1)
      {
         // variance >= 1 keeps the denominator at least k (k - 1).
         const double den = k * sxx - sx * sx;
         return _Line{(k * sxy - sx * sy) / den, -1, (sy * sxx - sx * sxy) / den};
      }
      return _Line{1, 0, -sx / k};
   }

   void Approximator::apply(const std::vector<Vec2d>& points, std::vector<Vec2d>& result)
   {
      std::vector<Vec2d> out;
      if (!points.empty())
      {
         std::vector<int> breaks;
         _prepare(points, breaks);

         std::vector<_Line> lines;
         for (size_t i = 0; i + 1 < breaks.size(); i++)
            lines.push_back(_calc_line(points, breaks[i], breaks[i + 1]));

         out.push_back(points.front());
         for (size_t i = 1; i < lines.size(); i++)
         {
            const _Line& l1 = lines[i - 1];
            _Line& l2 = lines[i];
            const double cross = l1.a * l2.b - l2.a * l1.b;
            if (std::fabs(cross) < MIN_CROSS)
            {
               // The two stretches continue each other: merge their lines.
               l2 = _Line{(l1.a + l2.a) / 2, (l1.b + l2.b) / 2, (l1.c + l2.c) / 2};
               continue;
            }
            out.push_back(Vec2d((l1.b * l2.c - l2.b * l1.c) / cross,
                                (l1.c * l2.a - l2.c * l1.a) / cross));
         }
         out.push_back(points.back());
      }
      result.swap(out);
   }
}
