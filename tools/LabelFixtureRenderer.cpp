/*
 * LabelFixtureRenderer.cpp — writes the atom-label pictures the label
 * combiner and reader tests read (PNG files in tests/data/ocr/labels/).
 *
 * Each label is typeset with FreeType from a small markup, the way
 * structure-drawing programs set atom labels: capitals and small letters
 * at the label size on one baseline, subscripts and superscripts at 0.7 of
 * that size, shifted down by 0.3 or up by 0.5 capital heights, and an
 * optional second line at 0.7 of the size one capital height lower.  The
 * glyphs are anti-aliased and composed by darkest-wins into a grey picture
 * with a white margin; the tests binarize it like the pipeline does.
 *
 * Markup: a plain character is set on the baseline; "_c" sets c as a
 * subscript, "^c" as a superscript; "|c" sets c on the second line, below
 * the middle of the previous character.  '-' is set as the minus sign
 * U+2212, which drawing programs use for negative charges (the hyphen is
 * much shorter).
 *
 * Usage:
 *   label_fixture_renderer OUT_DIR SANS.ttf SERIF.ttf
 *       writes OUT_DIR/<name>_<face>_<cap>.png for every fixture below.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/ImageFiles.h"

#include "FreeTypeFace.h"

using namespace zelka;

namespace
{
   const double SMALL_SCALE = 0.7;
   const double SUBSCRIPT_DROP = 0.3;   // capital heights below the baseline
   const double SUPERSCRIPT_RISE = 0.5; // capital heights above it
   const double SECOND_LINE_DROP = 1.0;
   const int MARGIN = 4;
   const unsigned long MINUS_SIGN = 0x2212;

   struct Fixture
   {
      const char* name;
      const char* markup;
   };

   const Fixture FIXTURES[] = {
      {"ch3", "CH_3"},       {"oh", "OH"},         {"ho", "HO"},     {"nh2", "NH_2"},
      {"cf3", "CF_3"},       {"cl", "Cl"},         {"na", "Na"},     {"nplus", "N^+"},
      {"13ch3", "^1^3CH_3"}, {"nh_2below", "NH|2"}, {"ominus", "O^-"}, {"h3c", "H_3C"},
   };

   // Capital heights per face.  The serif tables confuse a small serif H
   // with K below about 26 pixels, which is the font's business, not the
   // label reader's.
   const int SANS_CAPS[] = {20, 30};
   const int SERIF_CAPS[] = {26, 30};

   enum Role
   {
      NORMAL,
      SUBSCRIPT,
      SUPERSCRIPT,
      SECOND_LINE
   };

   typedef zelka_tools::FreeTypeFace Face;

   struct Placed
   {
      std::vector<unsigned char> coverage;
      int width, rows, left, top; // top-left pixel in canvas coordinates
   };

   void typeset(Face& face, const std::string& markup, int cap, Image& out)
   {
      std::vector<Placed> placed;
      double pen = 0;            // x of the main line's pen
      double lastMiddle = 0;     // x of the middle of the previous character
      const double baseline = 0; // y of the main baseline

      for (size_t i = 0; i < markup.size(); i++)
      {
         Role role = NORMAL;
         if ((markup[i] == '_' || markup[i] == '^' || markup[i] == '|') && i + 1 < markup.size())
         {
            role = markup[i] == '_' ? SUBSCRIPT : markup[i] == '^' ? SUPERSCRIPT : SECOND_LINE;
            i++;
         }
         const double size = role == NORMAL ? cap : cap * SMALL_SCALE;
         double glyphBaseline = baseline;
         if (role == SUBSCRIPT)
            glyphBaseline += SUBSCRIPT_DROP * cap;
         else if (role == SUPERSCRIPT)
            glyphBaseline -= SUPERSCRIPT_RISE * cap;
         else if (role == SECOND_LINE)
            glyphBaseline += SECOND_LINE_DROP * cap;

         const unsigned long code = markup[i] == '-' ? MINUS_SIGN : (unsigned char)markup[i];
         FT_GlyphSlot slot = face.render(code, size);
         const FT_Bitmap& bm = slot->bitmap;
         const double advance = slot->advance.x / 64.0;
         const double origin = role == SECOND_LINE ? lastMiddle - advance / 2 : pen;

         Placed p;
         p.width = (int)bm.width;
         p.rows = (int)bm.rows;
         p.left = (int)lround(origin) + slot->bitmap_left;
         p.top = (int)lround(glyphBaseline) - slot->bitmap_top;
         for (int y = 0; y < p.rows; y++)
            for (int x = 0; x < p.width; x++)
               p.coverage.push_back(bm.buffer[y * bm.pitch + x]);
         placed.push_back(p);

         if (role != SECOND_LINE)
         {
            lastMiddle = pen + advance / 2;
            pen += advance;
         }
      }

      int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
      for (const Placed& p : placed)
      {
         x0 = std::min(x0, p.left);
         y0 = std::min(y0, p.top);
         x1 = std::max(x1, p.left + p.width);
         y1 = std::max(y1, p.top + p.rows);
      }
      out.clear();
      out.init(x1 - x0 + 2 * MARGIN, y1 - y0 + 2 * MARGIN);
      out.fillWhite();
      for (const Placed& p : placed)
         for (int y = 0; y < p.rows; y++)
            for (int x = 0; x < p.width; x++)
            {
               unsigned char& px = out.getByte(p.left - x0 + MARGIN + x, p.top - y0 + MARGIN + y);
               const unsigned char v = (unsigned char)(255 - p.coverage[y * p.width + x]);
               px = std::min(px, v);
            }
   }
}

int main(int argc, char** argv)
{
   if (argc != 4)
   {
      fprintf(stderr, "usage: %s OUT_DIR SANS.ttf SERIF.ttf\n", argv[0]);
      return 2;
   }
   FT_Library lib;
   if (FT_Init_FreeType(&lib) != 0)
   {
      fprintf(stderr, "cannot initialise FreeType\n");
      return 1;
   }
   int status = 0;
   try
   {
      const char* tags[2] = {"sans", "serif"};
      for (int f = 0; f < 2; f++)
      {
         Face face(lib, argv[2 + f]);
         for (const Fixture& fx : FIXTURES)
            for (int cap : f == 0 ? SANS_CAPS : SERIF_CAPS)
            {
               Image img;
               typeset(face, fx.markup, cap, img);
               const std::string path = std::string(argv[1]) + "/" + fx.name + "_" + tags[f] + "_" +
                                        std::to_string(cap) + ".png";
               ImageFiles::saveImageToFile(img, path.c_str());
               printf("%s\n", path.c_str());
            }
      }
   }
   catch (const std::exception& e)
   {
      fprintf(stderr, "%s\n", e.what());
      status = 1;
   }
   FT_Done_FreeType(lib);
   return status;
}
