/*
 * TripleBondMaker.h — rewrites three parallel single bonds as one triple
 * bond.
 */
#ifndef ZELKA_SKELETON_TRIPLE_BOND_MAKER_H
#define ZELKA_SKELETON_TRIPLE_BOND_MAKER_H

#include <tuple>

#include "skeleton/BondMakerResult.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class TripleBondMaker
   {
   public:
      typedef std::tuple<EdgeStamp, EdgeStamp, EdgeStamp> Lines;

      // Snapshots the skeleton's average bond length.
      explicit TripleBondMaker(Skeleton& s);
      virtual ~TripleBondMaker();

      // The lines ordered by length, longest first.  Lines an earlier maker
      // removed are dropped; when some are gone, the survivors are handed
      // back whole (at most two: three survivors are made a triple bond).
      BondMakerResult operator()(const Lines& lines);
      // For three edges that are in the graph now.
      BondMakerResult operator()(const std::tuple<Edge, Edge, Edge>& lines);

   private:
      // count 3 when all three lines still have both end vertices.
      BondMakerResult _validateVertices() const;

      EdgeStamp _A, _B, _C;
      const EdgeStamp _null;
      Vertex _a1, _a2, _b1, _b2, _c1, _c2;
      Skeleton& _s;
      SkeletonGraph& _g;
      double _avg;
   };
}

#endif
