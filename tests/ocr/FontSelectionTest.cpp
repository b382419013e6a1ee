/*
 * FontSelectionTest.cpp — the choice between the serif font and Arial.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "GlyphSheets.h"
#include "ocr/FontSelection.h"
#include "ocr/FontTables.h"

using namespace zelka;

namespace
{
   // Arial's glyph 'A' is at distance 0 from its own table row only.
   bool isArial(const Font& font)
   {
      SymbolFeatures a;
      a.descriptors.assign(font_tables::ARIAL[0], font_tables::ARIAL[0] + font_tables::VALUES);
      a.innerContoursCount = -1;
      double err = 1;
      font.findBest(a, 0, 1, &err);
      return err == 0;
   }

   bool isSerif(const Font& font)
   {
      SymbolFeatures a;
      a.descriptors.assign(font_tables::SERIF[0], font_tables::SERIF[0] + font_tables::VALUES);
      a.innerContoursCount = -1;
      double err = 1;
      font.findBest(a, 0, 1, &err);
      return err == 0;
   }

   std::deque<Segment*> capitals(zelka_test::GlyphSheet& sheet)
   {
      std::deque<Segment*> out;
      for (int g = 0; g < 26; g++)
         out.push_back(sheet[g].get());
      return out;
   }

   // The glyph at the top-left of a white w x h picture: same outline.
   std::unique_ptr<Segment> padded(const Segment& glyph, int w, int h)
   {
      std::unique_ptr<Segment> s(new Segment());
      s->init(w, h);
      s->fillWhite();
      for (int y = 0; y < glyph.getHeight(); y++)
         for (int x = 0; x < glyph.getWidth(); x++)
            s->getByte(x, y) = glyph[x + y * glyph.getWidth()];
      return s;
   }
}

TEST(FontSelection, PicksTheFaceTheCapitalsWereSetIn)
{
   for (int cap : {16, 20, 30})
   {
      SCOPED_TRACE(cap);
      zelka_test::GlyphSheet sans, serif;
      zelka_test::loadGlyphSheet("sans", cap, sans);
      zelka_test::loadGlyphSheet("serif", cap, serif);
      EXPECT_TRUE(isArial(*selectFont(capitals(sans))));
      EXPECT_TRUE(isSerif(*selectFont(capitals(serif))));
   }
}

TEST(FontSelection, NothingMeasuredMeansSerif)
{
   std::deque<Segment*> none;
   EXPECT_TRUE(isSerif(*selectFont(none)));

   // Only wide symbols: all skipped, the tie goes to the serif font.
   zelka_test::GlyphSheet sans;
   zelka_test::loadGlyphSheet("sans", 20, sans);
   std::unique_ptr<Segment> wide = padded(*sans[0], 3 * sans[0]->getHeight(), sans[0]->getHeight());
   std::deque<Segment*> wides = {wide.get()};
   EXPECT_TRUE(isSerif(*selectFont(wides)));
}

TEST(FontSelection, SymbolsUpToRatioOnePointOneFiveAreMeasured)
{
   // A capital of the sans face, no more than 20 x 23, that Arial matches
   // better than the serif font; padded to 23 x 20 it counts, to 24 x 20 not.
   zelka_test::GlyphSheet sans;
   zelka_test::loadGlyphSheet("sans", 16, sans);
   Font arial(0), serif(2);
   const Segment* chosen = nullptr;
   for (int g = 0; g < 26 && !chosen; g++)
   {
      const Segment* s = sans[g].get();
      if (s->getWidth() > 23 || s->getHeight() > 20)
         continue;
      double da, ds;
      arial.findBest(s, 0, 26, &da);
      serif.findBest(s, 0, 26, &ds);
      if (da < ds)
         chosen = s;
   }
   ASSERT_NE(nullptr, chosen);
   std::unique_ptr<Segment> measured = padded(*chosen, 23, 20), skipped = padded(*chosen, 24, 20);
   std::deque<Segment*> one = {measured.get()};
   EXPECT_TRUE(isArial(*selectFont(one)));
   std::deque<Segment*> other = {skipped.get()};
   EXPECT_TRUE(isSerif(*selectFont(other)));
}
