// The double and triple bond makers on small hand-built graphs.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "SkeletonTestSupport.h"
#include "core/Exception.h"
#include "skeleton/DoubleBondMaker.h"
#include "skeleton/TripleBondMaker.h"

using namespace zelka;
using zelka_test::BondView;
using zelka_test::Expected;
using zelka_test::bondsAre;
using zelka_test::verticesAre;
using zelka_test::bondViews;
using zelka_test::describe;
using zelka_test::edgeList;
using zelka_test::graphInvariants;
using zelka_test::near;
using zelka_test::vertexList;
using zelka_test::vertexPositions;

namespace
{
   // Drives DoubleBondMaker and TripleBondMaker on graphs small enough to work out by hand. A test
   // builds a Skeleton, sets its average bond length directly, and passes a pair or triple of
   // nearly parallel lines, longest first, to the maker. It then checks what was done to the graph
   // and which stamps came back in BondMakerResult. The average has to be set before the maker
   // runs, because the length limits are shares of it. Expected vertices are listed in graph
   // order, so atoms made by the maker come after those that were there before.
   class BondMakerTest : public zelka_test::SessionTest {};


   // A line between two fresh vertices, or from/to given ones.
   Edge line(Skeleton& s, const Vec2d& a, const Vec2d& b) { return s.addBond(a, b, BT_SINGLE); }
}

// When one line is connected and the other is loose, the connected line keeps its exact position
// and only its type changes. Nothing is averaged, so the atoms its other bonds hang on do not
// move.
TEST_F(BondMakerTest, LooseStrokeBesideAConnectedLineDoublesItInPlace)
{
   Skeleton s;
   Vertex l = s.addVertex(Vec2d(50, 0)), r = s.addVertex(Vec2d(150, 0));
   s.addBond(s.addVertex(Vec2d(20, -40)), l, BT_SINGLE);
   Edge a = s.addBond(l, r, BT_SINGLE);
   s.addBond(r, s.addVertex(Vec2d(180, -40)), BT_SINGLE);
   Edge b = line(s, Vec2d(60, 10), Vec2d(140, 10));
   // The limit for treating a line as much longer is 0.6 of the average, here 30. The lengths 100
   // and 80 differ by 20, so this pair counts as two lines of like length.
   SkeletonTester::setAvgBondLength(s, 50);

   DoubleBondMaker make(s);
   BondMakerResult res = make(std::make_pair(a, b));
   EXPECT_EQ(res.count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(20, -40), Vec2d(50, 0), BT_SINGLE },
                             { Vec2d(50, 0), Vec2d(150, 0), BT_DOUBLE },
                             { Vec2d(150, 0), Vec2d(180, -40), BT_SINGLE } }));
   EXPECT_EQ(edgeList(s)[1], a);   // the same edge, still in its place
   // Six vertices went in. The two ends of the loose stroke must go with it, or they would remain
   // as isolated atoms.
   EXPECT_EQ(s.getVerticesCount(), 4u);
}

// The loose stroke is the longer and comes first, yet the result lies on the second line. Being
// connected decides which line survives, not length or position in the pair, and a bond at one end
// alone is enough.
TEST_F(BondMakerTest, ConnectedLineBesideALooseStrokeMirrorCase)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 10), Vec2d(100, 10));   // the loose one, passed first
   Vertex l = s.addVertex(Vec2d(5, 0)), r = s.addVertex(Vec2d(95, 0));
   Edge b = s.addBond(l, r, BT_SINGLE);
   // Only the right end gets a bond; l has none besides the line itself, and the line still counts
   // as connected.
   s.addBond(r, s.addVertex(Vec2d(95, -60)), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 50);

   DoubleBondMaker make(s);
   EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(5, 0), Vec2d(95, 0), BT_DOUBLE },
                             { Vec2d(95, 0), Vec2d(95, -60), BT_SINGLE } }));
}

