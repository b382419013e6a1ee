// Separator: the cap-height estimate (runs, interquartile mean, candidate
// choice), the fixed tolerances and the tunable shape limits, and the
// separation of a small drawing with block letters and bond lines into
// symbols and graphics, which needs no session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SessionFixture.h"
#include "TestImages.h"
#include "api/SessionManager.h"
#include "segmentation/Segmentator.h"
#include "segmentation/Separator.h"

using namespace zelka;

namespace
{
   // 5 x 7 block letters, drawn at three times their size (15 x 21).
   const std::map<char, std::vector<std::string> > LETTERS = {
      {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'N', {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"}},
      {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
   };

   void letter(Image& img, char c, int x0, int y0)
   {
      const std::vector<std::string>& art = LETTERS.at(c);
      for (int y = 0; y < 21; y++)
         for (int x = 0; x < 15; x++)
            if (art[y / 3][x / 3] == '#')
               img.getByte(x0 + x, y0 + y) = 0;
   }

   void block(Image& img, int x0, int y0, int w, int h)
   {
      for (int y = y0; y < y0 + h; y++)
         for (int x = x0; x < x0 + w; x++)
            img.getByte(x, y) = 0;
   }

   // Outline of a box with strokes `t` pixels thick.
   void frame(Image& img, int x0, int y0, int w, int h, int t)
   {
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
            if (x < t || y < t || x >= w - t || y >= h - t)
               img.getByte(x0 + x, y0 + y) = 0;
   }

   // Every pixel whose centre lies within `half` of the segment a-b.
   void stroke(Image& img, double ax, double ay, double bx, double by, double half)
   {
      const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      for (int y = 0; y < img.getHeight(); y++)
         for (int x = 0; x < img.getWidth(); x++)
         {
            double t = ((x - ax) * dx + (y - ay) * dy) / len2;
            t = std::max(0.0, std::min(1.0, t));
            if (std::hypot(x - ax - t * dx, y - ay - t * dy) <= half)
               img.getByte(x, y) = 0;
         }
   }

   class SeparatorTest : public zelka_test::SessionTest
   {
   protected:
      void TearDown() override
      {
         for (Segment* s : segments)
            delete s;
         SessionTest::TearDown();
      }

      // Segments the picture, separates, keeps the cap height returned, and
      // checks that every segment went to exactly one output and that
      // symbols come sorted by height.
      void separate(const Image& img, const SeparatorParams& params = SeparatorParams())
      {
         Segmentator::segmentate(img, segments, 3, 0);
         const std::set<Segment*> all(segments.begin(), segments.end());
         Separator sep(segments, img, params);
         capHeight = sep.firstSeparation(symbols, graphics);

         std::multiset<Segment*> out(symbols.begin(), symbols.end());
         out.insert(graphics.begin(), graphics.end());
         EXPECT_EQ(std::set<Segment*>(out.begin(), out.end()), all);
         EXPECT_EQ(out.size(), all.size()) << "a segment landed twice";
         EXPECT_EQ(segments.size(), all.size()) << "the separator's list keeps its entries";
         for (size_t i = 1; i < symbols.size(); i++)
            EXPECT_LE(symbols[i - 1]->getHeight(), symbols[i]->getHeight());
      }

      // "symbols" or "graphics" for the segment whose box starts at (x, y).
      std::string placeOf(int x, int y) const
      {
         for (const Segment* s : symbols)
            if (s->getX() == x && s->getY() == y)
               return "symbols";
         for (const Segment* s : graphics)
            if (s->getX() == x && s->getY() == y)
               return "graphics";
         return "missing";
      }

      int capitalHeight() const { return capHeight; }

      void reset()
      {
         for (Segment* s : segments)
            delete s;
         segments.clear();
         symbols.clear();
         graphics.clear();
         capHeight = NOT_SEPARATED;
      }

      // Not a value firstSeparation returns.
      static const int NOT_SEPARATED = -1000;
      int capHeight = NOT_SEPARATED;
      std::deque<Segment*> segments, symbols, graphics;
   };
}

TEST(InterquartileMean, WeightsTheQuartileEdges)
{
   struct Row { std::vector<int> h; int mean; };
   const Row rows[] = {
      {{17}, 17},
      {{10, 13}, 11},                    // 0.5 * 23 = 11.5, truncated
      {{10, 20, 30}, 20},                // 20 + 0.25 * 40
      {{10, 11, 13}, 10},                // trunc(16.75) * 2 / 3 = 10.67
      {{10, 20, 30, 40}, 25},            // mean of the middle two
      {{10, 12, 14, 16, 18}, 14},        // 14 + 0.75 * 28 = 35, * 2 / 5
      {{1, 2, 3, 4, 5, 6, 7}, 4},
      {{1, 2, 3, 4, 50, 60, 70, 80}, 29},  // (3 + 4 + 50 + 60) / 4
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::PrintToString(r.h));
      EXPECT_EQ(Separator::interquartileMean(r.h.data(), (int)r.h.size()), r.mean);
   }
}

TEST_F(SeparatorTest, ConstructorSortsByHeight)
{
   Image img(40, 30);
   block(img, 0, 0, 3, 20);
   block(img, 10, 0, 3, 5);
   block(img, 20, 0, 3, 12);
   Segmentator::segmentate(img, segments, 3, 0);
   Separator sep(segments, img);
   ASSERT_EQ(segments.size(), 3u);
   EXPECT_EQ(segments[0]->getHeight(), 5);
   EXPECT_EQ(segments[1]->getHeight(), 12);
   EXPECT_EQ(segments[2]->getHeight(), 20);
}

TEST_F(SeparatorTest, EmptyListHasNoCapHeight)
{
   Image img(10, 10);
   separate(img);
   EXPECT_EQ(capitalHeight(), -1);
   EXPECT_TRUE(symbols.empty());
   EXPECT_TRUE(graphics.empty());
}

TEST_F(SeparatorTest, SingleSparseSegmentGivesNoCapHeight)
{
   // A 20 x 20 one-pixel frame has density 0.19.
   Image img(30, 30);
   frame(img, 5, 5, 20, 20, 1);
   separate(img);
   EXPECT_EQ(capitalHeight(), -1);
   EXPECT_TRUE(symbols.empty());
   EXPECT_EQ(graphics.size(), 1u);
}

TEST_F(SeparatorTest, RunsCompareNeighbouringHeightsOnly)
{
   // Heights 10, 12, 15 form one run although 15 - 10 > 4; 30, 33 another.
   Image img(200, 50);
   int x = 2;
   for (int h : {10, 12, 15, 30, 33})
   {
      const int w = h * 7 / 10;
      frame(img, x, 2, w, h, 2);
      x += w + 10;
   }
   separate(img);
   // trunc(12 + 0.25 * (10 + 15)) * 2 / 3
   EXPECT_EQ(capitalHeight(), 12);
}

TEST_F(SeparatorTest, RunBreaksWhereNeighbouringHeightsDifferByMoreThanTheEps)
{
   // Two boxes of height 20 and two of 20 + gap.  Within the eps the four
   // form one run; one pixel more and each pair is a run of its own, equally
   // symbol-rich, and the denser (smaller) boxes give the cap height.
   struct Row { int gap; int cap; };
   const Row rows[] = {
      {Separator::SEGMENT_VER_EPS, 20 + Separator::SEGMENT_VER_EPS / 2},   // middle two of four
      {Separator::SEGMENT_VER_EPS + 1, 20},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "gap " << r.gap);
      reset();
      Image img(200, 50);
      int x = 2;
      for (int h : {20, 20, 20 + r.gap, 20 + r.gap})
      {
         const int w = h * 7 / 10;
         frame(img, x, 2, w, h, 2);
         x += w + 10;
      }
      separate(img);
      EXPECT_EQ(capitalHeight(), r.cap);
   }
}

TEST_F(SeparatorTest, DenserRunNearlyAsSymbolRichWins)
{
   // Four hollow letter-sized boxes of height 20 score 4; two boxes of height
   // 40, one of them solid (it counts twice), score 3 but are denser.
   struct Row { const char* name; bool solid; int cap; };
   const Row rows[] = {{"one solid", true, 40}, {"both hollow", false, 20}};
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      reset();
      Image img(200, 60);
      for (int i = 0; i < 4; i++)
         frame(img, 2 + 20 * i, 2, 14, 20, 2);
      if (r.solid)
         block(img, 100, 2, 28, 40);
      else
         frame(img, 100, 2, 28, 40, 2);
      frame(img, 140, 2, 28, 40, 2);
      separate(img);
      EXPECT_EQ(capitalHeight(), r.cap);
   }
}

