/*
 * Separator.cpp — symbol and graphics separation.
 *
 * Characters of one drawing share a height, bonds do not.  The segments are
 * sorted by height and cut into runs of neighbours whose heights differ by at
 * most "SegmentVerEps"; each run is scored by how many of its members look
 * like characters (solid upright blocks, or boxes of letter proportions that
 * are not a straight slanted stroke) and how many like lines.  The best run
 * gives the cap height as the interquartile mean of its heights; among runs
 * nearly as symbol-rich, the one with the denser characters wins.
 *
 * Then every segment within "SymHeightErr" of the cap height is examined by
 * shape: wide ones must be dense and not slanted strokes, narrow ones must not
 * have a narrow twin beside them (a vertical double bond) and must not
 * continue a symbol vertically; the rest must not be a slanted stroke.
 * Everything else is graphics.
 */
#include "segmentation/Separator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/FloodFill.h"
#include "core/GridCells.h"
#include "core/Statistics.h"
#include "segmentation/ImageUtils.h"
#include "segmentation/Segmentator.h"

namespace zelka
{
   namespace
   {
      // With relativeTolerances the pixel tolerances are floors, made for
      // capitals of 20-30 px, and grow with the letters past that size:
      // - heights of one run differ by up to a tenth of the height (4 px of
      //   a 40 px capital; a larger share chains the heights of bond lines
      //   into one run and a dashed bond's pieces pass for letters);
      const double RUN_STEP_SHARE = 0.1;
      // - a letter lies within a quarter of the capital height of it (6 px
      //   of 24: a subscript or a lower-case letter of a large font);
      const double HEIGHT_ERR_SHARE = 0.25;
      // - a vertical double bond's other line starts within 0.8 of the
      //   piece's height beside it (20 px of 25: the gap grows with the
      //   bond, which is as tall as the piece).
      const double DOUBLE_BOND_SHARE = 0.8;
   }

   Separator::Separator(std::deque<Segment*>& segments, const Image& image, const SeparatorParams& params)
      : _segments(segments), _image(image), _params(params)
   {
      // Equal heights keep their input order, so results do not depend on
      // the sort implementation.
      std::stable_sort(_segments.begin(), _segments.end(), _segmentsComparator);
   }

   bool Separator::_segmentsComparator(const Segment* a, const Segment* b)
   {
      return a->getHeight() < b->getHeight();
   }

   int Separator::interquartileMean(const int* h, int n)
   {
      if (n <= 0)
         return -1;
      if (n == 1)
         return h[0];
      return (int)((double)(statistics::interquartileSum(h, n) * 2) / n);
   }

   int Separator::_runStep(int h) const
   {
      if (!_params.relativeTolerances)
         return SEGMENT_VER_EPS;
      return std::max(SEGMENT_VER_EPS, (int)std::lround(RUN_STEP_SHARE * h));
   }

   int Separator::_heightErr(int capHeight) const
   {
      if (!_params.relativeTolerances)
         return SYM_HEIGHT_ERR;
      return std::max(SYM_HEIGHT_ERR, (int)std::lround(HEIGHT_ERR_SHARE * capHeight));
   }

   int Separator::_doubleBondReach(int h) const
   {
      if (!_params.relativeTolerances)
         return DOUBLE_BOND_DIST;
      return std::max(DOUBLE_BOND_DIST, (int)std::lround(DOUBLE_BOND_SHARE * h));
   }

