// Geometric tests for the lines of double and triple bonds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "SkeletonTestSupport.h"
#include "api/SessionManager.h"
#include "core/Exception.h"
#include "skeleton/MultipleBondChecker.h"

using namespace zelka;

namespace
{
   class MultipleBondCheckerTest : public zelka_test::SessionTest {};

   struct Segment2 { Vec2d p1, p2; };
}

TEST_F(MultipleBondCheckerTest, DoubleBondLinesOfSeparateVertices)
{
   // Average 100, so the lines must be at least 9 apart and their ends
   // within 30 of the other line.
   struct Row { const char* name; Segment2 a, b; bool expected; };
   const Row rows[] = {
      { "gap 10", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(0, 10), Vec2d(100, 10) }, true },
      { "gap 10, drawn the other way", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(100, 10), Vec2d(0, 10) }, true },
      { "first line drawn the other way", { Vec2d(100, 0), Vec2d(0, 0) }, { Vec2d(0, 10), Vec2d(100, 10) }, true },
      { "gap 8 is too close", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(0, 8), Vec2d(100, 8) }, false },
      { "gap 29", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(0, 29), Vec2d(100, 29) }, true },
      { "gap 31 is too far", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(0, 31), Vec2d(100, 31) }, false },
      { "gap 35 is too far", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(0, 35), Vec2d(100, 35) }, false },
      { "short line beside the middle", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(30, 10), Vec2d(70, 10) }, true },
      { "short line first", { Vec2d(30, 10), Vec2d(70, 10) }, { Vec2d(0, 0), Vec2d(100, 0) }, true },
      { "middle beyond the other line's start", { Vec2d(0, 0), Vec2d(40, 0) }, { Vec2d(60, 10), Vec2d(100, 10) }, false },
      { "not parallel", { Vec2d(0, 0), Vec2d(100, 0) }, { Vec2d(0, 10), Vec2d(100, 60) }, false },
      { "vertical pair", { Vec2d(50, 0), Vec2d(50, 100) }, { Vec2d(62, 100), Vec2d(62, 0) }, true },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      Edge a = s.addBond(r.a.p1, r.a.p2, BT_SINGLE);
      Edge b = s.addBond(r.b.p1, r.b.p2, BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 100);
      MultipleBondChecker checker(s);
      EXPECT_EQ(checker.checkDouble(a, b), r.expected);
   }
}

TEST_F(MultipleBondCheckerTest, DistanceFactorFollowsTheAverage)
{
   struct Row { double avg, gap; bool expected; };
   const Row rows[] = {
      { 85, 33, true },     // k 0.4: 34
      { 86, 33, false },    // k 0.3: 25.8
      { 125, 37, true },    // k 0.3: 37.5
      { 126, 37, false },   // k 0.175: 22.05
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "avg " << r.avg << " gap " << r.gap);
      Skeleton s;
      Edge a = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge b = s.addBond(Vec2d(0, r.gap), Vec2d(100, r.gap), BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, r.avg);
      MultipleBondChecker checker(s);
      EXPECT_EQ(checker.checkDouble(a, b), r.expected);
   }
}

TEST_F(MultipleBondCheckerTest, JoinedLinesNeverPair)
{
   // Collinear and slightly bent continuations of one line.
   for (double y : { 0.0, 3.0 })
   {
      SCOPED_TRACE(testing::Message() << "end at y " << y);
      Skeleton s;
      Vertex u = s.addVertex(Vec2d(0, 0)), v = s.addVertex(Vec2d(50, 0)), w = s.addVertex(Vec2d(100, y));
      Edge a = s.addBond(u, v, BT_SINGLE);
      Edge b = s.addBond(v, w, BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 100);
      MultipleBondChecker checker(s);
      EXPECT_FALSE(checker.checkDouble(a, b));
      EXPECT_FALSE(checker.checkDouble(b, a));
   }
}

