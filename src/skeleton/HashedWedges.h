/*
 * HashedWedges.h — hashed wedge bonds (BT_SINGLE_DOWN) from runs of short
 * parallel strokes among the segments of the normal segmentation.
 *
 * Built on the segments queue, the binarized working picture (ink 0,
 * background 255) and the log the stage writes to; it keeps references to
 * all three, so they must outlive it.  Reads nothing from the session.
 * Solid wedges are SolidWedges.h; the direction of both kinds is
 * chem/StereoCenters.h.
 */
#ifndef ZELKA_SKELETON_HASHED_WEDGES_H
#define ZELKA_SKELETON_HASHED_WEDGES_H

#include <deque>
#include <vector>

#include "core/Log.h"
#include "core/Vec2d.h"
#include "image/Image.h"
#include "skeleton/Skeleton.h"
#include "skeleton/WedgeProfile.h"

namespace zelka
{
   class Segment;

   class HashedWedges
   {
   public:
      // One candidate stroke of a hashed wedge.
      struct SegCenter
      {
         // Position in the candidate list.
         int index;
         std::deque<Segment*>::iterator segment;
         // True until the stroke is used by a bond.
         bool valid;
         // Segment::getCenter().
         Vec2d center;
         // Normal angle of the stroke's diagonal (ImageUtils::testSlashLine).
         double angle;
      };

      HashedWedges(std::deque<Segment*>& segments, const Image& image, Log& log);

      // Turns every run of at least three evenly spaced slanted strokes into
      // one BT_SINGLE_DOWN bond between two new vertices, its ends moved
      // across the gaps onto the ink beyond the outer strokes.  The strokes'
      // segments leave the queue (their owner keeps them); the rest keep
      // their order.
      // Recomputes the average bond length and logs "Single-down bonds
      // found: %d".  Returns the number of BT_SINGLE_DOWN bonds made.  On
      // pictures that are no drawings (thousands of strokes) the search
      // stops at a bound on its work and throws OCRException, leaving the
      // skeleton and the segments as they were (HashedWedges.cpp).
      int fetch(Skeleton& g);

      // With this set, a run whose strokes grow from one end to the other
      // (its outer thirds differing in mean stroke length by more than a
      // sixth) begins at its short strokes, the wedge's narrow end; runs
      // of even strokes keep the stroke order's direction.  Off by default.
      // The runs so oriented are added to *drawn when given.  The same
      // switch orders the strokes of a run along its own line
      // (_findStrokeRuns) and tells runs of strokes that lie along the
      // run's line from hash strokes across it: dashes with white between
      // them (RunShape::dashed) are a dashed bond, a
      // BT_SINGLE_DOWN that shows no narrow end (never added to *drawn, its
      // direction left to the stereo centres), and such strokes with mere
      // cracks between them (RunShape::cracked) are a plain stroke cracked
      // by the scan or cut by crossing lines, their segments left in the
      // queue for the graphics.
      void setOrientByStrokeLength(bool on, DrawnWedges* drawn = nullptr)
      {
         _orientByStrokeLength = on;
         _drawn = drawn;
      }

      // A hashed wedge's end often stops short of the bond it meets (the
      // gap before the next ink is walked from its outer stroke only as
      // far as the run is long).  Every end of a BT_SINGLE_DOWN bond that
      // no other bond meets is joined to the nearest other vertex within
      // `share` of bondLength, unless a label's box lies no farther (the
      // label will take that end); the wedge keeps its direction and kind,
      // and records of *drawn at that end move with it.  Returns the
      // number of ends joined.
      static int joinLooseEnds(Skeleton& g, double bondLength, double share, const std::vector<Rectangle>& labels,
                               DrawnWedges* drawn = nullptr);

   private:
      friend class HashedWedgesTester;
      friend class StrokeRunSearchTester;

      // What the search found: every run of strokes that makes a bond, in
      // the order the bonds are made, each as the candidate indices of its
      // strokes in stroke order (the bond runs from the last to the first);
      // the work it took; and whether it stopped at the work limit before
      // trying every pair.
      struct StrokeRuns
      {
         std::vector<std::vector<int> > runs;
         long long work;
         bool stopped;
      };
      // The bound on the work of one search (HashedWedges.cpp).
      static const long long MAX_SEARCH_WORK;

      // The search of fetch on its candidates; clears the valid flag of
      // every stroke used.  Stops once its work passes workLimit.  Reads
      // neither the picture nor the segments.
      // alongLine: each group is ordered by position along the line through
      // its pair wherever the stroke order disagrees with that (other than
      // by running the other way), so that a steep run whose centres drift
      // across the order's 3-pixel columns stays one run.
      static StrokeRuns _findStrokeRuns(std::vector<SegCenter>& candidates, long long workLimit,
                                        bool alongLine = false);

      // Stroke order: right to left, and bottom to top within a column three
      // pixels wide.  Not a strict weak ordering: centres within 3 pixels in
      // both directions are unordered, so groups are sorted topologically
      // (HashedWedges.cpp), never with std::sort.
      static bool _pointsCompare(const SegCenter& a, const SegCenter& b);
      // Moves p1 (p2) onto the first ink met after a gap on the way to q1
      // (q2); an end with no such ink stays.
      void _fitSingleDownBorders(Vec2d& p1, Vec2d& p2, Vec2d& q1, Vec2d& q2);

      // Whether the strokes of a run (candidate indices in stroke order)
      // grow from its first strokes to its last.
      static bool _growsFromFront(const std::vector<SegCenter>& candidates, const std::vector<int>& run);

      // How the strokes of a run lie along the line from its first centre
      // to its last, in pixels: their mean extent along it and across it,
      // and the mean white between neighbours along it.
      struct RunShape
      {
         double along = 0, across = 0, gap = 0;
         // The strokes are longer along the run than across it (dashes or
         // the pieces of a broken stroke, not hash strokes or dots).
         bool elongated() const;
         // Elongated strokes with white between them, not mere cracks: a
         // dashed bond.
         bool dashed() const;
         // Elongated strokes one after the other along the line with mere
         // cracks between them: one stroke broken into pieces.
         bool cracked() const;
      };
      static RunShape _runShape(const std::vector<SegCenter>& candidates, const std::vector<int>& run);

      // data: the ray record of HashedWedges.cpp.
      static bool _intersectionFinderPlotCallBack(int x, int y, int colour, void* data);

      std::deque<Segment*>& _segments;
      const Image& _image;
      Log& _log;
      // MAX_SEARCH_WORK; lowered by tests to reach the bound on small pictures.
      long long _searchWorkLimit;
      bool _orientByStrokeLength = false;
      DrawnWedges* _drawn = nullptr;
   };
}

#endif