   int Separator::_estimateCapHeight()
   {
      const int n = (int)_segments.size();
      std::vector<int> heights(n);
      for (int i = 0; i < n; i++)
         heights[i] = _segments[i]->getHeight();

      std::vector<Run> runs;
      for (int start = 0; start < n;)
      {
         int end = start + 1;
         while (end < n && heights[end] - heights[end - 1] <= _runStep(heights[end - 1]))
            end++;
         runs.push_back(Run(start, end));
         start = end;
      }

      // Longest runs first; the earliest among equal lengths.
      std::vector<int> order(runs.size());
      for (size_t i = 0; i < order.size(); i++)
         order[i] = (int)i;
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
         return runs[a].second - runs[a].first > runs[b].second - runs[b].first;
      });

      struct Candidate
      {
         int run;
         double density;
      };
      std::vector<Counts> counts(runs.size(), Counts(0, 0));
      std::vector<Candidate> candidates;
      for (int r : order)
      {
         double density = 0;
         if (_checkSequence(runs[r], counts[r], density))
            candidates.push_back(Candidate{r, density});
      }
      if (candidates.empty())
         return -1;

      size_t choice = 0;
      for (size_t i = 1; i < candidates.size(); i++)
         if (counts[candidates[i].run].first > counts[candidates[choice].run].first)
            choice = i;
      const int maxSymbols = counts[candidates[choice].run].first;
      // Runs nearly as symbol-rich compete on the density of their symbols.
      for (size_t i = 0; i < candidates.size(); i++)
         if (std::abs(counts[candidates[i].run].first - maxSymbols) <= 1 &&
             candidates[i].density > candidates[choice].density)
            choice = i;

      const Run& run = runs[candidates[choice].run];
      return interquartileMean(heights.data() + run.first, run.second - run.first);
   }

   bool Separator::_checkSequence(Run& run, Counts& counts, double& density)
   {
      const double minRatio = _params.minSymRatio;
      const double maxRatio = _params.maxSymRatio;

      if (run.second - run.first == 1 && _segments[run.first]->getDensity() < 0.3)
      {
         counts = Counts(0, 1);
         return false;
      }

      for (int i = run.first; i < run.second; i++)
      {
         Segment& s = *_segments[i];
         // Both tests are made; a segment may count twice.
         if (s.getDensity() > 0.9 && s.getHeight() > s.getWidth() && !_testDoubleBondV(s))
         {
            counts.first++;
            density += s.getDensity();
         }
         const double ratio = s.getRatio();
         if (ratio >= minRatio && ratio <= maxRatio)
         {
            if (ImageUtils::testSlashLine(s, nullptr, 1.0))
               counts.second++;
            else
            {
               counts.first++;
               density += s.getDensity();
            }
         }
      }

      if (counts.first == 0)
         return false;
      density /= counts.first;
      return true;
   }

   // Whether a narrow stroke stands beside the segment: in the rows the
   // segment spans, with the segment's own columns whitened, some
   // 8-connected piece of ink (cut at the first and last row) has a ratio of
   // at most the smallest letter ratio and a left edge less than
   // DOUBLE_BOND_DIST from the segment's.
   //
   // Only pieces whose left edge lies in that window can count, and a
   // narrow piece of at most h rows is at most minSymRatio * h wide, so the
   // search is confined to columns [L - 1, R + 1]: L the window's left end,
   // R its right end plus that width.  A piece reaching column L - 1 or
   // R + 1 starts too far left or is too wide, whatever lies beyond, so it
   // is rejected without following it further.  The work is then bounded by
   // the window instead of the picture's width (each call used to copy and
   // label the whole band: quadratic in the number of strokes).
   bool Separator::_testDoubleBondV(Segment& segment)
   {
      const double minRatio = _params.minSymRatio;
      const int reach = _doubleBondReach(segment.getHeight());

      const int w = _image.getWidth(), imageHeight = _image.getHeight(), h = segment.getHeight();
      if (w <= 0 || h <= 0 || reach <= 0 || !(minRatio >= 0))
         return false;
      const int top = segment.getY();
      const int boxLeft = segment.getX(), boxRight = segment.getX() + segment.getWidth();   // exclusive

      const long long windowLeft = (long long)segment.getX() - reach + 1;
      const long long windowRight = (long long)segment.getX() + reach - 1;
      const double narrowWidth = std::floor(minRatio * h);
      const long long right = windowRight + (long long)std::min(narrowWidth, (double)w);
      const int x0 = (int)std::max(0LL, windowLeft - 1), x1 = (int)std::min((long long)w - 1, right + 1);
      if (x0 > x1)
         return false;
      const int rw = x1 - x0 + 1;

      // Ink of the band at region column x (0 .. rw-1) and band row y.
      auto ink = [&](int x, int y) {
         const int ix = x0 + x, iy = top + y;
         if (iy < 0 || iy >= imageHeight || (ix >= boxLeft && ix < boxRight))
            return false;
         return _image[(int)((long)iy * w + ix)] == 0;
      };

      std::vector<unsigned char> seen((size_t)rw * h, 0);
      for (int y = 0; y < h; y++)
         for (int x = 0; x < rw; x++)
         {
            if (seen[(size_t)y * rw + x] || !ink(x, y))
               continue;
            int minX = x, maxX = x, minY = y, maxY = y;
            floodFill8(rw, h, x, y, seen,
                       [&](int mx, int my) {
                          minX = std::min(minX, mx);
                          maxX = std::max(maxX, mx);
                          minY = std::min(minY, my);
                          maxY = std::max(maxY, my);
                       },
                       ink);
            const long long left = x0 + minX, last = x0 + maxX;
            if (left < windowLeft || left > windowRight || last > right)
               continue;
            const double ratio = (double)(maxX - minX + 1) / (maxY - minY + 1);
            if (ratio <= minRatio)
               return true;
         }
      return false;
   }

   // Symbols filed by the columns where they can disqualify a narrow
   // segment (segment.x within their width of their own x) and by the rows
   // of their bottom and of their top edge, in cells of the cap height: a
   // query reads one column of cells and the rows within half a cap height,
   // instead of every symbol.
   class Separator::SymbolGrid
   {
   public:
      explicit SymbolGrid(int capHeight) : _cell(capHeight > 0 ? capHeight : 1), _cap(capHeight) {}

      int capHeight() const { return _cap; }

      void add(const Segment* s)
      {
         const int bottom = s->getY() + s->getHeight();
         const long long y0 = _cellOf(bottom), y1 = _cellOf(s->getY());
         const long long first = _cellOf((long long)s->getX() - s->getWidth() + 1);
         const long long last = _cellOf((long long)s->getX() + s->getWidth() - 1);
         for (long long cx = first; cx <= last; cx++)
         {
            _byBottom[_key(cx, y0)].push_back(s);
            _byTop[_key(cx, y1)].push_back(s);
         }
      }

      // Some filed symbol for which `test` holds, among those whose bottom
      // (or top) lies in [lo, hi] and whose columns include x.
      template <typename Test>
      bool any(const std::unordered_map<long long, std::vector<const Segment*> >& grid, long long x, double lo,
               double hi, Test test) const
      {
         const long long cx = _cellOf(x);
         for (long long cy = _cellOf((long long)std::floor(lo)); cy <= _cellOf((long long)std::floor(hi)); cy++)
         {
            auto it = grid.find(_key(cx, cy));
            if (it == grid.end())
               continue;
            for (const Segment* s : it->second)
               if (test(s))
                  return true;
         }
         return false;
      }

      std::unordered_map<long long, std::vector<const Segment*> > _byBottom, _byTop;

   private:
      long long _cellOf(long long v) const { return grid_cells::of(v, _cell); }
      static long long _key(long long cx, long long cy) { return grid_cells::key(cx, cy); }

      long long _cell;
      int _cap;
   };

   Separator::~Separator()
   {
   }

   // The grid of `symbols` is kept between calls and brought up to date
   // with the symbols appended since the last one, which is how the
   // separation grows the list; any other change rebuilds it.
   bool Separator::_isSuspiciousSymbol(Segment* segment, std::deque<Segment*>& symbols, int capHeight)
   {
      const bool appendedOnly = _symbolGrid && _gridOf == &symbols && _gridCap == capHeight &&
                                _gridCount <= symbols.size() &&
                                (_gridCount == 0 || symbols[_gridCount - 1] == _gridLast);
      if (!appendedOnly)
      {
         _symbolGrid.reset(new SymbolGrid(capHeight));
         _gridOf = &symbols;
         _gridCap = capHeight;
         _gridCount = 0;
      }
      for (; _gridCount < symbols.size(); _gridCount++)
         _symbolGrid->add(symbols[_gridCount]);
      _gridLast = _gridCount ? symbols[_gridCount - 1] : nullptr;

      const double half = capHeight * 0.5;
      const int top = segment->getY(), bottom = segment->getY() + segment->getHeight();
      auto continues = [&](const Segment* s) {
         const bool endsAbove = std::abs(s->getY() + s->getHeight() - top) <= half;
         const bool beginsBelow = std::abs(s->getY() - bottom) <= half;
         return (endsAbove || beginsBelow) && std::abs(s->getX() - segment->getX()) < s->getWidth();
      };
      // A symbol ending just above the top, or beginning just below the
      // bottom, in whose columns the segment starts: it continues that
      // symbol and is taken as a line.
      const SymbolGrid& grid = *_symbolGrid;
      if (grid.any(grid._byBottom, segment->getX(), top - half, top + half, continues) ||
          grid.any(grid._byTop, segment->getX(), bottom - half, bottom + half, continues))
         return false;
      return true;
   }

   int Separator::firstSeparation(std::deque<Segment*>& symbols, std::deque<Segment*>& graphics)
   {
      const int capHeight = _estimateCapHeight();

      if (capHeight == -1)
      {
         graphics.insert(graphics.end(), _segments.begin(), _segments.end());
      }
      else
      {
         const int err = _heightErr(capHeight);
         const double minRatio = _params.minSymRatio;
         const double maxRatio = _params.maxSymRatio;
         const double suspDensity = _params.suspSegDensity;

         std::deque<Segment*> suspicious;
         for (Segment* s : _segments)
         {
            const int h = s->getHeight();
            if (h < capHeight - err || h > capHeight + err)
               graphics.push_back(s);
            else if (s->getRatio() > maxRatio)
            {
               if (!ImageUtils::testSlashLine(*s, nullptr, 1.0) && s->getDensity() >= suspDensity)
                  symbols.push_back(s);
               else
                  graphics.push_back(s);
            }
            else if (s->getRatio() < minRatio)
            {
               if (_testDoubleBondV(*s))
                  graphics.push_back(s);
               else
                  suspicious.push_back(s);
            }
            else if (!ImageUtils::testSlashLine(*s, nullptr, 1.3))
               symbols.push_back(s);
            else
               graphics.push_back(s);
         }

         // Accepted ones take part in the tests of the following ones.
         for (Segment* s : suspicious)
         {
            if (_isSuspiciousSymbol(s, symbols, capHeight))
               symbols.push_back(s);
            else
               graphics.push_back(s);
         }
      }

      std::stable_sort(symbols.begin(), symbols.end(), _segmentsComparator);
      return capHeight;
   }
}