TEST_F(SeparatorTest, HeightOutsideTheToleranceIsGraphics)
{
   // Cap height 20, tolerance 6: heights 14..26 are examined, 13 and 27 are
   // graphics whatever their shape.  The same with relative tolerances,
   // whose floors these are.
   const int tolerance = Separator::SYM_HEIGHT_ERR;
   ASSERT_EQ(tolerance, 6);
   for (bool relative : {false, true})
   {
      SCOPED_TRACE(relative ? "relative" : "in pixels");
      reset();
      Image img(300, 40);
      for (int i = 0; i < 5; i++)
         frame(img, 2 + 20 * i, 2, 14, 20, 2);
      frame(img, 110, 2, 18, 26, 2);
      frame(img, 140, 2, 18, 27, 2);
      frame(img, 170, 2, 10, 14, 2);
      frame(img, 190, 2, 10, 13, 2);
      SeparatorParams p;
      p.relativeTolerances = relative;
      separate(img, p);
      ASSERT_EQ(capitalHeight(), 20);
      EXPECT_EQ(placeOf(110, 2), "symbols");
      EXPECT_EQ(placeOf(140, 2), "graphics");
      EXPECT_EQ(placeOf(170, 2), "symbols");
      EXPECT_EQ(placeOf(190, 2), "graphics");
   }
}

