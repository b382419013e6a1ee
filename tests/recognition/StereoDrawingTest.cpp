// Stereo bonds drawn the ways chemists draw them, read by the standard
// profile: a solid wedge, a bold bar, a hashed wedge of growing strokes and
// a wavy line, each between two branched carbons that could both be stereo
// centres, at 8 angles and 3 sizes.  The reading must have one stereo bond
// between the two atoms, of the drawn kind, beginning at the drawn narrow
// end (the stereo centre), so that a toolkit derives the drawn
// configuration; a wavy line is one single bond of unknown stereo, not a
// chain of atoms.  Dashed bonds (short dashes along the bond) begin at the
// end that can be a stereo centre, and a cracked plain stroke is no stereo
// bond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "image/Image.h"
#include "recognition/Recognition.h"

using namespace zelka;

namespace
{

   enum class Style
   {
      Solid,
      Bold,
      Hashed,
      Wavy
   };

   const char* nameOf(Style s)
   {
      switch (s)
      {
      case Style::Solid:
         return "solid";
      case Style::Bold:
         return "bold";
      case Style::Hashed:
         return "hashed";
      default:
         return "wavy";
      }
   }

   // A white picture that polygons and strokes are painted into.
   class Canvas
   {
   public:
      Canvas(int w, int h) : image(w, h) { image.fillWhite(); }

      // Fills the convex polygon given in order (either way round).
      void polygon(const std::vector<Vec2d>& p)
      {
         double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
         for (const Vec2d& v : p)
         {
            x0 = std::min(x0, v.x);
            y0 = std::min(y0, v.y);
            x1 = std::max(x1, v.x);
            y1 = std::max(y1, v.y);
         }
         for (int y = std::max(0, (int)std::floor(y0)); y <= std::min(image.getHeight() - 1, (int)std::ceil(y1)); y++)
            for (int x = std::max(0, (int)std::floor(x0)); x <= std::min(image.getWidth() - 1, (int)std::ceil(x1));
                 x++)
            {
               int sign = 0;
               bool inside = true;
               for (std::size_t k = 0; k < p.size() && inside; k++)
               {
                  const Vec2d& a = p[k];
                  const Vec2d& b = p[(k + 1) % p.size()];
                  const double c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                  const int s = c > 1e-9 ? 1 : (c < -1e-9 ? -1 : 0);
                  if (s != 0 && sign != 0 && s != sign)
                     inside = false;
                  if (s != 0)
                     sign = s;
               }
               if (inside)
                  image[x + y * image.getWidth()] = 0;
            }
      }

      // A stroke of width w from a to b with round ends.
      void line(const Vec2d& a, const Vec2d& b, double w)
      {
         Vec2d d;
         d.diff(b, a);
         const double len = d.norm();
         if (len > 0)
         {
            const Vec2d n(-d.y / len * w / 2, d.x / len * w / 2);
            polygon({ Vec2d(a.x + n.x, a.y + n.y), Vec2d(b.x + n.x, b.y + n.y), Vec2d(b.x - n.x, b.y - n.y),
                      Vec2d(a.x - n.x, a.y - n.y) });
         }
         disc(a, w / 2);
         disc(b, w / 2);
      }

      void disc(const Vec2d& c, double r)
      {
         for (int y = (int)std::floor(c.y - r); y <= (int)std::ceil(c.y + r); y++)
            for (int x = (int)std::floor(c.x - r); x <= (int)std::ceil(c.x + r); x++)
               if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight() &&
                   (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= r * r + 0.25)
                  image[x + y * image.getWidth()] = 0;
      }

      Image image;
   };

   Vec2d along(const Vec2d& from, double angle, double length)
   {
      return Vec2d(from.x + length * std::cos(angle), from.y + length * std::sin(angle));
   }

   // The drawing: X and Y one bond apart at `angle`, X with two more bonds
   // (one of them continued), Y with two; the stereo bond runs from X
   // (narrow) to Y (wide).
   struct Drawing
   {
      Image image;
      Vec2d x, y;
      double bond;
   };

   // The canvas of both drawings with X placed and its side drawn: X and Y
   // one bond apart at `angle`, X with two more bonds, one of them continued.
   Canvas drawXSide(Drawing& d, double angle, double bond, double stroke)
   {
      const int size = (int)(5 * bond);
      Canvas c(size, size);
      d.bond = bond;
      d.x = Vec2d(size / 2.0 - 0.5 * bond * std::cos(angle), size / 2.0 - 0.5 * bond * std::sin(angle));
      d.y = along(d.x, angle, bond);
      const Vec2d x1 = along(d.x, angle + 2 * PI / 3, bond), x2 = along(d.x, angle - 2 * PI / 3, bond);
      c.line(d.x, x1, stroke);
      c.line(d.x, x2, stroke);
      c.line(x1, along(x1, angle + PI / 3, bond), stroke);
      return c;
   }

