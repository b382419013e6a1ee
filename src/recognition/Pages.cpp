/*
 * Pages.cpp — drawings of a page (see Pages.h for the method).
 */
#include "recognition/Pages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "core/Exception.h"
#include "image/Filters.h"
#include "recognition/Variants.h"

namespace zelka
{
   namespace
   {
      // Sizes in text heights (the median height of the letter-like
      // components of the page).
      //   a drawing starts with a component at least this large;
      const double SEED_SIZE = 2.5;
      //   components whose ink comes this close belong together (a label
      //   stands off its bond end by less than half a letter);
      const double LINK_GAP = 0.6;
      //   a bond is about two text heights (labels are about half a bond
      //   high), and drawings join within the companions' reach of two
      //   bonds, as a single recognition keeps them;
      const double BOND_PER_TEXT = 2.0;
      const double JOIN_BONDS = 2.0;
      //   letters beside a drawing go into its picture when they are a
      //   short group this close (a salt, a counter-ion), not a text line;
      const double COMPANION_BONDS = 2.0;
      const std::size_t COMPANION_MAX_PARTS = 6;
      //   letters and dashes with this share of their box within a
      //   drawing's box are the drawing's;
      const double INSIDE_SHARE = 0.9;
      const double COMPANION_MAX_HEIGHT = 2.5;
      //   a caption stands at most this many bonds below its drawing and
      //   has at most this many letters;
      const double CAPTION_BONDS = 1.5;
      const std::size_t CAPTION_MAX_PARTS = 16;
      //   words of a line stand at most this far apart;
      const double WORD_GAP = 1.5;
      //   specks smaller than this are dust.
      const double SPECK_SIZE = 0.12;
      // A double bond's inner line stands off its bond by at most this
      // share of its length.
      const double PARALLEL_GAP = 0.35;
      // ... and never more than this many text heights (a rule of a table
      // is no inner line).
      const double PARALLEL_MAX_GAP = 1.0;
      // A line: the ink's spread across its main direction under this
      // share of its spread along it (an arrow's head stays under it).
      const double LINE_SPREAD = 0.2;
      // A frame, table or rule: this share of its ink on rows or columns
      // that it fills for most of its width or height.
      const double RULED_SHARE = 0.7;
      const double RULED_FILL = 0.7;
      // ... with such rows or columns within this many text heights of
      // two opposite sides.
      const double RULED_EDGE = 0.3;
      // A filled blob (a photograph, a black box), not lines.
      const double BLOB_DENSITY = 0.5;
      // A picture is one drawing when its region holds this share of its
      // ink: it is read whole, as a single recognition reads it.
      const double WHOLE_INK_SHARE = 0.5;
      // ... or a picture no larger than a drawing (the standard profile
      // reads variants up to this size), when the whole reading's box
      // overlaps the region's this much (intersection over union).
      const double WHOLE_MAX_PIXELS = 3e6;
      // ... holding at least this share of its ink (a page of text with one
      // drawing holds far less; reading it whole would read its text).
      const double WHOLE_MIN_INK_SHARE = 0.2;
      const double WHOLE_OVERLAP = 0.5;
      // A picture of drawings and nothing else is one record when it is no
      // larger than this many square bonds (a figure of a few drawings; a
      // page is thousands).
      const double PARTS_MAX_BONDS = 600;
      // Letters fill this share of their box at least; the strokes of a
      // drawing much less.
      const double LETTER_DENSITY = 0.12;
      // A salt's dot: a filled speck at most this many text heights wide,
      // with a drawing on either side within this many bonds.
      const double DOT_SIZE = 0.5;
      const double DOT_DENSITY = 0.6;
      const double DOT_REACH = 4.0;
      // A plus sign: at least this many text heights (a charge's is
      // smaller), sides within this
      // ratio, this share of its ink on its crossing row and column.
      const double PLUS_MIN_SIZE = 0.6;
      const double PLUS_RATIO = 1.6;
      const double PLUS_SHARE = 0.9;
      // An arrow: its line cut into this many pieces along it, the widest
      // piece at an end this many times as wide as the median piece.
      const int ARROW_BINS = 16;
      const double ARROW_HEAD = 2.5;
      // ... and wider by this many pixels (widths are measured across a
      // line that is seldom exactly level: a head of 5 over a shaft of 1 may
      // measure 4.99).
      const double ARROW_HEAD_PIXELS = 3.5;
      // ... its shaft's middle half no wider anywhere than this many times
      // its narrowest (a wedge widens from end to end).
      const double ARROW_SHAFT = 1.5;
      // ... its head filled at least this much over the two end pieces (a
      // triangle fills half its box), or the widest piece this much.
      const double ARROW_FILL = 0.35;
      const double ARROW_SHORT_FILL = 0.45;
      // ... or its head alone, measured pixel by pixel, this much.
      const double ARROW_HEAD_FILL = 0.4;
      // White kept around a drawing in its picture, in its bonds: about as
      // much as a drawing cropped alone gets, since the reading of a
      // drawing close to its picture's edge differs.
      const double CROP_MARGIN = 0.75;
      // A text height when the page has no letters.
      const double DEFAULT_TEXT_HEIGHT = 24;

      struct Run
      {
         int y, x0, x1;  // x1 exclusive
      };

      enum Kind
      {
         SPECK,
         SMALL,
         LINE,
         SEED,
         RULED,
         ARROW
      };

      struct Component
      {
         int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
         long long pixels = 0;
         double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
         std::vector<int> runs;
         Kind kind = SMALL;
         // A plus sign of a reaction scheme.
         bool plus = false;
         int width() const { return x1 - x0 + 1; }
         int height() const { return y1 - y0 + 1; }
         Rectangle box() const { return Rectangle(x0, y0, width(), height()); }
      };

