/*
 * LabelMapping.cpp — labels onto bond ends, and aromatic rings.
 *
 *   Molecule::mapLabels   each label goes to the free bond end beside it;
 *                         several ends beside one label (the O of an ether
 *                         drawn as two lines stopping short of the letter)
 *                         are joined into one vertex where their bond lines
 *                         meet
 *   Molecule::aromatize   walks the ring around each circle centre and
 *                         marks its bonds aromatic
 *
 * Method.  Only vertices with exactly one bond can carry a label, so the
 * candidates of a label are found in one pass over the bonds, taking at
 * most the nearer end of each.  The meeting point of k ends is the mean of
 * the pairwise intersections of their bond lines; nearly collinear pairs
 * (which intersect far away or not at all) contribute the midpoint of the
 * two ends instead.  The ring walk is greedy: from the vertex nearest to
 * the centre it always follows the bond whose midpoint is nearest to the
 * centre, which goes round a convex ring and stops at a dead end or after
 * as many steps as there are bonds.
 */
#include "chem/Molecule.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "core/Constants.h"
#include "core/Exception.h"
#include "core/Algebra.h"

namespace zelka
{
   namespace
   {
      typedef boost::graph_traits<SkeletonGraph>::out_edge_iterator OutEdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::vertex_iterator VertexIt;

      const double FAR_AWAY = 1e16;
      // Share of the average bond length within which a free end belongs
      // to a label.
      const double LABEL_REACH = 0.33;
      // Share of the average bond length within which a junction (a vertex
      // of several bonds) whose bonds all end free, a V, lies on a label.
      const double V_REACH = 0.25;
      // The angles (radians) between the two bonds of a ring corner drawn
      // into a label.
      const double CORNER_MIN_ANGLE = 0.5;
      const double CORNER_MAX_ANGLE = 2.8;
      // Bond pairs closer than this to parallel (radians) meet at the
      // midpoint of their ends.
      const double COLLINEAR_EPS = 0.25;

      // The one bond of a free end: its other vertex and its type.
      struct FreeEnd
      {
         Vertex vertex;
         Vertex neighbour;
         BondType type;
      };

      FreeEnd describeFreeEnd(const Skeleton& skeleton, Vertex c)
      {
         const SkeletonGraph& g = skeleton.getGraph();
         OutEdgeIt ei, ee;
         boost::tie(ei, ee) = boost::out_edges(c, g);
         FreeEnd end;
         end.vertex = c;
         end.neighbour = boost::target(*ei, g);
         end.type = skeleton.getBondType(*ei);
         return end;
      }

      // Where the bond lines of two free ends meet.
      Vec2d pairPoint(const Skeleton& skeleton, const FreeEnd& i, const FreeEnd& j)
      {
         Vec2d ci = skeleton.getVertexPos(i.vertex), ni = skeleton.getVertexPos(i.neighbour);
         Vec2d cj = skeleton.getVertexPos(j.vertex), nj = skeleton.getVertexPos(j.neighbour);
         Vec2d vi, vj, mid;
         vi.diff(ci, ni);
         vj.diff(cj, nj);
         mid.middle(ci, cj);
         double angle;
         try
         {
            angle = Vec2d::angle(vi, vj);
         }
         catch (const Exception&)
         {
            // A bond of zero length has no direction.
            return mid;
         }
         if (angle < COLLINEAR_EPS || absolute(angle - PI) < COLLINEAR_EPS)
            return mid;
         return Algebra::linesIntersection(ci, ni, cj, nj);
      }
   }

