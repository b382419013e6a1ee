// The repair passes: moving bonds, joining close vertices, removing
// straight-through vertices.  The graph invariants are checked after every
// pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "SkeletonTestSupport.h"
#include "core/Exception.h"

using namespace zelka;
using zelka_test::BondView;
using zelka_test::bondViews;
using zelka_test::describe;
using zelka_test::edgeList;
using zelka_test::graphInvariants;
using zelka_test::near;
using zelka_test::vertexList;
using zelka_test::vertexPositions;

namespace
{
   class SkeletonRepairTest : public zelka_test::SessionTest {};

   using zelka_test::setJoiningDistance;

   Vec2d polar(const Vec2d& origin, double length, double angle)
   {
      return Vec2d(origin.x + length * std::cos(angle), origin.y + length * std::sin(angle));
   }
}

TEST_F(SkeletonRepairTest, TouchingPiecesShareOneVertexThenBecomeOneBond)
{
   Skeleton s;
   s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
   s.addBond(Vec2d(10.5, 0), Vec2d(20, 0), BT_SINGLE);
   setJoiningDistance(s, 2);

   SkeletonTester::joinVertices(s);
   ASSERT_TRUE(graphInvariants(s));
   std::vector<Vec2d> pos = vertexPositions(s);
   ASSERT_EQ(pos.size(), 3u) << describe(s);
   EXPECT_TRUE(near(pos[0], Vec2d(0, 0)));
   EXPECT_TRUE(near(pos[1], Vec2d(20, 0)));
   EXPECT_TRUE(near(pos[2], Vec2d(10.25, 0)));   // the merged vertex comes last
   std::vector<BondView> bonds = bondViews(s);
   ASSERT_EQ(bonds.size(), 2u);
   EXPECT_TRUE(near(bonds[0].begin, Vec2d(0, 0)));
   EXPECT_TRUE(near(bonds[0].end, Vec2d(10.25, 0)));
   EXPECT_TRUE(near(bonds[1].begin, Vec2d(20, 0)));   // moved bonds begin at the far end
   EXPECT_TRUE(near(bonds[1].end, Vec2d(10.25, 0)));

   SkeletonTester::setParLinesEps(s, 0.34);
   SkeletonTester::repairBroken(s);
   ASSERT_TRUE(graphInvariants(s));
   pos = vertexPositions(s);
   ASSERT_EQ(pos.size(), 2u) << describe(s);
   bonds = bondViews(s);
   ASSERT_EQ(bonds.size(), 1u);
   EXPECT_TRUE(near(bonds[0].begin, Vec2d(0, 0)));
   EXPECT_TRUE(near(bonds[0].end, Vec2d(20, 0)));
   EXPECT_DOUBLE_EQ(s.getBondInfo(edgeList(s)[0]).length, 20);
}

TEST_F(SkeletonRepairTest, JoiningIsSingleLinkageInVertexOrder)
{
   struct Row
   {
      const char* name;
      std::vector<double> xs;   // near vertices on the x axis, in vertex order
      double eps;
      std::vector<int> kept;    // indices left alone, in order
      std::vector<int> merged;  // members of the one merged cluster, in cluster order
      double centroid;
   };
   const Row rows[] = {
      { "chain 0, 1.5, 3", { 0, 1.5, 3 }, 2, {}, { 0, 1, 2 }, 1.5 },
      { "bridge joins two clusters", { 0, 3, 1.5 }, 2, {}, { 0, 2, 1 }, 1.5 },
      { "exactly eps apart", { 0, 2 }, 2, { 0, 1 }, {}, 0 },
      { "far vertex keeps its place", { 10, 0, 50, 1 }, 2, { 0, 2 }, { 1, 3 }, 0.5 },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      std::vector<Vertex> nearV;
      std::vector<Vec2d> far;
      for (std::size_t i = 0; i < r.xs.size(); i++)
      {
         far.push_back(Vec2d(1000 + 200.0 * i, 500));
         Edge e = s.addBond(Vec2d(r.xs[i], 0), far.back(), BT_SINGLE);
         nearV.push_back(s.getBondBegin(e));
      }
      setJoiningDistance(s, r.eps);
      SkeletonTester::joinVertices(s);
      ASSERT_TRUE(graphInvariants(s));

      std::vector<Vec2d> pos = vertexPositions(s);
      std::vector<Vec2d> expected;
      for (std::size_t i = 0; i < r.xs.size(); i++)
      {
         bool isKept = false;
         for (int k : r.kept)
            isKept = isKept || k == (int)i;
         if (isKept)
            expected.push_back(Vec2d(r.xs[i], 0));
         expected.push_back(far[i]);
      }
      if (!r.merged.empty())
         expected.push_back(Vec2d(r.centroid, 0));
      ASSERT_EQ(pos.size(), expected.size()) << describe(s);
      for (std::size_t i = 0; i < pos.size(); i++)
         EXPECT_TRUE(near(pos[i], expected[i], 1e-12)) << i << "\n" << describe(s);

      // Moved bonds follow the cluster order, after the untouched ones.
      std::vector<BondView> bonds = bondViews(s);
      ASSERT_EQ(bonds.size(), r.xs.size());
      std::size_t b = 0;
      for (int k : r.kept)
         EXPECT_TRUE(near(bonds[b++].end, far[k]));
      for (int m : r.merged)
      {
         EXPECT_TRUE(near(bonds[b].begin, far[m])) << describe(s);
         EXPECT_TRUE(near(bonds[b].end, Vec2d(r.centroid, 0)));
         b++;
      }
   }
}

