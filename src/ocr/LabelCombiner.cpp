/*
 * LabelCombiner.cpp — grouping symbol segments into text labels.
 *
 * Four steps, all run by the constructor:
 *  1. Capital height: the font picks the segment, at least as tall as the
 *     average symbol, that looks most like a capital letter.
 *  2. _fetchSymbols: graphics segments no taller than a capital that look
 *     like a character stroke (a vertical bar, a minus sign, or a blob of
 *     letter proportions) and stand next to a symbol at text height are
 *     taken back into the symbol list: the separator cannot tell a digit
 *     one or a letter l from a short bond line on shape alone.
 *  3. _locateLabels: the relative neighbourhood graph (Toussaint) of the
 *     symbol centres joins each character to its neighbours along a line;
 *     edges longer than 1.25 capital heights are cut unless they join two
 *     capitals whose boxes nearly touch (wide letters such as M), and each
 *     connected component, found by a Boost depth-first search with a
 *     recorder visitor, is one label.
 *  4. _fillLabelInfo: the label's symbols are put in reading order, one or
 *     two lines (a second line starts at the first symbol whose middle lies
 *     more than half a capital below the first line's baseline), and its
 *     rectangle and the baselines (bottom of the first capital-size symbol
 *     of each line) are recorded for the reader.
 */
#include "ocr/LabelCombiner.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <boost/graph/depth_first_search.hpp>

#include "core/GridCells.h"
#include "image/Image.h"
#include "image/ImageDrawUtils.h"
#include "ocr/GlyphClassifier.h"
#include "segmentation/ImageUtils.h"

namespace zelka
{
   namespace segments_graph
   {
      size_t add_segment(Segment* segment, SegmentsGraph& g)
      {
         const size_t index = boost::num_vertices(g);
         VertexProperties props(segment->getCenter(), boost::property<vertex_seg_ptr_t, Segment*>(segment));
         boost::add_vertex(props, g);
         return index;
      }
   }

   namespace
   {
      // Numbers the connected components: each root of the search opens the
      // next component, every vertex reached gets the current number.
      class ComponentsRecorder : public boost::default_dfs_visitor
      {
      public:
         ComponentsRecorder(std::vector<int>& component, int& count)
            : _component(&component), _count(&count)
         {
         }

         template <typename VertexT, typename Graph>
         void start_vertex(VertexT, const Graph&)
         {
            ++*_count;
         }

         template <typename VertexT, typename Graph>
         void discover_vertex(VertexT u, const Graph&)
         {
            (*_component)[u] = *_count - 1;
         }

      private:
         std::vector<int>* _component;
         int* _count;
      };

      // Two boxes on one text line (sharing at least half the height of the
      // lower one) with at most `gap` columns between them.
      bool sideBySide(const Segment* a, const Segment* b, double gap)
      {
         const int top = std::max(a->getY(), b->getY());
         const int bottom = std::min(a->getY() + a->getHeight(), b->getY() + b->getHeight());
         if (2 * (bottom - top) < std::min(a->getHeight(), b->getHeight()))
            return false;
         const Segment* left = a->getX() <= b->getX() ? a : b;
         const Segment* right = left == a ? b : a;
         return right->getX() - (left->getX() + left->getWidth()) <= gap;
      }

      bool hasArea(const Segment* s)
      {
         return s->getWidth() > 0 && s->getHeight() > 0;
      }

      // Symbol boxes filed under every square cell they cover, so that the
      // symbols near a box are found without scanning all of them (a picture
      // of noise has tens of thousands of both).  A box within `reach` of a
      // query box shares a cell with the query box grown by `reach`: the gap
      // between two boxes is never less than their gap along either axis.
      class SymbolGrid
      {
      public:
         explicit SymbolGrid(int cell) : _cell(cell) {}

         void add(const Segment* s)
         {
            const Rectangle r = s->getRectangle();
            forCells(r.x, r.y, r.x + r.width, r.y + r.height,
                     [&](long long key)
                     {
                        _cells[key].push_back(s);
                        return false;
                     });
         }

         // Calls `test` for the symbols filed in the cells that meet the
         // box until it returns true; a symbol may be offered more than once.
         template <typename Test>
         void visit(long long x0, long long y0, long long x1, long long y1, Test test) const
         {
            forCells(x0, y0, x1, y1,
                     [&](long long key)
                     {
                        auto it = _cells.find(key);
                        if (it == _cells.end())
                           return false;
                        for (const Segment* s : it->second)
                           if (test(s))
                              return true;
                        return false;
                     });
         }

