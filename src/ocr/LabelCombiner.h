/*
 * LabelCombiner.h — groups the symbol segments of a drawing into text
 * labels (OH, NH2, CF3 ...) and describes each label's extent and
 * baselines for the label reader.
 */
#ifndef ZELKA_OCR_LABEL_COMBINER_H
#define ZELKA_OCR_LABEL_COMBINER_H

#include <deque>

#include <boost/graph/adjacency_list.hpp>

#include "core/Vec2d.h"
#include "image/DebugSink.h"
#include "ocr/Font.h"
#include "ocr/Label.h"
#include "ocr/RNGBuilder.h"
#include "segmentation/Segment.h"

namespace zelka
{
   namespace segments_graph
   {
      // One vertex per symbol at the segment's centre; edges weighted with
      // the distance of their ends.  Vertices and out-edges in vectors, the
      // edge list in a list (edges are removed after the graph is built).
      typedef boost::property<vertex_pos_t, Vec2d, boost::property<vertex_seg_ptr_t, Segment*> >
         VertexProperties;
      typedef boost::property<boost::edge_weight_t, double> EdgeProperties;
      typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, VertexProperties,
                                    EdgeProperties, boost::no_property, boost::listS>
         SegmentsGraph;

      // Appends a vertex at segment->getCenter() carrying the segment and
      // returns its index (the former vertex count).  The graph does not
      // own the segment.
      size_t add_segment(Segment* segment, SegmentsGraph& g);
   }

   // What the grouping takes from the recognition's parameters.
   struct LabelCombinerParams
   {
      // A symbol taller than capHeight * capHeightErr is a capital-size
      // character ("CapHeightErr").
      double capHeightErr = 0.85;
      // Width / height range of a graphics segment that may be taken back
      // as a character ("MaxSymRatio", "MinSymRatio").
      double maxSymRatio = 1.14;
      double minSymRatio = 0.34;
      // Size of the debug picture of the symbol graph (the drawing's).
      int imageWidth = 0;
      int imageHeight = 0;
      // Shown the symbol graph as "lc_rng.png" (nothing when null).
      DebugSink* debug = nullptr;
      // Whether symbols shaped like brackets only (tallAndThin in
      // GlyphClassifier.h) are left out when the baselines are taken: a
      // bracket reaches below the letters it holds.
      bool bracketsOffBaseline = false;
   };

   class LabelCombiner
   {
   public:
      // Does the whole grouping.
      //  - The capital height is the font's measurement over the symbols
      //    (getCapitalHeight); symbols of zero width or height take no part
      //    in it (they have no outline to match).
      //  - Small graphics segments standing next to a symbol at text height
      //    (a digit one drawn as a single stroke, a minus sign) move from
      //    `graphics` to the end of `symbols`.
      //  - Both lists keep owning nothing: the segments stay the caller's,
      //    and the labels hold non-owning pointers to them.
      // An empty symbol list gives no labels.
      LabelCombiner(std::deque<Segment*>& symbols, std::deque<Segment*>& graphics, const Font& font,
                    const LabelCombinerParams& params = LabelCombinerParams());

      // The capital height the font measured over the symbols (0 when none
      // could be measured); the label reader takes it.
      int getCapitalHeight() const { return _capHeight; }

      // Makes `labels` a copy of the labels found (superatoms empty).
      void extractLabels(std::deque<Label>& labels);

   private:
      void _fetchSymbols(std::deque<Segment*>& graphics);
      void _locateLabels();
      void _fillLabelInfo(Label& label);
      void _saveGraphPicture(const segments_graph::SegmentsGraph& g) const;

      // Reading order by rows: top first, then left first.
      static bool _segmentsComparator(const Segment* a, const Segment* b);
      static bool _segmentsCompareX(const Segment* a, const Segment* b);

      std::deque<Segment*>& _symbols;
      const Font& _font;
      int _capHeight;
      int _halfCapHeight;
      std::deque<Label> _labels;
      LabelCombinerParams _params;
   };
}

#endif