      struct DisjointSets
      {
         std::vector<int> parent;
         explicit DisjointSets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
         int find(int a)
         {
            while (parent[a] != a)
               a = parent[a] = parent[parent[a]];
            return a;
         }
         void join(int a, int b)
         {
            a = find(a);
            b = find(b);
            if (a != b)
               parent[std::max(a, b)] = std::min(a, b);
         }
      };

      // Gap between two boxes along both axes (Chebyshev): 0 when they
      // touch or overlap.
      int boxGap(const Rectangle& a, const Rectangle& b)
      {
         const int dx = std::max(0, std::max(a.x - (b.x + b.width), b.x - (a.x + a.width)));
         const int dy = std::max(0, std::max(a.y - (b.y + b.height), b.y - (a.y + a.height)));
         return std::max(dx, dy);
      }

      // Share of `a`'s area that lies within `b`.
      double share(const Rectangle& a, const Rectangle& b)
      {
         const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
         const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
         const double area = (double)a.width * a.height;
         return area > 0 ? std::max(0, x1 - x0) * (double)std::max(0, y1 - y0) / area : 0.0;
      }

      Rectangle unite(const Rectangle& a, const Rectangle& b)
      {
         if (a.width <= 0 || a.height <= 0)
            return b;
         if (b.width <= 0 || b.height <= 0)
            return a;
         const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
         const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
         return Rectangle(x0, y0, x1 - x0, y1 - y0);
      }

      class Page
      {
      public:
         Page(const Image& picture, const RecognitionParams& params) : _picture(picture)
         {
            _level = params.binarizationLevel;
            if (params.profile == Profile::Standard && !params.binarizationLevelGiven && params.maxInkLevel > 0 &&
                picture.getWidth() > 0 && picture.getHeight() > 0 && Binarizer::greyShare(picture) > 0.05)
               _level = std::max(params.minInkLevel, std::min(params.maxInkLevel, Binarizer::otsuLevel(picture)));
            _label();
            _measureTextHeight();
            _classify();
            _link();
         }

         // The drawings, in no particular order.
         std::vector<PageRegion> regions();
         // After regions(): whether the picture holds drawings and nothing
         // else (no text, arrows, plus signs, tables or frames).
         bool bare() const { return _bare; }
         // A bond's length, from the page's text.
         double bond() const { return BOND_PER_TEXT * _text; }
         // Region `r`'s picture: its crop of the page with only its own ink
         // (and the grey fringe around it), `box` its drawing's box.
         void canvas(std::size_t r, const Rectangle& box, const Rectangle& crop, Image& out) const;

      private:
         void _label();
         void _measureTextHeight();
         void _classify();
         void _link();
         bool _inkWithin(const Component& a, const Component& b, int gap) const;
         void _inkProfiles(const Component& c, std::vector<int>& rows, std::vector<int>& columns) const;
         bool _isPlus(const Component& c) const;
         bool _isArrow(const Component& c, double mx, double my, double angle) const;
         double _headFill(const Component& c, double mx, double my, double ux, double uy, double t0, double t1,
                          bool start, double shaft) const;
         bool _separated(const Rectangle& a, const Rectangle& b, const std::vector<Rectangle>& separators) const;

         const Image& _picture;
         int _level = 200;
         std::vector<Run> _runs;
         std::vector<Component> _components;
         double _text = DEFAULT_TEXT_HEIGHT;
         std::vector<int> _cluster;  // per component: its group's root
         long long _ink = 0;
         std::vector<int> _groupOf;        // per component, -1 for specks and ruled ink
         std::vector<int> _regionOfGroup;  // per group, -1 when in no region
         bool _bare = false;
      };

      void Page::_label()
      {
         const int w = _picture.getWidth(), h = _picture.getHeight();
         const unsigned char* d = _picture.data();
         std::vector<int> owner;  // per run: a run of the same component
         std::size_t prevBegin = 0, prevEnd = 0;
         for (int y = 0; y < h; y++)
         {
            const unsigned char* row = d + (long long)y * w;
            const std::size_t begin = _runs.size();
            for (int x = 0; x < w;)
            {
               if (row[x] >= _level)
               {
                  x++;
                  continue;
               }
               int x1 = x;
               while (x1 < w && row[x1] < _level)
                  x1++;
               _runs.push_back(Run{y, x, x1});
               owner.push_back((int)owner.size());
               x = x1;
            }
            const std::size_t end = _runs.size();
            // Runs of the row above that touch each run, diagonals included.
            std::size_t p = prevBegin;
            for (std::size_t r = begin; r < end; r++)
            {
               while (p < prevEnd && _runs[p].x1 < _runs[r].x0)
                  p++;
               for (std::size_t q = p; q < prevEnd && _runs[q].x0 <= _runs[r].x1; q++)
               {
                  int a = (int)r, b = (int)q;
                  while (owner[a] != a)
                     a = owner[a] = owner[owner[a]];
                  while (owner[b] != b)
                     b = owner[b] = owner[owner[b]];
                  if (a != b)
                     owner[std::max(a, b)] = std::min(a, b);
               }
            }
            prevBegin = begin;
            prevEnd = end;
         }
         std::vector<int> index(_runs.size(), -1);
         for (std::size_t r = 0; r < _runs.size(); r++)
         {
            int a = (int)r;
            while (owner[a] != a)
               a = owner[a];
            if (index[a] < 0)
            {
               index[a] = (int)_components.size();
               _components.emplace_back();
            }
            Component& c = _components[index[a]];
            const Run& run = _runs[r];
            c.runs.push_back((int)r);
            c.x0 = std::min(c.x0, run.x0);
            c.x1 = std::max(c.x1, run.x1 - 1);
            c.y0 = std::min(c.y0, run.y);
            c.y1 = std::max(c.y1, run.y);
            const double n = run.x1 - run.x0, a0 = run.x0, a1 = run.x1 - 1, y = run.y;
            const double sumX = (a0 + a1) * n / 2;
            const double sumXX = (a1 * (a1 + 1) * (2 * a1 + 1) - (a0 - 1) * a0 * (2 * a0 - 1)) / 6;
            c.pixels += (long long)n;
            c.sx += sumX;
            c.sy += y * n;
            c.sxx += sumXX;
            c.syy += y * y * n;
            c.sxy += y * sumX;
         }
      }

