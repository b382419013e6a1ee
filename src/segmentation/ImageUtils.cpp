/*
 * ImageUtils.cpp (segmentation) — placing segments into pictures and the
 * shape tests that look at one segment:
 *
 *   putSegment, cutSegment     copy a segment into / erase it from a picture
 *   testSlashLine              one straight slanted stroke?  (thin, then count
 *                              the ink a band around either diagonal would
 *                              erase and see what is left)
 *   testVertHorLine            one-pixel vertical or horizontal stroke?
 *   findCornerRect, testPlus   white staircase rectangles at the box corners;
 *                              a plus sign leaves its four corners white
 *   testMinus                  flat solid bar shorter than a capital
 *   testSmallMinus             a superscript minus of few pixels
 *
 * Segments hold ink 0 on white 255.  The PNG file functions of ImageUtils
 * live in io/.
 */
#include "segmentation/ImageUtils.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Constants.h"
#include "image/ImageDrawUtils.h"
#include "image/Thinning.h"
#include "segmentation/Segment.h"

namespace zelka
{
   namespace
   {
      // Calls f(imageIndex, segmentIndex) for every segment pixel that lands
      // inside the picture.
      template <typename F> void forEachOverlap(const Image& image, const Segment& segment, F f)
      {
         const int iw = image.getWidth(), ih = image.getHeight();
         const int sw = segment.getWidth(), sh = segment.getHeight();
         const int sx = segment.getX(), sy = segment.getY();
         const int x0 = sx < 0 ? -sx : 0, x1 = sx + sw > iw ? iw - sx : sw;
         const int y0 = sy < 0 ? -sy : 0, y1 = sy + sh > ih ? ih - sy : sh;
         for (int y = y0; y < y1; y++)
         {
            const long irow = (long)(y + sy) * iw + sx;
            const long srow = (long)y * sw;
            for (int x = x0; x < x1; x++)
               f(irow + x, srow + x);
         }
      }

      const double SLASH_LEFT_SHARE = 0.56;

      // Ink of the thinned segment, and how much of it lies inside each of
      // the two diagonal bands.  A band pixel is one that
      // ImageDrawUtils::putLine(theta, rho, thickness) would paint (the same
      // expression, evaluated the same way), so erasing the band and counting
      // what is left gives ink - inBand.
      struct BandInk
      {
         size_t ink = 0;
         size_t inBand[2] = {0, 0};
      };

      BandInk countBandInk(const Image& thinned, const double theta[2], const double rho[2], double thickness)
      {
         BandInk r;
         const int w = thinned.getWidth(), h = thinned.getHeight();
         const double c[2] = {std::cos(theta[0]), std::cos(theta[1])};
         const double s[2] = {std::sin(theta[0]), std::sin(theta[1])};
         for (int y = 0; y < h; y++)
         {
            const unsigned char* row = thinned.data() + (long)y * w;
            const double ys[2] = {y * s[0], y * s[1]};
            int x = 0;
            while (x < w)
            {
               // Thinned strokes leave long white runs: skip them by words.
               uint64_t word;
               if (x + 8 <= w && (memcpy(&word, row + x, 8), word == ~(uint64_t)0))
               {
                  x += 8;
                  continue;
               }
               if (row[x] == 0)
               {
                  r.ink++;
                  for (int k = 0; k < 2; k++)
                     if (std::fabs(x * c[k] + ys[k] - rho[k]) < thickness)
                        r.inBand[k]++;
               }
               x++;
            }
         }
         return r;
      }

      // Share of the thinned ink left after erasing a band, with the
      // densities computed as Image::density() computes them; no ink at all
      // is no stroke.
      bool bandTakesStroke(const Image& thinned, size_t ink, size_t inBand)
      {
         const double n = (double)((size_t)thinned.getWidth() * thinned.getHeight());
         const double before = ink == 0 ? 0.0 : (double)ink / n;
         const double after = ink == 0 ? 0.0 : (double)(ink - inBand) / n;
         return before > 0 && after / before < SLASH_LEFT_SHARE;
      }
   }

   void ImageUtils::putSegment(Image& image, const Segment& segment, bool ontoWhiteOnly)
   {
      unsigned char* d = image.data();
      const unsigned char* s = segment.data();
      if (ontoWhiteOnly)
         forEachOverlap(image, segment, [&](long i, long j) {
            if (d[i] == 255)
               d[i] = s[j];
         });
      else
         forEachOverlap(image, segment, [&](long i, long j) { d[i] = s[j]; });
   }

