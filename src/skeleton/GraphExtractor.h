/*
 * GraphExtractor.h — the graphics of a drawing become the skeleton's bonds.
 *
 *   extract(picture, skeleton)   line pieces of the picture as single bonds,
 *                                then the skeleton's own repair
 *   extract(segments, skeleton)  the same for graphics segments pasted onto
 *                                one canvas
 *
 * Stateless.
 */
#ifndef ZELKA_VECTORIZATION_GRAPH_EXTRACTOR_H
#define ZELKA_VECTORIZATION_GRAPH_EXTRACTOR_H

#include <deque>

#include "core/Log.h"
#include "image/DebugSink.h"
#include "image/Image.h"
#include "segmentation/Segment.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class GraphExtractor
   {
   public:
      // Adds every line piece of `img` (ink 0) to `skeleton` as a BT_SINGLE
      // bond between two new vertices, after setting the skeleton's initial
      // average bond length to the pieces' mean length, and then runs
      // modifyGraph().  Returns false, leaving the skeleton untouched, for a
      // picture without pieces; otherwise true, with the bond length that
      // modifyGraph() measured in *bondLength (when given).  With a debug
      // sink the graph is drawn before and after modifyGraph() as
      // "graph_begin.png" and "graph_mod.png".
      static bool extract(const Image& img, Skeleton& skeleton, double* bondLength = nullptr,
                          Log* log = nullptr, DebugSink* debug = nullptr);
      // Pastes the segments (not owned, unchanged) onto a white canvas that
      // reaches 10 pixels beyond the farthest segment, ink onto white only,
      // and extracts the canvas.  With a debug sink the canvas is shown as
      // "tmp.png".
      static bool extract(const std::deque<Segment*>& segments, Skeleton& skeleton, double* bondLength = nullptr,
                          Log* log = nullptr, DebugSink* debug = nullptr);

   private:
      // The skeleton drawn in grey onto a white picture of the given size.
      static void _saveGraph(const Skeleton& skeleton, int width, int height, const char* name, DebugSink& debug);
   };
}

#endif
