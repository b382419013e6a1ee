/*
 * WedgeBondExtractor.cpp — stereo wedge bonds: hashed wedges from rows of
 * strokes, solid wedges from the ink around single bonds, and the direction
 * of every wedge from the atoms at its ends.
 *
 * Hashed wedges (singleDownFetch).  Every segment that passes the slanted
 * stroke test is a candidate.  Each pair of still unused candidates with
 * nearly the same slant seeds a group: the pair plus every other unused
 * candidate in the same column, the same row, or near the line through the
 * pair.  The group is sorted right to left (bottom to top within a column)
 * and the gaps between neighbours are split into runs of nearly equal gaps;
 * each run of three or more strokes with gaps of at most 40 pixels is one
 * bond from the last stroke to the first, its ends carried across the empty
 * gap onto the next ink (the strokes of the neighbouring atoms).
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
 *
 * Solid wedges (singleUpFetch).  The ink radius at each vertex (the first
 * circle around it that leaves the ink) and their interquartile mean tell
 * thick ends from thin ones.  A single bond whose end vertex sits in thick
 * ink is measured by region growing from just inside its wide end toward
 * just inside its narrow end, never moving away from the narrow end: the
 * border pixels nearest to the two ends on either side of the bond line
 * give the widths at both ends, a quadrilateral whose area the ink must
 * fill, and the opening angle between the two sides.
 *
 * Direction (fixStereoCenters).  A wedge's begin vertex is its stereo
 * centre; the element, charge, degree and double-bond count at each end are
 * checked against a table of atoms that can be stereo centres.
 */
#include "skeleton/WedgeBondExtractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>

#include "core/Exception.h"
#include "core/Log.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "core/Algebra.h"
#include "image/ImageDrawUtils.h"
#include "segmentation/ImageUtils.h"
#include "chem/Molecule.h"
#include "segmentation/Segment.h"

namespace zelka
{
   namespace
   {
      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::out_edge_iterator OutEdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::vertex_iterator VertexIt;

      const unsigned char INK = 0;
      const unsigned char BACKGROUND = 255;

      // Hashed wedges.
      const double SLASH_THICKNESS = 1.3;
      const int SAME_LINE_PIXELS = 2;
      const int NEAR_LINE_CROSS = 45;
      const int RUN_GAP_TOLERANCE = 10;
      const double MAX_MEAN_GAP = 40;
      const int MIN_RUN_GAPS = 2;

      // Solid wedges.
      const double THICK_END_RATIO = 1.6;
      const double MIN_LENGTH_SHARE = 0.2;
      const double END_INSET = 0.93;
      const double WIDTH_RATIO = 1.6;
      const double FILL_SHARE = 0.6;
      const double FILL_PIXEL_FACTOR = 1.6;
      const double MIN_OPENING_ANGLE = 0.06;
      const double NO_POINT_YET = 1e16;

      struct StereoCenterRow
      {
         char letters[2];
         int charge;
         int degree;
         int doubles;
      };

      // Atoms that may carry a wedge's narrow end.  Degree counts every bond
      // of the atom, the wedge included; doubles counts BT_DOUBLE bonds.
      const StereoCenterRow allowed_stereocenters[] = {
         { { 'C', 0 }, 0, 3, 0 },
         { { 'C', 0 }, 0, 4, 0 },
         { { 'S', 'i' }, 0, 3, 0 },
         { { 'S', 'i' }, 0, 4, 0 },
         { { 'N', 0 }, 1, 3, 0 },
         { { 'N', 0 }, 1, 4, 0 },
         { { 'N', 0 }, 0, 3, 0 },
         { { 'N', 0 }, 0, 4, 2 },
         { { 'S', 0 }, 1, 3, 0 },
         { { 'S', 0 }, 0, 3, 1 },
         { { 'P', 0 }, 0, 3, 0 },
         { { 'P', 0 }, 1, 4, 0 },
         { { 'P', 0 }, 0, 4, 1 },
      };

