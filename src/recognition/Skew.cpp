#include "recognition/Skew.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/Constants.h"

namespace zelka
{
   namespace
   {
      // Bonds of at least this share of the bond length tell the angle;
      // shorter pieces are stubs, wedge hashes and the strokes of letters.
      const double SKEW_BOND_SHARE = 0.5;
      // Fewer long bonds than this agree on any offset by chance.
      const int SKEW_MIN_BONDS = 5;
      // A bond agrees with the offset when its own lies within this many
      // degrees of it (traced lines of a turned scan: within one).
      const double SKEW_NEAR_DEGREES = 2.0;
      // The share of the long bonds' length that must agree.  Readings of
      // turned scans that went wrong keep most of their long bonds at the
      // offset (half and more), beside stray pieces at any angle.
      const double SKEW_AGREEMENT = 0.6;
      // Degrees: below the lower bound is how far a straight drawing's bonds
      // are off anyway (traced lines end a pixel or so off); beyond the
      // upper one the drawing was laid out turned, not scanned so.
      const double SKEW_MIN_DEGREES = 0.75;
      const double SKEW_MAX_DEGREES = 8.0;

      // Where a point of the straightened picture (continuous pixel
      // coordinates) lies in the turned one: rotate()'s own mapping.
      struct Turn
      {
         double c, s, cx, cy, tx, ty;

         Turn(const Image& picture, const Image& straight, double radians)
            : c(std::cos(radians)), s(std::sin(radians)), cx(picture.getWidth() / 2.0),
              cy(picture.getHeight() / 2.0), tx(straight.getWidth() / 2.0), ty(straight.getHeight() / 2.0)
         {
         }

         Vec2d operator()(double x, double y) const
         {
            const double dx = x - tx, dy = y - ty;
            return Vec2d(c * dx + s * dy + cx, -s * dx + c * dy + cy);
         }
      };
   }

   Skew bondSkew(const Skeleton& skeleton, double bondLength)
   {
      // Each long bond's offset from the nearest multiple of 30 degrees,
      // through twelve times its angle (every multiple falls on 0 there).
      std::vector<std::pair<double, double> > bonds;  // (12 x angle, length)
      double c = 0, s = 0, total = 0;
      const SkeletonGraph& g = skeleton.getGraph();
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
      {
         const Vec2d p = skeleton.getVertexPos(boost::source(*ei, g));
         const Vec2d q = skeleton.getVertexPos(boost::target(*ei, g));
         const double dx = q.x - p.x, dy = q.y - p.y, length = std::hypot(dx, dy);
         if (!(length >= SKEW_BOND_SHARE * bondLength) || !(length > 0))
            continue;
         const double a = 12 * std::atan2(dy, dx);
         bonds.push_back(std::make_pair(a, length));
         c += length * std::cos(a);
         s += length * std::sin(a);
         total += length;
      }
      Skew k;
      k.bonds = (int)bonds.size();
      if (!(total > 0))
         return k;
      // The mean says roughly where the offset is; the bonds near it say
      // exactly, whatever a broken reading's stray pieces add elsewhere.
      const double rough = std::atan2(s, c);
      double near = 0, sum = 0;
      for (const auto& b : bonds)
      {
         const double d = std::remainder(b.first - rough, 2 * PI);
         if (std::fabs(d) <= 12 * SKEW_NEAR_DEGREES * PI / 180)
         {
            near += b.second;
            sum += b.second * d;
         }
      }
      k.agreement = near / total;
      k.angle = std::remainder(rough + (near > 0 ? sum / near : 0), 2 * PI) / 12;
      return k;
   }

   bool clearlyTurned(const Skew& skew)
   {
      const double degrees = std::fabs(skew.angle) * 180 / PI;
      return skew.bonds >= SKEW_MIN_BONDS && skew.agreement >= SKEW_AGREEMENT && degrees >= SKEW_MIN_DEGREES &&
             degrees <= SKEW_MAX_DEGREES;
   }

   void turnBack(RecognitionResult& r, const Image& picture, const Image& straight, double radians)
   {
      const Turn turn(picture, straight, radians);
      Measurements& m = r.measured;
      // Positions are pixel indexes of the pixels the reading worked on
      // (ResultGeometry.h): half a working pixel from the continuous point.
      const double half = m.scale > 0 ? 0.5 / m.scale : 0.5;

      // The drawing's box: the box round its turned corners.
      double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
      for (int i = 0; i < 4; i++)
      {
         const Vec2d p = turn(m.drawingX + (i & 1 ? m.drawingWidth : 0), m.drawingY + (i & 2 ? m.drawingHeight : 0));
         x0 = std::min(x0, p.x);
         y0 = std::min(y0, p.y);
         x1 = std::max(x1, p.x);
         y1 = std::max(y1, p.y);
      }
      const double oldX = m.drawingX, oldY = m.drawingY;

      Skeleton& skeleton = r.molecule.getSkeleton();
      SkeletonGraph& g = skeleton.getGraph();
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
      {
         const Vec2d p = boost::get(boost::vertex_pos, g, *vi);
         const Vec2d q = turn(p.x + oldX + half, p.y + oldY + half);
         boost::put(boost::vertex_pos, g, *vi, Vec2d(q.x - x0 - half, q.y - y0 - half));
      }

      const long ox = std::lround(oldX), oy = std::lround(oldY), nx = std::lround(x0), ny = std::lround(y0);
      for (Label& label : r.molecule.getLabels())
      {
         const double cx = label.rect.x + ox + label.rect.width / 2.0, cy = label.rect.y + oy + label.rect.height / 2.0;
         const Vec2d q = turn(cx, cy);
         const int shiftY = (int)std::lround(q.y - cy) + (int)(oy - ny);
         label.rect.x = (int)std::lround(q.x - label.rect.width / 2.0) - (int)nx;
         label.rect.y = (int)std::lround(q.y - label.rect.height / 2.0) - (int)ny;
         label.baseline += shiftY;
         if (label.secondBaseline >= 0)
            label.secondBaseline += shiftY;
      }

      m.drawingX = x0;
      m.drawingY = y0;
      m.drawingWidth = (int)std::lround(x1 - x0);
      m.drawingHeight = (int)std::lround(y1 - y0);
      m.skew = -radians * 180 / PI;
   }
}
