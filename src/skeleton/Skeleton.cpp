/*
 * Skeleton.cpp — the skeleton graph: vertices, bonds, average bond length
 * and the order of the graph modification passes.
 *
 * Public entry points: addVertex, removeVertex, addBond (vertices or
 * points), removeBond (pair or edge), reverseEdge, setBondType, the
 * accessors, setInitialAvgBondLength, recalcAvgBondLength, modifyGraph and
 * the identity helpers (serials, stamps, isLive).
 *
 * addBond never creates a second edge between two vertices: it first walks
 * u's incidence list for one that leads to v.  A bond's inclination is taken
 * from the whole-pixel differences of its end points, so that the two
 * directions of one line and lines a fraction of a pixel apart agree.
 *
 * The repair passes live in SkeletonRepair.cpp, the multiple-bond search in
 * MultipleBondSearch.cpp.
 */
#include "skeleton/Skeleton.h"

#include <cmath>
#include <cstdint>


namespace zelka
{
   namespace
   {
      // The ends of lines meeting in one junction lie up to about a stroke
      // width apart once thinned (more in a thick drawing, whose junction
      // is a blot): the joining distance is never less, with relativeJoin.
      const double JOIN_STROKES = 1.0;
      // Nor more than this share of the bond, well below the shortest bond
      // drawn (no C-C bond of the benchmark truths is below 0.3).
      const double JOIN_MAX_SHARE = 0.2;
   }

   Skeleton::Skeleton() : _avgBondLength(0), _parLinesEps(0), _lastSerial(0)
   {
   }

   Skeleton::~Skeleton()
   {
   }

   Skeleton::Skeleton(const Skeleton& other)
      : _g(other._g), _avgBondLength(other._avgBondLength), _parLinesEps(other._parLinesEps),
        _gapMeasured(other._gapMeasured), _gapLimit(other._gapLimit), _params(other._params),
        _lastSerial(other._lastSerial)
   {
      _rebuildLive();
   }

   Skeleton& Skeleton::operator=(const Skeleton& other)
   {
      if (this != &other)
      {
         _g = other._g;
         _avgBondLength = other._avgBondLength;
         _parLinesEps = other._parLinesEps;
         _gapMeasured = other._gapMeasured;
         _gapLimit = other._gapLimit;
         _params = other._params;
         _lastSerial = other._lastSerial;
         _rebuildLive();
      }
      return *this;
   }