      // What _intersectionFinderPlotCallBack learns walking one ray.
      struct RayProbe
      {
         const Image* image;
         bool seenBackground;
         bool found;
         int x, y;
      };

      // What _radiusFinderPlotCallback learns walking one circle.
      struct CircleProbe
      {
         const Image* image;
         bool leftInk;
      };

      bool inside(const Image& image, int x, int y)
      {
         return x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight();
      }

      unsigned char pixel(const Image& image, int x, int y)
      {
         return image[x + y * image.getWidth()];
      }

      // Truncation toward zero is only defined for values an int can hold.
      bool convertible(const Vec2d& p)
      {
         const double LIMIT = 1073741824.0;
         return std::fabs(p.x) < LIMIT && std::fabs(p.y) < LIMIT;
      }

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

      struct PixelPos
      {
         int x, y;
      };

      double distance(const PixelPos& p, const Vec2d& q)
      {
         return Vec2d::distance(Vec2d(p.x, p.y), q);
      }

      // Interquartile mean of radii sorted ascending, on whole numbers.
      double interquartileMean(const std::vector<int>& r)
      {
         const int n = (int)r.size();
         if (n == 0)
            return 0;
         if (n == 1)
            return r[0];
         int lo = n / 4, hi = 3 * n / 4;
         if (n % 4 == 0)
            hi--;
         double w = 1 - (n % 4) / 4.0;
         double sum = w * (r[lo] + r[hi]);
         for (int i = lo + 1; i < hi; i++)
            sum += r[i];
         int t = (int)sum;
         return (double)(int)((2.0 / n) * t);
      }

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
         typedef WedgeBondExtractor::SegCenter SegCenter;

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

   WedgeBondExtractor::WedgeBondExtractor(std::deque<Segment*>& segments, Image& image)
      : _segments(segments), _image(image), _searchWorkLimit(MAX_SEARCH_WORK), _meanRadius(0), _avgBondLength(0)
   {
   }

   bool WedgeBondExtractor::_pointsCompare(const SegCenter& a, const SegCenter& b)
   {
      int dx = (int)(a.center.x - b.center.x);
      int dy = (int)(a.center.y - b.center.y);
      if (absolute(dx) > 3)
         return a.center.x >= b.center.x;
      if (absolute(dy) > 3)
         return a.center.y > b.center.y;
      return false;
   }

   bool WedgeBondExtractor::_intersectionFinderPlotCallBack(int x, int y, int, void* data)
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

   void WedgeBondExtractor::_fitSingleDownBorders(Vec2d& p1, Vec2d& p2, Vec2d& q1, Vec2d& q2)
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
   const long long WedgeBondExtractor::MAX_SEARCH_WORK = 100000000;

   WedgeBondExtractor::StrokeRuns WedgeBondExtractor::_findStrokeRuns(std::vector<SegCenter>& candidates,
                                                                      long long workLimit)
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
            const bool unique = precedenceSort(
               group, [&candidates](int p, int q) { return _pointsCompare(candidates[p], candidates[q]); });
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

   int WedgeBondExtractor::singleDownFetch(Skeleton& g)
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
      const StrokeRuns found = _findStrokeRuns(candidates, _searchWorkLimit);
      if (found.stopped)
      {
         getLog().print(false, "Single-down bond search stopped at its work limit, %d strokes", (int)candidates.size());
         throw OCRException("Too many slanted strokes for the hashed-wedge search (%d): the picture is not a line "
                            "drawing",
                            (int)candidates.size());
      }
      const std::vector<std::vector<int> >& runs = found.runs;
      std::set<Segment*> removal;
      for (const std::vector<int>& run : runs)
      {
         Vec2d p1 = candidates[run.front()].center, p2 = candidates[run.back()].center, v, q1, q2;
         v.diff(p2, p1);
         q1.diff(p1, v);
         q2.sum(p2, v);
         _fitSingleDownBorders(p1, p2, q1, q2);
         g.addBond(p2, p1, BT_SINGLE_DOWN);
         for (int m : run)
            removal.insert(*candidates[m].segment);
      }
      const int count = (int)runs.size();

