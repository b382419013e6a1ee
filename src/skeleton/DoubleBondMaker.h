/*
 * DoubleBondMaker.h — rewrites a pair of parallel single bonds as one
 * double bond.
 */
#ifndef ZELKA_SKELETON_DOUBLE_BOND_MAKER_H
#define ZELKA_SKELETON_DOUBLE_BOND_MAKER_H

#include <utility>

#include "skeleton/BondMakerResult.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class DoubleBondMaker
   {
   public:
      // Snapshots the skeleton's average bond length.
      explicit DoubleBondMaker(Skeleton& s);
      virtual ~DoubleBondMaker();

      // first: the longer line.  The stamps may denote edges and vertices
      // that an earlier maker removed; such lines are dropped or, when the
      // partner is gone, the surviving line is handed back whole.
      BondMakerResult operator()(const std::pair<EdgeStamp, EdgeStamp>& lines);
      // For two edges that are in the graph now.
      BondMakerResult operator()(const std::pair<Edge, Edge>& lines);

   private:
      BondMakerResult _validateVertices() const;
      void _disconnect(Vertex a, Vertex b);
      BondMakerResult _simple();
      BondMakerResult _hard();
      // The vertex that holds `end` of the new double bond end - other: an
      // existing vertex close enough, or `end` itself.
      Vertex _joinNewEnd(Vertex end, Vertex other);

      bool _isLine(const Edge& e) const;

      const EdgeStamp _null;
      EdgeStamp _A, _B;
      Bond _bondA, _bondB;
      Vertex _a1, _a2, _b1, _b2;
      Vec2d _pa1, _pa2, _pb1, _pb2;
      Skeleton& _s;
      SkeletonGraph& _g;
      double _avg;
   };
}

#endif
