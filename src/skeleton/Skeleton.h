/*
 * Skeleton.h — the molecule's drawing as a graph of points and bonds.
 *
 * Each vertex is a point of the picture (a future atom), each edge a bond
 * line with its length, inclination and kind.  The vectorizer fills the
 * graph with one bond per traced line piece and then calls modifyGraph(),
 * which merges the loose ends, removes spurious straight-through vertices
 * and turns parallel lines into double and triple bonds.  The wedge finder,
 * the label mapper and the molfile writer read and change it afterwards.
 *
 * Storage: a Boost adjacency_list with std::list storage for the vertex set,
 * for every vertex's incidence list and for the global edge list, so that
 *   - descriptors stay valid until their own vertex or edge is removed,
 *   - new vertices and edges are appended at the ends of the lists, and a
 *     removal keeps the relative order of the rest; iteration over vertices,
 *     edges and a vertex's out-edges follows that order (the molfile writer
 *     numbers atoms and bonds by it, the repair passes depend on it),
 *   - a bond has a direction: the source of the descriptor returned by
 *     addBond, or met in edges(getGraph()), is the first vertex given when the
 *     bond was added.  Descriptors met in out_edges(v, g) have v as source
 *     whatever the bond's direction.
 *
 * Identity.  Every vertex and every bond added through a Skeleton carries a
 * serial number unique within that skeleton (never reused, copied along with
 * the graph).  A descriptor is only an address: once its vertex or edge has
 * been removed, the memory may hold a newer one.  VertexStamp and EdgeStamp
 * pair a descriptor with its serial, so code that keeps handles across graph
 * changes (the multiple-bond search) can ask isLive() instead of reading a
 * handle that may dangle.  The skeleton keeps its live serials in hash
 * tables, so isLive() takes constant time; that holds as long as vertices
 * and bonds are removed through the skeleton (not with boost calls on
 * getGraph()).
 */
#ifndef ZELKA_SKELETON_SKELETON_H
#define ZELKA_SKELETON_SKELETON_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <boost/graph/adjacency_list.hpp>

#include "core/Log.h"
#include "core/Vec2d.h"

namespace boost
{
   enum vertex_pos_t { vertex_pos };
   enum edge_type_t { edge_type };
   enum vertex_serial_t { vertex_serial };
   enum edge_serial_t { edge_serial };
   BOOST_INSTALL_PROPERTY(vertex, pos);
   BOOST_INSTALL_PROPERTY(edge, type);
   BOOST_INSTALL_PROPERTY(vertex, serial);
   BOOST_INSTALL_PROPERTY(edge, serial);
}

namespace zelka
{
   class MultipleBondChecker;

   // Molfile bond order and configuration follow from the kind: order 1, 2,
   // 3, 4 for the first four, order 1 with CFG=1 (solid) or CFG=3 (hashed)
   // for the wedges, whose stereo centre is the bond's begin vertex, and
   // order 1 with CFG=2 for a wavy line (stereo unknown; standard profile
   // only).
   enum BondType : std::int32_t
   {
      BT_SINGLE = 1,
      BT_DOUBLE = 2,
      BT_TRIPLE = 3,
      BT_AROMATIC = 4,
      BT_SINGLE_UP = 5,
      BT_SINGLE_DOWN = 6,
      BT_SINGLE_EITHER = 7
   };

   struct Bond
   {
      // Distance between the end points when the bond was added, pixels.
      double length;
      // Inclination in radians, in (-pi/2, pi/2]; the same both ways.
      double angle;
      BondType type;

      Bond() : length(0), angle(0), type(BT_SINGLE) {}
      Bond(double length_, double angle_, BondType type_)
         : length(length_), angle(angle_), type(type_) {}
   };

   // 0 is never given out: it marks "no vertex / no edge".
   typedef std::uint64_t Serial;

   typedef boost::adjacency_list<
      boost::listS, boost::listS, boost::undirectedS,
      boost::property<boost::vertex_pos_t, Vec2d,
                      boost::property<boost::vertex_serial_t, Serial> >,
      boost::property<boost::edge_type_t, Bond,
                      boost::property<boost::edge_serial_t, Serial> >,
      boost::no_property,
      boost::listS>
      SkeletonGraph;

   // A void* valid until that vertex is removed.
   typedef boost::graph_traits<SkeletonGraph>::vertex_descriptor Vertex;
   // (source, target, pointer to the edge's property record); two
   // descriptors denote the same edge exactly when the pointers are equal,
   // and ordering compares the pointers.
   typedef boost::graph_traits<SkeletonGraph>::edge_descriptor Edge;

