/*
 * HashedWedges.cpp — hashed wedges from rows of strokes.
 *
 * Every segment that passes the slanted stroke test is a candidate.  Each
 * pair of still unused candidates with nearly the same slant seeds a group:
 * the pair plus every other unused candidate in the same column, the same
 * row, or near the line through the pair.  The group is sorted right to
 * left (bottom to top within a column) and the gaps between neighbours are
 * split into runs of nearly equal gaps; each run of three or more strokes
 * with gaps of at most 40 pixels is one bond from the last stroke to the
 * first, its ends carried across the empty gap onto the next ink (the
 * strokes of the neighbouring atoms).
 * Oriented by stroke length (the standard profile), a run's strokes are
 * also measured along and across the line through its end strokes: hash
 * strokes lie across it, the dashes of a dashed bond (drawing programs'
 * "pointing back" bond that shows no narrow end) along it, with about as
 * much white between them as ink; strokes along the line with mere cracks
 * between them are the pieces of a plain stroke cracked by the scan.
 * Oriented by stroke length, a group whose stroke
 * order is not its order along the pair's line, either way, is taken in the
 * line's order: the strokes of a steep run drift across the 3-pixel
 * columns, and their gaps in the column order would split the run.
 * The stroke order compares centres with a 3-pixel tolerance and is not a
 * strict weak ordering: strokes a few pixels apart are left unordered while
 * their neighbours further on are ordered.  Groups are therefore sorted
 * topologically over the pairs the order decides (Kahn's algorithm), which
 * keeps every decided pair in order where that is possible and always
 * yields a permutation of the group.
 * Building each pair's group by testing every candidate made the search
 * cubic.  The centres are indexed instead (StrokeIndex): sorted by x and by
 * y, the column and row strips are range queries, and the strip near the
 * line through the pair is a walk over the cells of a uniform grid that it
 * crosses.  Each query returns a superset of the group, every point of which
 * then takes the exact test, in candidate order, so the groups, the bonds
 * and their order are those of the plain search; a pair whose group is just
 * the pair is skipped, and so is a group with the same members as one
 * searched before in vain whose sorted order is the only one its members
 * allow (a row of far-apart strokes gives one group for all its pairs).
 * Pictures that are not drawings (noise, thousands of
 * short strokes) still give millions of pairs, each walking a line across
 * the picture, so the search counts its work (pairs tried, cell lines
 * walked, centres looked at, squared group sizes sorted) and stops at
 * MAX_SEARCH_WORK, logging "Single-down bond search stopped at its work
 * limit, %d strokes" and failing with OCRException: a partial set of wedges
 * would be a wrong molecule reported as a result.  Drawings stay hundreds
 * of times below the limit (the drawings of the benchmark sets need at most
 * 60,263 units of work for 199 strokes; the limit is 100,000,000).
 */
#include "skeleton/HashedWedges.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <utility>

#include "core/Algebra.h"
#include "core/Exception.h"
#include "image/ImageDrawUtils.h"
#include "segmentation/ImageUtils.h"
#include "segmentation/Segment.h"
#include "skeleton/InkPixels.h"

namespace zelka
{
   namespace
   {
      using InkPixels::BACKGROUND;
      using InkPixels::INK;
      using InkPixels::inside;
      using InkPixels::pixel;

      const double SLASH_THICKNESS = 1.3;
      const int SAME_LINE_PIXELS = 2;
      const int NEAR_LINE_CROSS = 45;
      const int RUN_GAP_TOLERANCE = 10;
      const double MAX_MEAN_GAP = 40;
      const int MIN_RUN_GAPS = 2;
      // The share by which the long end's strokes must outgrow the short
      // end's for a run to count as growing.
      const double STROKE_GROWTH = 1.0 / 6;
      // A dashed bond's dashes are longer along the run than across it
      // (drawing programs: about 2.4 times); hash strokes are the other way
      // round and dots about even.
      const double DASH_ELONGATION = 1.5;
      // The white between dashes, as a share of their length: drawing
      // programs leave about as much white as ink (a dash cut short where
      // a line crosses it keeps the white around it); a stroke broken by a
      // scan has cracks of a pixel or two between long pieces.
      const double MIN_DASH_GAP_SHARE = 0.3;