TEST_F(MultipleBondCheckerTest, NarrowVSharingAnEndSkipsTheClosenessTest)
{
   Skeleton s;
   Vertex apex = s.addVertex(Vec2d(0, 0));
   Edge a = s.addBond(apex, s.addVertex(Vec2d(100, 0)), BT_SINGLE);
   Edge b = s.addBond(apex, s.addVertex(Vec2d(100, 8)), BT_SINGLE);
   // The same lines with two vertices at the apex are too close together.
   Edge c = s.addBond(Vec2d(0, 300), Vec2d(100, 300), BT_SINGLE);
   Edge d = s.addBond(Vec2d(0, 300), Vec2d(100, 308), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 100);
   MultipleBondChecker checker(s);
   EXPECT_TRUE(checker.checkDouble(a, b));
   EXPECT_FALSE(checker.checkDouble(c, d));
}

TEST_F(MultipleBondCheckerTest, LinesLinkedAcrossAreNoPair)
{
   Skeleton s;
   Edge a = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   Edge b = s.addBond(Vec2d(100, 10), Vec2d(0, 10), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 100);
   {
      MultipleBondChecker checker(s);
      ASSERT_TRUE(checker.checkDouble(a, b));
   }
   // A diagonal from a's begin to the end of b that faces a's end.
   s.addBond(s.getBondBegin(a), s.getBondBegin(b), BT_SINGLE);
   MultipleBondChecker checker(s);
   EXPECT_FALSE(checker.checkDouble(a, b));
}

TEST_F(MultipleBondCheckerTest, ThirdLineOfATripleBond)
{
   // Average 50: k * avg = 20.
   struct Row { const char* name; Segment2 third; bool outerEndsBonded; bool expected; };
   const Row rows[] = {
      { "three loose lines", { Vec2d(0, 16), Vec2d(100, 16) }, false, true },
      { "third line drawn the other way", { Vec2d(100, 16), Vec2d(0, 16) }, false, true },
      { "third line on the other side", { Vec2d(0, -8), Vec2d(100, -8) }, false, true },
      { "third line too far", { Vec2d(0, 40), Vec2d(100, 40) }, false, false },
      { "third line not parallel", { Vec2d(0, 16), Vec2d(100, 70) }, false, false },
      { "third line's ends carry other bonds", { Vec2d(0, 16), Vec2d(100, 16) }, true, false },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      Edge l0 = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge l8 = s.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
      Edge third = s.addBond(r.third.p1, r.third.p2, BT_SINGLE);
      if (r.outerEndsBonded)
      {
         s.addBond(s.getBondBegin(third), s.addVertex(Vec2d(-50, 60)), BT_SINGLE);
         s.addBond(s.getBondEnd(third), s.addVertex(Vec2d(150, 60)), BT_SINGLE);
      }
      SkeletonTester::setAvgBondLength(s, 50);
      MultipleBondChecker checker(s);
      ASSERT_TRUE(checker.checkDouble(l0, l8));
      EXPECT_EQ(checker.checkTriple(third), r.expected);
   }
}

TEST_F(MultipleBondCheckerTest, OuterLineMayTouchTheMiddleLineAtOneEnd)
{
   Skeleton s;
   Edge l0 = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   Edge l8 = s.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
   Edge touching = s.addBond(s.getBondBegin(l8), s.addVertex(Vec2d(100, 16)), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 50);
   MultipleBondChecker checker(s);
   ASSERT_TRUE(checker.checkDouble(l0, l8));
   EXPECT_TRUE(checker.checkTriple(touching));

   // Touching the middle line at both ends is not allowed.
   Skeleton t;
   Edge m0 = t.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   Edge m8 = t.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
   Vertex hang = t.addVertex(Vec2d(100, 16));
   Edge outer = t.addBond(t.getBondBegin(m8), hang, BT_SINGLE);
   t.addBond(hang, t.getBondEnd(m8), BT_SINGLE);
   SkeletonTester::setAvgBondLength(t, 50);
   MultipleBondChecker checker2(t);
   ASSERT_TRUE(checker2.checkDouble(m0, m8));
   EXPECT_FALSE(checker2.checkTriple(outer));
}

