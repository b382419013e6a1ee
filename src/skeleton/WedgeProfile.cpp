/*
 * WedgeProfile.cpp — widths across a bond line and the solid wedges they
 * show.
 *
 * Each width is the run of ink along the line's normal through the ink
 * pixel nearest to the sampled point, walked in half-pixel steps; a run
 * never counts beyond half the bond's length, so a bond lying along another
 * line's ink cannot measure that line's length.  Samples wider than three
 * times the median are where something else touches the bond (a label, a
 * crossing line) and are left out of the fit.
 */
#include "skeleton/WedgeProfile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "skeleton/InkPixels.h"

namespace zelka
{
   namespace
   {
      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;

      const double FIRST_SAMPLE = 0.2;
      const double LAST_SAMPLE = 0.8;
      const double STEP = 0.5;
      const int MIN_SAMPLES = 8;
      const int MAX_SAMPLES = 60;
      const double OUTLIER_FACTOR = 3.0;
      // A bond with gaps along it (hashed, dashed) is no solid wedge.
      const double MIN_INKED_SHARE = 0.9;

      double median(std::vector<double> v)
      {
         if (v.empty())
            return 0;
         std::sort(v.begin(), v.end());
         const std::size_t n = v.size();
         return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
      }
   }

   WedgeProfile::WedgeProfile(const Image& image, const WedgeProfileParams& params) : _image(image), _params(params)
   {
   }

   bool WedgeProfile::_ink(double x, double y) const
   {
      const int px = (int)std::floor(x + 0.5), py = (int)std::floor(y + 0.5);
      return InkPixels::inside(_image, px, py) && InkPixels::pixel(_image, px, py) == InkPixels::INK;
   }

   double WedgeProfile::_runAcross(const Vec2d& p, const Vec2d& n, double search, double limit) const
   {
      // The ink nearest to p along the normal, this side or that.
      double start = 0;
      bool found = false;
      for (double s = 0; s <= search && !found; s += STEP)
      {
         if (_ink(p.x + s * n.x, p.y + s * n.y))
         {
            start = s;
            found = true;
         }
         else if (_ink(p.x - s * n.x, p.y - s * n.y))
         {
            start = -s;
            found = true;
         }
      }
      if (!found)
         return 0;
      double hi = start, lo = start;
      while (hi - start < limit && _ink(p.x + (hi + STEP) * n.x, p.y + (hi + STEP) * n.y))
         hi += STEP;
      while (start - lo < limit && _ink(p.x + (lo - STEP) * n.x, p.y + (lo - STEP) * n.y))
         lo -= STEP;
      // Each end of the run stands for half a pixel of ink beyond it.
      return hi - lo + 1.0;
   }

   WidthProfile WedgeProfile::measure(const Vec2d& a, const Vec2d& b) const
   {
      WidthProfile out;
      Vec2d d;
      d.diff(b, a);
      const double length = d.norm();
      if (!(length > 1) || !std::isfinite(length))
         return out;
      const Vec2d n(-d.y / length, d.x / length);
      const int count =
         std::max(MIN_SAMPLES, std::min(MAX_SAMPLES, (int)((LAST_SAMPLE - FIRST_SAMPLE) * length / 1.5)));
      std::vector<double> ts, ws;
      const double search = 2.0, limit = 0.5 * length;
      for (int k = 0; k < count; k++)
      {
         const double t = FIRST_SAMPLE + (LAST_SAMPLE - FIRST_SAMPLE) * k / (count - 1);
         const Vec2d p(a.x + t * d.x, a.y + t * d.y);
         const double w = _runAcross(p, n, search, limit);
         out.samples++;
         if (w > 0)
         {
            out.inked++;
            ts.push_back(t);
            ws.push_back(w);
         }
      }
      out.medianWidth = median(ws);
      // Least squares on the samples that are the bond's own ink.
      double st = 0, sw = 0, stt = 0, sww = 0, stw = 0;
      int m = 0;
      for (std::size_t k = 0; k < ws.size(); k++)
      {
         if (ws[k] > OUTLIER_FACTOR * out.medianWidth)
            continue;
         st += ts[k];
         sw += ws[k];
         stt += ts[k] * ts[k];
         sww += ws[k] * ws[k];
         stw += ts[k] * ws[k];
         m++;
      }
      if (m < 3)
      {
         out.widthNearA = out.widthNearB = out.medianWidth;
         return out;
      }
      const double vt = stt - st * st / m, vw = sww - sw * sw / m, cov = stw - st * sw / m;
      const double slope = vt > 0 ? cov / vt : 0;
      const double mean = sw / m, meanT = st / m;
      out.widthNearA = mean + slope * (FIRST_SAMPLE - meanT);
      out.widthNearB = mean + slope * (LAST_SAMPLE - meanT);
      out.correlation = vt > 0 && vw > 0 ? cov / std::sqrt(vt * vw) : 0;
      return out;
   }