      void Page::_measureTextHeight()
      {
         const int pageHeight = _picture.getHeight();
         std::vector<int> heights;
         for (const Component& c : _components)
            if (c.pixels >= 8 && c.height() >= 6 && c.height() <= std::max(6, pageHeight / 4) &&
                c.width() <= 3 * c.height() && c.pixels >= LETTER_DENSITY * c.width() * c.height())
               heights.push_back(c.height());
         if (heights.empty())
            return;
         // The upper quartile: capitals and ascenders rather than small
         // letters, and on a drawing's few labels above the dashes and
         // strokes of its bonds.
         const std::size_t k = heights.size() * 3 / 4;
         std::nth_element(heights.begin(), heights.begin() + k, heights.end());
         _text = heights[k];
      }

      void Page::_classify()
      {
         for (Component& c : _components)
         {
            const int size = std::max(c.width(), c.height());
            if (size < std::max(2.0, SPECK_SIZE * _text) && c.pixels < 6)
            {
               c.kind = SPECK;
               continue;
            }
            _ink += c.pixels;
            if (size < SEED_SIZE * _text)
            {
               c.kind = SMALL;
               c.plus = _isPlus(c);
               continue;
            }
            if ((double)c.pixels / ((double)c.width() * c.height()) > BLOB_DENSITY &&
                std::min(c.width(), c.height()) >= SEED_SIZE * _text)
            {
               c.kind = RULED;
               continue;
            }
            // Ink on rows or columns the component fills for most of its
            // extent: the lines of frames and tables, rules.
            std::vector<int> rows, columns;
            _inkProfiles(c, rows, columns);
            long long ruled = 0;
            for (int r : c.runs)
            {
               const Run& run = _runs[r];
               if (rows[run.y - c.y0] >= RULED_FILL * c.width())
                  ruled += run.x1 - run.x0;
               else
                  for (int x = run.x0; x < run.x1; x++)
                     ruled += columns[x - c.x0] >= RULED_FILL * c.height() ? 1 : 0;
            }
            // A lone straight rule is a line (it may be a bond); frames and
            // tables reach both ways, and are closed by full rows at their
            // top and bottom or full columns at their sides (the crossing
            // bonds of a tert-butyl fill a row and a column in the middle).
            const int edge = std::max(2, (int)std::lround(RULED_EDGE * _text));
            bool top = false, bottom = false, left = false, right = false;
            for (int y = 0; y < c.height(); y++)
               if (rows[y] >= RULED_FILL * c.width())
               {
                  top = top || y < edge;
                  bottom = bottom || y >= c.height() - edge;
               }
            for (int x = 0; x < c.width(); x++)
               if (columns[x] >= RULED_FILL * c.height())
               {
                  left = left || x < edge;
                  right = right || x >= c.width() - edge;
               }
            if (ruled >= RULED_SHARE * c.pixels && std::min(c.width(), c.height()) >= SEED_SIZE * _text &&
                ((top && bottom) || (left && right)))
            {
               c.kind = RULED;
               continue;
            }
            const double n = (double)c.pixels, mx = c.sx / n, my = c.sy / n;
            const double vxx = c.sxx / n - mx * mx, vyy = c.syy / n - my * my, vxy = c.sxy / n - mx * my;
            const double mean = (vxx + vyy) / 2, diff = std::sqrt(std::max(0.0, (vxx - vyy) * (vxx - vyy) / 4 + vxy * vxy));
            const double major = mean + diff, minor = std::max(0.0, mean - diff);
            c.kind = major > 0 && std::sqrt(minor / major) < LINE_SPREAD ? LINE : SEED;
            if (c.kind == LINE && _isArrow(c, mx, my, 0.5 * std::atan2(2 * vxy, vxx - vyy)))
               c.kind = ARROW;
         }
      }

      // Ink pixels on each row and each column of the component's box.
      void Page::_inkProfiles(const Component& c, std::vector<int>& rows, std::vector<int>& columns) const
      {
         rows.assign(c.height(), 0);
         columns.assign(c.width(), 0);
         for (int r : c.runs)
         {
            const Run& run = _runs[r];
            rows[run.y - c.y0] += run.x1 - run.x0;
            for (int x = run.x0; x < run.x1; x++)
               columns[x - c.x0]++;
         }
      }

      // A plus sign: about as wide as high, a text height or so, its ink on
      // one full row and one full column that cross near its middle.
      bool Page::_isPlus(const Component& c) const
      {
         const int w = c.width(), h = c.height();
         if (std::min(w, h) < PLUS_MIN_SIZE * _text || w > PLUS_RATIO * h || h > PLUS_RATIO * w)
            return false;
         std::vector<int> rows, columns;
         _inkProfiles(c, rows, columns);
         long long crossing = 0;
         bool fullRow = false, fullColumn = false;
         for (int r : c.runs)
         {
            const Run& run = _runs[r];
            const int y = run.y - c.y0;
            const bool middleRow = y >= 0.25 * h && y <= 0.75 * h && rows[y] >= RULED_FILL * w;
            fullRow = fullRow || middleRow;
            for (int x = run.x0; x < run.x1; x++)
            {
               const int cx = x - c.x0;
               const bool middleColumn = cx >= 0.25 * w && cx <= 0.75 * w && columns[cx] >= RULED_FILL * h;
               fullColumn = fullColumn || middleColumn;
               crossing += middleRow || middleColumn ? 1 : 0;
            }
         }
         return fullRow && fullColumn && crossing >= PLUS_SHARE * c.pixels;
      }