      if (!removal.empty())
      {
         std::deque<Segment*> kept;
         for (Segment* s : _segments)
            if (removal.count(s) == 0)
               kept.push_back(s);
         _segments.swap(kept);
         for (Segment* s : removal)
            delete s;
      }

      g.recalcAvgBondLength();
      getLog().print(false, "Single-down bonds found: %d", count);
      return count;
   }

   bool WedgeBondExtractor::_radiusFinderPlotCallback(int x, int y, int, void* data)
   {
      CircleProbe& probe = *static_cast<CircleProbe*>(data);
      if (!inside(*probe.image, x, y) || pixel(*probe.image, x, y) != INK)
      {
         probe.leftInk = true;
         return false;
      }
      return true;
   }

   int WedgeBondExtractor::_radiusFinder(const Vec2d& p)
   {
      // Every circle around a point this far out leaves the picture.
      if (!convertible(p))
         return 3;
      const int cx = (int)p.x, cy = (int)p.y;
      for (int r = 2;; r++)
      {
         CircleProbe probe = { &_image, false };
         ImageDrawUtils::putCircle(cx, cy, r, 0, &probe, _radiusFinderPlotCallback);
         // Ends at the latest when the circle outgrows the picture.
         if (probe.leftInk)
            return r + 1;
      }
   }

   int WedgeBondExtractor::singleUpFetch(Skeleton& g)
   {
      int count = 0;
      if (g.getEdgesCount() != 0)
      {
         _avgBondLength = getSettings()["AvgBondLength"].doubleValue;
         _mask.assign((std::size_t)_image.getWidth() * _image.getHeight(), 0);

         SkeletonGraph& graph = g.getGraph();
         std::vector<int> radii;
         VertexIt vi, ve;
         for (boost::tie(vi, ve) = boost::vertices(graph); vi != ve; ++vi)
         {
            int r = _radiusFinder(g.getVertexPos(*vi));
            _radii[*vi] = r;
            radii.push_back(r);
         }
         std::sort(radii.begin(), radii.end());
         _meanRadius = interquartileMean(radii);

         // A bond's direction is the order in which the vectorizer traced
         // it, which says nothing about the drawing: a triangle widening
         // towards the begin vertex is a wedge as well, and is turned round
         // afterwards so that it begins at its narrow end.
         std::vector<EdgeStamp> turned;
         EdgeIt ei, ee;
         for (boost::tie(ei, ee) = boost::edges(graph); ei != ee; ++ei)
         {
            Edge e = *ei;
            bool asDrawn = _isSingleUp(g, e);
            if (!asDrawn && _isSingleUp(g, e, g.getBondEnd(e), g.getBondBegin(e)))
               turned.push_back(g.stampEdge(e));
            else if (!asDrawn)
               continue;
            g.setBondType(e, BT_SINGLE_UP);
            count++;
         }
         for (const EdgeStamp& t : turned)
            if (g.isLive(t))
               g.reverseEdge(t.edge);
         _radii.clear();
         _mask.clear();
      }
      getLog().print(false, "Single-up bonds: %d", count);
      return count;
   }

   bool WedgeBondExtractor::_isSingleUp(Skeleton& g, Edge& edge)
   {
      return _isSingleUp(g, edge, g.getBondBegin(edge), g.getBondEnd(edge));
   }