   // The copy has vertices and edges of its own at new addresses.
   void Skeleton::_rebuildLive()
   {
      _liveVertices.clear();
      _liveEdges.clear();
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(_g); vi != ve; ++vi)
         if (getVertexSerial(*vi) != 0)
            _liveVertices[getVertexSerial(*vi)] = *vi;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         if (getEdgeSerial(*ei) != 0)
            _liveEdges[getEdgeSerial(*ei)] = ei->get_property();
   }

   void Skeleton::_forgetEdge(const Edge& e)
   {
      _liveEdges.erase(getEdgeSerial(e));
   }

   void Skeleton::_removeBareVertex(Vertex v)
   {
      _liveVertices.erase(getVertexSerial(v));
      boost::remove_vertex(v, _g);
   }

   void Skeleton::clear()
   {
      _g.clear();
      _liveVertices.clear();
      _liveEdges.clear();
   }

   Vertex Skeleton::addVertex(const Vec2d& pos)
   {
      Vertex v = boost::add_vertex(_g);
      const Serial serial = _nextSerial();
      boost::put(boost::vertex_pos, _g, v, pos);
      boost::put(boost::vertex_serial, _g, v, serial);
      _liveVertices[serial] = v;
      return v;
   }

   void Skeleton::removeVertex(Vertex v)
   {
      boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::out_edges(v, _g); ei != ee; ++ei)
         _forgetEdge(*ei);
      boost::clear_vertex(v, _g);
      _removeBareVertex(v);
   }

   Edge Skeleton::_findEdge(Vertex u, Vertex v) const
   {
      boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::out_edges(u, _g); ei != ee; ++ei)
         if (boost::target(*ei, _g) == v)
            return *ei;
      return Edge(nullptr, nullptr, nullptr);
   }

   Edge Skeleton::addBond(Vertex u, Vertex v, BondType type)
   {
      Edge existing = _findEdge(u, v);
      if (existing.get_property() != nullptr)
      {
         if (_params.debug && _params.log)
            _params.log->print(false, "WARNING: Already has edge (%x, %x)",
                           (unsigned int)(std::uintptr_t)u, (unsigned int)(std::uintptr_t)v);
         return Edge(u, v, existing.get_property());
      }

      Vec2d b = boost::get(boost::vertex_pos, _g, u);
      Vec2d e = boost::get(boost::vertex_pos, _g, v);
      int dx = (int)(e.x - b.x);
      int dy = (int)(e.y - b.y);
      double angle = (dx == 0) ? 1.5707963267948966 : atan((double)dy / (double)dx);

      Edge edge = boost::add_edge(u, v, _g).first;
      const Serial serial = _nextSerial();
      boost::put(boost::edge_type, _g, edge, Bond(Vec2d::distance(b, e), angle, type));
      boost::put(boost::edge_serial, _g, edge, serial);
      _liveEdges[serial] = edge.get_property();
      return edge;
   }

   Edge Skeleton::addBond(const Vec2d& p1, const Vec2d& p2, BondType type)
   {
      Vertex u = addVertex(p1);
      Vertex v = addVertex(p2);
      return addBond(u, v, type);
   }

   void Skeleton::removeBond(Vertex u, Vertex v)
   {
      boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::out_edges(u, _g); ei != ee; ++ei)
         if (boost::target(*ei, _g) == v)
            _forgetEdge(*ei);
      boost::remove_edge(u, v, _g);
   }

   void Skeleton::removeBond(const Edge& e)
   {
      _forgetEdge(e);
      boost::remove_edge(e, _g);
   }

   void Skeleton::reverseEdge(const Edge& e)
   {
      BondType type = getBondType(e);
      Vertex begin = boost::source(e, _g), end = boost::target(e, _g);
      removeBond(begin, end);
      addBond(end, begin, type);
   }

   void Skeleton::setBondType(const Edge& e, BondType t)
   {
      boost::get(boost::edge_type, _g, e).type = t;
   }

   Bond Skeleton::getBondInfo(const Edge& e) const
   {
      return boost::get(boost::edge_type, _g, e);
   }

   Vertex Skeleton::getBondBegin(const Edge& e) const
   {
      return boost::source(e, _g);
   }

   Vertex Skeleton::getBondEnd(const Edge& e) const
   {
      return boost::target(e, _g);
   }

   BondType Skeleton::getBondType(const Edge& e) const
   {
      return boost::get(boost::edge_type, _g, e).type;
   }

   Vec2d Skeleton::getVertexPos(const Vertex& v) const
   {
      return boost::get(boost::vertex_pos, _g, v);
   }

   std::size_t Skeleton::getVerticesCount() const
   {
      return boost::num_vertices(_g);
   }

   std::size_t Skeleton::getEdgesCount() const
   {
      return boost::num_edges(_g);
   }

   std::size_t Skeleton::getDegree(Vertex v) const
   {
      return boost::out_degree(v, _g);
   }

   void Skeleton::setInitialAvgBondLength(double avg)
   {
      _avgBondLength = avg;
      // Not monotonic on purpose: the middle range of drawing sizes joins
      // relatively closer points than small or large drawings.
      double f;
      if (avg < 20)
         f = 0.2;
      else if (avg < 60)
         f = 0.11;
      else
         f = 0.155;
      _params.addVertexEps = f * avg;
      if (_params.relativeJoin && _params.strokeWidth > 0 && avg > 0)
         _params.addVertexEps =
            std::min(JOIN_MAX_SHARE * avg, std::max(_params.addVertexEps, JOIN_STROKES * _params.strokeWidth));
   }

   void Skeleton::recalcAvgBondLength()
   {
      std::size_t n = 0;
      double sum = 0;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
      {
         sum += boost::get(boost::edge_type, _g, *ei).length;
         n++;
      }
      if (n != 0)
         _avgBondLength = sum / n;
   }

   double Skeleton::modifyGraph()
   {
      _parLinesEps = _params.parLinesEps;
      _joinVertices();     // meeting line ends share one vertex
      _repairBroken();     // a straight line cut in two is one bond again
      recalcAvgBondLength();
      // Measured before the multiple bonds change the bond lengths.
      const double measured = _avgBondLength;
      if (_params.outlineWedgeShare > 0)
         _outlineWedges(_params.outlineWedgeShare * measured);   // a hollow wedge is no double bond
      _findMultiple();     // parallel lines become double and triple bonds
      if (_params.stubShare > 0)
      {
         _collapseStubs(_params.stubShare * measured);   // a thick junction is one atom
         recalcAvgBondLength();
      }
      return measured;
   }

   Serial Skeleton::getVertexSerial(Vertex v) const
   {
      return boost::get(boost::vertex_serial, _g, v);
   }

   Serial Skeleton::getEdgeSerial(const Edge& e) const
   {
      return boost::get(boost::edge_serial, _g, e);
   }

   VertexStamp Skeleton::stampVertex(Vertex v) const
   {
      return VertexStamp(v, getVertexSerial(v));
   }

   EdgeStamp Skeleton::stampEdge(const Edge& e) const
   {
      EdgeStamp s;
      s.edge = e;
      s.serial = getEdgeSerial(e);
      s.begin = stampVertex(boost::source(e, _g));
      s.end = stampVertex(boost::target(e, _g));
      s.bond = getBondInfo(e);
      return s;
   }

   // Serials are never reused, so the serial alone names the vertex or
   // edge; the address must match too for a stamp of another skeleton (a
   // copy) to read as not live.
   bool Skeleton::isLive(const VertexStamp& s) const
   {
      if (s.serial == 0)
         return false;
      auto it = _liveVertices.find(s.serial);
      return it != _liveVertices.end() && it->second == s.vertex;
   }

   bool Skeleton::isLive(const EdgeStamp& s) const
   {
      if (s.serial == 0)
         return false;
      auto it = _liveEdges.find(s.serial);
      return it != _liveEdges.end() && it->second == s.edge.get_property();
   }
}
