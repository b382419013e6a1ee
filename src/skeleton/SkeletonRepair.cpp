/*
 * SkeletonRepair.cpp — the two repair passes run on a freshly vectorized
 * skeleton, and the bond mover they share with the bond makers.
 *
 * After vectorization every line piece is a bond with two vertices of its
 * own: lines that meet in the drawing do not share a vertex yet, and a
 * straight line the tracer cut in two is two bonds.
 *
 *   _reconnectBonds(from, to)  moves every bond of `from` over to `to`.
 *   _joinVertices()            single-linkage clustering of the vertices in
 *                              vertex-list order with the distance
 *                              "AddVertexEps"; every cluster of two or more
 *                              becomes one vertex at its centroid, appended
 *                              at the end of the vertex list.  Earlier
 *                              vertices within eps are found through a
 *                              grid of eps-sized cells and their clusters
 *                              through union-find, so the pass is linear
 *                              in the vertices for any ordinary spread
 *                              (the plain scan of every cluster member is
 *                              quadratic: minutes on a picture of noise).
 *   _outlineWedges(base)       a narrow closed triangle (two nearly parallel
 *                              lines from one atom, their far ends joined
 *                              by a line shorter than `base`) is a wedge
 *                              drawn hollow: one solid wedge from that atom
 *                              to the middle of the base, which takes the
 *                              base ends' other bonds.  Not where the base
 *                              and the atom are linked otherwise too: that
 *                              is a ring bond beside the inner line of its
 *                              double bond, one end joined to the corner.
 *   _repairBroken()            a vertex of degree 2 whose two bonds continue
 *                              each other almost straight (within
 *                              "ParLinesEps", twice that when one bond is
 *                              very short) is removed and its bonds become
 *                              one bond.
 */
#include "skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>
#include <vector>

#include "core/Constants.h"
#include "core/Exception.h"
#include "core/GridCells.h"

namespace zelka
{
   void Skeleton::_reconnectBonds(Vertex from, Vertex to, bool duplicateMakesDouble)
   {
      std::vector<Vertex> neighbours;
      boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, ae;
      for (boost::tie(ai, ae) = boost::adjacent_vertices(from, _g); ai != ae; ++ai)
         neighbours.push_back(*ai);

      for (Vertex w : neighbours)
      {
         Edge e = _findEdge(from, w);
         BondType type = getBondType(e);
         removeBond(e);
         // A bond between from and to disappears instead of becoming a loop;
         // when w and to are joined already, the moved type is dropped, or,
         // asked to, two single lines between the same atoms make a double
         // bond (the inner line of a double bond whose ends were joined to
         // the ring's corners).
         if (w == to)
            continue;
         Edge existing = _findEdge(w, to);
         if (duplicateMakesDouble && existing.get_property() != nullptr && type == BT_SINGLE &&
             getBondType(existing) == BT_SINGLE)
            setBondType(existing, BT_DOUBLE);
         else
            addBond(w, to, type);
      }
   }

   void Skeleton::_joinVertices()
   {
      double eps = _params.addVertexEps;
      // No distance is below a non-positive (or NaN) eps: every cluster is
      // a single vertex and nothing changes.
      if (!(eps > 0))
         return;

      std::vector<Vertex> verts;
      std::vector<Vec2d> pos;
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(_g); vi != ve; ++vi)
      {
         verts.push_back(*vi);
         pos.push_back(getVertexPos(*vi));
      }

      // Clusters are numbered in creation order, which is their order in
      // the list of the plain algorithm: a merge keeps the earliest cluster
      // and erases the later ones.  `into` links an erased cluster to the
      // one that took its members (union-find with path halving).
      std::vector<std::list<Vertex> > members;
      std::vector<int> into;
      std::vector<int> clusterOf(verts.size());
      auto find = [&into](int c) {
         while (into[c] != c)
         {
            into[c] = into[into[c]];
            c = into[c];
         }
         return c;
      };

      auto cellOf = [eps](double v) { return grid_cells::ofReal(v, eps); };
      using grid_cells::key;
      std::unordered_map<long long, std::vector<int> > cells;

