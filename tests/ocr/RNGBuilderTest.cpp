/*
 * RNGBuilderTest.cpp — the relative neighbourhood graph on hostile point
 * sets: lattices, repeated points, lines, clusters, ties on circles,
 * near-duplicates and extreme coordinates.
 *
 * Up to a few thousand points the builder is compared with a reference
 * that computes the full distance matrix and decides every pair by its
 * nearer points (the simple method the builder must agree with): the same
 * edges, in the same edge-list order, with the same weights, and the same
 * order in every vertex's incidence list.  Larger sets, where a matrix
 * would not fit, are checked against sets whose graph is known (a lattice,
 * a line) and, for random points, edge by edge against the definition.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ocr/LabelCombiner.h"
#include "ocr/RNGBuilder.h"

using namespace zelka;
using segments_graph::SegmentsGraph;

namespace
{
   typedef std::vector<Vec2d> Points;

   SegmentsGraph graphOf(const Points& pts)
   {
      SegmentsGraph g;
      for (const Vec2d& p : pts)
         boost::add_vertex(segments_graph::VertexProperties(
                              p, boost::property<segments_graph::vertex_seg_ptr_t, Segment*>(nullptr)),
                           g);
      return g;
   }

   // Full distance matrix; for each u the others sorted by distance, and a
   // pair (u, v) blocked by the first w in u's order, strictly nearer to u,
   // that is also strictly nearer to v.  Edges in lexicographic order.
   void referenceBuild(SegmentsGraph& g)
   {
      const size_t n = boost::num_vertices(g);
      if (n < 2)
         return;
      std::vector<Vec2d> p(n);
      for (size_t i = 0; i < n; i++)
         p[i] = boost::get(segments_graph::vertex_pos_t(), g, i);
      std::vector<double> dist(n * n, 0.0);
      for (size_t i = 0; i < n; i++)
         for (size_t j = i + 1; j < n; j++)
            dist[i * n + j] = dist[j * n + i] = Vec2d::distance(p[i], p[j]);
      std::vector<size_t> order;
      for (size_t u = 0; u < n; u++)
      {
         order.clear();
         for (size_t j = 0; j < n; j++)
            if (j != u)
               order.push_back(j);
         const double* row = &dist[u * n];
         std::stable_sort(order.begin(), order.end(), [row](size_t a, size_t b) { return row[a] < row[b]; });
         for (size_t v = u + 1; v < n; v++)
         {
            const double duv = row[v];
            bool blocked = false;
            for (size_t w : order)
            {
               if (!(row[w] < duv))
                  break;
               if (dist[v * n + w] < duv)
               {
                  blocked = true;
                  break;
               }
            }
            if (!blocked)
               boost::put(boost::edge_weight, g, boost::add_edge(u, v, g).first, duv);
         }
      }
   }

   typedef std::tuple<size_t, size_t, double> WeightedEdge;

   std::vector<WeightedEdge> edgeList(const SegmentsGraph& g)
   {
      std::vector<WeightedEdge> out;
      boost::graph_traits<SegmentsGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
         out.emplace_back(boost::source(*ei, g), boost::target(*ei, g), boost::get(boost::edge_weight, g, *ei));
      return out;
   }

   std::vector<std::vector<size_t> > incidence(const SegmentsGraph& g)
   {
      std::vector<std::vector<size_t> > out(boost::num_vertices(g));
      for (size_t v = 0; v < out.size(); v++)
      {
         boost::graph_traits<SegmentsGraph>::out_edge_iterator ei, eend;
         for (boost::tie(ei, eend) = boost::out_edges(v, g); ei != eend; ++ei)
            out[v].push_back(boost::target(*ei, g));
      }
      return out;
   }

   // Builds both graphs (after the given pre-existing edges) and compares
   // everything a caller can observe.  Weights are compared bit for bit.
   void expectSameAsReference(const Points& pts, const std::vector<std::pair<size_t, size_t> >& existing = {})
   {
      SegmentsGraph fast = graphOf(pts), slow = graphOf(pts);
      for (const std::pair<size_t, size_t>& e : existing)
      {
         boost::put(boost::edge_weight, fast, boost::add_edge(e.first, e.second, fast).first, -1.0);
         boost::put(boost::edge_weight, slow, boost::add_edge(e.first, e.second, slow).first, -1.0);
      }
      RNGBuilder::build(fast);
      referenceBuild(slow);
      const std::vector<WeightedEdge> a = edgeList(fast), b = edgeList(slow);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); i++)
      {
         ASSERT_EQ(std::get<0>(a[i]), std::get<0>(b[i])) << "edge " << i;
         ASSERT_EQ(std::get<1>(a[i]), std::get<1>(b[i])) << "edge " << i;
         const double wa = std::get<2>(a[i]), wb = std::get<2>(b[i]);
         ASSERT_EQ(0, std::memcmp(&wa, &wb, sizeof(double))) << "weight of edge " << i;
      }
      EXPECT_EQ(incidence(fast), incidence(slow));
   }

   Points lattice(int cols, int rows, double step, double x0 = 0, double y0 = 0)
   {
      Points out;
      for (int r = 0; r < rows; r++)
         for (int c = 0; c < cols; c++)
            out.emplace_back(x0 + c * step, y0 + r * step);
      return out;
   }

   Points uniform(std::mt19937& rng, int n, double lo, double hi)
   {
      std::uniform_real_distribution<double> d(lo, hi);
      Points out;
      for (int i = 0; i < n; i++)
      {
         const double x = d(rng);
         out.emplace_back(x, d(rng));
      }
      return out;
   }

   Points shuffled(Points p, std::mt19937& rng)
   {
      std::shuffle(p.begin(), p.end(), rng);
      return p;
   }

   Points concat(Points a, const Points& b)
   {
      a.insert(a.end(), b.begin(), b.end());
      return a;
   }

   // The definition for one pair, over all points.
   bool blockedByDefinition(const Points& p, size_t u, size_t v)
   {
      const double duv = Vec2d::distance(p[u], p[v]);
      for (size_t w = 0; w < p.size(); w++)
         if (w != u && w != v && Vec2d::distance(p[u], p[w]) < duv && Vec2d::distance(p[v], p[w]) < duv)
            return true;
      return false;
   }
}

TEST(RNGBuilder, MatchesTheMatrixMethodOnHostileSets)
{
   std::mt19937 rng(2024);
   std::uniform_int_distribution<int> small(0, 5);
   std::normal_distribution<double> spread(0.0, 1.0);

   Points repeated; // every lattice point three times, interleaved
   for (int k = 0; k < 3; k++)
      for (const Vec2d& p : lattice(6, 6, 10))
         repeated.push_back(p);
   Points fewPlaces; // many points on a 6 x 6 lattice of small integers
   for (int i = 0; i < 300; i++)
      fewPlaces.emplace_back(small(rng), small(rng));
   Points sparseIntegers; // integer points: many equal distances in one cone
   std::uniform_int_distribution<int> upTo40(0, 40);
   for (int i = 0; i < 700; i++)
      sparseIntegers.emplace_back(upTo40(rng), upTo40(rng));
   Points pythagorean; // rings of integer points at equal distances (3-4-5, 5-12-13 ...)
   for (int x = -25; x <= 25; x++)
      for (int y = -25; y <= 25; y++)
         if (x * x + y * y == 625 || x * x + y * y == 169 || x * x + y * y == 25)
            for (int k = 0; k < 3; k++)
               pythagorean.emplace_back(x + 60.0 * k, y + 13.0 * k);
   Points tiedEnds; // u, v with a point as far as v from u in v's cone, and the mirror at v
   for (int r = 0; r < 12; r++)
      for (int c = 0; c < 12; c++)
         for (const Vec2d& d : {Vec2d(0, 0), Vec2d(10, 0), Vec2d(6, 8), Vec2d(4, -8)})
            tiedEnds.emplace_back(c * 40 + d.x, r * 40 + d.y);
   Points circle, circleAndCentre; // cocircular: ties everywhere
   for (int i = 0; i < 48; i++)
      circle.emplace_back(std::round(1000 * std::cos(i * 2 * M_PI / 48)), std::round(1000 * std::sin(i * 2 * M_PI / 48)));
   circleAndCentre = circle;
   for (int i = 0; i < 12; i++)
      circleAndCentre.emplace_back(100 * std::cos(i * M_PI / 6), 100 * std::sin(i * M_PI / 6));
   circleAndCentre.emplace_back(0, 0);
   Points clusters; // tight clusters far apart, and lone points between
   for (int c = 0; c < 4; c++)
      for (int i = 0; i < 150; i++)
         clusters.emplace_back(c * 5000 + spread(rng), (c % 2) * 3000 + spread(rng));
   for (int i = 0; i < 20; i++)
      clusters.emplace_back(i * 750.0, 1500.0);
   Points nearDuplicates; // distinct points far closer than any rounding of the far ones
   for (const Vec2d& p : lattice(5, 5, 100))
      for (int k = 0; k < 4; k++)
         nearDuplicates.emplace_back(p.x + k * 1e-13, p.y - k * 3e-12);
   // A pair whose ends each have a point far nearer than the pair's length
   // in the pair's direction: exactly the rounded rule does not let either
   // block, so neither may hide the pair from the cone search.  First with
   // offsets below the rounding of unit coordinates, then at a scale where
   // the squares of the coordinates lose precision (subnormal).
   const Points nearDuplicateEnds = {{0.0, 0.0},
                                     {0.6598920013965028, 0.12137554691631197},
                                     {1.0189497900508037e-17, 1.1158745130800382e-18},
                                     {0.6598920013965027, 0.12137554691631192}};
   const Points subnormalSquares = {{0.0, 0.0},
                                    {1e-159, 0.0},
                                    {4.999991566872895e-160, 8.660237518859107e-160},
                                    {5.0000075893012326e-160, -8.660230579954386e-160}};
   Points tinyNextToHuge = {{0, 0}, {1e-300, 0}, {0, 1e-300}, {1, 0}, {0, 1}, {1, 1}, {-1e-310, 2e-310}};
   Points mixedScales = concat(uniform(rng, 150, 0, 1e6), uniform(rng, 150, 0, 1e-3));
   Points lines; // collinear runs: horizontal, vertical, diagonal, with repeats
   for (int i = 0; i < 120; i++)
   {
      lines.emplace_back(3.0 * i, 0);
      lines.emplace_back(0, 7.0 * (i % 40));
      lines.emplace_back(i, 2.0 * i);
   }
   Points hexagonal; // equilateral triangles: every lattice pair at a 60-degree cone edge
   for (int r = 0; r < 15; r++)
      for (int c = 0; c < 15; c++)
         hexagonal.emplace_back(c * 10.0 + (r % 2) * 5.0, r * 10.0 * std::sqrt(3.0) / 2);
   Points huge = {{1e200, 0}, {-1e200, 0}, {0, 1e200}, {3, 4}, {0, 0}};
   Points notFinite = {{0, 0}, {5, 0}, {INFINITY, 0}, {2, 4}};
   Points lineInteger, lineRandom;
   for (int i = 0; i < 400; i++)
      lineInteger.emplace_back(i % 2 ? i : -i, 0.0);
   std::uniform_real_distribution<double> along(0, 1000);
   for (int i = 0; i < 400; i++)
   {
      const double t = along(rng);
      lineRandom.emplace_back(t, 0.5 * t + 3);
   }

   const std::vector<std::pair<std::string, Points> > cases = {
      {"empty", {}},
      {"one point", {{4, 4}}},
      {"two equal points", {{4, 4}, {4, 4}}},
      {"all at one place", Points(40, Vec2d(-2.5, 7))},
      {"negative zero", {{0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {1, 0}, {-1, -0.0}}},
      {"square lattice", lattice(20, 20, 1)},
      {"square lattice shuffled", shuffled(lattice(20, 20, 3, -30, 12), rng)},
      {"lattice with repeats", repeated},
      {"few places, many points", fewPlaces},
      {"sparse integer points", sparseIntegers},
      {"rings of integer points", shuffled(pythagorean, rng)},
      {"ties at both ends of a pair", shuffled(tiedEnds, rng)},
      {"hexagonal lattice", shuffled(hexagonal, rng)},
      {"cocircular points", circle},
      {"two circles and their centre", shuffled(circleAndCentre, rng)},
      {"clusters", shuffled(clusters, rng)},
      {"near-duplicates", shuffled(nearDuplicates, rng)},
      {"tiny coordinates next to unit ones", tinyNextToHuge},
      {"near-duplicates at both ends of a pair", nearDuplicateEnds},
      {"subnormal squares at both ends of a pair", subnormalSquares},
      {"mixed scales", mixedScales},
      {"collinear runs", shuffled(lines, rng)},
      {"line, alternating sides", lineInteger},
      {"line, random positions", lineRandom},
      {"uniform random", uniform(rng, 1500, 0, 2000)},
      {"coordinates beyond the squares' range", huge},
      {"infinite coordinate", notFinite},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.first);
      expectSameAsReference(c.second);
   }
}

TEST(RNGBuilder, KeepsExistingEdgesAheadOfTheNewOnes)
{
   std::mt19937 rng(7);
   expectSameAsReference(uniform(rng, 60, 0, 100), {{3, 1}, {0, 59}, {5, 5}});
}

TEST(RNGBuilder, LargeLatticeJoinsExactlyTheFourNeighbours)
{
   // 142 x 142 points, with a second copy of every 7th point: each point is
   // joined to its horizontal and vertical neighbours only (the diagonal
   // pairs are blocked), and copies are joined to each other and to every
   // neighbour of their place.
   const int side = 142;
   Points pts = lattice(side, side, 4, 100, 100);
   const size_t single = pts.size();
   for (size_t i = 0; i < single; i += 7)
      pts.push_back(pts[i]);
   std::vector<std::vector<size_t> > at(single); // points per lattice place
   for (size_t i = 0; i < pts.size(); i++)
      at[i < single ? i : (i - single) * 7].push_back(i);

   std::vector<std::pair<size_t, size_t> > expected;
   auto joinPlaces = [&](size_t a, size_t b)
   {
      for (size_t i : at[a])
         for (size_t j : at[b])
            expected.push_back(std::make_pair(std::min(i, j), std::max(i, j)));
   };
   for (int r = 0; r < side; r++)
      for (int c = 0; c < side; c++)
      {
         const size_t k = r * side + c;
         if (c + 1 < side)
            joinPlaces(k, k + 1);
         if (r + 1 < side)
            joinPlaces(k, k + side);
         if (at[k].size() == 2)
            expected.push_back(std::make_pair(at[k][0], at[k][1]));
      }
   std::sort(expected.begin(), expected.end());

   SegmentsGraph g = graphOf(pts);
   RNGBuilder::build(g);
   std::vector<std::pair<size_t, size_t> > got;
   for (const WeightedEdge& e : edgeList(g))
   {
      got.push_back(std::make_pair(std::get<0>(e), std::get<1>(e)));
      EXPECT_EQ(std::get<2>(e), Vec2d::distance(pts[std::get<0>(e)], pts[std::get<1>(e)]));
   }
   EXPECT_EQ(got, expected); // in lexicographic order, as built
}

TEST(RNGBuilder, LargeLineJoinsConsecutivePointsOnly)
{
   // 20,000 distinct points on a slanted line in random order.
   std::mt19937 rng(99);
   std::vector<int> steps(20000);
   for (size_t i = 0; i < steps.size(); i++)
      steps[i] = (int)i * 3 + (int)(rng() % 3);
   std::vector<size_t> perm(steps.size());
   for (size_t i = 0; i < perm.size(); i++)
      perm[i] = i;
   std::shuffle(perm.begin(), perm.end(), rng);
   Points pts(steps.size());
   std::vector<size_t> vertexOfRank(steps.size());
   for (size_t i = 0; i < perm.size(); i++)
   {
      pts[i] = Vec2d(steps[perm[i]], -2.0 * steps[perm[i]]);
      vertexOfRank[perm[i]] = i;
   }
   std::vector<std::pair<size_t, size_t> > expected;
   for (size_t r = 0; r + 1 < steps.size(); r++)
   {
      const size_t a = vertexOfRank[r], b = vertexOfRank[r + 1];
      expected.push_back(std::make_pair(std::min(a, b), std::max(a, b)));
   }
   std::sort(expected.begin(), expected.end());

   SegmentsGraph g = graphOf(pts);
   RNGBuilder::build(g);
   std::vector<std::pair<size_t, size_t> > got;
   for (const WeightedEdge& e : edgeList(g))
      got.push_back(std::make_pair(std::get<0>(e), std::get<1>(e)));
   EXPECT_EQ(got, expected);
}

TEST(RNGBuilder, LargeRandomSetsHoldOnlyUnblockedPairsAndEveryNearestNeighbour)
{
   // 20,000 points, uniform and clustered.  Every edge is checked against
   // the definition over all points near it (sorted by x); every point's
   // nearest neighbours (which nothing can block) must be joined to it.
   std::mt19937 rng(5);
   std::normal_distribution<double> spread(0.0, 6.0);
   Points clustered;
   for (int c = 0; c < 80; c++)
   {
      const double cx = (c % 10) * 500.0, cy = (c / 10) * 700.0;
      for (int i = 0; i < 250; i++)
         clustered.emplace_back(std::round(cx + spread(rng)), std::round(cy + spread(rng)));
   }
   const std::vector<std::pair<std::string, Points> > cases = {
      {"uniform", uniform(rng, 20000, 0, 4000)},
      {"clustered, integer, with repeats", clustered},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.first);
      const Points& p = c.second;
      const size_t n = p.size();
      std::vector<size_t> byX(n);
      for (size_t i = 0; i < n; i++)
         byX[i] = i;
      std::sort(byX.begin(), byX.end(), [&p](size_t a, size_t b) { return p[a].x < p[b].x; });
      std::vector<double> xs(n);
      for (size_t i = 0; i < n; i++)
         xs[i] = p[byX[i]].x;
      // Points whose x lies within r of x, the only ones within distance r.
      auto near = [&](double x, double r, const std::function<bool(size_t)>& visit)
      {
         for (size_t k = std::lower_bound(xs.begin(), xs.end(), x - r) - xs.begin(); k < n && xs[k] <= x + r; k++)
            if (visit(byX[k]))
               return true;
         return false;
      };

      SegmentsGraph g = graphOf(p);
      RNGBuilder::build(g);
      std::vector<std::vector<size_t> > adj = incidence(g);
      size_t unblocked = 0;
      for (const WeightedEdge& e : edgeList(g))
      {
         const size_t u = std::get<0>(e), v = std::get<1>(e);
         const double duv = Vec2d::distance(p[u], p[v]);
         const bool blocked = near(p[u].x, duv, [&](size_t w)
                                   { return w != u && w != v && Vec2d::distance(p[u], p[w]) < duv &&
                                            Vec2d::distance(p[v], p[w]) < duv; });
         if (!blocked)
            unblocked++;
         else
            ADD_FAILURE() << "blocked pair " << u << " " << v;
      }
      EXPECT_EQ(unblocked, boost::num_edges(g));

      size_t missing = 0;
      for (size_t u = 0; u < n; u++)
      {
         double best = INFINITY;
         for (double r = 8; best == INFINITY; r *= 2)
            near(p[u].x, r, [&](size_t w)
                 {
                    const double d = Vec2d::distance(p[u], p[w]);
                    if (w != u && d <= r && d > 0)
                       best = std::min(best, d);
                    return false;
                 });
         near(p[u].x, best, [&](size_t w)
              {
                 if (w != u && Vec2d::distance(p[u], p[w]) <= best &&
                     std::find(adj[u].begin(), adj[u].end(), w) == adj[u].end())
                    missing++;
                 return false;
              });
      }
      EXPECT_EQ(missing, 0u);
   }
}

TEST(RNGBuilder, SmallRandomSetsAgreeWithTheDefinitionPairByPair)
{
   // Integer points in small ranges: many exact ties, repeated points and
   // collinear triples; every pair is decided by the definition.
   std::mt19937 rng(31);
   for (int trial = 0; trial < 40; trial++)
   {
      const int n = 2 + trial * 3;
      std::uniform_int_distribution<int> coord(0, 2 + trial % 9);
      Points p;
      for (int i = 0; i < n; i++)
      {
         const int x = coord(rng);
         p.emplace_back(x, coord(rng));
      }
      SegmentsGraph g = graphOf(p);
      RNGBuilder::build(g);
      std::vector<std::pair<size_t, size_t> > expected, got;
      for (size_t u = 0; u < p.size(); u++)
         for (size_t v = u + 1; v < p.size(); v++)
            if (!blockedByDefinition(p, u, v))
               expected.push_back(std::make_pair(u, v));
      for (const WeightedEdge& e : edgeList(g))
         got.push_back(std::make_pair(std::get<0>(e), std::get<1>(e)));
      SCOPED_TRACE("trial " + std::to_string(trial));
      EXPECT_EQ(got, expected);
   }
}