   bool WedgeProfile::isWedge(const WidthProfile& p, double strokeWidth, bool* wideAtB, bool* taperedOut) const
   {
      if (!(strokeWidth > 0) || p.samples == 0 || p.inked < MIN_INKED_SHARE * p.samples)
         return false;
      const bool bAtWide = p.widthNearB >= p.widthNearA;
      const double wide = std::max(p.widthNearA, p.widthNearB);
      const double narrow = std::max(1.0, std::min(p.widthNearA, p.widthNearB));
      const bool tapered = wide >= _params.minWideEnd * strokeWidth && wide >= _params.wideToNarrow * narrow &&
                           std::fabs(p.correlation) >= _params.minCorrelation;
      const bool bold = p.medianWidth >= _params.minBoldWidth * strokeWidth;
      if (!tapered && !bold)
         return false;
      if (wideAtB)
         *wideAtB = bAtWide;
      if (taperedOut)
         *taperedOut = tapered;
      return true;
   }

   bool WedgeProfile::_tapers(const WidthProfile& p, bool* wideAtB) const
   {
      const double wide = std::max(p.widthNearA, p.widthNearB);
      const double narrow = std::max(1.0, std::min(p.widthNearA, p.widthNearB));
      if (wide < _params.wideToNarrow * narrow || std::fabs(p.correlation) < _params.minCorrelation)
         return false;
      *wideAtB = p.widthNearB >= p.widthNearA;
      return true;
   }

   int WedgeProfile::fetch(Skeleton& g, double strokeWidth, double avgBondLength, Log& log, DrawnWedges* drawn) const
   {
      int count = 0;
      if (strokeWidth > 0 && avgBondLength > 0)
      {
         std::vector<EdgeStamp> turn;
         SkeletonGraph& graph = g.getGraph();
         EdgeIt ei, ee;
         for (boost::tie(ei, ee) = boost::edges(graph); ei != ee; ++ei)
         {
            const BondType type = g.getBondType(*ei);
            if (type != BT_SINGLE && type != BT_SINGLE_UP)
               continue;
            const Vec2d a = g.getVertexPos(g.getBondBegin(*ei)), b = g.getVertexPos(g.getBondEnd(*ei));
            if (Vec2d::distance(a, b) < _params.minLengthShare * avgBondLength)
               continue;
            bool wideAtB = true, tapered = false;
            const WidthProfile wp = measure(a, b);
            const bool isw = isWedge(wp, strokeWidth, &wideAtB, &tapered);
            if (type == BT_SINGLE_UP)
            {
               // Found by the triangle test, which passes a line whose end
               // lies in a wedge's wide end, and whose direction is only a
               // guess when both ends pass it: the widths settle both.
               if (!isw && wp.medianWidth < _params.maxLineWidth * strokeWidth)
               {
                  g.setBondType(*ei, BT_SINGLE);
                  continue;
               }
               if (!tapered && !_tapers(wp, &wideAtB))
                  continue;
            }
            else if (!isw)
               continue;
            else
            {
               g.setBondType(*ei, BT_SINGLE_UP);
               count++;
            }
            if (drawn && (tapered || type == BT_SINGLE_UP))
               drawn->push_back(wideAtB ? DrawnWedge{ a, b } : DrawnWedge{ b, a });
            if (!wideAtB)
               turn.push_back(g.stampEdge(*ei));
         }
         // Reversing removes every bond between the two ends, so a listed
         // parallel bond may be gone by its turn.
         for (const EdgeStamp& t : turn)
            if (g.isLive(t))
               g.reverseEdge(t.edge);
      }
      log.print(false, "Solid wedges by width: %d", count);
      return count;
   }
}