      std::vector<int> near;
      for (std::size_t i = 0; i < verts.size(); i++)
      {
         const long long cx = cellOf(pos[i].x), cy = cellOf(pos[i].y);
         near.clear();
         for (long long gx = cx - 1; gx <= cx + 1; gx++)
            for (long long gy = cy - 1; gy <= cy + 1; gy++)
            {
               auto it = cells.find(key(gx, gy));
               if (it == cells.end())
                  continue;
               for (int j : it->second)
               {
                  const int c = find(clusterOf[j]);
                  if (std::find(near.begin(), near.end(), c) == near.end() &&
                      Vec2d::distance(pos[i], pos[j]) < eps)
                     near.push_back(c);
               }
            }
         std::sort(near.begin(), near.end());

         if (near.empty())
         {
            clusterOf[i] = (int)members.size();
            into.push_back((int)members.size());
            members.push_back(std::list<Vertex>(1, verts[i]));
         }
         else
         {
            // v joins the earliest cluster; the later ones follow it, the
            // latest first.
            const int target = near[0];
            clusterOf[i] = target;
            members[target].push_back(verts[i]);
            for (std::size_t k = near.size() - 1; k >= 1; k--)
            {
               members[target].splice(members[target].end(), members[near[k]]);
               into[near[k]] = target;
            }
         }
         cells[key(cx, cy)].push_back((int)i);
      }

