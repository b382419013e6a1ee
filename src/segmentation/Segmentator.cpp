/*
 * Segmentator.cpp — breadth-first growth of one component.
 *
 * The member list doubles as the first-in first-out queue: members are
 * appended as they join and taken from the front, so every pixel is looked at
 * once by the scan and once per neighbouring member.
 */
#include "segmentation/Segmentator.h"

#include <cstring>

namespace zelka
{
   void Segmentator::_walkSegment(const Image& img, std::vector<int>& labels, Segment* seg,
                                  int window, unsigned char colour)
   {
      const int w = img.getWidth(), h = img.getHeight();
      const int half = window / 2;
      const int sx = seg->getX(), sy = seg->getY();
      if (sx < 0 || sy < 0 || sx >= w || sy >= h)
         return;

      std::vector<int> members;
      members.push_back(sx + sy * w);
      labels[(size_t)sx + (size_t)sy * w] = 1;
      int minX = sx, maxX = sx, minY = sy, maxY = sy;

      for (size_t head = 0; head < members.size(); head++)
      {
         const int idx = members[head];
         const int cx = idx % w, cy = idx / w;
         const int y0 = cy - half < 0 ? 0 : cy - half;
         const int y1 = cy + half >= h ? h - 1 : cy + half;
         const int x0 = cx - half < 0 ? 0 : cx - half;
         const int x1 = cx + half >= w ? w - 1 : cx + half;
         for (int y = y0; y <= y1; y++)
         {
            const int row = y * w;
            for (int x = x0; x <= x1; x++)
            {
               const int j = row + x;
               if (j == idx || labels[j] != 0 || img[j] != colour)
                  continue;
               labels[j] = 1;
               members.push_back(j);
               if (x < minX) minX = x;
               if (x > maxX) maxX = x;
               if (y < minY) minY = y;
               if (y > maxY) maxY = y;
            }
         }
      }

      seg->clear();
      const int bw = maxX - minX + 1, bh = maxY - minY + 1;
      seg->init(bw, bh);
      seg->fillWhite();
      seg->getX() = minX;
      seg->getY() = minY;
      unsigned char* d = seg->data();
      for (int idx : members)
      {
         const int x = idx % w - minX, y = idx / w - minY;
         d[x + y * bw] = colour == 255 ? 0 : img[idx];
      }
   }
}
