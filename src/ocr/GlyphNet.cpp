/*
 * GlyphNet.cpp — inference of the glyph network in plain C++.
 *
 * The normalisation must stay operation for operation the one of
 * tools/glyph_classifier/train.py, which made the training data: each
 * output pixel is the share of ink among SUB x SUB point samples taken with
 * nearest-neighbour lookup in the segment.
 */
#include "ocr/GlyphClassifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "ocr/GlyphNetWeights.h"

namespace zelka
{
   namespace
   {
      const int N = GlyphNet::SIDE;
      const double FIT = 28.0;
      const int SUB = 4;

// The fuzzing build traces every branch for coverage; in the network's
// arithmetic loops that only slows each glyph a hundredfold and tells the
// fuzzer nothing about the input, so they are left untraced.
#if defined(__clang__)
#define ZELKA_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define ZELKA_UNTRACED
#endif

      // 3 x 3 convolution with zero padding, then ReLU and 2 x 2 max
      // pooling: in [cin][n][n] to out [cout][n/2][n/2].
      ZELKA_UNTRACED void convReluPool(const float* in, int cin, int n, const float* w, const float* b, int cout, float* out)
      {
         std::vector<float> plane((size_t)n * n);
         const int h = n / 2;
         for (int o = 0; o < cout; o++)
         {
            std::fill(plane.begin(), plane.end(), b[o]);
            for (int c = 0; c < cin; c++)
            {
               const float* k = w + ((size_t)o * cin + c) * 9;
               const float* src = in + (size_t)c * n * n;
               for (int y = 0; y < n; y++)
               {
                  float* row = plane.data() + (size_t)y * n;
                  for (int dy = -1; dy <= 1; dy++)
                  {
                     const int sy = y + dy;
                     if (sy < 0 || sy >= n)
                        continue;
                     const float* s = src + (size_t)sy * n;
                     const float k0 = k[(dy + 1) * 3], k1 = k[(dy + 1) * 3 + 1], k2 = k[(dy + 1) * 3 + 2];
                     row[0] += k1 * s[0] + k2 * s[1];
                     for (int x = 1; x + 1 < n; x++)
                        row[x] += k0 * s[x - 1] + k1 * s[x] + k2 * s[x + 1];
                     row[n - 1] += k0 * s[n - 2] + k1 * s[n - 1];
                  }
               }
            }
            float* dst = out + (size_t)o * h * h;
            for (int y = 0; y < h; y++)
               for (int x = 0; x < h; x++)
               {
                  const float* p = plane.data() + (size_t)(2 * y) * n + 2 * x;
                  const float m = std::max(std::max(p[0], p[1]), std::max(p[n], p[n + 1]));
                  dst[(size_t)y * h + x] = std::max(0.0f, m);
               }
         }
      }

      ZELKA_UNTRACED void dense(const float* in, int nin, const float* w, const float* b, int nout, float* out, bool relu)
      {
         for (int o = 0; o < nout; o++)
         {
            float s = b[o];
            const float* row = w + (size_t)o * nin;
            for (int i = 0; i < nin; i++)
               s += row[i] * in[i];
            out[o] = relu ? std::max(0.0f, s) : s;
         }
      }
   }

   const std::string& GlyphNet::classes()
   {
      static const std::string names(glyph_net::CLASSES, glyph_net::CLASS_COUNT);
      return names;
   }

