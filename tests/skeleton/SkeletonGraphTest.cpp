// The skeleton graph itself: bonds and their records, order, identity,
// averages and the parameters the repair passes take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "SkeletonTestSupport.h"
#include "core/Exception.h"
#include "core/Log.h"

using namespace zelka;
using zelka_test::BondView;
using zelka_test::bondViews;
using zelka_test::edgeList;
using zelka_test::graphInvariants;
using zelka_test::near;
using zelka_test::vertexList;
using zelka_test::vertexPositions;

namespace
{
   // Builds small graphs bond by bond and compares what the skeleton reports with values worked
   // out by hand. Most tests act on a skeleton of their own and read it back as lists in storage
   // order, because the order of vertices and edges is part of what is checked, not just their
   // presence. Handles kept from a build step serve to check identity, and positions are compared
   // where a copy has handles of its own. Where a test needs both, it calls setParams before
   // setInitialAvgBondLength, since the latter derives the joining distance and writes it into the
   // parameters. The later tests run the whole repair through modifyGraph.
   class SkeletonGraphTest : public zelka_test::SessionTest {};

   // Filled by capture, which is handed to the log as a plain function and so can carry no state
   // of its own. It outlives a single call, so a test clears it before the step it measures.
   std::vector<std::string> logLines;
   void capture(const char* text) { logLines.push_back(text); }
}

TEST_F(SkeletonGraphTest, BondRecordFromEndPoints)
{
   struct Row { Vec2d p1, p2; double length, angle; };
   // In the last row the differences -10.5 and 0.2 become -10 and 0, so the angle is exactly 0,
   // while the length still counts the 0.2 as 0.04 under the root.
   const Row rows[] = {
      { Vec2d(0, 0), Vec2d(10, 5), std::sqrt(125.0), std::atan(0.5) },
      // |dx| < 1 truncates to 0: a vertical line.
      { Vec2d(0, 0), Vec2d(0.9, 5), std::sqrt(0.81 + 25), 1.5707963267948966 },
      { Vec2d(0, 0), Vec2d(10, -5), std::sqrt(125.0), std::atan(-0.5) },
      // Both directions of a line share one inclination.
      { Vec2d(10, 5), Vec2d(0, 0), std::sqrt(125.0), std::atan(0.5) },
      // The angle uses whole-pixel differences, the length does not.
      { Vec2d(0, 0), Vec2d(10.9, 5.9), std::sqrt(10.9 * 10.9 + 5.9 * 5.9), std::atan(0.5) },
      { Vec2d(3, 3), Vec2d(-7.5, 3.2), std::sqrt(10.5 * 10.5 + 0.04), 0.0 },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "(" << r.p1.x << ", " << r.p1.y << ") -> (" << r.p2.x << ", " << r.p2.y << ")");
      Skeleton s;
      // A type other than the plain single bond shows that the argument reaches the record.
      Edge e = s.addBond(r.p1, r.p2, BT_SINGLE_UP);
      ASSERT_EQ(s.getVerticesCount(), 2u);
      ASSERT_EQ(s.getEdgesCount(), 1u);
      Bond b = s.getBondInfo(e);
      EXPECT_DOUBLE_EQ(b.length, r.length);
      EXPECT_DOUBLE_EQ(b.angle, r.angle);
      EXPECT_EQ(b.type, BT_SINGLE_UP);
      EXPECT_TRUE(near(s.getVertexPos(s.getBondBegin(e)), r.p1));
      EXPECT_TRUE(near(s.getVertexPos(s.getBondEnd(e)), r.p2));
   }
}

TEST_F(SkeletonGraphTest, BondTypeValuesAreTheMolfileCodes)
{
   EXPECT_EQ(sizeof(BondType), 4u);
   // Listed so that position i must hold i + 1: BT_SINGLE is 1 and BT_SINGLE_DOWN is 6. Reordering
   // the enumerators or inserting one between them fails here.
   const int values[] = { BT_SINGLE, BT_DOUBLE, BT_TRIPLE, BT_AROMATIC, BT_SINGLE_UP, BT_SINGLE_DOWN };
   for (int i = 0; i < 6; i++)
      EXPECT_EQ(values[i], i + 1);
}

