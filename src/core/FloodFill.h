/*
 * FloodFill.h — growing an 8-connected region of a grid from one cell.
 */
#ifndef ZELKA_CORE_FLOOD_FILL_H
#define ZELKA_CORE_FLOOD_FILL_H

#include <cstddef>
#include <utility>
#include <vector>

namespace zelka
{
   // Grows the region of a width x height grid from (seedX, seedY), breadth
   // first.  Each member, in the order it joined, is handed to member(x, y);
   // right after, each of its neighbours inside the grid (column by column
   // from the left, top to bottom within a column) that `marks` does not
   // mark yet is offered to join(x, y), and joins when that returns true.
   // The seed joins without being offered.  `marks` holds width * height
   // entries (x + width * y), non-zero for cells taken; members are marked as
   // they join and stay marked, so later fills of the same grid pass them by.
   template <typename Member, typename Join>
   void floodFill8(int width, int height, int seedX, int seedY, std::vector<unsigned char>& marks, Member member,
                   Join join)
   {
      std::vector<std::pair<int, int> > queue(1, std::make_pair(seedX, seedY));
      marks[(std::size_t)seedX + (std::size_t)width * (std::size_t)seedY] = 1;
      for (std::size_t head = 0; head < queue.size(); head++)
      {
         const int px = queue[head].first, py = queue[head].second;
         member(px, py);
         for (int x = px - 1; x <= px + 1; x++)
            for (int y = py - 1; y <= py + 1; y++)
            {
               if ((x == px && y == py) || x < 0 || y < 0 || x >= width || y >= height)
                  continue;
               unsigned char& mark = marks[(std::size_t)x + (std::size_t)width * (std::size_t)y];
               if (mark == 0 && join(x, y))
               {
                  mark = 1;
                  queue.push_back(std::make_pair(x, y));
               }
            }
      }
   }
}

#endif
