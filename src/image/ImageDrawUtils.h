/*
 * ImageDrawUtils.h — raster drawing: circles, line segments, thick lines.
 *
 * Circles and segments are rasterized through a plot callback, so one
 * rasterization both paints pictures (through _imagePlot) and walks the
 * pixels of a shape for callers that probe a picture instead.  The routines
 * ignore the callback's result.
 */
#ifndef ZELKA_IMAGE_IMAGE_DRAW_UTILS_H
#define ZELKA_IMAGE_IMAGE_DRAW_UTILS_H

#include "image/Image.h"
#include "core/Vec2d.h"

namespace zelka
{
   class ImageDrawUtils
   {
   public:
      // (x, y, colour, data); data is handed through unchanged.
      typedef bool (*PlotFunction)(int x, int y, int colour, void* data);

      // Midpoint circle of radius r around (cx, cy); every point is plotted
      // once.  A negative radius draws nothing.
      static void putCircle(int cx, int cy, int r, unsigned char colour, void* data, PlotFunction plot);
      static void putCircle(Image& image, int cx, int cy, int r, unsigned char colour);

      // Bresenham segment from p1 to p2 on truncated coordinates, plotted in
      // order from p1.  A segment with a coordinate that is not finite or
      // beyond +-2^30 draws nothing.
      static void putLineSegment(const Vec2d& p1, const Vec2d& p2, int colour, void* data, PlotFunction plot);
      static void putLineSegment(Image& image, const Vec2d& p1, const Vec2d& p2, unsigned char colour);

      // Paints every pixel with |x cos(theta) + y sin(theta) - rho| <
      // thickness: an open band around the line in normal form.
      static void putLine(Image& image, double theta, double rho, double thickness, unsigned char colour);

      // data is an Image*: sets (x, y) to colour and returns true when the
      // point lies inside the picture, returns false otherwise.
      // NullPointerException for a null data pointer.
      static bool _imagePlot(int x, int y, int colour, void* data);

   private:
      static void _plot4points(int cx, int cy, int x, int y, int colour, void* data, PlotFunction plot);
      static void _plot8points(int cx, int cy, int x, int y, int colour, void* data, PlotFunction plot);
   };
}

#endif