// The pair may be the two outer strokes, when the edge order offers them
// first; the third line then lies between them and is the middle line, and
// its ends may carry the bonds of the two atoms (the vectorizer traces a
// nitrile's middle line straight on into the bond to the ring).
TEST_F(MultipleBondCheckerTest, MiddleLineAfterTheOuterPair)
{
   struct Row { const char* name; bool middleBonded; bool outerBonded; bool expected; };
   const Row rows[] = {
      { "loose middle line", false, false, true },
      { "middle line carrying bonds at both ends", true, false, true },
      { "an outer line carrying bonds", true, true, false },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      Edge top = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge bottom = s.addBond(Vec2d(0, 16), Vec2d(100, 16), BT_SINGLE);
      Edge middle = s.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
      if (r.middleBonded)
      {
         s.addBond(s.getBondBegin(middle), s.addVertex(Vec2d(-50, 60)), BT_SINGLE);
         s.addBond(s.getBondEnd(middle), s.addVertex(Vec2d(150, 60)), BT_SINGLE);
      }
      if (r.outerBonded)
      {
         s.addBond(s.getBondBegin(top), s.addVertex(Vec2d(-50, -60)), BT_SINGLE);
         s.addBond(s.getBondEnd(top), s.addVertex(Vec2d(150, -60)), BT_SINGLE);
      }
      SkeletonTester::setAvgBondLength(s, 50);
      MultipleBondChecker checker(s);
      ASSERT_TRUE(checker.checkDouble(top, bottom));
      EXPECT_EQ(checker.checkTriple(middle), r.expected);
   }
}

TEST_F(MultipleBondCheckerTest, ParallelLimitIsTheSkeletonsParameter)
{
   // The second line turns away from the first by 0.2 radians: parallel
   // within a limit above that, and then a double bond, whatever the limit
   // the skeleton's repair last used.
   struct Row { double parLinesEps; bool expected; };
   const Row rows[] = { { 0.34, true }, { 0.25, true }, { 0.15, false }, { 0.0, false } };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.parLinesEps);
      Skeleton s;
      SkeletonParams params;
      params.parLinesEps = r.parLinesEps;
      s.setParams(params);
      SkeletonTester::setParLinesEps(s, 0.34 - r.parLinesEps);
      Edge a = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge b = s.addBond(Vec2d(30, 10), Vec2d(30 + 40 * std::cos(0.2), 10 + 40 * std::sin(0.2)), BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 100);
      MultipleBondChecker checker(s);
      EXPECT_EQ(checker.checkDouble(a, b), r.expected);
   }
}

// The checker reads no session: on a thread without one it gives the
// verdicts it gives on the test's thread, which has one.
TEST_F(MultipleBondCheckerTest, NeedsNoSession)
{
   auto verdicts = [] {
      std::vector<int> out;
      Skeleton s;
      Edge top = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge middle = s.addBond(Vec2d(0, 8), Vec2d(100, 8), BT_SINGLE);
      Edge bottom = s.addBond(Vec2d(0, 16), Vec2d(100, 16), BT_SINGLE);
      Edge askew = s.addBond(Vec2d(0, 30), Vec2d(100, 90), BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 50);
      MultipleBondChecker checker(s);
      out.push_back(checker.checkDouble(top, askew));
      out.push_back(checker.checkDouble(top, bottom));
      out.push_back(checker.checkTriple(middle));
      return out;
   };
   const std::vector<int> here = verdicts();
   std::vector<int> there;
   bool sessionThere = true;
   std::string error;
   std::thread([&] {
      sessionThere = SessionManager::current() != nullptr;
      try
      {
         there = verdicts();
      }
      catch (const Exception& e)
      {
         error = e.what();
      }
   }).join();
   EXPECT_FALSE(sessionThere);
   EXPECT_EQ(error, "");
   EXPECT_EQ(there, here);
   EXPECT_EQ(here, (std::vector<int>{ false, true, true }));
}

