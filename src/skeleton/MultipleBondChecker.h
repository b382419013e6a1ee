/*
 * MultipleBondChecker.h — whether two single bonds are the two lines of a
 * double bond, and whether a third completes a triple bond.
 */
#ifndef ZELKA_SKELETON_MULTIPLE_BOND_CHECKER_H
#define ZELKA_SKELETON_MULTIPLE_BOND_CHECKER_H

#include <vector>

#include "skeleton/Skeleton.h"

namespace zelka
{
   struct GapCalibration
   {
      // The drawing's typical double-bond gap (0: no pair to measure).
      double gap = 0;
      // The distance limit that follows from it.
      double limit = 0;
   };

   // The largest mean distance of one line's ends from the other line that
   // still makes a double bond, calibrated from the drawing's own pairs:
   // `gaps` holds that distance for every pair of near-parallel lines side by
   // side (pixels), `bond` is the drawing's bond length.  Gaps beyond
   // GAP_MAX_SHARE of the bond are no double bond (a ring's opposite
   // sides, a neighbour's bond) and are left out; of the rest, the
   // GAP_PERCENTILE-th times GAP_MARGIN is the limit, kept within
   // [GAP_MIN_SHARE, GAP_MAX_SHARE] of the bond.  Without any such pair (or
   // without a positive bond length) the limit is `fallback`.
   GapCalibration calibrateGap(std::vector<double> gaps, double bond, double fallback);
   // How far apart (pixels) the lines calibrateGap takes may lie.
   double gapCalibrationReach(double bond);

   class MultipleBondChecker
   {
   public:
      // Snapshots the skeleton's average bond length, the distance factor
      // chosen from it and "ParLinesEps".  With the skeleton's
      // calibrateGaps the least gap also follows its measured stroke width.
      explicit MultipleBondChecker(Skeleton& s);

      // The mean distance of the shorter line's ends from the longer line,
      // when e1 and e2 pass every test of checkDouble but its distance
      // limit (false otherwise); both edges must be in the graph.
      bool pairGap(Edge e1, Edge e2, double& gap);
      // Replaces the distance limit (pixels), which reach() follows.
      void setGapLimit(double limit) { _limit = limit; }
      double gapLimit() const { return _limit; }

      // Both edges must be in the graph.  Remembers them for checkTriple.
      bool checkDouble(Edge e1, Edge e2);
      // Meaningful right after a checkDouble that returned true; e3 must be
      // in the graph.
      bool checkTriple(Edge e3);

      // Bounds that let a search skip lines far apart.  checkDouble is false
      // unless an end of one line lies within reach() of the other line;
      // checkTriple is false unless the third line passes within reach() of
      // one of the two points of tripleAnchors(), taken from the pair of the
      // last checkDouble.
      double reach() const { return _limit; }
      void tripleAnchors(Vec2d& m1, Vec2d& m2) const;

   private:
      bool _adjacent(Vertex a, Vertex b) const;
      // The triple test when e3 lies between the lines of the pair: d1, d2
      // are the distances of the pair's matched midpoints from e3.
      bool _checkOuterPair(double d1, double d2) const;
      // Both outer lines (a and b) loose but for one end that may touch the
      // middle line (mid), and the gap d within reach.
      bool _outerLinesLoose(Vertex a0, Vertex a1, Vertex b0, Vertex b1, Vertex mid0, Vertex mid1,
                            double d) const;

      Edge _e1, _e2, _e3;
      Vertex _s1, _t1, _s2, _t2, _s3, _t3;
      Vec2d _ps1, _pt1, _ps2, _pt2, _ps3, _pt3;
      Bond _b1, _b2, _b3;
      double _k;
      double _avg;
      // The distance limit (k * avg until calibrated) and the least gap of
      // two lines that are not one line traced twice.
      double _limit;
      double _minGap;
      double _parLinesEps;
      Skeleton& _s;
      SkeletonGraph& _g;
   };
}

#endif
