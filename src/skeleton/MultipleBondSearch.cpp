/*
 * MultipleBondSearch.cpp — Skeleton::_findMultiple, the search that pairs
 * parallel single bonds into double and triple bonds.
 *
 * A work list starts with every single bond in edge-list order.  In each
 * iteration every listed, not yet used bond looks for the first partner in
 * the edge list that MultipleBondChecker accepts as the other line of a
 * double bond, and then for a third line completing a triple bond.  All
 * triples of the iteration are built first, then the pairs, longest first
 * (DoubleBondComparator).  Lines a maker hands back (uncovered remainders of
 * a long line, or a line whose partner vanished) form the next iteration's
 * work list; the search ends when an iteration hands nothing back.
 *
 * Handles across rewrites.  Pairs and triples are collected before any maker
 * runs, and a maker may remove or replace edges of later pairs (two double
 * bonds sharing an atom) and delete vertices they remember; handed-back
 * lines may be removed by a later maker of the same iteration.  Everything
 * kept across a rewrite is therefore an EdgeStamp (handle, serial, ends and
 * record as they were), the used flags are keyed by edge serial, and a work
 * list entry is used only when its serial is still in the graph.  A bond
 * created during the search starts unused even where its memory was a
 * removed bond's.
 */
#include <algorithm>
#include <list>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "skeleton/DoubleBondMaker.h"
#include "skeleton/MultipleBondChecker.h"
#include "skeleton/Skeleton.h"
#include "skeleton/TripleBondMaker.h"

namespace zelka
{
   namespace
   {
      typedef std::pair<EdgeStamp, EdgeStamp> Pair;

      // Larger mean length first.
      struct DoubleBondComparator
      {
         bool operator()(const Pair& x, const Pair& y) const
         {
            return (x.first.bond.length + x.second.bond.length) * 0.5 >
                   (y.first.bond.length + y.second.bond.length) * 0.5;
         }
      };
   }

   void Skeleton::_findMultiple()
   {
      DoubleBondMaker makeDouble(*this);
      TripleBondMaker makeTriple(*this);
      MultipleBondChecker checker(*this);

      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      EdgeIt ei, ee;

      std::list<EdgeStamp> work;
      for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         if (getBondType(*ei) == BT_SINGLE)
            work.push_back(stampEdge(*ei));

      // Keyed by edge serial: a missing entry reads as false.
      std::map<Serial, bool> used;

      while (!work.empty())
      {
         std::map<Serial, Edge> live;
         for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
            live[getEdgeSerial(*ei)] = *ei;

         std::vector<Pair> pairs;
         std::vector<TripleBondMaker::Lines> triples;

         std::size_t n = work.size();
         std::list<EdgeStamp>::iterator wi = work.begin();
         for (std::size_t i = 0; i < n; i++, ++wi)
         {
            const EdgeStamp& es = *wi;
            if (used[es.serial])
               continue;
            // Removed by a maker since it was listed.
            if (live.count(es.serial) == 0)
               continue;
            Edge e = es.edge;

            for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
            {
               Edge f = *ei;
               if (f == e || getBondType(f) != BT_SINGLE || used[getEdgeSerial(f)] ||
                   !checker.checkDouble(e, f))
                  continue;

               EdgeStamp first = stampEdge(e), second = stampEdge(f);
               if (second.bond.length > first.bond.length)
                  std::swap(first, second);

               EdgeIt gi, ge;
               bool haveThird = false;
               EdgeStamp third;
               for (boost::tie(gi, ge) = boost::edges(_g); gi != ge; ++gi)
               {
                  Edge g = *gi;
                  if (g == e || g == f || getBondType(g) != BT_SINGLE ||
                      used[getEdgeSerial(g)] || !checker.checkTriple(g))
                     continue;
                  third = stampEdge(g);
                  haveThird = true;
                  break;
               }

               used[first.serial] = true;
               used[second.serial] = true;
               if (haveThird)
               {
                  used[third.serial] = true;
                  if (third.bond.length > first.bond.length)
                     triples.push_back(TripleBondMaker::Lines(third, first, second));
                  else if (third.bond.length > second.bond.length)
                     triples.push_back(TripleBondMaker::Lines(first, third, second));
                  else
                     triples.push_back(TripleBondMaker::Lines(first, second, third));
               }
               else
                  pairs.push_back(Pair(first, second));
               break;   // one partner per edge per iteration
            }
         }
         work.erase(work.begin(), wi);

         for (const TripleBondMaker::Lines& t : triples)
         {
            BondMakerResult r = makeTriple(t);
            if (r.count == 0)
               continue;
            used[std::get<0>(t).serial] = false;
            used[std::get<1>(t).serial] = false;
            used[std::get<2>(t).serial] = false;
            work.push_back(r.first);
            if (r.count == 2)
               work.push_back(r.second);
         }

         std::stable_sort(pairs.begin(), pairs.end(), DoubleBondComparator());
         for (const Pair& p : pairs)
         {
            BondMakerResult r = makeDouble(p);
            if (r.count == 0)
               continue;
            used[p.first.serial] = false;
            used[p.second.serial] = false;
            work.push_back(r.first);
            if (r.count == 2)
               work.push_back(r.second);
         }
      }
   }
}
