// Vertex joining and the multiple-bond search on many lines: both look up
// their neighbours through grids of cells, and must find exactly what a scan
// of everything finds, across cell borders, at negative coordinates and
// along long lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SkeletonTestSupport.h"

using namespace zelka;
using zelka_test::BondView;
using zelka_test::bondViews;
using zelka_test::describe;
using zelka_test::graphInvariants;
using zelka_test::vertexList;
using zelka_test::vertexPositions;

namespace
{
   class LargeSkeletonTest : public zelka_test::SessionTest {};

   struct Random
   {
      unsigned long long s;
      explicit Random(unsigned long long seed) : s(seed) {}
      double uniform()
      {
         s = s * 6364136223846793005ULL + 1442695040888963407ULL;
         return (double)(s >> 11) / 9007199254740992.0;
      }
   };

   // The joining pass as plainly stated: single-linkage clusters in vertex
   // order, found by comparing each vertex with every member of every
   // cluster; each cluster of two or more becomes a vertex at its centroid.
   void plainJoin(Skeleton& s, double eps)
   {
      std::vector<std::vector<Vertex> > clusters;
      for (Vertex v : vertexList(s))
      {
         std::vector<std::size_t> near;
         for (std::size_t i = 0; i < clusters.size(); i++)
            for (Vertex m : clusters[i])
               if (Vec2d::distance(s.getVertexPos(v), s.getVertexPos(m)) < eps)
               {
                  near.push_back(i);
                  break;
               }
         if (near.empty())
         {
            clusters.push_back(std::vector<Vertex>(1, v));
            continue;
         }
         std::vector<Vertex>& target = clusters[near[0]];
         target.push_back(v);
         for (std::size_t k = near.size() - 1; k >= 1; k--)
         {
            target.insert(target.end(), clusters[near[k]].begin(), clusters[near[k]].end());
            clusters.erase(clusters.begin() + near[k]);
         }
      }
      for (const std::vector<Vertex>& cluster : clusters)
      {
         if (cluster.size() == 1)
            continue;
         Vec2d c;
         for (Vertex m : cluster)
            c.add(s.getVertexPos(m));
         c.scale(1.0 / cluster.size());
         Vertex x = s.addVertex(c);
         for (Vertex m : cluster)
         {
            SkeletonTester::reconnectBonds(s, m, x);
            boost::remove_vertex(m, s.getGraph());
         }
      }
   }

   bool sameGraph(const Skeleton& a, const Skeleton& b)
   {
      std::vector<Vec2d> pa = vertexPositions(a), pb = vertexPositions(b);
      std::vector<BondView> ba = bondViews(a), bb = bondViews(b);
      if (pa.size() != pb.size() || ba.size() != bb.size())
         return false;
      for (std::size_t i = 0; i < pa.size(); i++)
         if (pa[i].x != pb[i].x || pa[i].y != pb[i].y)
            return false;
      for (std::size_t i = 0; i < ba.size(); i++)
         if (ba[i].begin.x != bb[i].begin.x || ba[i].begin.y != bb[i].begin.y || ba[i].end.x != bb[i].end.x ||
             ba[i].end.y != bb[i].end.y || ba[i].type != bb[i].type)
            return false;
      return true;
   }

   int countType(const Skeleton& s, BondType t)
   {
      int n = 0;
      for (const BondView& b : bondViews(s))
         n += b.type == t;
      return n;
   }
}

