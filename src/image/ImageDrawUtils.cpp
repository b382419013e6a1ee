/*
 * ImageDrawUtils.cpp — circles by the integer midpoint method, line segments
 * by Bresenham's algorithm, and thick lines in normal form by a direct
 * distance test per pixel.
 *
 * Every point goes through the plot callback; _imagePlot skips points
 * outside the picture, so shapes may cross the border of the picture they
 * are painted into.
 */
#include "image/ImageDrawUtils.h"

#include <cmath>
#include <utility>

#include "core/Exception.h"

namespace zelka
{
   bool ImageDrawUtils::_imagePlot(int x, int y, int colour, void* data)
   {
      if (data == nullptr)
         throw NullPointerException();
      Image& image = *static_cast<Image*>(data);
      if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
         return false;
      image[x + y * image.getWidth()] = (unsigned char)colour;
      return true;
   }

   // Points on an axis are plotted once, not once per mirror image.
   void ImageDrawUtils::_plot4points(int cx, int cy, int x, int y, int colour, void* data, PlotFunction plot)
   {
      plot(cx + x, cy + y, colour, data);
      if (x != 0)
         plot(cx - x, cy + y, colour, data);
      if (y != 0)
      {
         plot(cx + x, cy - y, colour, data);
         if (x != 0)
            plot(cx - x, cy - y, colour, data);
      }
   }

   void ImageDrawUtils::_plot8points(int cx, int cy, int x, int y, int colour, void* data, PlotFunction plot)
   {
      _plot4points(cx, cy, x, y, colour, data, plot);
      if (x != y)
         _plot4points(cx, cy, y, x, colour, data, plot);
   }

   void ImageDrawUtils::putCircle(int cx, int cy, int r, unsigned char colour, void* data, PlotFunction plot)
   {
      if (r < 0)
         return;
      int error = -r, x = r, y = 0;
      while (y <= x)
      {
         _plot8points(cx, cy, x, y, colour, data, plot);
         error += 2 * y + 1;
         y++;
         if (error >= 0)
         {
            x--;
            error -= 2 * x;
         }
      }
   }

   void ImageDrawUtils::putCircle(Image& image, int cx, int cy, int r, unsigned char colour)
   {
      putCircle(cx, cy, r, colour, &image, _imagePlot);
   }

   void ImageDrawUtils::putLineSegment(const Vec2d& p1, const Vec2d& p2, int colour, void* data, PlotFunction plot)
   {
      // Beyond this the truncation to int would be undefined.
      const double LIMIT = 1073741824.0;
      for (double v : {p1.x, p1.y, p2.x, p2.y})
         if (!(std::fabs(v) < LIMIT))
            return;

      Vec2d a = p1, b = p2;
      const bool steep = std::fabs(b.y - a.y) > std::fabs(b.x - a.x);
      if (steep)
      {
         std::swap(a.x, a.y);
         std::swap(b.x, b.y);
      }
      const int dx = (int)std::fabs(b.x - a.x);
      const int dy = (int)std::fabs(b.y - a.y);
      const int ystep = b.y > a.y ? 1 : -1;
      const bool forward = a.x <= b.x;
      const int xstep = forward ? 1 : -1;
      int error = dx / 2;
      int x = (int)a.x, y = (int)a.y;
      while (forward ? x <= b.x : x >= b.x)
      {
         if (steep)
            plot(y, x, colour, data);
         else
            plot(x, y, colour, data);
         error -= dy;
         if (error < 0)
         {
            y += ystep;
            error += dx;
         }
         x += xstep;
      }
   }

   void ImageDrawUtils::putLineSegment(Image& image, const Vec2d& p1, const Vec2d& p2, unsigned char colour)
   {
      putLineSegment(p1, p2, colour, &image, _imagePlot);
   }

   void ImageDrawUtils::putLine(Image& image, double theta, double rho, double thickness, unsigned char colour)
   {
      const int w = image.getWidth(), h = image.getHeight();
      const double c = std::cos(theta), s = std::sin(theta);
      for (int y = 0; y < h; y++)
      {
         const double ys = y * s;
         unsigned char* row = image.data() + (long)y * w;
         for (int x = 0; x < w; x++)
            if (std::fabs(x * c + ys - rho) < thickness)
               row[x] = colour;
      }
   }
}