TEST_F(SkeletonGraphTest, PointsAlwaysGetNewVertices)
{
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
   // Starts exactly where the first bond ends, yet gets its own vertex: points are not looked up,
   // so two bonds make 4 vertices. Bonds that are to share an atom must be added by vertex handle.
   s.addBond(Vec2d(10, 0), Vec2d(20, 0), BT_SINGLE);
   EXPECT_EQ(s.getVerticesCount(), 4u);
   EXPECT_EQ(s.getEdgesCount(), 2u);
}

TEST_F(SkeletonGraphTest, AddBondNeverDuplicatesAnEdge)
{
   Skeleton s;
   Vertex u = s.addVertex(Vec2d(0, 0)), v = s.addVertex(Vec2d(30, 40));
   Edge first = s.addBond(u, v, BT_SINGLE);
   // The differing types make an overwrite visible: a repeated pair returns the existing edge and
   // drops the new type, so the bond stays BT_SINGLE.
   Edge again = s.addBond(u, v, BT_DOUBLE);
   Edge reverse = s.addBond(v, u, BT_TRIPLE);   // u is in v's incidence list too
   EXPECT_EQ(again, first);
   EXPECT_EQ(reverse, first);
   EXPECT_EQ(s.getEdgesCount(), 1u);
   EXPECT_EQ(s.getBondType(first), BT_SINGLE);
   // A degree of 2 would mean that a repeated call had still added an entry to the vertex's
   // incidence list.
   EXPECT_EQ(s.getDegree(u), 1u);
   EXPECT_EQ(s.getDegree(v), 1u);
   // The stored direction is the first one.
   Edge stored = edgeList(s)[0];
   EXPECT_EQ(s.getBondBegin(stored), u);
   EXPECT_EQ(s.getBondEnd(stored), v);
   EXPECT_TRUE(graphInvariants(s));
}

TEST_F(SkeletonGraphTest, DuplicateBondWarningOnlyInDebugSession)
{
   // The session's log keeps its lines apart, to show nothing goes there.
   SessionManager::current()->log.setPrinter(zelka_test::keepLogLine);
   // The helper's list is shared beyond this test, so lines from earlier use must go before its
   // emptiness can prove anything.
   zelka_test::logLines().clear();
   Log log;
   log.setPrinter(&capture);
   Skeleton s;
   Vertex u = s.addVertex(Vec2d(0, 0)), v = s.addVertex(Vec2d(30, 40));
   // The bond exists before the loop, so each addBond in the loop repeats a pair and differs from
   // the others only in the parameters.
   s.addBond(u, v, BT_SINGLE);

   struct Row { const char* name; bool debug; bool withLog; std::size_t lines; };
   const Row rows[] = {
      { "not debugging", false, true, 0 },
      { "debugging without a log", true, false, 0 },
      { "debugging", true, true, 1 },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      SkeletonParams params;
      params.debug = r.debug;
      params.log = r.withLog ? &log : nullptr;
      // The parameters are replaced on a skeleton that already has bonds, and the next addBond
      // must follow the new ones.
      s.setParams(params);
      logLines.clear();
      s.addBond(u, v, BT_SINGLE);
      // An assertion that ends the test, because logLines[0] is read below and must exist.
      ASSERT_EQ(logLines.size(), r.lines);
      if (r.lines)
      {
         char expected[128];
         // The handles are cut to their low 32 bits, which is what %x takes; with 64-bit pointers
         // the text shows only that half.
         snprintf(expected, sizeof(expected), "]   WARNING: Already has edge (%x, %x)\n",
                  (unsigned int)(std::uintptr_t)u, (unsigned int)(std::uintptr_t)v);
         // Searched for instead of compared whole, since the log puts a bracketed prefix before
         // the message; only its opening and closing brackets are checked.
         EXPECT_NE(logLines[0].find(expected), std::string::npos) << logLines[0];
         EXPECT_EQ(logLines[0][0], '[');
      }
      EXPECT_EQ(s.getEdgesCount(), 1u);
      // The warning goes to the log named in the parameters, even though the thread's session has
      // a log too.
      EXPECT_TRUE(zelka_test::logLines().empty());
   }
}

