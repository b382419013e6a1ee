/*
 * SymbolSplitterTest.cpp — cutting apart capitals whose ink touches.
 *
 * The letters are 8 x 12 blocks drawn as ASCII art; with a capital height
 * of 12 and the default tolerance 0.85 a part must be taller than 10.2.
 */
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TestImages.h"
#include "segmentation/Segment.h"
#include "segmentation/SegmentStore.h"
#include "segmentation/SymbolSplitter.h"

using namespace zelka;

namespace
{
   typedef std::vector<std::string> Art;

   // Two H joined by their top serifs: columns 8..10 of row 0 are ink.
   const Art TOUCHING_HH = {
      "###################",
      ".##...##...##...##.",
      ".##...##...##...##.",
      ".##...##...##...##.",
      ".##...##...##...##.",
      ".#######...#######.",
      ".#######...#######.",
      ".##...##...##...##.",
      ".##...##...##...##.",
      ".##...##...##...##.",
      ".##...##...##...##.",
      "###.####...####.###",
   };

   struct Rect
   {
      int x, y, w, h;
   };

   // A list of symbols whose segments a store owns, as in the pipeline:
   // the cut parts join the store, the segments they replace stay in it.
   struct OwnedList
   {
      void set(std::initializer_list<Segment*> segments)
      {
         list.clear();
         for (Segment* s : segments)
            list.push_back(store.add(std::unique_ptr<Segment>(s)));
      }
      int split(int capHeight) { return SymbolSplitter::splitTouching(list, capHeight, 0.85, store); }
      SegmentStore store;
      std::deque<Segment*> list;
   };

   Segment* segmentFromArt(int x, int y, const Art& art)
   {
      Segment* s = new Segment();
      zelka_test::fillFromArt(*s, art);
      s->getX() = x;
      s->getY() = y;
      return s;
   }

   Art sideBySide(const Art& a, const Art& b, const std::string& gap)
   {
      Art out;
      for (size_t i = 0; i < a.size(); i++)
         out.push_back(a[i] + gap + b[i]);
      return out;
   }

   const Art H = {
      "###..###", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".######.",
      ".######.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "###..###",
   };
}

TEST(SymbolSplitter, TouchingCapitalsBecomeTwoSymbolsInPlace)
{
   OwnedList symbols;
   symbols.set({segmentFromArt(100, 50, H), segmentFromArt(130, 50, TOUCHING_HH), segmentFromArt(160, 50, H)});
   const Segment* first = symbols.list[0];
   const Segment* last = symbols.list[2];

   EXPECT_EQ(symbols.split(12), 1);
   ASSERT_EQ(symbols.list.size(), 4u);
   EXPECT_EQ(symbols.store.size(), 5u) << "the cut segment stays with its owner";
   EXPECT_EQ(symbols.list[0], first);
   EXPECT_EQ(symbols.list[3], last);
   // The thinnest columns nearest the middle (one pixel of serif each) hold
   // the cut: column 9 of the 19.
   const Rect want[2] = {{130, 50, 9, 12}, {139, 50, 10, 12}};
   for (int i = 0; i < 2; i++)
   {
      SCOPED_TRACE(i);
      const Segment* s = symbols.list[1 + i];
      EXPECT_EQ(s->getX(), want[i].x);
      EXPECT_EQ(s->getY(), want[i].y);
      EXPECT_EQ(s->getWidth(), want[i].w);
      EXPECT_EQ(s->getHeight(), want[i].h);
   }
}

TEST(SymbolSplitter, ThreeTouchingCapitalsBecomeThree)
{
   // Joined by their top serifs, 28 x 12: the first cut leaves two of them
   // together, 18 x 12, which is cut again.
   Art three = sideBySide(sideBySide(H, H, ".."), H, "..");
   three[0] = std::string(28, '#');
   OwnedList symbols;
   symbols.set({segmentFromArt(10, 20, three)});
   EXPECT_EQ(symbols.split(12), 2);
   ASSERT_EQ(symbols.list.size(), 3u);
   for (size_t i = 0; i < 3; i++)
   {
      SCOPED_TRACE(i);
      EXPECT_EQ(symbols.list[i]->getHeight(), 12);
      EXPECT_LE(symbols.list[i]->getWidth(), 10);
      if (i > 0)
      {
         EXPECT_GE(symbols.list[i]->getX(), symbols.list[i - 1]->getX() + symbols.list[i - 1]->getWidth());
      }
   }
}