      private:
         template <typename F>
         void forCells(long long x0, long long y0, long long x1, long long y1, F f) const
         {
            const long long cx0 = grid_cells::of(x0, _cell), cx1 = grid_cells::of(x1, _cell);
            const long long cy0 = grid_cells::of(y0, _cell), cy1 = grid_cells::of(y1, _cell);
            for (long long cy = cy0; cy <= cy1; cy++)
               for (long long cx = cx0; cx <= cx1; cx++)
                  if (f(grid_cells::key(cx, cy)))
                     return;
         }

         long long _cell;
         std::unordered_map<long long, std::vector<const Segment*>> _cells;
      };
   }

   LabelCombiner::LabelCombiner(std::deque<Segment*>& symbols, std::deque<Segment*>& graphics, const Font& font,
                                const LabelCombinerParams& params)
      : _symbols(symbols), _font(font), _capHeight(0), _halfCapHeight(0), _params(params)
   {
      // A segment without pixels has no outline for the font to match.
      std::deque<Segment*> measurable;
      for (Segment* s : _symbols)
         if (hasArea(s))
            measurable.push_back(s);
      _capHeight = measurable.empty() ? 0 : _font.findCapitalHeight(measurable);
      _halfCapHeight = _capHeight >> 1;

      _fetchSymbols(graphics);
      _locateLabels();
      for (Label& label : _labels)
         _fillLabelInfo(label);
   }

   void LabelCombiner::extractLabels(std::deque<Label>& labels)
   {
      labels = _labels;
   }

   bool LabelCombiner::_segmentsComparator(const Segment* a, const Segment* b)
   {
      if (a->getY() != b->getY())
         return a->getY() < b->getY();
      return a->getX() < b->getX();
   }

   bool LabelCombiner::_segmentsCompareX(const Segment* a, const Segment* b)
   {
      return a->getX() < b->getX();
   }

   void LabelCombiner::_fetchSymbols(std::deque<Segment*>& graphics)
   {
      const int H = _capHeight;
      const int h = _halfCapHeight;
      size_t taken = 0;

      SymbolGrid grid(std::max(H, 8));
      for (Segment* s : _symbols)
         grid.add(s);

      for (size_t i = 0; i < graphics.size(); i++)
      {
         Segment* g = graphics[i];
         if (g->getHeight() > H)
            continue;

         bool candidate;
         int direction = 0;
         if (ImageUtils::testVertHorLine(*g, direction) && direction == -1)
            candidate = true;
         else if (ImageUtils::testSlashLine(*g, nullptr, 1.3))
            candidate = ImageUtils::testMinus(*g, H);
         else
         {
            const double ratio = g->getRatio();
            candidate = g->getHeight() >= 0.45 * H && ratio >= _params.minSymRatio && ratio <= _params.maxSymRatio;
         }
         if (!candidate)
            continue;

         const Rectangle gr = g->getRectangle();
         // Whether some symbol anchors the stroke does not depend on which
         // one is found first, so only the symbols of the grid cells within
         // reach are tested.  The symbols taken back earlier in this pass
         // are in the grid too: they anchor later ones (the 1 and 1 of "11").
         bool anchored = false;
         grid.visit(gr.x - h, gr.y - h, gr.x + gr.width + h, gr.y + gr.height + h,
                    [&](const Segment* symbol)
                    {
                       const Rectangle sr = symbol->getRectangle();
                       if (Rectangle::distance(gr, sr) > h)
                          return false;
                       const int d1 = (int)absolute(sr.y - gr.y - gr.height / 2.0);
                       const int d2 = (int)absolute(sr.y + sr.height / 2.0 - gr.y);
                       const int d3 = absolute(sr.y + sr.height - gr.height - gr.y);
                       const int d4 = (int)absolute(sr.y + sr.height - gr.y - gr.height / 2.0);
                       anchored = d1 <= 0.5 * h || (d2 <= 0.6 * h && d3 <= 0.5 * h) || d4 <= 0.5 * h;
                       return anchored;
                    });
         if (!anchored)
            continue;

         _symbols.push_back(g);
         grid.add(g);
         std::swap(graphics[i], graphics[taken]);
         taken++;
      }
      graphics.erase(graphics.begin(), graphics.begin() + taken);
   }

