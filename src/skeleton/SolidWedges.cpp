/*
 * SolidWedges.cpp — solid wedges from the ink around single bonds.
 *
 * The ink radius at each vertex (the first circle around it that leaves
 * the ink) and their interquartile mean tell thick ends from thin ones.  A single bond whose end vertex sits in thick
 * ink is measured by region growing from just inside its wide end toward
 * just inside its narrow end, never moving away from the narrow end: the
 * border pixels nearest to the two ends on either side of the bond line
 * give the widths at both ends, a quadrilateral whose area the ink must
 * fill, and the opening angle between the two sides.
 */
#include "skeleton/SolidWedges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Algebra.h"
#include "core/FloodFill.h"
#include "core/Statistics.h"
#include "core/Exception.h"
#include "image/ImageDrawUtils.h"
#include "skeleton/InkPixels.h"

namespace zelka
{
   namespace
   {
      using InkPixels::BACKGROUND;
      using InkPixels::INK;
      using InkPixels::inside;
      using InkPixels::pixel;

      typedef boost::graph_traits<SkeletonGraph>::edge_iterator EdgeIt;
      typedef boost::graph_traits<SkeletonGraph>::vertex_iterator VertexIt;

      const double THICK_END_RATIO = 1.6;
      const double MIN_LENGTH_SHARE = 0.2;
      const double END_INSET = 0.93;
      const double WIDTH_RATIO = 1.6;
      const double FILL_SHARE = 0.6;
      const double FILL_PIXEL_FACTOR = 1.6;
      const double MIN_OPENING_ANGLE = 0.06;
      const double NO_POINT_YET = 1e16;

      // What _radiusFinderPlotCallback learns walking one circle.
      struct CircleProbe
      {
         const Image* image;
         bool leftInk;
      };

      // Truncation toward zero is only defined for values an int can hold.
      bool convertible(const Vec2d& p)
      {
         const double LIMIT = 1073741824.0;
         return std::fabs(p.x) < LIMIT && std::fabs(p.y) < LIMIT;
      }

      struct PixelPos
      {
         int x, y;
      };

      double distance(const PixelPos& p, const Vec2d& q)
      {
         return Vec2d::distance(Vec2d(p.x, p.y), q);
      }

      // Interquartile mean of radii sorted ascending, on whole numbers.
      // The quotient is taken through the reciprocal of the count, as the
      // radius estimate always has: it can fall one below the quotient the
      // separator takes (a middle-half sum of 49 over 49 radii gives 1, not
      // 2).
      double interquartileMean(const std::vector<int>& r)
      {
         const int n = (int)r.size();
         if (n == 0)
            return 0;
         if (n == 1)
            return r[0];
         return (double)(int)((2.0 / n) * statistics::interquartileSum(r.data(), n));
      }
   }

   SolidWedges::SolidWedges(const Image& image, Log& log, bool debug)
      : _image(image), _log(log), _debug(debug), _meanRadius(0), _avgBondLength(0)
   {
   }

   bool SolidWedges::_radiusFinderPlotCallback(int x, int y, int, void* data)
   {
      CircleProbe& probe = *static_cast<CircleProbe*>(data);
      if (!inside(*probe.image, x, y) || pixel(*probe.image, x, y) != INK)
      {
         probe.leftInk = true;
         return false;
      }
      return true;
   }

   int SolidWedges::_radiusFinder(const Vec2d& p)
   {
      // Every circle around a point this far out leaves the picture.
      if (!convertible(p))
         return 3;
      const int cx = (int)p.x, cy = (int)p.y;
      for (int r = 2;; r++)
      {
         CircleProbe probe = { &_image, false };
         ImageDrawUtils::putCircle(cx, cy, r, 0, &probe, _radiusFinderPlotCallback);
         // Ends at the latest when the circle outgrows the picture.
         if (probe.leftInk)
            return r + 1;
      }
   }

   int SolidWedges::fetch(Skeleton& g, double avgBondLength)
   {
      int count = 0;
      if (g.getEdgesCount() != 0)
      {
         _avgBondLength = avgBondLength;
         _mask.assign((std::size_t)_image.getWidth() * _image.getHeight(), 0);

         SkeletonGraph& graph = g.getGraph();
         std::vector<int> radii;
         VertexIt vi, ve;
         for (boost::tie(vi, ve) = boost::vertices(graph); vi != ve; ++vi)
         {
            int r = _radiusFinder(g.getVertexPos(*vi));
            _radii[*vi] = r;
            radii.push_back(r);
         }
         std::sort(radii.begin(), radii.end());
         _meanRadius = interquartileMean(radii);

         // A bond's direction is the order in which the vectorizer traced
         // it, which says nothing about the drawing: a triangle widening
         // towards the begin vertex is a wedge as well, and is turned round
         // afterwards so that it begins at its narrow end.
         std::vector<EdgeStamp> turned;
         EdgeIt ei, ee;
         for (boost::tie(ei, ee) = boost::edges(graph); ei != ee; ++ei)
         {
            Edge e = *ei;
            bool asDrawn = _isSingleUp(g, e);
            if (!asDrawn && _isSingleUp(g, e, g.getBondEnd(e), g.getBondBegin(e)))
               turned.push_back(g.stampEdge(e));
            else if (!asDrawn)
               continue;
            g.setBondType(e, BT_SINGLE_UP);
            count++;
         }
         for (const EdgeStamp& t : turned)
            if (g.isLive(t))
               g.reverseEdge(t.edge);
         _radii.clear();
         _mask.clear();
      }
      _log.print(false, "Single-up bonds: %d", count);
      return count;
   }

