// Separator: the cap-height estimate (runs, interquartile mean, candidate
// choice), the published settings, and the separation of a small drawing
// with block letters and bond lines into symbols and graphics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "TestImages.h"
#include "core/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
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

      // Segments the picture, separates, and checks that every segment went
      // to exactly one output and that symbols come sorted by height.
      void separate(const Image& img)
      {
         Segmentator::segmentate(img, segments, 3, 0);
         const std::set<Segment*> all(segments.begin(), segments.end());
         Separator sep(segments, img);
         sep.firstSeparation(symbols, graphics);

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

      int capitalHeight() const { return getSettings()["CapitalHeight"].intValue; }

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

TEST(SeparatorNoSession, NeedsACurrentSession)
{
   std::deque<Segment*> none;
   Image img(4, 4);
   try
   {
      Separator sep(none, img);
      FAIL() << "no exception";
   }
   catch (const LogicException& e)
   {
      EXPECT_STREQ(e.what(), "LogicException: Using getSettings() without started session");
   }
}

TEST_F(SeparatorTest, ConstructorSortsByHeightAndStoresFixedSettings)
{
   RecognitionSettings& settings = getSettings();
   settings.set<int>("SegmentVerEps", 9);
   settings.set<int>("SymHeightErr", 9);
   settings.set<int>("DoubleBondDist", 9);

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
   EXPECT_EQ(settings["SegmentVerEps"].intValue, 4);
   EXPECT_EQ(settings["SymHeightErr"].intValue, 6);
   EXPECT_EQ(settings["DoubleBondDist"].intValue, 20);
}

TEST_F(SeparatorTest, EmptyListHasNoCapHeight)
{
   getSettings().set<int>("CapitalHeight", 31);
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

TEST_F(SeparatorTest, DenserRunNearlyAsSymbolRichWins)
{
   // Four hollow letter-sized boxes of height 20 score 4; two boxes of height
   // 40, one of them solid (it counts twice), score 3 but are denser.
   struct Row { const char* name; bool solid; int cap; };
   const Row rows[] = {{"one solid", true, 40}, {"both hollow", false, 20}};
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      for (Segment* s : segments)
         delete s;
      segments.clear();
      symbols.clear();
      graphics.clear();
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
   // graphics whatever their shape.
   Image img(300, 40);
   for (int i = 0; i < 5; i++)
      frame(img, 2 + 20 * i, 2, 14, 20, 2);
   frame(img, 110, 2, 18, 26, 2);
   frame(img, 140, 2, 18, 27, 2);
   frame(img, 170, 2, 10, 14, 2);
   frame(img, 190, 2, 10, 13, 2);
   separate(img);
   ASSERT_EQ(capitalHeight(), 20);
   EXPECT_EQ(placeOf(110, 2), "symbols");
   EXPECT_EQ(placeOf(140, 2), "graphics");
   EXPECT_EQ(placeOf(170, 2), "symbols");
   EXPECT_EQ(placeOf(190, 2), "graphics");
}

TEST_F(SeparatorTest, DrawingSplitsIntoLettersAndLines)
{
   Image img(300, 200);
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

TEST_F(SeparatorTest, NarrowStrokeTwinDecidesDoubleBond)
{
   // Three letters and the strokes, all 21 high, form the run that gives the
   // cap height.  A narrow stroke of that height is a symbol alone and
   // graphics with a twin 10 pixels to its right.
   struct Row { bool twin; int cap; const char* place; };
   const Row rows[] = {
      {false, 21, "symbols"},
      // Five heights of 21: trunc(21 + 0.75 * 42) * 2 / 5 = 20.8, truncated.
      {true, 20, "graphics"},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.twin ? "with twin" : "alone");
      for (Segment* s : segments)
         delete s;
      segments.clear();
      symbols.clear();
      graphics.clear();
      Image img(200, 60);
      letter(img, 'H', 5, 5);
      letter(img, 'O', 25, 5);
      letter(img, 'C', 45, 5);
      block(img, 120, 30, 3, 21);
      if (r.twin)
         block(img, 130, 30, 3, 21);
      separate(img);
      EXPECT_EQ(capitalHeight(), r.cap);
      EXPECT_EQ(placeOf(120, 30), r.place);
      if (r.twin)
      {
         EXPECT_EQ(placeOf(130, 30), "graphics");
      }
   }
}
