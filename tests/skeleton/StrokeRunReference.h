/*
 * StrokeRunReference.h — the hashed-wedge stroke search written the plain
 * way, as a yardstick for the indexed search of HashedWedges: every
 * pair of valid candidates with the same truncated slant tests every other
 * candidate for its group, sorts the group topologically over the pairs the
 * stroke order decides, and splits its gaps into runs.  Cubic in the number
 * of candidates; for tests only.
 */
#ifndef ZELKA_TESTS_STROKE_RUN_REFERENCE_H
#define ZELKA_TESTS_STROKE_RUN_REFERENCE_H

#include <cstddef>
#include <vector>

#include "core/Vec2d.h"

namespace zelka_test
{
   struct ReferenceStroke
   {
      zelka::Vec2d center;
      double angle;
      bool valid;
   };

   // Right to left, and bottom to top within a column three pixels wide.
   inline bool referenceStrokeOrder(const ReferenceStroke& a, const ReferenceStroke& b)
   {
      int dx = (int)(a.center.x - b.center.x);
      int dy = (int)(a.center.y - b.center.y);
      if (zelka::absolute(dx) > 3)
         return a.center.x >= b.center.x;
      if (zelka::absolute(dy) > 3)
         return a.center.y > b.center.y;
      return false;
   }

   // Kahn's topological sort over the pairs the order decides: each step
   // takes the first remaining item that no remaining item precedes, or the
   // first remaining one when the answers go round in a circle.
   inline void referencePrecedenceSort(std::vector<int>& items, const std::vector<ReferenceStroke>& strokes)
   {
      const std::size_t n = items.size();
      std::vector<std::vector<std::size_t> > successors(n);
      std::vector<std::size_t> predecessors(n, 0);
      for (std::size_t i = 0; i < n; i++)
         for (std::size_t k = 0; k < n; k++)
            if (k != i && referenceStrokeOrder(strokes[items[i]], strokes[items[k]]))
            {
               successors[i].push_back(k);
               predecessors[k]++;
            }
      std::vector<bool> placed(n, false);
      std::vector<int> sorted;
      for (std::size_t step = 0; step < n; step++)
      {
         std::size_t pick = n, firstLeft = n;
         for (std::size_t i = 0; i < n && pick == n; i++)
            if (!placed[i])
            {
               if (firstLeft == n)
                  firstLeft = i;
               if (predecessors[i] == 0)
                  pick = i;
            }
         if (pick == n)
            pick = firstLeft;
         placed[pick] = true;
         sorted.push_back(items[pick]);
         for (std::size_t k : successors[pick])
            if (!placed[k])
               predecessors[k]--;
      }
      items.swap(sorted);
   }

   // Every run that makes a hashed wedge, in the order the bonds are made,
   // as candidate indices in stroke order; clears the valid flags it uses.
   inline std::vector<std::vector<int> > referenceStrokeRuns(std::vector<ReferenceStroke>& c)
   {
      std::vector<std::vector<int> > runs;
      const std::size_t n = c.size();
      for (std::size_t i = 0; i < n; i++)
         for (std::size_t j = i + 1; j < n; j++)
         {
            if (!c[i].valid || !c[j].valid)
               continue;
            if ((int)(c[i].angle - c[j].angle) != 0)
               continue;
            const zelka::Vec2d a = c[i].center, b = c[j].center;
            std::vector<int> group;
            group.push_back((int)i);
            group.push_back((int)j);
            for (std::size_t k = 0; k < n; k++)
            {
               if (k == i || k == j || !c[k].valid)
                  continue;
               const zelka::Vec2d p = c[k].center;
               bool column = zelka::absolute(a.x - b.x) <= 2 &&
                             (zelka::absolute(a.x - p.x) <= 2 || zelka::absolute(p.x - b.x) <= 2);
               bool row = zelka::absolute(a.y - b.y) <= 2 &&
                          (zelka::absolute(a.y - p.y) <= 2 || zelka::absolute(p.y - b.y) <= 2);
               bool nearLine =
                  zelka::absolute((int)((a.x - p.x) * (b.y - a.y)) - (int)((a.x - b.x) * (p.y - a.y))) <= 45;
               if (column || row || nearLine)
                  group.push_back((int)k);
            }
            if (group.size() <= 2)
               continue;
            referencePrecedenceSort(group, c);

            std::vector<double> gaps;
            for (std::size_t m = 0; m + 1 < group.size(); m++)
               gaps.push_back(zelka::Vec2d::distance(c[group[m + 1]].center, c[group[m]].center));
            for (std::size_t s = 0; s < gaps.size();)
            {
               std::size_t e = s + 1;
               while (e < gaps.size() && zelka::absolute((int)(gaps[e] - gaps[e - 1])) <= 10)
                  e++;
               double mean = 0;
               for (std::size_t m = s; m < e; m++)
                  mean += gaps[m];
               mean /= (double)(e - s);
               if (e - s >= 2 && mean <= 40 && c[group[s]].valid && c[group[e]].valid)
               {
                  runs.push_back(std::vector<int>(group.begin() + s, group.begin() + e + 1));
                  for (std::size_t m = s; m <= e; m++)
                     c[group[m]].valid = false;
               }
               s = e;
            }
         }
      return runs;
   }
}

#endif
