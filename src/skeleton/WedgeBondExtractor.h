/*
 * WedgeBondExtractor.h — hashed and solid wedge bonds, and their direction.
 *
 *   singleDownFetch    runs of short parallel strokes -> BT_SINGLE_DOWN
 *                      bonds; their segments leave the queue
 *   singleUpFetch      single bonds drawn as filled thin-to-thick triangles
 *                      -> BT_SINGLE_UP
 *   fixStereoCenters   turns each wedge to begin at an atom that can be a
 *                      stereo centre, or makes it a plain single bond
 *
 * The extractor is built on the segments queue of the normal segmentation
 * and on the binarized working picture (ink 0, background 255); it keeps
 * references to both, so they must outlive it.  A session must be current
 * while any of the three stages runs.
 */
#ifndef ZELKA_SKELETON_WEDGE_BOND_EXTRACTOR_H
#define ZELKA_SKELETON_WEDGE_BOND_EXTRACTOR_H

#include <deque>
#include <map>
#include <vector>

#include "image/Image.h"
#include "core/Vec2d.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class Segment;
   class Molecule;

   class WedgeBondExtractor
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

      WedgeBondExtractor(std::deque<Segment*>& segments, Image& image);

      // Turns every run of at least three evenly spaced slanted strokes into
      // one BT_SINGLE_DOWN bond between two new vertices, its ends moved
      // across the gaps onto the ink beyond the outer strokes.  The strokes'
      // segments are deleted and leave the queue; the rest keep their order.
      // Recomputes the average bond length and logs "Single-down bonds
      // found: %d".  Returns the number of bonds made.  On pictures that are
      // no drawings (thousands of strokes) the search stops at a bound on
      // its work and throws OCRException, leaving the skeleton and the
      // segments as they were (WedgeBondExtractor.cpp).
      int singleDownFetch(Skeleton& g);

      // Marks as BT_SINGLE_UP every single bond whose ink is a filled
      // triangle widening from its begin vertex to its end vertex.  Reads
      // "AvgBondLength" (InvalidNameException when the skeleton has bonds
      // but never went through modifyGraph) and logs "Single-up bonds: %d".
      // Returns the number of bonds marked.
      int singleUpFetch(Skeleton& g);

      // Every wedge keeps its direction when its begin vertex can be a
      // stereo centre, is reversed when only its end vertex can, and becomes
      // BT_SINGLE otherwise.  Reversed wedges move to the end of the edge
      // list.
      void fixStereoCenters(Molecule& mol);

   private:
      friend class WedgeBondExtractorTester;
      friend class StrokeRunSearchTester;

      // What the hashed-wedge search found: every run of strokes that makes
      // a bond, in the order the bonds are made, each as the candidate
      // indices of its strokes in stroke order (the bond runs from the last
      // to the first); the work it took; and whether it stopped at the
      // work limit before trying every pair.
      struct StrokeRuns
      {
         std::vector<std::vector<int> > runs;
         long long work;
         bool stopped;
      };
      // The bound on the work of one search (WedgeBondExtractor.cpp).
      static const long long MAX_SEARCH_WORK;

      // The search of singleDownFetch on its candidates; clears the valid
      // flag of every stroke used.  Stops once its work passes workLimit.
      // Reads neither the picture nor the segments.
      static StrokeRuns _findStrokeRuns(std::vector<SegCenter>& candidates, long long workLimit);

      // Stroke order: right to left, and bottom to top within a column three
      // pixels wide.  Not a strict weak ordering: centres within 3 pixels in
      // both directions are unordered, so groups are sorted topologically
      // (WedgeBondExtractor.cpp), never with std::sort.
      static bool _pointsCompare(const SegCenter& a, const SegCenter& b);
      // Moves p1 (p2) onto the first ink met after a gap on the way to q1
      // (q2); an end with no such ink stays.
      void _fitSingleDownBorders(Vec2d& p1, Vec2d& p2, Vec2d& q1, Vec2d& q2);
      // One more than the smallest radius from 2 on whose circle around p
      // leaves the ink or the picture.
      int _radiusFinder(const Vec2d& p);
      bool _isSingleUp(Skeleton& g, Edge& e);
      // The same test with the roles of the bond's ends given: narrow is
      // the end the triangle widens from.
      bool _isSingleUp(Skeleton& g, Edge& e, Vertex narrow, Vertex wide);
      bool _checkStereoCenter(Vertex& v, Molecule& mol);

      // data: the picture-probing records of WedgeBondExtractor.cpp.
      static bool _radiusFinderPlotCallback(int x, int y, int colour, void* data);
      static bool _intersectionFinderPlotCallBack(int x, int y, int colour, void* data);

      std::deque<Segment*>& _segments;
      Image& _image;
      // MAX_SEARCH_WORK; lowered by tests to reach the bound on small pictures.
      long long _searchWorkLimit;
      std::map<Vertex, int> _radii;
      double _meanRadius;
      // One entry per pixel (x + width * y); all 0 between calls of
      // _isSingleUp.
      std::vector<unsigned char> _mask;
      double _avgBondLength;
   };
}

#endif
