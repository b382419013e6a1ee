/*
 * Resample.cpp — separable area-averaging and linear interpolation.
 */
#include "image/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Exception.h"

namespace zelka
{
   namespace
   {
      // The source pixels one target pixel draws from and their weights
      // (summing to 1), for every target pixel of one axis.
      struct Taps
      {
         std::vector<int> first;     // per target pixel: index into src/weight
         std::vector<int> count;
         // Entry j of src and weight belong together; target pixel i owns entries first[i] up to
         // first[i] + count[i].
         std::vector<int> src;
         std::vector<float> weight;
      };

      // The scale must be the exact ratio to / from, so that the last interval ends at the last
      // source pixel. For from = 5, to = 2 and scale 0.4, target 0 covers [0, 2.5) and gets
      // weights 0.4, 0.4, 0.2 on pixels 0 to 2; target 1 gets 0.2, 0.4, 0.4 on pixels 2 to 4.
      Taps taps(int from, int to, double scale)
      {
         Taps t;
         t.first.resize(to);
         t.count.resize(to);
         for (int i = 0; i < to; i++)
         {
            t.first[i] = (int)t.src.size();
            if (scale < 1)
            {
               // Target pixel i covers source [i / scale, (i + 1) / scale).
               const double a = i / scale, b = std::min((double)from, (i + 1) / scale);
               for (int k = (int)std::floor(a); k < (int)std::ceil(b) && k < from; k++)
               {
                  const double cover = std::min(b, k + 1.0) - std::max(a, (double)k);
                  // A source pixel sharing no length with the interval adds no tap, so no zero or
                  // negative weight is stored.
                  if (cover <= 0)
                     continue;
                  t.src.push_back(k);
                  // The interval is 1 / scale long, so multiplying the covered length by scale
                  // makes the weights sum to 1.
                  t.weight.push_back((float)(cover * scale));
               }
            }
            else
            {
               // Pixel centres: target i sits at source (i + 0.5) / scale - 0.5.
               const double x = std::max(0.0, std::min(from - 1.0, (i + 0.5) / scale - 0.5));
               // Clamping x keeps border targets on the outermost pixel. Doubling 2 pixels puts
               // target 0 at -0.25, moved to 0, and target 1 at 0.25, which mixes pixels 0 and 1
               // by 0.75 and 0.25.
               const int k = std::min(from - 1, (int)std::floor(x));
               const double f = x - k;
               t.src.push_back(k);
               t.weight.push_back((float)(1 - f));
               if (k + 1 < from && f > 0)
               {
                  t.src.push_back(k + 1);
                  t.weight.push_back((float)f);
               }
            }
            t.count[i] = (int)t.src.size() - t.first[i];
         }
         return t;
      }

      // Rounds half up, so 254.5 gives 255. The clamp comes before the cast because converting an
      // out-of-range float to a byte is undefined.
      unsigned char toByte(float v)
      {
         const float r = std::floor(v + 0.5f);
         return (unsigned char)(r < 0 ? 0 : r > 255 ? 255 : r);
      }
   }

   void resample(const Image& src, Image& dst, double scale)
   {
      // Written as a negated comparison so that NaN is rejected too.
      if (!(scale > 0) || !std::isfinite(scale))
         throw LogicException("Invalid resampling scale %g", scale);
      if (!src.isInit())
         throw LogicException("Resampling an uninitialized image");
      const int w = src.getWidth(), h = src.getHeight();
      const int tw = std::max(1, (int)std::lround(w * scale));
      const int th = std::max(1, (int)std::lround(h * scale));
      // Each axis uses the ratio of its rounded sizes, not the requested scale: 3 pixels at 0.5
      // become 2, a ratio of 2/3. An axis whose length stays the same takes the linear branch with
      // whole-pixel positions and is copied.
      const Taps tx = taps(w, tw, (double)tw / w), ty = taps(h, th, (double)th / h);

      // Rows first, into floats, then columns.
      std::vector<float> rows((size_t)tw * h);
      for (int y = 0; y < h; y++)
      {
         const unsigned char* in = src.data() + (size_t)y * w;
         float* out = rows.data() + (size_t)y * tw;
         for (int x = 0; x < tw; x++)
         {
            float v = 0;
            for (int j = tx.first[x], e = j + tx.count[x]; j < e; j++)
               v += tx.weight[j] * in[tx.src[j]];
            out[x] = v;
         }
      }
      // The source is not read after this point, so src and dst may be the same picture. init()
      // throws while a buffer is held, hence the clear() first.
      dst.clear();
      dst.init(tw, th);
      std::vector<float> line(tw);
      for (int y = 0; y < th; y++)
      {
         std::fill(line.begin(), line.end(), 0.0f);
         // Adds whole weighted rows into one line instead of walking down each column, so memory
         // is read in sequence.
         for (int j = ty.first[y], e = j + ty.count[y]; j < e; j++)
         {
            const float wgt = ty.weight[j];
            const float* in = rows.data() + (size_t)ty.src[j] * tw;
            for (int x = 0; x < tw; x++)
               line[x] += wgt * in[x];
         }
         unsigned char* out = dst.data() + (size_t)y * tw;
         for (int x = 0; x < tw; x++)
            out[x] = toByte(line[x]);
      }
   }

