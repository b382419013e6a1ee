/*
 * RecognitionTest.cpp — the built-in fonts recognise their own faces.
 *
 * The glyph sheets (see GlyphSheets.h) are renderings at several sizes
 * that the tables were not made from (the tables come from one size, 16
 * pixels cap height, binarized at another level).  Each glyph's segment is
 * searched over the whole index range.  Letters whose shapes differ only
 * in size (c C, o O 0, s S, v V, w W, x X, z Z, l I) cannot be told apart
 * by scale-free descriptors, so a perfect score is not expected; the rates
 * per face and size are printed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GlyphSheets.h"
#include "ocr/Font.h"
#include "ocr/FontTables.h"

using namespace zelka;

TEST(SelfRecognition, EachBuiltInFontReadsItsOwnFaceAtEverySize)
{
   const int letters = 62; // A-Z, a-z, 0-9; the signs share 'p' and 'm'
   printf("self-recognition of A-Z a-z 0-9 by findBest over glyphs 0-63\n");
   printf("%-9s", "face");
   for (int cap : zelka_test::GLYPH_SHEET_CAPS)
      printf(" %5dpx", cap);
   printf("   signs\n");
   for (const zelka_test::GlyphFace& face : zelka_test::GLYPH_FACES)
   {
      SCOPED_TRACE(face.tag);
      Font font(face.fontId);
      int total = 0, signs = 0, sheets = 0;
      printf("%-9s", face.tag);
      for (int cap : zelka_test::GLYPH_SHEET_CAPS)
      {
         SCOPED_TRACE(cap);
         zelka_test::GlyphSheet sheet;
         zelka_test::loadGlyphSheet(face.tag, cap, sheet);
         int right = 0;
         std::string misses;
         for (int g = 0; g < 64; g++)
         {
            ASSERT_NE(nullptr, sheet[g]) << "empty cell " << g;
            const char expected = font_tables::GLYPH_ORDER[g];
            const char got = font.findBest(sheet[g].get(), 0, 64, nullptr);
            if (g >= letters)
               signs += got == expected;
            else if (got == expected)
               right++;
            else
               misses += std::string(1, expected) + ">" + got + " ";
         }
         printf(" %6.1f%%", 100.0 * right / letters);
         // A majority at every size from 16 pixels on, a clear one
         // overall.  At 12 pixels serif glyphs keep too few pixels of their
         // serifs for tables made from larger renderings (which read real
         // labels far better); there 40% is the floor.
         if (cap >= 16)
            EXPECT_GT(right, letters / 2) << misses;
         else
            EXPECT_GE(right * 10, letters * 4) << misses;
         total += right;
         sheets++;
      }
      printf("   %d/%d\n", signs, 2 * sheets);
      EXPECT_GE(total, sheets * letters * 3 / 4);
   }
}
