/*
 * GlyphSeparationTest.cpp — components moved between symbols and graphics
 * by a scripted classifier's verdicts, and the capital height it gives
 * when the separator found none.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedClassifier.h"
#include "ocr/GlyphClassifier.h"
#include "recognition/GlyphSeparation.h"

using namespace zelka;

namespace
{
   using zelka_test::ScriptedClassifier;

   class GlyphSeparation : public testing::Test
   {
   protected:
      Segment* piece(int w, int h, char answer, double score, int x = 0)
      {
         pieces.emplace_back(new Segment());
         Segment* s = pieces.back().get();
         s->init(w, h);
         s->getX() = x;
         s->fillWhite();
         fake.script[s] = {{answer, score}, {'?', 1 - score}};
         return s;
      }
      std::vector<std::unique_ptr<Segment> > pieces;
      ScriptedClassifier fake;
   };
}

TEST_F(GlyphSeparation, ConfidentVerdictsMoveComponents)
{
   const int cap = 20;
   Segment* n = piece(16, 20, 'N', 0.99);         // a letter the size test lost
   Segment* unsure = piece(16, 20, 'N', 0.6);     // not sure enough
   Segment* zigzag = piece(16, 20, 'W', 0.99);    // bonds draw that shape
   Segment* far = piece(16, 20, 'N', 0.99, 100);  // too far from any symbol
   Segment* tall = piece(16, 40, 'H', 0.99);      // no letter of this height
   Segment* wide = piece(40, 20, 'H', 0.99);      // nor of this width
   Segment* bondSymbol = piece(12, 18, glyph::BOND, 0.98);
   Segment* ringSymbol = piece(12, 18, glyph::RING, 0.5);
   Segment* h = piece(14, 20, 'H', 0.99);
   SegmentDeque symbols = {h, bondSymbol, ringSymbol};
   SegmentDeque graphics = {n, unsure, zigzag, far, tall, wide};

   const GlyphSeparationCounts moved = separateByGlyphs(symbols, graphics, cap, fake);
   EXPECT_EQ(moved.toSymbols, 1);
   EXPECT_EQ(moved.toGraphics, 1);
   EXPECT_EQ(moved.capHeight, cap);
   EXPECT_EQ(symbols, (SegmentDeque{h, ringSymbol, n}));
   EXPECT_EQ(graphics, (SegmentDeque{unsure, zigzag, far, tall, wide, bondSymbol}));
}

TEST_F(GlyphSeparation, WithoutACapitalHeightConfidentCapitalsGiveOne)
{
   // N and S say 22 and 24; an O (a ring circle could be one), a small
   // speck and an unsure H say nothing.
   Segment* n = piece(18, 22, 'N', 0.99);
   Segment* s = piece(16, 24, 'S', 0.98);
   Segment* bigN = piece(20, 26, 'N', 0.99);
   Segment* o = piece(60, 60, 'O', 0.99);
   Segment* speck = piece(5, 6, 'H', 0.99);
   Segment* unsure = piece(18, 22, 'H', 0.9);
   SegmentDeque symbols;
   SegmentDeque graphics = {n, s, bigN, o, speck, unsure};
   const GlyphSeparationCounts moved = separateByGlyphs(symbols, graphics, -1, fake);
   EXPECT_EQ(moved.capHeight, 24);
   EXPECT_EQ(symbols, (SegmentDeque{n, s, bigN}));

   // Nothing that reads as such a capital: no height, nothing moves.
   SegmentDeque none;
   SegmentDeque onlyGraphics = {o, speck, unsure};
   EXPECT_EQ(separateByGlyphs(none, onlyGraphics, -1, fake).capHeight, -1);
   EXPECT_TRUE(none.empty());
   EXPECT_EQ(onlyGraphics.size(), 3u);
}
