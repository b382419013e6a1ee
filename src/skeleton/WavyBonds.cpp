/*
 * WavyBonds.cpp — wavy lines become one bond.
 *
 * A run of pieces qualifies with at least MIN_PIECES pieces, each shorter
 * than MAX_PIECE_SHARE of a bond, its ends MIN_SPAN_SHARE .. MAX_SPAN_SHARE
 * of a bond apart, a path at least MIN_PATH_RATIO times that span, no point
 * farther than MAX_SWAY_SHARE of the span from the line between the ends,
 * and turns changing side at least every other vertex.
 *
 * The traced pieces are looked at first, before their ends are joined:
 * counted in the mean length that sets the joining distance, a wave's
 * short pieces shrink it below the gaps of its own junctions.  The
 * skeleton is looked at again for waves whose pieces only met there.
 */
#include "skeleton/WavyBonds.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace zelka
{
   namespace
   {
      typedef boost::graph_traits<SkeletonGraph>::vertex_iterator VertexIt;
      typedef boost::graph_traits<SkeletonGraph>::out_edge_iterator OutEdgeIt;

      const double MAX_PIECE_SHARE = 0.45;
      const int MIN_PIECES = 4;
      const double MIN_SPAN_SHARE = 0.5;
      const double MAX_SPAN_SHARE = 1.6;
      const double MIN_PATH_RATIO = 1.15;
      const double MAX_SWAY_SHARE = 0.3;
      const double JOIN_SHARE = 0.2;

      // The vertex across e from v.
      Vertex across(const SkeletonGraph& g, const Edge& e, Vertex v)
      {
         return boost::source(e, g) == v ? boost::target(e, g) : boost::source(e, g);
      }

      // The upper quartile of the lengths stands for a bond: the pieces of
      // a wave pull the mean down.
      double typicalBond(std::vector<double> lengths, double atLeast)
      {
         if (lengths.empty())
            return atLeast;
         std::sort(lengths.begin(), lengths.end());
         return std::max(atLeast, lengths[lengths.size() * 3 / 4]);
      }
   }

   bool WavyBonds::isWavy(const std::vector<Vec2d>& p, double bond)
   {
      const int pieces = (int)p.size() - 1;
      if (pieces < MIN_PIECES || !(bond > 0))
         return false;
      const Vec2d a = p.front(), b = p.back();
      const double span = Vec2d::distance(a, b);
      if (span < MIN_SPAN_SHARE * bond || span > MAX_SPAN_SHARE * bond)
         return false;
      double path = 0;
      for (int k = 0; k < pieces; k++)
      {
         const double piece = Vec2d::distance(p[k], p[k + 1]);
         if (piece >= MAX_PIECE_SHARE * bond)
            return false;
         path += piece;
      }
      if (path < MIN_PATH_RATIO * span)
         return false;
      const Vec2d u((b.x - a.x) / span, (b.y - a.y) / span);
      for (const Vec2d& q : p)
         if (std::fabs((q.x - a.x) * u.y - (q.y - a.y) * u.x) > MAX_SWAY_SHARE * span)
            return false;
      // Side of each inner vertex's turn; a wave changes side at least
      // every second turn, a bent chain or an arc keeps one side.
      int changes = 0, turns = 0, last = 0;
      for (int k = 1; k < pieces; k++)
      {
         const Vec2d &r = p[k - 1], &q = p[k], &s = p[k + 1];
         const double cross = (q.x - r.x) * (s.y - q.y) - (q.y - r.y) * (s.x - q.x);
         const int side = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
         if (side == 0)
            continue;
         if (last != 0 && side != last)
            changes++;
         last = side;
         turns++;
      }
      return turns >= MIN_PIECES - 1 && 2 * changes >= turns - 1;
   }

   int WavyBonds::collapseTraced(std::vector<Vec2d>& lines, std::vector<BondType>& kinds)
   {
      const std::size_t n = lines.size() / 2;
      kinds.assign(n, BT_SINGLE);
      std::vector<double> lengths;
      for (std::size_t i = 0; i < n; i++)
         lengths.push_back(Vec2d::distance(lines[2 * i], lines[2 * i + 1]));
      const double bond = typicalBond(lengths, 0);
      if (!(bond > 0))
         return 0;

      std::vector<Vec2d> outLines;
      std::vector<BondType> outKinds;
      int count = 0;
      std::size_t i = 0;
      while (i < n)
      {
         // A run of short pieces, each beginning where the one before ends
         // (the tracer's polyline).
         std::size_t j = i;
         if (lengths[i] < MAX_PIECE_SHARE * bond)
            while (j + 1 < n && lengths[j + 1] < MAX_PIECE_SHARE * bond && lines[2 * j + 1].x == lines[2 * j + 2].x &&
                   lines[2 * j + 1].y == lines[2 * j + 2].y)
               j++;
         std::vector<Vec2d> run(1, lines[2 * i]);
         for (std::size_t k = i; k <= j; k++)
            run.push_back(lines[2 * k + 1]);
         if (j > i && isWavy(run, bond))
         {
            outLines.push_back(run.front());
            outLines.push_back(run.back());
            outKinds.push_back(BT_SINGLE_EITHER);
            count++;
         }
         else
            for (std::size_t k = i; k <= j; k++)
            {
               outLines.push_back(lines[2 * k]);
               outLines.push_back(lines[2 * k + 1]);
               outKinds.push_back(BT_SINGLE);
            }
         i = j + 1;
      }
      lines.swap(outLines);
      kinds.swap(outKinds);
      return count;
   }

   int WavyBonds::joinLooseEnds(Skeleton& s, double reach)
   {
      SkeletonGraph& g = s.getGraph();
      std::vector<EdgeStamp> waves;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(g); ei != ee; ++ei)
         if (s.getBondType(*ei) == BT_SINGLE_EITHER)
            waves.push_back(s.stampEdge(*ei));
      int joined = 0;
      for (EdgeStamp& stamp : waves)
         for (int side = 0; side < 2; side++)
         {
            if (!s.isLive(stamp))
               break;
            const Vertex end = side == 0 ? s.getBondBegin(stamp.edge) : s.getBondEnd(stamp.edge);
            const Vertex other = side == 0 ? s.getBondEnd(stamp.edge) : s.getBondBegin(stamp.edge);
            // The nearest vertex within reach where one of the two is a
            // loose end: the line it belongs to stopped short of the other.
            const Vec2d p = s.getVertexPos(end);
            Vertex best = end;
            double bestDistance = reach;
            VertexIt vi, ve;
            for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
            {
               if (*vi == end || *vi == other || boost::edge(*vi, other, g).second ||
                   boost::edge(*vi, end, g).second || (s.getDegree(*vi) != 1 && s.getDegree(end) != 1))
                  continue;
               const double d = Vec2d::distance(p, s.getVertexPos(*vi));
               if (d <= bestDistance)
               {
                  bestDistance = d;
                  best = *vi;
               }
            }
            if (best == end)
               continue;
            // The loose one moves its bond over to the other.
            const Vertex loose = s.getDegree(best) == 1 ? best : end, kept = loose == best ? end : best;
            // Its one bond as stored, which carries the bond's direction.
            Edge e;
            for (boost::tie(ei, ee) = boost::edges(g); ei != ee; ++ei)
               if (boost::source(*ei, g) == loose || boost::target(*ei, g) == loose)
                  e = *ei;
            const Vertex far = across(g, e, loose);
            const BondType type = s.getBondType(e);
            const bool forward = s.getBondBegin(e) == far;
            const bool wave = s.getEdgeSerial(e) == stamp.serial;
            s.removeVertex(loose);
            const Edge made = forward ? s.addBond(far, kept, type) : s.addBond(kept, far, type);
            if (wave)
               stamp = s.stampEdge(made);
            joined++;
         }
      return joined;
   }

   int WavyBonds::fetch(Skeleton& s, double bond, Log& log)
   {
      int count = 0;
      SkeletonGraph& g = s.getGraph();
      std::vector<double> lengths;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(g); ei != ee; ++ei)
         lengths.push_back(s.getBondInfo(*ei).length);
      bond = typicalBond(lengths, bond);
      if (bond > 0)
      {
         const double piece = MAX_PIECE_SHARE * bond;
         auto shortSingle = [&](const Edge& e) {
            return s.getBondType(e) == BT_SINGLE && s.getBondInfo(e).length < piece;
         };
         std::vector<std::vector<Vertex> > chains;
         std::set<Vertex> used;
         VertexIt vi, ve;
         for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
         {
            const Vertex start = *vi;
            if (s.getDegree(start) == 2)
               continue;
            OutEdgeIt oi, oe;
            for (boost::tie(oi, oe) = boost::out_edges(start, g); oi != oe; ++oi)
            {
               if (!shortSingle(*oi))
                  continue;
               std::vector<Vertex> chain(1, start);
               Edge e = *oi;
               Vertex v = across(g, e, start);
               chain.push_back(v);
               while (s.getDegree(v) == 2 && v != start && used.count(v) == 0)
               {
                  OutEdgeIt ni, ne;
                  boost::tie(ni, ne) = boost::out_edges(v, g);
                  Edge next = across(g, *ni, v) == chain[chain.size() - 2] ? *(++ni) : *ni;
                  if (!shortSingle(next))
                     break;
                  v = across(g, next, v);
                  chain.push_back(v);
               }
               // A chain must end where chains end, not midway.
               if ((s.getDegree(chain.back()) == 2 && chain.back() != start) || chain.front() == chain.back())
                  continue;
               std::vector<Vec2d> points;
               for (Vertex c : chain)
                  points.push_back(s.getVertexPos(c));
               if (isWavy(points, bond))
               {
                  for (std::size_t k = 1; k + 1 < chain.size(); k++)
                     used.insert(chain[k]);
                  chains.push_back(chain);
               }
            }
         }
         std::set<std::pair<Vertex, Vertex> > made;
         for (const std::vector<Vertex>& chain : chains)
         {
            // A chain is met from both of its ends.
            const Vertex a = chain.front(), b = chain.back();
            if (made.count(std::make_pair(b, a)) != 0 || made.count(std::make_pair(a, b)) != 0)
               continue;
            made.insert(std::make_pair(a, b));
            for (std::size_t k = 1; k + 1 < chain.size(); k++)
               s.removeVertex(chain[k]);
            s.addBond(a, b, BT_SINGLE_EITHER);
            count++;
         }
      }
      const int joined = bond > 0 ? joinLooseEnds(s, JOIN_SHARE * bond) : 0;
      log.print(false, "Wavy bonds: %d, their ends joined: %d", count, joined);
      return count;
   }
}