TEST_F(LargeSkeletonTest, JoiningFindsThePlainClustersInThePlainOrder)
{
   // Short bonds scattered over a small area, so that chains, bridges
   // between clusters and cell borders (multiples of eps) all occur; some
   // ends sit exactly on a border or at negative coordinates.
   struct Row { const char* name; double eps; double spread; int bonds; };
   const Row rows[] = {
      { "dense", 2.0, 40, 300 },
      { "sparse", 2.0, 400, 300 },
      { "fractional eps", 0.7, 30, 200 },
      { "large eps", 15.5, 200, 150 },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Random rnd(42);
      Skeleton fast, plain;
      for (int i = 0; i < r.bonds; i++)
      {
         Vec2d a(rnd.uniform() * r.spread - r.spread / 3, rnd.uniform() * r.spread - r.spread / 3);
         if (i % 7 == 0)
            a = Vec2d(std::floor(a.x / r.eps) * r.eps, std::floor(a.y / r.eps) * r.eps);
         const double angle = rnd.uniform() * 6.283185307179586, len = 0.5 + rnd.uniform() * 3 * r.eps;
         Vec2d b(a.x + len * std::cos(angle), a.y + len * std::sin(angle));
         fast.addBond(a, b, BT_SINGLE);
         plain.addBond(a, b, BT_SINGLE);
      }
      zelka_test::setJoiningDistance(fast, r.eps);
      SkeletonTester::joinVertices(fast);
      plainJoin(plain, r.eps);
      ASSERT_TRUE(graphInvariants(fast));
      EXPECT_LT(fast.getVerticesCount(), (std::size_t)(2 * r.bonds)) << "nothing was joined";
      EXPECT_TRUE(sameGraph(fast, plain)) << "joined:\n" << describe(fast) << "\nplain:\n" << describe(plain);
   }
}

TEST_F(LargeSkeletonTest, JoiningWithNonPositiveDistanceChangesNothing)
{
   for (double eps : { 0.0, -3.0, std::nan("") })
   {
      SCOPED_TRACE(eps);
      Skeleton s;
      s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
      s.addBond(Vec2d(10, 0), Vec2d(20, 0), BT_SINGLE);
      const std::string before = describe(s);
      zelka_test::setJoiningDistance(s, eps);
      SkeletonTester::joinVertices(s);
      EXPECT_EQ(describe(s), before);
   }
}

TEST_F(LargeSkeletonTest, PartnersAreFoundWhereverTheyLieAlongALine)
{
   // Average 50: the lines of a pair are at most 20 apart.  Each row is a
   // pair the search must find; the partner sits where a grid of cells
   // could miss it: far along a long line, beside a steep line in the next
   // column of cells, across the origin, or at a cell border.
   struct Row { const char* name; Vec2d a0, a1, b0, b1; };
   const Row rows[] = {
      { "short partner at the far end of a long line", Vec2d(0, 0), Vec2d(3000, 0), Vec2d(2900, 10),
        Vec2d(2980, 10) },
      // Cells are 21 wide here (reach 20 and a pixel of slack): 105 is a
      // border, and each line of these pairs stays on its own side of it.
      { "vertical lines either side of a border", Vec2d(100, 0), Vec2d(100, 300), Vec2d(110, 20),
        Vec2d(110, 280) },
      { "horizontal lines either side of a border", Vec2d(0, 100), Vec2d(300, 100), Vec2d(20, 110),
        Vec2d(280, 110) },
      { "steep lines", Vec2d(100, 0), Vec2d(106, 400), Vec2d(112, 150), Vec2d(116, 390) },
      { "across the origin", Vec2d(-60, -30), Vec2d(60, -30), Vec2d(-50, -18), Vec2d(50, -18) },
      { "diagonal", Vec2d(-500, -500), Vec2d(500, 500), Vec2d(-400, -387), Vec2d(400, 413) },
      { "partner given first", Vec2d(40, 200), Vec2d(120, 200), Vec2d(0, 190), Vec2d(160, 190) },
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Skeleton s;
      s.addBond(r.a0, r.a1, BT_SINGLE);
      s.addBond(r.b0, r.b1, BT_SINGLE);
      SkeletonTester::setAvgBondLength(s, 50);
      SkeletonTester::findMultiple(s);
      ASSERT_TRUE(graphInvariants(s));
      EXPECT_EQ(countType(s, BT_DOUBLE), 1) << describe(s);
   }
}