TEST_F(SkeletonRepairTest, ZeroLengthBondVanishesWhenItsEndsMerge)
{
   Skeleton s;
   s.addBond(Vec2d(5, 5), Vec2d(5, 5), BT_SINGLE);
   s.addBond(Vec2d(5.5, 5), Vec2d(60, 5), BT_SINGLE);
   setJoiningDistance(s, 2);
   SkeletonTester::joinVertices(s);
   EXPECT_TRUE(graphInvariants(s));
   EXPECT_EQ(s.getEdgesCount(), 1u);
   EXPECT_EQ(s.getVerticesCount(), 2u);
}

// The inner line of a double bond whose ends fall within the joining
// distance of the outer line's ends: joined onto the same two atoms, it is
// dropped, or, where the parameters ask for it, the two lines are one
// double bond.  A line onto a double bond, or a wedge, is still dropped.
TEST_F(SkeletonRepairTest, JoinedParallelLinesDropOrMakeADoubleBond)
{
   const struct
   {
      const char* name;
      BondType outer, inner;
      bool makeDouble;
      BondType expected;
   } cases[] = {
      {"single onto single, dropped", BT_SINGLE, BT_SINGLE, false, BT_SINGLE},
      {"single onto single, made double", BT_SINGLE, BT_SINGLE, true, BT_DOUBLE},
      {"single onto double", BT_DOUBLE, BT_SINGLE, true, BT_DOUBLE},
      {"wedge onto single", BT_SINGLE, BT_SINGLE_UP, true, BT_SINGLE},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Skeleton s;
      SkeletonParams params = s.getParams();
      params.addVertexEps = 9;
      params.duplicatesMakeDouble = c.makeDouble;
      s.setParams(params);
      s.addBond(Vec2d(0, 0), Vec2d(80, 0), c.outer);
      s.addBond(Vec2d(6, 5), Vec2d(74, 5), c.inner);
      SkeletonTester::joinVertices(s);
      EXPECT_TRUE(graphInvariants(s));
      ASSERT_EQ(s.getVerticesCount(), 2u);
      ASSERT_EQ(s.getEdgesCount(), 1u);
      EXPECT_EQ(s.getBondType(*boost::edges(s.getGraph()).first), c.expected);
   }
}