      // What _intersectionFinderPlotCallBack learns walking one ray.
      struct RayProbe
      {
         const Image* image;
         bool seenBackground;
         bool found;
         int x, y;
      };

      // Orders `items` so that every "a before b" answer of `less` is kept
      // wherever the answers allow it (Kahn's topological sort over the
      // pairs it orders): each step takes, in the current order, the first
      // item that no remaining item precedes, or the first remaining one
      // when the answers go round in a circle.  Always a permutation of
      // the items, for any predicate.  Items `less` leaves unordered keep
      // their current order unless an ordered pair needs them moved, which
      // an insertion sort fails to do: it stops at the first unordered
      // neighbour.  O(n^2) calls of `less`; the successors are asked again
      // rather than kept, so memory stays O(n).
      // Returns true when the result is the only order that keeps every
      // answer, whatever order the items came in: no circle was met and
      // each item is decided before the next (a directed acyclic graph has
      // a single topological order exactly when consecutive items of one
      // are joined).
      template <typename T, typename Less> bool precedenceSort(std::vector<T>& items, Less less)
      {
         bool unique = true;
         const std::size_t n = items.size();
         std::vector<std::size_t> predecessors(n, 0);
         for (std::size_t i = 0; i < n; i++)
            for (std::size_t k = 0; k < n; k++)
               if (k != i && less(items[i], items[k]))
                  predecessors[k]++;

         std::vector<bool> placed(n, false);
         std::vector<T> sorted;
         sorted.reserve(n);
         for (std::size_t step = 0; step < n; step++)
         {
            std::size_t pick = n, firstLeft = n;
            for (std::size_t i = 0; i < n && pick == n; i++)
               if (!placed[i])
               {
                  if (firstLeft == n)
                     firstLeft = i;
                  if (predecessors[i] == 0)
                     pick = i;
               }
            if (pick == n)
            {
               pick = firstLeft;
               unique = false;
            }
            placed[pick] = true;
            sorted.push_back(items[pick]);
            for (std::size_t k = 0; k < n; k++)
               if (!placed[k] && less(items[pick], items[k]))
                  predecessors[k]--;
         }
         for (std::size_t m = 0; unique && m + 1 < n; m++)
            unique = less(sorted[m], sorted[m + 1]);
         items.swap(sorted);
         return unique;
      }

      // Groups already searched without finding a run, as sets of stroke
      // indices.  Rows of strokes too far apart for a wedge (the slanted
      // bonds of a long chain of rings) give the same group for every pair
      // in them.  A later group with the same members holds unused strokes
      // only, so it meets the same runs test with the same outcome.
      class SearchedGroups
      {
      public:
         // Beyond this many indices in all, groups are no longer kept.
         static const std::size_t CAPACITY = 1 << 22;

         bool contains(const std::vector<int>& members) const { return _sets.count(members) != 0; }
         void add(const std::vector<int>& members)
         {
            if (_held + members.size() <= CAPACITY)
            {
               _held += members.size();
               _sets.insert(members);
            }
         }
      private:
         struct Hash
         {
            std::size_t operator()(const std::vector<int>& v) const
            {
               std::size_t h = 1469598103934665603ULL;
               for (int k : v)
                  h = (h ^ (std::size_t)(unsigned)k) * 1099511628211ULL;
               return h;
            }
         };
         std::unordered_set<std::vector<int>, Hash> _sets;
         std::size_t _held = 0;
      };

      // The group of the pair (a, b) of stroke centres: p joins when it lies
      // in the column or the row of the pair, or near the line through it.
      bool joinsGroup(const Vec2d& a, const Vec2d& b, const Vec2d& p)
      {
         const bool column = absolute(a.x - b.x) <= SAME_LINE_PIXELS &&
                             (absolute(a.x - p.x) <= SAME_LINE_PIXELS || absolute(p.x - b.x) <= SAME_LINE_PIXELS);
         const bool row = absolute(a.y - b.y) <= SAME_LINE_PIXELS &&
                          (absolute(a.y - p.y) <= SAME_LINE_PIXELS || absolute(p.y - b.y) <= SAME_LINE_PIXELS);
         const bool nearLine =
            absolute((int)((a.x - p.x) * (b.y - a.y)) - (int)((a.x - b.x) * (p.y - a.y))) <= NEAR_LINE_CROSS;
         return column || row || nearLine;
      }

