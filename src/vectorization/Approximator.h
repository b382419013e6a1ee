/*
 * Approximator.h — simplification of a traced curve into a few straight
 * pieces.
 *
 *   apply        polyline -> corner points of its straight pieces
 *   _prepare     break points of the almost straight stretches
 *   _calc_line   least-squares line of one stretch
 *
 * Stateless; the steps are public so that they can be checked one by one.
 */
#ifndef ZELKA_VECTORIZATION_APPROXIMATOR_H
#define ZELKA_VECTORIZATION_APPROXIMATOR_H

#include <vector>

#include "core/Vec2d.h"

namespace zelka
{
   class Approximator
   {
   public:
      // a x + b y + c = 0, not normalized: (s, -1, t) for y = s x + t, or
      // (1, 0, -x0) for the vertical x = x0.
      struct _Line
      {
         double a, b, c;
      };

      // Largest distance (pixels) of a point from the chord of its stretch.
      static constexpr double MAX_DEVIATION = 1.33;
      // Consecutive lines whose cross product a1 b2 - a2 b1 stays below this
      // are taken as one line.
      static constexpr double MIN_CROSS = 0.35;

      // Replaces `result` by the first point of `points`, the intersections
      // of the fitted lines of consecutive stretches that are not (nearly)
      // parallel, and the last point.  Fewer than three points give
      // [first, last]; an empty polyline gives an empty result.  `result`
      // may be `points` itself.
      static void apply(const std::vector<Vec2d>& points, std::vector<Vec2d>& result);

      // Replaces `breaks` by the indices at which the polyline is cut into
      // stretches: it starts with 0, and each stretch grows from its first
      // point while every point in between stays within MAX_DEVIATION of the
      // chord.  Indices increase strictly; the last one is n - 1 unless the
      // polyline ends with a stretch too short to search.
      static void _prepare(const std::vector<Vec2d>& points, std::vector<int>& breaks);

      // Least-squares line through points[first .. last - 1]
      // (0 <= first < last <= points.size()).  When the x values spread
      // less than a sample variance of 1 the line is vertical through their
      // mean; a single point (last = first + 1) has no spread and gives the
      // vertical line through it.
      static _Line _calc_line(const std::vector<Vec2d>& points, int first, int last);
   };
}

#endif