      // A line with a head: at one end its ink spreads across the line
      // several times as wide as along the rest of it.
      bool Page::_isArrow(const Component& c, double mx, double my, double angle) const
      {
         const double ux = std::cos(angle), uy = std::sin(angle);
         double t0 = 1e18, t1 = -1e18;
         for (int r : c.runs)
         {
            const Run& run = _runs[r];
            for (int x : {run.x0, run.x1 - 1})
            {
               const double t = (x - mx) * ux + (run.y - my) * uy;
               t0 = std::min(t0, t);
               t1 = std::max(t1, t);
            }
         }
         const int bins = ARROW_BINS;
         if (!(t1 - t0 > bins))
            return false;
         std::vector<double> lo(bins, 1e18), hi(bins, -1e18), count(bins, 0);
         for (int r : c.runs)
         {
            const Run& run = _runs[r];
            for (int x = run.x0; x < run.x1; x++)
            {
               const double t = (x - mx) * ux + (run.y - my) * uy, d = -(x - mx) * uy + (run.y - my) * ux;
               const int b = std::min(bins - 1, (int)((t - t0) / (t1 - t0) * bins));
               lo[b] = std::min(lo[b], d);
               hi[b] = std::max(hi[b], d);
               count[b]++;
            }
         }
         std::vector<double> widths;
         for (int b = 0; b < bins; b++)
            widths.push_back(hi[b] >= lo[b] ? hi[b] - lo[b] + 1 : 0);
         std::vector<double> sorted(widths);
         std::nth_element(sorted.begin(), sorted.begin() + bins / 2, sorted.end());
         const double shaft = sorted[bins / 2];
         // The head at one end, filled (an arrow's head is a solid
         // triangle; a chain's branching end is strokes).
         const double length = (t1 - t0) / bins;
         const double headStart = std::max(widths[0], widths[1]), headEnd = std::max(widths[bins - 1], widths[bins - 2]);
         // Over the two end pieces, or the widest of them alone when the
         // head is shorter than a piece.
         const int h0 = headStart >= headEnd ? 0 : bins - 2;
         const int hb = widths[h0 + 1] > widths[h0] ? h0 + 1 : h0;
         const double head = widths[hb];
         // Its other end is the shaft's (a bracket turns at both ends).
         const int t = h0 == 0 ? bins - 2 : 0;
         if (std::max(widths[t], widths[t + 1]) * 2 > head)
            return false;
         double fill = std::max((count[h0] + count[h0 + 1]) / (2 * length * head) / ARROW_FILL,
                                count[hb] / (length * head) / ARROW_SHORT_FILL);
         // A head about as short as a piece straddles two: measured pixel
         // by pixel along the line, from its tip to where the shaft starts.
         if (fill < 1)
            fill = std::max(fill, _headFill(c, mx, my, ux, uy, t0, t1, h0 == 0, shaft) / ARROW_HEAD_FILL);
         if (fill < 1)
            return false;
         // A wedge widens all along; an arrow's shaft keeps its width.
         double thin = 1e18, thick = 0;
         for (int b = bins / 4; b < bins - bins / 4; b++)
         {
            thin = std::min(thin, widths[b]);
            thick = std::max(thick, widths[b]);
         }
         // The shaft is one stroke wide (a zigzag chain is as wide as its
         // zigzag): the ink over the line's length.
         const double stroke = (double)c.pixels / (t1 - t0);
         return head >= ARROW_HEAD * shaft && head >= shaft + ARROW_HEAD_PIXELS && thick <= ARROW_SHAFT * thin + 1 &&
                shaft <= 2 * stroke + 2;
      }

      // Share of its box an arrow's head fills, the head the stretch from
      // the line's end at `start` (or the other end) to its last piece
      // wider than the shaft, in pieces one pixel long.
      double Page::_headFill(const Component& c, double mx, double my, double ux, double uy, double t0, double t1,
                             bool start, double shaft) const
      {
         const int n = (int)std::ceil(t1 - t0) + 1;
         std::vector<double> lo(n, 1e18), hi(n, -1e18), count(n, 0);
         for (int r : c.runs)
         {
            const Run& run = _runs[r];
            for (int x = run.x0; x < run.x1; x++)
            {
               const double t = (x - mx) * ux + (run.y - my) * uy, d = -(x - mx) * uy + (run.y - my) * ux;
               const int b = std::max(0, std::min(n - 1, (int)(t - t0)));
               const int k = start ? b : n - 1 - b;
               lo[k] = std::min(lo[k], d);
               hi[k] = std::max(hi[k], d);
               count[k]++;
            }
         }
         // From the tip (k = 0) inwards: past the narrow tip to the wide
         // part, and on to where the width falls back to the shaft's.
         int k = 0;
         const int limit = n / 4;
         auto wide = [&](int i) { return hi[i] >= lo[i] && hi[i] - lo[i] + 1 > shaft + 1; };
         while (k < limit && !wide(k))
            k++;
         if (k >= limit)
            return 0;
         while (k + 1 < limit && wide(k + 1))
            k++;
         double ink = 0, width = 0;
         for (int i = 0; i <= k; i++)
         {
            ink += count[i];
            if (hi[i] >= lo[i])
               width = std::max(width, hi[i] - lo[i] + 1);
         }
         return width > 0 ? ink / ((k + 1) * width) : 0.0;
      }

      // Whether some ink of `a` comes within `gap` pixels (both ways) of
      // ink of `b`; `b` has its runs in row order.
      bool Page::_inkWithin(const Component& a, const Component& b, int gap) const
      {
         for (int ra : a.runs)
         {
            const Run& r = _runs[ra];
            if (r.y < b.y0 - gap || r.y > b.y1 + gap || r.x1 - 1 < b.x0 - gap || r.x0 > b.x1 + gap)
               continue;
            auto first = std::lower_bound(b.runs.begin(), b.runs.end(), r.y - gap,
                                          [&](int rb, int y) { return _runs[rb].y < y; });
            for (auto it = first; it != b.runs.end() && _runs[*it].y <= r.y + gap; ++it)
            {
               const Run& s = _runs[*it];
               if (s.x0 <= r.x1 - 1 + gap && r.x0 <= s.x1 - 1 + gap)
                  return true;
            }
         }
         return false;
      }