// A thick junction traced as two vertices with a stub between them becomes
// one atom; a short bond at a line end (towards a label) and a short double
// bond stay.
TEST_F(SkeletonRepairTest, StubsBetweenJunctionsCollapse)
{
   const struct
   {
      const char* name;
      double stubShare;
      Vec2d stubEnd;
      BondType stubType;
      size_t vertices, edges;
   } cases[] = {
      {"stub inside a junction", 0.3, Vec2d(4, 0), BT_SINGLE, 5, 4},
      {"kept when asked to keep stubs", 0.0, Vec2d(4, 0), BT_SINGLE, 6, 5},
      {"too long to be a stub", 0.3, Vec2d(20, 0), BT_SINGLE, 6, 5},
      {"double bonds are no stubs", 0.3, Vec2d(4, 0), BT_DOUBLE, 6, 5},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Skeleton s;
      SkeletonParams params = s.getParams();
      params.addVertexEps = 0.5;
      params.stubShare = c.stubShare;
      s.setParams(params);
      // Two bonds at A = (0, 0), two at B = stubEnd, the stub A-B between.
      const Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(c.stubEnd);
      s.addBond(a, s.addVertex(Vec2d(-40, 30)), BT_SINGLE);
      s.addBond(a, s.addVertex(Vec2d(-40, -30)), BT_SINGLE);
      s.addBond(b, s.addVertex(Vec2d(c.stubEnd.x + 40, 30)), BT_SINGLE);
      s.addBond(b, s.addVertex(Vec2d(c.stubEnd.x + 40, -30)), BT_SINGLE);
      s.addBond(a, b, c.stubType);
      s.modifyGraph();
      EXPECT_TRUE(graphInvariants(s));
      EXPECT_EQ(s.getVerticesCount(), c.vertices);
      EXPECT_EQ(s.getEdgesCount(), c.edges);
   }

   // A short bond at a line end.
   Skeleton s;
   SkeletonParams params = s.getParams();
   params.addVertexEps = 0.5;
   params.stubShare = 0.3;
   s.setParams(params);
   const Vertex a = s.addVertex(Vec2d(0, 0));
   s.addBond(a, s.addVertex(Vec2d(-40, 30)), BT_SINGLE);
   s.addBond(a, s.addVertex(Vec2d(-40, -30)), BT_SINGLE);
   s.addBond(a, s.addVertex(Vec2d(5, 0)), BT_SINGLE);
   s.modifyGraph();
   EXPECT_EQ(s.getEdgesCount(), 3u);

   // Three bonds meeting in a thick junction traced as a small triangle of
   // vertices: one atom with the three bonds.
   Skeleton t;
   t.setParams(params);
   std::vector<Vertex> corner;
   for (int i = 0; i < 3; i++)
   {
      const double a = i * 2 * M_PI / 3;
      corner.push_back(t.addVertex(Vec2d(3 * std::cos(a), 3 * std::sin(a))));
      t.addBond(corner[i], t.addVertex(Vec2d(40 * std::cos(a), 40 * std::sin(a))), BT_SINGLE);
   }
   for (int i = 0; i < 3; i++)
      t.addBond(corner[i], corner[(i + 1) % 3], BT_SINGLE);
   t.modifyGraph();
   EXPECT_TRUE(graphInvariants(t));
   EXPECT_EQ(t.getVerticesCount(), 4u) << describe(t);
   EXPECT_EQ(t.getEdgesCount(), 3u) << describe(t);
}

// A wedge drawn hollow is a narrow closed triangle: two long lines from the
// stereo centre whose far ends a short base joins.  It becomes one solid
// wedge from the centre to the middle of the base, which takes the bond
// that went on from the base; a cyclopropane, a wide triangle or one whose
// base is long stays as it is.
TEST_F(SkeletonRepairTest, HollowWedgesBecomeSolidWedges)
{
   const struct
   {
      const char* name;
      double share, halfBase, sideLength;
      bool wedge;
   } cases[] = {
      {"hollow wedge", 0.3, 3, 40, true},
      {"kept when asked to", 0.0, 3, 40, false},
      {"base too long", 0.3, 8, 40, false},
      {"cyclopropane", 0.3, 20, 34.6, false},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Skeleton s;
      SkeletonParams params = s.getParams();
      params.addVertexEps = 0.5;
      params.outlineWedgeShare = c.share;
      s.setParams(params);
      // The centre with two bonds of its own, the triangle pointing right,
      // a bond on from the base's lower end.
      const Vertex centre = s.addVertex(Vec2d(0, 0));
      s.addBond(centre, s.addVertex(Vec2d(-20, -35)), BT_SINGLE);
      s.addBond(centre, s.addVertex(Vec2d(-20, 35)), BT_SINGLE);
      const Vertex up = s.addVertex(Vec2d(c.sideLength, -c.halfBase));
      const Vertex down = s.addVertex(Vec2d(c.sideLength, c.halfBase));
      s.addBond(centre, up, BT_SINGLE);
      s.addBond(centre, down, BT_SINGLE);
      s.addBond(up, down, BT_SINGLE);
      s.addBond(down, s.addVertex(Vec2d(c.sideLength + 35, c.halfBase + 20)), BT_SINGLE);
      s.modifyGraph();
      EXPECT_TRUE(graphInvariants(s));
      int wedges = 0;
      for (const BondView& b : bondViews(s))
         if (b.type == BT_SINGLE_UP)
         {
            wedges++;
            EXPECT_TRUE(near(b.begin, Vec2d(0, 0))) << describe(s);
            EXPECT_TRUE(near(b.end, Vec2d(c.sideLength, 0))) << describe(s);
         }
      EXPECT_EQ(wedges, c.wedge ? 1 : 0) << describe(s);
      if (c.wedge)
      {
         EXPECT_EQ(s.getVerticesCount(), 5u) << describe(s);
         EXPECT_EQ(s.getEdgesCount(), 4u) << describe(s);
      }
   }

   // A ring bond and the inner line of its double bond, the line's one end
   // joined to the corner and the other linked to the next corner: the same
   // narrow triangle, but its apex and base are linked round the ring.
   Skeleton ring;
   SkeletonParams params = ring.getParams();
   params.addVertexEps = 0.5;
   params.outlineWedgeShare = 0.3;
   ring.setParams(params);
   std::vector<Vertex> corner;
   for (int i = 0; i < 6; i++)
      corner.push_back(ring.addVertex(Vec2d(40 * std::cos(i * M_PI / 3), 40 * std::sin(i * M_PI / 3))));
   for (int i = 0; i < 6; i++)
      ring.addBond(corner[i], corner[(i + 1) % 6], BT_SINGLE);
   // Towards the centre of the bond corner 0 - corner 1, 6 px in.
   const Vec2d c0 = ring.getVertexPos(corner[0]), c1 = ring.getVertexPos(corner[1]);
   const Vec2d inner(c1.x + (0 - c1.x) * 6 / 40.0 + (c0.x - c1.x) * 0.1, c1.y + (0 - c1.y) * 6 / 40.0 + (c0.y - c1.y) * 0.1);
   const Vertex end = ring.addVertex(inner);
   ring.addBond(corner[0], end, BT_SINGLE);
   ring.addBond(end, corner[1], BT_SINGLE);
   ring.modifyGraph();
   EXPECT_TRUE(graphInvariants(ring));
   for (const BondView& b : bondViews(ring))
      EXPECT_NE(b.type, BT_SINGLE_UP) << describe(ring);
}

