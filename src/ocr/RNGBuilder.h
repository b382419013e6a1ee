/*
 * RNGBuilder.h — the relative neighbourhood graph of points (Toussaint,
 * 1980) added as edges to a Boost graph.
 *
 * Two points u, v are relative neighbours when no third point w is nearer
 * to both of them than they are to each other:
 *
 *     no w with d(u, v) > max(d(u, w), d(v, w))         (ties keep the edge)
 *
 * The graph joins each character of a text line to its neighbours along the
 * line without the long chords a complete graph would have, so cutting
 * long edges afterwards separates labels cleanly.
 *
 * Method.  A full matrix of the Euclidean distances is computed, and for
 * every vertex u the other vertices are sorted by their distance from u.
 * A blocker w of the pair (u, v) must satisfy d(u, w) < d(u, v), so it is
 * one of the vertices before v in u's order: the test scans that prefix,
 * nearest first, and stops at the first w that is also nearer to v than
 * d(u, v) or at the first vertex as far from u as v is.  This decides
 * every pair exactly as the brute-force test over all third vertices does
 * (same distances, same strict comparisons), but a blocker is usually one
 * of the first few vertices scanned.  Cost: O(n^2 log n) for the orders
 * plus the prefix scans, O(n^3) in the worst case; memory O(n^2).
 */
#ifndef ZELKA_OCR_RNG_BUILDER_H
#define ZELKA_OCR_RNG_BUILDER_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>

#include "image/Vec2d.h"

namespace zelka
{
   namespace segments_graph
   {
      // Vertex properties of the symbol graph: the position (Vec2d) that
      // distances are measured between, and the symbol's segment.
      struct vertex_pos_t
      {
         typedef boost::vertex_property_tag kind;
      };
      struct vertex_seg_ptr_t
      {
         typedef boost::vertex_property_tag kind;
      };
   }

   class RNGBuilder
   {
   public:
      // Adds one edge per pair of relative neighbours, weighted with their
      // distance, in the order (0, 1), (0, 2), ... (1, 2), ... of the vertex
      // list.  Graph: a mutable Boost graph with an interior vertex property
      // segments_graph::vertex_pos_t of type Vec2d and an edge property
      // boost::edge_weight_t of type double.  Existing edges are kept.
      // Vertices at the same position are relative neighbours of each other
      // (their distance 0 cannot exceed anything).
      template <typename Graph>
      static void build(Graph& g)
      {
         typedef typename boost::graph_traits<Graph>::vertex_descriptor VertexT;
         typedef typename boost::graph_traits<Graph>::vertex_iterator VertexIt;

         typename boost::property_map<Graph, segments_graph::vertex_pos_t>::type pos =
            boost::get(segments_graph::vertex_pos_t(), g);
         typename boost::property_map<Graph, boost::edge_weight_t>::type weight =
            boost::get(boost::edge_weight, g);

         std::vector<VertexT> verts;
         VertexIt vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
            verts.push_back(*vi);
         const size_t n = verts.size();
         if (n < 2)
            return;

         std::vector<double> dist(n * n, 0.0);
         for (size_t i = 0; i < n; i++)
            for (size_t j = i + 1; j < n; j++)
            {
               const double d = Vec2d::distance(pos[verts[i]], pos[verts[j]]);
               dist[i * n + j] = d;
               dist[j * n + i] = d;
            }

         // nearest[i]: the other vertices by increasing distance from i.
         std::vector<std::vector<size_t> > nearest(n);
         for (size_t i = 0; i < n; i++)
         {
            std::vector<size_t>& order = nearest[i];
            order.reserve(n - 1);
            for (size_t j = 0; j < n; j++)
               if (j != i)
                  order.push_back(j);
            const double* row = &dist[i * n];
            std::stable_sort(order.begin(), order.end(),
                             [row](size_t a, size_t b) { return row[a] < row[b]; });
         }

         for (size_t u = 0; u < n; u++)
            for (size_t v = u + 1; v < n; v++)
            {
               const double duv = dist[u * n + v];
               bool blocked = false;
               for (size_t w : nearest[u])
               {
                  if (!(dist[u * n + w] < duv))
                     break; // v itself and everything farther
                  if (dist[v * n + w] < duv)
                  {
                     blocked = true;
                     break;
                  }
               }
               if (!blocked)
               {
                  typename boost::graph_traits<Graph>::edge_descriptor e =
                     boost::add_edge(verts[u], verts[v], g).first;
                  boost::put(weight, e, duv);
               }
            }
      }
   };
}

#endif