      void Page::_link()
      {
         const int gap = std::max(2, (int)std::lround(LINK_GAP * _text));
         // Specks link too: a hashed wedge drawn small breaks into dashes of
         // a pixel or two, and its label is only reached through them.
         std::vector<int> order;
         for (std::size_t i = 0; i < _components.size(); i++)
            if (_components[i].kind != RULED && _components[i].kind != ARROW)
               order.push_back((int)i);
         std::sort(order.begin(), order.end(), [&](int a, int b) { return _components[a].x0 < _components[b].x0; });
         DisjointSets sets(_components.size());
         for (std::size_t i = 0; i < order.size(); i++)
         {
            const Component& a = _components[order[i]];
            for (std::size_t j = i + 1; j < order.size(); j++)
            {
               const Component& b = _components[order[j]];
               if (b.x0 > a.x1 + gap)
                  break;
               if (b.y0 > a.y1 + gap || a.y0 > b.y1 + gap)
                  continue;
               if (sets.find(order[i]) == sets.find(order[j]))
                  continue;
               // Boxes of large components hold much paper: their ink must
               // come close.
               const bool near = (a.kind == SMALL && b.kind == SMALL) ||
                                 (a.runs.size() <= b.runs.size() ? _inkWithin(a, b, gap) : _inkWithin(b, a, gap));
               if (near)
                  sets.join(order[i], order[j]);
            }
         }
         // The inner line of a double bond stands off its bond by a share
         // of its own length, wider than the link gap in a large drawing.
         std::vector<int> lines, seeds;
         for (std::size_t i = 0; i < _components.size(); i++)
            if (_components[i].kind == LINE)
               lines.push_back((int)i);
            else if (_components[i].kind == SEED)
               seeds.push_back((int)i);
         for (int l : lines)
         {
            const Component& a = _components[l];
            const int reach = std::max(gap, (int)std::lround(std::min(PARALLEL_GAP * std::max(a.width(), a.height()),
                                                                     PARALLEL_MAX_GAP * _text)));
            for (int d : seeds)
            {
               const Component& b = _components[d];
               if (sets.find(l) == sets.find(d) || boxGap(a.box(), b.box()) > reach)
                  continue;
               if (_inkWithin(a, b, reach))
                  sets.join(l, d);
            }
         }
         _cluster.resize(_components.size());
         for (std::size_t i = 0; i < _components.size(); i++)
            _cluster[i] = sets.find((int)i);
      }

      // Whether a line of text lies between boxes `a` and `b`.
      // Whether one of `separators` stands between boxes `a` and `b`: its
      // middle in the gap between them, and across from both.
      bool Page::_separated(const Rectangle& a, const Rectangle& b, const std::vector<Rectangle>& separators) const
      {
         const Rectangle& top = a.y <= b.y ? a : b;
         const Rectangle& bottom = a.y <= b.y ? b : a;
         const Rectangle& left = a.x <= b.x ? a : b;
         const Rectangle& right = a.x <= b.x ? b : a;
         for (const Rectangle& c : separators)
         {
            const bool xOverlap = c.x < std::max(a.x + a.width, b.x + b.width) && c.x + c.width > std::min(a.x, b.x);
            const bool yOverlap = c.y < std::max(a.y + a.height, b.y + b.height) && c.y + c.height > std::min(a.y, b.y);
            const double cx = c.x + c.width / 2.0, cy = c.y + c.height / 2.0;
            if (xOverlap && cy >= top.y + top.height && cy <= bottom.y)
               return true;
            if (yOverlap && cx >= left.x + left.width && cx <= right.x)
               return true;
         }
         return false;
      }

