/*
 * SkeletonTestSupport.h — fixtures and checks shared by the skeleton tests.
 *
 *   SkeletonTester        runs the private passes one at a time
 *   setJoiningDistance    the skeleton's vertex joining distance
 *   SessionTest           makes a session current on the test thread
 *                         (from SessionFixture.h)
 *   graphInvariants(s)    the graph's invariants as an assertion result
 *   describe(s)           vertices and bonds as text, for failure messages
 */
#ifndef ZELKA_TESTS_SKELETON_TEST_SUPPORT_H
#define ZELKA_TESTS_SKELETON_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SessionFixture.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "api/SessionManager.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class SkeletonTester
   {
   public:
      static void joinVertices(Skeleton& s) { s._joinVertices(); }
      static void repairBroken(Skeleton& s) { s._repairBroken(); }
      static void findMultiple(Skeleton& s) { s._findMultiple(); }
      static void reconnectBonds(Skeleton& s, Vertex from, Vertex to) { s._reconnectBonds(from, to); }
      static void setAvgBondLength(Skeleton& s, double avg) { s._avgBondLength = avg; }
      static void setParLinesEps(Skeleton& s, double eps) { s._parLinesEps = eps; }
      static double parLinesEps(const Skeleton& s) { return s._parLinesEps; }
   };
}

namespace zelka_test
{
   using zelka::Vec2d;

   // Sets the distance _joinVertices merges within, keeping the other
   // parameters.
   inline void setJoiningDistance(zelka::Skeleton& s, double eps)
   {
      zelka::SkeletonParams params = s.getParams();
      params.addVertexEps = eps;
      s.setParams(params);
   }

   // A bond as seen in edge-list order.
   struct BondView
   {
      Vec2d begin, end;
      zelka::BondType type;
   };

