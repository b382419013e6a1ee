/*
 * MultipleBondChecker.cpp — geometric tests for the lines of double and
 * triple bonds.
 *
 * checkDouble(e1, e2): the two lines must be parallel within "ParLinesEps";
 * their ends are matched so that each end faces the nearer end of the other
 * line; lines joined end to start are never a pair; unless they share a
 * facing end (a narrow V), they must not be linked across and must keep a
 * gap of at least 0.09 average bond lengths; the middle of the shorter line
 * must lie beside the longer line, not beyond its ends; and the mean
 * distance of one line's ends from the other line must stay within k average
 * bond lengths, k = 0.4, 0.3 or 0.175 as the drawing gets larger.  With the
 * skeleton's calibrateGaps (standard) the search replaces that limit by the
 * one calibrateGap finds from the drawing's own pairs, and the least gap is
 * at most 1.5 stroke widths.
 *
 * checkTriple(e3): e3 must be parallel to one line of the last pair; the
 * line of the pair nearer to e3 is the middle line, or e3 itself when it
 * lies between the two; the two outer lines must be loose strokes, each
 * allowed to touch the middle line at one end; and the outer lines must lie
 * within k average bond lengths of the middle line.
 */
#include "skeleton/MultipleBondChecker.h"

#include <algorithm>
#include <utility>

#include "core/Algebra.h"

namespace zelka
{
   namespace
   {
      // Of the drawing's near-parallel pairs within GAP_MAX_SHARE of the
      // bond, most are its double bonds; the upper quartile leaves out the
      // few pairs of pieces of one line that lie closer.
      const double GAP_PERCENTILE = 0.75;
      // Hand-drawn and scanned gaps vary along a drawing: the margin keeps
      // a double bond drawn half again as wide as the usual one.
      const double GAP_MARGIN = 1.5;
      // Shares of the drawn bond between which the calibrated limit stays:
      // below 0.25 a drawing of tight pairs would lose a pair whose inner
      // line runs askew, above 0.45 bonds that merely run side by side (a
      // cage drawn in perspective, two rings' neighbouring sides) lie that
      // close.  The fixed share this replaces is 0.4 of the mean line.
      const double GAP_MIN_SHARE = 0.25;
      const double GAP_MAX_SHARE = 0.45;
      // The least gap in stroke widths (see the constructor).
      const double MIN_GAP_STROKES = 1.5;

      Vec2d middleOf(const Vec2d& a, const Vec2d& b)
      {
         Vec2d m;
         m.middle(a, b);
         return m;
      }

      // Midpoint of the projection of the segment p q onto the line s0 s1.
      Vec2d projectedMiddle(const Vec2d& p, const Vec2d& q, const Vec2d& s0, const Vec2d& s1)
      {
         std::pair<Vec2d, Vec2d> pr = Algebra::segmentProjection(p, q, s0, s1);
         return middleOf(pr.first, pr.second);
      }
   }

   double gapCalibrationReach(double bond)
   {
      return GAP_MAX_SHARE * bond;
   }

   GapCalibration calibrateGap(std::vector<double> gaps, double bond, double fallback)
   {
      GapCalibration c;
      c.limit = fallback;
      if (!(bond > 0))
         return c;
      const double most = GAP_MAX_SHARE * bond;
      gaps.erase(std::remove_if(gaps.begin(), gaps.end(), [most](double g) { return !(g >= 0 && g <= most); }),
                 gaps.end());
      if (gaps.empty())
         return c;
      std::sort(gaps.begin(), gaps.end());
      // Linear between the nearest ranks.
      const double at = GAP_PERCENTILE * (double)(gaps.size() - 1);
      const std::size_t lo = (std::size_t)at;
      const std::size_t hi = std::min(lo + 1, gaps.size() - 1);
      const double p = gaps[lo] + (gaps[hi] - gaps[lo]) * (at - (double)lo);
      c.gap = p;
      c.limit = std::max(GAP_MIN_SHARE * bond, std::min(most, GAP_MARGIN * p));
      return c;
   }