      // |trunc(u) - trunc(v)| <= 45 needs |u - v| < 47, and u - v is the
      // cross product of b - a and p - a; this bound (with slack for
      // rounding) lets a point through to the exact test.
      const double CROSS_BOUND = NEAR_LINE_CROSS + 2 + 0.01;
      const double COORD_SLACK = 0.01;

      // The candidates' centres indexed for the group search: sorted by x
      // and by y for the column and row strips, and a uniform grid for the
      // strip along the line through a pair, stored twice (column by
      // column and row by row) so that the part of the strip within one
      // column (row) of cells is one contiguous range.  Queries hand out a
      // superset of the group's members, which then take the exact test.
      class StrokeIndex
      {
      public:
         typedef HashedWedges::SegCenter SegCenter;

         explicit StrokeIndex(const std::vector<SegCenter>& candidates)
            : _n((int)candidates.size()), _x(_n), _y(_n), _alive(_n)
         {
            for (int k = 0; k < _n; k++)
            {
               _x[k] = candidates[k].center.x;
               _y[k] = candidates[k].center.y;
               _alive[k] = candidates[k].valid;
            }
            const double minX = *std::min_element(_x.begin(), _x.end());
            const double minY = *std::min_element(_y.begin(), _y.end());
            const double w = *std::max_element(_x.begin(), _x.end()) - minX + 1;
            const double h = *std::max_element(_y.begin(), _y.end()) - minY + 1;
            // Cells hold about two centres on an even spread; across the
            // walk they are a quarter as wide, so that a thin strip takes
            // few centres beside it.  At most 2^12 cells along a side.
            const double cell = std::max(4.0, std::sqrt(2 * w * h / _n));
            _flat.init(minX, minY, w, h, cell);
            _steep.init(minY, minX, h, w, cell);

            _byX.resize(_n);
            _byY.resize(_n);
            for (int k = 0; k < _n; k++)
               _byX[k] = _byY[k] = k;
            std::stable_sort(_byX.begin(), _byX.end(), [this](int p, int q) { return _x[p] < _x[q]; });
            std::stable_sort(_byY.begin(), _byY.end(), [this](int p, int q) { return _y[p] < _y[q]; });
            _build();
         }

         void invalidate(int k)
         {
            _alive[k] = 0;
            // Dead entries are skipped; the grid is rebuilt once they are
            // the majority.
            if (++_dead * 2 > (int)_flat.entries.size())
               _build();
         }

         // The members of the group of the pair (i, j) besides i and j, in
         // ascending order.
         void group(int i, int j, std::vector<int>& out)
         {
            out.clear();
            _i = i;
            _j = j;
            _a = Vec2d(_x[i], _y[i]);
            _b = Vec2d(_x[j], _y[j]);
            if (!_nearLineStrip(out))
            {
               // The strip covers most of the picture: test every stroke.
               out.clear();
               work += _n;
               for (int k = 0; k < _n; k++)
                  if (k != i && k != j && _alive[k] && joinsGroup(_a, _b, Vec2d(_x[k], _y[k])))
                     out.push_back(k);
               return;
            }
            if (absolute(_a.x - _b.x) <= SAME_LINE_PIXELS)
            {
               _band(_byX, _x, _a.x, out);
               _band(_byX, _x, _b.x, out);
            }
            if (absolute(_a.y - _b.y) <= SAME_LINE_PIXELS)
            {
               _band(_byY, _y, _a.y, out);
               _band(_byY, _y, _b.y, out);
            }
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            std::size_t kept = 0;
            for (int k : out)
               if (joinsGroup(_a, _b, Vec2d(_x[k], _y[k])))
                  out[kept++] = k;
            out.resize(kept);
         }

         // Lines of cells walked and centres looked at so far.
         long long work = 0;

      private:
         struct Entry
         {
            double x, y;
            int k;
         };