// No step reads a session: on a thread without one a repeated pair, the
// initial average and the repair sequence give what they give on the
// test's thread, which has one.
TEST_F(SkeletonGraphTest, NoStepNeedsASession)
{
   // The type, the numbers and the counts start at values the test does not expect, so a run that
   // stops early cannot pass for a finished one.
   struct Outcome
   {
      bool session = true;
      std::string error;
      BondType type = BT_AROMATIC;
      double eps = -1, measured = -1;
      std::size_t vertices = 0, edges = 0;
   };
   auto steps = [] {
      Outcome o;
      o.session = SessionManager::current() != nullptr;
      // Caught here and kept as text because an exception leaving a thread's function would end
      // the whole program instead of failing the test.
      try
      {
         Skeleton s;
         Vertex u = s.addVertex(Vec2d(0, 0)), v = s.addVertex(Vec2d(5, 0));
         s.addBond(u, v, BT_SINGLE);
         s.addBond(u, v, BT_DOUBLE);
         o.type = s.getBondType(edgeList(s)[0]);
         // An average of 10 gives a joining distance of 2, so the two vertices, 5 apart, are not
         // merged and the repair measures the one bond as 5.
         s.setInitialAvgBondLength(10);
         o.eps = s.getParams().addVertexEps;
         o.measured = s.modifyGraph();
         o.vertices = s.getVerticesCount();
         o.edges = s.getEdgesCount();
      }
      catch (const Exception& e)
      {
         o.error = e.what();
      }
      return o;
   };
   const Outcome here = steps();
   Outcome there;
   // The join completes the write to there before the main thread reads it.
   std::thread([&] { there = steps(); }).join();
   EXPECT_TRUE(here.session);
   EXPECT_FALSE(there.session);
   const Outcome* both[] = { &here, &there };
   for (const Outcome* o : both)
   {
      SCOPED_TRACE(o == &here ? "with a session" : "without a session");
      EXPECT_EQ(o->error, "");
      EXPECT_EQ(o->type, BT_SINGLE);
      EXPECT_DOUBLE_EQ(o->eps, 2.0);
      EXPECT_DOUBLE_EQ(o->measured, 5.0);
      EXPECT_EQ(o->vertices, 2u);
      EXPECT_EQ(o->edges, 1u);
   }
}

TEST_F(SkeletonGraphTest, InitialAverageSetsTheJoiningDistance)
{
   // Only the joining distance changes; the other parameters stay.
   Log log;
   SkeletonParams given;
   given.parLinesEps = 0.21;
   // A negative distance cannot come out of the positive averages below, so finding it afterwards
   // would mean it was never replaced.
   given.addVertexEps = -7;
   given.log = &log;
   given.debug = true;
   struct Row { double avg, eps; };
   // The values fit three factors: 0.2 below 20, 0.11 from 20 and 0.155 from 60. The rows sit on
   // both sides of each step, where the distance jumps: 19.5 gives 3.9 but 20 gives only 2.2, and
   // 59 gives 6.49 but 60 gives 9.3.
   const Row rows[] = { { 10, 2.0 }, { 19.5, 3.9 }, { 20, 2.2 }, { 50, 5.5 }, { 59, 6.49 }, { 60, 9.3 }, { 100, 15.5 } };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "avg " << r.avg);
      Skeleton s;
      s.setParams(given);
      s.setInitialAvgBondLength(r.avg);
      EXPECT_DOUBLE_EQ(s.getAvgBondLength(), r.avg);
      EXPECT_NEAR(s.getParams().addVertexEps, r.eps, 1e-12);
      EXPECT_EQ(s.getParams().parLinesEps, 0.21);
      EXPECT_EQ(s.getParams().log, &log);
      EXPECT_TRUE(s.getParams().debug);
   }
   Skeleton s;
   // A NaN average is passed on into the distance and not replaced by a default.
   s.setInitialAvgBondLength(std::numeric_limits<double>::quiet_NaN());
   EXPECT_TRUE(std::isnan(s.getParams().addVertexEps));
}

TEST_F(SkeletonGraphTest, RecalcAverageKeepsTheOldValueWithoutBonds)
{
   Skeleton s;
   s.setInitialAvgBondLength(42);
   // A vertex without bonds leaves nothing to average, so the 42 must survive instead of becoming
   // 0 or the result of a division by zero.
   s.addVertex(Vec2d(1, 1));
   s.recalcAvgBondLength();
   EXPECT_DOUBLE_EQ(s.getAvgBondLength(), 42);

   s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
   s.addBond(Vec2d(0, 10), Vec2d(0, 30), BT_DOUBLE);
   s.recalcAvgBondLength();
   // The lengths 10 and 20 give 15: a double bond counts once like any other, and the old 42 has
   // no share.
   EXPECT_DOUBLE_EQ(s.getAvgBondLength(), 15);
}

