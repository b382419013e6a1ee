/*
 * GraphicsDetector.cpp — line pieces from thinned graphics.
 *
 * detect() thins a copy of the picture to one-pixel curves (ThinFilter2),
 * cuts the curves at their junctions (_decorner), labels the remaining
 * 8-connected curves with one shared label vector, traces each curve pixel
 * by pixel (_extractPolygon) and simplifies the trace into straight pieces
 * (Approximator).
 *
 * Junction removal is a single raster sweep: a pixel with more than two
 * black neighbours when it is visited is whitened at once, so later windows
 * see the change and a junction loses only as many pixels as needed.
 * Whitening never adds neighbours, so after the sweep every black pixel has
 * at most two: the curves are simple paths and loops, which the tracer walks
 * without choices.  Every step looks at one 3 x 3 window and the label
 * vector is shared by all components, so the work is linear in the picture
 * size (more precisely, in the summed box areas of the curves, which is what
 * cutting them out as segments costs anyway).  The sweeps look for black
 * pixels a word of eight at a time, since thinned graphics are mostly white.
 */
#include "vectorization/GraphicsDetector.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "image/Thinning.h"
#include "segmentation/Segmentator.h"
#include "vectorization/Approximator.h"

namespace zelka
{
   namespace
   {
      // First index in [from, to) whose pixel is 0, or `to`.  Thinned
      // graphics are mostly white, so rows are read a word at a time.
      inline int nextBlack(const unsigned char* d, int from, int to)
      {
         const uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
         while (from + 8 <= to)
         {
            uint64_t v;
            memcpy(&v, d + from, 8);
            if ((v - ones) & ~v & highs)  // some byte is zero
               break;
            from += 8;
         }
         while (from < to && d[from] != 0)
            from++;
         return from;
      }

      // Black pixels in the 3 x 3 window around (x, y), clipped to the
      // picture, the centre included.
      int blackInWindow(const unsigned char* d, int w, int h, int x, int y)
      {
         const int x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < w ? x + 1 : w - 1;
         const int y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < h ? y + 1 : h - 1;
         int count = 0;
         for (int j = y0; j <= y1; j++)
            for (int i = x0; i <= x1; i++)
               if (d[i + j * w] == 0)
                  count++;
         return count;
      }
   }

   void GraphicsDetector::_decorner(Image& img) const
   {
      const int w = img.getWidth(), h = img.getHeight();
      unsigned char* d = img.data();
      for (int y = 0; y < h; y++)
      {
         unsigned char* row = d + (long)y * w;
         for (int x = nextBlack(row, 0, w); x < w; x = nextBlack(row, x + 1, w))
            if (blackInWindow(d, w, h, x, y) > 3)
               row[x] = 255;
      }
      if (_debug)
         _debug->picture("decornered.png", img);
   }

   void GraphicsDetector::_extractPolygon(const Segment& seg, std::vector<Vec2d>& polyline) const
   {
      const int w = seg.getWidth(), h = seg.getHeight();
      if ((long)w * h <= 1)
         return;
      const unsigned char* d = seg.data();

      // Start: the last end point met before the sweep stops at the end of
      // a row whose last black pixel is an end point; a loop has no end
      // point and starts at its first pixel.
      int start = -1, c = 0;
      bool closed = true;
      for (int y = 0; y < h; y++)
      {
         const unsigned char* row = d + (long)y * w;
         for (int x = nextBlack(row, 0, w); x < w; x = nextBlack(row, x + 1, w))
         {
            if (start < 0)
               start = x + y * w;
            c = blackInWindow(d, w, h, x, y);
            if (c == 2)
            {
               start = x + y * w;
               closed = false;
            }
         }
         if (c == 2)
            break;
      }
      if (start < 0)
         return;

      long black = 0;
      for (int y = 0; y < h; y++)
      {
         const unsigned char* row = d + (long)y * w;
         for (int x = nextBlack(row, 0, w); x < w; x = nextBlack(row, x + 1, w))
            black++;
      }

      std::vector<Vec2d> points;
      int prev = -1, cur = start;
      for (;;)
      {
         const int cx = cur % w, cy = cur / w;
         points.push_back(Vec2d(cx, cy));
         int next = -1;
         const int x0 = cx > 0 ? cx - 1 : 0, x1 = cx + 1 < w ? cx + 1 : w - 1;
         const int y0 = cy > 0 ? cy - 1 : 0, y1 = cy + 1 < h ? cy + 1 : h - 1;
         for (int j = y0; j <= y1; j++)
            for (int i = x0; i <= x1; i++)
            {
               const int k = i + j * w;
               if (d[k] == 0 && k != cur && k != prev)
                  next = k;
            }
         if (next < 0)
            break;
         if (closed && next == start)
         {
            points.push_back(points.front());
            break;
         }
         // A junction-free curve visits each pixel once; a segment with
         // junctions could otherwise circle for ever.
         if ((long)points.size() >= black)
            break;
         prev = cur;
         cur = next;
      }
      if (points.size() < 2)
         return;

      Approximator::apply(points, polyline);
      for (Vec2d& p : polyline)
         p.add(Vec2d(seg.getX(), seg.getY()));
   }

   void GraphicsDetector::detect(const Image& img, std::vector<Vec2d>& lines) const
   {
      Image thin;
      thin.copy(img);
      if (_log)
         _log->mark();
      ThinFilter2 filter(thin);
      filter.apply();
      if (_log)
         _log->print(true, "Thinning");

      _decorner(thin);

      const int w = thin.getWidth(), h = thin.getHeight();
      std::vector<unsigned char> labels((size_t)w * h, 0);
      std::vector<Vec2d> polyline;
      for (int y = 0; y < h; y++)
         for (int x = nextBlack(thin.data() + (long)y * w, 0, w); x < w;
              x = nextBlack(thin.data() + (long)y * w, x + 1, w))
         {
            const size_t i = (size_t)y * w + x;
            if (labels[i] != 0)
               continue;
            std::unique_ptr<Segment> seg(new Segment());
            seg->getX() = x;
            seg->getY() = y;
            Segmentator::_walkSegment(thin, labels, seg.get(), 3, 0);
            polyline.clear();
            _extractPolygon(*seg, polyline);
            for (size_t k = 0; k + 1 < polyline.size(); k++)
            {
               lines.push_back(polyline[k]);
               lines.push_back(polyline[k + 1]);
            }
         }
   }
}
