/*
 * LabelMappingTest.cpp — labels onto free bond ends (a single end, several
 * ends joined where their bond lines meet or at their midpoint, ends that
 * are no candidates) and the aromatic ring walk (closed ring, open chain,
 * a walk that never comes back to its start).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "api/SessionManager.h"
#include "core/Constants.h"
#include "core/Vec2d.h"
#include "chem/Molecule.h"

using namespace zelka;

namespace
{
   typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
   typedef boost::graph_traits<SkeletonGraph>::vertex_iterator VertexIt;


   class LabelMappingTest : public zelka_test::SessionTest
   {
   protected:
      // Adds a label with the given rectangle and returns its place.
      Label& addLabel(Molecule& mol, const Rectangle& rect)
      {
         Label label;
         label.rect = rect;
         mol.getLabels().push_back(label);
         return mol.getLabels().back();
      }
   };

   std::vector<Vertex> vertices(const Skeleton& s)
   {
      std::vector<Vertex> out;
      VertexIt vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(s.getGraph()); vi != ve; ++vi)
         out.push_back(*vi);
      return out;
   }

   std::vector<Edge> edges(const Skeleton& s)
   {
      std::vector<Edge> out;
      EdgeIt ei, ee;
      for (boost::tie(ei, ee) = boost::edges(s.getGraph()); ei != ee; ++ei)
         out.push_back(*ei);
      return out;
   }

   std::string describe(const Skeleton& s)
   {
      std::string out = "bonds:";
      char buf[128];
      for (const Edge& e : edges(s))
      {
         Vec2d b = s.getVertexPos(s.getBondBegin(e)), t = s.getVertexPos(s.getBondEnd(e));
         snprintf(buf, sizeof(buf), " (%g,%g)->(%g,%g) t%d;", b.x, b.y, t.x, t.y, (int)s.getBondType(e));
         out += buf;
      }
      return out;
   }

   bool near(const Vec2d& a, const Vec2d& b, double tol = 1e-6)
   {
      return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
   }

   Vertex vertexAt(const Skeleton& s, const Vec2d& p)
   {
      for (Vertex v : vertices(s))
         if (near(s.getVertexPos(v), p))
            return v;
      return nullptr;
   }
}

// Two or more free ends beside one label become one vertex: where the bond
// lines cross, or at the midpoint of the ends when the lines are (nearly)
// parallel or a bond has no direction.
TEST_F(LabelMappingTest, SeveralEndsBesideALabelAreJoined)
{
   struct Case
   {
      const char* name;
      Vec2d n1, c1, n2, c2;
      Rectangle rect;
      Vec2d expected;
   };
   const double crossY = 80 - 28.0 * 35.0 / 26.0;
   const Case cases[] = {
      // The O of an ether: two lines stopping short of the letter.
      { "lines crossing above the ends", Vec2d(20, 80), Vec2d(46, 52), Vec2d(90, 80), Vec2d(64, 52),
        Rectangle(50, 38, 10, 14), Vec2d(55, crossY) },
      // Nearly opposite directions (angle within 0.25 of pi).
      { "nearly collinear, facing", Vec2d(0, 50), Vec2d(40, 50), Vec2d(100, 52), Vec2d(60, 51),
        Rectangle(45, 43, 10, 14), Vec2d(50, 50.5) },
      // Nearly the same direction (angle below 0.25).
      { "side by side, same direction", Vec2d(40, 100), Vec2d(40, 60), Vec2d(52, 101), Vec2d(51, 60),
        Rectangle(38, 45, 16, 12), Vec2d(45.5, 60) },
   };

   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      s.addBond(c.n1, c.c1, BT_SINGLE);
      s.addBond(c.c2, c.n2, BT_DOUBLE);
      s.recalcAvgBondLength();
      Label& label = addLabel(mol, c.rect);

      mol.mapLabels();

      ASSERT_EQ(3u, s.getVerticesCount()) << describe(s);
      ASSERT_EQ(2u, s.getEdgesCount()) << describe(s);
      EXPECT_EQ(nullptr, vertexAt(s, c.c1));
      EXPECT_EQ(nullptr, vertexAt(s, c.c2));

      // The joined vertex is the newest one; both bonds now end there with
      // the types they had, in the order of the ends.
      Vertex joined = vertices(s).back();
      EXPECT_TRUE(near(s.getVertexPos(joined), c.expected, 1e-6))
         << s.getVertexPos(joined).x << ", " << s.getVertexPos(joined).y;
      std::vector<Edge> es = edges(s);
      EXPECT_TRUE(near(s.getVertexPos(s.getBondBegin(es[0])), c.n1));
      EXPECT_EQ(joined, s.getBondEnd(es[0]));
      EXPECT_EQ(BT_SINGLE, s.getBondType(es[0]));
      EXPECT_TRUE(near(s.getVertexPos(s.getBondBegin(es[1])), c.n2));
      EXPECT_EQ(joined, s.getBondEnd(es[1]));
      EXPECT_EQ(BT_DOUBLE, s.getBondType(es[1]));
      EXPECT_NEAR(Vec2d::distance(c.n2, c.expected), s.getBondInfo(es[1]).length, 1e-9);

      ASSERT_EQ(1u, mol.getMappedLabels().size());
      EXPECT_EQ(&label, mol.getMappedLabels().at(joined));
   }
}

TEST_F(LabelMappingTest, ZeroLengthBondJoinsAtTheMidpoint)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   s.addBond(Vec2d(0, 20), Vec2d(36, 20), BT_SINGLE);
   // A bond without direction: its begin end is the candidate (tie).
   s.addBond(Vec2d(44, 24), Vec2d(44, 24), BT_SINGLE);
   s.addBond(Vec2d(100, 0), Vec2d(140, 0), BT_SINGLE);
   s.recalcAvgBondLength();
   addLabel(mol, Rectangle(38, 14, 10, 12));

   mol.mapLabels();

   Vertex joined = vertices(s).back();
   EXPECT_TRUE(near(s.getVertexPos(joined), Vec2d(40, 22))) << describe(s);
   EXPECT_EQ(1u, mol.getMappedLabels().count(joined));
}

// Three bonds pointing at an N from three sides meet at one vertex of
// degree three.
TEST_F(LabelMappingTest, ThreeEndsMeetWhereTheirLinesCross)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   const Vec2d centre(100, 100);
   for (int k = 0; k < 3; k++)
   {
      double a = PI / 2 + k * 2 * PI / 3;
      Vec2d outer(centre.x + 50 * std::cos(a), centre.y + 50 * std::sin(a));
      Vec2d inner(centre.x + 9 * std::cos(a), centre.y + 9 * std::sin(a));
      s.addBond(outer, inner, BT_SINGLE);
   }
   s.recalcAvgBondLength();
   Label& label = addLabel(mol, Rectangle(95, 93, 10, 14));

   mol.mapLabels();

   ASSERT_EQ(4u, s.getVerticesCount()) << describe(s);
   Vertex joined = vertices(s).back();
   EXPECT_TRUE(near(s.getVertexPos(joined), centre, 1e-6));
   EXPECT_EQ(3u, s.getDegree(joined));
   EXPECT_EQ(&label, mol.getMappedLabels().at(joined));
}

TEST_F(LabelMappingTest, OneFreeEndTakesTheLabelInPlace)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   // A chain whose middle vertex lies inside the label: it has two bonds,
   // so only the free end at (60, 20) can take it.
   Vertex a = s.addVertex(Vec2d(0, 20));
   Vertex b = s.addVertex(Vec2d(40, 40));
   Vertex c = s.addVertex(Vec2d(60, 20));
   s.addBond(a, b, BT_SINGLE);
   s.addBond(b, c, BT_SINGLE);
   s.recalcAvgBondLength();
   addLabel(mol, Rectangle(36, 28, 10, 14));
   Label& second = addLabel(mol, Rectangle(64, 14, 10, 14));
   // Also within reach of c: replaces the first label there.
   Label& third = addLabel(mol, Rectangle(50, 5, 8, 12));

   mol.mapLabels();

   EXPECT_EQ(3u, s.getVerticesCount());
   EXPECT_TRUE(near(s.getVertexPos(c), Vec2d(60, 20)));
   ASSERT_EQ(1u, mol.getMappedLabels().size());
   EXPECT_NE(&second, mol.getMappedLabels().at(c));
   EXPECT_EQ(&third, mol.getMappedLabels().at(c));
   EXPECT_EQ(0u, mol.getMappedLabels().count(b));
}

// Of the two ends of an isolated bond only the nearer one is a candidate
// (the begin on a tie), so the label is mapped, not joined.
TEST_F(LabelMappingTest, IsolatedBondGivesOnlyItsNearerEnd)
{
   struct Case
   {
      const char* name;
      Vec2d p1, p2;
      Vec2d expected;
   };
   const Case cases[] = {
      { "end nearer", Vec2d(30, 10), Vec2d(33, 10), Vec2d(33, 10) },
      { "begin nearer", Vec2d(33, 10), Vec2d(30, 10), Vec2d(33, 10) },
      { "tie", Vec2d(35, 2), Vec2d(35, 18), Vec2d(35, 2) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      s.addBond(c.p1, c.p2, BT_SINGLE);
      // Long bonds elsewhere make the reach large enough for both ends.
      s.addBond(Vec2d(200, 0), Vec2d(300, 0), BT_SINGLE);
      s.recalcAvgBondLength();
      addLabel(mol, Rectangle(36, 4, 10, 12));

      mol.mapLabels();

      EXPECT_EQ(4u, s.getVerticesCount());
      ASSERT_EQ(1u, mol.getMappedLabels().size());
      EXPECT_TRUE(near(s.getVertexPos(mol.getMappedLabels().begin()->first), c.expected));
   }
}

TEST_F(LabelMappingTest, NothingNearOrNothingToMapChangesNothing)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   s.addBond(Vec2d(0, 0), Vec2d(30, 0), BT_SINGLE);
   s.recalcAvgBondLength();

   mol.mapLabels();
   EXPECT_TRUE(mol.getMappedLabels().empty());

   // 0.33 * 30 = 9.9: a label 10 pixels away is out of reach.
   addLabel(mol, Rectangle(40, -5, 10, 10));
   mol.mapLabels();
   EXPECT_TRUE(mol.getMappedLabels().empty());
   EXPECT_EQ(2u, s.getVerticesCount());
   EXPECT_EQ(1u, s.getEdgesCount());

   Molecule empty;
   addLabel(empty, Rectangle(0, 0, 10, 10));
   empty.mapLabels();
   EXPECT_TRUE(empty.getMappedLabels().empty());
}

// A free end mapped to one label and then joined with another end for a
// later label is freed: no map entry may keep its address.
TEST_F(LabelMappingTest, JoinedEndLosesTheLabelItHad)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   s.addBond(Vec2d(20, 80), Vec2d(46, 52), BT_SINGLE);
   s.addBond(Vec2d(90, 80), Vec2d(64, 52), BT_SINGLE);
   s.recalcAvgBondLength();
   // Within reach of (46, 52) only.
   addLabel(mol, Rectangle(30, 40, 6, 8));
   Label& oxygen = addLabel(mol, Rectangle(50, 38, 10, 14));

   mol.mapLabels();

   std::set<Vertex> live;
   for (Vertex v : vertices(s))
      live.insert(v);
   ASSERT_EQ(1u, mol.getMappedLabels().size());
   EXPECT_EQ(1u, live.count(mol.getMappedLabels().begin()->first));
   EXPECT_EQ(&oxygen, mol.getMappedLabels().begin()->second);
}

namespace
{
   // A hexagon of radius 40 around (100, 100), bonds k -> k + 1, every other
   // one double, and a substituent at vertex 0.
   std::vector<Vertex> hexagon(Skeleton& s, std::vector<Edge>& ring, Edge& substituent)
   {
      std::vector<Vertex> v;
      for (int k = 0; k < 6; k++)
         v.push_back(s.addVertex(Vec2d(100 + 40 * std::cos(k * PI / 3), 100 + 40 * std::sin(k * PI / 3))));
      for (int k = 0; k < 6; k++)
         ring.push_back(s.addBond(v[k], v[(k + 1) % 6], k % 2 ? BT_DOUBLE : BT_SINGLE));
      Vertex out = s.addVertex(Vec2d(180, 100));
      substituent = s.addBond(v[0], out, BT_SINGLE);
      return v;
   }
}

TEST_F(LabelMappingTest, CircleCentreMakesItsRingAromatic)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   std::vector<Edge> ring;
   Edge substituent;
   hexagon(s, ring, substituent);
   std::vector<Edge> other;
   Edge otherSubstituent;
   Molecule untouched;
   hexagon(untouched.getSkeleton(), other, otherSubstituent);

   mol.aromatize(std::vector<Vec2d>{ Vec2d(103, 98) });

   for (const Edge& e : ring)
      EXPECT_EQ(BT_AROMATIC, s.getBondType(e)) << describe(s);
   EXPECT_EQ(BT_SINGLE, s.getBondType(substituent));
   EXPECT_EQ(7u, s.getEdgesCount());

   // No centre, and no vertices: nothing happens.
   untouched.aromatize(std::vector<Vec2d>());
   EXPECT_EQ(BT_DOUBLE, untouched.getSkeleton().getBondType(other[1]));
   Molecule empty;
   empty.aromatize(std::vector<Vec2d>{ Vec2d(0, 0) });
   EXPECT_EQ(0u, empty.getSkeleton().getEdgesCount());
}

TEST_F(LabelMappingTest, CentreBesideAChainMarksTheBondsWalkedToItsEnd)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(20, 10));
   Vertex c = s.addVertex(Vec2d(40, 0)), d = s.addVertex(Vec2d(60, 10));
   Edge ab = s.addBond(a, b, BT_SINGLE), bc = s.addBond(b, c, BT_DOUBLE), cd = s.addBond(c, d, BT_SINGLE);

   mol.aromatize(std::vector<Vec2d>{ Vec2d(30, 20) });

   EXPECT_EQ(BT_SINGLE, s.getBondType(ab)) << describe(s);
   EXPECT_EQ(BT_AROMATIC, s.getBondType(bc));
   EXPECT_EQ(BT_AROMATIC, s.getBondType(cd));
}

// The start is a tail vertex; the ring bond nearest to the centre keeps
// pulling the walk round the triangle instead of back to the tail, so only
// the bond count ends it.
TEST_F(LabelMappingTest, WalkThatNeverReturnsStopsAfterAllBonds)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex x = s.addVertex(Vec2d(0, 0)), y = s.addVertex(Vec2d(40, 0)), z = s.addVertex(Vec2d(20, 40));
   Vertex tailEnd = s.addVertex(Vec2d(10, -12));
   Edge xy = s.addBond(x, y, BT_SINGLE), yz = s.addBond(y, z, BT_DOUBLE), zx = s.addBond(z, x, BT_SINGLE);
   Edge tail = s.addBond(x, tailEnd, BT_SINGLE);

   mol.aromatize(std::vector<Vec2d>{ Vec2d(20, 2) });

   for (const Edge& e : { tail, xy, yz, zx })
      EXPECT_EQ(BT_AROMATIC, s.getBondType(e)) << describe(s);
}

// Standard's mapping through junctions: the point of an SO2's V beside the
// S, a ring corner drawn into its O.  The classic mapping leaves both as
// carbons.
TEST_F(LabelMappingTest, JunctionsOnALabelAreItsAtomInStandardOnly)
{
   for (bool standard : {false, true})
   {
      SCOPED_TRACE(standard ? "standard" : "classic");
      // A ring bond ending free at the S (S rect 100..110 x 95..109), and
      // a V whose point (94, 100) stands 6 px left of the S with two double
      // bonds to free ends beside the two O labels.
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      s.addBond(Vec2d(160, 102), Vec2d(114, 102), BT_SINGLE);
      Vertex point = s.addVertex(Vec2d(94, 100));
      Vertex o1 = s.addVertex(Vec2d(70, 86));
      Vertex o2 = s.addVertex(Vec2d(80, 124));
      s.addBond(point, o1, BT_DOUBLE);
      s.addBond(point, o2, BT_DOUBLE);
      s.recalcAvgBondLength();
      Label& sulfur = addLabel(mol, Rectangle(100, 95, 10, 14));
      addLabel(mol, Rectangle(56, 78, 10, 14));
      addLabel(mol, Rectangle(70, 126, 10, 14));
      // Elsewhere a junction 8 px from a label (beyond the 0.1 bond lengths
      // of a junction on a label, within the 0.25 of a V) with a bond that
      // goes on is no V and stays.
      Vertex corner = s.addVertex(Vec2d(200, 40));
      s.addBond(corner, s.addVertex(Vec2d(240, 40)), BT_SINGLE);
      s.addBond(corner, s.addVertex(Vec2d(200, 0)), BT_SINGLE);
      Vertex on = s.addVertex(Vec2d(260, 80));
      s.addBond(on, corner, BT_SINGLE);
      s.addBond(on, s.addVertex(Vec2d(300, 80)), BT_SINGLE);
      s.recalcAvgBondLength();
      addLabel(mol, Rectangle(208, 45, 10, 14));

      mol.mapLabels(standard);

      Vertex sVertex = nullptr;
      for (const auto& entry : mol.getMappedLabels())
         if (entry.second == &sulfur)
            sVertex = entry.first;
      ASSERT_NE(sVertex, nullptr) << describe(s);
      if (!standard)
      {
         EXPECT_EQ(s.getDegree(sVertex), 1u);
         EXPECT_EQ(vertexAt(s, Vec2d(94, 100)), point);
         EXPECT_EQ(mol.getMappedLabels().count(point), 0u);
      }
      else
      {
         // S takes the ring bond and both double bonds; the point is gone.
         EXPECT_EQ(s.getDegree(sVertex), 3u) << describe(s);
         EXPECT_EQ(vertexAt(s, Vec2d(94, 100)), nullptr);
         // Its double bonds reach the two O, which took their labels.
         int doubles = 0;
         boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, ee;
         for (boost::tie(ei, ee) = boost::out_edges(sVertex, s.getGraph()); ei != ee; ++ei)
            if (s.getBondType(*ei) == BT_DOUBLE)
            {
               doubles++;
               EXPECT_EQ(mol.getMappedLabels().count(boost::target(*ei, s.getGraph())), 1u);
            }
         EXPECT_EQ(doubles, 2);
      }
      EXPECT_EQ(mol.getMappedLabels().count(corner), 0u);
      EXPECT_EQ(s.getDegree(corner), 3u);
   }

   // A ring corner inside an O label: the O, in standard.
   for (bool standard : {false, true})
   {
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      Vertex corner = s.addVertex(Vec2d(50, 50));
      s.addBond(s.addVertex(Vec2d(10, 80)), corner, BT_SINGLE);
      s.addBond(corner, s.addVertex(Vec2d(90, 80)), BT_SINGLE);
      s.recalcAvgBondLength();
      Label& o = addLabel(mol, Rectangle(45, 44, 10, 12));
      mol.mapLabels(standard);
      EXPECT_EQ(mol.getMappedLabels().count(corner), standard ? 1u : 0u);
      if (standard)
      {
         EXPECT_EQ(mol.getMappedLabels().at(corner), &o);
      }
      EXPECT_EQ(s.getDegree(corner), 2u);
   }
}

// Which junctions near a label are its atom in standard: a corner inside it,
// but not a ring corner just beside it (the phenyl that touches an S), the
// two lines of a double bond meeting inside it, or a line running through.
TEST_F(LabelMappingTest, OnlyACornerInsideALabelIsItsAtom)
{
   struct Case
   {
      const char* what;
      Vec2d corner, a, b;  // the junction and its two neighbours
      bool mapped;
   };
   // The label spans x 45..55, y 44..56; bonds are about 50 pixels.
   const Case cases[] = {
      {"a ring corner inside the label", Vec2d(50, 50), Vec2d(10, 80), Vec2d(90, 80), true},
      {"a ring corner 2 px beside it", Vec2d(50, 58), Vec2d(10, 88), Vec2d(90, 88), false},
      {"two lines folded onto each other", Vec2d(50, 50), Vec2d(100, 54), Vec2d(62, 52), false},
      {"a line running through", Vec2d(50, 50), Vec2d(10, 50), Vec2d(90, 50.5), false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      Vertex corner = s.addVertex(c.corner);
      Vertex a = s.addVertex(c.a), b = s.addVertex(c.b);
      s.addBond(a, corner, BT_SINGLE);
      s.addBond(corner, b, BT_SINGLE);
      // The neighbours go on (free ends on both sides would make a V).
      s.addBond(a, s.addVertex(Vec2d(c.a.x, c.a.y + 50)), BT_SINGLE);
      s.addBond(b, s.addVertex(Vec2d(c.b.x, c.b.y + 50)), BT_SINGLE);
      // A further bond keeps the average length near 50, whatever the
      // arms.
      s.addBond(Vec2d(300, 300), Vec2d(350, 300), BT_SINGLE);
      s.recalcAvgBondLength();
      Label& label = addLabel(mol, Rectangle(45, 44, 10, 12));
      mol.mapLabels(true);
      const bool mapped = mol.getMappedLabels().count(corner) != 0 && mol.getMappedLabels().at(corner) == &label;
      EXPECT_EQ(mapped, c.mapped) << describe(s);
   }
}
