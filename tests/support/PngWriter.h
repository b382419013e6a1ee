/*
 * PngWriter.h — PNG files written through libpng, so that a test's picture
 * is exactly the layout it names (colour type, bit depth, palette,
 * transparency, interlacing).
 *
 *   PngPicture p;  p.width = ...; p.rows = {...};   rows packed as libpng
 *   std::string bytes = encodePng(p);               expects them
 */
#ifndef ZELKA_TESTS_PNG_WRITER_H
#define ZELKA_TESTS_PNG_WRITER_H

#include <csetjmp>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

namespace zelka_test
{
   struct PngPicture
   {
      int width = 1, height = 1;
      int colorType = PNG_COLOR_TYPE_GRAY;
      int bitDepth = 8;
      std::vector<std::vector<unsigned char> > rows;   // packed as libpng expects
      std::vector<png_color> palette;
      std::vector<unsigned char> trnsAlpha;            // palette tRNS
      bool greyTrns = false;
      int greyTrnsValue = 0;
      bool interlace = false;
   };

   inline void appendPngData(png_structp png, png_bytep data, png_size_t len)
   {
      static_cast<std::string*>(png_get_io_ptr(png))->append((const char*)data, len);
   }

   // The PNG file of `p`; a failure of libpng fails the test and gives "".
   inline std::string encodePng(const PngPicture& p)
   {
      std::string out;
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      if (setjmp(png_jmpbuf(png)))
      {
         png_destroy_write_struct(&png, &info);
         ADD_FAILURE() << "fixture encoding failed";
         return std::string();
      }
      png_set_write_fn(png, &out, appendPngData, nullptr);
      png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType,
                   p.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      if (!p.palette.empty())
         png_set_PLTE(png, info, p.palette.data(), (int)p.palette.size());
      if (!p.trnsAlpha.empty())
         png_set_tRNS(png, info, p.trnsAlpha.data(), (int)p.trnsAlpha.size(), nullptr);
      if (p.greyTrns)
      {
         png_color_16 c = {};
         c.gray = (png_uint_16)p.greyTrnsValue;
         png_set_tRNS(png, info, nullptr, 0, &c);
      }
      png_write_info(png, info);
      std::vector<png_bytep> rows;
      for (const auto& r : p.rows)
         rows.push_back(const_cast<png_bytep>(r.data()));
      png_write_image(png, rows.data());
      png_write_end(png, nullptr);
      png_destroy_write_struct(&png, &info);
      return out;
   }
}

#endif
