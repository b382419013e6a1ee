/*
 * SolidWedges.h — solid wedge bonds (BT_SINGLE_UP): single bonds drawn as
 * filled thin-to-thick triangles.
 *
 * Built on the binarized working picture (ink 0, background 255) and the
 * log the stage writes to; it keeps references to both, so they must
 * outlive it.  Reads nothing from the session.  Hashed wedges are
 * HashedWedges.h; the direction of both kinds is chem/StereoCenters.h.
 */
#ifndef ZELKA_SKELETON_SOLID_WEDGES_H
#define ZELKA_SKELETON_SOLID_WEDGES_H

#include <map>
#include <vector>

#include "core/Log.h"
#include "core/Vec2d.h"
#include "image/Image.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class SolidWedges
   {
   public:
      // debug: also log the exceptions the measurement skips ("Skipped
      // exception: %s"), as a debug session does.
      SolidWedges(const Image& image, Log& log, bool debug);

      // Marks as BT_SINGLE_UP every single bond whose ink is a filled
      // triangle widening from one end to the other; a triangle widening
      // towards the bond's begin vertex is reversed afterwards so that the
      // wedge begins at its narrow end.  Logs "Single-up bonds: %d" and
      // returns the number of bonds marked.
      // avgBondLength is the drawing's bond length in pixels: bonds shorter
      // than a fifth of it are never wedges, and a value of 0 or less (or
      // NaN) lets every length through.  The pipeline passes the
      // skeleton's average after graph extraction, the value it publishes
      // as the session's "AvgBondLength" (the stage used to read it there,
      // failing with InvalidNameException on a skeleton with bonds for
      // which none was published).  A skeleton without bonds is left alone
      // and the value is not used.
      int fetch(Skeleton& g, double avgBondLength);

   private:
      friend class SolidWedgesTester;

      // One more than the smallest radius from 2 on whose circle around p
      // leaves the ink or the picture.
      int _radiusFinder(const Vec2d& p);
      bool _isSingleUp(Skeleton& g, Edge& e);
      // The same test with the roles of the bond's ends given: narrow is
      // the end the triangle widens from.
      bool _isSingleUp(Skeleton& g, Edge& e, Vertex narrow, Vertex wide);

      // data: the circle record of SolidWedges.cpp.
      static bool _radiusFinderPlotCallback(int x, int y, int colour, void* data);

      const Image& _image;
      Log& _log;
      const bool _debug;
      // Set by fetch: the ink radius at each vertex (emptied again before
      // it returns), their interquartile mean, and the bond length given.
      std::map<Vertex, int> _radii;
      double _meanRadius;
      double _avgBondLength;
      // One entry per pixel (x + width * y); all 0 between calls of
      // _isSingleUp.
      std::vector<unsigned char> _mask;
   };
}

#endif