// With neither line connected there is no position to preserve, so both are replaced by a bond
// halfway between them: (0, 0) and (0, 10) give (0, 5).
TEST_F(BondMakerTest, TwoLooseStrokesBecomeOneBondBetweenTheMidpoints)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   // The ends must be matched by nearness. Matching begin with begin would average (0, 0) with
   // (100, 10) and the other two ends likewise, putting both new atoms at (50, 5).
   Edge b = line(s, Vec2d(100, 10), Vec2d(0, 10));   // drawn the other way
   // An unrelated atom, which must survive and stays ahead of the two new ones in the vertex
   // order.
   s.addVertex(Vec2d(500, 500));
   SkeletonTester::setAvgBondLength(s, 100);

   DoubleBondMaker make(s);
   EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(500, 500), Vec2d(0, 5), Vec2d(100, 5) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(0, 5), Vec2d(100, 5), BT_DOUBLE } }));
}

// A C=O off a ring corner whose two lines both stop short of the corner:
// the new end takes the corner when it lies within the share of the bond
// length, and hangs loose otherwise.
TEST_F(BondMakerTest, NewEndWithinReachOfAnAtomBecomesIt)
{
   // The new left end is (0, 5) and the average is 100, so a share of 0.2 reaches 20. A corner 15
   // away is joined and one 30 away is not; a share of 0.1 reaches only 10, and 0.3 reaches 30 and
   // takes the corner at 25. A share of 0 turns joining off.
   const struct
   {
      double cornerX, share;
      bool joined;
   } rows[] = {{-15, 0.2, true}, {-15, 0.0, false}, {-30, 0.2, false}, {-15, 0.1, false}, {-25, 0.3, true}};
   for (const auto& r : rows)
   {
      SCOPED_TRACE("corner at " + std::to_string(r.cornerX) + ", share " + std::to_string(r.share));
      Skeleton s;
      SkeletonParams p;
      p.newEndJoinShare = r.share;
      s.setParams(p);
      // The ring corner and its two bonds.
      const Vertex corner = s.addVertex(Vec2d(r.cornerX, 5));
      s.addBond(corner, s.addVertex(Vec2d(r.cornerX - 80, -45)), BT_SINGLE);
      s.addBond(corner, s.addVertex(Vec2d(r.cornerX - 80, 55)), BT_SINGLE);
      Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
      Edge b = line(s, Vec2d(0, 10), Vec2d(100, 10));
      SkeletonTester::setAvgBondLength(s, 100);

      DoubleBondMaker make(s);
      EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
      ASSERT_TRUE(graphInvariants(s));
      const Vec2d end = r.joined ? Vec2d(r.cornerX, 5) : Vec2d(0, 5);
      // The corner, its two outer neighbours and the two new ends make five vertices. Joining
      // saves one, because the corner itself serves as the left end and keeps its position.
      EXPECT_EQ(s.getVerticesCount(), r.joined ? 4u : 5u) << describe(s);
      EXPECT_TRUE(bondsAre(s, { { Vec2d(r.cornerX, 5), Vec2d(r.cornerX - 80, -45), BT_SINGLE },
                                { Vec2d(r.cornerX, 5), Vec2d(r.cornerX - 80, 55), BT_SINGLE },
                                { end, Vec2d(100, 5), BT_DOUBLE } }))
         << describe(s);
   }

   // The second end is not joined to an atom the first end's atom is
   // bonded to already: the double bond would fold onto that bond.
   Skeleton s;
   SkeletonParams p;
   p.newEndJoinShare = 0.2;
   s.setParams(p);
   // Both atoms are within the reach of 20: x is 10 from the new end (0, 5) and far is 8 from
   // (100, 5). Distance alone would therefore join both ends.
   const Vertex x = s.addVertex(Vec2d(-10, 5)), far = s.addVertex(Vec2d(108, 5));
   s.addBond(x, far, BT_SINGLE);
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(0, 10), Vec2d(100, 10));
   SkeletonTester::setAvgBondLength(s, 100);
   DoubleBondMaker make(s);
   make(std::make_pair(a, b));
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(-10, 5), Vec2d(108, 5), BT_SINGLE },
                             { Vec2d(-10, 5), Vec2d(100, 5), BT_DOUBLE } }))
      << describe(s);
}

