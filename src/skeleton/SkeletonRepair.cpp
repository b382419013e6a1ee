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
 *                              at the end of the vertex list.
 *   _repairBroken()            a vertex of degree 2 whose two bonds continue
 *                              each other almost straight (within
 *                              "ParLinesEps", twice that when one bond is
 *                              very short) is removed and its bonds become
 *                              one bond.
 */
#include "skeleton/Skeleton.h"

#include <cmath>
#include <vector>

#include "api/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"

namespace zelka
{
   namespace
   {
      const double PI = 3.14159265358979323846;
   }

   void Skeleton::_reconnectBonds(Vertex from, Vertex to)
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
         // when w and to are joined already, the moved type is dropped.
         if (w != to)
            addBond(w, to, type);
      }
   }

   void Skeleton::_joinVertices()
   {
      double eps = getSettings()["AddVertexEps"].doubleValue;

      std::vector<std::vector<Vertex> > clusters;
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(_g); vi != ve; ++vi)
      {
         Vertex v = *vi;
         Vec2d pos = getVertexPos(v);
         std::vector<std::size_t> near;
         for (std::size_t i = 0; i < clusters.size(); i++)
            for (Vertex m : clusters[i])
               if (Vec2d::distance(pos, getVertexPos(m)) < eps)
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
         // From the highest index down, so the lower indices stay valid.
         for (std::size_t k = near.size() - 1; k >= 1; k--)
         {
            std::vector<Vertex>& merged = clusters[near[k]];
            target.insert(target.end(), merged.begin(), merged.end());
            clusters.erase(clusters.begin() + near[k]);
         }
      }

      for (const std::vector<Vertex>& cluster : clusters)
      {
         if (cluster.size() == 1)
            continue;
         Vec2d c;
         for (Vertex m : cluster)
            c.add(getVertexPos(m));
         c.scale(1.0 / cluster.size());
         Vertex x = addVertex(c);
         for (Vertex m : cluster)
         {
            _reconnectBonds(m, x);
            boost::remove_vertex(m, _g);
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
         boost::remove_vertex(v, _g);
   }
}