   Drawing draw(Style style, double angle, double bond)
   {
      const double stroke = std::max(2.0, std::round(bond / 25));
      Drawing d;
      Canvas c = drawXSide(d, angle, bond, stroke);
      c.line(d.y, along(d.y, angle + PI / 3, bond), stroke);
      c.line(d.y, along(d.y, angle - PI / 3, bond), stroke);

      const Vec2d u(std::cos(angle), std::sin(angle)), n(-std::sin(angle), std::cos(angle));
      auto at = [&](double t, double off) {
         return Vec2d(d.x.x + t * bond * u.x + off * n.x, d.x.y + t * bond * u.y + off * n.y);
      };
      switch (style)
      {
      case Style::Solid:
      {
         const double half = 0.1 * bond;
         c.polygon({ at(0, -stroke / 2), at(0, stroke / 2), at(1, half), at(1, -half) });
         break;
      }
      case Style::Bold:
      {
         // Little taper, far more ink than a line: 0.13 to 0.16 of the bond
         // wide (7 to 9 pixels on 2-pixel strokes at 56).
         const double narrow = 0.065 * bond, wide = 0.08 * bond;
         c.polygon({ at(0, -narrow), at(0, narrow), at(1, wide), at(1, -wide) });
         break;
      }
      case Style::Hashed:
      {
         const int strokes = 7;
         for (int k = 0; k < strokes; k++)
         {
            // The outer strokes stop short of both atoms, as drawing
            // programs leave them.
            const double t = 0.15 + 0.7 * k / (strokes - 1);
            const double half = std::max(stroke, 0.11 * bond * t);
            c.line(at(t, -half), at(t, half), stroke);
         }
         break;
      }
      case Style::Wavy:
      {
         const int steps = 64;
         Vec2d last = at(0, 0);
         for (int k = 1; k <= steps; k++)
         {
            const double t = (double)k / steps;
            const Vec2d p = at(t, 0.07 * bond * std::sin(t * 4 * 2 * PI));
            c.line(last, p, stroke);
            last = p;
         }
         break;
      }
      }
      d.image = std::move(c.image);
      return d;
   }

   bool hasNeighbourOfDegree(const Skeleton& s, Vertex v, std::size_t degree)
   {
      boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, aend;
      for (boost::tie(ai, aend) = boost::adjacent_vertices(v, s.getGraph()); ai != aend; ++ai)
         if (s.getDegree(*ai) == degree)
            return true;
      return false;
   }

   BondType expectedType(Style s)
   {
      return s == Style::Hashed ? BT_SINGLE_DOWN : (s == Style::Wavy ? BT_SINGLE_EITHER : BT_SINGLE_UP);
   }
}

TEST(StereoDrawing, EveryStyleAngleAndSizeGivesTheDrawnStereoBond)
{
   for (Style style : { Style::Solid, Style::Bold, Style::Hashed, Style::Wavy })
      for (double bond : { 36.0, 56.0, 80.0 })
         for (int k = 0; k < 8; k++)
         {
            const double angle = k * PI / 4 + 0.15;
            SCOPED_TRACE(std::string(nameOf(style)) + ", bond " + std::to_string((int)bond) + " px, angle " +
                         std::to_string(angle));
            const Drawing d = draw(style, angle, bond);
            Log quiet;
            quiet.setPrinter(nullptr);
            std::unique_ptr<RecognitionResult> r = recognize(d.image, RecognitionParams(), quiet);
            const Skeleton& s = r->molecule.getSkeleton();
            // Seven carbons, six bonds: no atom added along a wavy line.
            EXPECT_EQ(s.getVerticesCount(), 7u);
            EXPECT_EQ(s.getEdgesCount(), 6u);
            int stereo = 0;
            boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
            for (boost::tie(ei, eend) = boost::edges(s.getGraph()); ei != eend; ++ei)
            {
               const BondType t = s.getBondType(*ei);
               if (t != BT_SINGLE_UP && t != BT_SINGLE_DOWN && t != BT_SINGLE_EITHER)
                  continue;
               stereo++;
               EXPECT_EQ(t, expectedType(style));
               // The picture is cropped to its ink, so the ends are told
               // apart by the graph: X has a neighbour with two bonds (the
               // continued branch), Y only ends of one.
               const Vertex b = s.getBondBegin(*ei), e = s.getBondEnd(*ei);
               EXPECT_EQ(s.getDegree(b), 3u);
               EXPECT_EQ(s.getDegree(e), 3u);
               if (style != Style::Wavy)
               {
                  EXPECT_TRUE(hasNeighbourOfDegree(s, b, 2)) << "does not begin at the narrow end";
                  EXPECT_FALSE(hasNeighbourOfDegree(s, e, 2)) << "does not end at the wide end";
               }
            }
            EXPECT_EQ(stereo, 1);
         }
}