// Letters of a large font, capitals of 48 and 53 px: with relative
// tolerances heights of 48 and 53 (a tenth of 48 rounds to 5) form one run,
// whose capital height is 49, and a letter may lie a quarter of it (12 px)
// from it instead of 6 px, so a subscript of 38 px stays a symbol and one
// of 35 px does not.  The pixel figures stay floors: the small font of the
// test above separates the same either way.
TEST_F(SeparatorTest, RelativeTolerancesFollowTheLettersHeight)
{
   struct Row { bool relative; const char* subscript; const char* farther; int cap; };
   const Row rows[] = {
      {false, "graphics", "graphics", 48},
      {true, "symbols", "graphics", 49},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.relative ? "relative" : "in pixels");
      reset();
      Image img(400, 70);
      // Bold capitals; the smaller letters set thinner, so that they are
      // no denser run.
      for (int i = 0; i < 3; i++)
         frame(img, 2 + 40 * i, 2, 32, 48, 4);
      for (int i = 0; i < 2; i++)
         frame(img, 130 + 40 * i, 2, 32, 53, 4);
      frame(img, 210, 2, 26, 38, 2);
      frame(img, 250, 2, 24, 35, 2);
      SeparatorParams p;
      p.relativeTolerances = r.relative;
      separate(img, p);
      ASSERT_EQ(capitalHeight(), r.cap);
      EXPECT_EQ(placeOf(210, 2), r.subscript);
      EXPECT_EQ(placeOf(250, 2), r.farther);
   }
}

namespace
{
   // Labels, bonds of every kind the separation tells apart, and the odd
   // shapes between them, on a 300 x 200 picture.
   void drawLabelledDrawing(Image& img)
   {
      img.init(300, 200);
      img.fillWhite();
      // Labels: "HO", "N", "Cl".
      letter(img, 'H', 20, 20);
      letter(img, 'O', 40, 20);
      letter(img, 'N', 100, 120);
      letter(img, 'C', 180, 20);
      block(img, 198, 20, 3, 21);  // the l of Cl: narrow, alone
      // A wide symbol-like box of cap height.
      frame(img, 20, 160, 30, 21, 3);
      // Bonds.
      block(img, 60, 60, 100, 3);                 // horizontal
      stroke(img, 61, 71, 119, 109, 1.5);         // diagonal
      block(img, 280, 20, 3, 100);                // long vertical
      block(img, 240, 100, 3, 21);                // vertical double bond,
      block(img, 250, 100, 3, 21);                // cap height tall
      block(img, 106, 145, 3, 21);                // continues the N downwards
      // A wide slanted band, dense enough for a wide symbol (0.25): only the
      // slash test sends it to graphics.
      for (int x = 0; x < 40; x++)
         block(img, 150 + x, 160 + x * 15 / 40, 1, 5);
      // A thin diagonal of letter proportions.
      stroke(img, 230, 150, 250, 170, 0.5);
   }
}

TEST_F(SeparatorTest, DrawingSplitsIntoLettersAndLines)
{
   Image img;
   drawLabelledDrawing(img);
   separate(img);
   // The run of heights 20 and 21; the slanted band's 20 pulls the truncated
   // interquartile mean to 20.
   EXPECT_EQ(capitalHeight(), 20);

   struct Expect { const char* name; int x, y; const char* place; };
   const Expect expected[] = {
      {"H", 20, 20, "symbols"},
      {"O", 40, 20, "symbols"},
      {"N", 100, 120, "symbols"},
      {"C", 180, 20, "symbols"},
      {"lone narrow stroke", 198, 20, "symbols"},
      {"wide box", 20, 160, "symbols"},
      {"horizontal bond", 60, 60, "graphics"},
      {"long vertical bond", 280, 20, "graphics"},
      {"double bond, left", 240, 100, "graphics"},
      {"double bond, right", 250, 100, "graphics"},
      {"stroke below a symbol", 106, 145, "graphics"},
   };
   for (const Expect& e : expected)
   {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(placeOf(e.x, e.y), e.place);
   }
   EXPECT_EQ(placeOf(150, 160), "graphics");
   EXPECT_EQ(placeOf(230, 150), "graphics");
   // The diagonal bond, found by its size.
   int diagonal = 0;
   for (const Segment* s : graphics)
      if (s->getWidth() > 55 && s->getHeight() > 35 && s->getHeight() < 45)
         diagonal++;
   EXPECT_EQ(diagonal, 1);
   EXPECT_EQ(symbols.size(), 6u);
   EXPECT_EQ(graphics.size(), 8u);
}