// The calibrated distance limit on tables of measured gaps, average bond 50:
// the limit is 1.5 times the upper quartile, within [12.5, 22.5]; gaps
// beyond 22.5 (a ring's opposite sides) and unmeasurable ones are left out,
// and without a gap left the old limit stays.
TEST(GapCalibration, UpperQuartileOfTheDrawingsGapsWithinSharesOfTheBond)
{
   const double nan = std::nan("");
   struct Row { const char* name; std::vector<double> gaps; double avg, gap, limit; };
   const Row rows[] = {
      { "no pairs keeps the old limit", {}, 50, 0, 20 },
      { "no bond length keeps the old limit", { 10, 10 }, 0, 0, 20 },
      { "only far pairs keep the old limit", { 40, 86.6, 90 }, 50, 0, 20 },
      { "one pair", { 10 }, 50, 10, 15 },
      { "equal gaps", { 10, 10, 10 }, 50, 10, 15 },
      { "far pairs left out", { 10, 10, 10, 86.6, 90, 23 }, 50, 10, 15 },
      { "a close pair of one line's pieces below the quartile", { 1, 10, 10, 10 }, 50, 10, 15 },
      { "interpolated between ranks", { 8, 10, 12, 14, 16 }, 50, 14, 21 },
      { "in any order", { 16, 8, 14, 12, 10 }, 50, 14, 21 },
      { "wide gaps capped at 0.45 of the bond", { 20, 20, 21 }, 50, 20.5, 22.5 },
      { "narrow gaps held at 0.25 of the bond", { 4, 4, 5 }, 50, 4.5, 12.5 },
      { "negative and NaN gaps left out", { -3, nan, 10 }, 50, 10, 15 },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      const GapCalibration c = calibrateGap(r.gaps, r.avg, 20);
      EXPECT_NEAR(c.gap, r.gap, 1e-9);
      EXPECT_NEAR(c.limit, r.limit, 1e-9);
   }
   EXPECT_DOUBLE_EQ(gapCalibrationReach(50), 22.5);
}

// The pair's gap is what the distance limit is compared with, the limit the
// search's reach; with calibrated gaps the least gap follows the stroke
// width where 0.09 of the bond would be wider.
TEST_F(MultipleBondCheckerTest, GapLimitAndLeastGapAreTheCalibrationsOwn)
{
   {
      Skeleton s;
      Edge a = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge b = s.addBond(Vec2d(0, 44), Vec2d(100, 44), BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 100);
      MultipleBondChecker checker(s);
      double gap = 0;
      ASSERT_TRUE(checker.pairGap(a, b, gap));
      EXPECT_NEAR(gap, 44, 1e-9);
      EXPECT_FALSE(checker.checkDouble(a, b));
      checker.setGapLimit(45);
      EXPECT_DOUBLE_EQ(checker.reach(), 45);
      EXPECT_TRUE(checker.checkDouble(a, b));
   }
   struct Row { bool calibrate; double stroke, gap; bool paired; };
   const Row rows[] = {
      { false, 3, 6, false },   // 0.09 of 100 is 9
      { true, 3, 6, true },     // 1.5 strokes: 4.5
      { true, 3, 4, false },
      { true, 8, 8, false },    // 0.09 of the bond is less than 12
      { true, 0, 6, false },    // no stroke width measured
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "calibrate " << r.calibrate << ", stroke " << r.stroke << ", gap " << r.gap);
      Skeleton s;
      SkeletonParams p;
      p.calibrateGaps = r.calibrate;
      p.strokeWidth = r.stroke;
      s.setParams(p);
      Edge a = s.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      Edge b = s.addBond(Vec2d(0, r.gap), Vec2d(100, r.gap), BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 100);
      EXPECT_EQ(MultipleBondChecker(s).checkDouble(a, b), r.paired);
   }
}
