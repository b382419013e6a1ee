/*
 * Binarizer.cpp — global thresholding of a greyscale picture to exactly 0 and
 * 255.
 *
 * The pixel loop compares sixteen pixels at a time where the processor has
 * SSE2 (every x86-64 one), one at a time elsewhere.  The automatic level is a histogram statistic: the grey
 * level whose pixel count is the median of the 256 counts.  In a line drawing
 * most levels are absent, so that level is an unused grey in the middle of
 * the range, which separates dark ink from light paper.
 */
#include "image/Filters.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelka
{
   Binarizer::Binarizer(Image& image, int level) : Filter(image), _level(level)
   {
      if (_level > 255)
         _level = 255;
      else if (_level < 0)
         _level = _getThreshold();
   }

   bool Binarizer::_comparePair(const std::pair<int, int>& a, const std::pair<int, int>& b)
   {
      return a.second < b.second;
   }

   int Binarizer::_getThreshold() const
   {
      const size_t n = (size_t)_image.getWidth() * _image.getHeight();
      const unsigned char* d = _image.data();
      size_t counts[256] = {0};
      for (size_t i = 0; i < n; i++)
         counts[d[i]]++;

      std::vector<std::pair<int, int> > pairs(256);
      for (int v = 0; v < 256; v++)
         pairs[v] = std::make_pair(v, (int)std::min<size_t>(counts[v], 0x7fffffff));
      // Stable: levels of equal count stay in ascending level order.
      std::stable_sort(pairs.begin(), pairs.end(), _comparePair);
      return pairs[128].first;
   }

   void Binarizer::apply()
   {
      // _level is 0..255 here: below it ink (0), from it on paper (255).
      const unsigned char level = (unsigned char)_level;
      const size_t n = (size_t)_image.getWidth() * _image.getHeight();
      unsigned char* d = _image.data();
      size_t i = 0;
#if defined(__SSE2__)
      // max(v, level) == v exactly when v >= level: all ones (255) there.
      const __m128i lv = _mm_set1_epi8((char)level);
      for (; i + 16 <= n; i += 16)
      {
         const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
         _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_cmpeq_epi8(_mm_max_epu8(v, lv), v));
      }
#endif
      for (; i < n; i++)
         d[i] = d[i] < level ? 0 : 255;
   }

   int Binarizer::otsuLevel(const Image& image)
   {
      const size_t n = (size_t)image.getWidth() * image.getHeight();
      const unsigned char* d = image.data();
      double counts[256] = {0};
      for (size_t i = 0; i < n; i++)
         counts[d[i]]++;
      double total = 0, sum = 0;
      for (int v = 0; v < 256; v++)
      {
         total += counts[v];
         sum += v * counts[v];
      }
      // Class "ink" holds the levels below t; the first t of the best
      // variance wins, so a two-level picture splits half way between.
      double inkCount = 0, inkSum = 0, best = -1;
      int first = -1, last = -1;
      for (int t = 1; t < 256; t++)
      {
         inkCount += counts[t - 1];
         inkSum += (t - 1) * counts[t - 1];
         const double paperCount = total - inkCount;
         if (inkCount == 0 || paperCount == 0)
            continue;
         const double diff = inkSum / inkCount - (sum - inkSum) / paperCount;
         const double between = inkCount * paperCount * diff * diff;
         if (between > best * (1 + 1e-12))
         {
            best = between;
            first = last = t;
         }
         else if (between >= best * (1 - 1e-12))
            last = t;
      }
      return first < 0 ? 128 : (first + last) / 2;
   }

   double Binarizer::greyShare(const Image& image)
   {
      const size_t n = (size_t)image.getWidth() * image.getHeight();
      const unsigned char* d = image.data();
      size_t dark = 0, grey = 0;
      for (size_t i = 0; i < n; i++)
      {
         dark += d[i] < 224;
         grey += d[i] >= 32 && d[i] < 224;
      }
      return dark == 0 ? 0.0 : (double)grey / (double)dark;
   }
}