TEST_F(SkeletonRepairTest, ReconnectMovesBondsAndDropsTheLinkToTheTarget)
{
   Skeleton s;
   Vertex from = s.addVertex(Vec2d(0, 0)), to = s.addVertex(Vec2d(10, 0));
   Vertex w1 = s.addVertex(Vec2d(0, 30)), w2 = s.addVertex(Vec2d(20, 30));
   s.addBond(from, w1, BT_TRIPLE);
   s.addBond(from, to, BT_SINGLE);
   s.addBond(w2, to, BT_AROMATIC);
   s.addBond(from, w2, BT_DOUBLE);

   SkeletonTester::reconnectBonds(s, from, to);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_EQ(s.getDegree(from), 0u);
   EXPECT_EQ(s.getVerticesCount(), 4u);   // from stays
   std::vector<Edge> edges = edgeList(s);
   ASSERT_EQ(edges.size(), 2u) << describe(s);
   // w2 - to was there first: it keeps its type, the moved DOUBLE is dropped.
   EXPECT_EQ(s.getBondBegin(edges[0]), w2);
   EXPECT_EQ(s.getBondType(edges[0]), BT_AROMATIC);
   EXPECT_EQ(s.getBondBegin(edges[1]), w1);
   EXPECT_EQ(s.getBondEnd(edges[1]), to);
   EXPECT_EQ(s.getBondType(edges[1]), BT_TRIPLE);
   EXPECT_DOUBLE_EQ(s.getBondInfo(edges[1]).length, std::sqrt(100.0 + 900.0));
}

