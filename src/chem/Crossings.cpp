/*
 * Crossings.cpp — bonds drawn across each other are a crossing, not an
 * atom (the cages and bridged rings of a perspective drawing).
 *
 * Two shapes.  Without a gap, the two lines meet in a vertex of four bonds
 * that pair up into two straight lines, one of them about one bond long in
 * all, each going on to atoms of more bonds: a spiro centre or a quaternary
 * carbon drawn as a cross has lines of two bonds each, or methyls.
 * With a gap, the line behind stops short on both sides of the one in
 * front: two free ends facing each other across a bond, their two pieces
 * and the gap together about one bond long.  Either way the pieces become
 * the one bond they are.
 */
#include "chem/Molecule.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Algebra.h"
#include "core/Constants.h"

namespace zelka
{
   namespace
   {
      typedef boost::graph_traits<SkeletonGraph>::out_edge_iterator OutEdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::vertex_iterator VertexIt;

      // Two pieces are one straight line within this angle (radians).
      const double STRAIGHT = 15 * PI / 180;
      // A bond cut by a crossing is at most this many median bond lengths
      // long (one bond, drawn a little long); a line of two bonds through a
      // vertex is a spiro centre or a quaternary carbon.
      const double MAX_LINE = 1.6;
      // The gap of a crossing drawn with one: at most this share of a bond.
      const double MAX_GAP = 0.6;
      // Ends within this share of a bond length of a label belong to it.
      const double LABEL_REACH = 0.33;
      // More bonds or free ends than any drawing has: noise, whose pairs of
      // ends (each checked against every bond) would cost seconds.
      const std::size_t MAX_BONDS = 3000;
      const std::size_t MAX_GAP_ENDS = 400;

      double angleBetween(const Vec2d& a, const Vec2d& b)
      {
         const double na = std::sqrt(a.x * a.x + a.y * a.y), nb = std::sqrt(b.x * b.x + b.y * b.y);
         if (!(na > 0) || !(nb > 0))
            return PI;
         double c = (a.x * b.x + a.y * b.y) / (na * nb);
         c = c > 1 ? 1 : c < -1 ? -1 : c;
         return std::acos(c);
      }

      Vec2d direction(const Vec2d& from, const Vec2d& to)
      {
         return Vec2d(to.x - from.x, to.y - from.y);
      }

      bool nearLabel(const Molecule& mol, const Vec2d& p, double reach)
      {
         for (const Label& label : mol.getLabels())
            if (Algebra::distance2rect(p, label.rect) < reach)
               return true;
         return false;
      }

      // Whether segments a-b and c-d cross (proper intersection).
      bool crosses(const Vec2d& a, const Vec2d& b, const Vec2d& c, const Vec2d& d)
      {
         auto side = [](const Vec2d& p, const Vec2d& q, const Vec2d& r) {
            return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
         };
         const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
         return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
      }
   }

