/*
 * LabelCombinerTest.cpp — the relative neighbourhood graph, grouping
 * symbols into labels, taking character strokes back from the graphics,
 * and the labels' reading order, rectangles and baselines.
 *
 * Symbols are solid boxes unless the case needs a letter: the capital
 * height is the height of the box that the font finds most capital-like
 * among those at least as tall as the average, so boxes of one height h
 * give a capital height of h.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DebugOutputDirectory.h"
#include "LabelTestSupport.h"
#include "core/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "segmentation/ImageUtils.h"
#include "io/DebugDirectory.h"
#include "io/ImageFiles.h"
#include "ocr/Font.h"
#include "ocr/LabelCombiner.h"
#include "ocr/RNGBuilder.h"

using namespace zelka;
using segments_graph::SegmentsGraph;

namespace
{
   typedef std::set<std::pair<size_t, size_t> > EdgeSet;

   void addPoint(SegmentsGraph& g, double x, double y)
   {
      segments_graph::VertexProperties p(Vec2d(x, y), boost::property<segments_graph::vertex_seg_ptr_t, Segment*>(nullptr));
      boost::add_vertex(p, g);
   }

   EdgeSet edgesOf(const SegmentsGraph& g)
   {
      EdgeSet out;
      boost::graph_traits<SegmentsGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
      {
         size_t a = boost::source(*ei, g), b = boost::target(*ei, g);
         out.insert(std::make_pair(std::min(a, b), std::max(a, b)));
      }
      return out;
   }

   // The definition itself: u, v are joined unless some third point is
   // nearer to both of them than they are to each other.
   EdgeSet bruteForceRng(const std::vector<Vec2d>& p)
   {
      EdgeSet out;
      for (size_t u = 0; u < p.size(); u++)
         for (size_t v = u + 1; v < p.size(); v++)
         {
            const double duv = Vec2d::distance(p[u], p[v]);
            bool blocked = false;
            for (size_t w = 0; w < p.size() && !blocked; w++)
               if (w != u && w != v)
                  blocked = duv > std::max(Vec2d::distance(p[u], p[w]), Vec2d::distance(p[v], p[w]));
            if (!blocked)
               out.insert(std::make_pair(u, v));
         }
      return out;
   }

   class LabelCombinerTest : public zelka_test::LabelSessionTest
   {
   protected:
      std::deque<Label> combine()
      {
         LabelCombiner combiner(symbols, graphics, font, params);
         capHeight = combiner.getCapitalHeight();
         std::deque<Label> labels;
         combiner.extractLabels(labels);
         return labels;
      }

      const Font font{0};
      // The drawing's size, as the pipeline passes it for the debug picture.
      LabelCombinerParams params = [] {
         LabelCombinerParams p;
         p.imageWidth = 400;
         p.imageHeight = 300;
         return p;
      }();
      // What the last combine measured.
      int capHeight = -1;
   };

   // Moves the test into an empty directory with an "output" folder.
   class LabelCombinerDebugTest : public LabelCombinerTest
   {
   protected:
      void SetUp() override
      {
         LabelCombinerTest::SetUp();
         _output.enter("zelka-lbl-");
      }

      void TearDown() override
      {
         _output.leave();
         LabelCombinerTest::TearDown();
      }

      bool written() const { return _output.holds("lc_rng.png"); }

   private:
      zelka_test::DebugOutputDirectory _output;
   };
}

TEST(SegmentsGraph, AddSegmentNumbersVerticesInOrderAtTheCentres)
{
   Segment a, b;
   a.init(10, 20);
   a.getX() = 4;
   a.getY() = 6;
   b.init(3, 3);
   SegmentsGraph g;
   EXPECT_EQ(segments_graph::add_segment(&a, g), 0u);
   EXPECT_EQ(segments_graph::add_segment(&b, g), 1u);
   EXPECT_EQ(segments_graph::add_segment(&a, g), 2u);
   EXPECT_EQ(boost::get(segments_graph::vertex_seg_ptr_t(), g, 1), &b);
   const Vec2d c = boost::get(segments_graph::vertex_pos_t(), g, 0);
   EXPECT_EQ(c.x, 9);
   EXPECT_EQ(c.y, 16);
}

TEST(RNGBuilder, CollinearPointsJoinOnlyNeighbours)
{
   SegmentsGraph g;
   addPoint(g, 0, 0);
   addPoint(g, 10, 0);
   addPoint(g, 20, 0);
   RNGBuilder::build(g);
   EXPECT_EQ(edgesOf(g), (EdgeSet{{0, 1}, {1, 2}}));
   boost::graph_traits<SegmentsGraph>::edge_iterator ei, eend;
   for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
      EXPECT_DOUBLE_EQ(boost::get(boost::edge_weight, g, *ei), 10.0);
}

TEST(RNGBuilder, TiesKeepTheEdge)
{
   // (2, 4) is exactly 5 from (5, 0), as the origin is, and nearer than 5
   // to the origin: as far as the pair, not nearer to both, so all three
   // edges stay.  The square's diagonals are blocked by the corners, which are
   // strictly nearer to both ends.
   SegmentsGraph tri;
   addPoint(tri, 0, 0);
   addPoint(tri, 5, 0);
   addPoint(tri, 2, 4);
   RNGBuilder::build(tri);
   EXPECT_EQ(edgesOf(tri), (EdgeSet{{0, 1}, {0, 2}, {1, 2}}));

   SegmentsGraph sq;
   addPoint(sq, 0, 0);
   addPoint(sq, 10, 0);
   addPoint(sq, 10, 10);
   addPoint(sq, 0, 10);
   RNGBuilder::build(sq);
   EXPECT_EQ(edgesOf(sq), (EdgeSet{{0, 1}, {1, 2}, {2, 3}, {0, 3}}));
}

TEST(RNGBuilder, AgreesWithTheDefinitionOnRandomPointSets)
{
   // Small integer grids give many equal distances and repeated points;
   // the scan over nearer points must decide each pair as the definition.
   std::mt19937 rng(12345);
   for (int trial = 0; trial < 60; trial++)
   {
      const int n = 1 + trial % 30;
      const int range = trial % 3 == 0 ? 4 : 40;
      std::uniform_int_distribution<int> coord(0, range);
      std::vector<Vec2d> pts;
      SegmentsGraph g;
      for (int i = 0; i < n; i++)
      {
         pts.emplace_back(coord(rng), coord(rng));
         addPoint(g, pts.back().x, pts.back().y);
      }
      RNGBuilder::build(g);
      SCOPED_TRACE("trial " + std::to_string(trial));
      EXPECT_EQ(edgesOf(g), bruteForceRng(pts));
      EXPECT_EQ(boost::num_edges(g), edgesOf(g).size()) << "duplicate edges";
   }
}

TEST(RNGBuilder, FewerThanTwoVerticesGiveNoEdges)
{
   SegmentsGraph g;
   RNGBuilder::build(g);
   addPoint(g, 3, 3);
   RNGBuilder::build(g);
   EXPECT_EQ(boost::num_edges(g), 0u);
}

TEST_F(LabelCombinerTest, MeasuresTheCapitalHeight)
{
   symbols = {box(0, 0, 12, 20), box(14, 0, 12, 20)};
   LabelCombiner combiner(symbols, graphics, font);
   EXPECT_EQ(combiner.getCapitalHeight(), 20);
}

TEST_F(LabelCombinerTest, FarSymbolsMakeSeparateLabels)
{
   // Capital height 20: edges longer than 20 + 0.5 * 10 = 25 are cut.
   // Centres 25 apart stay joined, 26 apart do not.
   symbols = {box(0, 0, 12, 20), box(25, 0, 12, 20), box(100, 0, 12, 20), box(126, 0, 12, 20)};
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 3u);
   EXPECT_EQ(labels[0].symbols, (std::vector<Segment*>{symbols[0], symbols[1]}));
   EXPECT_EQ(labels[1].symbols, (std::vector<Segment*>{symbols[2]}));
   EXPECT_EQ(labels[2].symbols, (std::vector<Segment*>{symbols[3]}));
}

TEST_F(LabelCombinerTest, WideLettersThatNearlyTouchStayInOneLabel)
{
   // Capital height 20: a letter 16 wide and an M 26 wide, 5 apart (half
   // of half a capital), have centres 8 + 5 + 13 = 26 apart, more than 25;
   // their boxes all but touch, so they stay one label (OMe).  A box 6
   // beyond the M is another label, and so are two boxes whose corners
   // nearly touch but which stand on different lines (the O of a carbonyl
   // beside the O of an ester, one above the other).
   symbols = {box(0, 0, 16, 20), box(21, 0, 26, 20), box(53, 0, 26, 20), box(200, 0, 20, 20),
              box(222, 22, 20, 20)};
   std::deque<Label> labels = combine();
   ASSERT_EQ(capHeight, 20);
   ASSERT_EQ(labels.size(), 4u);
   EXPECT_EQ(labels[0].symbols, (std::vector<Segment*>{symbols[0], symbols[1]}));
   EXPECT_EQ(labels[1].symbols, (std::vector<Segment*>{symbols[2]}));
   EXPECT_EQ(labels[2].symbols, (std::vector<Segment*>{symbols[3]}));
   EXPECT_EQ(labels[3].symbols, (std::vector<Segment*>{symbols[4]}));
}

TEST_F(LabelCombinerTest, CollinearSymbolsFormOneLabelThroughTheMiddleOne)
{
   // Listed out of reading order: the label's symbols come back sorted.
   symbols = {box(48, 0, 12, 20), box(0, 0, 12, 20), box(24, 0, 12, 20)};
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 1u);
   EXPECT_EQ(labels[0].symbols, (std::vector<Segment*>{symbols[1], symbols[2], symbols[0]}));
   EXPECT_EQ(labels[0].rect.x, 0);
   EXPECT_EQ(labels[0].rect.width, 60);
   EXPECT_EQ(labels[0].baseline, 20);
}

TEST_F(LabelCombinerTest, ComponentsAreNumberedFromTheFirstSymbol)
{
   // Label 0 holds symbol 0 wherever it stands; the next label starts at
   // the first symbol not reached, and so on.
   symbols = {box(200, 0, 12, 20), box(0, 0, 12, 20), box(220, 0, 12, 20), box(100, 0, 12, 20)};
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 3u);
   EXPECT_EQ(labels[0].symbols, (std::vector<Segment*>{symbols[0], symbols[2]}));
   EXPECT_EQ(labels[1].symbols, (std::vector<Segment*>{symbols[1]}));
   EXPECT_EQ(labels[2].symbols, (std::vector<Segment*>{symbols[3]}));
}

TEST_F(LabelCombinerTest, CharacterStrokesAreTakenBackFromTheGraphics)
{
   // A letter at (10, 10), 12 x 20 (capital height 20, half 10), and one
   // graphics segment beside it.
   const struct
   {
      const char* name;
      int x, y, w, h;
      bool taken;
   } cases[] = {
      {"digit one on the baseline, up to the letter's middle", 25, 20, 2, 10, true},
      {"stroke centred on the letter's bottom (subscript)", 25, 25, 2, 10, true},
      {"minus sign centred on the letter's top (superscript)", 25, 9, 12, 2, true},
      {"stroke as tall as the letter (a bond line)", 25, 10, 2, 20, false},
      {"stroke taller than a capital", 25, 8, 2, 21, false},
      {"stroke farther than half a capital", 36, 20, 2, 10, false},
      {"flat bar too long for a minus sign", 25, 9, 16, 2, false},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      symbols = {box(10, 10, 12, 20)};
      Segment* stroke = box(c.x, c.y, c.w, c.h);
      Segment* bond = box(150, 150, 40, 2);
      graphics = {bond, stroke};
      std::deque<Label> labels = combine();
      if (c.taken)
      {
         EXPECT_EQ(graphics, (std::deque<Segment*>{bond}));
         ASSERT_EQ(symbols.size(), 2u);
         EXPECT_EQ(symbols[1], stroke);
         ASSERT_EQ(labels.size(), 1u);
         EXPECT_EQ(labels[0].symbols.size(), 2u);
      }
      else
      {
         EXPECT_EQ(graphics, (std::deque<Segment*>{bond, stroke}));
         EXPECT_EQ(symbols.size(), 1u);
      }
   }
}

TEST_F(LabelCombinerTest, TakenStrokesAnchorFurtherStrokes)
{
   // "11" after a letter: the second one is too far from the letter but
   // next to the first one once that has joined the symbols.
   symbols = {box(10, 10, 12, 20)};
   Segment* bondA = box(150, 150, 40, 2);
   Segment* near1 = box(25, 20, 2, 10);
   Segment* far1 = box(34, 20, 2, 10);
   Segment* bondB = box(150, 180, 40, 2);
   graphics = {bondA, near1, far1, bondB};
   std::deque<Label> labels = combine();
   EXPECT_EQ(symbols, (std::deque<Segment*>{symbols[0], near1, far1}));
   EXPECT_EQ(graphics, (std::deque<Segment*>{bondA, bondB}));
   ASSERT_EQ(labels.size(), 1u);
   EXPECT_EQ(labels[0].symbols.size(), 3u);
}

// The strokes taken back are those with some aligned symbol within half a
// capital, whichever symbol is looked at first: scenes of letters and
// strokes packed closely and at random compared with scanning every
// symbol for every stroke.
TEST_F(LabelCombinerTest, TakingStrokesBackAgreesWithScanningEverySymbol)
{
   const int H = 20, h = H / 2;
   const double minRatio = params.minSymRatio;
   const double maxRatio = params.maxSymRatio;
   std::mt19937 rng(20261221);
   auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
   int takenInAll = 0, leftInAll = 0;
   for (int scene = 0; scene < 60; scene++)
   {
      SCOPED_TRACE(scene);
      const int side = uniform(60, 400);
      std::deque<Segment*> letters, strokes;
      for (int i = 0, n = uniform(1, 30); i < n; i++)
         letters.push_back(box(uniform(0, side), uniform(0, side), uniform(8, 16), H));
      for (int i = 0, n = uniform(1, 60); i < n; i++)
      {
         const int kind = uniform(0, 2);
         if (kind == 0)
            strokes.push_back(box(uniform(0, side), uniform(0, side), 2, uniform(5, H + 2)));
         else if (kind == 1)
            strokes.push_back(box(uniform(0, side), uniform(0, side), uniform(4, 14), 2));
         else
            strokes.push_back(box(uniform(0, side), uniform(0, side), uniform(5, 14), uniform(8, H)));
      }

      // The scan of every symbol, in list order, the list growing.
      std::deque<Segment*> expectSymbols = letters, expectGraphics = strokes;
      size_t taken = 0;
      for (size_t i = 0; i < expectGraphics.size(); i++)
      {
         Segment* g = expectGraphics[i];
         if (g->getHeight() > H)
            continue;
         bool candidate;
         int direction = 0;
         if (ImageUtils::testVertHorLine(*g, direction) && direction == -1)
            candidate = true;
         else if (ImageUtils::testSlashLine(*g, nullptr, 1.3))
            candidate = ImageUtils::testMinus(*g, H);
         else
            candidate = g->getHeight() >= 0.45 * H && g->getRatio() >= minRatio && g->getRatio() <= maxRatio;
         if (!candidate)
            continue;
         const Rectangle gr = g->getRectangle();
         for (size_t j = 0; j < expectSymbols.size(); j++)
         {
            const Rectangle sr = expectSymbols[j]->getRectangle();
            if (Rectangle::distance(gr, sr) > h)
               continue;
            const int d1 = (int)absolute(sr.y - gr.y - gr.height / 2.0);
            const int d2 = (int)absolute(sr.y + sr.height / 2.0 - gr.y);
            const int d3 = absolute(sr.y + sr.height - gr.height - gr.y);
            const int d4 = (int)absolute(sr.y + sr.height - gr.y - gr.height / 2.0);
            if (d1 <= 0.5 * h || (d2 <= 0.6 * h && d3 <= 0.5 * h) || d4 <= 0.5 * h)
            {
               expectSymbols.push_back(g);
               std::swap(expectGraphics[i], expectGraphics[taken]);
               taken++;
               break;
            }
         }
      }
      expectGraphics.erase(expectGraphics.begin(), expectGraphics.begin() + taken);

      symbols = letters;
      graphics = strokes;
      combine();
      ASSERT_EQ(capHeight, H);
      EXPECT_EQ(symbols, expectSymbols);
      EXPECT_EQ(graphics, expectGraphics);
      takenInAll += (int)taken;
      leftInAll += (int)expectGraphics.size();
   }
   // The scenes must exercise both outcomes.
   EXPECT_GT(takenInAll, 50);
   EXPECT_GT(leftInAll, 50);
}

TEST_F(LabelCombinerTest, GraphicsSwappedToTheFrontAreErased)
{
   // Taking the third segment swaps it with the first, then erases it.
   symbols = {box(10, 10, 12, 20)};
   Segment* g0 = box(150, 150, 40, 2);
   Segment* g1 = box(150, 180, 40, 2);
   Segment* one = box(25, 20, 2, 10);
   graphics = {g0, g1, one};
   combine();
   EXPECT_EQ(graphics, (std::deque<Segment*>{g1, g0}));
}

TEST_F(LabelCombinerTest, RenderedCF3IsOneLineInReadingOrder)
{
   symbols = labelPictureSegments("cf3_sans_30");
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 1u);
   const Label& l = labels[0];
   ASSERT_EQ(l.symbols.size(), 3u);
   for (size_t i = 1; i < 3; i++)
      EXPECT_LT(l.symbols[i - 1]->getX(), l.symbols[i]->getX());
   // The C's overshoot puts it first in row order: its bottom is the line.
   const Segment* c = l.symbols[0];
   EXPECT_EQ(l.baseline, c->getY() + c->getHeight());
   EXPECT_NEAR(l.baseline, l.symbols[1]->getY() + l.symbols[1]->getHeight(), 1);
   EXPECT_EQ(l.firstLineCount, -1);
   EXPECT_EQ(l.secondBaseline, -1);
   EXPECT_EQ(l.rect.x, c->getX());
   EXPECT_EQ(l.rect.y, c->getY());
   const Segment* three = l.symbols[2];
   EXPECT_EQ(l.rect.x + l.rect.width, three->getX() + three->getWidth());
   EXPECT_EQ(l.rect.y + l.rect.height, three->getY() + three->getHeight());
}

TEST_F(LabelCombinerTest, RenderedNHWithTwoBelowIsATwoLineLabel)
{
   symbols = labelPictureSegments("nh_2below_sans_30");
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 1u);
   const Label& l = labels[0];
   ASSERT_EQ(l.symbols.size(), 3u);
   EXPECT_EQ(l.firstLineCount, 2);
   EXPECT_EQ(l.secondBaseline, -1) << "the 2 is not capital-size";
   EXPECT_LT(l.symbols[0]->getX(), l.symbols[1]->getX());
   EXPECT_GT(l.symbols[2]->getY(), l.baseline);
   EXPECT_EQ(l.rect.y + l.rect.height, l.symbols[2]->getY() + l.symbols[2]->getHeight());
}

TEST_F(LabelCombinerTest, SecondLineWithACapitalGetsItsOwnBaseline)
{
   // Two letters on top, a capital-size letter (18 > 0.85 * 20) below the
   // second whose middle lies 11 below the first line: two lines.
   symbols = {box(14, 0, 12, 20), box(14, 22, 12, 18), box(0, 0, 12, 20)};
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 1u);
   const Label& l = labels[0];
   EXPECT_EQ(l.symbols, (std::vector<Segment*>{symbols[2], symbols[0], symbols[1]}));
   EXPECT_EQ(l.firstLineCount, 2);
   EXPECT_EQ(l.baseline, 20);
   EXPECT_EQ(l.secondBaseline, 40);
   EXPECT_EQ(l.rect.x, 0);
   EXPECT_EQ(l.rect.width, 26);
   EXPECT_EQ(l.rect.height, 40);
}

TEST_F(LabelCombinerTest, LabelWithoutCapitalSizeSymbolHasNoBaseline)
{
   // The tall box sets the capital height; the two small ones far away
   // form a label of their own with nothing taller than 0.85 * 20.
   symbols = {box(0, 0, 12, 20), box(100, 0, 10, 10), box(112, 0, 10, 10)};
   std::deque<Label> labels = combine();
   ASSERT_EQ(labels.size(), 2u);
   EXPECT_EQ(labels[0].baseline, 20);
   EXPECT_EQ(labels[1].baseline, -1);
   EXPECT_EQ(labels[1].firstLineCount, -1);
}

TEST_F(LabelCombinerTest, OneSymbolEmptyListAndZeroSizeSymbols)
{
   {
      SCOPED_TRACE("one symbol");
      symbols = {box(5, 7, 12, 20)};
      std::deque<Label> labels = combine();
      ASSERT_EQ(labels.size(), 1u);
      EXPECT_EQ(labels[0].rect.x, 5);
      EXPECT_EQ(labels[0].rect.y, 7);
      EXPECT_EQ(labels[0].rect.width, 12);
      EXPECT_EQ(labels[0].rect.height, 20);
      EXPECT_EQ(labels[0].baseline, 27);
   }
   {
      SCOPED_TRACE("no symbols");
      symbols.clear();
      graphics = {box(0, 0, 2, 10)};
      EXPECT_TRUE(combine().empty());
      EXPECT_EQ(capHeight, 0);
      EXPECT_EQ(graphics.size(), 1u);
   }
   {
      SCOPED_TRACE("symbols without pixels");
      Segment* empty = own(new Segment());
      empty->getX() = 200;
      empty->getY() = 100;
      symbols = {empty, box(0, 0, 12, 20)};
      graphics.clear();
      std::deque<Label> labels = combine();
      EXPECT_EQ(capHeight, 20);
      ASSERT_EQ(labels.size(), 2u);
      EXPECT_EQ(labels[0].symbols, (std::vector<Segment*>{empty}));
      EXPECT_EQ(labels[0].rect.width, 0);
      EXPECT_EQ(labels[0].baseline, -1);

      symbols = {own(new Segment())};
      EXPECT_EQ(combine().size(), 1u);
   }
}

TEST_F(LabelCombinerTest, ExtractLabelsReplacesTheListsContents)
{
   symbols = {box(0, 0, 12, 20), box(100, 0, 12, 20)};
   LabelCombiner combiner(symbols, graphics, font);
   std::deque<Label> labels(5);
   labels[0].baseline = 1234;
   combiner.extractLabels(labels);
   ASSERT_EQ(labels.size(), 2u);
   EXPECT_EQ(labels[0].baseline, 20);
   EXPECT_TRUE(labels[0].superatom.atoms.empty());
}

// The grouping takes everything as arguments: a thread without a session
// groups the same symbols into the same labels.
TEST_F(LabelCombinerTest, GroupsWithoutASession)
{
   symbols = {box(0, 0, 12, 20), box(25, 0, 12, 20), box(100, 0, 12, 20)};
   const std::deque<Label> here = combine();
   std::deque<Label> there;
   std::thread([&] {
      LabelCombiner combiner(symbols, graphics, font, params);
      combiner.extractLabels(there);
   }).join();
   ASSERT_EQ(here.size(), 2u);
   ASSERT_EQ(there.size(), here.size());
   for (size_t i = 0; i < here.size(); i++)
      EXPECT_EQ(there[i].symbols, here[i].symbols);
}

TEST_F(LabelCombinerDebugTest, ADebugSinkIsShownTheSymbolGraph)
{
   symbols = {box(10, 10, 12, 20), box(30, 10, 12, 20)};
   combine();
   EXPECT_FALSE(written());

   DebugDirectory sink("output");
   params.debug = &sink;
   combine();
   ASSERT_TRUE(written());
   Image picture;
   ImageFiles::loadImageFromFile(picture, "output/lc_rng.png");
   EXPECT_EQ(picture.getWidth(), 400);
   EXPECT_EQ(picture.getHeight(), 300);
   // The edge between the two centres (16, 20) and (36, 20), in grey 100.
   EXPECT_EQ(picture.getByte(26, 20), 100);
   EXPECT_EQ(picture.getByte(26, 60), 255);
}