// Here both lines are connected, so neither can simply be dropped. The pair is replaced by a new
// bond between the midpoints, and the outside bonds are reattached to the new atoms.
TEST_F(BondMakerTest, BondsAtTheEndsMoveToTheNewAtoms)
{
   // Both lines carry a bond at their left end: neither is a loose stroke.
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(0, 10), Vec2d(100, 10));
   s.addBond(s.addVertex(Vec2d(-50, -50)), s.getBondBegin(a), BT_SINGLE);
   // A type other than BT_SINGLE shows that a moved bond keeps its type. It is added from the line
   // outwards, while the expected list names its outer atom first.
   s.addBond(s.getBondBegin(b), s.addVertex(Vec2d(-50, 60)), BT_SINGLE_UP);
   SkeletonTester::setAvgBondLength(s, 100);

   DoubleBondMaker make(s);
   EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(-50, -50), Vec2d(-50, 60), Vec2d(0, 5), Vec2d(100, 5) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(-50, -50), Vec2d(0, 5), BT_SINGLE },
                             { Vec2d(-50, 60), Vec2d(0, 5), BT_SINGLE_UP },
                             { Vec2d(0, 5), Vec2d(100, 5), BT_DOUBLE } }));
}

// Facing ends are merged into one atom, so whatever links them has to go first. A direct link
// would become a bond from the new atom to itself, and a two-step link would become two bonds
// between the same two atoms.
TEST_F(BondMakerTest, ShortLinksBetweenFacingEndsAreCut)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(0, 10), Vec2d(100, 10));
   // A direct link at the left, a two-step link through n at the right.
   s.addBond(s.getBondBegin(a), s.getBondBegin(b), BT_SINGLE);
   Vertex n = s.addVertex(Vec2d(110, 5));
   s.addBond(s.getBondEnd(a), n, BT_SINGLE);
   s.addBond(n, s.getBondEnd(b), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 100);

   DoubleBondMaker make(s);
   EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   // The common neighbour stays, without bonds.
   EXPECT_TRUE(verticesAre(s, { Vec2d(110, 5), Vec2d(0, 5), Vec2d(100, 5) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(0, 5), Vec2d(100, 5), BT_DOUBLE } }));
}

// Regression: two lines meeting at one end (a narrow V, which the checker
// accepts) have that end as both facing ends, and the two-step link between
// the other ends runs through the lines themselves.  Neither may be cut.
TEST_F(BondMakerTest, NarrowVDoesNotCutItsOwnLines)
{
   // The lines share the apex, so the left midpoint is the apex itself, (0, 0), and the tail bond
   // stays attached there. Only the right ends are averaged, (100, 0) and (100, 8) giving (100,
   // 4).
   Skeleton s;
   Vertex tail = s.addVertex(Vec2d(-50, 0)), apex = s.addVertex(Vec2d(0, 0));
   s.addBond(tail, apex, BT_SINGLE);
   Edge b = s.addBond(apex, s.addVertex(Vec2d(100, 0)), BT_SINGLE);
   Edge a = s.addBond(apex, s.addVertex(Vec2d(100, 8)), BT_SINGLE);   // the longer one
   SkeletonTester::setAvgBondLength(s, 100);

   DoubleBondMaker make(s);
   EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(-50, 0), Vec2d(0, 0), Vec2d(100, 4) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(-50, 0), Vec2d(0, 0), BT_SINGLE },
                             { Vec2d(0, 0), Vec2d(100, 4), BT_DOUBLE } }));
}

