/*
 * WavyBondsTest.cpp — wavy lines told from other runs of short pieces
 * (WavyBonds): the shape test on a table of paths, a traced polyline whose
 * middle is a wave, and a wave's end joined to the line that stopped short
 * of it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/Log.h"
#include "skeleton/Skeleton.h"
#include "skeleton/WavyBonds.h"

using namespace zelka;

namespace
{
   const double BOND = 60;

   // `pieces` pieces along x from 0 to `span`, the vertices `sway` to
   // alternate sides (a zigzag) or, with `arc`, bulging to one side.
   std::vector<Vec2d> path(int pieces, double span, double sway, bool arc = false)
   {
      std::vector<Vec2d> p;
      for (int k = 0; k <= pieces; k++)
      {
         const double t = (double)k / pieces;
         double off = 0;
         if (arc)
            off = sway * std::sin(PI * t);
         else if (k != 0 && k != pieces)
            off = (k % 2 == 0 ? sway : -sway);
         p.push_back(Vec2d(span * t, off));
      }
      return p;
   }
}

TEST(WavyBonds, ShapeOfTheRun)
{
   struct Case
   {
      const char* name;
      std::vector<Vec2d> points;
      bool wavy;
   };
   const Case cases[] = {
      { "zigzag of eight pieces", path(8, BOND, 4), true },
      { "zigzag of four pieces", path(4, 0.8 * BOND, 6), true },
      { "three pieces are too few", path(3, BOND, 4), false },
      { "arc bulging to one side", path(8, BOND, 10, true), false },
      { "nearly straight chain", path(8, BOND, 0.5), false },
      { "span of a short bond's stub", path(8, 0.4 * BOND, 3), false },
      { "span of two bonds", path(16, 2 * BOND, 4), false },
      { "pieces of almost half a bond", path(4, 1.5 * BOND, 15), false },
   };
   for (const Case& c : cases)
      EXPECT_EQ(WavyBonds::isWavy(c.points, BOND), c.wavy) << c.name;
   // Rotation and the direction of travel do not matter.
   std::vector<Vec2d> turned;
   for (const Vec2d& p : path(8, BOND, 4))
      turned.insert(turned.begin(), Vec2d(0.6 * p.x - 0.8 * p.y, 0.8 * p.x + 0.6 * p.y));
   EXPECT_TRUE(WavyBonds::isWavy(turned, BOND));
}

TEST(WavyBonds, TracedWaveBetweenTwoBondsBecomesOnePiece)
{
   // One polyline: a bond, a wave of eight pieces, a bond; then the rest
   // of the drawing, six bonds, and a run of short pieces along a straight
   // line.
   std::vector<Vec2d> lines;
   auto piece = [&lines](const Vec2d& a, const Vec2d& b) {
      lines.push_back(a);
      lines.push_back(b);
   };
   const std::vector<Vec2d> wave = path(8, BOND, 4);
   piece(Vec2d(-BOND, -30), wave.front());
   for (std::size_t k = 0; k + 1 < wave.size(); k++)
      piece(wave[k], wave[k + 1]);
   piece(wave.back(), Vec2d(2 * BOND, -30));
   for (int k = 0; k < 6; k++)
      piece(Vec2d(BOND * k, 100), Vec2d(BOND * k + BOND, 100));
   for (int k = 0; k < 6; k++)
      piece(Vec2d(10.0 * k, 200), Vec2d(10.0 * k + 10, 200));

   std::vector<BondType> kinds;
   EXPECT_EQ(WavyBonds::collapseTraced(lines, kinds), 1);
   ASSERT_EQ(lines.size(), 2 * kinds.size());
   ASSERT_EQ(kinds.size(), 15u);
   for (std::size_t i = 0; i < kinds.size(); i++)
      EXPECT_EQ(kinds[i], i == 1 ? BT_SINGLE_EITHER : BT_SINGLE) << "piece " << i;
   EXPECT_DOUBLE_EQ(Vec2d::distance(lines[2], wave.front()), 0);
   EXPECT_DOUBLE_EQ(Vec2d::distance(lines[3], wave.back()), 0);
   // The bond after the wave still begins where the wave ends.
   EXPECT_DOUBLE_EQ(Vec2d::distance(lines[4], wave.back()), 0);
}

TEST(WavyBonds, LooseEndNearAWaveJoinsIt)
{
   // A wave X~Y; X meets one bond, another stops 5 pixels short of it; a
   // bond end 20 pixels from Y stays apart (beyond a fifth of the bond).
   Skeleton s;
   const Vertex x = s.addVertex(Vec2d(0, 0)), y = s.addVertex(Vec2d(BOND, 0));
   s.addBond(x, y, BT_SINGLE_EITHER);
   s.addBond(s.addVertex(Vec2d(-30, -50)), x, BT_SINGLE);
   const Vertex shortEnd = s.addVertex(Vec2d(-4, 3));
   const Vertex far = s.addVertex(Vec2d(-50, 30));
   s.addBond(shortEnd, far, BT_SINGLE_DOWN);
   const Vertex apart = s.addVertex(Vec2d(BOND + 20, 0));
   s.addBond(apart, s.addVertex(Vec2d(BOND + 60, 30)), BT_SINGLE);

   EXPECT_EQ(WavyBonds::joinLooseEnds(s, 0.2 * BOND), 1);
   EXPECT_EQ(s.getVerticesCount(), 6u);
   EXPECT_EQ(s.getDegree(x), 3u);
   EXPECT_EQ(s.getDegree(y), 1u);
   // The moved bond keeps its kind and its direction (as stored, met in
   // edges()).
   int moved = 0;
   boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
   for (boost::tie(ei, ee) = boost::edges(s.getGraph()); ei != ee; ++ei)
      if (s.getBondEnd(*ei) == far)
      {
         moved++;
         EXPECT_EQ(s.getBondBegin(*ei), x);
         EXPECT_EQ(s.getBondType(*ei), BT_SINGLE_DOWN);
      }
   EXPECT_EQ(moved, 1);
}
