/*
 * DoubleBondMaker.cpp — turns two parallel lines into one double bond.
 *
 * The ends of the two lines are matched (a1 faces b1, a2 faces b2) and short
 * links between facing ends, direct or through a common neighbour, are cut.
 * Then:
 *   _simple  lines of similar length: a loose stroke beside a connected line
 *            is dropped and the line becomes double in place; otherwise both
 *            lines give way to one double bond between the midpoints of the
 *            facing ends, which takes over the bonds of all four ends;
 *            an end left holding that bond alone becomes the existing
 *            vertex it lies within a share of the bond length of, if any.
 *   _hard    a short loose stroke beside a clearly longer line: only the
 *            stretch of the long line the stroke covers (its projection)
 *            becomes double; the uncovered remainders stay single and are
 *            handed back to the search (with calibrated gaps, a remainder up
 *            to one measured gap is the inner line's setting-off and stays
 *            part of the double bond).
 *
 * The maker is called on pairs collected before any pair of the search was
 * rewritten, so a line may already be gone.  Lines are remembered as stamps
 * (handle plus serial) and checked against the current graph before anything
 * is read through them.
 */
#include "skeleton/DoubleBondMaker.h"

#include <set>
#include <vector>

#include "core/Exception.h"
#include "core/Algebra.h"

namespace zelka
{
   namespace
   {
      // The uncovered end of a long line, in measured gaps, that still
      // belongs to the double bond beside it (see _hard).
      const double REMAINDER_GAPS = 1.0;
   }

   DoubleBondMaker::DoubleBondMaker(Skeleton& s)
      : _a1(nullptr), _a2(nullptr), _b1(nullptr), _b2(nullptr),
        _s(s), _g(s.getGraph()), _avg(s.getAvgBondLength())
   {
   }

   DoubleBondMaker::~DoubleBondMaker()
   {
   }

   BondMakerResult DoubleBondMaker::operator()(const std::pair<Edge, Edge>& lines)
   {
      return (*this)(std::make_pair(_s.stampEdge(lines.first), _s.stampEdge(lines.second)));
   }

   BondMakerResult DoubleBondMaker::_validateVertices() const
   {
      auto present = [this](const VertexStamp& v) { return _s.isLive(v); };
      bool validA = present(_A.begin) && present(_A.end);
      bool validB = present(_B.begin) && present(_B.end);
      if (validA && validB)
         return BondMakerResult(2, _A, _B);
      if (validA)
         return BondMakerResult(1, _A, _null);
      if (validB)
         return BondMakerResult(1, _B, _null);
      return BondMakerResult();
   }

   bool DoubleBondMaker::_isLine(const Edge& e) const
   {
      return e == _A.edge || e == _B.edge;
   }

   BondMakerResult DoubleBondMaker::operator()(const std::pair<EdgeStamp, EdgeStamp>& lines)
   {
      _A = lines.first;
      _B = lines.second;
      _a1 = _A.begin.vertex;
      _a2 = _A.end.vertex;
      _b1 = _B.begin.vertex;
      _b2 = _B.end.vertex;

      BondMakerResult r = _validateVertices();
      if (r.count != 2)
         return r;
      // Both lines' vertices survived, but a line itself may have been cut.
      if (!_s.isLive(_A) || !_s.isLive(_B))
         return BondMakerResult();

      _bondA = _s.getBondInfo(_A.edge);
      _bondB = _s.getBondInfo(_B.edge);
      _pa1 = _s.getVertexPos(_a1);
      _pa2 = _s.getVertexPos(_a2);
      _pb1 = _s.getVertexPos(_b1);
      _pb2 = _s.getVertexPos(_b2);

      if (Vec2d::distance(_pa1, _pb1) + Vec2d::distance(_pa2, _pb2) >
          Vec2d::distance(_pa1, _pb2) + Vec2d::distance(_pa2, _pb1))
      {
         std::swap(_b1, _b2);
         std::swap(_pb1, _pb2);
      }
      // The begins are not to be the less connected ends of both lines.
      if (_s.getDegree(_a1) < _s.getDegree(_a2) && _s.getDegree(_b1) < _s.getDegree(_b2))
      {
         std::swap(_a1, _a2);
         std::swap(_pa1, _pa2);
         std::swap(_b1, _b2);
         std::swap(_pb1, _pb2);
      }

      _disconnect(_a1, _b1);
      _disconnect(_a2, _b2);

      if (_bondA.length - _bondB.length < 0.6 * _avg)
         return _simple();
      return _hard();
   }

   void DoubleBondMaker::_disconnect(Vertex a, Vertex b)
   {
      // Facing ends that are one vertex (a V) have no link to cut.
      if (a == b)
         return;

      Edge direct = _s._findEdge(a, b);
      if (direct.get_property() != nullptr && !_isLine(direct))
         _s.removeBond(direct);

      std::vector<Vertex> common;
      boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::out_edges(a, _g); ei != ee; ++ei)
      {
         Vertex n = boost::target(*ei, _g);
         if (_s._findEdge(n, b).get_property() != nullptr)
            common.push_back(n);
      }