TEST_F(SkeletonRepairTest, StraightThroughVertexIsRemoved)
{
   // Graph average 50 from the two bonds themselves; the short bond goes.
   Skeleton s;
   Vertex p = s.addVertex(Vec2d(0, 0)), v = s.addVertex(Vec2d(30, 0)), q = s.addVertex(Vec2d(100, 0));
   s.addBond(p, v, BT_SINGLE);
   s.addBond(v, q, BT_SINGLE_DOWN);
   SkeletonTester::setParLinesEps(s, 0.1);
   SkeletonTester::repairBroken(s);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_DOUBLE_EQ(s.getAvgBondLength(), 50);
   EXPECT_EQ(vertexList(s), (std::vector<Vertex>{ p, q }));
   std::vector<Edge> edges = edgeList(s);
   ASSERT_EQ(edges.size(), 1u);
   EXPECT_EQ(s.getBondBegin(edges[0]), q);
   EXPECT_EQ(s.getBondEnd(edges[0]), p);
   EXPECT_EQ(s.getBondType(edges[0]), BT_SINGLE_DOWN);
   EXPECT_DOUBLE_EQ(s.getBondInfo(edges[0]).length, 100);

   // Equal lengths keep the first bond, which then spans p..q.
   Skeleton e;
   p = e.addVertex(Vec2d(0, 0));
   v = e.addVertex(Vec2d(40, 0));
   q = e.addVertex(Vec2d(80, 0));
   e.addBond(p, v, BT_SINGLE_UP);
   e.addBond(v, q, BT_SINGLE);
   SkeletonTester::setParLinesEps(e, 0.1);
   SkeletonTester::repairBroken(e);
   ASSERT_EQ(e.getEdgesCount(), 1u);
   EXPECT_EQ(e.getBondBegin(edgeList(e)[0]), p);
   EXPECT_EQ(e.getBondEnd(edgeList(e)[0]), q);
   EXPECT_EQ(e.getBondType(edgeList(e)[0]), BT_SINGLE_UP);
}

TEST_F(SkeletonRepairTest, StraightnessDependsOnLengthsAndBend)
{
   struct Row
   {
      const char* name;
      double lenA, lenB, bend, filler;   // filler bond brings the average to 50
      bool removed;
   };
   const Row rows[] = {
      { "both bonds short", 20, 25, 0, 105, false },
      { "one very short bond allows twice the bend", 15, 70, 0.15, 65, true },
      { "normal bonds allow a single bend", 30, 70, 0.15, 50, false },
      { "normal bonds within the bend", 30, 70, 0.09, 50, true },
      { "right angle", 50, 50, 3.14159265358979323846 / 2, 50, false },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      Vec2d vp(200, 200);
      Vertex p = s.addVertex(polar(vp, r.lenA, 3.14159265358979323846));
      Vertex v = s.addVertex(vp);
      Vertex q = s.addVertex(polar(vp, r.lenB, -r.bend));
      s.addBond(p, v, BT_SINGLE);
      s.addBond(v, q, BT_SINGLE);
      s.addBond(Vec2d(0, 900), Vec2d(r.filler, 900), BT_SINGLE);
      SkeletonTester::setParLinesEps(s, 0.1);
      SkeletonTester::repairBroken(s);
      ASSERT_TRUE(graphInvariants(s));
      EXPECT_NEAR(s.getAvgBondLength(), 50, 1e-9);
      EXPECT_EQ(s.getVerticesCount(), r.removed ? 4u : 5u) << describe(s);
      EXPECT_EQ(s.getEdgesCount(), r.removed ? 2u : 3u);
   }
}

TEST_F(SkeletonRepairTest, EveryStraightVertexOfAChainGoes)
{
   // Five collinear pieces: each middle vertex is removed in its turn, the
   // bond grown by the earlier steps included.
   Skeleton s;
   std::vector<Vertex> v;
   for (int i = 0; i <= 5; i++)
      v.push_back(s.addVertex(Vec2d(40.0 * i, 0)));
   for (int i = 0; i < 5; i++)
      s.addBond(v[i], v[i + 1], BT_SINGLE);
   SkeletonTester::setParLinesEps(s, 0.1);
   SkeletonTester::repairBroken(s);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_EQ(vertexList(s), (std::vector<Vertex>{ v[0], v[5] })) << describe(s);
   ASSERT_EQ(s.getEdgesCount(), 1u);
   EXPECT_DOUBLE_EQ(s.getBondInfo(edgeList(s)[0]).length, 200);
}

TEST_F(SkeletonRepairTest, NoBondsNoChange)
{
   Skeleton s;
   s.setInitialAvgBondLength(37);
   s.addVertex(Vec2d(1, 2));
   SkeletonTester::repairBroken(s);
   EXPECT_DOUBLE_EQ(s.getAvgBondLength(), 37);
   EXPECT_EQ(s.getVerticesCount(), 1u);
}