         // The grid for walks along one axis ("along": x for flat lines, y
         // for steep ones), stored line of cells by line of cells so that
         // the cells a strip crosses within one line are one range.
         struct Layout
         {
            double originAlong, originAcross, cellAlong, cellAcross;
            int lines, depth;
            std::vector<std::size_t> start;
            std::vector<Entry> entries;

            void init(double along0, double across0, double alongSize, double acrossSize, double cell)
            {
               originAlong = along0;
               originAcross = across0;
               cellAlong = std::max(cell, alongSize / 4096);
               cellAcross = std::max(cell / 4, acrossSize / 4096);
               lines = (int)(alongSize / cellAlong) + 1;
               depth = (int)(acrossSize / cellAcross) + 1;
            }
            std::size_t cellOf(double along, double across) const
            {
               const int t = std::max(0, std::min(lines - 1, (int)std::floor((along - originAlong) / cellAlong)));
               const int s = std::max(0, std::min(depth - 1, (int)std::floor((across - originAcross) / cellAcross)));
               return (std::size_t)t * depth + s;
            }
         };

         // Counting sort of the live centres into the cells of a layout.
         void _fill(Layout& layout, bool flat)
         {
            const std::size_t cells = (std::size_t)layout.lines * layout.depth;
            layout.start.assign(cells + 1, 0);
            std::vector<std::size_t> cellOf(_n);
            for (int k = 0; k < _n; k++)
               if (_alive[k])
               {
                  cellOf[k] = flat ? layout.cellOf(_x[k], _y[k]) : layout.cellOf(_y[k], _x[k]);
                  layout.start[cellOf[k] + 1]++;
               }
            for (std::size_t c = 0; c < cells; c++)
               layout.start[c + 1] += layout.start[c];
            layout.entries.resize(layout.start[cells]);
            std::vector<std::size_t> fill(layout.start.begin(), layout.start.end() - 1);
            for (int k = 0; k < _n; k++)
               if (_alive[k])
               {
                  const Entry e = { _x[k], _y[k], k };
                  layout.entries[fill[cellOf[k]]++] = e;
               }
         }

         void _build()
         {
            _fill(_flat, true);
            _fill(_steep, false);
            _dead = 0;
         }

         // Centres whose coordinate lies within the column (row) tolerance
         // of v, with slack for rounding.
         void _band(const std::vector<int>& sorted, const std::vector<double>& coord, double v, std::vector<int>& out)
         {
            const double lo = v - SAME_LINE_PIXELS - COORD_SLACK, hi = v + SAME_LINE_PIXELS + COORD_SLACK;
            std::vector<int>::const_iterator it = std::lower_bound(
               sorted.begin(), sorted.end(), lo, [&coord](int k, double x) { return coord[k] < x; });
            for (; it != sorted.end() && coord[*it] <= hi; ++it)
            {
               work++;
               if (*it != _i && *it != _j && _alive[*it])
                  out.push_back(*it);
            }
         }

