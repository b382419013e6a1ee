/*
 * BondMakerResult.h — what a double or triple bond maker hands back to the
 * multiple-bond search, and the long-line case both makers share.
 */
#ifndef ZELKA_SKELETON_BOND_MAKER_RESULT_H
#define ZELKA_SKELETON_BOND_MAKER_RESULT_H

#include <utility>

#include "skeleton/Skeleton.h"

namespace zelka
{
   // The first `count` stamps (0, 1 or 2) are single bonds the search is to
   // examine again; the others are null stamps.  A handed-back stamp may
   // denote an edge a later maker of the same search removes, so the search
   // checks it with Skeleton::isLive before use.
   struct BondMakerResult
   {
      int count;
      EdgeStamp first;
      EdgeStamp second;

      BondMakerResult() : count(0) {}
      BondMakerResult(int c, const EdgeStamp& f1, const EdgeStamp& f2)
         : count(c), first(f1), second(f2) {}
   };

   // A short stroke beside a longer line a1 - a2 marks only the stretch
   // q.first - q.second of it (the stroke's projection, q.first on a1's
   // side).  The line's own bond must already be removed: it is rebuilt as
   // the bond of `type` over the stretch and single remainders a1 - q.first
   // when cutFirst and q.second - a2 when cutSecond, which are handed back.
   // At least one end is cut; with cutFirst false the second is cut whatever
   // cutSecond says.
   BondMakerResult makeCoveredStretch(Skeleton& s, Vertex a1, Vertex a2, const std::pair<Vec2d, Vec2d>& q,
                                      bool cutFirst, bool cutSecond, BondType type);
}

#endif