// Regression: a vertex lying on its neighbour gives the angle test a zero
// vector.  The vertex is kept and the pass goes on with the others.
TEST_F(SkeletonRepairTest, VertexOnItsNeighbourIsKeptAndThePassGoesOn)
{
   Skeleton s;
   Vertex p = s.addVertex(Vec2d(0, 0)), v = s.addVertex(Vec2d(0, 0)), q = s.addVertex(Vec2d(50, 0));
   s.addBond(p, v, BT_SINGLE);
   s.addBond(v, q, BT_SINGLE);
   Vertex r = s.addVertex(Vec2d(0, 100)), m = s.addVertex(Vec2d(50, 100)), t = s.addVertex(Vec2d(100, 100));
   s.addBond(r, m, BT_SINGLE);
   s.addBond(m, t, BT_SINGLE);
   SkeletonTester::setParLinesEps(s, 0.1);
   EXPECT_NO_THROW(SkeletonTester::repairBroken(s));
   EXPECT_EQ(vertexList(s), (std::vector<Vertex>{ p, v, q, r, t })) << describe(s);
   EXPECT_EQ(s.getEdgesCount(), 3u);
}

// Joining reads no session: on a thread without one the joining distance
// the skeleton was given merges the same vertices as on the test's thread.
TEST_F(SkeletonRepairTest, JoiningNeedsNoSession)
{
   auto twoPieces = [] {
      Skeleton s;
      s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
      s.addBond(Vec2d(10.5, 0), Vec2d(20, 0), BT_SINGLE);
      setJoiningDistance(s, 2);
      return s;
   };
   Skeleton here = twoPieces();
   SkeletonTester::joinVertices(here);
   ASSERT_EQ(here.getVerticesCount(), 3u);

   Skeleton there = twoPieces();
   bool sessionThere = true;
   std::string error;
   std::thread([&] {
      sessionThere = SessionManager::current() != nullptr;
      try
      {
         SkeletonTester::joinVertices(there);
      }
      catch (const Exception& e)
      {
         error = e.what();
      }
   }).join();
   EXPECT_FALSE(sessionThere);
   EXPECT_EQ(error, "");
   EXPECT_TRUE(graphInvariants(there));
   EXPECT_EQ(vertexPositions(there).size(), 3u);
   EXPECT_EQ(describe(there), describe(here));
}

TEST_F(SkeletonRepairTest, JoiningDistanceIsTheSkeletonsOwn)
{
   // Ends 0.5 apart join within any distance above 0.5; the session's
   // settings play no part.
   settings().set<double>("AddVertexEps", 100.0);
   struct Row { double eps; std::size_t vertices; };
   const Row rows[] = { { 0.4, 4 }, { 0.6, 3 }, { SkeletonParams().addVertexEps, 3 } };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.eps);
      Skeleton s;
      s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
      s.addBond(Vec2d(10.5, 0), Vec2d(20, 0), BT_SINGLE);
      setJoiningDistance(s, r.eps);
      SkeletonTester::joinVertices(s);
      EXPECT_EQ(s.getVerticesCount(), r.vertices) << describe(s);
      EXPECT_EQ(s.getEdgesCount(), 2u);
   }
}

// The joining distance set from the bond length: shares of it by its size
// in pixels, and with relativeJoin at least the measured stroke width and at
// most 0.2 of the bond.  Two ends 7 apart at avg 40: joined only where a
// stroke of 7 or more widens the distance.
TEST_F(SkeletonRepairTest, JoiningDistanceFollowsTheBondAndTheStroke)
{
   struct Row { bool relative; double avg, stroke, eps; std::size_t vertices; };
   const Row rows[] = {
      { false, 40, 8, 4.4, 4 },    // 0.11 of 40
      { true, 40, 0, 4.4, 4 },     // no stroke measured
      { true, 40, 3, 4.4, 4 },     // the stroke is narrower than the share
      { true, 40, 7.5, 7.5, 3 },
      { true, 40, 12, 8, 3 },      // at most 0.2 of 40
      { true, 70, 3, 10.85, 3 },   // 0.155 of 70
      { true, 15, 5, 3, 4 },       // 0.2 of 15 caps the stroke as well
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "relative " << r.relative << ", avg " << r.avg << ", stroke " << r.stroke);
      Skeleton s;
      SkeletonParams p;
      p.relativeJoin = r.relative;
      p.strokeWidth = r.stroke;
      s.setParams(p);
      s.setInitialAvgBondLength(r.avg);
      EXPECT_NEAR(s.getParams().addVertexEps, r.eps, 1e-9);
      s.addBond(Vec2d(0, 0), Vec2d(30, 0), BT_SINGLE);
      s.addBond(Vec2d(37, 0), Vec2d(60, 10), BT_SINGLE);
      SkeletonTester::joinVertices(s);
      EXPECT_EQ(s.getVerticesCount(), r.vertices) << describe(s);
   }
}