   MultipleBondChecker::MultipleBondChecker(Skeleton& s)
      : _e1(nullptr, nullptr, nullptr), _e2(nullptr, nullptr, nullptr), _e3(nullptr, nullptr, nullptr),
        _s1(nullptr), _t1(nullptr), _s2(nullptr), _t2(nullptr), _s3(nullptr), _t3(nullptr),
        _s(s), _g(s.getGraph())
   {
      _avg = s._avgBondLength;
      if (_avg > 125)
         _k = 0.175;
      else if (_avg > 85)
         _k = 0.3;
      else
         _k = 0.4;
      _limit = _k * _avg;
      _parLinesEps = s._params.parLinesEps;
      // 0.09 of the bond keeps two pieces of one stroke from pairing.  The
      // centre lines of two strokes of width w that do not touch lie more
      // than w apart, while the pieces of one stroke lie well within w of
      // each other: a narrow double bond of a thin drawing keeps its pair.
      _minGap = 0.09 * _avg;
      if (s._params.calibrateGaps && s._params.strokeWidth > 0)
         _minGap = std::min(_minGap, MIN_GAP_STROKES * s._params.strokeWidth);
   }

   bool MultipleBondChecker::_adjacent(Vertex a, Vertex b) const
   {
      return _s._findEdge(a, b).get_property() != nullptr;
   }

   bool MultipleBondChecker::checkDouble(Edge e1, Edge e2)
   {
      double gap;
      return pairGap(e1, e2, gap) && gap <= _limit;
   }

   bool MultipleBondChecker::pairGap(Edge e1, Edge e2, double& gap)
   {
      _e1 = e1;
      _e2 = e2;
      _s1 = boost::source(e1, _g);
      _t1 = boost::target(e1, _g);
      _s2 = boost::source(e2, _g);
      _t2 = boost::target(e2, _g);
      _ps1 = _s.getVertexPos(_s1);
      _pt1 = _s.getVertexPos(_t1);
      _ps2 = _s.getVertexPos(_s2);
      _pt2 = _s.getVertexPos(_t2);
      _b1 = _s.getBondInfo(e1);
      _b2 = _s.getBondInfo(e2);

      if (!Algebra::segmentsParallel(_ps1, _pt1, _ps2, _pt2, _parLinesEps))
         return false;

      // Equal lengths count e2 as the longer line.
      bool firstLonger = _b1.length > _b2.length;
      const Vec2d& sBegin = firstLonger ? _ps2 : _ps1;
      const Vec2d& sEnd = firstLonger ? _pt2 : _pt1;
      const Vec2d& lBegin = firstLonger ? _ps1 : _ps2;
      const Vec2d& lEnd = firstLonger ? _pt1 : _pt2;
      Vec2d mS = middleOf(sBegin, sEnd);
      Vec2d mP = projectedMiddle(sBegin, sEnd, lBegin, lEnd);
      double dMid = Algebra::distance2segment(mS, lBegin, lEnd);
      double dB = Vec2d::distance(mS, lBegin);
      double dE = Vec2d::distance(mS, lEnd);

      if (Vec2d::distance(_ps1, _ps2) + Vec2d::distance(_pt1, _pt2) >
          Vec2d::distance(_ps1, _pt2) + Vec2d::distance(_pt1, _ps2))
      {
         std::swap(_s2, _t2);
         std::swap(_ps2, _pt2);
      }

      if (_t1 == _s2 || _s1 == _t2)
         return false;

      if (!(_t1 == _t2 || _s1 == _s2))
      {
         if (_adjacent(_s1, _t2) || _adjacent(_t1, _s2))
            return false;
         if (Vec2d::distance(mP, mS) < _minGap)
            return false;
      }

      double lo = std::min(dB, dE), hi = std::max(dB, dE);
      if (!(dMid < 0.98 * lo && dMid < 0.98 * hi))
         return false;

      double a, b;
      if (_b2.length > _b1.length)
      {
         a = Algebra::distance2segment(_ps1, _ps2, _pt2);
         b = Algebra::distance2segment(_pt1, _ps2, _pt2);
      }
      else
      {
         a = Algebra::distance2segment(_ps2, _ps1, _pt1);
         b = Algebra::distance2segment(_pt2, _ps1, _pt1);
      }
      gap = (a + b) * 0.5;
      return true;
   }

