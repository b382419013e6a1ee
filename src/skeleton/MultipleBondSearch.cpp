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
 *
 * Candidate lines.  Scanning the whole edge list for every listed line is
 * quadratic, which a picture of noise with ten thousand strokes turns into
 * minutes.  The checker only accepts lines that come within its reach()
 * of each other, so each iteration files the single bonds into a sparse
 * grid of square cells (every cell a line passes through, its supercover)
 * and a line's partners are looked for among the lines filed in the cells
 * within reach of it, tried in edge-list order: the first one accepted is
 * the one the full scan would find.  The third line of a triple is looked
 * for the same way around the checker's tripleAnchors().
 */
#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/GridCells.h"
#include "skeleton/DoubleBondMaker.h"
#include "skeleton/MultipleBondChecker.h"
#include "skeleton/Skeleton.h"
#include "skeleton/TripleBondMaker.h"

namespace zelka
{
   namespace
   {
      typedef std::pair<EdgeStamp, EdgeStamp> Pair;

      // The single bonds of one iteration filed by grid cell.  Numbers are
      // positions in the edge list, so sorting candidates restores its order.
      class LineIndex
      {
      public:
         LineIndex(double reach, const std::vector<std::pair<Vec2d, Vec2d> >& ends,
                   const std::vector<bool>& filed)
            : _seen(ends.size(), 0), _query(0)
         {
            // One pixel of slack keeps the bound safe from rounding.
            _reach = std::isfinite(reach) && reach > 0 ? reach + 1.0 : 1.0;
            _cell = std::max(_reach, 4.0);
            _cells.reserve(ends.size() * 2);
            for (std::size_t i = 0; i < ends.size(); i++)
               if (filed[i])
                  _supercover(ends[i].first, ends[i].second, 0, [&](long long key) {
                     std::vector<int>& c = _cells[key];
                     if (c.empty() || c.back() != (int)i)
                        c.push_back((int)i);
                  });
         }

         // Lines filed within reach of the segment a b, in edge-list order.
         const std::vector<int>& nearSegment(const Vec2d& a, const Vec2d& b)
         {
            _begin();
            _supercover(a, b, _ring(), [&](long long key) { _collect(key); });
            return _finish();
         }

         // Lines filed within reach of either point, in edge-list order.
         const std::vector<int>& nearPoints(const Vec2d& p, const Vec2d& q)
         {
            _begin();
            _supercover(p, p, _ring(), [&](long long key) { _collect(key); });
            _supercover(q, q, _ring(), [&](long long key) { _collect(key); });
            return _finish();
         }

      private:
         int _ring() const { return (int)std::ceil(_reach / _cell); }

         long long _coord(double v) const { return grid_cells::ofReal(v, _cell); }

         // Every cell the segment a b passes through, grown by `ring` cells
         // on each side (a square ring: a superset of the cells within
         // ring * cell of the segment).
         template <typename Visit> void _supercover(const Vec2d& a, const Vec2d& b, int ring, Visit visit) const
         {
            const long long ax = _coord(a.x), bx = _coord(b.x);
            const long long x0 = std::min(ax, bx), x1 = std::max(ax, bx);
            for (long long cx = x0; cx <= x1; cx++)
            {
               // The part of the segment inside this column of cells.
               double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
               if (a.x != b.x)
               {
                  const double left = std::max(cx * _cell, std::min(a.x, b.x));
                  const double right = std::min((cx + 1) * _cell, std::max(a.x, b.x));
                  const double t0 = (left - a.x) / (b.x - a.x), t1 = (right - a.x) / (b.x - a.x);
                  const double y0 = a.y + t0 * (b.y - a.y), y1 = a.y + t1 * (b.y - a.y);
                  lo = std::max(lo, std::min(y0, y1));
                  hi = std::min(hi, std::max(y0, y1));
                  if (lo > hi)
                     std::swap(lo, hi);
               }
               const long long y0 = _coord(lo) - ring, y1 = _coord(hi) + ring;
               for (long long gx = cx - ring; gx <= cx + ring; gx++)
                  for (long long cy = y0; cy <= y1; cy++)
                     visit(grid_cells::key(gx, cy));
            }
         }

         void _begin()
         {
            _found.clear();
            if (++_query == 0)
            {
               std::fill(_seen.begin(), _seen.end(), 0);
               _query = 1;
            }
         }

         void _collect(long long key)
         {
            auto it = _cells.find(key);
            if (it == _cells.end())
               return;
            for (int i : it->second)
               if (_seen[i] != _query)
               {
                  _seen[i] = _query;
                  _found.push_back(i);
               }
         }

         const std::vector<int>& _finish()
         {
            std::sort(_found.begin(), _found.end());
            return _found;
         }

         std::unordered_map<long long, std::vector<int> > _cells;
         std::vector<unsigned> _seen;
         unsigned _query;
         std::vector<int> _found;
         double _reach, _cell;
      };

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

