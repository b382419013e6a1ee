/*
 * TripleBondMaker.cpp — turns three parallel lines into one triple bond.
 *
 * The ends of B and C are matched to A's, and B is projected onto A's line.
 * When the three lines have about the same extent, they give way to one
 * triple bond between the centroids of the matched ends; only the middle
 * line's bonds to other atoms move to the new vertices (bonds at the outer
 * lines' ends stay where they are).  When A reaches clearly beyond B, only
 * the covered stretch of A becomes the triple bond and the rest of A stays
 * single and is handed back to the search, as in the double bond's long-line
 * case.  Vertices left without bonds are deleted.
 *
 * As for double bonds, the lines are remembered as stamps and checked
 * against the current graph before anything is read through them.
 */
#include "skeleton/TripleBondMaker.h"

#include <set>
#include <utility>
#include <vector>

#include "core/Algebra.h"

namespace zelka
{
   TripleBondMaker::TripleBondMaker(Skeleton& s)
      : _a1(nullptr), _a2(nullptr), _b1(nullptr), _b2(nullptr), _c1(nullptr), _c2(nullptr),
        _s(s), _g(s.getGraph()), _avg(s.getAvgBondLength())
   {
   }

   TripleBondMaker::~TripleBondMaker()
   {
   }

   BondMakerResult TripleBondMaker::operator()(const std::tuple<Edge, Edge, Edge>& lines)
   {
      return (*this)(Lines(_s.stampEdge(std::get<0>(lines)), _s.stampEdge(std::get<1>(lines)),
                           _s.stampEdge(std::get<2>(lines))));
   }

   BondMakerResult TripleBondMaker::_validateVertices() const
   {
      std::vector<const EdgeStamp*> valid;
      for (const EdgeStamp* line : { &_A, &_B, &_C })
         if (_s.isLive(line->begin) && _s.isLive(line->end))
            valid.push_back(line);

      switch (valid.size())
      {
      case 3:
         return BondMakerResult(3, _null, _null);
      case 2:
         return BondMakerResult(2, *valid[0], *valid[1]);
      case 1:
         return BondMakerResult(1, *valid[0], _null);
      default:
         return BondMakerResult();
      }
   }

   BondMakerResult TripleBondMaker::operator()(const Lines& lines)
   {
      _A = std::get<0>(lines);
      _B = std::get<1>(lines);
      _C = std::get<2>(lines);
      _a1 = _A.begin.vertex;
      _a2 = _A.end.vertex;
      _b1 = _B.begin.vertex;
      _b2 = _B.end.vertex;
      _c1 = _C.begin.vertex;
      _c2 = _C.end.vertex;

      BondMakerResult r = _validateVertices();
      if (r.count != 3)
         return r;
      if (!_s.isLive(_A) || !_s.isLive(_B) || !_s.isLive(_C))
         return BondMakerResult();

      auto pos = [this](Vertex v) { return _s.getVertexPos(v); };
      if (Vec2d::distance(pos(_a1), pos(_b1)) > Vec2d::distance(pos(_a1), pos(_b2)))
         std::swap(_b1, _b2);
      if (Vec2d::distance(pos(_b1), pos(_c1)) > Vec2d::distance(pos(_b1), pos(_c2)))
         std::swap(_c1, _c2);

      std::pair<Vec2d, Vec2d> q = Algebra::segmentProjection(pos(_b1), pos(_b2), pos(_a1), pos(_a2));
      double d1 = Vec2d::distance(pos(_a1), q.first);
      double d2 = Vec2d::distance(q.second, pos(_a2));

      _s.removeBond(_A.edge);
      _s.removeBond(_B.edge);
      _s.removeBond(_C.edge);

      double t = 0.25 * _avg;
      std::vector<Vertex> check;
      BondMakerResult result;
      if (d1 <= t && d2 <= t)
      {
         Vec2d p1 = pos(_a1), p2 = pos(_b1), p3 = pos(_c1);
         Vec2d m1((p1.x + p2.x + p3.x) / 3, (p1.y + p2.y + p3.y) / 3);
         p1 = pos(_a2);
         p2 = pos(_b2);
         p3 = pos(_c2);
         Vec2d m2((p1.x + p2.x + p3.x) / 3, (p1.y + p2.y + p3.y) / 3);
         Vertex x1 = _s.addVertex(m1);
         Vertex x2 = _s.addVertex(m2);

         Vertex midBegin = _b1, midEnd = _b2;
         double dm = Vec2d::distance(m1, pos(_b1));
         if (dm > Vec2d::distance(m1, pos(_a1)))
         {
            midBegin = _a1;
            midEnd = _a2;
            dm = Vec2d::distance(m1, pos(_a1));
         }
         if (dm > Vec2d::distance(m1, pos(_c1)))
         {
            midBegin = _c1;
            midEnd = _c2;
         }
         _s._reconnectBonds(midBegin, x1);
         _s._reconnectBonds(midEnd, x2);
         _s.addBond(x1, x2, BT_TRIPLE);
         check = { _a1, _a2, _b1, _b2, _c1, _c2 };
      }
      else
      {
         check = { _b1, _b2, _c1, _c2 };
         result = makeCoveredStretch(_s, _a1, _a2, q, d1 > t, d2 > t, BT_TRIPLE);
      }

      // Lines that touch share ends; delete each vertex once.
      std::set<Vertex> done;
      for (Vertex v : check)
         if (done.insert(v).second && boost::out_degree(v, _g) == 0)
            _s.removeVertex(v);
      return result;
   }
}