   inline std::vector<Vec2d> vertexPositions(const zelka::Skeleton& s)
   {
      std::vector<Vec2d> out;
      const zelka::SkeletonGraph& g = s.getGraph();
      boost::graph_traits<zelka::SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(g); vi != ve; ++vi)
         out.push_back(s.getVertexPos(*vi));
      return out;
   }

   inline std::vector<BondView> bondViews(const zelka::Skeleton& s)
   {
      std::vector<BondView> out;
      const zelka::SkeletonGraph& g = s.getGraph();
      boost::graph_traits<zelka::SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(g); ei != ee; ++ei)
         out.push_back(BondView{ s.getVertexPos(s.getBondBegin(*ei)), s.getVertexPos(s.getBondEnd(*ei)),
                                 s.getBondType(*ei) });
      return out;
   }

   inline std::vector<zelka::Vertex> vertexList(const zelka::Skeleton& s)
   {
      std::vector<zelka::Vertex> out;
      boost::graph_traits<zelka::SkeletonGraph>::vertex_iterator vi, ve;
      for (boost::tie(vi, ve) = boost::vertices(s.getGraph()); vi != ve; ++vi)
         out.push_back(*vi);
      return out;
   }

   inline std::vector<zelka::Edge> edgeList(const zelka::Skeleton& s)
   {
      std::vector<zelka::Edge> out;
      boost::graph_traits<zelka::SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(s.getGraph()); ei != ee; ++ei)
         out.push_back(*ei);
      return out;
   }

   inline std::string describe(const zelka::Skeleton& s)
   {
      static const char* names[] = { "?", "single", "double", "triple", "aromatic", "up", "down" };
      std::string out = "vertices:";
      char buf[160];
      for (const Vec2d& p : vertexPositions(s))
      {
         snprintf(buf, sizeof(buf), " (%g, %g)", p.x, p.y);
         out += buf;
      }
      out += "\nbonds:";
      for (const BondView& b : bondViews(s))
      {
         int t = (int)b.type;
         snprintf(buf, sizeof(buf), " (%g, %g)->(%g, %g) %s;", b.begin.x, b.begin.y, b.end.x, b.end.y,
                  (t >= 1 && t <= 6) ? names[t] : names[0]);
         out += buf;
      }
      return out;
   }

   inline bool near(const Vec2d& a, const Vec2d& b, double tol = 1e-9)
   {
      return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
   }

   // Invariants every pass must keep:
   //  - every bond joins two distinct vertices of the vertex list, has a
   //    positive length and appears once in each end's incidence list;
   //  - no two bonds join the same pair of vertices;
   //  - insertion order: serials grow along the vertex list, the edge list
   //    and every incidence list (all appends at the end, removals keep the
   //    rest in order);
   //  - the stored length is the distance of the end points.
   inline testing::AssertionResult graphInvariants(const zelka::Skeleton& s)
   {
      using namespace zelka;
      const SkeletonGraph& g = s.getGraph();
      std::set<Vertex> vertices;
      Serial last = 0;
      for (Vertex v : vertexList(s))
      {
         vertices.insert(v);
         if (s.getVertexSerial(v) <= last)
            return testing::AssertionFailure() << "vertex list out of insertion order\n" << describe(s);
         last = s.getVertexSerial(v);
      }

      std::set<std::pair<Vertex, Vertex> > pairs;
      std::size_t incidences = 0;
      last = 0;
      for (const Edge& e : edgeList(s))
      {
         Vertex u = s.getBondBegin(e), v = s.getBondEnd(e);
         if (!vertices.count(u) || !vertices.count(v))
            return testing::AssertionFailure() << "bond to a vertex outside the list\n" << describe(s);
         if (u == v)
            return testing::AssertionFailure() << "loop bond\n" << describe(s);
         double d = Vec2d::distance(s.getVertexPos(u), s.getVertexPos(v));
         if (!(d > 0))
            return testing::AssertionFailure() << "zero-length bond\n" << describe(s);
         if (std::fabs(s.getBondInfo(e).length - d) > 1e-9)
            return testing::AssertionFailure() << "stored length differs from the end points\n" << describe(s);
         std::pair<Vertex, Vertex> key = u < v ? std::make_pair(u, v) : std::make_pair(v, u);
         if (!pairs.insert(key).second)
            return testing::AssertionFailure() << "two bonds between one pair of vertices\n" << describe(s);
         if (s.getEdgeSerial(e) <= last)
            return testing::AssertionFailure() << "edge list out of insertion order\n" << describe(s);
         last = s.getEdgeSerial(e);
      }

      for (Vertex v : vertexList(s))
      {
         Serial prev = 0;
         boost::graph_traits<SkeletonGraph>::out_edge_iterator oi, oe;
         for (boost::tie(oi, oe) = boost::out_edges(v, g); oi != oe; ++oi)
         {
            incidences++;
            if (s.getEdgeSerial(*oi) <= prev)
               return testing::AssertionFailure() << "incidence list out of insertion order\n" << describe(s);
            prev = s.getEdgeSerial(*oi);
         }
      }
      if (incidences != 2 * s.getEdgesCount())
         return testing::AssertionFailure() << "incidence lists do not match the edge list\n" << describe(s);
      return testing::AssertionSuccess();
   }

   // Bond list and vertex list against expectations, in list order; the
   // failure message shows the whole graph.
   struct Expected { zelka::Vec2d begin, end; zelka::BondType type; };

   inline testing::AssertionResult bondsAre(const zelka::Skeleton& s, const std::vector<Expected>& expected)
   {
      std::vector<BondView> bonds = bondViews(s);
      if (bonds.size() != expected.size())
         return testing::AssertionFailure() << bonds.size() << " bonds instead of " << expected.size() << "\n"
                                            << describe(s);
      for (std::size_t i = 0; i < bonds.size(); i++)
         if (!near(bonds[i].begin, expected[i].begin) || !near(bonds[i].end, expected[i].end) ||
             bonds[i].type != expected[i].type)
            return testing::AssertionFailure() << "bond " << i << " differs\n" << describe(s);
      return testing::AssertionSuccess();
   }

   inline testing::AssertionResult verticesAre(const zelka::Skeleton& s, const std::vector<zelka::Vec2d>& expected)
   {
      std::vector<zelka::Vec2d> pos = vertexPositions(s);
      if (pos.size() != expected.size())
         return testing::AssertionFailure() << pos.size() << " vertices instead of " << expected.size() << "\n"
                                            << describe(s);
      for (std::size_t i = 0; i < pos.size(); i++)
         if (!near(pos[i], expected[i]))
            return testing::AssertionFailure() << "vertex " << i << " differs\n" << describe(s);
      return testing::AssertionSuccess();
   }
}

#endif