   void MultipleBondChecker::tripleAnchors(Vec2d& m1, Vec2d& m2) const
   {
      // The shorter line's middle and its projection onto the longer line.
      if (_b1.length > _b2.length)
      {
         m1 = projectedMiddle(_ps2, _pt2, _ps1, _pt1);
         m2 = middleOf(_ps2, _pt2);
      }
      else
      {
         m2 = projectedMiddle(_ps1, _pt1, _ps2, _pt2);
         m1 = middleOf(_ps1, _pt1);
      }
   }

   bool MultipleBondChecker::checkTriple(Edge e3)
   {
      _e3 = e3;
      _s3 = boost::source(e3, _g);
      _t3 = boost::target(e3, _g);
      _ps3 = _s.getVertexPos(_s3);
      _pt3 = _s.getVertexPos(_t3);
      _b3 = _s.getBondInfo(e3);

      if (!Algebra::segmentsParallel(_ps3, _pt3, _ps1, _pt1, _parLinesEps) &&
          !Algebra::segmentsParallel(_ps3, _pt3, _ps2, _pt2, _parLinesEps))
         return false;

      Vec2d m1, m2;
      tripleAnchors(m1, m2);
      double d1 = Algebra::distance2segment(m1, _ps3, _pt3);
      double d2 = Algebra::distance2segment(m2, _ps3, _pt3);

      Vertex midBegin, midEnd, outBegin, outEnd;
      double d;
      if (d1 < Vec2d::distance(m1, m2) && d2 < Vec2d::distance(m1, m2))
      {
         // e3 lies between the two lines of the pair: the pair is the outer
         // lines and e3 the middle one.  This happens whenever the edge
         // order offers the two outer strokes first, and the middle line is
         // then the one that carries the bonds of the two atoms.
         return _checkOuterPair(d1, d2);
      }
      if (d2 > d1)
      {
         midBegin = _s1; midEnd = _t1;
         outBegin = _s2; outEnd = _t2;
         d = d1;
      }
      else
      {
         midBegin = _s2; midEnd = _t2;
         outBegin = _s1; outEnd = _t1;
         d = d2;
      }

      return _outerLinesLoose(_s3, _t3, outBegin, outEnd, midBegin, midEnd, d);
   }

   bool MultipleBondChecker::_outerLinesLoose(Vertex a0, Vertex a1, Vertex b0, Vertex b1, Vertex mid0,
                                              Vertex mid1, double d) const
   {
      long sum = (long)(_s.getDegree(a0) + _s.getDegree(a1) + _s.getDegree(b0) + _s.getDegree(b1));
      if (sum == 4)
         return d <= _limit;

      // An outer line may touch the middle line with one end; the rest of it
      // must be loose.
      const Vertex outer[2][2] = { { a0, a1 }, { b0, b1 } };
      for (const auto& line : outer)
      {
         Vertex x;
         if (_s.getDegree(line[0]) == 1)
            x = line[1];
         else if (_s.getDegree(line[1]) == 1)
            x = line[0];
         else
            return false;
         if (x == mid0 || x == mid1)
            sum += 1 - (long)_s.getDegree(x);
      }
      return sum == 4 && d <= _limit;
   }

   bool MultipleBondChecker::_checkOuterPair(double d1, double d2) const
   {
      return _outerLinesLoose(_s1, _t1, _s2, _t2, _s3, _t3, std::max(d1, d2));
   }
}