   void Molecule::mapLabels(bool throughVertices)
   {
      SkeletonGraph& g = _skeleton.getGraph();
      const double reach = LABEL_REACH * _skeleton.getAvgBondLength();

      for (Label& label : _labels)
      {
         std::vector<Vertex> candidates;
         EdgeIt ei, ee;
         for (boost::tie(ei, ee) = boost::edges(g); ei != ee; ++ei)
         {
            Vertex u = boost::source(*ei, g), v = boost::target(*ei, g);
            double du = boost::out_degree(u, g) == 1
                           ? Algebra::distance2rect(_skeleton.getVertexPos(u), label.rect)
                           : FAR_AWAY;
            double dv = boost::out_degree(v, g) == 1
                           ? Algebra::distance2rect(_skeleton.getVertexPos(v), label.rect)
                           : FAR_AWAY;
            if (dv >= du)
            {
               if (du < reach)
                  candidates.push_back(u);
            }
            else if (dv < reach)
               candidates.push_back(v);
         }

         // Junctions of several bonds on the label itself: the point of the
         // V that two short bonds of an SO2 make beside the S, the ring
         // corner drawn into an O.
         std::vector<Vertex> junctions;
         if (throughVertices)
         {
            VertexIt vi, ve;
            for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
            {
               if (boost::out_degree(*vi, g) < 2 || _mappedLabels.count(*vi) != 0)
                  continue;
               const double d = Algebra::distance2rect(_skeleton.getVertexPos(*vi), label.rect);
               // The point of a V whose every bond ends free (at the O's of
               // an SO2) may stand a little further out.
               bool v = true;
               OutEdgeIt oi, oe;
               for (boost::tie(oi, oe) = boost::out_edges(*vi, g); oi != oe && v; ++oi)
                  v = boost::out_degree(boost::target(*oi, g), g) == 1;
               // A junction that is no V must stand inside the label, at
               // a corner: two bonds nearly folded onto each other are the
               // lines of a double bond meeting, two in line a bond running
               // through (neither is an atom's corner).
               bool corner = d <= 0;
               if (corner && boost::out_degree(*vi, g) == 2)
               {
                  std::vector<Vec2d> out;
                  for (boost::tie(oi, oe) = boost::out_edges(*vi, g); oi != oe; ++oi)
                  {
                     Vec2d dir;
                     dir.diff(_skeleton.getVertexPos(boost::target(*oi, g)), _skeleton.getVertexPos(*vi));
                     out.push_back(dir);
                  }
                  try
                  {
                     const double angle = Vec2d::angle(out[0], out[1]);
                     corner = angle >= CORNER_MIN_ANGLE && angle <= CORNER_MAX_ANGLE;
                  }
                  catch (const Exception&)
                  {
                     corner = false;
                  }
               }
               if (corner || (v && d < V_REACH * _skeleton.getAvgBondLength()))
                  junctions.push_back(*vi);
            }
         }

         // Junctions only bonded among themselves are strokes of the
         // letters read as lines, not an atom's bonds.
         bool outward = false;
         for (Vertex v : junctions)
         {
            OutEdgeIt oi, oe;
            for (boost::tie(oi, oe) = boost::out_edges(v, g); oi != oe; ++oi)
               outward = outward ||
                         std::find(junctions.begin(), junctions.end(), boost::target(*oi, g)) == junctions.end();
         }
         if (!outward)
            junctions.clear();

         if (candidates.empty() && junctions.empty())
            continue;
         if (candidates.size() + junctions.size() == 1)
         {
            _mappedLabels[candidates.empty() ? junctions[0] : candidates[0]] = &label;
            continue;
         }

         std::vector<FreeEnd> ends;
         for (Vertex c : candidates)
            ends.push_back(describeFreeEnd(_skeleton, c));

         const std::size_t k = ends.size();
         Vec2d centre;
         if (!junctions.empty() || k < 2)
            centre = Vec2d(label.rect.x + label.rect.width / 2.0, label.rect.y + label.rect.height / 2.0);
         else
         {
            for (std::size_t i = 0; i < k; i++)
               for (std::size_t j = i + 1; j < k; j++)
                  centre.add(pairPoint(_skeleton, ends[i], ends[j]));
            centre.scale(2.0 / (double)(k * (k - 1)));
         }

         Vertex joined = _skeleton.addVertex(centre);
         for (const FreeEnd& end : ends)
         {
            _skeleton.removeBond(end.vertex, end.neighbour);
            _skeleton.removeVertex(end.vertex);
            // An earlier label mapped to this end would otherwise be keyed
            // by a freed vertex, whose address a later vertex may take.
            _mappedLabels.erase(end.vertex);
            _skeleton.addBond(end.neighbour, joined, end.type);
         }
         // A junction's bonds move to the label's vertex; a bond between
         // two of them lay inside the label and goes.
         for (Vertex v : junctions)
         {
            std::vector<std::pair<Vertex, BondType>> bonds;
            OutEdgeIt oi, oe;
            for (boost::tie(oi, oe) = boost::out_edges(v, g); oi != oe; ++oi)
               bonds.push_back(std::make_pair(boost::target(*oi, g), _skeleton.getBondType(*oi)));
            _skeleton.removeVertex(v);
            for (const auto& b : bonds)
               if (b.first != joined && std::find(junctions.begin(), junctions.end(), b.first) == junctions.end() &&
                   !boost::edge(b.first, joined, g).second)
                  _skeleton.addBond(b.first, joined, b.second);
         }
         _mappedLabels[joined] = &label;
      }
      // A junction a label took may have lost its bonds to the free ends a
      // later label joined: it is no atom then, and the label goes free.
      if (throughVertices)
         for (auto it = _mappedLabels.begin(); it != _mappedLabels.end();)
            it = boost::out_degree(it->first, g) == 0 ? _mappedLabels.erase(it) : std::next(it);
   }

   void Molecule::aromatize(const std::vector<Vec2d>& centres)
   {
      SkeletonGraph& g = _skeleton.getGraph();
      const double START = 1e10;
      const std::size_t bondCount = _skeleton.getEdgesCount();

      for (const Vec2d& p : centres)
      {
         Vertex start = nullptr;
         double best = START;
         VertexIt vi, ve;
         for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
         {
            double d = Vec2d::distance(_skeleton.getVertexPos(*vi), p);
            if (d < best)
            {
               best = d;
               start = *vi;
            }
         }
         if (start == nullptr)
            continue;

         std::vector<Edge> ring;
         Vertex q = start, previous = nullptr, next = nullptr;
         for (;;)
         {
            double nearest = START;
            OutEdgeIt oi, oe;
            for (boost::tie(oi, oe) = boost::out_edges(q, g); oi != oe; ++oi)
            {
               Vertex n = boost::target(*oi, g);
               if (n == previous)
                  continue;
               Vec2d mid;
               mid.middle(_skeleton.getVertexPos(q), _skeleton.getVertexPos(n));
               double d = Vec2d::distance(mid, p);
               if (d < nearest)
               {
                  nearest = d;
                  next = n;
               }
            }
            // No new choice leaves next == q: a dead end.
            if (next == nullptr || next == q)
               break;

            for (boost::tie(oi, oe) = boost::out_edges(q, g); oi != oe; ++oi)
               if (boost::target(*oi, g) == next)
               {
                  ring.push_back(*oi);
                  break;
               }
            if (ring.size() >= bondCount)
               break;

            previous = q;
            q = next;
            if (q == start)
               break;
         }

         for (const Edge& e : ring)
            _skeleton.setBondType(e, BT_AROMATIC);
      }
   }
}