      for (std::size_t c = 0; c < members.size(); c++)
      {
         const std::list<Vertex>& cluster = members[c];
         if (into[c] != (int)c || cluster.size() == 1)
            continue;
         Vec2d centre;
         for (Vertex m : cluster)
            centre.add(getVertexPos(m));
         centre.scale(1.0 / cluster.size());
         Vertex x = addVertex(centre);
         for (Vertex m : cluster)
         {
            _reconnectBonds(m, x, _params.duplicatesMakeDouble);
            _removeBareVertex(m);
         }
      }
   }

   void Skeleton::_collapseStubs(double length)
   {
      if (!(length > 0))
         return;
      // One stub at a time: each contraction may turn a neighbouring bond
      // into another stub or remove one.
      for (bool found = true; found;)
      {
         found = false;
         boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
         for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         {
            const Vertex a = getBondBegin(*ei), b = getBondEnd(*ei);
            // Only between two junctions: a short bond at a line end leads to
            // a label or is an end of its own.
            if (getBondType(*ei) != BT_SINGLE || boost::out_degree(a, _g) < 2 || boost::out_degree(b, _g) < 2 ||
                Vec2d::distance(getVertexPos(a), getVertexPos(b)) >= length)
               continue;
            Vec2d middle = getVertexPos(a);
            middle.add(getVertexPos(b));
            middle.scale(0.5);
            const Vertex x = addVertex(middle);
            _reconnectBonds(a, x, _params.duplicatesMakeDouble);
            _reconnectBonds(b, x, _params.duplicatesMakeDouble);
            _removeBareVertex(a);
            _removeBareVertex(b);
            found = true;
            break;
         }
      }
   }

   bool Skeleton::_linkedAround(Vertex apex, Vertex a, Vertex b) const
   {
      // Breadth-first from the apex, never along the triangle's own bonds.
      std::unordered_map<Vertex, bool> seen;
      std::vector<Vertex> queue(1, apex);
      seen[apex] = true;
      for (std::size_t k = 0; k < queue.size(); k++)
      {
         const Vertex v = queue[k];
         boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, ae;
         for (boost::tie(ai, ae) = boost::adjacent_vertices(v, _g); ai != ae; ++ai)
         {
            const Vertex w = *ai;
            const bool triangle = (v == apex && (w == a || w == b)) || (v == a && w == b) || (v == b && w == a);
            if (triangle || seen.count(w))
               continue;
            if (w == a || w == b)
               return true;
            seen[w] = true;
            queue.push_back(w);
         }
      }
      return false;
   }

   void Skeleton::_outlineWedges(double baseLength)
   {
      // One triangle at a time: each replacement removes three bonds.
      for (bool found = true; found;)
      {
         found = false;
         boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
         // Leaves the loop without stepping on: the replacement freed *ei.
         for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         {
            const Vertex a = getBondBegin(*ei), b = getBondEnd(*ei);
            const Vec2d pa = getVertexPos(a), pb = getVertexPos(b);
            if (getBondType(*ei) != BT_SINGLE || !(Vec2d::distance(pa, pb) < baseLength))
               continue;
            // The apex: a common neighbour of both ends of the base, far
            // from it, both sides single and nearly parallel.
            boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, ae;
            for (boost::tie(ai, ae) = boost::adjacent_vertices(a, _g); ai != ae; ++ai)
            {
               const Vertex apex = *ai;
               if (apex == b)
                  continue;
               const Edge sideA = _findEdge(apex, a), sideB = _findEdge(apex, b);
               if (sideB.get_property() == nullptr || getBondType(sideA) != BT_SINGLE ||
                   getBondType(sideB) != BT_SINGLE)
                  continue;
               const Vec2d p = getVertexPos(apex);
               const double la = Vec2d::distance(p, pa), lb = Vec2d::distance(p, pb);
               // Long sides: at least twice the base each (a wedge is
               // narrow), and within the parallel tolerance of each other.
               if (!(la >= 2 * Vec2d::distance(pa, pb) && lb >= 2 * Vec2d::distance(pa, pb)))
                  continue;
               Vec2d da, db;
               da.diff(pa, p);
               db.diff(pb, p);
               double angle;
               try
               {
                  angle = Vec2d::angle(da, db);
               }
               catch (const DivizionByZeroException&)
               {
                  continue;
               }
               if (angle > _parLinesEps || _linkedAround(apex, a, b))
                  continue;
               Vec2d middle = pa;
               middle.add(pb);
               middle.scale(0.5);
               removeBond(sideA);
               removeBond(sideB);
               removeBond(*ei);
               const Vertex x = addVertex(middle);
               _reconnectBonds(a, x);
               _reconnectBonds(b, x);
               _removeBareVertex(a);
               _removeBareVertex(b);
               addBond(apex, x, BT_SINGLE_UP);
               found = true;
               break;
            }
            if (found)
               break;
         }
      }
   }

   void Skeleton::_repairBroken()
   {
      recalcAvgBondLength();
      double avg = _avgBondLength;
      std::vector<Vertex> toDelete;

      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(_g); vi != ve; ++vi)
      {
         Vertex v = *vi;
         if (boost::out_degree(v, _g) != 2)
            continue;

         boost::graph_traits<SkeletonGraph>::out_edge_iterator oi = boost::out_edges(v, _g).first;
         Vertex p = boost::target(*oi, _g);
         ++oi;
         Vertex q = boost::target(*oi, _g);

         Edge a = _findEdge(p, v);
         Edge b = _findEdge(v, q);
         double lenA = getBondInfo(a).length, lenB = getBondInfo(b).length;

         if (lenA < 0.65 * avg && lenB < 0.65 * avg)
            continue;
         double f = (lenA < 0.4 * avg || lenB < 0.4 * avg) ? 2 : 1;

         Vec2d pv, qv;
         pv.diff(getVertexPos(p), getVertexPos(v));
         qv.diff(getVertexPos(q), getVertexPos(v));
         double theta;
         try
         {
            theta = Vec2d::angle(pv, qv);
         }
         catch (const DivizionByZeroException&)
         {
            // v lies on p or q: a zero-length bond has no direction to be
            // straight with, so v is kept.
            continue;
         }
         if (theta <= PI - f * _parLinesEps)
            continue;

         // The longer bond survives (A on a tie) and spans p..q.
         if (lenA < lenB)
         {
            removeBond(a);
            _reconnectBonds(v, p);
         }
         else
         {
            removeBond(b);
            _reconnectBonds(v, q);
         }
         // v stays in the list with degree 0 until the loop is over, so later
         // vertices never see it as a neighbour.
         toDelete.push_back(v);
      }

      for (Vertex v : toDelete)
         _removeBareVertex(v);
   }
}
