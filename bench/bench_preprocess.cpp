/*
 * bench_preprocess — times the preprocessing stages on a large synthetic
 * drawing: binarization, segmentation into 8-connected components, thinning
 * of the whole picture, and (optionally) the separation into symbols and
 * graphics and the wide-window super-segmentation.
 *
 * The drawing is a grid of tiles, each with a hexagonal ring, substituent
 * bonds, a double bond and a block-letter label, drawn in dark grey on light
 * grey paper with a little noise.
 *
 *   bench_preprocess [size] [--separate] [--super]
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "api/SessionManager.h"
#include "image/Filters.h"
#include "image/Image.h"
#include "image/Thinning.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"
#include "segmentation/Separator.h"

using namespace zelka;

namespace
{
   // Ink at 40 lies well below the level 200 given to Binarizer, and the paper made by makeDrawing
   // lies above it.
   const unsigned char INK = 40;

   double secondsSince(std::chrono::steady_clock::time_point t0)
   {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
   }

   // Inks every pixel whose distance to the segment is at most `half`. The bounding box is clipped
   // to the picture first, so the ends may lie outside it.
   void thickSegment(Image& img, double ax, double ay, double bx, double by, double half)
   {
      const int x0 = std::max(0, (int)std::floor(std::min(ax, bx) - half));
      const int x1 = std::min(img.getWidth() - 1, (int)std::ceil(std::max(ax, bx) + half));
      const int y0 = std::max(0, (int)std::floor(std::min(ay, by) - half));
      const int y1 = std::min(img.getHeight() - 1, (int)std::ceil(std::max(ay, by) + half));
      // The lower bound avoids a division by zero when both ends coincide; the result is then a
      // disc.
      const double dx = bx - ax, dy = by - ay, len2 = std::max(1e-9, dx * dx + dy * dy);
      for (int y = y0; y <= y1; y++)
         for (int x = x0; x <= x1; x++)
         {
            double t = ((x - ax) * dx + (y - ay) * dy) / len2;
            // Clamping picks the nearest end for pixels beyond the segment, which rounds the caps.
            // For (10,10) to (20,10) with half 2, pixel (22,10) has t = 1.2, cut to 1, and
            // distance 2, so it is inked; (22,11) has squared distance 5, above 4, and stays
            // paper.
            t = std::max(0.0, std::min(1.0, t));
            const double ex = x - ax - t * dx, ey = y - ay - t * dy;
            if (ex * ex + ey * ey <= half * half)
               img[x + y * img.getWidth()] = INK;
         }
   }

   // Enlarges a 5 x 7 pattern so that each '#' becomes a square of `scale` pixels. Nothing is
   // clipped here: the caller must make sure that 5 * scale by 7 * scale pixels from (x0, y0) lie
   // inside the picture.
   void blockLetter(Image& img, const char* const* art, int x0, int y0, int scale)
   {
      for (int r = 0; r < 7; r++)
         for (int c = 0; c < 5; c++)
            if (art[r][c] == '#')
               for (int y = 0; y < scale; y++)
                  for (int x = 0; x < scale; x++)
                     img[x0 + c * scale + x + (y0 + r * scale + y) * img.getWidth()] = INK;
   }

   const char* const LETTER_O[7] = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
   const char* const LETTER_H[7] = {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
   const char* const LETTER_N[7] = {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"};

   // All positions are fractions of the tile, while line widths are fixed in pixels. For a tile of
   // 200 at the origin the ring is centred on (70, 100) with radius 40, and its corners lie at 30
   // degrees plus multiples of 60.
   void drawTile(Image& img, int tx, int ty, int tile)
   {
      const double cx = tx + tile * 0.35, cy = ty + tile * 0.5, r = tile * 0.2;
      const double half = 2.0;
      double px[6], py[6];
      for (int i = 0; i < 6; i++)
      {
         const double a = 3.14159265358979323846 / 3 * i + 3.14159265358979323846 / 6;
         px[i] = cx + r * std::cos(a);
         py[i] = cy + r * std::sin(a);
      }
      for (int i = 0; i < 6; i++)
         thickSegment(img, px[i], py[i], px[(i + 1) % 6], py[(i + 1) % 6], half);
      // The inner line of a double bond.
      thickSegment(img, cx + (px[0] - cx) * 0.8, cy + (py[0] - cy) * 0.8, cx + (px[1] - cx) * 0.8,
                   cy + (py[1] - cy) * 0.8, half);
      // A substituent bond ending in an OH label.
      const double ex = px[5] + r * 0.8, ey = py[5] - r * 0.45;
      thickSegment(img, px[5], py[5], ex, ey, half);
      const int scale = std::max(1, tile / 50);
      // Starts the label 6 pixels right of the bond's end and centres its seven rows on that end.
      // In a tile of 200 at the origin the bond ends near (136.6, 62) and scale is 4, so the label
      // starts at (142, 48).
      const int lx = (int)(ex + 6), ly = (int)(ey - 3.5 * scale);
      // Two letters of five columns and a gap of one make 11 columns. The label is left out unless
      // it fits the tile, since blockLetter does not clip; in the example it ends at 142 + 44 =
      // 186, below 200.
      if (lx + 11 * scale < tx + tile && ly + 7 * scale < ty + tile && ly >= ty)
      {
         blockLetter(img, LETTER_O, lx, ly, scale);
         blockLetter(img, LETTER_H, lx + 6 * scale, ly, scale);
      }
      // A vertical double bond and a nitrogen label.
      const double vx = tx + tile * 0.1, vy = ty + tile * 0.2;
      thickSegment(img, vx, vy, vx, vy + tile * 0.3, 1.5);
      thickSegment(img, vx + 8, vy, vx + 8, vy + tile * 0.3, 1.5);
      blockLetter(img, LETTER_N, (int)(tx + tile * 0.05), (int)(ty + tile * 0.75), scale);
   }

   void makeDrawing(Image& img, int size)
   {
      img.clear();
      img.init(size, size);
      // A fixed seed gives the same paper on every run, so timings compare like with like.
      unsigned seed = 2024;
      for (int i = 0; i < size * size; i++)
      {
         seed = seed * 1103515245u + 12345u;
         // Takes the noise from the upper bits because the low bits of such a generator repeat
         // after short periods. Paper values run from 228 to 243.
         img[i] = (unsigned char)(228 + (seed >> 16) % 16);
      }
      const int tile = 200;
      // Only whole tiles are drawn: size 4000 gives 20 x 20 of them, 4100 the same with a blank
      // margin, and a size below 200 gives noise alone.
      for (int ty = 0; ty + tile <= size; ty += tile)
         for (int tx = 0; tx + tile <= size; tx += tile)
            drawTile(img, tx, ty, tile);
   }

   // Deletes the segments and empties the deque, so that it can be filled again without keeping
   // dangling pointers.
   void release(std::deque<Segment*>& segments)
   {
      for (Segment* s : segments)
         delete s;
      segments.clear();
   }
}

int main(int argc, char** argv)
{
   int size = 4000;
   bool separate = false, super = false;
   // Any argument other than the two flags is taken as the size; text that is not a number counts
   // as 0 and is raised to 16.
   for (int i = 1; i < argc; i++)
   {
      if (!strcmp(argv[i], "--separate"))
         separate = true;
      else if (!strcmp(argv[i], "--super"))
         super = true;
      else
         size = std::max(16, atoi(argv[i]));
   }

   Image img;
   makeDrawing(img, size);
   std::printf("picture %d x %d, %.1f Mpixel\n", size, size, size * (double)size / 1e6);

   auto t0 = std::chrono::steady_clock::now();
   {
      // The binarized img is the input of every later stage, so this must run first.
      Binarizer bin(img, 200);
      bin.apply();
   }
   std::printf("binarize (level 200):        %8.3f s   ink %.2f%%\n", secondsSince(t0), 100 * img.density());

   std::deque<Segment*> segments;
   t0 = std::chrono::steady_clock::now();
   Segmentator::segmentate(img, segments, 3, 0);
   std::printf("segment (window 3):          %8.3f s   %zu components\n", secondsSince(t0), segments.size());

   if (separate)
   {
      // The session is set up before the clock restarts, which keeps its cost out of the
      // separation time.
      SessionManager::getInstance()->setSID(SessionManager::getInstance()->allocSID());
      std::deque<Segment*> symbols, graphics;
      t0 = std::chrono::steady_clock::now();
      Separator sep(segments, img);
      sep.firstSeparation(symbols, graphics);
      std::printf("separate:                    %8.3f s   %zu symbols, %zu graphics, cap height %d\n",
                  secondsSince(t0), symbols.size(), graphics.size(),
                  getSettings()["CapitalHeight"].intValue);
   }
   // Must follow the separation, which works on these segments, and precede the wide-window run,
   // which reuses the deque.
   release(segments);

   if (super)
   {
      t0 = std::chrono::steady_clock::now();
      Segmentator::segmentate(img, segments, 40, 0);
      std::printf("super-segment (window 40):   %8.3f s   %zu components\n", secondsSince(t0), segments.size());
      release(segments);
   }

   Image thin;
   // Thinning works on a copy, made before the clock starts so that copying is not timed.
   thin.copy(img);
   t0 = std::chrono::steady_clock::now();
   ThinFilter2 filter(thin);
   filter.apply();
   std::printf("thin (whole picture):        %8.3f s   %d passes, ink %.2f%%\n", secondsSince(t0),
               filter.getPassCount(), 100 * thin.density());
   return 0;
}