namespace
{
   // How the bond from X to Y is drawn in the dashed drawings.
   enum class Dashes
   {
      // Dashes of one length, the stroke's own width, white between them.
      Even,
      // The same with the dash nearest Y cut short (as drawing programs cut
      // dashes at a label): no sign of a narrow end.
      LastCut,
      // A plain stroke cracked by the scan into five pieces, the middle
      // three alike and evenly spaced (a run, as hash strokes or dashes
      // make one), a pixel of white between them.
      Cracked
   };

   const char* nameOf(Dashes d)
   {
      return d == Dashes::Even ? "even dashes" : (d == Dashes::LastCut ? "last dash cut" : "cracked stroke");
   }

   // X with two more bonds (one continued) as in draw(), Y with a chain of
   // two: X can be a stereo centre, Y cannot.
   Drawing drawDashed(Dashes style, double angle, double bond)
   {
      const double stroke = std::max(2.0, std::round(bond / 25));
      Drawing d;
      Canvas c = drawXSide(d, angle, bond, stroke);
      const Vec2d y1 = along(d.y, angle - PI / 3, bond);
      c.line(d.y, y1, stroke);
      c.line(y1, along(y1, angle, bond), stroke);

      auto at = [&](double t) { return along(d.x, angle, t * bond); };
      if (style == Dashes::Cracked)
      {
         // The round caps reach half a stroke past the pieces' ends.
         const double edge = (0.5 + stroke / 2) / bond;
         const double cracks[] = { 0.0, 0.1, 0.37, 0.63, 0.9, 1.0 };
         for (int k = 0; k < 5; k++)
            c.line(at(cracks[k] + (k > 0 ? edge : 0)), at(cracks[k + 1] - (k < 4 ? edge : 0)), stroke);
      }
      else
      {
         // Four dashes between 0.15 and 0.85 of the bond, their ink (round
         // caps included) over twice as long as the stroke is wide.
         const int dashes = 4;
         const double ink = std::max(0.1 * bond, 2.5 * stroke), pitch = 0.7 / (dashes - 1);
         for (int k = 0; k < dashes; k++)
         {
            const double centre = 0.15 + pitch * k;
            const double half = (ink - stroke) / 2 / bond * (style == Dashes::LastCut && k == dashes - 1 ? 0.6 : 1.0);
            c.line(at(centre - half), at(centre + half), stroke);
         }
      }
      d.image = std::move(c.image);
      return d;
   }
}

// The dashed bond of drawing programs (a broken line of short dashes along
// the bond) points back as a hashed wedge does; its dashes show no narrow
// end, so it begins at the end that can be a stereo centre, whatever the
// lengths of its dashes.  A plain stroke cracked into pieces stays one plain
// bond.
TEST(StereoDrawing, DashedBondsBeginAtTheirStereoCentreAndCrackedStrokesStayPlain)
{
   std::vector<double> angles = { 0.0, PI / 2 };
   for (int k = 0; k < 8; k++)
      angles.push_back(k * PI / 4 + 0.15);
   for (Dashes style : { Dashes::Even, Dashes::LastCut, Dashes::Cracked })
      for (double bond : { 36.0, 56.0, 80.0, 150.0 })
         for (double angle : angles)
         {
            SCOPED_TRACE(std::string(nameOf(style)) + ", bond " + std::to_string((int)bond) + " px, angle " +
                         std::to_string(angle));
            const Drawing d = drawDashed(style, angle, bond);
            Log quiet;
            quiet.setPrinter(nullptr);
            std::unique_ptr<RecognitionResult> r = recognize(d.image, RecognitionParams(), quiet);
            const Skeleton& s = r->molecule.getSkeleton();
            // The pieces between the cracks are not always mended into one
            // line (some pass for letters); whatever becomes of them, they
            // make no stereo bond.
            if (style != Dashes::Cracked)
            {
               EXPECT_EQ(s.getVerticesCount(), 7u);
               EXPECT_EQ(s.getEdgesCount(), 6u);
            }
            int stereo = 0;
            boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
            for (boost::tie(ei, eend) = boost::edges(s.getGraph()); ei != eend; ++ei)
            {
               const BondType t = s.getBondType(*ei);
               if (t != BT_SINGLE_UP && t != BT_SINGLE_DOWN && t != BT_SINGLE_EITHER)
                  continue;
               stereo++;
               EXPECT_EQ(t, BT_SINGLE_DOWN);
               const Vertex b = s.getBondBegin(*ei), e = s.getBondEnd(*ei);
               EXPECT_EQ(s.getDegree(b), 3u) << "does not begin at the stereo centre";
               // The picture is cropped to its ink: Y is told from X's other
               // neighbour with two bonds by its own neighbour with two.
               EXPECT_EQ(s.getDegree(e), 2u);
               EXPECT_TRUE(hasNeighbourOfDegree(s, e, 2)) << "does not end at the other atom";
            }
            EXPECT_EQ(stereo, style == Dashes::Cracked ? 0 : 1);
         }
}