// A stroke much shorter than its neighbour doubles only the stretch it covers. The long line is
// cut at the stroke's ends carried over to it, so the new atoms have y = 0, not 8, and the stroke
// with its own vertices disappears.
TEST_F(BondMakerTest, ShortStrokeSplitsTheLongLine)
{
   // Average 50: lengths differing by at least 30 take the long-line way; a
   // remainder longer than 15 stays single and is handed back.
   struct Row
   {
      const char* name;
      Vec2d p1, p2;   // the stroke beside (0, 0)-(100, 0)
      int count;
      std::vector<Expected> bonds;   // handed back: the single ones, in order
      std::vector<Vec2d> vertices;
   };
   // In the first two rows the remainders are 30 and 30, both above 15, so both stay single. In
   // the third the left remainder is 5 and is absorbed, which makes the double bond start at 0
   // rather than 5, while the right one of 40 stays. The last row mirrors it.
   const Row rows[] = {
      { "covers the middle", Vec2d(30, 8), Vec2d(70, 8), 2,
        { { Vec2d(0, 0), Vec2d(30, 0), BT_SINGLE }, { Vec2d(30, 0), Vec2d(70, 0), BT_DOUBLE },
          { Vec2d(70, 0), Vec2d(100, 0), BT_SINGLE } },
        { Vec2d(0, 0), Vec2d(100, 0), Vec2d(30, 0), Vec2d(70, 0) } },
      { "covers the middle, drawn the other way", Vec2d(70, 8), Vec2d(30, 8), 2,
        { { Vec2d(0, 0), Vec2d(30, 0), BT_SINGLE }, { Vec2d(30, 0), Vec2d(70, 0), BT_DOUBLE },
          { Vec2d(70, 0), Vec2d(100, 0), BT_SINGLE } },
        { Vec2d(0, 0), Vec2d(100, 0), Vec2d(30, 0), Vec2d(70, 0) } },
      { "reaches the begin", Vec2d(5, 8), Vec2d(60, 8), 1,
        { { Vec2d(0, 0), Vec2d(60, 0), BT_DOUBLE }, { Vec2d(60, 0), Vec2d(100, 0), BT_SINGLE } },
        { Vec2d(0, 0), Vec2d(100, 0), Vec2d(60, 0) } },
      { "reaches the end", Vec2d(40, 8), Vec2d(95, 8), 1,
        { { Vec2d(0, 0), Vec2d(40, 0), BT_SINGLE }, { Vec2d(40, 0), Vec2d(100, 0), BT_DOUBLE } },
        { Vec2d(0, 0), Vec2d(100, 0), Vec2d(40, 0) } },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
      Edge b = line(s, r.p1, r.p2);
      SkeletonTester::setAvgBondLength(s, 50);
      DoubleBondMaker make(s);
      BondMakerResult res = make(std::make_pair(a, b));
      ASSERT_TRUE(graphInvariants(s));
      EXPECT_TRUE(bondsAre(s, r.bonds));
      EXPECT_TRUE(verticesAre(s, r.vertices));

      ASSERT_EQ(res.count, r.count);
      // Remainders come back in order along the long line from its begin, so the k-th single bond
      // in the row matches the k-th stamp. No row has more than two.
      std::vector<const EdgeStamp*> handed = { &res.first, &res.second };
      std::size_t k = 0;
      for (const Expected& e : r.bonds)
      {
         if (e.type != BT_SINGLE)
            continue;
         const EdgeStamp& h = *handed[k++];
         // Liveness is asserted before the edge is used, since a stamp may outlive its bond.
         ASSERT_TRUE(s.isLive(h));
         EXPECT_TRUE(near(s.getVertexPos(s.getBondBegin(h.edge)), e.begin));
         EXPECT_TRUE(near(s.getVertexPos(s.getBondEnd(h.edge)), e.end));
      }
      if (r.count == 1)
      {
         // With a single remainder the second stamp stays unset, and its edge holds a null
         // property pointer. Callers have to go by count.
         EXPECT_EQ(res.second.edge.get_property(), nullptr);
      }
   }
}