         // Walks the cells that the strip of points near the line through
         // the pair covers: |cross product| < CROSS_BOUND is a distance
         // below CROSS_BOUND / |b - a| from the line.  False, with nothing
         // walked, when the strip would cost more than testing every stroke.
         bool _nearLineStrip(std::vector<int>& out)
         {
            const double dx = _b.x - _a.x, dy = _b.y - _a.y;
            if (!(dx * dx + dy * dy > 0))
               return false;
            const bool flat = absolute(dx) >= absolute(dy);
            const Layout& layout = flat ? _flat : _steep;
            // The line as across = offset + slope * along, and half the
            // strip's extent across the walking direction.
            const double slope = flat ? dy / dx : dx / dy;
            const double across = CROSS_BOUND / (flat ? absolute(dx) : absolute(dy)) + COORD_SLACK;
            const double crossedPerLine = (absolute(slope) * layout.cellAlong + 2 * across) / layout.cellAcross + 1;
            if (crossedPerLine * layout.lines * 3 > (double)_n)
               return false;

            const Entry* entries = layout.entries.data();
            const std::size_t* start = layout.start.data();
            const double base = flat ? _a.x : _a.y, offset = flat ? _a.y : _a.x;
            const double originAcross = layout.originAcross, toCells = 1 / layout.cellAcross;
            const double endAcross = originAcross + layout.depth * layout.cellAcross;
            const double ax = _a.x, ay = _a.y, step = layout.cellAlong * slope;
            const int depth = layout.depth, lines = layout.lines, i = _i, j = _j;
            const char* alive = _alive.data();
            long long walked = 0;
            // Where the line crosses the near edge of line of cells t.
            double u = offset + (layout.originAlong - base) * slope;
            for (int t = 0; t < lines; t++, u += step)
            {
               const double lo = std::min(u, u + step) - across, hi = std::max(u, u + step) + across;
               if (hi < originAcross || lo > endAcross)
                  continue;
               const int first = std::max(0, (int)((lo - originAcross) * toCells));
               const int last = std::min(depth - 1, (int)((hi - originAcross) * toCells));
               const std::size_t line = (std::size_t)t * depth;
               const std::size_t begin = start[line + first], end = start[line + last + 1];
               walked += 1 + (long long)(end - begin);
               for (std::size_t e = begin; e < end; e++)
               {
                  const Entry& p = entries[e];
                  const double cross = (p.y - ay) * dx - (p.x - ax) * dy;
                  if (absolute(cross) < CROSS_BOUND && p.k != i && p.k != j && alive[p.k])
                     out.push_back(p.k);
               }
            }
            work += walked;
            return true;
         }

         const int _n;
         std::vector<double> _x, _y;
         std::vector<char> _alive;
         int _dead = 0;
         Layout _flat, _steep;
         std::vector<int> _byX, _byY;
         int _i = 0, _j = 0;
         Vec2d _a, _b;
      };
   }

   HashedWedges::HashedWedges(std::deque<Segment*>& segments, const Image& image, Log& log)
      : _segments(segments), _image(image), _log(log), _searchWorkLimit(MAX_SEARCH_WORK)
   {
   }

   bool HashedWedges::_pointsCompare(const SegCenter& a, const SegCenter& b)
   {
      int dx = (int)(a.center.x - b.center.x);
      int dy = (int)(a.center.y - b.center.y);
      if (absolute(dx) > 3)
         return a.center.x >= b.center.x;
      if (absolute(dy) > 3)
         return a.center.y > b.center.y;
      return false;
   }

   bool HashedWedges::_intersectionFinderPlotCallBack(int x, int y, int, void* data)
   {
      RayProbe& probe = *static_cast<RayProbe*>(data);
      if (!inside(*probe.image, x, y))
         return false;
      unsigned char v = pixel(*probe.image, x, y);
      if (v == BACKGROUND)
         probe.seenBackground = true;
      else if (v == INK && probe.seenBackground && !probe.found)
      {
         probe.found = true;
         probe.x = x;
         probe.y = y;
      }
      return true;
   }

   void HashedWedges::_fitSingleDownBorders(Vec2d& p1, Vec2d& p2, Vec2d& q1, Vec2d& q2)
   {
      for (int end = 0; end < 2; end++)
      {
         Vec2d& p = end == 0 ? p1 : p2;
         const Vec2d& q = end == 0 ? q1 : q2;
         RayProbe probe = { &_image, false, false, 0, 0 };
         ImageDrawUtils::putLineSegment(p, q, 0, &probe, _intersectionFinderPlotCallBack);
         if (probe.found)
            p.set(probe.x, probe.y);
      }
   }

   // Hundreds of times the work of any drawing seen (at most about 60,000
   // for up to 200 strokes), and reached in one to two seconds on one core.
   const long long HashedWedges::MAX_SEARCH_WORK = 100000000;

