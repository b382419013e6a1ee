// The multiple-bond search over whole graphs: which lines pair up, in what
// order the makers run, and lines handed back or removed during the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonTestSupport.h"

using namespace zelka;
using zelka_test::BondView;
using zelka_test::Expected;
using zelka_test::bondsAre;
using zelka_test::verticesAre;
using zelka_test::bondViews;
using zelka_test::describe;
using zelka_test::graphInvariants;
using zelka_test::near;
using zelka_test::vertexPositions;

namespace
{
   class MultipleBondSearchTest : public zelka_test::SessionTest {};


   void search(Skeleton& s, double avg)
   {
      SkeletonTester::setAvgBondLength(s, avg);
      SkeletonTester::findMultiple(s);
   }
}

TEST_F(MultipleBondSearchTest, TwoParallelLinesByTheirGap)
{
   struct Row { double gap; bool paired; };
   const Row rows[] = { { 10, true }, { 8, false }, { 35, false } };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "gap " << r.gap);
      Skeleton s;
      s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      s.addBond(Vec2d(0, r.gap), Vec2d(100, r.gap), BT_SINGLE);
      std::string before = describe(s);
      search(s, 100);
      ASSERT_TRUE(graphInvariants(s));
      if (r.paired)
         EXPECT_TRUE(bondsAre(s, { { Vec2d(0, r.gap / 2), Vec2d(100, r.gap / 2), BT_DOUBLE } }));
      else
         EXPECT_EQ(describe(s), before);
   }
}

TEST_F(MultipleBondSearchTest, ThreeParallelLooseLinesMakeATripleBond)
{
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   s.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
   s.addBond(Vec2d(0, 16), Vec2d(100, 16), BT_SINGLE);
   search(s, 50);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(0, 8), Vec2d(100, 8) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(0, 8), Vec2d(100, 8), BT_TRIPLE } }));
}

// A nitrile as the vectorizer leaves it: the middle line runs on into the
// bond to the ring, the two outer strokes come first in the edge list.
TEST_F(MultipleBondSearchTest, NitrileWhoseOuterStrokesComeFirst)
{
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   s.addBond(Vec2d(0, 16), Vec2d(100, 16), BT_SINGLE);
   Edge middle = s.addBond(Vec2d(0, 8), Vec2d(200, 8), BT_SINGLE);
   s.addBond(s.getBondEnd(middle), s.addVertex(Vec2d(240, -40)), BT_SINGLE);
   s.addBond(s.getBondEnd(middle), s.addVertex(Vec2d(240, 56)), BT_SINGLE);
   search(s, 50);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(200, 8), Vec2d(240, -40), BT_SINGLE },
                             { Vec2d(200, 8), Vec2d(240, 56), BT_SINGLE },
                             { Vec2d(0, 8), Vec2d(100, 8), BT_TRIPLE },
                             { Vec2d(100, 8), Vec2d(200, 8), BT_SINGLE } }))
      << describe(s);
}

TEST_F(MultipleBondSearchTest, ThirdLineBondedAtBothEndsLeavesAPair)
{
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   s.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
   Edge third = s.addBond(Vec2d(0, 16), Vec2d(100, 16), BT_SINGLE);
   s.addBond(s.getBondBegin(third), s.addVertex(Vec2d(-50, 60)), BT_SINGLE);
   s.addBond(s.getBondEnd(third), s.addVertex(Vec2d(150, 60)), BT_SINGLE);
   search(s, 50);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(0, 16), Vec2d(100, 16), BT_SINGLE },
                             { Vec2d(0, 16), Vec2d(-50, 60), BT_SINGLE },
                             { Vec2d(100, 16), Vec2d(150, 60), BT_SINGLE },
                             { Vec2d(0, 4), Vec2d(100, 4), BT_DOUBLE } }));
}