// The lengths differ by 60, so this is the long-line case, which needs a loose short stroke. With
// a bond on the stroke nothing is changed or handed back, unlike two connected lines of like
// length, which are merged.
TEST_F(BondMakerTest, ConnectedShortLineLeavesBothLines)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(30, 8), Vec2d(70, 8));
   s.addBond(s.getBondBegin(b), s.addVertex(Vec2d(30, 60)), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 50);
   std::string before = describe(s);

   DoubleBondMaker make(s);
   EXPECT_EQ(make(std::make_pair(a, b)).count, 0);
   EXPECT_EQ(describe(s), before);
}

TEST_F(BondMakerTest, UncoveredRemaindersOfExactlyTheLimitThrow)
{
   // Lengths differ by exactly 0.6 avg and both remainders are exactly
   // 0.3 avg: neither end is split off.
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   // The length is 70, and 100 - 70 = 30 is just enough for the long-line case. The remainders of
   // 15 are not greater than 15, so neither end qualifies for a split.
   Edge b = line(s, Vec2d(15, 8), Vec2d(85, 8));
   SkeletonTester::setAvgBondLength(s, 50);
   DoubleBondMaker make(s);
   try
   {
      make(std::make_pair(a, b));
      ADD_FAILURE() << "no exception";
   }
   catch (const LogicException& e)
   {
      // The whole text is compared, so the class spelling, the method name and the trailing number
      // all have to match exactly.
      EXPECT_STREQ(e.what(), "LogicException: DoubleBondMake::_hard:177");
   }
   // Both lines are already gone when the exception leaves, so a caller that catches it does not
   // get the old graph back.
   EXPECT_EQ(s.getEdgesCount(), 0u);
}

TEST_F(BondMakerTest, PairWithAVanishedLine)
{
   // No row sets both flags for a: removing its begin vertex also removes the bond, and removeBond
   // would then be given an edge that no longer exists.
   struct Row { const char* name; bool dropVertexOfA, dropEdgeOfA, dropVertexOfB; int count; bool handsBackB; };
   const Row rows[] = {
      { "longer line lost a vertex", true, false, false, 1, true },
      { "both lines lost a vertex", true, false, true, 0, false },
      { "longer line cut, its vertices stay", false, true, false, 0, false },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
      Edge b = line(s, Vec2d(0, 10), Vec2d(100, 10));
      SkeletonTester::setAvgBondLength(s, 100);
      // The stamps must be taken while both lines exist, because afterwards a and b may refer to
      // freed edges. The serial is what tells an old bond from a newcomer at the same address.
      std::pair<EdgeStamp, EdgeStamp> pair(s.stampEdge(a), s.stampEdge(b));
      if (r.dropVertexOfA)
         s.removeVertex(s.getBondBegin(a));
      if (r.dropEdgeOfA)
         s.removeBond(a);
      if (r.dropVertexOfB)
         s.removeVertex(s.getBondEnd(b));
      // Newcomers that may take over the freed memory.
      s.addBond(s.addVertex(Vec2d(0, 0)), s.addVertex(Vec2d(0, 500)), BT_SINGLE);
      std::string before = describe(s);

      DoubleBondMaker make(s);
      BondMakerResult res = make(pair);
      EXPECT_EQ(res.count, r.count);
      if (r.handsBackB)
      {
         EXPECT_EQ(res.first.serial, pair.second.serial);
         EXPECT_TRUE(s.isLive(res.first));
      }
      EXPECT_EQ(describe(s), before);
   }
}

// Each end is the mean of all three facing ends, not the middle line's own end: x = (0 + 2 + 1) /
// 3 = 1 on the left and (100 + 101 + 99) / 3 = 100 on the right. The second line runs backwards,
// so ends are again matched by nearness.
TEST_F(BondMakerTest, ThreeLooseStrokesBecomeATripleBond)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(101, 8), Vec2d(2, 8));
   Edge c = line(s, Vec2d(1, 16), Vec2d(99, 16));
   SkeletonTester::setAvgBondLength(s, 50);

   TripleBondMaker make(s);
   EXPECT_EQ(make(std::make_tuple(a, b, c)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(1, 8), Vec2d(100, 8) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(1, 8), Vec2d(100, 8), BT_TRIPLE } }));
}