TEST_F(SkeletonGraphTest, ReverseEdgeKeepsTheTypeAndMovesToTheEnd)
{
   Skeleton s;
   Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(10, 3)), c = s.addVertex(Vec2d(20, 0));
   Edge wedge = s.addBond(a, b, BT_SINGLE_UP);
   s.addBond(b, c, BT_SINGLE);
   Bond before = s.getBondInfo(wedge);

   s.reverseEdge(wedge);
   ASSERT_EQ(s.getEdgesCount(), 2u);
   // The reversed bond is taken from the end of the list and not through wedge, as reversing
   // changes the edge's place in the graph.
   Edge last = edgeList(s)[1];
   EXPECT_EQ(s.getBondBegin(last), b);
   EXPECT_EQ(s.getBondEnd(last), a);
   EXPECT_EQ(s.getBondType(last), BT_SINGLE_UP);
   EXPECT_DOUBLE_EQ(s.getBondInfo(last).length, before.length);
   // Swapping the ends leaves the angle alone because it is an inclination, the same for both
   // directions of a line.
   EXPECT_DOUBLE_EQ(s.getBondInfo(last).angle, before.angle);
   EXPECT_EQ(s.getBondBegin(edgeList(s)[0]), b);   // b -> c is first now
   EXPECT_TRUE(graphInvariants(s));
}

TEST_F(SkeletonGraphTest, RemovalsKeepTheOrderOfTheRest)
{
   Skeleton s;
   std::vector<Vertex> v;
   for (int i = 0; i < 6; i++)
      v.push_back(s.addVertex(Vec2d(10 * i, i % 2)));
   Edge e01 = s.addBond(v[0], v[1], BT_SINGLE);
   Edge e02 = s.addBond(v[0], v[2], BT_DOUBLE);
   Edge e03 = s.addBond(v[0], v[3], BT_TRIPLE);
   Edge e04 = s.addBond(v[0], v[4], BT_AROMATIC);
   Edge e45 = s.addBond(v[4], v[5], BT_SINGLE);

   s.removeBond(e02);             // exactly that edge
   // Given in the opposite order to the one e03 was added with.
   s.removeBond(v[3], v[0]);      // every edge of the pair, either way round
   s.removeBond(v[1], v[5]);      // no edge: nothing happens
   // By now neither this vertex nor v[3] has a bond left, so removing them must not touch the edge
   // list.
   s.removeVertex(v[2]);
   s.removeVertex(v[3]);

   EXPECT_EQ(vertexList(s), (std::vector<Vertex>{ v[0], v[1], v[4], v[5] }));
   EXPECT_EQ(edgeList(s), (std::vector<Edge>{ e01, e04, e45 }));
   std::vector<Vertex> around;
   boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, ae;
   for (boost::tie(ai, ae) = boost::adjacent_vertices(v[0], s.getGraph()); ai != ae; ++ai)
      around.push_back(*ai);
   // The order around a vertex is kept in its own incidence list, so it is checked apart from the
   // global edge list.
   EXPECT_EQ(around, (std::vector<Vertex>{ v[1], v[4] }));
   (void)e03;

   // New items go to the ends.
   Vertex w = s.addVertex(Vec2d(99, 99));
   Edge e0w = s.addBond(v[0], w, BT_SINGLE);
   EXPECT_EQ(vertexList(s).back(), w);
   EXPECT_EQ(edgeList(s).back(), e0w);
   EXPECT_TRUE(graphInvariants(s));
}

TEST_F(SkeletonGraphTest, RemoveVertexTakesItsBondsAlong)
{
   Skeleton s;
   Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(10, 0)), c = s.addVertex(Vec2d(20, 0));
   s.addBond(a, b, BT_SINGLE);
   Edge bc = s.addBond(b, c, BT_SINGLE);
   s.removeVertex(a);
   EXPECT_EQ(s.getVerticesCount(), 2u);
   EXPECT_EQ(edgeList(s), std::vector<Edge>{ bc });
   // The bond to a must also leave b's incidence list, or b would keep an entry for an edge that
   // is gone.
   EXPECT_EQ(s.getDegree(b), 1u);
   EXPECT_TRUE(graphInvariants(s));
}

TEST_F(SkeletonGraphTest, SetBondTypeChangesOnlyTheType)
{
   Skeleton s;
   Edge e = s.addBond(Vec2d(0, 0), Vec2d(6, 8), BT_SINGLE);
   s.setBondType(e, BT_AROMATIC);
   Bond b = s.getBondInfo(e);
   EXPECT_EQ(b.type, BT_AROMATIC);
   EXPECT_DOUBLE_EQ(b.length, 10);
   EXPECT_DOUBLE_EQ(b.angle, std::atan(8.0 / 6.0));
}