      for (Vertex n : common)
      {
         Edge an = _s._findEdge(a, n);
         Edge nb = _s._findEdge(n, b);
         // A path a - n - b made of the two lines themselves (lines meeting
         // at n) is the pair, not a link between them.
         if ((an.get_property() != nullptr && _isLine(an)) ||
             (nb.get_property() != nullptr && _isLine(nb)))
            continue;
         if (an.get_property() != nullptr)
            _s.removeBond(an);
         if (nb.get_property() != nullptr)
            _s.removeBond(nb);
      }
   }

   BondMakerResult DoubleBondMaker::_simple()
   {
      std::size_t da1 = _s.getDegree(_a1), da2 = _s.getDegree(_a2);
      std::size_t db1 = _s.getDegree(_b1), db2 = _s.getDegree(_b2);

      if (db1 == 1 && db2 == 1 && (da1 >= 2 || da2 >= 2))
      {
         // A loose stroke beside a connected line.
         _s.removeBond(_B.edge);
         _s.removeVertex(_b1);
         _s.removeVertex(_b2);
         _s.setBondType(_A.edge, BT_DOUBLE);
      }
      else if (da1 == 1 && da2 == 1 && (db1 >= 2 || db2 >= 2))
      {
         _s.removeBond(_A.edge);
         _s.removeVertex(_a1);
         _s.removeVertex(_a2);
         _s.setBondType(_B.edge, BT_DOUBLE);
      }
      else
      {
         Vec2d m1, m2;
         m1.middle(_pa1, _pb1);
         m2.middle(_pa2, _pb2);
         _s.removeBond(_A.edge);
         _s.removeBond(_B.edge);
         Vertex x1 = _s.addVertex(m1);
         Vertex x2 = _s.addVertex(m2);
         _s._reconnectBonds(_a1, x1);
         _s._reconnectBonds(_b1, x1);
         _s._reconnectBonds(_a2, x2);
         _s._reconnectBonds(_b2, x2);
         // Two of the four ends may be one vertex; delete each once.
         std::vector<Vertex> done;
         for (Vertex v : { _a1, _b1, _a2, _b2 })
         {
            bool seen = false;
            for (Vertex d : done)
               seen = seen || d == v;
            if (seen)
               continue;
            done.push_back(v);
            if (_s.getDegree(v) == 0)
               _s.removeVertex(v);
         }
         _s.addBond(x1, x2, BT_DOUBLE);
         _joinNewEnd(x2, _joinNewEnd(x1, x2));
      }
      return BondMakerResult();
   }

   Vertex DoubleBondMaker::_joinNewEnd(Vertex end, Vertex other)
   {
      const double reach = _s.getParams().newEndJoinShare * _avg;
      // Only an end the bond alone holds: one that took over other bonds
      // of the lines' ends is joined to the drawing already.
      if (!(reach > 0) || _s.getDegree(end) != 1)
         return end;
      const Vec2d p = _s.getVertexPos(end);
      Vertex nearest = nullptr;
      double best = reach;
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(_g); vi != ve; ++vi)
      {
         if (*vi == end || *vi == other || _s.getDegree(*vi) == 0)
            continue;
         const double d = Vec2d::distance(p, _s.getVertexPos(*vi));
         if (d < best)
         {
            best = d;
            nearest = *vi;
         }
      }
      if (nearest == nullptr || _s._findEdge(nearest, other).get_property() != nullptr)
         return end;
      _s.removeVertex(end);
      _s.addBond(nearest, other, BT_DOUBLE);
      return nearest;
   }

   BondMakerResult DoubleBondMaker::_hard()
   {
      // Only a loose short stroke marks a part of the long line.
      if (_s.getDegree(_b1) + _s.getDegree(_b2) != 2)
         return BondMakerResult();

      std::pair<Vec2d, Vec2d> q = Algebra::segmentProjection(_pb1, _pb2, _pa1, _pa2);
      double d1 = Vec2d::distance(_pa1, q.first);
      double d2 = Vec2d::distance(_pa2, q.second);

      _s.removeBond(_A.edge);
      _s.removeBond(_B.edge);
      if (_b1 != _a1)
         _s.removeVertex(_b1);
      if (_b2 != _a2)
         _s.removeVertex(_b2);

      // An uncovered end longer than this stays a single bond of its own.
      // An inner line set off by the gap g inside a ring stops about
      // g / tan 60 short of each corner, more as renderers trim it: with
      // the drawing's gap measured, an end up to one gap long is that
      // setting-off and the whole line is the double bond (wide gaps leave
      // ends beyond 0.3 of the bond).
      double t = 0.3 * _avg;
      const double gap = _s._gapMeasured;
      const bool byGap = _s.getParams().calibrateGaps && REMAINDER_GAPS * gap > t;
      if (byGap)
         t = REMAINDER_GAPS * gap;
      if (d1 > t || d2 > t)
         return makeCoveredStretch(_s, _a1, _a2, q, d1 > t, d2 > t, BT_DOUBLE);
      if (byGap)
      {
         _s.addBond(_a1, _a2, BT_DOUBLE);
         return BondMakerResult();
      }
      // d1 + d2 >= 0.6 avg, so this is reached only when both equal t up to
      // rounding.
      throw LogicException("DoubleBondMake::_hard:%d", 177);
   }
}