TEST_F(MultipleBondSearchTest, TriplesFirstThenPairsLongestFirst)
{
   // Listed short pair, long pair, triple; the new bonds are appended in the
   // order the makers ran.
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(60, 0), BT_SINGLE);
   s.addBond(Vec2d(0, 10), Vec2d(60, 10), BT_SINGLE);
   s.addBond(Vec2d(200, 0), Vec2d(300, 0), BT_SINGLE);
   s.addBond(Vec2d(200, 10), Vec2d(300, 10), BT_SINGLE);
   s.addBond(Vec2d(500, 0), Vec2d(600, 0), BT_SINGLE);
   s.addBond(Vec2d(500, 8), Vec2d(600, 8), BT_SINGLE);
   s.addBond(Vec2d(500, 16), Vec2d(600, 16), BT_SINGLE);
   search(s, 50);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(500, 8), Vec2d(600, 8), BT_TRIPLE },
                             { Vec2d(200, 5), Vec2d(300, 5), BT_DOUBLE },
                             { Vec2d(0, 5), Vec2d(60, 5), BT_DOUBLE } }));
}

TEST_F(MultipleBondSearchTest, HandedBackRemaindersAreExaminedAgain)
{
   // A short stroke beside the middle of a long line splits it; the left
   // remainder then pairs with a second stroke and is split again.
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(200, 0), BT_SINGLE);
   s.addBond(Vec2d(80, 8), Vec2d(120, 8), BT_SINGLE);
   s.addBond(Vec2d(20, 8), Vec2d(60, 8), BT_SINGLE);
   search(s, 50);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(0, 0), Vec2d(200, 0), Vec2d(80, 0), Vec2d(120, 0), Vec2d(20, 0),
                                Vec2d(60, 0) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(80, 0), Vec2d(120, 0), BT_DOUBLE },
                             { Vec2d(120, 0), Vec2d(200, 0), BT_SINGLE },
                             { Vec2d(0, 0), Vec2d(20, 0), BT_SINGLE },
                             { Vec2d(20, 0), Vec2d(60, 0), BT_DOUBLE },
                             { Vec2d(60, 0), Vec2d(80, 0), BT_SINGLE } }));
}

// Regression: two double bonds drawn as two parallel paths that turn at a
// shared atom.  Building the first moves the bonds at the corner, so the
// second pair's line is removed (its vertex too) before its maker runs; the
// surviving stroke is handed back and pairs with the bond that replaced the
// removed line, whose record may sit where a used line's record was.
TEST_F(MultipleBondSearchTest, TwoDoubleBondsSharingAnAtom)
{
   Skeleton s;
   Edge top = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   Edge bottom = s.addBond(Vec2d(0, 10), Vec2d(100, 10), BT_SINGLE);
   s.addBond(s.getBondEnd(top), s.addVertex(Vec2d(150, -50)), BT_SINGLE);
   s.addBond(s.getBondEnd(bottom), s.addVertex(Vec2d(100, 110)), BT_SINGLE);
   s.addBond(Vec2d(112, 12), Vec2d(112, 110), BT_SINGLE);
   search(s, 100);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(150, -50), Vec2d(100, 110), Vec2d(100, 5), Vec2d(0, 5) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(150, -50), Vec2d(100, 5), BT_SINGLE },
                             { Vec2d(100, 110), Vec2d(100, 5), BT_DOUBLE },
                             { Vec2d(100, 5), Vec2d(0, 5), BT_DOUBLE } }));
}

TEST_F(MultipleBondSearchTest, NothingToDoWithoutSingleBonds)
{
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_DOUBLE);
   s.addBond(Vec2d(0, 10), Vec2d(100, 10), BT_AROMATIC);
   std::string before = describe(s);
   search(s, 100);
   EXPECT_EQ(describe(s), before);

   Skeleton empty;
   search(empty, 100);
   EXPECT_EQ(empty.getVerticesCount(), 0u);
}

