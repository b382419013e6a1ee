/*
 * MultipleBondChecker.h — whether two single bonds are the two lines of a
 * double bond, and whether a third completes a triple bond.
 */
#ifndef ZELKA_SKELETON_MULTIPLE_BOND_CHECKER_H
#define ZELKA_SKELETON_MULTIPLE_BOND_CHECKER_H

#include "skeleton/Skeleton.h"

namespace zelka
{
   class MultipleBondChecker
   {
   public:
      // Snapshots the skeleton's average bond length, the distance factor
      // chosen from it and "ParLinesEps".  Needs a current session.
      explicit MultipleBondChecker(Skeleton& s);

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
      double reach() const { return _k * _avg; }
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
      double _parLinesEps;
      Skeleton& _s;
      SkeletonGraph& _g;
   };
}

#endif
