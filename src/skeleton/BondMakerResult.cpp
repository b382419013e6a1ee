/*
 * BondMakerResult.cpp — the long-line case of the double and triple bond
 * makers: the stretch of a line that a shorter parallel stroke covers
 * becomes the multiple bond, the uncovered remainders stay single and go
 * back to the search.
 */
#include "skeleton/BondMakerResult.h"

namespace zelka
{
   BondMakerResult makeCoveredStretch(Skeleton& s, Vertex a1, Vertex a2, const std::pair<Vec2d, Vec2d>& q,
                                      bool cutFirst, bool cutSecond, BondType type)
   {
      if (cutFirst && cutSecond)
      {
         Vertex x1 = s.addVertex(q.first);
         Vertex x2 = s.addVertex(q.second);
         Edge left = s.addBond(a1, x1, BT_SINGLE);
         s.addBond(x1, x2, type);
         Edge right = s.addBond(x2, a2, BT_SINGLE);
         return BondMakerResult(2, s.stampEdge(left), s.stampEdge(right));
      }
      if (cutFirst)
      {
         Vertex x = s.addVertex(q.first);
         Edge left = s.addBond(a1, x, BT_SINGLE);
         s.addBond(x, a2, type);
         return BondMakerResult(1, s.stampEdge(left), EdgeStamp());
      }
      Vertex x = s.addVertex(q.second);
      s.addBond(a1, x, type);
      Edge right = s.addBond(x, a2, BT_SINGLE);
      return BondMakerResult(1, s.stampEdge(right), EdgeStamp());
   }
}