   HashedWedges::StrokeRuns HashedWedges::_findStrokeRuns(std::vector<SegCenter>& candidates, long long workLimit,
                                                          bool alongLine)
   {
      StrokeRuns found;
      found.work = 0;
      found.stopped = false;
      std::vector<std::vector<int> >& runs = found.runs;
      const int n = (int)candidates.size();
      if (n < 3)
         return found;
      StrokeIndex index(candidates);
      // The pair loop reads these for every pair: kept dense.
      std::vector<char> valid(n);
      std::vector<double> angle(n);
      for (int k = 0; k < n; k++)
      {
         valid[k] = candidates[k].valid;
         angle[k] = candidates[k].angle;
      }
      std::vector<int> others, group, members;
      std::vector<double> gaps;
      SearchedGroups searched;
      long long work = 0;
      for (int i = 0; i < n && !found.stopped; i++)
         for (int j = i + 1; j < n && valid[i]; j++)
         {
            work++;
            if (work + index.work > workLimit)
            {
               found.stopped = true;
               break;
            }
            if (!valid[j])
               continue;
            if ((int)(angle[i] - angle[j]) != 0)
               continue;

            index.group(i, j, others);
            // Two strokes make no run of two gaps, in whatever order.
            if (others.empty())
               continue;
            group.clear();
            group.push_back(i);
            group.push_back(j);
            group.insert(group.end(), others.begin(), others.end());
            // A group searched before in vain, its order not depending on
            // the order it was gathered in, gives no run again: the sort
            // gives the same sequence of the same unused strokes.
            members.assign(group.begin(), group.end());
            std::sort(members.begin(), members.end());
            work += (long long)group.size();
            if (searched.contains(members))
               continue;
            // The sort is quadratic in the group, which holds every stroke
            // when the pair's centres coincide: its work is counted before.
            work += (long long)group.size() * (long long)group.size();
            if (work + index.work > workLimit)
            {
               found.stopped = true;
               break;
            }
            bool unique = precedenceSort(
               group, [&candidates](int p, int q) { return _pointsCompare(candidates[p], candidates[q]); });
            if (alongLine)
            {
               const Vec2d a = candidates[i].center, b = candidates[j].center;
               Vec2d d;
               d.diff(b, a);
               // Position along the pair's line; the stroke order's
               // direction is kept when the two agree up to it.
               std::vector<std::pair<double, int> > at;
               at.reserve(group.size());
               for (int k : group)
                  at.push_back(std::make_pair(Vec2d::dot(candidates[k].center, d), k));
               const bool ascending = at.front().first <= at.back().first;
               std::stable_sort(at.begin(), at.end(),
                                [](const std::pair<double, int>& p, const std::pair<double, int>& q) {
                                   return p.first < q.first;
                                });
               if (!ascending)
                  std::reverse(at.begin(), at.end());
               bool same = true;
               for (std::size_t m = 0; m < group.size() && same; m++)
                  same = at[m].second == group[m];
               if (!same)
               {
                  for (std::size_t m = 0; m < group.size(); m++)
                     group[m] = at[m].second;
                  // This order depends on the pair, not on the members alone.
                  unique = false;
               }
            }
            const std::size_t runsBefore = runs.size();

            gaps.clear();
            for (std::size_t m = 0; m + 1 < group.size(); m++)
               gaps.push_back(Vec2d::distance(candidates[group[m + 1]].center, candidates[group[m]].center));

            // Runs of nearly equal gaps; a run of gaps s .. e - 1 covers the
            // strokes s .. e, and the next run starts at stroke e.
            const std::size_t gapCount = gaps.size();
            for (std::size_t s = 0; s < gapCount;)
            {
               std::size_t e = s + 1;
               while (e < gapCount && absolute((int)(gaps[e] - gaps[e - 1])) <= RUN_GAP_TOLERANCE)
                  e++;

               double mean = 0;
               for (std::size_t m = s; m < e; m++)
                  mean += gaps[m];
               mean /= (double)(e - s);

               if (e - s >= (std::size_t)MIN_RUN_GAPS && mean <= MAX_MEAN_GAP && valid[group[s]] && valid[group[e]])
               {
                  runs.push_back(std::vector<int>(group.begin() + s, group.begin() + e + 1));
                  for (std::size_t m = s; m <= e; m++)
                  {
                     valid[group[m]] = 0;
                     candidates[group[m]].valid = false;
                     index.invalidate(group[m]);
                  }
               }
               s = e;
            }
            if (runs.size() == runsBefore && unique)
               searched.add(members);
         }
      found.work = work + index.work;
      return found;
   }

