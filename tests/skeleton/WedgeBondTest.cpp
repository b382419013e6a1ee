/*
 * WedgeBondTest.cpp — hashed wedges from rows of strokes (HashedWedges) and
 * solid wedges from filled triangles (SolidWedges).  Their orientation at
 * stereo centres is tests/chem/StereoCentersTest.cpp.
 *
 * Pictures are drawn in code: strokes are 5 x 5 diagonals, "atoms" at the
 * ends of a hashed wedge are plus signs (which fail the slanted-stroke
 * test), triangles are filled pixel by pixel.  No session is current: both
 * stages read nothing from one (any read would throw LogicException) and
 * write to a log of the test's own.  The fixture's store owns every segment
 * a test makes; the queue handed to the stage only points at them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SkeletonTestSupport.h"
#include "core/Log.h"
#include "api/SessionManager.h"
#include "image/Image.h"
#include "image/ImageDrawUtils.h"
#include "segmentation/Segment.h"
#include "segmentation/SegmentStore.h"
#include "segmentation/Segmentator.h"
#include "skeleton/HashedWedges.h"
#include "skeleton/SolidWedges.h"

namespace zelka
{
   // Reaches the private steps of the two stages.
   class HashedWedgesTester
   {
   public:
      typedef HashedWedges::SegCenter SegCenter;
      static bool pointsCompare(const SegCenter& a, const SegCenter& b) { return HashedWedges::_pointsCompare(a, b); }
   };

   class SolidWedgesTester
   {
   public:
      static int radiusFinder(SolidWedges& w, const Vec2d& p) { return w._radiusFinder(p); }
   };
}

using namespace zelka;
using zelka_test::describe;
using zelka_test::edgeList;
using zelka_test::logLines;

namespace
{
   class WedgeBondTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_EQ(nullptr, SessionManager::current());
         log.setPrinter(zelka_test::keepLogLine);
         logLines().clear();
      }
      // Replaces the queue by the components of `img`, which the store
      // keeps.
      void segmentate(const Image& img)
      {
         std::vector<std::unique_ptr<Segment> > found;
         Segmentator::segmentate(img, found);
         segments.clear();
         store.addAll(found, segments);
      }

      // The number after `prefix` in the first log line holding it, or -1.
      static int loggedCount(const std::string& prefix)
      {
         for (const std::string& line : logLines())
         {
            std::size_t at = line.find(prefix);
            if (at != std::string::npos)
               return std::atoi(line.c_str() + at + prefix.size());
         }
         return -1;
      }

      static bool logged(const std::string& text)
      {
         for (const std::string& line : logLines())
            if (line.find(text) != std::string::npos)
               return true;
         return false;
      }

      SegmentStore store;
      std::deque<Segment*> segments;
      Log log;
   };

   // A "\" stroke of five pixels whose box starts at (x, y); its segment's
   // centre is (x + 2, y + 2).
   void drawStroke(Image& img, int x, int y)
   {
      for (int t = 0; t < 5; t++)
         img.getByte(x + t, y + t) = 0;
   }

   // A plus sign with arms of `arm` pixels around (cx, cy).
   void drawPlus(Image& img, int cx, int cy, int arm)
   {
      ImageDrawUtils::putLineSegment(img, Vec2d(cx - arm, cy), Vec2d(cx + arm, cy), 0);
      ImageDrawUtils::putLineSegment(img, Vec2d(cx, cy - arm), Vec2d(cx, cy + arm), 0);
   }

   double cross(const Vec2d& o, const Vec2d& a, const Vec2d& b)
   {
      return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
   }

   void fillTriangle(Image& img, const Vec2d& a, const Vec2d& b, const Vec2d& c, unsigned char colour = 0)
   {
      for (int y = 0; y < img.getHeight(); y++)
         for (int x = 0; x < img.getWidth(); x++)
         {
            Vec2d p(x, y);
            double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
            bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(neg && pos))
               img.getByte(x, y) = colour;
         }
   }

   void fillRect(Image& img, int x0, int y0, int x1, int y1)
   {
      for (int y = y0; y <= y1; y++)
         for (int x = x0; x <= x1; x++)
            img.getByte(x, y) = 0;
   }

   // An all-ink picture of w x h.
   void fillInk(Image& img, int w, int h)
   {
      img.init(w, h);
      for (int i = 0; i < w * h; i++)
         img[i] = 0;
   }

   bool near(const Vec2d& a, const Vec2d& b)
   {
      return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
   }
}

// ---------------------------------------------------------------------------
// Hashed wedges

TEST_F(WedgeBondTest, TenStrokesMakeOneHashedWedgeReachingTheAtomsBeyond)
{
   Image img(110, 40);
   for (int k = 0; k < 10; k++)
      drawStroke(img, 20 + 6 * k, 15);
   drawPlus(img, 5, 17, 10);
   drawPlus(img, 90, 17, 10);
   segmentate(img);
   ASSERT_EQ(12u, segments.size());
   std::vector<Segment*> pluses, strokes;
   for (Segment* s : segments)
      (s->getWidth() > 5 ? pluses : strokes).push_back(s);
   ASSERT_EQ(2u, pluses.size());

   Skeleton g;
   HashedWedges w(segments, img, log);
   EXPECT_EQ(1, w.fetch(g));

   // From the last stroke in sort order (the leftmost, centre (22, 17)) to
   // the first (the rightmost, (76, 17)), each end carried across the gap
   // onto the plus beside it.
   ASSERT_EQ(1u, g.getEdgesCount());
   Edge e = edgeList(g)[0];
   EXPECT_EQ(BT_SINGLE_DOWN, g.getBondType(e));
   EXPECT_TRUE(near(Vec2d(15, 17), g.getVertexPos(g.getBondBegin(e)))) << describe(g);
   EXPECT_TRUE(near(Vec2d(80, 17), g.getVertexPos(g.getBondEnd(e)))) << describe(g);
   EXPECT_DOUBLE_EQ(65, g.getAvgBondLength());

   EXPECT_EQ(pluses, std::vector<Segment*>(segments.begin(), segments.end()));
   // The strokes left the queue only: their owner still holds them as they
   // were (boxes from x = 20, 6 apart).
   EXPECT_EQ(12u, store.size());
   ASSERT_EQ(10u, strokes.size());
   for (std::size_t k = 0; k < strokes.size(); k++)
   {
      SCOPED_TRACE(testing::Message() << "stroke " << k);
      EXPECT_EQ(20 + 6 * (int)k, strokes[k]->getX());
      EXPECT_EQ(15, strokes[k]->getY());
      EXPECT_EQ(5, strokes[k]->getWidth());
      EXPECT_EQ(5, strokes[k]->getHeight());
      EXPECT_EQ(0, strokes[k]->getByte(2, 2));
      EXPECT_EQ(255, strokes[k]->getByte(4, 0));
   }
   EXPECT_EQ(1, loggedCount("Single-down bonds found: "));
}

// Oriented by stroke length (the standard profile), a run of growing
// strokes begins at its short ones, whichever way the run grows, and is
// listed as drawn; a run of even strokes keeps the stroke order's direction
// (last to first) and is not listed.
TEST_F(WedgeBondTest, GrowingStrokesBeginAtTheNarrowEnd)
{
   struct Case
   {
      const char* name;
      int lengths[5];
      bool narrowLeft;
      bool listed;
   };
   const Case cases[] = {
      { "growing to the right", { 3, 5, 7, 9, 11 }, true, true },
      { "growing to the left", { 11, 9, 7, 5, 3 }, false, true },
      { "even strokes", { 7, 7, 7, 7, 7 }, true, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Image img(100, 40);
      for (int k = 0; k < 5; k++)
      {
         // A "\" of n pixels centred on (20 + 12 k, 20).
         const int n = c.lengths[k], x = 20 + 12 * k - (n - 1) / 2, y = 20 - (n - 1) / 2;
         for (int t = 0; t < n; t++)
            img.getByte(x + t, y + t) = 0;
      }
      segmentate(img);
      Skeleton g;
      DrawnWedges drawn;
      HashedWedges w(segments, img, log);
      w.setOrientByStrokeLength(true, &drawn);
      ASSERT_EQ(1, w.fetch(g));
      const Edge e = edgeList(g)[0];
      const Vec2d begin = g.getVertexPos(g.getBondBegin(e)), end = g.getVertexPos(g.getBondEnd(e));
      EXPECT_EQ(c.narrowLeft, begin.x < end.x) << describe(g);
      ASSERT_EQ(c.listed ? 1u : 0u, drawn.size());
      if (c.listed)
      {
         EXPECT_TRUE(near(begin, drawn[0].narrow));
         EXPECT_TRUE(near(end, drawn[0].wide));
      }
   }
}

TEST_F(WedgeBondTest, TooFewOrTooSparseStrokesMakeNothing)
{
   struct Case
   {
      const char* name;
      int strokes;
      int spacing;
   };
   const Case cases[] = {
      { "two strokes", 2, 6 },
      { "strokes 50 pixels apart", 4, 50 },
      { "no strokes", 0, 6 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      logLines().clear();
      Image img(240, 40);
      for (int k = 0; k < c.strokes; k++)
         drawStroke(img, 10 + c.spacing * k, 15);
      // Ink that is no stroke: a plus and a solid block.
      drawPlus(img, 220, 20, 8);
      fillRect(img, 200, 2, 206, 8);
      segmentate(img);
      const std::size_t before = segments.size();

      Skeleton g;
      HashedWedges w(segments, img, log);
      EXPECT_EQ(0, w.fetch(g));
      EXPECT_EQ(0u, g.getEdgesCount());
      EXPECT_EQ(before, segments.size());
      EXPECT_EQ(0, loggedCount("Single-down bonds found: "));
   }
}

// Seven strokes listed right to left with gaps 6, 6, 6, 20, 20, 20: the
// first group splits into two runs; the first run (four strokes) is a bond,
// the second starts at a used stroke and makes nothing; the three strokes
// left form a group of their own and a second bond.
TEST_F(WedgeBondTest, SevenStrokeRunSplitsIntoTwoBonds)
{
   const int centres[] = { 150, 144, 138, 132, 112, 92, 72 };
   Image img(160, 40);
   for (int x : centres)
      drawStroke(img, x - 2, 15);
   segmentate(img);
   ASSERT_EQ(7u, segments.size());
   std::deque<Segment*> rightToLeft(segments.rbegin(), segments.rend());
   segments.swap(rightToLeft);

   Skeleton g;
   HashedWedges w(segments, img, log);
   EXPECT_EQ(2, w.fetch(g));

   ASSERT_EQ(2u, g.getEdgesCount()) << describe(g);
   std::vector<Edge> es = edgeList(g);
   // Nothing lies beyond the right end; the left end of the first bond
   // finds no ink before the ray ends.
   EXPECT_TRUE(near(Vec2d(132, 17), g.getVertexPos(g.getBondBegin(es[0])))) << describe(g);
   EXPECT_TRUE(near(Vec2d(150, 17), g.getVertexPos(g.getBondEnd(es[0])))) << describe(g);
   // The second bond's right end is carried onto the stroke at 132.
   EXPECT_TRUE(near(Vec2d(72, 17), g.getVertexPos(g.getBondBegin(es[1])))) << describe(g);
   EXPECT_TRUE(near(Vec2d(132, 17), g.getVertexPos(g.getBondEnd(es[1])))) << describe(g);
   for (const Edge& e : es)
      EXPECT_EQ(BT_SINGLE_DOWN, g.getBondType(e));
   EXPECT_TRUE(segments.empty());
   EXPECT_EQ(2, loggedCount("Single-down bonds found: "));
}

// Strokes slanted the other way ("/" against "\") never pair.
TEST_F(WedgeBondTest, OppositeSlantsDoNotPair)
{
   Image img(100, 40);
   for (int k = 0; k < 3; k++)
      drawStroke(img, 10 + 6 * k, 15);
   for (int k = 0; k < 3; k++)
      for (int t = 0; t < 5; t++)
         img.getByte(50 + 6 * k + t, 19 - t) = 0;
   segmentate(img);
   ASSERT_EQ(6u, segments.size());

   Skeleton g;
   HashedWedges w(segments, img, log);
   EXPECT_EQ(2, w.fetch(g));
   // Two bonds of three strokes each, never one across both slants.
   for (const Edge& e : edgeList(g))
      EXPECT_LT(Vec2d::distance(g.getVertexPos(g.getBondBegin(e)), g.getVertexPos(g.getBondEnd(e))), 30)
         << describe(g);
}

// The strokes of a rendered hashed wedge (positions and sizes taken from a
// drawing at 400 x 300), 3 to 4 pixels apart and drifting to the right as
// they go down: neighbours are too close for the stroke order to decide,
// strokes further apart are ordered.  The sort must still put them bottom
// to top, or the gaps jump and the wedge falls apart into pieces that no
// longer reach its stereo centre.
TEST_F(WedgeBondTest, DenseHashedWedgeStaysOneBond)
{
   const int strokes[][4] = {
      { 133, 0, 10, 3 }, { 134, 3, 9, 3 }, { 135, 7, 9, 3 }, { 136, 10, 8, 3 }, { 137, 14, 8, 2 },
      { 138, 17, 7, 3 }, { 138, 20, 7, 3 }, { 139, 24, 7, 2 }, { 140, 27, 6, 3 }, { 141, 31, 6, 2 },
      { 142, 34, 5, 2 }, { 143, 38, 4, 2 }, { 144, 41, 4, 2 }, { 145, 44, 3, 2 }, { 146, 48, 3, 2 },
      { 146, 51, 3, 2 }, { 147, 55, 2, 1 }, { 148, 58, 2, 1 }, { 149, 62, 1, 1 },
   };
   Image img(170, 70);
   for (const auto& r : strokes)
   {
      Segment* s = store.add(std::unique_ptr<Segment>(new Segment()));
      fillInk(*s, r[2], r[3]);
      s->getX() = r[0];
      s->getY() = r[1];
      segments.push_back(s);
      fillRect(img, r[0], r[1], r[0] + r[2] - 1, r[1] + r[3] - 1);
   }

   Skeleton g;
   HashedWedges w(segments, img, log);
   EXPECT_EQ(1, w.fetch(g));

   ASSERT_EQ(1u, g.getEdgesCount()) << describe(g);
   Edge e = edgeList(g)[0];
   // The two top strokes (centres (138, 1) and (138, 4)) are unordered, so
   // either may be last.
   Vec2d begin = g.getVertexPos(g.getBondBegin(e));
   EXPECT_TRUE(near(Vec2d(138, 1), begin) || near(Vec2d(138, 4), begin)) << describe(g);
   EXPECT_TRUE(near(Vec2d(149, 62), g.getVertexPos(g.getBondEnd(e)))) << describe(g);
   // Every stroke belongs to the one run.
   EXPECT_TRUE(segments.empty());
}

TEST_F(WedgeBondTest, StrokeOrderRunsRightToLeftThenBottomToTop)
{
   struct Case
   {
      Vec2d a, b;
      bool aFirst, bFirst;
   };
   const Case cases[] = {
      { Vec2d(20, 0), Vec2d(10, 0), true, false },    // right of b
      { Vec2d(14, 0), Vec2d(10, 50), true, false },   // |dx| = 4 decides
      { Vec2d(13, 10), Vec2d(10, 0), true, false },   // same column, lower
      { Vec2d(13, 3), Vec2d(10, 0), false, false },   // nearly coincident
      { Vec2d(10.9, 3.9), Vec2d(10, 0), false, false }, // differences truncated
      { Vec2d(10, 20), Vec2d(10, 20), false, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "a (" << c.a.x << ", " << c.a.y << ") b (" << c.b.x << ", " << c.b.y << ")");
      HashedWedges::SegCenter a, b;
      a.center = c.a;
      b.center = c.b;
      EXPECT_EQ(c.aFirst, HashedWedgesTester::pointsCompare(a, b));
      EXPECT_EQ(c.bFirst, HashedWedgesTester::pointsCompare(b, a));
   }
}

// ---------------------------------------------------------------------------
// Solid wedges

namespace
{
   // Three short bonds on white background: six vertices of ink radius 3
   // that keep the mean radius at 3.
   void addThinBonds(Skeleton& g)
   {
      g.addBond(Vec2d(5, 5), Vec2d(40, 5), BT_SINGLE);
      g.addBond(Vec2d(60, 90), Vec2d(110, 90), BT_SINGLE);
      g.addBond(Vec2d(5, 95), Vec2d(40, 95), BT_SINGLE);
   }
}

// The traced direction of a bond is arbitrary: the triangle is a wedge either
// way, and afterwards the bond begins at its narrow end.
TEST_F(WedgeBondTest, FilledTriangleIsFoundWhicheverWayTheBondRuns)
{
   Image img(120, 100);
   fillTriangle(img, Vec2d(20, 50), Vec2d(100, 30), Vec2d(100, 70));

   struct Case
   {
      const char* name;
      Vec2d begin, end;
   };
   const Case cases[] = {
      { "narrow to wide", Vec2d(22, 50), Vec2d(92, 50) },
      { "wide to narrow", Vec2d(92, 50), Vec2d(22, 50) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      logLines().clear();
      Skeleton g;
      g.addBond(c.begin, c.end, BT_SINGLE);
      addThinBonds(g);
      SolidWedges w(img, log, false);

      EXPECT_EQ(1, w.fetch(g, 70.0));
      int wedges = 0;
      for (const Edge& e : edgeList(g))
      {
         if (g.getBondType(e) != BT_SINGLE_UP)
         {
            EXPECT_EQ(BT_SINGLE, g.getBondType(e));
            continue;
         }
         wedges++;
         EXPECT_DOUBLE_EQ(22, g.getVertexPos(g.getBondBegin(e)).x) << describe(g);
         EXPECT_DOUBLE_EQ(92, g.getVertexPos(g.getBondEnd(e)).x) << describe(g);
      }
      EXPECT_EQ(1, wedges);
      EXPECT_EQ(1, loggedCount("Single-up bonds: "));
   }
}

// Both pass the thick-end test at the end vertex; the thick line fails the
// width ratio, the triangle that is hollow but for its wide end the fill.
TEST_F(WedgeBondTest, ThickLineAndHollowTriangleAreNoWedges)
{
   Image thick(120, 100);
   fillRect(thick, 20, 40, 100, 60);
   Image hollow(120, 100);
   fillTriangle(hollow, Vec2d(20, 50), Vec2d(100, 30), Vec2d(100, 70));
   fillTriangle(hollow, Vec2d(28, 50), Vec2d(80, 37), Vec2d(80, 63), 255);

   struct Case
   {
      const char* name;
      Image& img;
   };
   const Case cases[] = { { "thick line", thick }, { "hollow triangle", hollow } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Skeleton g;
      Edge bond = g.addBond(Vec2d(22, 50), Vec2d(92, 50), BT_SINGLE);
      addThinBonds(g);
      SolidWedges w(c.img, log, false);
      EXPECT_GE(SolidWedgesTester::radiusFinder(w, Vec2d(92, 50)), 5);

      EXPECT_EQ(0, w.fetch(g, 70.0));
      EXPECT_EQ(BT_SINGLE, g.getBondType(bond));
   }
}

TEST_F(WedgeBondTest, InkRadiusStopsAtTheInkOrThePictureEdge)
{
   Image img(40, 40);
   fillRect(img, 0, 0, 39, 39);
   for (int y = 0; y < 40; y++)
      img.getByte(30, y) = 255;
   SolidWedges w(img, log, false);
   struct Case
   {
      Vec2d p;
      int radius;
   };
   const Case cases[] = {
      { Vec2d(20, 20), 11 },       // the white column at x = 30
      { Vec2d(20.9, 20.9), 11 },   // truncated to (20, 20)
      { Vec2d(5, 15), 7 },         // the left edge of the picture
      { Vec2d(30, 10), 3 },        // on white
      { Vec2d(-50, 10), 3 },       // outside the picture
      { Vec2d(1e300, 10), 3 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
      EXPECT_EQ(c.radius, SolidWedgesTester::radiusFinder(w, c.p));
   }
}

// No bond: the length is not used (NaN here) and nothing changes; only the
// log line is written.
TEST_F(WedgeBondTest, SingleUpWithoutBondsOnlyLogs)
{
   Image img(50, 50);
   Skeleton empty;
   empty.addVertex(Vec2d(10, 10));
   SolidWedges w(img, log, false);
   EXPECT_EQ(0, w.fetch(empty, std::numeric_limits<double>::quiet_NaN()));
   EXPECT_EQ(1u, empty.getVerticesCount());
   EXPECT_EQ(0u, empty.getEdgesCount());
   EXPECT_EQ(0, loggedCount("Single-up bonds: "));
}

// The triangle's bond is 70 pixels long: it is a wedge while 70 is at least
// a fifth of the average bond length given.  A length of 0 or less (0 is
// what a skeleton that was never measured reports), or NaN, lets every bond
// through.
TEST_F(WedgeBondTest, SingleUpSkipsBondsShorterThanAFifthOfTheAverage)
{
   Image img(120, 100);
   fillTriangle(img, Vec2d(20, 50), Vec2d(100, 30), Vec2d(100, 70));
   struct Case
   {
      double avg;
      int wedges;
   };
   const Case cases[] = {
      { 70, 1 }, { 349, 1 }, { 351, 0 }, { 1e9, 0 }, { 0, 1 }, { -70, 1 },
      { std::numeric_limits<double>::quiet_NaN(), 1 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "average " << c.avg);
      Skeleton g;
      Edge bond = g.addBond(Vec2d(22, 50), Vec2d(92, 50), BT_SINGLE);
      addThinBonds(g);
      SolidWedges w(img, log, false);
      EXPECT_EQ(c.wedges, w.fetch(g, c.avg));
      EXPECT_EQ(c.wedges == 1 ? BT_SINGLE_UP : BT_SINGLE, g.getBondType(bond)) << describe(g);
   }
}

// The fill starts on white at S, next to a small blob at the end vertex:
// one border pixel on one side of the bond line, so both sides of the
// quadrilateral degenerate and the opening angle cannot be measured.
TEST_F(WedgeBondTest, UnmeasurableOpeningAngleIsLoggedWhenDebugging)
{
   Image img(120, 100);
   for (int y = 0; y < 100; y++)
      for (int x = 0; x < 120; x++)
         if ((x - 100) * (x - 100) + (y - 50) * (y - 50) <= 20)
            img.getByte(x, y) = 0;

   for (bool debug : { false, true })
   {
      SCOPED_TRACE(debug ? "debugging" : "not debugging");
      logLines().clear();
      Skeleton g;
      Edge bond = g.addBond(Vec2d(0, 50), Vec2d(100, 50), BT_SINGLE);
      addThinBonds(g);
      SolidWedges w(img, log, debug);
      ASSERT_EQ(6, SolidWedgesTester::radiusFinder(w, Vec2d(100, 50)));

      EXPECT_EQ(0, w.fetch(g, 100.0));
      EXPECT_EQ(BT_SINGLE, g.getBondType(bond));
      EXPECT_EQ(debug, logged("Skipped exception: DivizionByZeroException"));
   }
}

// A hashed wedge's loose end is joined to the nearest atom within the reach
// (0.3 of a 50-pixel bond: 15 pixels), keeping the wedge's direction and
// moving its drawn record along; an end beyond the reach, one with a label
// at least as near, and one that a bond already meets stay.
TEST_F(WedgeBondTest, LooseHashedEndsJoinTheNearestAtom)
{
   struct Case
   {
      const char* name;
      double gap;
      bool label;
      bool endMet;
      bool joined;
   };
   const Case cases[] = {
      { "end 10 pixels short", 10, false, false, true },
      { "end 20 pixels short", 20, false, false, false },
      { "label as near as the atom", 10, true, false, false },
      { "end already met by a bond", 10, false, true, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Skeleton g;
      const Vec2d narrow(0, 0), wide(50, 0), atom(50 + c.gap, 0);
      const Vertex n = g.addVertex(narrow), w = g.addVertex(wide), a = g.addVertex(atom);
      g.addBond(n, w, BT_SINGLE_DOWN);
      g.addBond(a, g.addVertex(Vec2d(90, 20)), BT_SINGLE);
      g.addBond(a, g.addVertex(Vec2d(90, -20)), BT_SINGLE);
      if (c.endMet)
         g.addBond(w, g.addVertex(Vec2d(50, 40)), BT_SINGLE);
      std::vector<Rectangle> labels;
      if (c.label)
         labels.push_back(Rectangle(48, 8, 10, 12));
      DrawnWedges drawn(1, DrawnWedge{ narrow, wide });

      EXPECT_EQ(c.joined ? 1 : 0, HashedWedges::joinLooseEnds(g, 50, 0.3, labels, &drawn));

      int wedges = 0;
      for (const Edge& e : edgeList(g))
         if (g.getBondType(e) == BT_SINGLE_DOWN)
         {
            wedges++;
            EXPECT_EQ(n, g.getBondBegin(e));
            EXPECT_EQ(c.joined ? a : w, g.getBondEnd(e)) << describe(g);
         }
      EXPECT_EQ(1, wedges);
      EXPECT_TRUE(near(c.joined ? atom : wide, drawn[0].wide));
      EXPECT_TRUE(near(narrow, drawn[0].narrow));
   }
}
