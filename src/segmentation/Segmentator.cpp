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
   template <typename Label>
   void Segmentator::_walk(const Image& img, std::vector<Label>& labels, Segment* seg, int window,
                           unsigned char colour)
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

      _fill(img, members, seg, minX, minY, maxX, maxY, colour);
   }

   void Segmentator::_walkSegment(const Image& img, std::vector<int>& labels, Segment* seg,
                                  int window, unsigned char colour)
   {
      _walk(img, labels, seg, window, colour);
   }

   void Segmentator::_walkSegment(const Image& img, std::vector<unsigned char>& labels, Segment* seg,
                                  int window, unsigned char colour)
   {
      _walk(img, labels, seg, window, colour);
   }

   void Segmentator::_fill(const Image& img, const std::vector<int>& members, Segment* seg, int minX, int minY,
                           int maxX, int maxY, unsigned char colour)
   {
      const int w = img.getWidth();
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

   void Segmentator::_segmentate(const Image& img, std::vector<Segment*>& out, int window, unsigned char colour)
   {
      const int w = img.getWidth(), h = img.getHeight();
      if (w <= 0 || h <= 0)
         return;
      if (window > 3)
      {
         _segmentateWide(img, out, window, colour);
         return;
      }
      // One byte per pixel: a label is only "taken or not".
      std::vector<unsigned char> labels((size_t)w * h, 0);
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
         {
            size_t i = (size_t)y * w + x;
            if (img[(int)i] == colour && labels[i] == 0)
            {
               Segment* s = new Segment();
               s->getX() = x;
               s->getY() = y;
               out.push_back(s);
               _walkSegment(img, labels, s, window, colour);
            }
         }
   }

   namespace
   {
      // Per row, link[x] leads to the first unlabelled pixel of the colour at
      // or after column x (the row's width when there is none), with path
      // halving so that chains stay short.
      class RowLinks
      {
      public:
         RowLinks(const Image& img, unsigned char colour)
            : _w(img.getWidth()), _stride(img.getWidth() + 1), _link((size_t)_stride * img.getHeight())
         {
            for (int y = 0; y < img.getHeight(); y++)
            {
               int* row = &_link[(size_t)y * _stride];
               const unsigned char* px = img.data() + (size_t)y * _w;
               row[_w] = _w;
               for (int x = _w - 1; x >= 0; x--)
                  row[x] = px[x] == colour ? x : row[x + 1];
            }
         }

         int next(int y, int x)
         {
            int* row = &_link[(size_t)y * _stride];
            while (row[x] != x)
            {
               row[x] = row[row[x]];
               x = row[x];
            }
            return x;
         }

         void take(int y, int x) { _link[(size_t)y * _stride + x] = x + 1; }

      private:
         int _w, _stride;
         std::vector<int> _link;
      };
   }

   void Segmentator::_segmentateWide(const Image& img, std::vector<Segment*>& out, int window,
                                     unsigned char colour)
   {
      const int w = img.getWidth(), h = img.getHeight();
      const int half = window / 2;
      RowLinks links(img, colour);
      std::vector<int> members;
      for (int sy = 0; sy < h; sy++)
         for (int sx = links.next(sy, 0); sx < w; sx = links.next(sy, sx + 1))
         {
            Segment* seg = new Segment();
            out.push_back(seg);
            members.clear();
            members.push_back(sx + sy * w);
            links.take(sy, sx);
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
                  for (int x = links.next(y, x0); x <= x1; x = links.next(y, x + 1))
                  {
                     links.take(y, x);
                     members.push_back(x + y * w);
                     if (x < minX) minX = x;
                     if (x > maxX) maxX = x;
                     if (y < minY) minY = y;
                     if (y > maxY) maxY = y;
                  }
            }
            _fill(img, members, seg, minX, minY, maxX, maxY, colour);
         }
   }
}