      std::vector<PageRegion> Page::regions()
      {
         // Groups of linked components, and what they hold.
         std::vector<int> groupOf(_components.size(), -1);
         std::vector<Rectangle> groupBox;
         std::vector<bool> seed, line, ruled, plus;
         std::vector<std::size_t> parts;
         std::vector<long long> ink;
         std::vector<std::vector<int> > letters;
         std::vector<Rectangle> arrows;
         for (std::size_t i = 0; i < _components.size(); i++)
         {
            const Component& c = _components[i];
            if (c.kind == ARROW)
               arrows.push_back(c.box());
            if (c.kind == SPECK || c.kind == RULED || c.kind == ARROW)
               continue;
            const int root = _cluster[i];
            if (groupOf[root] < 0)
            {
               groupOf[root] = (int)groupBox.size();
               groupBox.push_back(Rectangle());
               seed.push_back(false);
               line.push_back(false);
               plus.push_back(false);
               parts.push_back(0);
               ink.push_back(0);
               letters.emplace_back();
            }
            const int g = groupOf[root];
            groupOf[i] = g;
            groupBox[g] = unite(groupBox[g], c.box());
            seed[g] = seed[g] || c.kind == SEED;
            line[g] = line[g] || c.kind == LINE;
            plus[g] = parts[g] == 0 && c.plus;
            parts[g]++;
            ink[g] += c.pixels;
            if (c.kind == SMALL && c.height() >= 6 && c.width() <= 1.5 * c.height())
               letters[g].push_back(c.height());
         }
         const std::size_t groups = groupBox.size();
         // A drawing's bond from its own labels where it has some (labels
         // are about half a bond high), else from the page's text.
         std::vector<double> groupBond(groups, BOND_PER_TEXT * _text);
         for (std::size_t g = 0; g < groups; g++)
            if (!letters[g].empty())
            {
               std::vector<int>& l = letters[g];
               std::nth_element(l.begin(), l.begin() + l.size() / 2, l.end());
               groupBond[g] = BOND_PER_TEXT * l[l.size() / 2];
            }
         // Text lines: groups of letters side by side (word gaps are wider
         // than the link gap) that hold no drawing.
         const double bond = BOND_PER_TEXT * _text;
         DisjointSets lines(groups);
         for (std::size_t a = 0; a < groups; a++)
         {
            const Rectangle& ra = groupBox[a];
            if (seed[a] || ra.height > COMPANION_MAX_HEIGHT * _text)
               continue;
            for (std::size_t b = a + 1; b < groups; b++)
            {
               const Rectangle& rb = groupBox[b];
               if (seed[b] || rb.height > COMPANION_MAX_HEIGHT * _text)
                  continue;
               const int overlap = std::min(ra.y + ra.height, rb.y + rb.height) - std::max(ra.y, rb.y);
               const int gapX = std::max(ra.x - (rb.x + rb.width), rb.x - (ra.x + ra.width));
               if (overlap >= 0.5 * std::min(ra.height, rb.height) && gapX <= WORD_GAP * _text)
                  lines.join((int)a, (int)b);
            }
         }
         std::vector<Rectangle> lineBox(groups);
         std::vector<std::size_t> lineParts(groups, 0);
         // Lines holding a stroke or a scheme's plus sign are no salt.
         std::vector<bool> lineHasLine(groups, false);
         for (std::size_t g = 0; g < groups; g++)
         {
            if (seed[g])
               continue;
            const int l = lines.find((int)g);
            lineBox[l] = unite(lineBox[l], groupBox[g]);
            lineParts[l] += parts[g];
            lineHasLine[l] = lineHasLine[l] || line[g] || plus[g];
         }
         // Lines of several letters wider than a bond part drawings.
         std::vector<bool> textLine(groups, false);
         for (std::size_t g = 0; g < groups; g++)
         {
            const int l = lines.find((int)g);
            textLine[g] = !seed[g] && l == (int)g && lineParts[l] >= 3 && lineBox[l].width >= bond &&
                          lineBox[l].height <= COMPANION_MAX_HEIGHT * _text;
         }
         for (std::size_t g = 0; g < groups; g++)
            if (textLine[g])
               groupBox[g] = lineBox[g];

         // What parts drawings: text lines, arrows, plus signs (a lone bond
         // between two labels is a line too, and parts nothing).
         std::vector<Rectangle> separators(arrows);
         for (std::size_t g = 0; g < groups; g++)
            if (textLine[g] || plus[g])
               separators.push_back(groupBox[g]);

         // Drawings: groups with a seed, joined within the reach of a
         // drawing's companions unless text, an arrow or a plus sign stands
         // between them.
         // Each drawing's caption: the line of letters just below it, its
         // middle within the drawing's width.  Two drawings with captions
         // of their own are two, however close.
         std::vector<int> captionOf(groups, -1);
         for (std::size_t g = 0; g < groups; g++)
         {
            if (!seed[g])
               continue;
            const Rectangle& d = groupBox[g];
            int bestGap = 0;
            for (std::size_t k = 0; k < groups; k++)
            {
               const int l = lines.find((int)k);
               if (seed[k] || l != (int)k || lineBox[l].height > COMPANION_MAX_HEIGHT * _text ||
                   lineParts[l] > CAPTION_MAX_PARTS)
                  continue;
               const Rectangle& c = lineBox[l];
               const int gap = c.y - (d.y + d.height);
               const double middle = c.x + c.width / 2.0;
               if (gap >= 0 && gap <= CAPTION_BONDS * groupBond[g] && middle >= d.x && middle <= d.x + d.width &&
                   (captionOf[g] < 0 || gap < bestGap))
               {
                  captionOf[g] = l;
                  bestGap = gap;
               }
            }
         }
         // A picture of drawings alone: no text line, caption, arrow, plus
         // sign, table or frame anywhere.
         _bare = arrows.empty();
         for (const Component& c : _components)
            _bare = _bare && c.kind != RULED;
         // (a single word, as "Ca2+" beside its salt, is no text line here).
         std::vector<int> words(groups, 0);
         for (std::size_t g = 0; g < groups; g++)
            if (!seed[g])
               words[lines.find((int)g)]++;
         for (std::size_t g = 0; g < groups; g++)
            _bare = _bare && !(textLine[g] && words[g] >= 2) && !plus[g] && captionOf[g] < 0;
         DisjointSets drawings(groups);
         for (std::size_t a = 0; a < groups; a++)
            for (std::size_t b = a + 1; b < groups && seed[a]; b++)
               if (seed[b] && boxGap(groupBox[a], groupBox[b]) <= JOIN_BONDS * std::max(groupBond[a], groupBond[b]) &&
                   !_separated(groupBox[a], groupBox[b], separators) &&
                   !(captionOf[a] >= 0 && captionOf[b] >= 0 && captionOf[a] != captionOf[b]))
                  drawings.join((int)a, (int)b);
         // A salt's dot between two drawings ("A . B") makes them one.
         for (std::size_t g = 0; g < groups; g++)
         {
            const Rectangle& d = groupBox[g];
            if (seed[g] || parts[g] != 1 || std::max(d.width, d.height) > DOT_SIZE * _text ||
                std::min(d.width, d.height) < 3 || ink[g] < DOT_DENSITY * d.width * d.height)
               continue;
            int left = -1, right = -1, leftGap = 0, rightGap = 0;
            for (std::size_t k = 0; k < groups; k++)
            {
               const Rectangle& b = groupBox[k];
               if (!seed[k] || b.y > d.y || b.y + b.height < d.y + d.height)
                  continue;
               const int reach = (int)(DOT_REACH * groupBond[k]);
               if (b.x + b.width <= d.x && d.x - (b.x + b.width) <= reach && (left < 0 || d.x - (b.x + b.width) < leftGap))
               {
                  left = (int)k;
                  leftGap = d.x - (b.x + b.width);
               }
               if (b.x >= d.x + d.width && b.x - (d.x + d.width) <= reach && (right < 0 || b.x - (d.x + d.width) < rightGap))
               {
                  right = (int)k;
                  rightGap = b.x - (d.x + d.width);
               }
            }
            if (left >= 0 && right >= 0)
            {
               drawings.join(left, right);
               drawings.join(left, (int)g);
               seed[g] = true;
            }
         }
         std::vector<int> regionOf(groups, -1);
         std::vector<PageRegion> out;
         std::vector<long long> regionInk;
         std::vector<double> regionBond;
         for (std::size_t g = 0; g < groups; g++)
         {
            if (!seed[g])
               continue;
            const int root = drawings.find((int)g);
            if (regionOf[root] < 0)
            {
               regionOf[root] = (int)out.size();
               out.emplace_back();
               regionInk.push_back(0);
            }
            regionOf[g] = regionOf[root];
            PageRegion& r = out[regionOf[g]];
            r.box = unite(r.box, groupBox[g]);
            regionInk[regionOf[g]] += ink[g];
            regionBond.resize(out.size(), 0.0);
            regionBond[regionOf[g]] = std::max(regionBond[regionOf[g]], groupBond[g]);
         }
         for (PageRegion& r : out)
            r.crop = r.box;
         // Short lines of letters near a drawing go into its picture.
         std::vector<int> lineRegion(groups, -2);
         for (std::size_t g = 0; g < groups; g++)
         {
            if (seed[g])
               continue;
            const int l = lines.find((int)g);
            if (lineRegion[l] == -2)
            {
               lineRegion[l] = -1;
               // Ink within a drawing's box is the drawing's, however many
               // parts it has (the dashes of a hashed wedge that stands off
               // its atom, with the label at its end).
               for (std::size_t r = 0; r < out.size() && lineRegion[l] < 0; r++)
                  if (share(lineBox[l], out[r].box) >= INSIDE_SHARE)
                     lineRegion[l] = (int)r;
               if (lineRegion[l] < 0)
               {
                  if (lineHasLine[l] || lineParts[l] > COMPANION_MAX_PARTS ||
                      lineBox[l].height > COMPANION_MAX_HEIGHT * _text)
                     continue;
                  // An arrow's reagents belong to the arrow.
                  bool reagent = false;
                  for (const Rectangle& a : arrows)
                     reagent = reagent || boxGap(a, lineBox[l]) <= _text;
                  if (reagent)
                     continue;
                  int bestGap = 0;
                  for (std::size_t r = 0; r < out.size(); r++)
                  {
                     // Beside the drawing, as salts are written; a caption
                     // stands below or above it.
                     const Rectangle& b = out[r].box;
                     const bool beside = lineBox[l].y < b.y + b.height && lineBox[l].y + lineBox[l].height > b.y;
                     const int d = boxGap(lineBox[l], b);
                     if (beside && d <= COMPANION_BONDS * bond && (lineRegion[l] < 0 || d < bestGap))
                     {
                        lineRegion[l] = (int)r;
                        bestGap = d;
                     }
                  }
               }
            }
            if (lineRegion[l] < 0)
               continue;
            regionOf[g] = lineRegion[l];
            out[lineRegion[l]].crop = unite(out[lineRegion[l]].crop, groupBox[g]);
            regionInk[lineRegion[l]] += ink[g];
         }
         for (std::size_t r = 0; r < out.size(); r++)
         {
            const int margin = std::max(8, (int)std::lround(CROP_MARGIN * regionBond[r]));
            Rectangle& c = out[r].crop;
            const int x0 = std::max(0, c.x - margin), y0 = std::max(0, c.y - margin);
            const int x1 = std::min(_picture.getWidth(), c.x + c.width + margin);
            const int y1 = std::min(_picture.getHeight(), c.y + c.height + margin);
            c = Rectangle(x0, y0, x1 - x0, y1 - y0);
            out[r].inkShare = _ink > 0 ? (double)regionInk[r] / (double)_ink : 0.0;
         }
         _regionOfGroup = regionOf;
         _groupOf = groupOf;
         return out;
      }

