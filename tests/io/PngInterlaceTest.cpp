// Interlaced PNGs are assembled by the loader itself, pass by pass: every
// size (passes left empty by narrow or short pictures included) and every
// sample layout must decode to exactly the pixels of the same picture
// stored plainly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <png.h>

#include "PngWriter.h"
#include "core/Exception.h"
#include "image/Image.h"
#include "io/Png.h"
#include "io/Scanner.h"

using namespace zelka;

namespace
{
   struct Layout
   {
      const char* name;
      int colorType, bitDepth, channels;
   };

   // Random samples in the given layout; the same seed gives the same rows.
   std::string encode(const Layout& l, int w, int h, bool interlace, unsigned seed)
   {
      zelka_test::PngPicture p;
      p.width = w;
      p.height = h;
      p.colorType = l.colorType;
      p.bitDepth = l.bitDepth;
      p.interlace = interlace;
      if (l.colorType == PNG_COLOR_TYPE_PALETTE)
         p.palette = {{255, 255, 255}, {0, 0, 0}, {200, 30, 30}, {10, 200, 90}};
      p.rows.resize(h);
      const int bitsPerRow = w * l.channels * l.bitDepth;
      for (auto& r : p.rows)
      {
         r.resize((bitsPerRow + 7) / 8);
         for (auto& b : r)
         {
            seed = seed * 1103515245u + 12345u;
            b = (unsigned char)(seed >> 16);
         }
         if (l.colorType == PNG_COLOR_TYPE_PALETTE)
            for (auto& b : r)
               b &= 0x33;   // indices 0-3 of the 4-entry palette at bit depth 4
      }
      return zelka_test::encodePng(p);
   }

   void decode(const std::string& bytes, Image& img)
   {
      BufferScanner s(bytes);
      PngLoader loader(s);
      img.clear();
      loader.loadImage(img);
   }
}

TEST(PngInterlace, EverySizeAndLayoutDecodesLikeThePlainPicture)
{
   const Layout layouts[] = {
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 1},           {"grey 1", PNG_COLOR_TYPE_GRAY, 1, 1},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, 1},           {"grey 16", PNG_COLOR_TYPE_GRAY, 16, 1},
      {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2}, {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, 1},
      {"rgb", PNG_COLOR_TYPE_RGB, 8, 3},               {"rgba 16", PNG_COLOR_TYPE_RGBA, 16, 4},
   };
   const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {5, 3}, {8, 8}, {9, 7}, {17, 33}, {64, 3}};
   for (const Layout& l : layouts)
      for (const auto& wh : sizes)
      {
         SCOPED_TRACE(std::string(l.name) + " " + std::to_string(wh[0]) + "x" + std::to_string(wh[1]));
         const unsigned seed = (unsigned)(wh[0] * 131 + wh[1]);
         Image plain, interlaced;
         decode(encode(l, wh[0], wh[1], false, seed), plain);
         decode(encode(l, wh[0], wh[1], true, seed), interlaced);
         ASSERT_EQ(interlaced.getWidth(), wh[0]);
         ASSERT_EQ(interlaced.getHeight(), wh[1]);
         int differ = 0;
         for (int i = 0; i < wh[0] * wh[1]; i++)
            differ += plain[i] != interlaced[i];
         EXPECT_EQ(differ, 0);
      }
}

TEST(PngInterlace, CutShortFailsAndLeavesNoPicture)
{
   const Layout grey = {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 1};
   const std::string whole = encode(grey, 40, 40, true, 5);
   Image img;
   EXPECT_THROW(decode(whole.substr(0, whole.size() / 2), img), Exception);
   EXPECT_FALSE(img.isInit());
   decode(whole, img);
   EXPECT_EQ(img.getWidth(), 40);
}