   bool HashedWedges::_growsFromFront(const std::vector<SegCenter>& candidates, const std::vector<int>& run)
   {
      const std::size_t n = run.size(), third = std::max<std::size_t>(1, n / 3);
      double front = 0, back = 0;
      for (std::size_t k = 0; k < third; k++)
      {
         const Segment& f = **candidates[run[k]].segment;
         const Segment& b = **candidates[run[n - 1 - k]].segment;
         front += std::hypot((double)f.getWidth(), (double)f.getHeight());
         back += std::hypot((double)b.getWidth(), (double)b.getHeight());
      }
      return back > front * (1.0 + STROKE_GROWTH);
   }

   HashedWedges::RunShape HashedWedges::_runShape(const std::vector<SegCenter>& candidates,
                                                  const std::vector<int>& run)
   {
      RunShape shape;
      const Vec2d a = candidates[run.front()].center, b = candidates[run.back()].center;
      Vec2d d;
      d.diff(b, a);
      const double length = d.norm();
      if (run.size() < 2 || !(length > 0))
         return shape;
      const double ux = d.x / length, uy = d.y / length;
      for (int m : run)
      {
         const Segment& s = **candidates[m].segment;
         double a0 = 1e9, a1 = -1e9, c0 = 1e9, c1 = -1e9;
         for (int y = 0; y < s.getHeight(); y++)
            for (int x = 0; x < s.getWidth(); x++)
               if (pixel(s, x, y) == INK)
               {
                  const double t = x * ux + y * uy, c = y * ux - x * uy;
                  a0 = std::min(a0, t);
                  a1 = std::max(a1, t);
                  c0 = std::min(c0, c);
                  c1 = std::max(c1, c);
               }
         if (a1 < a0)
            return RunShape();
         shape.along += a1 - a0 + 1;
         shape.across += c1 - c0 + 1;
      }
      const double n = (double)run.size();
      shape.along /= n;
      shape.across /= n;
      shape.gap = length / (n - 1) - shape.along;
      return shape;
   }

   bool HashedWedges::RunShape::elongated() const
   {
      return across > 0 && along >= DASH_ELONGATION * across;
   }

   bool HashedWedges::RunShape::dashed() const
   {
      return elongated() && gap >= MIN_DASH_GAP_SHARE * along;
   }

   bool HashedWedges::RunShape::cracked() const
   {
      return elongated() && gap >= 0 && gap < MIN_DASH_GAP_SHARE * along;
   }

   int HashedWedges::fetch(Skeleton& g)
   {
      std::vector<SegCenter> candidates;
      for (std::deque<Segment*>::iterator it = _segments.begin(); it != _segments.end(); ++it)
      {
         double angle = 0;
         if (ImageUtils::testSlashLine(**it, &angle, SLASH_THICKNESS))
         {
            SegCenter c;
            c.index = (int)candidates.size();
            c.segment = it;
            c.valid = true;
            c.center = (*it)->getCenter();
            c.angle = angle;
            candidates.push_back(c);
         }
      }

      // The search reads only the centres and slants, so the bonds can be
      // made after it, in its order.
      const StrokeRuns found = _findStrokeRuns(candidates, _searchWorkLimit, _orientByStrokeLength);
      if (found.stopped)
      {
         _log.print(false, "Single-down bond search stopped at its work limit, %d strokes", (int)candidates.size());
         throw OCRException("Too many slanted strokes for the hashed-wedge search (%d): the picture is not a line "
                            "drawing",
                            (int)candidates.size());
      }
      const std::vector<std::vector<int> >& runs = found.runs;
      std::set<Segment*> removal;
      int count = 0;
      for (const std::vector<int>& run : runs)
      {
         // Strokes along the run's own line: dashes with white between
         // them are a dashed bond, which shows no narrow end; pieces with
         // mere cracks between them (a stroke cracked by the scan, a line
         // cut where others cross it) are left to the graphics, which mend
         // them with the lines they meet.  Long strokes overlapping along
         // the line lie side by side, no line of pieces: they stay a run.
         const RunShape shape = _orientByStrokeLength ? _runShape(candidates, run) : RunShape();
         const bool dashes = shape.dashed();
         if (shape.cracked())
            continue;
         Vec2d p1 = candidates[run.front()].center, p2 = candidates[run.back()].center, v, q1, q2;
         v.diff(p2, p1);
         q1.diff(p1, v);
         q2.sum(p2, v);
         _fitSingleDownBorders(p1, p2, q1, q2);
         if (dashes)
            g.addBond(p2, p1, BT_SINGLE_DOWN);
         else if (_orientByStrokeLength && _growsFromFront(candidates, run))
         {
            g.addBond(p1, p2, BT_SINGLE_DOWN);
            if (_drawn)
               _drawn->push_back(DrawnWedge{ p1, p2 });
         }
         else if (_orientByStrokeLength && _growsFromFront(candidates, std::vector<int>(run.rbegin(), run.rend())))
         {
            g.addBond(p2, p1, BT_SINGLE_DOWN);
            if (_drawn)
               _drawn->push_back(DrawnWedge{ p2, p1 });
         }
         else
            g.addBond(p2, p1, BT_SINGLE_DOWN);
         for (int m : run)
            removal.insert(*candidates[m].segment);
         count++;
      }

      if (!removal.empty())
      {
         std::deque<Segment*> kept;
         for (Segment* s : _segments)
            if (removal.count(s) == 0)
               kept.push_back(s);
         _segments.swap(kept);
      }

      g.recalcAvgBondLength();
      _log.print(false, "Single-down bonds found: %d", count);
      return count;
   }