   bool SolidWedges::_isSingleUp(Skeleton& g, Edge& edge)
   {
      return _isSingleUp(g, edge, g.getBondBegin(edge), g.getBondEnd(edge));
   }

   bool SolidWedges::_isSingleUp(Skeleton& g, Edge& edge, Vertex begin, Vertex end)
   {
      if (g.getBondType(edge) != BT_SINGLE)
         return false;

      std::map<Vertex, int>::const_iterator found = _radii.find(end);
      if (found == _radii.end() || _meanRadius <= 0 || found->second / _meanRadius < THICK_END_RATIO)
         return false;

      const Vec2d pb = g.getVertexPos(begin), pe = g.getVertexPos(end);
      if (Vec2d::distance(pb, pe) < MIN_LENGTH_SHARE * _avgBondLength)
         return false;
      if (!convertible(pb) || !convertible(pe))
         return false;

      Vec2d S, T;
      S.interpolate(pb, pe, END_INSET);
      T.interpolate(pe, pb, END_INSET);
      S.set((int)S.x, (int)S.y);
      T.set((int)T.x, (int)T.y);
      const Line line = Algebra::points2line(S, T);

      // The fill starts on a pixel of the picture or not at all.
      const int width = _image.getWidth(), height = _image.getHeight();
      if (!inside(_image, (int)S.x, (int)S.y))
         return false;

      // Region growing from S through ink within the reach of T that widens
      // with the distance from it; every pixel taken once, S too.
      std::vector<PixelPos> visited, border;
      double reach = 0;
      floodFill8(width, height, (int)S.x, (int)S.y, _mask,
                 [&](int x, int y) {
                    visited.push_back(PixelPos{ x, y });
                    const double dt = distance(PixelPos{ x, y }, T);
                    reach = std::sqrt(dt * dt + 1) + 0.21;
                 },
                 [&](int x, int y) {
                    return pixel(_image, x, y) != BACKGROUND && distance(PixelPos{ x, y }, T) <= reach;
                 });
      // A member with paper beside it lies on the region's border.
      for (const PixelPos& p : visited)
      {
         bool onBorder = false;
         for (int x = p.x - 1; x <= p.x + 1 && !onBorder; x++)
            for (int y = p.y - 1; y <= p.y + 1 && !onBorder; y++)
               onBorder = !(x == p.x && y == p.y) && x >= 0 && y >= 0 && x < width && y < height &&
                          pixel(_image, x, y) == BACKGROUND;
         if (onBorder)
            border.push_back(p);
      }

      // The border pixels nearest to the two ends along the line, on either
      // side of it.
      Vec2d sPlus, tPlus, sMinus, tMinus;
      double hsPlus = 0, htPlus = 0, hsMinus = 0, htMinus = 0;
      double bestSPlus = NO_POINT_YET, bestTPlus = NO_POINT_YET;
      double bestSMinus = NO_POINT_YET, bestTMinus = NO_POINT_YET;
      for (const PixelPos& p : border)
      {
         const double d = line.a * p.x + line.b * p.y + line.c;
         const double fs = absolute((int)(line.b * (S.x - p.x) - line.a * (S.y - p.y)));
         const double ft = absolute((int)(line.b * (T.x - p.x) - line.a * (T.y - p.y)));
         if (d >= 0)
         {
            if (fs < bestSPlus)
            {
               bestSPlus = fs;
               sPlus.set(p.x, p.y);
               hsPlus = d;
            }
            if (ft < bestTPlus)
            {
               bestTPlus = ft;
               tPlus.set(p.x, p.y);
               htPlus = d;
            }
         }
         else
         {
            if (fs < bestSMinus)
            {
               bestSMinus = fs;
               sMinus.set(p.x, p.y);
               hsMinus = -d;
            }
            if (ft < bestTMinus)
            {
               bestTMinus = ft;
               tMinus.set(p.x, p.y);
               htMinus = -d;
            }
         }
      }

      const Vec2d quad[4] = { sPlus, tPlus, tMinus, sMinus };
      double shoelace = 0;
      for (int k = 0; k < 4; k++)
      {
         const Vec2d& u = quad[k];
         const Vec2d& w = quad[(k + 1) % 4];
         shoelace += u.x * w.y - w.x * u.y;
      }
      const double area = absolute((int)shoelace) * 0.5;
      const double pixels = (double)visited.size();
      for (const PixelPos& p : visited)
         _mask[(std::size_t)p.x + (std::size_t)width * (std::size_t)p.y] = 0;

      const double inf = std::numeric_limits<double>::infinity();
      const double ws = hsMinus + hsPlus, wt = htMinus + htPlus;
      const double wMax = std::max(ws, wt), wMin = std::min(ws, wt);
      // A zero width at one end is an infinitely sharp wedge; no width at
      // either end is no wedge.
      const double ratio = wMin > 0 ? wMax / wMin : (wMax > 0 ? inf : 0);
      const double fill = area > 0 ? pixels / FILL_PIXEL_FACTOR / area : inf;

      double theta;
      try
      {
         Vec2d plusSide, minusSide;
         plusSide.diff(sPlus, tPlus);
         minusSide.diff(sMinus, tMinus);
         theta = Vec2d::angle(plusSide, minusSide);
      }
      catch (const Exception& ex)
      {
         theta = 0;
         if (_debug)
            _log.print(false, "Skipped exception: %s", ex.what());
      }

      return ratio >= WIDTH_RATIO && fill >= FILL_SHARE && theta >= MIN_OPENING_ANGLE;
   }
}