// The bond on the outer line c is not carried over. It stays on c's old end (100, 16), which
// survives for that reason, while the ends without other bonds disappear.
TEST_F(BondMakerTest, OnlyTheMiddleLinesBondsMoveToTheTripleBond)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(0, 8), Vec2d(100, 8));
   s.addBond(s.addVertex(Vec2d(-50, 8)), s.getBondBegin(b), BT_SINGLE);
   Edge c = line(s, Vec2d(0, 16), Vec2d(100, 16));
   s.addBond(s.getBondEnd(c), s.addVertex(Vec2d(150, 30)), BT_SINGLE);
   SkeletonTester::setAvgBondLength(s, 50);

   TripleBondMaker make(s);
   EXPECT_EQ(make(std::make_tuple(a, b, c)).count, 0);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(-50, 8), Vec2d(100, 16), Vec2d(150, 30), Vec2d(0, 8), Vec2d(100, 8) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(100, 16), Vec2d(150, 30), BT_SINGLE },
                             { Vec2d(-50, 8), Vec2d(0, 8), BT_SINGLE },
                             { Vec2d(0, 8), Vec2d(100, 8), BT_TRIPLE } }));
}

// The first line is cut at x = 30 and x = 70 and the triple bond stays on it at y = 0, not on the
// middle line at y = 8. Both single remainders are handed back, the one at the begin first.
TEST_F(BondMakerTest, LongFirstLineOfATripleIsSplit)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(30, 8), Vec2d(70, 8));
   Edge c = line(s, Vec2d(30, 16), Vec2d(70, 16));
   SkeletonTester::setAvgBondLength(s, 50);

   TripleBondMaker make(s);
   BondMakerResult res = make(std::make_tuple(a, b, c));
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_TRUE(verticesAre(s, { Vec2d(0, 0), Vec2d(100, 0), Vec2d(30, 0), Vec2d(70, 0) }));
   EXPECT_TRUE(bondsAre(s, { { Vec2d(0, 0), Vec2d(30, 0), BT_SINGLE },
                             { Vec2d(30, 0), Vec2d(70, 0), BT_TRIPLE },
                             { Vec2d(70, 0), Vec2d(100, 0), BT_SINGLE } }));
   ASSERT_EQ(res.count, 2);
   EXPECT_EQ(res.first.edge, edgeList(s)[0]);
   EXPECT_EQ(res.second.edge, edgeList(s)[2]);
}

// If a line of the triple is gone, no bond is made and the graph is left as it is. The lines still
// live come back in their original order, so they can be tried again as a smaller group.
TEST_F(BondMakerTest, TripleWithVanishedLinesHandsBackTheSurvivors)
{
   Skeleton s;
   Edge a = line(s, Vec2d(0, 0), Vec2d(100, 0));
   Edge b = line(s, Vec2d(0, 8), Vec2d(100, 8));
   Edge c = line(s, Vec2d(0, 16), Vec2d(100, 16));
   SkeletonTester::setAvgBondLength(s, 50);
   TripleBondMaker::Lines lines(s.stampEdge(a), s.stampEdge(b), s.stampEdge(c));
   s.removeVertex(s.getBondBegin(b));
   // A new atom exactly where the removed one stood must not make the second line look alive
   // again.
   s.addVertex(Vec2d(0, 8));
   std::string before = describe(s);

   TripleBondMaker make(s);
   BondMakerResult res = make(lines);
   ASSERT_EQ(res.count, 2);
   EXPECT_EQ(res.first.serial, std::get<0>(lines).serial);
   EXPECT_EQ(res.second.serial, std::get<2>(lines).serial);
   EXPECT_EQ(describe(s), before);

   // The same stamps are used once more with the first line gone too. The last survivor moves up
   // into res.first, so results are packed from the front and do not keep the positions of the
   // triple.
   s.removeVertex(s.getBondEnd(a));
   res = make(lines);
   ASSERT_EQ(res.count, 1);
   EXPECT_EQ(res.first.serial, std::get<2>(lines).serial);
}