      // Grey fringe kept around a region's ink.
      const int FRINGE = 2;

      void Page::canvas(std::size_t r, const Rectangle& box, const Rectangle& crop, Image& out) const
      {
         out.clear();
         out.init(crop.width, crop.height);
         out.fillWhite();
         const int w = _picture.getWidth();
         for (std::size_t i = 0; i < _components.size(); i++)
         {
            // Specks within the drawing's box go with it: the dashes of a
            // hashed wedge, a charge's dot.
            const Component& c = _components[i];
            const bool speck = c.kind == SPECK && c.x0 >= box.x && c.y0 >= box.y && c.x1 < box.x + box.width &&
                               c.y1 < box.y + box.height;
            if (!speck && (_groupOf[i] < 0 || _regionOfGroup[_groupOf[i]] != (int)r))
               continue;
            for (int ri : _components[i].runs)
            {
               const Run& run = _runs[ri];
               const int x0 = std::max(crop.x, run.x0 - FRINGE), x1 = std::min(crop.x + crop.width, run.x1 + FRINGE);
               for (int y = std::max(crop.y, run.y - FRINGE); y <= std::min(crop.y + crop.height - 1, run.y + FRINGE); y++)
                  for (int x = x0; x < x1; x++)
                  {
                     unsigned char& to = out[(x - crop.x) + (y - crop.y) * crop.width];
                     to = std::min(to, _picture[x + y * w]);
                  }
            }
         }
      }

