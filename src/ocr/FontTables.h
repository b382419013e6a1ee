/*
 * FontTables.h — the descriptor tables of the built-in fonts.
 *
 * One row of 50 values (a1, b1, ... a25, b25) per glyph, 64 glyphs in the
 * order of GLYPH_ORDER: A-Z, a-z, 0-9, then the plus sign (stored under
 * 'p') and the minus sign (stored under 'm').  The rows are written by the
 * glyph table generator in tools/ (target regenerate_glyph_tables) from
 * renderings of Liberation Sans, Liberation Sans Bold and Liberation Serif,
 * which stand in for Arial, Arial Bold and the serif face.
 */
#ifndef ZELKA_OCR_FONT_TABLES_H
#define ZELKA_OCR_FONT_TABLES_H

namespace zelka
{
   namespace font_tables
   {
      const int GLYPH_COUNT = 64;
      const int HARMONICS = 25;
      const int VALUES = 2 * HARMONICS;

      // Character of each row; the last two rows are the plus and minus signs.
      const char GLYPH_ORDER[GLYPH_COUNT + 1] =
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789pm";

      extern const double ARIAL[GLYPH_COUNT][VALUES];
      extern const double ARIAL_BOLD[GLYPH_COUNT][VALUES];
      extern const double SERIF[GLYPH_COUNT][VALUES];
   }
}

#endif