   bool WedgeBondExtractor::_isSingleUp(Skeleton& g, Edge& edge, Vertex begin, Vertex end)
   {
      if (g.getBondType(edge) != BT_SINGLE)
         return false;

      std::map<Vertex, int>::const_iterator found = _radii.find(end);
      if (found == _radii.end() || _meanRadius <= 0 || found->second / _meanRadius < THICK_END_RATIO)
         return false;

      const Vec2d pb = g.getVertexPos(begin), pe = g.getVertexPos(end);
      if (Vec2d::distance(pb, pe) < MIN_LENGTH_SHARE * _avgBondLength)
         return false;
      if (!convertible(pb) || !convertible(pe))
         return false;

      Vec2d S, T;
      S.interpolate(pb, pe, END_INSET);
      T.interpolate(pe, pb, END_INSET);
      S.set((int)S.x, (int)S.y);
      T.set((int)T.x, (int)T.y);
      const Line line = Algebra::points2line(S, T);

      // The fill starts on a pixel of the picture or not at all.
      const int width = _image.getWidth(), height = _image.getHeight();
      if (!inside(_image, (int)S.x, (int)S.y))
         return false;

      // Region growing from S; every queued pixel is marked at once, S too,
      // so that no pixel is visited twice.
      std::vector<PixelPos> visited, border;
      std::deque<PixelPos> queue;
      queue.push_back(PixelPos{ (int)S.x, (int)S.y });
      _mask[(std::size_t)S.x + (std::size_t)width * (std::size_t)S.y] = 1;
      while (!queue.empty())
      {
         const PixelPos p = queue.front();
         queue.pop_front();
         visited.push_back(p);
         const double dt = distance(p, T);
         const double reach = std::sqrt(dt * dt + 1) + 0.21;
         bool onBorder = false;
         for (int x = p.x - 1; x <= p.x + 1; x++)
            for (int y = p.y - 1; y <= p.y + 1; y++)
            {
               if ((x == p.x && y == p.y) || x < 0 || y < 0 || x >= width || y >= height)
                  continue;
               if (pixel(_image, x, y) == BACKGROUND)
               {
                  onBorder = true;
                  continue;
               }
               unsigned char& mark = _mask[(std::size_t)x + (std::size_t)width * (std::size_t)y];
               if (mark == 0 && distance(PixelPos{ x, y }, T) <= reach)
               {
                  queue.push_back(PixelPos{ x, y });
                  mark = 1;
               }
            }
         if (onBorder)
            border.push_back(p);
      }

      // The border pixels nearest to the two ends along the line, on either
      // side of it.
      Vec2d sPlus, tPlus, sMinus, tMinus;
      double hsPlus = 0, htPlus = 0, hsMinus = 0, htMinus = 0;
      double bestSPlus = NO_POINT_YET, bestTPlus = NO_POINT_YET;
      double bestSMinus = NO_POINT_YET, bestTMinus = NO_POINT_YET;
      for (const PixelPos& p : border)
      {
         const double d = line.a * p.x + line.b * p.y + line.c;
         const double fs = absolute((int)(line.b * (S.x - p.x) - line.a * (S.y - p.y)));
         const double ft = absolute((int)(line.b * (T.x - p.x) - line.a * (T.y - p.y)));
         if (d >= 0)
         {
            if (fs < bestSPlus)
            {
               bestSPlus = fs;
               sPlus.set(p.x, p.y);
               hsPlus = d;
            }
            if (ft < bestTPlus)
            {
               bestTPlus = ft;
               tPlus.set(p.x, p.y);
               htPlus = d;
            }
         }
         else
         {
            if (fs < bestSMinus)
            {
               bestSMinus = fs;
               sMinus.set(p.x, p.y);
               hsMinus = -d;
            }
            if (ft < bestTMinus)
            {
               bestTMinus = ft;
               tMinus.set(p.x, p.y);
               htMinus = -d;
            }
         }
      }

      const Vec2d quad[4] = { sPlus, tPlus, tMinus, sMinus };
      double shoelace = 0;
      for (int k = 0; k < 4; k++)
      {
         const Vec2d& u = quad[k];
         const Vec2d& w = quad[(k + 1) % 4];
         shoelace += u.x * w.y - w.x * u.y;
      }
      const double area = absolute((int)shoelace) * 0.5;
      const double pixels = (double)visited.size();
      for (const PixelPos& p : visited)
         _mask[(std::size_t)p.x + (std::size_t)width * (std::size_t)p.y] = 0;

      const double inf = std::numeric_limits<double>::infinity();
      const double ws = hsMinus + hsPlus, wt = htMinus + htPlus;
      const double wMax = std::max(ws, wt), wMin = std::min(ws, wt);
      // A zero width at one end is an infinitely sharp wedge; no width at
      // either end is no wedge.
      const double ratio = wMin > 0 ? wMax / wMin : (wMax > 0 ? inf : 0);
      const double fill = area > 0 ? pixels / FILL_PIXEL_FACTOR / area : inf;

      double theta;
      try
      {
         Vec2d plusSide, minusSide;
         plusSide.diff(sPlus, tPlus);
         minusSide.diff(sMinus, tMinus);
         theta = Vec2d::angle(plusSide, minusSide);
      }
      catch (const Exception& ex)
      {
         theta = 0;
         if (getSettings()["DebugSession"].boolValue)
            getLog().print(false, "Skipped exception: %s", ex.what());
      }

      return ratio >= WIDTH_RATIO && fill >= FILL_SHARE && theta >= MIN_OPENING_ANGLE;
   }