TEST_F(SkeletonGraphTest, CopyIsDeepAndKeepsTheOrder)
{
   Skeleton s;
   SkeletonParams params;
   params.parLinesEps = 0.27;
   params.debug = true;
   s.setParams(params);
   // Must follow setParams, which would otherwise put its own joining distance over the derived
   // one. For 33 that is 0.11 * 33 = 3.63, the value both copies are checked for.
   s.setInitialAvgBondLength(33);
   Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(10, 0)), c = s.addVertex(Vec2d(5, 9));
   s.addBond(c, a, BT_SINGLE);
   s.addBond(a, b, BT_DOUBLE);
   s.addBond(b, c, BT_SINGLE_DOWN);
   // Removing the first bond and adding the pair again the other way round gives the order a-b,
   // b-c, a-c, which differs from the order in which the pairs were first joined.
   s.removeBond(c, a);
   s.addBond(a, c, BT_TRIPLE);

   Skeleton copy(s);
   std::vector<BondView> original = bondViews(s), copied = bondViews(copy);
   ASSERT_EQ(copied.size(), original.size());
   for (std::size_t i = 0; i < original.size(); i++)
   {
      EXPECT_TRUE(near(copied[i].begin, original[i].begin));
      EXPECT_TRUE(near(copied[i].end, original[i].end));
      EXPECT_EQ(copied[i].type, original[i].type);
   }
   std::vector<Vec2d> pos = vertexPositions(copy);
   ASSERT_EQ(pos.size(), 3u);
   EXPECT_TRUE(near(pos[2], Vec2d(5, 9)));
   EXPECT_DOUBLE_EQ(copy.getAvgBondLength(), 33);
   EXPECT_DOUBLE_EQ(copy.getParams().parLinesEps, 0.27);
   EXPECT_DOUBLE_EQ(copy.getParams().addVertexEps, 0.11 * 33);
   EXPECT_TRUE(copy.getParams().debug);
   EXPECT_TRUE(graphInvariants(copy));

   Skeleton assigned;
   assigned = s;
   EXPECT_EQ(bondViews(assigned).size(), original.size());
   EXPECT_DOUBLE_EQ(assigned.getAvgBondLength(), 33);
   EXPECT_DOUBLE_EQ(assigned.getParams().parLinesEps, 0.27);
   EXPECT_DOUBLE_EQ(assigned.getParams().addVertexEps, 0.11 * 33);
   EXPECT_TRUE(assigned.getParams().debug);

   // Changing and then emptying the copy must leave the source with its 3 bonds and its first one
   // still BT_DOUBLE, which shared storage would not.
   copy.setBondType(edgeList(copy)[0], BT_AROMATIC);
   copy.clear();
   EXPECT_EQ(copy.getVerticesCount(), 0u);
   EXPECT_DOUBLE_EQ(copy.getAvgBondLength(), 33);   // clear keeps the average
   EXPECT_DOUBLE_EQ(copy.getParams().parLinesEps, 0.27);   // and the parameters
   EXPECT_EQ(s.getEdgesCount(), 3u);
   EXPECT_EQ(s.getBondType(edgeList(s)[0]), BT_DOUBLE);
}

TEST_F(SkeletonGraphTest, StampsTellRemovedItemsFromNewOnesInTheirMemory)
{
   Skeleton s;
   Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(10, 0));
   Edge ab = s.addBond(a, b, BT_SINGLE);
   VertexStamp va = s.stampVertex(a);
   EdgeStamp eab = s.stampEdge(ab);
   EXPECT_TRUE(s.isLive(va));
   EXPECT_TRUE(s.isLive(eab));
   EXPECT_EQ(eab.begin.vertex, a);
   EXPECT_EQ(eab.end.vertex, b);
   // A default stamp names no edge and must be answered with false.
   EXPECT_FALSE(s.isLive(EdgeStamp()));

   // Replace both; the allocator usually hands the freed memory straight
   // back, and the old stamps must not take the newcomers for themselves.
   s.removeVertex(a);
   Vertex a2 = s.addVertex(Vec2d(0, 0));
   Edge ab2 = s.addBond(a2, b, BT_SINGLE);
   EXPECT_FALSE(s.isLive(va));
   // Only the vertex was removed by name; its bond went with it, so the edge's stamp is dead as
   // well, although b still exists.
   EXPECT_FALSE(s.isLive(eab));
   EXPECT_TRUE(s.isLive(s.stampVertex(a2)));
   EXPECT_TRUE(s.isLive(s.stampEdge(ab2)));
   // The serials differ even when the new vertex has the old one's address, which is why a stamp
   // can tell them apart where a bare handle cannot.
   EXPECT_NE(s.getVertexSerial(a2), va.serial);
   EXPECT_NE(s.getEdgeSerial(ab2), eab.serial);
}