   ZELKA_UNTRACED void GlyphNet::normalise(const Image& segment, float* input)
   {
      std::fill(input, input + N * N, 0.0f);
      const int w = segment.getWidth(), h = segment.getHeight();
      if (w <= 0 || h <= 0)
         return;
      const double s = FIT / std::max(w, h);
      const double ox = (N - w * s) / 2.0;
      const double oy = (N - h * s) / 2.0;
      int px[N * SUB], py[N * SUB];
      for (int i = 0; i < N * SUB; i++)
      {
         const double off = ((i % SUB) + 0.5) / SUB;
         px[i] = (int)std::floor(((i / SUB) + off - ox) / s);
         py[i] = (int)std::floor(((i / SUB) + off - oy) / s);
      }
      for (int y = 0; y < N * SUB; y++)
      {
         if (py[y] < 0 || py[y] >= h)
            continue;
         const unsigned char* row = segment.data() + (size_t)py[y] * w;
         float* out = input + (size_t)(y / SUB) * N;
         for (int x = 0; x < N * SUB; x++)
            if (px[x] >= 0 && px[x] < w && row[px[x]] == 0)
               out[x / SUB] += 1.0f;
      }
      for (int i = 0; i < N * N; i++)
         input[i] /= (float)(SUB * SUB);
   }

   void GlyphNet::forward(const float* input, std::vector<float>& probabilities)
   {
      using namespace glyph_net;
      float a1[8 * 16 * 16], a2[12 * 8 * 8], a3[24 * 4 * 4], f1[64];
      convReluPool(input, 1, 32, CONV1_W, CONV1_B, 8, a1);
      convReluPool(a1, 8, 16, CONV2_W, CONV2_B, 12, a2);
      convReluPool(a2, 12, 8, CONV3_W, CONV3_B, 24, a3);
      dense(a3, 24 * 16, FC1_W, FC1_B, 64, f1, true);
      probabilities.assign(CLASS_COUNT, 0.0f);
      dense(f1, 64, FC2_W, FC2_B, CLASS_COUNT, probabilities.data(), false);
      const float top = *std::max_element(probabilities.begin(), probabilities.end());
      double sum = 0;
      for (float& p : probabilities)
      {
         p = std::exp(p - top);
         sum += p;
      }
      for (float& p : probabilities)
         p = (float)(p / sum);
   }

   namespace
   {
      // The label reader asks about the same pieces many times (each
      // reading of a label, each split it tries, each reading again by
      // chemistry), and the network is most of its time.  The answer depends
      // only on the pixels, so it is kept per thread under them; bounded so
      // that a picture of endless pieces cannot grow it without end.
      struct AnswerCache
      {
         static const size_t MAX_BYTES = 8u << 20;
         std::unordered_map<std::string, std::vector<GlyphScore> > answers;
         size_t bytes = 0;
      };

      std::string pixelKey(const Segment& segment)
      {
         const int w = segment.getWidth(), h = segment.getHeight();
         std::string key((const char*)&w, sizeof w);
         key.append((const char*)&h, sizeof h);
         key.append((const char*)segment.data(), (size_t)w * h);
         return key;
      }
   }

   std::vector<GlyphScore> GlyphNet::classify(const Segment& segment) const
   {
      if (segment.getWidth() <= 0 || segment.getHeight() <= 0)
         return {};
      thread_local AnswerCache cache;
      std::string key = pixelKey(segment);
      const auto known = cache.answers.find(key);
      if (known != cache.answers.end())
         return known->second;
      std::vector<GlyphScore> out = compute(segment);
      const size_t size = key.size() + out.size() * sizeof(GlyphScore);
      if (cache.bytes + size > AnswerCache::MAX_BYTES)
      {
         cache.answers.clear();
         cache.bytes = 0;
      }
      cache.bytes += size;
      cache.answers.emplace(std::move(key), out);
      return out;
   }

   std::vector<GlyphScore> GlyphNet::compute(const Segment& segment)
   {
      std::vector<GlyphScore> out;
      float input[N * N];
      normalise(segment, input);
      bool ink = false;
      for (float v : input)
         ink = ink || v > 0;
      if (!ink)
         return out;
      std::vector<float> p;
      forward(input, p);
      const std::string& names = classes();
      out.reserve(p.size());
      for (size_t i = 0; i < p.size(); i++)
         out.push_back(GlyphScore{names[i], p[i]});
      std::stable_sort(out.begin(), out.end(),
                       [](const GlyphScore& a, const GlyphScore& b) { return a.score > b.score; });
      return out;
   }
}