      // Rows from the top (boxes whose middle lies within a row's height
      // join it), left to right within a row.
      std::vector<std::size_t> readingOrder(const std::vector<Rectangle>& boxes)
      {
         std::vector<std::size_t> byTop(boxes.size());
         std::iota(byTop.begin(), byTop.end(), 0);
         std::stable_sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) { return boxes[a].y < boxes[b].y; });
         std::vector<std::size_t> out;
         for (std::size_t i = 0; i < byTop.size();)
         {
            const Rectangle& first = boxes[byTop[i]];
            std::size_t j = i + 1;
            while (j < byTop.size() && boxes[byTop[j]].y + boxes[byTop[j]].height / 2 < first.y + first.height)
               j++;
            std::vector<std::size_t> row(byTop.begin() + i, byTop.begin() + j);
            std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
            out.insert(out.end(), row.begin(), row.end());
            i = j;
         }
         return out;
      }

      double overlap(const Rectangle& a, const Rectangle& b)
      {
         const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
         const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
         const double inter = std::max(0, x1 - x0) * (double)std::max(0, y1 - y0);
         const double all = (double)a.width * a.height + (double)b.width * b.height - inter;
         return all > 0 ? inter / all : 0.0;
      }

      std::size_t bondCount(const RecognitionResult& r)
      {
         return r.molecule.getSkeleton().getEdgesCount();
      }

      // A region's reading is a structure when it holds bonds: two, or one
      // with a label on it (a letter group read as strokes gives one or
      // none).
      bool isStructure(const RecognitionResult& r)
      {
         const std::size_t bonds = bondCount(r);
         return bonds >= 2 || (bonds == 1 && !r.molecule.getMappedLabels().empty());
      }
   }

   Rectangle resultBox(const RecognitionResult& result)
   {
      const Measurements& m = result.measured;
      const int dx = (int)std::lround(m.drawingX), dy = (int)std::lround(m.drawingY);
      Rectangle box(dx, dy, m.drawingWidth, m.drawingHeight);
      const Molecule& mol = result.molecule;
      for (const Label& l : mol.getLabels())
         box = unite(box, Rectangle(l.rect.x + dx, l.rect.y + dy, l.rect.width, l.rect.height));
      const Skeleton& skel = mol.getSkeleton();
      const SkeletonGraph& g = skel.getGraph();
      for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
      {
         const Vec2d p = skel.getVertexPos(*vp.first);
         const int x = (int)std::floor(p.x + m.drawingX), y = (int)std::floor(p.y + m.drawingY);
         box = unite(box, Rectangle(x, y, 1, 1));
      }
      return box;
   }

   std::vector<PageRegion> findPageRegions(const Image& picture, const RecognitionParams& params)
   {
      if (!picture.isInit() || picture.getWidth() == 0 || picture.getHeight() == 0)
         return std::vector<PageRegion>();
      Page page(picture, params);
      std::vector<PageRegion> found = page.regions();
      std::vector<Rectangle> boxes;
      for (const PageRegion& r : found)
         boxes.push_back(r.box);
      std::vector<PageRegion> out;
      for (std::size_t i : readingOrder(boxes))
         out.push_back(found[i]);
      return out;
   }

   std::vector<PageStructure> recognizePage(const Image& picture, const RecognitionParams& params, Log& log)
   {
      std::vector<PageStructure> out;
      if (!picture.isInit() || picture.getWidth() == 0 || picture.getHeight() == 0)
         return out;
      Page page(picture, params);
      const std::vector<PageRegion> regions = page.regions();
      log.print(false, "Page: %d drawing(s) found", (int)regions.size());
      // No drawing found at all (a drawing of labels and short bonds only),
      // or one that holds the ink or stands in a picture of a drawing's
      // size: the picture is read whole, as a single recognition reads it,
      // when that reading is the drawing found.
      const bool drawingSized = (double)picture.getWidth() * picture.getHeight() <= WHOLE_MAX_PIXELS;
      // A page larger than a drawing with none on it is text.
      if (regions.empty() && !drawingSized)
         return out;
      // Drawings with nothing else in a picture of a drawing's size are one
      // record, however drawn (a salt and its counter-ion set far apart, the
      // units of a copolymer, a cation of labels and short bonds beside its
      // anion): read whole, as a single recognition reads them.
      const bool parts = !regions.empty() && page.bare() &&
                         (double)picture.getWidth() * picture.getHeight() <= PARTS_MAX_BONDS * page.bond() * page.bond();
      if (regions.empty() || parts ||
          (regions.size() == 1 && (regions[0].inkShare >= WHOLE_INK_SHARE ||
                                   (drawingSized && regions[0].inkShare >= WHOLE_MIN_INK_SHARE))))
      {
         PageStructure s;
         s.result = recognizeBest(picture, params, log);
         if (s.result->molecule.getSkeleton().getVerticesCount() == 0 || (regions.empty() && !isStructure(*s.result)))
            return out;
         s.box = resultBox(*s.result);
         if (regions.empty() || parts || overlap(s.box, regions[0].box) >= WHOLE_OVERLAP)
         {
            out.push_back(std::move(s));
            return out;
         }
         log.print(false, "Page: the whole picture read another drawing; reading the one found");
      }
      for (std::size_t r = 0; r < regions.size(); r++)
      {
         Image canvas;
         page.canvas(r, regions[r].box, regions[r].crop, canvas);
         PageStructure s;
         try
         {
            s.result = recognizeBest(canvas, params, log);
         }
         catch (const Exception& e)
         {
            log.print(false, "Page: the drawing at (%d, %d) failed: %s", regions[r].box.x, regions[r].box.y, e.what());
            continue;
         }
         if (!isStructure(*s.result))
         {
            log.print(false, "Page: the drawing at (%d, %d) reads as no structure", regions[r].box.x,
                      regions[r].box.y);
            continue;
         }
         s.result->measured.drawingX += regions[r].crop.x;
         s.result->measured.drawingY += regions[r].crop.y;
         s.box = resultBox(*s.result);
         out.push_back(std::move(s));
      }
      std::vector<Rectangle> boxes;
      for (const PageStructure& s : out)
         boxes.push_back(s.box);
      std::vector<PageStructure> ordered;
      for (std::size_t i : readingOrder(boxes))
         ordered.push_back(std::move(out[i]));
      return ordered;
   }
}