TEST_F(SkeletonGraphTest, ModifyGraphJoinsRepairsAndReturnsTheAverage)
{
   // Two pieces of one straight line, then a double bond whose short line
   // covers the middle of the long one.
   Skeleton s;
   SkeletonParams params;
   params.parLinesEps = 0.3;
   s.setParams(params);
   s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
   s.addBond(Vec2d(10.5, 0), Vec2d(20, 0), BT_SINGLE);
   // The joining distance becomes 2, which spans the gap of 0.5 between the pieces; they end as
   // one bond of length 20.
   s.setInitialAvgBondLength(10);
   EXPECT_DOUBLE_EQ(s.modifyGraph(), 20);
   std::vector<BondView> bonds = bondViews(s);
   ASSERT_EQ(bonds.size(), 1u) << zelka_test::describe(s);
   EXPECT_TRUE(near(bonds[0].begin, Vec2d(0, 0)));
   EXPECT_TRUE(near(bonds[0].end, Vec2d(20, 0)));
   EXPECT_DOUBLE_EQ(SkeletonTester::parLinesEps(s), 0.3);
   EXPECT_TRUE(graphInvariants(s));

   Skeleton d;
   d.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
   // Covers x from 30 to 70, so the long line is cut into 30, 40 and 30. Before the cut the mean
   // is (100 + 40) / 2 = 70; over the three resulting bonds it would be about 33.3.
   d.addBond(Vec2d(30, 8), Vec2d(70, 8), BT_SINGLE);
   d.setInitialAvgBondLength(70);
   // The average over the bonds after repair, not after the split.
   EXPECT_DOUBLE_EQ(d.modifyGraph(), 70);
   bonds = bondViews(d);
   ASSERT_EQ(bonds.size(), 3u) << zelka_test::describe(d);
   EXPECT_EQ(bonds[1].type, BT_DOUBLE);
   EXPECT_DOUBLE_EQ(d.getAvgBondLength(), 70);
   // No parameters were set on this skeleton, so the repair must end with the default limit.
   EXPECT_DOUBLE_EQ(SkeletonTester::parLinesEps(d), SkeletonParams().parLinesEps);
   EXPECT_TRUE(graphInvariants(d));
}

TEST_F(SkeletonGraphTest, ModifyGraphTakesTheParallelLimitFromTheParameters)
{
   // Lines 0.2 radians apart: parallel, and a double bond, only within a
   // limit above 0.2.
   struct Row { double parLinesEps; BondType middle; std::size_t bonds; };
   // When the lines do not pair, bonds[1] is the second line as drawn; when they do, it is the
   // double bond between the two remainders.
   const Row rows[] = { { 0.34, BT_DOUBLE, 3 }, { 0.1, BT_SINGLE, 2 } };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.parLinesEps);
      Skeleton d;
      SkeletonParams params;
      params.parLinesEps = r.parLinesEps;
      d.setParams(params);
      d.addBond(Vec2d(0, 0), Vec2d(100, 0), BT_SINGLE);
      // A line of length 40 turned by 0.2. Its record uses the whole-pixel differences 39 and 7,
      // giving about 0.178, which also lies between the limits 0.1 and 0.34.
      d.addBond(Vec2d(30, 8), Vec2d(30 + 40 * std::cos(0.2), 8 + 40 * std::sin(0.2)), BT_SINGLE);
      d.setInitialAvgBondLength(70);
      d.modifyGraph();
      std::vector<BondView> bonds = bondViews(d);
      // Ends the test on a wrong count, so that bonds[1] is not read from a list that is too
      // short.
      ASSERT_EQ(bonds.size(), r.bonds) << zelka_test::describe(d);
      EXPECT_EQ(bonds[1].type, r.middle) << zelka_test::describe(d);
   }
}