   bool WedgeBondExtractor::_checkStereoCenter(Vertex& v, Molecule& mol)
   {
      char letters[2] = { 'C', 0 };
      int charge = 0;
      Molecule::ChemMapping::const_iterator mapped = mol.getMappedLabels().find(v);
      if (mapped != mol.getMappedLabels().end())
      {
         const std::vector<Atom>& atoms = mapped->second->superatom.atoms;
         // A label that was read into no atom names no element.
         if (atoms.empty())
            return false;
         letters[0] = atoms[0].label[0];
         letters[1] = atoms[0].label[1];
         charge = atoms[0].charge;
      }

      const Skeleton& skeleton = mol.getSkeleton();
      const SkeletonGraph& graph = skeleton.getGraph();
      int degree = 0, doubles = 0;
      OutEdgeIt oi, oe;
      for (boost::tie(oi, oe) = boost::out_edges(v, graph); oi != oe; ++oi)
      {
         degree++;
         if (skeleton.getBondType(*oi) == BT_DOUBLE)
            doubles++;
      }

      for (const StereoCenterRow& row : allowed_stereocenters)
         if (row.letters[0] == letters[0] && row.letters[1] == letters[1] && row.charge == charge &&
             row.degree == degree && row.doubles == doubles)
            return true;
      return false;
   }

   void WedgeBondExtractor::fixStereoCenters(Molecule& mol)
   {
      Skeleton& skeleton = mol.getSkeleton();
      SkeletonGraph& graph = skeleton.getGraph();
      std::vector<EdgeStamp> reversed;
      EdgeIt ei, ee;
      for (boost::tie(ei, ee) = boost::edges(graph); ei != ee; ++ei)
      {
         BondType type = skeleton.getBondType(*ei);
         if (type != BT_SINGLE_UP && type != BT_SINGLE_DOWN)
            continue;
         Vertex begin = skeleton.getBondBegin(*ei), end = skeleton.getBondEnd(*ei);
         if (_checkStereoCenter(begin, mol))
            continue;
         if (_checkStereoCenter(end, mol))
            reversed.push_back(skeleton.stampEdge(*ei));
         else
            skeleton.setBondType(*ei, BT_SINGLE);
      }

      // Reversing removes every bond between the two ends, so a listed
      // parallel bond may be gone by the time its turn comes.
      for (const EdgeStamp& stamp : reversed)
         if (skeleton.isLive(stamp))
            skeleton.reverseEdge(stamp.edge);
   }
}