   // A vertex handle that can be checked after the graph changed.
   struct VertexStamp
   {
      Vertex vertex;
      Serial serial;

      VertexStamp() : vertex(nullptr), serial(0) {}
      VertexStamp(Vertex v, Serial s) : vertex(v), serial(s) {}
   };

   // An edge handle that can be checked after the graph changed, with what
   // was known of the edge when it was taken: its ends and its record.
   struct EdgeStamp
   {
      Edge edge;
      Serial serial;
      VertexStamp begin, end;
      Bond bond;

      // The null stamp: no edge (the property pointer is null).
      EdgeStamp() : edge(nullptr, nullptr, nullptr), serial(0) {}
   };

   // What the repair passes take from the recognition's parameters.
   struct SkeletonParams
   {
      // Largest angle (radians) between lines that count as parallel
      // ("ParLinesEps").
      double parLinesEps = 0.34;
      // The vertex joining distance (pixels) until a measured bond length
      // sets it (setInitialAvgBondLength).
      double addVertexEps = 5.2;
      // When joining vertices brings a single bond onto another single bond
      // between the same two atoms, the two make a double bond instead of
      // one being dropped.
      bool duplicatesMakeDouble = false;
      // Single bonds between two junctions shorter than this share of the
      // average bond length (as measured after repair) are stubs inside one
      // thick junction and collapse into one vertex, after the multiple
      // bonds are found (a small cycle of vertices there collapses bond by
      // bond the same way); 0 keeps them.
      double stubShare = 0;
      // A double bond made of two loose lines gets new end vertices between
      // their ends; an end that falls within this share of the average bond
      // length of an existing vertex is that vertex (the outer line of a
      // C=O or C=N drawn off a ring corner stops short of the corner, and
      // the bond would hang loose beside it); 0 keeps every new end.
      double newEndJoinShare = 0;
      // A narrow closed triangle, two lines from one atom whose far ends a
      // short line joins (shorter than this share of the average bond
      // length), is a wedge drawn as an outline and becomes one solid
      // wedge from that atom, instead of a double bond of its two long
      // sides; 0 leaves such triangles to the multiple-bond search.
      double outlineWedgeShare = 0;
      // A pair of parallel lines whose third line, completing a triple
      // bond, is already taken by another triple bond of the same pass (one
      // long middle line running through two triple bonds of a chain,
      // C#CC#C) waits for the next pass, where the uncovered rest of that
      // line is free, instead of becoming a double bond without it.
      bool triplesShareMiddleLine = false;
      // The measured mean width of the drawing's strokes (pixels; 0:
      // unknown), which the joining distance and the double-bond test take
      // as their floor where it is given.
      double strokeWidth = 0;
      // The double-bond test takes its distance limit from the drawing's
      // own pairs of near-parallel lines (calibrateGap in
      // MultipleBondChecker.h) instead of a share of the bond chosen by the
      // bond's size in pixels, and its least gap from the stroke width.
      bool calibrateGaps = false;
      // The joining distance follows the stroke width as well as the bond
      // length (setInitialAvgBondLength) instead of shares of the bond
      // chosen by its size in pixels.
      bool relativeJoin = false;
      // Wavy runs of traced pieces become one bond of unknown stereo before
      // the pieces' mean length sets the joining distance (WavyBonds).
      bool wavyLines = false;
      // Warnings of a debug session go here (none when null).
      Log* log = nullptr;
      bool debug = false;
   };

   class Skeleton
   {
   public:
      Skeleton();
      ~Skeleton();
      Skeleton(const Skeleton& other);
      Skeleton& operator=(const Skeleton& other);

      // Removes every vertex and bond; the averages and parameters are kept.
      void clear();

      void setParams(const SkeletonParams& params) { _params = params; }
      const SkeletonParams& getParams() const { return _params; }

      // Appends a vertex at pos.
      Vertex addVertex(const Vec2d& pos);
      // Removes v and every bond at it.
      void removeVertex(Vertex v);

      // Adds the bond u -> v unless u and v are already joined; then the
      // existing bond is returned as the descriptor (u, v, its record), its
      // type unchanged, and in a debug session a warning is logged.
      Edge addBond(Vertex u, Vertex v, BondType type);
      // Two new vertices at p1 and p2 (never an existing one) and the bond
      // between them.
      Edge addBond(const Vec2d& p1, const Vec2d& p2, BondType type);