   int Molecule::resolveCrossings()
   {
      SkeletonGraph& g = _skeleton.getGraph();
      // The median bond, which the halves of cut bonds pull less than the
      // mean.
      std::vector<double> lengths;
      EdgeIt li, le;
      for (boost::tie(li, le) = boost::edges(g); li != le; ++li)
         lengths.push_back(Vec2d::distance(_skeleton.getVertexPos(_skeleton.getBondBegin(*li)),
                                           _skeleton.getVertexPos(_skeleton.getBondEnd(*li))));
      if (lengths.empty() || lengths.size() > MAX_BONDS)
         return 0;
      std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
      const double bond = lengths[lengths.size() / 2];
      if (!(bond > 0))
         return 0;
      const double labelReach = LABEL_REACH * bond;
      int resolved = 0;

      // Crossings without a gap.
      std::vector<Vertex> crossings;
      VertexIt vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
         if (boost::out_degree(*vi, g) == 4 && !nearLabel(*this, _skeleton.getVertexPos(*vi), labelReach))
            crossings.push_back(*vi);
      for (Vertex c : crossings)
      {
         const Vec2d p = _skeleton.getVertexPos(c);
         std::vector<Vertex> n;
         bool single = true;
         OutEdgeIt oi, oe;
         for (boost::tie(oi, oe) = boost::out_edges(c, g); oi != oe; ++oi)
         {
            n.push_back(boost::target(*oi, g));
            // Lines through a crossing go on to atoms of the cage; a free
            // end there is a methyl of a quaternary carbon.
            single = single && _skeleton.getBondType(*oi) == BT_SINGLE && boost::out_degree(n.back(), g) >= 2;
         }
         if (!single)
            continue;
         // The pairing into two straight lines, one of them a single bond
         // cut in two (a spiro centre or a cross-shaped quaternary carbon
         // has two bonds each way).
         const int pairings[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
         for (const int* k : pairings)
         {
            bool straight = true, cut = false;
            for (int j = 0; j < 4; j += 2)
            {
               const Vec2d a = _skeleton.getVertexPos(n[k[j]]), b = _skeleton.getVertexPos(n[k[j + 1]]);
               straight = straight && PI - angleBetween(direction(p, a), direction(p, b)) < STRAIGHT;
               cut = cut || Vec2d::distance(p, a) + Vec2d::distance(p, b) <= MAX_LINE * bond;
            }
            if (!straight || !cut)
               continue;
            _skeleton.removeVertex(c);
            _skeleton.addBond(n[k[0]], n[k[1]], BT_SINGLE);
            _skeleton.addBond(n[k[2]], n[k[3]], BT_SINGLE);
            resolved++;
            break;
         }
      }

      // Crossings with a gap: free ends facing each other across a bond.
      std::vector<Vertex> ends;
      for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
         if (boost::out_degree(*vi, g) == 1 && !nearLabel(*this, _skeleton.getVertexPos(*vi), labelReach))
            ends.push_back(*vi);
      std::unordered_set<Vertex> used;
      std::vector<std::pair<Vertex, Vertex>> gaps;
      if (ends.size() > MAX_GAP_ENDS)
         ends.clear();
      for (std::size_t i = 0; i < ends.size(); i++)
         for (std::size_t j = i + 1; j < ends.size() && !used.count(ends[i]); j++)
         {
            const Vertex u = ends[i], v = ends[j];
            if (used.count(v))
               continue;
            const Vertex nu = boost::target(*boost::out_edges(u, g).first, g);
            const Vertex nv = boost::target(*boost::out_edges(v, g).first, g);
            if (nu == v || nu == nv || _skeleton.getBondType(*boost::out_edges(u, g).first) != BT_SINGLE ||
                _skeleton.getBondType(*boost::out_edges(v, g).first) != BT_SINGLE)
               continue;
            const Vec2d pu = _skeleton.getVertexPos(u), pv = _skeleton.getVertexPos(v);
            const Vec2d qu = _skeleton.getVertexPos(nu), qv = _skeleton.getVertexPos(nv);
            if (Vec2d::distance(pu, pv) > MAX_GAP * bond || Vec2d::distance(qu, qv) > MAX_LINE * bond)
               continue;
            // Each piece points at the other across the gap.
            if (angleBetween(direction(qu, pu), direction(pu, pv)) > STRAIGHT ||
                angleBetween(direction(qv, pv), direction(pv, pu)) > STRAIGHT)
               continue;
            // ... and a bond passes through the gap.
            bool front = false;
            EdgeIt ei, ee;
            for (boost::tie(ei, ee) = boost::edges(g); ei != ee && !front; ++ei)
               front = crosses(pu, pv, _skeleton.getVertexPos(_skeleton.getBondBegin(*ei)),
                               _skeleton.getVertexPos(_skeleton.getBondEnd(*ei)));
            if (!front)
               continue;
            used.insert(u);
            used.insert(v);
            gaps.push_back(std::make_pair(u, v));
         }
      for (const auto& gap : gaps)
      {
         const Vertex nu = boost::target(*boost::out_edges(gap.first, g).first, g);
         const Vertex nv = boost::target(*boost::out_edges(gap.second, g).first, g);
         _skeleton.removeVertex(gap.first);
         _skeleton.removeVertex(gap.second);
         if (!boost::edge(nu, nv, g).second)
            _skeleton.addBond(nu, nv, BT_SINGLE);
         resolved++;
      }
      return resolved;
   }
}
