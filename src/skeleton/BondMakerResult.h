/*
 * BondMakerResult.h — what a double or triple bond maker hands back to the
 * multiple-bond search.
 */
#ifndef ZELKA_SKELETON_BOND_MAKER_RESULT_H
#define ZELKA_SKELETON_BOND_MAKER_RESULT_H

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
}

#endif