   namespace
   {
      // Cubic convolution weights (a = -0.5) of the four source pixels
      // around a point `f` (0..1) past the second one: sharper than linear
      // interpolation, which blurs a turned drawing's strokes and gaps.
      void cubicWeights(double f, double* w)
      {
         const double a = -0.5;
         auto k = [a](double t) {
            t = std::fabs(t);
            if (t <= 1)
               return (a + 2) * t * t * t - (a + 3) * t * t + 1;
            if (t < 2)
               return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
            return 0.0;
         };
         // The distances are f + 1, f, 1 - f and 2 - f. At f = 0 the weights are 0, 1, 0, 0; at f
         // = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625, which again sum to 1.
         for (int i = 0; i < 4; i++)
            w[i] = k(f - (i - 1));
      }
   }

   void rotate(const Image& src, Image& dst, double radians)
   {
      if (!std::isfinite(radians) || src.getWidth() <= 0 || src.getHeight() <= 0)
         throw LogicException("rotate: invalid angle or picture");
      const int w = src.getWidth(), h = src.getHeight();
      const double c = std::cos(radians), s = std::sin(radians);
      // The small subtraction absorbs rounding noise: at a quarter turn the cosine is about 6e-17
      // rather than 0, and a 100 x 50 picture would otherwise become 51 wide instead of 50.
      const int tw = (int)std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9);
      const int th = (int)std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9);
      // Built in a separate picture, since source pixels are read until the last target pixel is
      // done; this lets dst be src.
      Image out;
      out.init(std::max(1, tw), std::max(1, th));
      const double cx = w / 2.0, cy = h / 2.0, tx = out.getWidth() / 2.0, ty = out.getHeight() / 2.0;
      const unsigned char* d = src.data();
      unsigned char* o = out.data();
      for (int y = 0; y < out.getHeight(); y++)
         for (int x = 0; x < out.getWidth(); x++)
         {
            // The source point this pixel's centre comes from: turned back.
            const double dx = x + 0.5 - tx, dy = y + 0.5 - ty;
            // The half-pixel shifts convert between pixel centres and indexes. At angle 0 this
            // yields sx = x and sy = y, so the picture comes out unchanged.
            const double sx = c * dx + s * dy + cx - 0.5, sy = -s * dx + c * dy + cy - 0.5;
            const int x0 = (int)std::floor(sx), y0 = (int)std::floor(sy);
            double wx[4], wy[4];
            cubicWeights(sx - x0, wx);
            cubicWeights(sy - y0, wy);
            double v = 0;
            for (int j = 0; j < 4; j++)
            {
               const int py = y0 - 1 + j;
               double row = 0;
               for (int i = 0; i < 4; i++)
               {
                  const int px = x0 - 1 + i;
                  row += wx[i] * (px < 0 || py < 0 || px >= w || py >= h ? 255.0 : d[(long long)py * w + px]);
               }
               v += wy[j] * row;
            }
            // The negative outer weights can overshoot either end next to sharp edges, so the sum
            // is clamped before rounding.
            o[(long long)y * out.getWidth() + x] = (unsigned char)std::lround(std::max(0.0, std::min(255.0, v)));
         }
      dst.copy(out);
   }
}