TEST_F(LargeSkeletonTest, ThousandsOfSeparatePairsAndTriplesAreAllFound)
{
   // A grid of pairs and triples far apart from each other, in shuffled
   // edge order: each must pair with its own partners only.
   Skeleton s;
   struct Line { Vec2d a, b; };
   std::vector<Line> lines;
   int pairs = 0, triples = 0;
   for (int gy = 0; gy < 30; gy++)
      for (int gx = 0; gx < 40; gx++)
      {
         const double x = gx * 200.0 - 3000, y = gy * 150.0 - 1000;
         const bool triple = (gx + gy) % 5 == 0;
         const int count = triple ? 3 : 2;
         for (int k = 0; k < count; k++)
            lines.push_back({ Vec2d(x, y + 8 * k), Vec2d(x + 100, y + 8 * k) });
         (triple ? triples : pairs)++;
      }
   Random rnd(7);
   for (std::size_t i = lines.size(); i > 1; i--)
      std::swap(lines[i - 1], lines[(std::size_t)(rnd.uniform() * i)]);
   for (const Line& l : lines)
      s.addBond(l.a, l.b, BT_SINGLE);

   SkeletonTester::setAvgBondLength(s, 50);
   SkeletonTester::findMultiple(s);
   ASSERT_TRUE(graphInvariants(s));
   EXPECT_EQ(countType(s, BT_DOUBLE), pairs);
   EXPECT_EQ(countType(s, BT_TRIPLE), triples);
   EXPECT_EQ(countType(s, BT_SINGLE), 0);
}

TEST_F(LargeSkeletonTest, LivenessFollowsEveryWayOfRemoving)
{
   // isLive answers from tables the skeleton keeps; each way a vertex or a
   // bond leaves the graph must update them, and a copy has its own.
   Skeleton s;
   Edge a = s.addBond(Vec2d(0, 0), Vec2d(10, 0), BT_SINGLE);
   Edge b = s.addBond(Vec2d(10.5, 0), Vec2d(20, 0), BT_SINGLE);   // joins a, then a straight pair
   Edge c = s.addBond(Vec2d(100, 0), Vec2d(100, 50), BT_SINGLE);
   Edge d = s.addBond(Vec2d(200, 0), Vec2d(250, 0), BT_SINGLE);
   Edge e = s.addBond(Vec2d(300, 0), Vec2d(350, 0), BT_SINGLE);
   Edge f = s.addBond(Vec2d(400, 0), Vec2d(450, 0), BT_SINGLE);
   const EdgeStamp sa = s.stampEdge(a), sb = s.stampEdge(b), sc = s.stampEdge(c), sd = s.stampEdge(d),
                   se = s.stampEdge(e), sf = s.stampEdge(f);
   for (const EdgeStamp* st : { &sa, &sb, &sc, &sd, &se, &sf })
      EXPECT_TRUE(s.isLive(*st) && s.isLive(st->begin) && s.isLive(st->end));

   const Skeleton copy(s);
   EXPECT_FALSE(copy.isLive(sa)) << "a stamp of the original is not one of the copy";
   EXPECT_FALSE(copy.isLive(sa.begin));

   s.removeVertex(sc.begin.vertex);
   EXPECT_FALSE(s.isLive(sc));
   EXPECT_FALSE(s.isLive(sc.begin));
   EXPECT_TRUE(s.isLive(sc.end));
   s.removeBond(sd.begin.vertex, sd.end.vertex);
   EXPECT_FALSE(s.isLive(sd));
   EXPECT_TRUE(s.isLive(sd.begin));
   s.removeBond(se.edge);
   EXPECT_FALSE(s.isLive(se));
   s.reverseEdge(sf.edge);
   EXPECT_FALSE(s.isLive(sf)) << "a reversed bond is a new bond";

   zelka_test::setJoiningDistance(s, 2.0);
   SkeletonTester::joinVertices(s);
   EXPECT_FALSE(s.isLive(sa.end));
   EXPECT_FALSE(s.isLive(sb.begin));
   EXPECT_FALSE(s.isLive(sa)) << "moved onto the joined vertex: a new bond";
   SkeletonTester::setParLinesEps(s, 0.1);
   SkeletonTester::repairBroken(s);
   ASSERT_TRUE(graphInvariants(s));

   // What is left in the graph is live, and only that.
   std::size_t liveVertices = 0, liveEdges = 0;
   for (Vertex v : vertexList(s))
      liveVertices += s.isLive(s.stampVertex(v));
   for (const Edge& x : zelka_test::edgeList(s))
      liveEdges += s.isLive(s.stampEdge(x));
   EXPECT_EQ(liveVertices, s.getVerticesCount());
   EXPECT_EQ(liveEdges, s.getEdgesCount());
   EXPECT_TRUE(copy.isLive(copy.stampEdge(zelka_test::edgeList(copy)[0])));
}
