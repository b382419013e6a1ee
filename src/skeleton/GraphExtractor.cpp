/*
 * GraphExtractor.cpp — from graphics to the skeleton graph.
 *
 * The graphics are vectorized as one picture (GraphicsDetector: thinning,
 * junction removal, tracing, simplification); every resulting line piece
 * becomes a single bond between two fresh vertices, and the skeleton then
 * joins the loose ends, mends broken lines and finds multiple bonds in
 * modifyGraph().  The pieces' mean length seeds the skeleton's vertex
 * joining distance, since bond ends are only known to be "close" relative
 * to the drawing's scale; wavy lines (SkeletonParams::wavyLines) are one
 * piece by then, so that their many short pieces do not shrink it.
 */
#include "skeleton/GraphExtractor.h"

#include <vector>

#include "image/ImageDrawUtils.h"
#include "segmentation/ImageUtils.h"
#include "skeleton/WavyBonds.h"
#include "vectorization/GraphicsDetector.h"

namespace zelka
{
   namespace
   {
      const unsigned char GRAPH_COLOUR = 100;
      const int VERTEX_RADIUS = 4;
      const int CANVAS_MARGIN = 10;
   }

   void GraphExtractor::_saveGraph(const Skeleton& skeleton, int width, int height, const char* name,
                                   DebugSink& debug)
   {
      Image canvas(width, height);
      const SkeletonGraph& g = skeleton.getGraph();
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
      {
         const Vec2d p = skeleton.getVertexPos(*vi);
         ImageDrawUtils::putCircle(canvas, (int)p.x, (int)p.y, VERTEX_RADIUS, GRAPH_COLOUR);
      }
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
         ImageDrawUtils::putLineSegment(canvas, skeleton.getVertexPos(skeleton.getBondBegin(*ei)),
                                        skeleton.getVertexPos(skeleton.getBondEnd(*ei)), GRAPH_COLOUR);
      debug.picture(name, canvas);
   }

   bool GraphExtractor::extract(const Image& img, Skeleton& skeleton, double* bondLength, Log* log, DebugSink* debug)
   {
      std::vector<Vec2d> lines;
      GraphicsDetector(log, debug).detect(img, lines);
      if (lines.empty())
         return false;

      std::vector<BondType> kinds(lines.size() / 2, BT_SINGLE);
      if (skeleton.getParams().wavyLines)
         WavyBonds::collapseTraced(lines, kinds);

      double total = 0;
      for (size_t i = 0; i + 1 < lines.size(); i += 2)
         total += Vec2d::distance(lines[i], lines[i + 1]);
      skeleton.setInitialAvgBondLength(total / (lines.size() / 2));

      for (size_t i = 0; i + 1 < lines.size(); i += 2)
         skeleton.addBond(lines[i], lines[i + 1], kinds[i / 2]);

      if (debug)
         _saveGraph(skeleton, img.getWidth(), img.getHeight(), "graph_begin.png", *debug);
      const double measured = skeleton.modifyGraph();
      if (bondLength)
         *bondLength = measured;
      if (debug)
         _saveGraph(skeleton, img.getWidth(), img.getHeight(), "graph_mod.png", *debug);
      return true;
   }

   bool GraphExtractor::extract(const std::deque<Segment*>& segments, Skeleton& skeleton, double* bondLength,
                                Log* log, DebugSink* debug)
   {
      int width = 0, height = 0;
      for (const Segment* s : segments)
      {
         if (s->getX() + s->getWidth() > width)
            width = s->getX() + s->getWidth();
         if (s->getY() + s->getHeight() > height)
            height = s->getY() + s->getHeight();
      }

      Image canvas(width + CANVAS_MARGIN, height + CANVAS_MARGIN);
      for (const Segment* s : segments)
         ImageUtils::putSegment(canvas, *s, true);
      if (debug)
         debug->picture("tmp.png", canvas);

      return extract(canvas, skeleton, bondLength, log, debug);
   }
}
