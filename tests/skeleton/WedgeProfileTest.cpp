/*
 * WedgeProfileTest.cpp — solid wedges told from lines by the widths of
 * their ink (WedgeProfile): tapered triangles either way round and at
 * several angles, bold bars, and what must stay a line (a plain or heavier
 * stroke, one line of a double bond, a dashed line).  Pictures are quads
 * filled in code on 2-pixel strokes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/Log.h"
#include "image/Image.h"
#include "skeleton/Skeleton.h"
#include "skeleton/WedgeProfile.h"

using namespace zelka;

namespace
{
   const double STROKE = 2.0;

   // Fills the quad whose ends are a and b, half as wide as given at each
   // end (across the line a-b), from t0 to t1 of its length.
   void quad(Image& img, const Vec2d& a, const Vec2d& b, double widthA, double widthB, double t0 = 0, double t1 = 1)
   {
      const double len = Vec2d::distance(a, b);
      const Vec2d u((b.x - a.x) / len, (b.y - a.y) / len);
      for (int y = 0; y < img.getHeight(); y++)
         for (int x = 0; x < img.getWidth(); x++)
         {
            const double along = (x - a.x) * u.x + (y - a.y) * u.y;
            const double across = -(x - a.x) * u.y + (y - a.y) * u.x;
            const double t = along / len;
            if (t < t0 || t > t1)
               continue;
            if (std::fabs(across) <= 0.5 * (widthA + (widthB - widthA) * t))
               img[x + y * img.getWidth()] = 0;
         }
   }

   struct Shape
   {
      const char* name;
      // Widths at a and b; a double bond adds a second line 5 pixels
      // beside; a dashed line leaves gaps.
      double widthA, widthB;
      bool doubleLine, dashed;
      bool wedge, wideAtB, tapered;
   };
}

TEST(WedgeProfile, WidthsTellWedgesFromLines)
{
   const Shape shapes[] = {
      { "plain line", STROKE, STROKE, false, false, false, false, false },
      { "heavier line, 1.5 strokes", 1.5 * STROKE, 1.5 * STROKE, false, false, false, false, false },
      { "one line of a double bond", STROKE, STROKE, true, false, false, false, false },
      { "dashed line as wide as a bar", 8, 8, false, true, false, false, false },
      { "triangle widening to b", STROKE, 12, false, false, true, true, true },
      { "triangle widening to a", 12, STROKE, false, false, true, false, true },
      { "bold bar, 7 to 9 pixels", 7, 9, false, false, true, true, false },
      { "bold bar, 9 to 7 pixels", 9, 7, false, false, true, false, false },
   };
   for (const Shape& s : shapes)
      for (double angle : { 0.0, PI / 6, PI / 2, 3 * PI / 4, 4.0 })
      {
         SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(angle));
         Image img(120, 120);
         img.fillWhite();
         const Vec2d a(60.5 - 27 * std::cos(angle), 60.5 - 27 * std::sin(angle));
         const Vec2d b(60.5 + 27 * std::cos(angle), 60.5 + 27 * std::sin(angle));
         if (s.dashed)
            for (int k = 0; k < 6; k++)
               quad(img, a, b, s.widthA, s.widthB, k / 6.0, k / 6.0 + 0.1);
         else
            quad(img, a, b, s.widthA, s.widthB);
         if (s.doubleLine)
         {
            const Vec2d off(-5 * std::sin(angle), 5 * std::cos(angle));
            quad(img, Vec2d(a.x + off.x, a.y + off.y), Vec2d(b.x + off.x, b.y + off.y), STROKE, STROKE);
         }
         WedgeProfile profile(img);
         bool wideAtB = !s.wideAtB, tapered = !s.tapered;
         const bool wedge = profile.isWedge(profile.measure(a, b), STROKE, &wideAtB, &tapered);
         EXPECT_EQ(s.wedge, wedge);
         if (s.wedge && wedge)
         {
            EXPECT_EQ(s.tapered, tapered);
            // A bar's wide end is only a guess.
            if (s.tapered)
            {
               EXPECT_EQ(s.wideAtB, wideAtB);
            }
         }
      }
}

// In a skeleton: a found wedge begins at its narrow end and is listed as
// drawn when it tapers; a bar is marked but not listed; a line is left; a
// wedge of the triangle test whose ink is a line's becomes single again.
TEST(WedgeProfile, FetchMarksTurnsAndListsWedges)
{
   Image img(200, 120);
   img.fillWhite();
   // Centres between pixel rows, so that a 2-pixel stroke covers two rows.
   const Vec2d t1(20, 20.5), t2(80, 20.5), b1(20, 60.5), b2(80, 60.5), l1(20, 100.5), l2(80, 100.5),
      m1(120, 20.5), m2(180, 20.5);
   quad(img, t1, t2, 12, STROKE);
   quad(img, b1, b2, 8, 8);
   quad(img, l1, l2, STROKE, STROKE);
   quad(img, m1, m2, STROKE, STROKE);
   Skeleton g;
   const Edge triangle = g.addBond(t1, t2, BT_SINGLE);
   g.addBond(b1, b2, BT_SINGLE);
   const Edge line = g.addBond(l1, l2, BT_SINGLE);
   const Edge falseWedge = g.addBond(m1, m2, BT_SINGLE_UP);
   (void)triangle;
   Log quiet;
   quiet.setPrinter(nullptr);
   DrawnWedges drawn;

   EXPECT_EQ(2, WedgeProfile(img).fetch(g, STROKE, 60, quiet, &drawn));

   EXPECT_EQ(BT_SINGLE, g.getBondType(line));
   EXPECT_EQ(BT_SINGLE, g.getBondType(falseWedge));
   int wedges = 0;
   boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
   for (boost::tie(ei, eend) = boost::edges(g.getGraph()); ei != eend; ++ei)
   {
      if (g.getBondType(*ei) != BT_SINGLE_UP)
         continue;
      wedges++;
      const Vec2d begin = g.getVertexPos(g.getBondBegin(*ei));
      if (begin.y < 40)
      {
         EXPECT_EQ(t2.x, begin.x) << "the triangle begins at its narrow end";
      }
   }
   EXPECT_EQ(2, wedges);
   ASSERT_EQ(1u, drawn.size());
   EXPECT_EQ(t2.x, drawn[0].narrow.x);
   EXPECT_EQ(t1.x, drawn[0].wide.x);

   // Without a stroke width nothing is measured.
   Skeleton h;
   h.addBond(t1, t2, BT_SINGLE);
   EXPECT_EQ(0, WedgeProfile(img).fetch(h, 0, 60, quiet));
}