   void LabelCombiner::_locateLabels()
   {
      using namespace segments_graph;
      SegmentsGraph g;
      for (Segment* s : _symbols)
         add_segment(s, g);

      RNGBuilder::build(g);

      // Centres of wide letters lie far apart even when the letters nearly
      // touch (the O and M of OMe are 24 apart at a capital height of 19):
      // two capital-size letters side by side on one line, at most half of
      // half a capital apart, stay joined whatever their centres.  A letter
      // box is no wider than one and a half times its height (touching
      // pairs were cut before), which keeps out bond strokes taken for
      // symbols.
      const double maxLength = _capHeight + 0.5 * _halfCapHeight;
      const double touching = 0.5 * _halfCapHeight;
      const double tall = _capHeight * _params.capHeightErr;
      auto capitalLetter = [tall](const Segment* s)
      { return s->getHeight() > tall && s->getWidth() < 1.5 * s->getHeight(); };
      boost::property_map<SegmentsGraph, boost::edge_weight_t>::type weight = boost::get(boost::edge_weight, g);
      boost::property_map<SegmentsGraph, vertex_seg_ptr_t>::type segment = boost::get(vertex_seg_ptr_t(), g);
      boost::remove_edge_if(
         [&](const boost::graph_traits<SegmentsGraph>::edge_descriptor& e)
         {
            if (weight[e] <= maxLength)
               return false;
            const Segment* a = segment[boost::source(e, g)];
            const Segment* b = segment[boost::target(e, g)];
            return !capitalLetter(a) || !capitalLetter(b) || !sideBySide(a, b, touching);
         },
         g);

      if (_params.debug)
         _saveGraphPicture(g);

      _labels.clear();
      const size_t n = boost::num_vertices(g);
      if (n == 0)
         return;

      std::vector<int> component(n, -1);
      int count = 0;
      boost::depth_first_search(g, boost::visitor(ComponentsRecorder(component, count)));

      _labels.resize(count);
      for (size_t v = 0; v < n; v++)
         _labels[component[v]].symbols.push_back(segment[v]);
   }

   void LabelCombiner::_saveGraphPicture(const segments_graph::SegmentsGraph& g) const
   {
      using namespace segments_graph;
      Image canvas(_params.imageWidth, _params.imageHeight);
      boost::property_map<SegmentsGraph, vertex_pos_t>::const_type pos = boost::get(vertex_pos_t(), g);
      boost::graph_traits<SegmentsGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         ImageDrawUtils::putCircle(canvas, (int)pos[*vi].x, (int)pos[*vi].y, 4, 100);
      boost::graph_traits<SegmentsGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
         ImageDrawUtils::putLineSegment(canvas, pos[boost::source(*ei, g)], pos[boost::target(*ei, g)], 100);
      _params.debug->picture("lc_rng.png", canvas);
   }

   void LabelCombiner::_fillLabelInfo(Label& label)
   {
      std::vector<Segment*>& sym = label.symbols;
      const size_t n = sym.size();
      if (n == 0)
         return;
      const double tall = _capHeight * _params.capHeightErr;
      auto offBaseline = [&](const Segment* s)
      { return _params.bracketsOffBaseline && tallAndThin(*s, _capHeight); };

      std::stable_sort(sym.begin(), sym.end(), _segmentsComparator);

      int baseline = -1;
      bool capitalFound = false;
      size_t secondLine = n; // first symbol of the second line, n when none
      for (size_t i = 0; i < n; i++)
      {
         const Segment* s = sym[i];
         if (!capitalFound)
         {
            if (s->getHeight() > tall && !offBaseline(s))
            {
               capitalFound = true;
               baseline = s->getY() + s->getHeight();
            }
         }
         else if ((int)(s->getY() + s->getHeight() / 2.0) - baseline > _halfCapHeight)
         {
            secondLine = i;
            break;
         }
      }

      Rectangle& r = label.rect;
      r.y = sym.front()->getY();
      r.height = sym.back()->getY() + sym.back()->getHeight() - r.y;
      label.baseline = baseline;

      if (secondLine == n)
      {
         std::stable_sort(sym.begin(), sym.end(), _segmentsCompareX);
         r.x = sym.front()->getX();
         r.width = sym.back()->getX() + sym.back()->getWidth() - r.x;
         label.secondBaseline = -1;
         label.firstLineCount = -1;
         return;
      }

      const std::vector<Segment*>::iterator split = sym.begin() + secondLine;
      std::stable_sort(sym.begin(), split, _segmentsCompareX);
      std::stable_sort(split, sym.end(), _segmentsCompareX);
      r.x = sym.front()->getX();
      const Segment* lastFirst = *(split - 1);
      const Segment* lastSecond = sym.back();
      r.width = std::max(lastFirst->getX() + lastFirst->getWidth(), lastSecond->getX() + lastSecond->getWidth()) - r.x;
      label.firstLineCount = (int)secondLine;
      label.secondBaseline = -1;
      for (std::vector<Segment*>::iterator it = split; it != sym.end(); ++it)
         if ((*it)->getHeight() > tall && !offBaseline(*it))
         {
            label.secondBaseline = (*it)->getY() + (*it)->getHeight();
            break;
         }
   }
}