   int HashedWedges::joinLooseEnds(Skeleton& g, double bondLength, double share,
                                   const std::vector<Rectangle>& labels, DrawnWedges* drawn)
   {
      if (!(bondLength > 0) || !(share > 0))
         return 0;
      const double reach = share * bondLength;
      SkeletonGraph& graph = g.getGraph();
      std::vector<EdgeStamp> wedges;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(graph); ei != ee; ++ei)
         if (g.getBondType(*ei) == BT_SINGLE_DOWN)
            wedges.push_back(g.stampEdge(*ei));
      int joined = 0;
      for (const EdgeStamp& stamp : wedges)
      {
         if (!g.isLive(stamp))
            continue;
         Edge e = stamp.edge;
         for (int side = 0; side < 2; side++)
         {
            const Vertex begin = g.getBondBegin(e), end = g.getBondEnd(e);
            const Vertex loose = side == 0 ? end : begin, other = side == 0 ? begin : end;
            if (g.getDegree(loose) != 1)
               continue;
            const Vec2d p = g.getVertexPos(loose);
            Vertex best = loose;
            double bestDistance = reach;
            boost::graph_traits<SkeletonGraph>::vertex_iterator vi, ve;
            for (boost::tie(vi, ve) = boost::vertices(graph); vi != ve; ++vi)
            {
               if (*vi == loose || *vi == other || boost::edge(*vi, other, graph).second)
                  continue;
               const double d = Vec2d::distance(p, g.getVertexPos(*vi));
               if (d <= bestDistance)
               {
                  bestDistance = d;
                  best = *vi;
               }
            }
            if (best == loose)
               continue;
            bool labelNear = false;
            for (const Rectangle& r : labels)
            {
               const double dx = std::max(0.0, std::max(r.x - p.x, p.x - (r.x + r.width)));
               const double dy = std::max(0.0, std::max(r.y - p.y, p.y - (r.y + r.height)));
               labelNear = labelNear || std::hypot(dx, dy) <= bestDistance;
            }
            if (labelNear)
               continue;
            const Vec2d q = g.getVertexPos(best);
            if (drawn)
               for (DrawnWedge& d : *drawn)
               {
                  if (Vec2d::distance(d.narrow, p) < 1)
                     d.narrow = q;
                  if (Vec2d::distance(d.wide, p) < 1)
                     d.wide = q;
               }
            g.removeVertex(loose);
            e = side == 0 ? g.addBond(other, best, BT_SINGLE_DOWN) : g.addBond(best, other, BT_SINGLE_DOWN);
            joined++;
         }
      }
      return joined;
   }
}
