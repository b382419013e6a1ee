/*
 * GraphExtractor.h — the graphics of a drawing become the skeleton's bonds.
 *
 *   extract(picture, skeleton)   line pieces of the picture as single bonds,
 *                                then the skeleton's own repair
 *   extract(segments, skeleton)  the same for graphics segments pasted onto
 *                                one canvas
 *
 * Stateless.  Both need a current session (log and settings).
 */
#ifndef ZELKA_VECTORIZATION_GRAPH_EXTRACTOR_H
#define ZELKA_VECTORIZATION_GRAPH_EXTRACTOR_H

#include <deque>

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
      // modifyGraph().  A picture without pieces leaves the skeleton
      // untouched.  With "DebugSession" set the graph is drawn before and
      // after modifyGraph() into "output/graph_begin.png" and
      // "output/graph_mod.png".
      static void extract(const Image& img, Skeleton& skeleton);

      // Pastes the segments (not owned, unchanged) onto a white canvas that
      // reaches 10 pixels beyond the farthest segment, ink onto white only,
      // and extracts the canvas.  With "DebugSession" set the canvas is
      // saved as "output/tmp.png".
      static void extract(const std::deque<Segment*>& segments, Skeleton& skeleton);

   private:
      // The skeleton drawn in grey onto a white picture of the given size.
      static void _saveGraph(const Skeleton& skeleton, int width, int height, const char* path);
   };
}

#endif