   void ImageUtils::cutSegment(Image& image, const Segment& segment)
   {
      unsigned char* d = image.data();
      const unsigned char* s = segment.data();
      forEachOverlap(image, segment, [&](long i, long j) {
         if (s[j] == 0 && d[i] == 0)
            d[i] = 255;
      });
   }

   bool ImageUtils::testSlashLine(Segment& segment, double* angle, double thickness)
   {
      if (!segment.isInit())
         return false;
      const int w = segment.getWidth(), h = segment.getHeight();

      // Both diagonals are tried on one thinned copy: the thinning does not
      // depend on the band.
      Image thinned;
      thinned.copy(segment);
      ThinFilter2(thinned).apply();

      // Normal of the diagonal from the top-left to the bottom-right corner,
      // then that of the diagonal from the bottom-left to the top-right.
      const double theta = std::atan2((double)h, (double)w) + PI / 2;
      const double mirrored = -theta;
      const double thetas[2] = {theta, mirrored};
      const double rhos[2] = {0.0, std::cos(mirrored) * w};
      const BandInk counts = countBandInk(thinned, thetas, rhos, thickness);

      if (bandTakesStroke(thinned, counts.ink, counts.inBand[0]))
      {
         if (angle)
            *angle = theta;
         return true;
      }
      const bool result = bandTakesStroke(thinned, counts.ink, counts.inBand[1]);
      if (angle)
         *angle = mirrored;
      return result;
   }

   bool ImageUtils::testVertHorLine(Segment& segment, int& direction)
   {
      direction = 0;
      if (!segment.isInit())
         return false;
      Image copy;
      copy.copy(segment);
      ThinFilter2 thin(copy);
      thin.apply();
      copy.crop();
      const int w = copy.getWidth(), h = copy.getHeight();
      if (w <= 1 && w < h)
      {
         direction = -1;
         return true;
      }
      if (h <= 1 && h < w)
      {
         direction = 1;
         return true;
      }
      return false;
   }

   int ImageUtils::findCornerRect(const Segment& segment, bool fromBottom, bool fromRight, bool wide,
                                  int& width, int& height)
   {
      const int W = segment.getWidth(), H = segment.getHeight();
      const unsigned char* d = segment.data();
      width = height = 0;
      int best = 0;

      // Scans from the bottom stop short of row 0.
      const int firstRow = fromBottom ? H - 1 : 0;
      const int rowEnd = fromBottom ? 0 : H;
      const int rowStep = fromBottom ? -1 : 1;
      const int firstCol = fromRight ? W - 1 : 0;
      const int colStep = fromRight ? -1 : 1;
      // The limit column is never scanned; ink found in a row pulls it in.
      int limit = fromRight ? 0 : W;

      int k = 0;
      for (int row = firstRow; row != rowEnd; row += rowStep)
      {
         k++;
         const unsigned char* r = d + (long)row * W;
         // The staircase ends at the first row inked in column 0, whichever
         // side the scan starts from.
         if (r[0] != 255)
            break;
         int j = 0;
         for (int col = firstCol; fromRight ? col > limit : col < limit; col += colStep)
         {
            j++;
            if (r[col] != 255)
            {
               limit = col;
               break;
            }
            int candidate = 0;
            if (!wide)
            {
               if (j > k)
                  break;
               candidate = j * k;
            }
            else if (j >= k)
               candidate = j * k;
            if (candidate > best)
            {
               best = candidate;
               width = j;
               height = k;
            }
         }
      }
      return best;
   }

   bool ImageUtils::testPlus(const Segment& segment)
   {
      const long area = (long)segment.getWidth() * segment.getHeight();
      if (area == 0)
         return false;
      int w, h;
      const long sum = (long)findCornerRect(segment, false, false, false, w, h) +
                       findCornerRect(segment, false, true, false, w, h) +
                       findCornerRect(segment, true, false, false, w, h) +
                       findCornerRect(segment, true, true, false, w, h);
      return (double)sum / area > 0.55;
   }

   bool ImageUtils::testMinus(const Segment& segment, int capHeight)
   {
      const int w = segment.getWidth(), h = segment.getHeight();
      if (w == 0 || h == 0)
         return false;
      return (double)h / w < 0.33 && segment.density() > 0.95 && w < 0.75 * capHeight;
   }

   bool ImageUtils::testSmallMinus(const Segment& segment, int capHeight)
   {
      const int w = segment.getWidth(), h = segment.getHeight();
      if (w < 3 || h == 0)
         return false;
      return w >= 1.4 * h && segment.density() >= 0.8 && w >= 0.12 * capHeight && w <= 0.5 * capHeight;
   }
}
