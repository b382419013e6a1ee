/*
 * Segmentator.cpp — breadth-first growth of one component.
 *
 * The member list doubles as the first-in first-out queue: members are
 * appended as they join and taken from the front, so every pixel is looked at
 * once by the scan and once per neighbouring member.
 */
#include "segmentation/Segmentator.h"

#include <cstdint>
#include <cstring>

namespace zelka
{
   namespace
   {
      // Growth of one component from a seed already taken: every untaken
      // pixel of the colour in the window around a member joins, in raster
      // order within the window.  `marks` tells the first untaken pixel of
      // a row in columns [x, last] (or last + 1) and takes a pixel.
      template <typename Marks>
      void grow(Marks& marks, int w, int h, int window, int sx, int sy, std::vector<int>& members,
                int& minX, int& minY, int& maxX, int& maxY)
      {
         const int half = window / 2;
         members.push_back(sx + sy * w);
         minX = maxX = sx;
         minY = maxY = sy;
         for (size_t head = 0; head < members.size(); head++)
         {
            const int idx = members[head];
            const int cx = idx % w, cy = idx / w;
            const int y0 = cy - half < 0 ? 0 : cy - half;
            const int y1 = cy + half >= h ? h - 1 : cy + half;
            const int x0 = cx - half < 0 ? 0 : cx - half;
            const int x1 = cx + half >= w ? w - 1 : cx + half;
            for (int y = y0; y <= y1; y++)
               for (int x = marks.next(y, x0, x1); x <= x1; x = marks.next(y, x + 1, x1))
               {
                  marks.take(y, x);
                  members.push_back(x + y * w);
                  if (x < minX) minX = x;
                  if (x > maxX) maxX = x;
                  if (y < minY) minY = y;
                  if (y > maxY) maxY = y;
               }
         }
      }

      // A caller's label per pixel (0 = not taken), tested pixel by pixel.
      template <typename Label>
      class LabelMarks
      {
      public:
         LabelMarks(const Image& img, std::vector<Label>& labels, unsigned char colour)
            : _img(img), _labels(labels), _w(img.getWidth()), _colour(colour)
         {
         }

         int next(int y, int x, int last) const
         {
            const int row = y * _w;
            for (; x <= last; x++)
               if (_labels[row + x] == 0 && _img[row + x] == _colour)
                  return x;
            return last + 1;
         }

         void take(int y, int x) { _labels[y * _w + x] = 1; }

      private:
         const Image& _img;
         std::vector<Label>& _labels;
         int _w;
         unsigned char _colour;
      };

      // One bit per pixel, set while the pixel has the colour and is not
      // yet taken.  The first such pixel of a row at or after x is found a
      // word of 64 columns at a time, and a search stops at the end of the
      // window it serves, so a lookup costs about window / 64 words.
      class UntakenBits
      {
      public:
         UntakenBits(const Image& img, unsigned char colour)
            : _words((img.getWidth() + 63) / 64), _bits((size_t)_words * img.getHeight(), 0)
         {
            const int w = img.getWidth();
            for (int y = 0; y < img.getHeight(); y++)
            {
               uint64_t* row = &_bits[(size_t)y * _words];
               const unsigned char* px = img.data() + (size_t)y * w;
               for (int x = 0; x < w; x++)
                  row[x >> 6] |= (uint64_t)(px[x] == colour) << (x & 63);
            }
         }

         // First untaken pixel of row y in columns [x, last], or last + 1.
         int next(int y, int x, int last) const
         {
            if (x > last)
               return last + 1;
            const uint64_t* row = &_bits[(size_t)y * _words];
            int word = x >> 6;
            uint64_t v = row[word] & (~(uint64_t)0 << (x & 63));
            const int lastWord = last >> 6;
            while (v == 0)
            {
               if (++word > lastWord)
                  return last + 1;
               v = row[word];
            }
            const int found = (word << 6) + __builtin_ctzll(v);
            return found <= last ? found : last + 1;
         }

         void take(int y, int x) { _bits[(size_t)y * _words + (x >> 6)] &= ~((uint64_t)1 << (x & 63)); }

      private:
         int _words;
         std::vector<uint64_t> _bits;
      };
   }

   template <typename Label>
   void Segmentator::_walk(const Image& img, std::vector<Label>& labels, Segment* seg, int window,
                           unsigned char colour)
   {
      const int w = img.getWidth(), h = img.getHeight();
      const int sx = seg->getX(), sy = seg->getY();
      if (sx < 0 || sy < 0 || sx >= w || sy >= h)
         return;

      LabelMarks<Label> marks(img, labels, colour);
      marks.take(sy, sx);
      std::vector<int> members;
      int minX, minY, maxX, maxY;
      grow(marks, w, h, window, sx, sy, members, minX, minY, maxX, maxY);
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

   void Segmentator::segmentate(const Image& img, std::vector<std::unique_ptr<Segment> >& out, int window,
                                unsigned char colour)
   {
      out.clear();
      _segmentate(img, out, window, colour);
   }

   void Segmentator::_segmentate(const Image& img, std::vector<std::unique_ptr<Segment> >& out, int window,
                                 unsigned char colour)
   {
      const int w = img.getWidth(), h = img.getHeight();
      if (w <= 0 || h <= 0)
         return;
      UntakenBits links(img, colour);
      std::vector<int> members;
      for (int sy = 0; sy < h; sy++)
         for (int sx = links.next(sy, 0, w - 1); sx < w; sx = links.next(sy, sx + 1, w - 1))
         {
            out.push_back(std::unique_ptr<Segment>(new Segment()));
            Segment* seg = out.back().get();
            members.clear();
            links.take(sy, sx);
            int minX, minY, maxX, maxY;
            grow(links, w, h, window, sx, sy, members, minX, minY, maxX, maxY);
            _fill(img, members, seg, minX, minY, maxX, maxY, colour);
         }
   }
}