TEST_F(MultipleBondSearchTest, WholeSequenceOnADrawnDoubleBond)
{
   // As the vectorizer leaves it: the upper line cut in two at x = 50, the
   // lower line ending a little short of the left bond's end.
   Skeleton s;
   s.addBond(Vec2d(-60, -40), Vec2d(0, 0), BT_SINGLE);
   s.addBond(Vec2d(1, 0.5), Vec2d(50, 0), BT_SINGLE);
   s.addBond(Vec2d(50.5, 0), Vec2d(100, 0), BT_SINGLE);
   s.addBond(Vec2d(100, 0.5), Vec2d(160, -40), BT_SINGLE);
   s.addBond(Vec2d(10, 12), Vec2d(90, 12), BT_SINGLE);
   s.setInitialAvgBondLength(60);   // joining distance 9.3
   s.modifyGraph();
   ASSERT_TRUE(graphInvariants(s));
   std::vector<BondView> bonds = bondViews(s);
   ASSERT_EQ(bonds.size(), 3u) << describe(s);
   int doubles = 0;
   for (const BondView& b : bonds)
      doubles += b.type == BT_DOUBLE;
   EXPECT_EQ(doubles, 1) << describe(s);
   EXPECT_EQ(s.getVerticesCount(), 4u) << describe(s);
}

// Regression: a remainder handed back by one maker is moved (removed and
// replaced) by a later maker of the same iteration; the search must skip
// the stale entry instead of reading through it.
TEST_F(MultipleBondSearchTest, RemainderRemovedByALaterMakerIsSkipped)
{
   Skeleton s;
   Edge longLine = s.addBond(Vec2d(0, 0), Vec2d(200, 0), BT_SINGLE);
   s.addBond(Vec2d(80, 10), Vec2d(120, 10), BT_SINGLE);
   s.addBond(s.getBondEnd(longLine), s.addVertex(Vec2d(200, 100)), BT_SINGLE);
   Edge side = s.addBond(Vec2d(210, 5), Vec2d(210, 100), BT_SINGLE);
   s.addBond(s.getBondEnd(side), s.addVertex(Vec2d(260, 140)), BT_SINGLE);
   search(s, 100);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(0, 0), Vec2d(260, 140), Vec2d(80, 0), Vec2d(120, 0), Vec2d(205, 2.5),
                                Vec2d(205, 100) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(0, 0), Vec2d(80, 0), BT_SINGLE },
                             { Vec2d(80, 0), Vec2d(120, 0), BT_DOUBLE },
                             { Vec2d(120, 0), Vec2d(205, 2.5), BT_SINGLE },
                             { Vec2d(260, 140), Vec2d(205, 100), BT_SINGLE },
                             { Vec2d(205, 2.5), Vec2d(205, 100), BT_DOUBLE } }));
}

// Two double bonds drawn wider than 0.4 of the bond: the pixel rule leaves
// their lines single, the drawing's own gaps pair them, and a line of a
// neighbour further away than the calibrated limit stays single.
TEST_F(MultipleBondSearchTest, CalibratedGapsPairAWideDrawingsLines)
{
   for (bool calibrate : { false, true })
   {
      SCOPED_TRACE(calibrate ? "calibrated" : "by pixels");
      Skeleton s;
      SkeletonParams p;
      p.calibrateGaps = calibrate;
      s.setParams(p);
      s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      s.addBond(Vec2d(0, 42), Vec2d(100, 42), BT_SINGLE);
      s.addBond(Vec2d(300, 0), Vec2d(400, 0), BT_SINGLE);
      s.addBond(Vec2d(300, 44), Vec2d(400, 44), BT_SINGLE);
      // 46 beside the last line: beyond 0.45 of the bond.
      s.addBond(Vec2d(300, 90), Vec2d(400, 90), BT_SINGLE);
      search(s, 100);
      ASSERT_TRUE(graphInvariants(s));
      int doubles = 0, singles = 0;
      for (const BondView& b : bondViews(s))
         (b.type == BT_DOUBLE ? doubles : singles)++;
      EXPECT_EQ(doubles, calibrate ? 2 : 0);
      EXPECT_EQ(singles, calibrate ? 1 : 5);
      if (calibrate)
      {
         EXPECT_NEAR(s.getDoubleBondGap(), 43.5, 1e-9);
         EXPECT_NEAR(s.getDoubleBondGapLimit(), 45, 1e-9);
      }
   }
}