TEST(SymbolSplitter, SegmentsThatAreNotTwoCapitalsStayWhole)
{
   struct Case
   {
      const char* name;
      Art art;
      int capHeight;
   };
   // A wide single letter (M, W) stays below 1.5 times its height.
   const Art wideLetter = sideBySide(H, Art(12, "#####"), "");    // 13 x 12, ratio 1.08
   const Art bar = {std::string(30, '#'), std::string(30, '#')};  // a minus sign, not capital-size
   // A capital with a touching small digit: the right part is too low.
   Art capitalAndDigit = sideBySide(H, Art(12, "..........."), "");
   for (int y = 6; y < 12; y++)
      capitalAndDigit[y].replace(8, 11, "###########");
   const Case cases[] = {
      {"wide single letter", wideLetter, 12},
      {"flat bar", bar, 12},
      {"capital and small digit", capitalAndDigit, 12},
      {"touching capitals without a capital height", TOUCHING_HH, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      OwnedList symbols;
      symbols.set({segmentFromArt(3, 4, c.art)});
      const Segment* before = symbols.list[0];
      EXPECT_EQ(symbols.split(c.capHeight), 0);
      ASSERT_EQ(symbols.list.size(), 1u);
      EXPECT_EQ(symbols.list[0], before);
      EXPECT_EQ(symbols.list[0]->getWidth(), (int)c.art[0].size());
   }
}

namespace
{
   // A wide capital (10 x 12) whose middle is one pixel thin, touching a
   // small o (7 x 7 on the baseline) through a two-pixel bridge: the
   // thinnest column runs through the capital, the joint is elsewhere.
   const Art CAPITAL_TOUCHING_SMALL = {
      "##......##........", "###....###........", "####..####........", "##.#..#.##........",
      "##..##..##........", "##......##..#####.", "##......##.#.....#", "##......##.#.....#",
      "##......##.#.....#", "##......##.#.....#", "##......####.....#", "##......###.#####.",
   };

   // Sure of a 10 x 12 capital and of an o with its bridge (8 x 7), unsure
   // of anything else.
   double judgeByShape(const Segment& s)
   {
      return (s.getWidth() == 10 && s.getHeight() == 12) || (s.getWidth() == 8 && s.getHeight() == 7) ? 0.9 : 0.2;
   }

   std::vector<std::vector<int> > boxes(const std::deque<Segment*>& list)
   {
      std::vector<std::vector<int> > out;
      for (const Segment* s : list)
         out.push_back({s->getX(), s->getY(), s->getWidth(), s->getHeight()});
      return out;
   }
}

TEST(SymbolSplitter, AJudgeChoosesTheCutWhoseSidesReadAsCharacters)
{
   const Art& art = CAPITAL_TOUCHING_SMALL;

   // By the thinnest column alone the cut goes through the capital.
   OwnedList plain;
   plain.set({segmentFromArt(40, 30, art)});
   EXPECT_EQ(plain.split(12), 1);
   ASSERT_EQ(plain.list.size(), 2u);
   EXPECT_EQ(plain.list[0]->getWidth(), 5);

   // The judge finds the joint, and the small right part is kept.
   OwnedList judged;
   judged.set({segmentFromArt(40, 30, art)});
   EXPECT_EQ(SymbolSplitter::splitTouching(judged.list, 12, 0.85, judged.store, judgeByShape, 0.6), 1);
   EXPECT_EQ(boxes(judged.list), (std::vector<std::vector<int> >{{40, 30, 10, 12}, {50, 35, 8, 7}}));

   // A judge sure of no cut leaves the thinnest-column one.
   OwnedList unsure;
   unsure.set({segmentFromArt(40, 30, art)});
   EXPECT_EQ(SymbolSplitter::splitTouching(unsure.list, 12, 0.85, unsure.store,
                                           [](const Segment&) { return 0.3; }, 0.6),
             1);
   EXPECT_EQ(boxes(unsure.list), boxes(plain.list));

   // Not wide enough to hold two characters: no judge is asked.
   OwnedList single;
   single.set({segmentFromArt(0, 0, H)});
   int asked = 0;
   EXPECT_EQ(SymbolSplitter::splitTouching(single.list, 12, 0.85, single.store,
                                           [&](const Segment&) { return ++asked, 1.0; }, 0.6),
             0);
   EXPECT_EQ(asked, 0);
}

namespace
{
   // An upright stroke (2 x 12) touching an H: the column between them is
   // ink over the lower third only, as where the l of ClH meets the H.
   // The whole is 11 x 12, narrower than two letters.
   Art strokeTouchingH()
   {
      Art out;
      for (int y = 0; y < 12; y++)
         out.push_back(std::string("##") + (y >= 8 ? "#" : ".") + H[y]);
      return out;
   }
}

TEST(SymbolSplitter, AStrokeTouchingALetterIsCutOnlyWhenBothReadBetterThanTheWhole)
{
   struct Case
   {
      const char* name;
      double whole;   // how surely the whole reads as one character
      double stroke;  // how surely the stroke reads as l, I or 1
      bool cut;
   };
   const Case cases[] = {
      {"an unsure whole, a sure stroke and letter", 0.6, 0.9, true},
      {"a whole read surely (a bold letter of its own)", 0.99, 0.9, false},
      {"a side that is no stroke of a letter (a bracket, a letter's own stem)", 0.6, 0.2, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      OwnedList symbols;
      symbols.set({segmentFromArt(20, 5, strokeTouchingH())});
      const auto score = [&](const Segment& s) {
         if (s.getWidth() == 8 && s.getHeight() == 12)
            return 0.99;
         return s.getWidth() == 11 ? c.whole : 0.1;
      };
      const auto stroke = [&](const Segment& s) { return s.getWidth() <= 3 ? c.stroke : 0.0; };
      EXPECT_EQ(SymbolSplitter::splitTouching(symbols.list, 12, 0.85, symbols.store, score, 0.6, stroke, 0.5, 0.98),
                c.cut ? 1 : 0);
      if (c.cut)
         EXPECT_EQ(boxes(symbols.list), (std::vector<std::vector<int> >{{20, 5, 3, 12}, {23, 5, 8, 12}}));
      else
         EXPECT_EQ(boxes(symbols.list), (std::vector<std::vector<int> >{{20, 5, 11, 12}}));
   }

   // Hatched ink with many thin places is no letter with a stroke: no judge
   // is asked about it.
   Art hatched;
   for (int y = 0; y < 30; y++)
   {
      std::string row;
      for (int x = 0; x < 40; x++)
         row += (x % 3 == 0 || y == 29) ? '#' : '.';
      hatched.push_back(row);
   }
   OwnedList many;
   many.set({segmentFromArt(0, 0, hatched)});
   int asked = 0;
   const auto count = [&](const Segment&) { return ++asked, 0.9; };
   EXPECT_EQ(SymbolSplitter::splitTouching(many.list, 24, 0.85, many.store, count, 0.6, count, 0.5, 0.98), 0);
   EXPECT_EQ(asked, 1);  // the whole, once

   // Without the stroke judge a symbol that narrow is never cut.
   OwnedList plain;
   plain.set({segmentFromArt(20, 5, strokeTouchingH())});
   EXPECT_EQ(SymbolSplitter::splitTouching(plain.list, 12, 0.85, plain.store,
                                           [](const Segment&) { return 0.6; }, 0.6),
             0);
}