// The shape limits come from the parameters the separator is given: each
// row moves one piece of the drawing across a limit.
TEST_F(SeparatorTest, ShapeLimitsAreTheGivenParameters)
{
   SeparatorParams strictDensity;
   strictDensity.suspSegDensity = 0.5;
   SeparatorParams strictDensityWideLetters = strictDensity;
   strictDensityWideLetters.maxSymRatio = 1.5;
   SeparatorParams narrowLetters;
   narrowLetters.minSymRatio = 0.1;
   struct Row
   {
      const char* name;
      SeparatorParams params;
      // The wide box (30 x 21, ink 0.43) and the l of "Cl" (3 x 21).
      const char* wideBox;
      const char* loneStroke;
   };
   const Row rows[] = {
      {"configuration 0", SeparatorParams(), "symbols", "symbols"},
      // Wider than a letter and now too sparse for a wide symbol.
      {"wide symbols need ink 0.5", strictDensity, "graphics", "symbols"},
      // Within the ratio limits the density of wide symbols is not asked.
      {"letters up to ratio 1.5", strictDensityWideLetters, "symbols", "symbols"},
      // The l has letter proportions now, so it is no longer looked at as a
      // narrow symbol but as a letter, and a straight line is none.
      {"letters from ratio 0.1", narrowLetters, "symbols", "graphics"},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      reset();
      Image img;
      drawLabelledDrawing(img);
      separate(img, r.params);
      EXPECT_EQ(capitalHeight(), 20);
      EXPECT_EQ(placeOf(20, 160), r.wideBox);
      EXPECT_EQ(placeOf(198, 20), r.loneStroke);
      EXPECT_EQ(placeOf(20, 20), "symbols");
      EXPECT_EQ(placeOf(240, 100), "graphics");
      EXPECT_EQ(placeOf(60, 60), "graphics");
   }
}

// The separation reads no session: on a thread without one it splits the
// drawing exactly as on the test's thread, which has one.
TEST_F(SeparatorTest, SeparationNeedsNoSession)
{
   Image img;
   drawLabelledDrawing(img);
   separate(img);
   std::vector<std::string> here;
   for (const Segment* s : segments)
      here.push_back(placeOf(s->getX(), s->getY()));

   int otherCap = NOT_SEPARATED;
   std::vector<std::string> there;
   std::thread([&] {
      ASSERT_EQ(SessionManager::current(), nullptr);
      std::deque<Segment*> own, ownSymbols, ownGraphics;
      Segmentator::segmentate(img, own, 3, 0);
      Separator sep(own, img);
      otherCap = sep.firstSeparation(ownSymbols, ownGraphics);
      for (const Segment* s : own)
      {
         const bool symbol = std::find(ownSymbols.begin(), ownSymbols.end(), s) != ownSymbols.end();
         there.push_back(symbol ? "symbols" : "graphics");
      }
      for (Segment* s : own)
         delete s;
   }).join();

   EXPECT_EQ(otherCap, capitalHeight());
   EXPECT_EQ(there, here);
   EXPECT_EQ(here.size(), 14u);
}

TEST_F(SeparatorTest, NarrowStrokeTwinDecidesDoubleBond)
{
   // Three letters and the strokes, all 21 high, form the run that gives the
   // cap height.  A narrow stroke of that height is a symbol alone and
   // graphics with a twin whose left edge is less than the double-bond
   // distance to its right; a twin farther away is a symbol as well.
   const int reach = Separator::DOUBLE_BOND_DIST;
   struct Row { const char* name; int twinAt; int cap; const char* place; };
   const Row rows[] = {
      {"alone", 0, 21, "symbols"},
      // Five heights of 21: trunc(21 + 0.75 * 42) * 2 / 5 = 20.8, truncated.
      {"twin 10 to the right", 10, 20, "graphics"},
      {"twin just within reach", reach - 1, 20, "graphics"},
      {"twin at the reach", reach, 20, "symbols"},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      reset();
      Image img(200, 60);
      letter(img, 'H', 5, 5);
      letter(img, 'O', 25, 5);
      letter(img, 'C', 45, 5);
      block(img, 120, 30, 3, 21);
      if (r.twinAt)
         block(img, 120 + r.twinAt, 30, 3, 21);
      separate(img);
      EXPECT_EQ(capitalHeight(), r.cap);
      EXPECT_EQ(placeOf(120, 30), r.place);
      if (r.twinAt)
      {
         // The twin sees the stroke at the same distance.
         EXPECT_EQ(placeOf(120 + r.twinAt, 30), r.place);
      }
   }
}
