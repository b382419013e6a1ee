/*
 * RNGBuilder.h — the relative neighbourhood graph of points (Toussaint,
 * 1980) added as edges to a Boost graph.
 *
 * Two points u, v are relative neighbours when no third point w is nearer
 * to both of them than they are to each other:
 *
 *     no w with d(u, v) > max(d(u, w), d(v, w))         (ties keep the edge)
 *
 * with d the computed Vec2d::distance.  The graph joins each character of
 * a text line to its neighbours along the line without the long chords a
 * complete graph would have, so cutting long edges afterwards separates
 * labels cleanly.
 *
 * The pairs are found without a distance matrix, in O(n log n) time and
 * O(n + edges) memory for ordinary point sets (see RNGBuilder.cpp); the
 * template below only moves positions out of the graph and edges into it.
 */
#ifndef ZELKA_OCR_RNG_BUILDER_H
#define ZELKA_OCR_RNG_BUILDER_H

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>

#include "core/Vec2d.h"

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
      // (their distance 0 cannot exceed anything), and each of them is
      // joined to every relative neighbour of that position: k vertices at
      // one place give k (k - 1) / 2 edges among themselves.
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
         std::vector<Vec2d> points;
         VertexIt vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         {
            verts.push_back(*vi);
            points.push_back(pos[*vi]);
         }

         std::vector<std::pair<size_t, size_t> > pairs;
         _relativeNeighbours(points, pairs);
         for (const std::pair<size_t, size_t>& p : pairs)
         {
            typename boost::graph_traits<Graph>::edge_descriptor e =
               boost::add_edge(verts[p.first], verts[p.second], g).first;
            boost::put(weight, e, Vec2d::distance(points[p.first], points[p.second]));
         }
      }

   private:
      // The relative neighbours among `points` as index pairs (i, j), i < j,
      // in increasing lexicographic order; `pairs` is overwritten.
      static void _relativeNeighbours(const std::vector<Vec2d>& points,
                                      std::vector<std::pair<size_t, size_t> >& pairs);
   };
}

#endif
