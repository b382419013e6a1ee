/*
 * GraphicsDetector.h — straight line pieces from the graphics of a drawing.
 *
 *   detect           picture -> line pieces (thin, cut at junctions, trace,
 *                    simplify)
 *   _decorner        removes junction pixels of thinned strokes
 *   _extractPolygon  traces the one curve of a segment and simplifies it
 *   extractRingsCenters  takes the circles of aromatic rings out of the
 *                    graphics (RingCircles.cpp)
 *
 * Keeps no state; an object is only a handle for the operations.
 */
#ifndef ZELKA_VECTORIZATION_GRAPHICS_DETECTOR_H
#define ZELKA_VECTORIZATION_GRAPHICS_DETECTOR_H

#include <deque>
#include <vector>

#include "image/Image.h"
#include "core/Log.h"
#include "core/Vec2d.h"
#include "image/DebugSink.h"
#include "segmentation/Segment.h"

namespace zelka
{
   class GraphicsDetector
   {
   public:
      // log: the timed "Thinning" line (none when null); debug: the
      // decornered picture (none when null); binarizationLevel: the level
      // the ring-circle test binarizes its blurred outlines at (the
      // recognition's own level).
      explicit GraphicsDetector(Log* log = nullptr, DebugSink* debug = nullptr, int binarizationLevel = 200)
         : _log(log), _debug(debug), _binarizationLevel(binarizationLevel)
      {
      }

      // Appends to `lines` the pieces found in `img` (ink 0, binarized), two
      // points per piece: pieces[2k] and pieces[2k + 1] are the ends of the
      // k-th one, in picture coordinates.  Works on a thinned copy; `img` is
      // not changed.  A picture without ink, an empty one, or one whose
      // components are all single pixels adds nothing.  Logs the timed line
      // "Thinning".
      void detect(const Image& img, std::vector<Vec2d>& lines) const;

      // Whitens, in one row-major sweep, every black pixel whose clipped
      // 3 x 3 window (itself included) holds more than three black pixels
      // at the moment it is visited.  Afterwards no black pixel has more
      // than two black neighbours, so each component is a simple open path
      // or a simple loop.  The result goes to the debug sink as
      // "decornered.png".
      void _decorner(Image& img) const;

      // Traces the one curve of a junction-free segment (as _decorner leaves
      // them): an open curve from an end point, a loop from its first pixel
      // with that point repeated at the end.  Replaces `polyline` by the
      // simplified trace (Approximator) in picture coordinates.  A segment
      // whose curve is a single pixel, or that holds no ink, leaves
      // `polyline` unchanged.  The trace never takes more steps than the
      // segment has black pixels, so a segment with junctions ends too.
      void _extractPolygon(const Segment& seg, std::vector<Vec2d>& polyline) const;

      // Ring circles (RingCircles.cpp).  Appends the centre of every nearly
      // square graphics segment whose thinned outline has the Fourier
      // descriptors of a circle, and erases that segment from `segments`
      // (its owner keeps it); the others keep their order.  An empty list
      // changes nothing.
      void extractRingsCenters(std::deque<Segment*>& segments, std::vector<Vec2d>& centers) const;
      // Pixels equal to 0 on the picture's border: the top and bottom row,
      // then the left and right column (corners count twice).
      int _countBorderBlackPoints(const Image& img) const;

   private:
      Log* _log;
      DebugSink* _debug;
      int _binarizationLevel;
   };
}

#endif
