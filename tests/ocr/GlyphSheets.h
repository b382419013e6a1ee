/*
 * GlyphSheets.h — the glyph pictures written by the glyph table generator.
 *
 * tests/data/ocr/glyphs_<face>_<cap>.png holds the 64 glyphs of a built-in
 * font's face (A-Z, a-z, 0-9, plus, minus) rendered at a cap height of
 * <cap> pixels, anti-aliased, in a grid of 8 x 8 equal cells.  A sheet is
 * binarized like the pipeline's default configuration (level 200) and each
 * cell's largest component becomes the glyph's segment.
 */
#ifndef ZELKA_TESTS_OCR_GLYPH_SHEETS_H
#define ZELKA_TESTS_OCR_GLYPH_SHEETS_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "image/Image.h"
#include "io/ImageFiles.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

namespace zelka_test
{
   struct GlyphFace
   {
      const char* tag;
      int fontId;
   };

   const GlyphFace GLYPH_FACES[3] = {{"sans", 0}, {"sansbold", 1}, {"serif", 2}};
   const int GLYPH_SHEET_CAPS[] = {12, 16, 20, 30, 45, 60};

   typedef std::vector<std::unique_ptr<zelka::Segment> > GlyphSheet;

   inline std::string glyphSheetPath(const char* tag, int cap)
   {
      return std::string(ZELKA_TEST_DATA_DIR) + "/ocr/glyphs_" + tag + "_" + std::to_string(cap) + ".png";
   }

   inline void loadGlyphSheet(const char* tag, int cap, GlyphSheet& out, int level = 200)
   {
      using namespace zelka;
      Image sheet;
      ImageFiles::loadImageFromFile(sheet, glyphSheetPath(tag, cap).c_str());
      const int cellW = sheet.getWidth() / 8, cellH = sheet.getHeight() / 8;
      out.clear();
      for (int g = 0; g < 64; g++)
      {
         Image cell(cellW, cellH);
         const int ox = (g % 8) * cellW, oy = (g / 8) * cellH;
         for (int y = 0; y < cellH; y++)
            for (int x = 0; x < cellW; x++)
               cell.getByte(x, y) = sheet.getByte(ox + x, oy + y) < level ? 0 : 255;
         std::deque<Segment*> parts;
         Segmentator::segmentate(cell, parts, 3, 0);
         Segment* best = nullptr;
         double bestInk = -1;
         for (Segment* s : parts)
         {
            double ink = s->density() * s->getWidth() * s->getHeight();
            if (ink > bestInk)
            {
               bestInk = ink;
               best = s;
            }
         }
         for (Segment* s : parts)
            if (s != best)
               delete s;
         out.emplace_back(best);
      }
   }
}

#endif