   void Skeleton::_calibrateGap(MultipleBondChecker& checker)
   {
      // Lines shorter than this share of the bond are pieces of labels,
      // wedges and broken strokes, not the lines of a double bond.
      const double LINE_SHARE = 0.3;

      // The shares are of the drawn bond: the typical line (three quarters
      // are shorter), as the working scale takes it, where the mean is
      // pulled down by the inner lines of double bonds and by pieces.
      std::vector<double> lengths;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         lengths.push_back(getBondInfo(*ei).length);
      double bond = _avgBondLength;
      if (!lengths.empty())
      {
         const std::size_t at = lengths.size() * 3 / 4;
         std::nth_element(lengths.begin(), lengths.begin() + at, lengths.end());
         bond = std::max(bond, lengths[at]);
      }

      std::vector<Edge> order;
      std::vector<std::pair<Vec2d, Vec2d> > ends;
      std::vector<bool> filed;
      for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
      {
         order.push_back(*ei);
         ends.push_back(std::make_pair(getVertexPos(boost::source(*ei, _g)), getVertexPos(boost::target(*ei, _g))));
         filed.push_back(getBondType(*ei) == BT_SINGLE && getBondInfo(*ei).length >= LINE_SHARE * bond);
      }
      LineIndex index(gapCalibrationReach(bond), ends, filed);
      auto looseEnd = [this](const Edge& e) {
         return getDegree(boost::source(e, _g)) == 1 || getDegree(boost::target(e, _g)) == 1;
      };
      std::vector<double> gaps;
      for (std::size_t i = 0; i < order.size(); i++)
      {
         if (!filed[i])
            continue;
         for (int j : index.nearSegment(ends[i].first, ends[i].second))
         {
            double gap;
            // Each pair once; the inner line of a double bond, or both lines
            // of one drawn centred, end loose, while two bonds between atoms
            // that happen to run side by side (a cage drawn in perspective)
            // end in atoms.
            if (j > (int)i && (looseEnd(order[i]) || looseEnd(order[j])) && checker.pairGap(order[i], order[j], gap))
               gaps.push_back(gap);
         }
      }
      const GapCalibration c = calibrateGap(gaps, bond, checker.gapLimit());
      _gapMeasured = c.gap;
      _gapLimit = c.limit;
      checker.setGapLimit(_gapLimit);
   }

   void Skeleton::_findMultiple()
   {
      DoubleBondMaker makeDouble(*this);
      TripleBondMaker makeTriple(*this);
      MultipleBondChecker checker(*this);

      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      EdgeIt ei, ee;

      _gapMeasured = 0;
      _gapLimit = checker.gapLimit();
      if (_params.calibrateGaps)
         _calibrateGap(checker);

      std::list<EdgeStamp> work;
      for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         if (getBondType(*ei) == BT_SINGLE)
            work.push_back(stampEdge(*ei));

      // Keyed by edge serial: a missing entry reads as false.
      std::map<Serial, bool> used;
      // Lines whose pair waited once for a middle line another triple bond
      // held (triplesShareMiddleLine); each waits once, so the search ends.
      std::set<Serial> waited;

      while (!work.empty())
      {
         std::vector<Edge> order;
         std::vector<std::pair<Vec2d, Vec2d> > ends;
         std::vector<bool> single;
         for (boost::tie(ei, ee) = boost::edges(_g); ei != ee; ++ei)
         {
            order.push_back(*ei);
            ends.push_back(std::make_pair(getVertexPos(boost::source(*ei, _g)),
                                          getVertexPos(boost::target(*ei, _g))));
            single.push_back(getBondType(*ei) == BT_SINGLE);
         }
         LineIndex index(checker.reach(), ends, single);

         std::vector<Pair> pairs;
         std::vector<TripleBondMaker::Lines> triples;

         std::vector<EdgeStamp> waiting;
         std::size_t n = work.size();
         std::list<EdgeStamp>::iterator wi = work.begin();
         for (std::size_t i = 0; i < n; i++, ++wi)
         {
            const EdgeStamp& es = *wi;
            if (used[es.serial])
               continue;
            // Removed by a maker since it was listed.
            if (!isLive(es))
               continue;
            Edge e = es.edge;

            const std::vector<int> partners =
               index.nearSegment(getVertexPos(boost::source(e, _g)), getVertexPos(boost::target(e, _g)));
            for (int fi : partners)
            {
               Edge f = order[fi];
               if (f == e || used[getEdgeSerial(f)] || !checker.checkDouble(e, f))
                  continue;

               EdgeStamp first = stampEdge(e), second = stampEdge(f);
               if (second.bond.length > first.bond.length)
                  std::swap(first, second);

               bool haveThird = false, heldThird = false;
               EdgeStamp third;
               Vec2d m1, m2;
               checker.tripleAnchors(m1, m2);
               for (int gi : index.nearPoints(m1, m2))
               {
                  Edge g = order[gi];
                  if (g == e || g == f || !checker.checkTriple(g))
                     continue;
                  if (used[getEdgeSerial(g)])
                  {
                     heldThird = true;
                     continue;
                  }
                  third = stampEdge(g);
                  haveThird = true;
                  break;
               }
               if (!haveThird && heldThird && _params.triplesShareMiddleLine && waited.insert(es.serial).second)
               {
                  waiting.push_back(es);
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
         work.insert(work.end(), waiting.begin(), waiting.end());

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