      // Every edge between u and v; none is not an error.
      void removeBond(Vertex u, Vertex v);
      // Exactly that edge, which must be in the graph.
      void removeBond(const Edge& e);
      // Replaces the bond by one end -> begin of the same type, appended at
      // the end of the edge list.
      void reverseEdge(const Edge& e);
      void setBondType(const Edge& e, BondType t);

      Bond getBondInfo(const Edge& e) const;
      Vertex getBondBegin(const Edge& e) const;
      Vertex getBondEnd(const Edge& e) const;
      BondType getBondType(const Edge& e) const;
      Vec2d getVertexPos(const Vertex& v) const;
      std::size_t getVerticesCount() const;
      std::size_t getEdgesCount() const;
      std::size_t getDegree(Vertex v) const;

      // Sets the average bond length (pixels) and the vertex joining
      // distance = f * avg, f = 0.2 below 20, 0.11 below 60, 0.155 from 60
      // on (and for NaN); with relativeJoin and a measured stroke width, at
      // least one stroke width and at most 0.2 of avg.
      void setInitialAvgBondLength(double avg);
      // Mean of all bond lengths; without bonds the average is kept.
      void recalcAvgBondLength();
      double getAvgBondLength() const { return _avgBondLength; }
      // What the last multiple-bond search calibrated (calibrateGaps).
      double getDoubleBondGap() const { return _gapMeasured; }
      double getDoubleBondGapLimit() const { return _gapLimit; }

      // The repair and multiple-bond sequence.  Returns the average bond
      // length after repair, before multiple bonds were made: the drawing's
      // bond length as the later stages and the molfile take it.
      double modifyGraph();

      SkeletonGraph& getGraph() { return _g; }
      const SkeletonGraph& getGraph() const { return _g; }

      // Serials of live vertices and edges (0 for ones added to the graph
      // behind the skeleton's back).
      Serial getVertexSerial(Vertex v) const;
      Serial getEdgeSerial(const Edge& e) const;
      // Stamps of live vertices and edges, for checking them later.
      VertexStamp stampVertex(Vertex v) const;
      EdgeStamp stampEdge(const Edge& e) const;
      // Whether the stamped vertex or edge is still in the graph.  Never
      // reads through the stamp's handle unless it is in the current list.
      bool isLive(const VertexStamp& s) const;
      bool isLive(const EdgeStamp& s) const;

   private:
      // Moves every bond of `from` to `to`; `from` stays, without bonds.
      // A moved bond that `to` has already is dropped, or with
      // duplicateMakesDouble, single onto single, makes that one double.
      void _reconnectBonds(Vertex from, Vertex to, bool duplicateMakesDouble = false);
      // Merges clusters of vertices closer than the joining distance.
      void _joinVertices();
      // Removes degree-2 vertices on almost straight lines.
      void _repairBroken();
      // Contracts every single bond shorter than `length` into one vertex
      // at its middle.
      void _collapseStubs(double length);
      void _outlineWedges(double baseLength);
      // Whether a path joins `apex` to `a` or `b` other than through the
      // triangle apex, a, b itself.
      bool _linkedAround(Vertex apex, Vertex a, Vertex b) const;
      // Turns parallel single bonds into double and triple bonds.
      void _findMultiple();
      // Sets the checker's distance limit from the gaps of the drawing's
      // near-parallel single bonds.
      void _calibrateGap(MultipleBondChecker& checker);

      Edge _findEdge(Vertex u, Vertex v) const;
      Serial _nextSerial() { return ++_lastSerial; }
      // Keeping the live tables: before an edge or an edge-less vertex
      // leaves the graph, and after a copy.
      void _forgetEdge(const Edge& e);
      void _removeBareVertex(Vertex v);
      void _rebuildLive();

      SkeletonGraph _g;
      double _avgBondLength;
      double _parLinesEps;
      // What the last multiple-bond search calibrated (0: nothing).
      double _gapMeasured = 0, _gapLimit = 0;
      SkeletonParams _params;
      Serial _lastSerial;
      // Serial -> vertex, serial -> the edge's property record; only
      // vertices and edges with a serial (added through the skeleton).
      std::unordered_map<Serial, Vertex> _liveVertices;
      std::unordered_map<Serial, void*> _liveEdges;

      friend class DoubleBondMaker;
      friend class TripleBondMaker;
      friend class MultipleBondChecker;
      // Tests run the private passes one at a time.
      friend class SkeletonTester;
   };
}

#endif
