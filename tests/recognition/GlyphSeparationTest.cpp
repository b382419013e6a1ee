/*
 * GlyphSeparationTest.cpp — components moved between symbols and graphics
 * by a scripted classifier's verdicts, and the capital height it gives
 * when the separator found none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedClassifier.h"
#include "ocr/GlyphClassifier.h"
#include "recognition/GlyphSeparation.h"
#include "segmentation/SegmentStore.h"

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

   // Only the pieces beside a symbol (LoneCapitalsMoveWhenSure: the others).
   GlyphSeparationParams params;
   params.loneScore = 2;
   const GlyphSeparationCounts moved = separateByGlyphs(symbols, graphics, cap, fake, params);
   EXPECT_EQ(moved.toSymbols, 1);
   EXPECT_EQ(moved.toGraphics, 1);
   EXPECT_EQ(moved.capHeight, cap);
   EXPECT_EQ(symbols, (SegmentDeque{h, ringSymbol, n}));
   EXPECT_EQ(graphics, (SegmentDeque{unsure, zigzag, far, tall, wide, bondSymbol}));
}

TEST_F(GlyphSeparation, LoneCapitalsMoveWhenSure)
{
   // A symbol H at (0, 0); the piece 100 pixels to its right, far beyond
   // the beside-a-symbol gap.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char answer;
      double score;
      int w, h;
      bool moved;
   };
   const Case cases[] = {
      {"the N of an amine among bonds", 'N', 0.9, 16, 20, true},
      {"an S, fairly sure", 'S', 0.75, 14, 21, true},
      {"the network unsure", 'N', 0.6, 16, 20, false},
      {"a zigzag reads W", 'W', 0.99, 16, 20, false},
      {"a ring corner reads V", 'V', 0.99, 16, 20, false},
      {"shorter than a capital (a bond stub)", 'N', 0.99, 16, 14, false},
      {"taller than a capital", 'N', 0.99, 16, 26, false},
      {"thin as a line", 'N', 0.99, 6, 20, false},
      {"wider than a capital", 'H', 0.99, 28, 20, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* h = piece(14, 20, 'H', 0.99);
      Segment* lone = piece(c.w, c.h, c.answer, c.score, 100);
      SegmentDeque symbols = {h};
      SegmentDeque graphics = {lone};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols.size(), c.moved ? 2u : 1u);
      EXPECT_EQ(graphics.size(), c.moved ? 0u : 1u);
   }
}

TEST_F(GlyphSeparation, ACapitalSharedWithItsLowerCaseMoves)
{
   // A serif S alone between bonds: the network shares it out between S
   // and s, whose shapes differ in size only.  At the capitals' height the
   // two count together for the S.
   const int cap = 20;
   struct Case
   {
      const char* name;
      std::vector<GlyphScore> answers;
      int h;
      bool moved;
   };
   const Case cases[] = {
      {"S and s at the capitals' height", {{'S', 0.52}, {'s', 0.46}, {'5', 0.02}}, 20, true},
      {"s first, S second", {{'s', 0.5}, {'S', 0.48}, {'5', 0.02}}, 20, true},
      {"at the height of a lower-case s", {{'S', 0.52}, {'s', 0.46}, {'5', 0.02}}, 15, false},
      {"S with a digit, not its lower case", {{'S', 0.52}, {'5', 0.46}, {'s', 0.02}}, 20, false},
      {"O and o: bonds draw rings", {{'O', 0.52}, {'o', 0.46}, {'0', 0.02}}, 20, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* h = piece(14, 20, 'H', 0.99);
      Segment* lone = piece(14, c.h, 'S', 0.5, 100);
      fake.script[lone] = c.answers;
      SegmentDeque symbols = {h};
      SegmentDeque graphics = {lone};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols, c.moved ? (SegmentDeque{h, lone}) : SegmentDeque{h});
   }
}

TEST_F(GlyphSeparation, BracketsMoveWhenAsked)
{
   const int cap = 20;
   Segment* h = piece(14, 20, 'H', 0.99);
   Segment* sure = piece(8, 22, '(', 0.97, 20);
   Segment* tall = piece(8, 26, '3', 0.7, 30);  // a bracket by its shape, the network unsure
   fake.script[tall] = {{'3', 0.7}, {'(', 0.25}, {'1', 0.05}};
   Segment* third = piece(8, 26, '3', 0.7, 40);  // the bracket only third
   fake.script[third] = {{'3', 0.6}, {'1', 0.25}, {'(', 0.15}};
   Segment* shortThin = piece(8, 20, '3', 0.7, 50);  // capital-high: a 3 or an l may look so
   fake.script[shortThin] = {{'3', 0.7}, {'(', 0.25}};
   for (bool brackets : {false, true})
   {
      SCOPED_TRACE(brackets);
      SegmentDeque symbols = {h};
      SegmentDeque graphics = {sure, tall, third, shortThin};
      GlyphSeparationParams params;
      params.brackets = brackets;
      separateByGlyphs(symbols, graphics, cap, fake, params);
      if (brackets)
      {
         EXPECT_EQ(symbols, (SegmentDeque{h, sure, tall}));
         EXPECT_EQ(graphics, (SegmentDeque{third, shortThin}));
      }
      else
      {
         EXPECT_EQ(symbols, (SegmentDeque{h}));
         EXPECT_EQ(graphics.size(), 4u);
      }
   }
}

TEST_F(GlyphSeparation, SecondLettersOfElementsJoinTheirCapital)
{
   // A capital 14 x 20 at (10, 30), its bottom at 50; the piece beside it
   // is 8 wide.  The serif B of Br reads R first, B second.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char capital, second;  // the capital's first and second answers
      char letter;
      double score;
      int gap, height, bottomShift;
      bool moved;
   };
   const Case cases[] = {
      {"the r of a serif Br", 'R', 'B', 'r', 0.9, 2, 13, 0, true},
      {"the l of Cl, capital-high", 'C', 'O', 'l', 0.9, 2, 20, 0, true},
      {"the i of Si", 'S', '5', 'i', 0.85, 1, 14, 1, true},
      {"no element: an r after O", 'O', 'D', 'r', 0.9, 2, 13, 0, false},
      {"the t of the abbreviation Et", 'E', 'F', 't', 0.9, 1, 13, 0, true},
      {"the e of Me", 'M', 'N', 'e', 0.85, 2, 10, 0, true},
      {"no abbreviation: a t after H", 'H', 'N', 't', 0.9, 1, 13, 0, false},
      {"the network unsure", 'R', 'B', 'r', 0.5, 2, 13, 0, false},
      {"too far to the right", 'R', 'B', 'r', 0.9, 10, 13, 0, false},
      {"off the baseline (a superscript)", 'R', 'B', 'r', 0.9, 2, 13, -8, false},
      {"a speck, not a letter", 'C', 'O', 'l', 0.9, 2, 6, 0, false},
      {"left of the capital", 'R', 'B', 'r', 0.9, -30, 13, 0, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* capital = piece(14, 20, c.capital, 0.6, 10);
      capital->getY() = 30;
      fake.script[capital] = {{c.capital, 0.6}, {c.second, 0.3}, {'?', 0.1}};
      Segment* letter = piece(8, c.height, c.letter, c.score, 10 + 14 + c.gap);
      letter->getY() = 50 + c.bottomShift - c.height;
      SegmentDeque symbols = {capital};
      SegmentDeque graphics = {letter};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols.size(), c.moved ? 2u : 1u);
      EXPECT_EQ(graphics.size(), c.moved ? 0u : 1u);
   }
}

TEST_F(GlyphSeparation, SmallNumbersOfAnRJoinIt)
{
   // An R 14 x 20 at (10, 30), its bottom at 50; its number 4 wide beside
   // it, `height` high, its bottom at 50 + `bottomShift`: in the R's lower
   // half, its foot above the R's, where neither a subscript nor a
   // superscript stands.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char letter, digit;
      double score;
      int gap, height, bottomShift;
      bool moved;
   };
   const Case cases[] = {
      {"the 1 of R1 set small", 'R', '1', 0.9, 2, 10, -2, true},
      {"the 2 of R2 on the baseline", 'R', '2', 0.85, 1, 12, 0, true},
      {"after another letter", 'N', '1', 0.9, 2, 10, -2, false},
      {"the network unsure", 'R', '1', 0.5, 2, 10, -2, false},
      {"a letter, not a digit", 'R', 'l', 0.9, 2, 10, -2, false},
      {"too far to the right", 'R', '1', 0.9, 12, 10, -2, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* letter = piece(14, 20, c.letter, 0.95, 10);
      letter->getY() = 30;
      Segment* number = piece(4, c.height, c.digit, c.score, 10 + 14 + c.gap);
      number->getY() = 50 + c.bottomShift - c.height;
      SegmentDeque symbols = {letter};
      SegmentDeque graphics = {number};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols.size(), c.moved ? 2u : 1u);
      EXPECT_EQ(graphics.size(), c.moved ? 0u : 1u);
   }
}

TEST_F(GlyphSeparation, AStrokeSharedAmongLIAnd1IsTheLOfCl)
{
   // The l of Cl alone is one upright stroke: the network spreads it over
   // l, I, 1 and a bond piece, none of them sure.  Beside a C on its
   // baseline the three letters together make it the l.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char capital, second;  // the capital's first and second answers
      std::vector<GlyphScore> stroke;
      bool moved;
   };
   const Case cases[] = {
      {"the l of Cl", 'C', 'O', {{glyph::BOND, 0.35}, {'l', 0.3}, {'I', 0.2}, {'1', 0.15}}, true},
      {"mostly a bond piece", 'C', 'O', {{glyph::BOND, 0.6}, {'l', 0.25}, {'I', 0.1}, {'1', 0.05}}, false},
      {"no element: a stroke after N", 'N', 'H', {{glyph::BOND, 0.35}, {'l', 0.3}, {'I', 0.2}, {'1', 0.15}}, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* capital = piece(14, 20, c.capital, 0.6, 10);
      capital->getY() = 30;
      fake.script[capital] = {{c.capital, 0.6}, {c.second, 0.3}, {'?', 0.1}};
      Segment* stroke = piece(4, 20, 'l', 0.3, 10 + 14 + 2);
      stroke->getY() = 30;
      fake.script[stroke] = c.stroke;
      SegmentDeque symbols = {capital};
      SegmentDeque graphics = {stroke};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols, c.moved ? (SegmentDeque{capital, stroke}) : SegmentDeque{capital});
      EXPECT_EQ(graphics, c.moved ? SegmentDeque{} : SegmentDeque{stroke});
   }
}

TEST_F(GlyphSeparation, SmallChargesAtALettersUpperRightJoinIt)
{
   // A letter 14 x 20 at (10, 30); the sign 8 x 8 beside it, its top at
   // `top` (30 is level with the letter's top, 42 its lower half).
   const int cap = 20;
   struct Case
   {
      const char* name;
      char letter, sign;
      double score;
      int gap, size, top;
      bool moved;
   };
   const Case cases[] = {
      {"the + of N+", 'N', '+', 0.96, 2, 8, 30, true},
      {"the - of O-, a little above the letter", 'O', '-', 0.95, 1, 6, 27, true},
      {"the network unsure", 'N', '+', 0.6, 2, 8, 30, false},
      {"in the letter's lower half (a subscript's place)", 'N', '+', 0.96, 2, 8, 42, false},
      {"above the letter", 'N', '+', 0.96, 2, 8, 18, false},
      {"too far to the right", 'N', '+', 0.96, 12, 8, 30, false},
      {"beside a digit, not a letter", '2', '+', 0.96, 2, 8, 30, false},
      {"a speck", 'N', '+', 0.96, 2, 3, 30, false},
      {"as large as a letter (the size test's)", 'N', '+', 0.96, 2, 16, 30, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* letter = piece(14, 20, c.letter, 0.9, 10);
      letter->getY() = 30;
      Segment* sign = piece(c.size, c.size, c.sign, c.score, 10 + 14 + c.gap);
      sign->getY() = c.top;
      SegmentDeque symbols = {letter};
      SegmentDeque graphics = {sign};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols.size(), c.moved ? 2u : 1u);
      EXPECT_EQ(graphics.size(), c.moved ? 0u : 1u);
   }
}

TEST_F(GlyphSeparation, AChargeJoinsALetterFoundInTheSamePass)
{
   // An N+ whose N the size test left to the graphics as well as its +:
   // the + is judged against the letters the network finds among the
   // graphics, not only against the symbols it was given.
   const int cap = 20;
   struct Case
   {
      const char* name;
      bool letterIsSymbol, withH;
      double letterScore;
      bool signMoved;
   };
   const Case cases[] = {
      {"the N already a symbol", true, false, 0.99, true},
      {"the N found among the graphics, nothing else read", false, false, 0.99, true},
      {"the N found among the graphics beside an H (HN+)", false, true, 0.99, true},
      {"the N left to the graphics (the network unsure)", false, true, 0.6, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* h = piece(14, 20, 'H', 0.99, 0);
      h->getY() = 30;
      Segment* n = piece(14, 20, 'N', c.letterScore, 16);
      n->getY() = 30;
      Segment* sign = piece(8, 8, '+', 0.96, 16 + 14 + 2);
      sign->getY() = 30;
      SegmentDeque symbols, graphics = {sign};
      (c.letterIsSymbol ? symbols : graphics).push_front(n);
      if (c.withH)
         symbols.push_back(h);
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(std::count(symbols.begin(), symbols.end(), sign), c.signMoved ? 1 : 0);
      EXPECT_EQ(std::count(graphics.begin(), graphics.end(), sign), c.signMoved ? 0 : 1);
   }
}

TEST_F(GlyphSeparation, SubscriptAndSuperscriptDigitsJoinTheirLetter)
{
   // A letter 14 x 20 at (10, 30), its bottom at 50; a digit 8 x 12 beside
   // it, its bottom `drop` below the letter's.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char letter, digit;
      double score;
      int x, drop, height;
      bool moved;
   };
   const Case cases[] = {
      {"the 3 of CH3", 'H', '3', 0.9, 26, 4, 12, true},
      {"the 3 of H3C, before the C", 'C', '3', 0.9, 0, 4, 12, true},
      {"a small 2 on the baseline", 'H', '2', 0.85, 25, 0, 10, true},
      {"as high as a small letter on the baseline", 'H', '2', 0.85, 25, 0, 14, false},
      {"the network unsure", 'H', '3', 0.6, 26, 4, 12, false},
      {"a letter, not a digit", 'H', 'o', 0.9, 26, 4, 12, false},
      {"a zero (a ring's corner or an O)", 'H', '0', 0.9, 26, 4, 12, false},
      {"too far to the right", 'H', '3', 0.9, 36, 4, 12, false},
      {"too low", 'H', '3', 0.9, 26, 12, 12, false},
      {"a superscript at the letter's upper right (the 3 of R3)", 'R', '3', 0.9, 26, -8, 12, true},
      {"a superscript before the letter", 'R', '3', 0.9, 0, -8, 12, false},
      {"above the letter", 'R', '3', 0.9, 26, -22, 12, false},
      {"capital-high: no subscript", 'H', '3', 0.9, 26, 0, 19, false},
      {"beside a digit, not a letter", '2', '3', 0.9, 26, 4, 12, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* letter = piece(14, 20, c.letter, 0.9, 10);
      letter->getY() = 30;
      Segment* digit = piece(8, c.height, c.digit, c.score, c.x);
      digit->getY() = 50 + c.drop - c.height;
      SegmentDeque symbols = {letter};
      SegmentDeque graphics = {digit};
      separateByGlyphs(symbols, graphics, cap, fake);
      EXPECT_EQ(symbols.size(), c.moved ? 2u : 1u);
      EXPECT_EQ(graphics.size(), c.moved ? 0u : 1u);
   }
}

TEST_F(GlyphSeparation, SmallMinusSignsJoinByShape)
{
   // A letter 14 x 20 at (10, 30); a solid bar beside it that the network
   // calls noise, its top at `top`.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char letter;
      int gap, w, h, top;
      bool solid, moved;
   };
   const Case cases[] = {
      {"the - of O-, two pixels thick", 'O', 2, 4, 2, 32, true, true},
      {"a longer bar at the letter's top", 'O', 1, 8, 2, 30, true, true},
      {"a speck, not a bar", 'O', 2, 2, 2, 32, true, false},
      {"not solid", 'O', 2, 6, 3, 32, false, false},
      {"in the letter's lower half (a subscript's place)", 'O', 2, 4, 2, 44, true, false},
      {"too far to the right", 'O', 12, 4, 2, 32, true, false},
      {"beside a digit, not a letter", '2', 2, 4, 2, 32, true, false},
      {"a bond piece, half a capital long", 'O', 2, 12, 2, 32, true, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* letter = piece(14, 20, c.letter, 0.9, 10);
      letter->getY() = 30;
      Segment* bar = piece(c.w, c.h, 0, 0.9, 10 + 14 + c.gap);
      bar->getY() = c.top;
      for (int i = 0; i < c.w * c.h; i++)
         (*bar)[i] = (c.solid || i % 2 == 0) ? 0 : 255;
      for (bool shape : {false, true})
      {
         SCOPED_TRACE(shape);
         SegmentDeque symbols = {letter};
         SegmentDeque graphics = {bar};
         GlyphSeparationParams params;
         params.smallMinus = shape;
         separateByGlyphs(symbols, graphics, cap, fake, params);
         EXPECT_EQ(symbols.size(), shape && c.moved ? 2u : 1u);
         EXPECT_EQ(graphics.size(), shape && c.moved ? 0u : 1u);
      }
   }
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

TEST_F(GlyphSeparation, ASubscriptAloneDoesNotMeasureTheCapitals)
{
   // The separator took a lone NH2's 2 (26 px) for the capitals; its N and
   // H (39 px, above 1.3 of that) stayed graphics.
   const struct
   {
      const char* name;
      char first;        // what the separator's one symbol reads as
      int letterHeight;  // the sure capitals in the graphics
      int capHeight;
      size_t symbols;
   } cases[] = {
      {"a digit alone gives way to sure capitals too tall for it", '2', 39, 39, 3},
      {"a letter keeps its height", 'C', 39, 26, 1},
      {"capitals it would take anyway leave the height", '2', 30, 26, 3},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* two = piece(17, 26, c.first, 0.99, 70);
      Segment* n = piece(31, c.letterHeight, 'N', 0.99, 0);
      Segment* h = piece(31, c.letterHeight, 'H', 0.99, 33);
      SegmentDeque symbols = {two};
      SegmentDeque graphics = {n, h};
      const GlyphSeparationCounts moved = separateByGlyphs(symbols, graphics, 26, fake);
      EXPECT_EQ(moved.capHeight, c.capHeight);
      EXPECT_EQ(symbols.size(), c.symbols);
   }
}

TEST_F(GlyphSeparation, WithoutLettersEnoughTheBondLengthTellsALabelsSize)
{
   // A small clip with bonds of 66 pixels whose only label, an N or an O
   // 19 pixels high, reads less surely than the capitals that give a
   // height by themselves.
   struct Case
   {
      const char* name;
      int w, h;
      char answer;
      double score;
      bool letter;
   };
   const Case cases[] = {
      {"an N of 0.29 bond lengths", 21, 19, 'N', 0.94, true},
      {"an O of 0.29 bond lengths", 18, 19, 'O', 0.94, true},
      {"an N too unsure", 21, 19, 'N', 0.6, false},
      {"an N of 0.15 bond lengths, a speck", 11, 10, 'N', 0.94, false},
      {"an O of 0.6 bond lengths, a ring circle", 40, 40, 'O', 0.99, false},
      {"a piece that reads as a bond", 21, 19, glyph::BOND, 0.94, false},
      {"a C, a ring corner's shape", 18, 19, 'C', 0.94, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* label = piece(c.w, c.h, c.answer, c.score);
      Segment* bond = piece(60, 30, glyph::BOND, 0.99, 40);
      GlyphSeparationParams params;
      params.bondLength = 66;
      SegmentDeque symbols;
      SegmentDeque graphics = {label, bond};
      const GlyphSeparationCounts moved = separateByGlyphs(symbols, graphics, -1, fake, params);
      EXPECT_EQ(moved.capHeight, c.letter ? c.h : -1);
      EXPECT_EQ(symbols, c.letter ? SegmentDeque{label} : SegmentDeque{});
      EXPECT_EQ(graphics, c.letter ? SegmentDeque{bond} : (SegmentDeque{label, bond}));

      // Without the bond length the same label gives no height.
      SegmentDeque none;
      SegmentDeque alone = {label, bond};
      EXPECT_EQ(separateByGlyphs(none, alone, -1, fake).capHeight, -1);
      EXPECT_TRUE(none.empty());
   }
}

namespace
{
   // Answers by a piece's place and size, so that a union the code under
   // test makes is known too.
   class PlacedClassifier : public GlyphClassifier
   {
   public:
      std::vector<GlyphScore> classify(const Segment& s) const override
      {
         auto it = script.find({s.getX(), s.getY(), s.getWidth(), s.getHeight()});
         return it == script.end() ? std::vector<GlyphScore>() : it->second;
      }
      void say(int x, int y, int w, int h, char c, double score)
      {
         script[{x, y, w, h}] = {{c, score}, {glyph::NOISE, 1 - score}};
      }
      std::map<std::vector<int>, std::vector<GlyphScore> > script;
   };

   // A block of ink w x h at (x, y) with its top-left pixel white, so
   // that the union's ink can be told from a filled box.
   std::unique_ptr<Segment> block(int x, int y, int w, int h)
   {
      std::unique_ptr<Segment> s(new Segment());
      s->init(w, h);
      for (int i = 0; i < w * h; i++)
         (*s)[i] = 0;
      (*s)[0] = 255;
      s->getX() = x;
      s->getY() = y;
      return s;
   }
}

TEST(GlyphJoin, TwoPiecesThatReadAsOneLetterBecomeOne)
{
   const int cap = 20;
   struct Case
   {
      const char* name;
      int gap, rightWidth, rightTop;
      char left, right;
      double leftScore, rightScore;
      double unionScore;
      bool joined;
   };
   // The left piece is 16 x 20 at x = 10; the union reads M.
   const Case cases[] = {
      {"an M broken in two", 0, 9, 0, 'N', 'I', 0.54, 0.28, 0.86, true},
      {"a pixel between the pieces", 1, 9, 0, 'N', 'I', 0.54, 0.28, 0.86, true},
      {"both pieces read well apart", 0, 9, 0, 'N', 'I', 0.9, 0.7, 0.95, false},
      {"the union reads no better", 0, 9, 0, 'N', 'I', 0.54, 0.28, 0.5, false},
      {"the pieces stand apart", 4, 9, 0, 'N', 'I', 0.54, 0.28, 0.86, false},
      {"the union is too wide for a letter", 0, 14, 0, 'N', 'I', 0.54, 0.28, 0.86, false},
      {"the right piece is a subscript below", 0, 9, 12, 'N', '2', 0.54, 0.28, 0.86, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      SegmentStore store;
      PlacedClassifier fake;
      const int rx = 10 + 16 + c.gap;
      Segment* left = store.add(block(10, 5, 16, 20));
      Segment* right = store.add(block(rx, 5 + c.rightTop, c.rightWidth, 20));
      Segment* other = store.add(block(200, 5, 14, 20));
      fake.say(10, 5, 16, 20, c.left, c.leftScore);
      fake.say(rx, 5 + c.rightTop, c.rightWidth, 20, c.right, c.rightScore);
      fake.say(200, 5, 14, 20, 'O', 0.3);
      const int unionHeight = 20 + c.rightTop;
      fake.say(10, 5, rx + c.rightWidth - 10, unionHeight, 'M', c.unionScore);
      SegmentDeque symbols = {other, right, left};
      EXPECT_EQ(joinBrokenGlyphs(symbols, cap, fake, store), c.joined ? 1 : 0);
      if (!c.joined)
      {
         EXPECT_EQ(symbols, (SegmentDeque{other, right, left}));
         continue;
      }
      ASSERT_EQ(symbols.size(), 2u);
      EXPECT_EQ(symbols[0], other);
      const Segment* u = symbols[1];
      EXPECT_EQ(u->getX(), 10);
      EXPECT_EQ(u->getY(), 5);
      EXPECT_EQ(u->getWidth(), rx + c.rightWidth - 10);
      EXPECT_EQ(u->getHeight(), 20);
      // Both pieces' ink and nothing else: their white corners and the gap.
      long ink = 0;
      for (int i = 0; i < u->getWidth() * u->getHeight(); i++)
         ink += (*u)[i] == 0;
      EXPECT_EQ(ink, 16 * 20 - 1 + c.rightWidth * 20 - 1);
      EXPECT_EQ((*u)[0], 255);
   }
}

TEST(GlyphJoin, TheTwoArcsOfABrokenOBecomeOne)
{
   // A small serif O that lost its thin top and bottom: two arcs 6 x 20 at
   // x = 10 and 10 + 6 + gap, each read surely as a bracket.
   const int cap = 20;
   struct Case
   {
      const char* name;
      char left, right;
      int gap;
      char unionReads;
      double unionScore;
      bool joined;
   };
   const Case cases[] = {
      {"( and ) four pixels apart", '(', ')', 4, 'O', 0.7, true},
      {"( and ) touching", '(', ')', 0, 'O', 0.55, true},
      {"the union reads no O", '(', ')', 4, 'H', 0.9, false},
      {"the union unsure", '(', ')', 4, 'O', 0.4, false},
      {"facing away: ) and (", ')', '(', 4, 'O', 0.7, false},
      {"two opening brackets", '(', '(', 4, 'O', 0.7, false},
      {"too far apart (a bracket pair around a letter)", '(', ')', 10, 'O', 0.7, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      SegmentStore store;
      PlacedClassifier fake;
      const int rx = 10 + 6 + c.gap;
      Segment* left = store.add(block(10, 5, 6, 20));
      Segment* right = store.add(block(rx, 5, 6, 20));
      fake.say(10, 5, 6, 20, c.left, 0.97);
      fake.say(rx, 5, 6, 20, c.right, 0.97);
      fake.say(10, 5, rx + 6 - 10, 20, c.unionReads, c.unionScore);
      SegmentDeque symbols = {left, right};
      EXPECT_EQ(joinBrokenGlyphs(symbols, cap, fake, store), c.joined ? 1 : 0);
      ASSERT_EQ(symbols.size(), c.joined ? 1u : 2u);
      if (c.joined)
      {
         EXPECT_EQ(symbols[0]->getWidth(), rx + 6 - 10);
      }
   }
   // Without the arcs rule the sure brackets stay apart.
   SegmentStore store;
   PlacedClassifier fake;
   Segment* left = store.add(block(10, 5, 6, 20));
   Segment* right = store.add(block(20, 5, 6, 20));
   fake.say(10, 5, 6, 20, '(', 0.97);
   fake.say(20, 5, 6, 20, ')', 0.97);
   fake.say(10, 5, 16, 20, 'O', 0.9);
   SegmentDeque symbols = {left, right};
   GlyphJoinParams params;
   params.arcsGap = 0;
   EXPECT_EQ(joinBrokenGlyphs(symbols, cap, fake, store, params), 0);
}

TEST(GlyphJoin, ALetterInSplintersBecomesOne)
{
   // A small serif O whose thin top and bottom were lost: two arcs, or its
   // body and a bit of its bottom left among the graphics.  The pieces are
   // one letter when their union reads as one, and none of them is the
   // whole letter but for splinters within its columns.
   const int cap = 20;
   struct Piece
   {
      int x, y, w, h;
      bool graphics;
      std::vector<GlyphScore> answers;
   };
   struct Case
   {
      const char* name;
      std::vector<Piece> pieces;
      std::vector<GlyphScore> unionReads;
      bool joined;
   };
   const std::vector<GlyphScore> arcL = {{glyph::BOND, 0.5}, {'(', 0.4}};
   const std::vector<GlyphScore> arcR = {{')', 0.8}, {glyph::BOND, 0.2}};
   const std::vector<GlyphScore> o = {{'O', 0.95}, {'0', 0.05}};
   const std::vector<GlyphScore> minus = {{'-', 0.8}, {glyph::NOISE, 0.2}};
   const Case cases[] = {
      {"two arcs, the union O and o together",
       {{10, 5, 8, 20, false, arcL}, {22, 5, 8, 20, false, arcR}}, {{'O', 0.6}, {'o', 0.37}}, true},
      {"two arcs, the union unsure", {{10, 5, 8, 20, false, arcL}, {22, 5, 8, 20, false, arcR}}, {{'O', 0.5}, {'o', 0.2}}, false},
      {"an O and a bit of its bottom among the graphics",
       {{10, 5, 20, 19, false, o}, {17, 24, 5, 1, true, minus}}, {{'O', 0.97}}, true},
      {"an O and a bit that makes it another letter",
       {{10, 5, 20, 19, false, o}, {17, 24, 5, 1, true, minus}}, {{'Q', 0.97}}, false},
      {"the minus of O- at its upper right", {{10, 5, 20, 19, false, o}, {31, 4, 5, 1, true, minus}}, {{'O', 0.97}}, false},
      {"the C and l of Cl", {{10, 5, 14, 20, false, {{'C', 0.95}}}, {27, 4, 3, 21, false, {{'l', 0.9}}}}, {{'O', 0.92}}, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      SegmentStore store;
      PlacedClassifier fake;
      SegmentDeque symbols, graphics;
      int x0 = 1000, y0 = 1000, x1 = 0, y1 = 0;
      for (const Piece& p : c.pieces)
      {
         Segment* s = store.add(block(p.x, p.y, p.w, p.h));
         fake.script[{p.x, p.y, p.w, p.h}] = p.answers;
         (p.graphics ? graphics : symbols).push_back(s);
         x0 = std::min(x0, p.x);
         y0 = std::min(y0, p.y);
         x1 = std::max(x1, p.x + p.w);
         y1 = std::max(y1, p.y + p.h);
      }
      fake.script[{x0, y0, x1 - x0, y1 - y0}] = c.unionReads;
      const size_t before = symbols.size() + graphics.size();
      EXPECT_EQ(joinSplinters(symbols, graphics, cap, fake, store), c.joined ? 1 : 0);
      if (c.joined)
      {
         ASSERT_EQ(symbols.size(), 1u);
         EXPECT_TRUE(graphics.empty());
         EXPECT_EQ(symbols[0]->getX(), x0);
         EXPECT_EQ(symbols[0]->getY(), y0);
         EXPECT_EQ(symbols[0]->getWidth(), x1 - x0);
         EXPECT_EQ(symbols[0]->getHeight(), y1 - y0);
      }
      else
         EXPECT_EQ(symbols.size() + graphics.size(), before);
   }
}

TEST(GlyphJoin, NoCapitalHeightNoJoin)
{
   SegmentStore store;
   PlacedClassifier fake;
   Segment* left = store.add(block(10, 5, 16, 20));
   Segment* right = store.add(block(26, 5, 9, 20));
   fake.say(10, 5, 16, 20, 'N', 0.5);
   fake.say(26, 5, 9, 20, 'I', 0.3);
   fake.say(10, 5, 25, 20, 'M', 0.9);
   SegmentDeque symbols = {left, right};
   EXPECT_EQ(joinBrokenGlyphs(symbols, 0, fake, store), 0);
   EXPECT_EQ(symbols.size(), 2u);
}

TEST(GlyphStack, TwoCapitalsOneOverTheOtherAreCut)
{
   // A piece w wide: a letter 20 high, a row with a bridge of two pixels,
   // a second letter 20 high (the N over H of a two-line NH, touching).
   const int cap = 20;
   struct Case
   {
      const char* name;
      int w, letterHeight;
      char top, bottom;
      double score;
      bool cut;
   };
   const Case cases[] = {
      {"N over H", 14, 20, 'N', 'H', 0.9, true},
      {"H over N, fairly sure", 14, 20, 'H', 'N', 0.75, true},
      {"the network unsure", 14, 20, 'N', 'H', 0.5, false},
      {"the lower half a zigzag (W)", 14, 20, 'N', 'W', 0.9, false},
      {"too wide for one capital", 30, 20, 'N', 'H', 0.9, false},
      {"three capitals high", 14, 30, 'N', 'H', 0.9, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      SegmentStore store;
      PlacedClassifier fake;
      const int h = 2 * c.letterHeight + 1;
      Segment* stack = store.add(block(40, 10, c.w, h));
      for (int x = 0; x < c.w; x++)
         (*stack)[c.letterHeight * c.w + x] = (x == 6 || x == 7) ? 0 : 255;
      fake.say(40, 10, c.w, c.letterHeight, c.top, c.score);
      fake.say(40, 10 + c.letterHeight + 1, c.w, c.letterHeight, c.bottom, c.score);
      Segment* letter = store.add(block(0, 10, 14, 20));
      SegmentDeque symbols = {letter};
      SegmentDeque graphics = {stack};
      EXPECT_EQ(splitStackedCapitals(symbols, graphics, cap, fake, store), c.cut ? 1 : 0);
      if (!c.cut)
      {
         EXPECT_EQ(symbols.size(), 1u);
         EXPECT_EQ(graphics, SegmentDeque{stack});
         continue;
      }
      EXPECT_TRUE(graphics.empty());
      ASSERT_EQ(symbols.size(), 3u);
      EXPECT_EQ(symbols[1]->getY(), 10);
      EXPECT_EQ(symbols[1]->getHeight(), c.letterHeight);
      EXPECT_EQ(symbols[2]->getY(), 10 + c.letterHeight + 1);
      EXPECT_EQ(symbols[2]->getHeight(), c.letterHeight);
   }
   // Without a capital height nothing is cut.
   SegmentStore store;
   PlacedClassifier fake;
   SegmentDeque symbols, graphics = {store.add(block(40, 10, 14, 41))};
   EXPECT_EQ(splitStackedCapitals(symbols, graphics, 0, fake, store), 0);
   EXPECT_EQ(graphics.size(), 1u);
}
