/*
 * WedgeBondSearchTest.cpp — the indexed hashed-wedge search against the
 * plain one (StrokeRunReference.h) on random scenes of slanted strokes:
 * real hashed-wedge rows, collinear rows with uneven gaps, columns, rows,
 * clusters of near-duplicate centres and scatter, on small and large
 * canvases, with whole and fractional centres.  Both must make the same
 * runs in the same order and use the same strokes; HashedWedges::fetch must
 * turn them into the same bonds and remove the same segments.  Also the
 * work limit: a stopped search keeps a prefix of the bonds.  The fetch tests
 * run with no session current: the stage reads nothing from one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "StrokeRunReference.h"
#include "core/Constants.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "api/SessionManager.h"
#include "image/Image.h"
#include "image/ImageDrawUtils.h"
#include "segmentation/ImageUtils.h"
#include "segmentation/Segment.h"
#include "segmentation/SegmentStore.h"
#include "segmentation/Segmentator.h"
#include "skeleton/HashedWedges.h"

namespace zelka
{
   // Reaches the search of the hashed-wedge stage.
   class StrokeRunSearchTester
   {
   public:
      typedef HashedWedges::SegCenter SegCenter;
      typedef HashedWedges::StrokeRuns StrokeRuns;
      static StrokeRuns find(std::vector<SegCenter>& c, long long limit)
      {
         return HashedWedges::_findStrokeRuns(c, limit);
      }
      static long long maxWork() { return HashedWedges::MAX_SEARCH_WORK; }
      static void setWorkLimit(HashedWedges& w, long long limit) { w._searchWorkLimit = limit; }
      static void fit(HashedWedges& w, Vec2d& p1, Vec2d& p2, Vec2d& q1, Vec2d& q2)
      {
         w._fitSingleDownBorders(p1, p2, q1, q2);
      }
   };
}

using namespace zelka;
using zelka_test::ReferenceStroke;

namespace
{
   typedef StrokeRunSearchTester::SegCenter SegCenter;
   typedef std::vector<std::vector<int> > Runs;

   struct Stroke
   {
      Vec2d center;
      double angle;
   };

   struct SceneKind
   {
      const char* name;
      int size;       // canvas side
      int wedges;     // evenly spaced rows (some too sparse for a bond)
      int lines;      // collinear rows with uneven gaps
      int columns;    // centres within 2 pixels of one x
      int rows;       // centres within 2 pixels of one y
      int clusters;   // 2 to 5 centres within 3 pixels, some identical
      int scatter;    // anywhere
      bool fractional;
   };

   class SceneMaker
   {
   public:
      SceneMaker(const SceneKind& kind, unsigned seed) : _kind(kind), _rng(seed) {}

      std::vector<Stroke> make()
      {
         _out.clear();
         for (int k = 0; k < _kind.wedges; k++)
            _row(uniform(3, 12), uniform(3, 45), uniform(0, 1));
         for (int k = 0; k < _kind.lines; k++)
            _row(uniform(3, 12), 0, 0);
         for (int k = 0; k < _kind.columns + _kind.rows; k++)
         {
            const bool column = k < _kind.columns;
            const double fixed = uniform(0, _kind.size - 1);
            double along = uniform(0, _kind.size / 4);
            const double angle = slant();
            for (int m = uniform(3, 10); m > 0; m--)
            {
               const double wobble = uniform(-2, 2);
               column ? _add(fixed + wobble, along, angle) : _add(along, fixed + wobble, angle);
               along += uniform(2, 30);
            }
         }
         for (int k = 0; k < _kind.clusters; k++)
         {
            const double x = uniform(0, _kind.size - 1), y = uniform(0, _kind.size - 1);
            const double angle = slant();
            for (int m = uniform(2, 5); m > 0; m--)
               _add(x + uniform(0, 3), y + uniform(0, 3), m % 2 ? angle : slant());
         }
         for (int k = 0; k < _kind.scatter; k++)
            _add(uniform(0, _kind.size - 1), uniform(0, _kind.size - 1), slant());
         std::shuffle(_out.begin(), _out.end(), _rng);
         return _out;
      }

      int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }

   private:
      // The normal angle testSlashLine gives a stroke of box w x h, either
      // diagonal: strokes of one slant differ by less than 1 except for
      // the flattest against the steepest.
      double slant()
      {
         const double theta = std::atan2((double)uniform(1, 8), (double)uniform(1, 8)) + PI / 2;
         return uniform(0, 1) ? theta : -theta;
      }

      // count strokes from a random start in a random direction, spacing
      // apart (0: uneven gaps from 2 to 60), moved by up to `jitter`.
      void _row(int count, int spacing, int jitter)
      {
         double x = uniform(0, _kind.size - 1), y = uniform(0, _kind.size - 1);
         const double direction = uniform(0, 359) * PI / 180;
         const double angle = slant();
         for (int m = 0; m < count; m++)
         {
            _add(x + uniform(-jitter, jitter), y + uniform(-jitter, jitter), angle);
            const int step = spacing > 0 ? spacing : uniform(2, 60);
            x += step * std::cos(direction);
            y += step * std::sin(direction);
         }
      }

      void _add(double x, double y, double angle)
      {
         if (_kind.fractional)
         {
            x += uniform(0, 3) * 0.25;
            y += uniform(0, 3) * 0.25;
         }
         else
         {
            x = std::floor(x);
            y = std::floor(y);
         }
         _out.push_back({ Vec2d(x, y), angle });
      }

      const SceneKind& _kind;
      std::mt19937 _rng;
      std::vector<Stroke> _out;
   };

   std::vector<SegCenter> candidatesOf(const std::vector<Stroke>& strokes)
   {
      std::vector<SegCenter> out;
      for (const Stroke& s : strokes)
      {
         SegCenter c;
         c.index = (int)out.size();
         c.valid = true;
         c.center = s.center;
         c.angle = s.angle;
         out.push_back(c);
      }
      return out;
   }

   std::vector<ReferenceStroke> referenceOf(const std::vector<Stroke>& strokes)
   {
      std::vector<ReferenceStroke> out;
      for (const Stroke& s : strokes)
         out.push_back({ s.center, s.angle, true });
      return out;
   }

   std::string describe(const Runs& runs)
   {
      std::string out;
      char buf[32];
      for (const std::vector<int>& run : runs)
      {
         out += "[";
         for (int k : run)
         {
            snprintf(buf, sizeof buf, " %d", k);
            out += buf;
         }
         out += " ]";
      }
      return out;
   }

   const SceneKind SCENES[] = {
      // name                  size wedges lines columns rows clusters scatter fractional
      { "hashed wedges", 200, 4, 0, 0, 0, 0, 10, false },
      { "wedges among rows and columns", 300, 3, 2, 3, 3, 2, 20, false },
      { "collinear rows", 300, 0, 6, 0, 0, 0, 15, false },
      { "near-duplicate centres", 150, 2, 1, 1, 1, 12, 10, false },
      { "dense scatter", 120, 0, 0, 0, 0, 3, 90, false },
      { "fractional centres", 250, 3, 2, 2, 2, 4, 20, true },
      { "large sparse canvas", 2000, 8, 6, 4, 4, 6, 150, false },
      { "large fractional canvas", 1500, 6, 4, 3, 3, 4, 100, true },
   };
}

TEST(WedgeBondSearch, SameRunsAsThePlainSearchOnRandomScenes)
{
   for (const SceneKind& kind : SCENES)
   {
      const bool large = kind.size > 1000;
      const int scenes = large ? 4 : 30;
      int withRuns = 0;
      for (int s = 0; s < scenes; s++)
      {
         SCOPED_TRACE(std::string(kind.name) + ", scene " + std::to_string(s));
         SceneMaker maker(kind, 1000u * (unsigned)(&kind - SCENES) + (unsigned)s);
         const std::vector<Stroke> strokes = maker.make();
         std::vector<SegCenter> candidates = candidatesOf(strokes);
         std::vector<ReferenceStroke> reference = referenceOf(strokes);

         const Runs expected = zelka_test::referenceStrokeRuns(reference);
         const StrokeRunSearchTester::StrokeRuns found =
            StrokeRunSearchTester::find(candidates, StrokeRunSearchTester::maxWork());
         ASSERT_FALSE(found.stopped);
         ASSERT_EQ(expected, found.runs) << "expected " << describe(expected) << "\nfound    " << describe(found.runs);
         for (std::size_t k = 0; k < strokes.size(); k++)
            ASSERT_EQ(reference[k].valid, candidates[k].valid) << "candidate " << k;
         if (!expected.empty())
            withRuns++;
         // On a large canvas the groups come from the index: far less work
         // than testing every stroke for every pair.
         if (large)
         {
            const long long n = (long long)strokes.size();
            EXPECT_LT(found.work, n * n * n / 20);
         }
      }
      // The scenes do exercise the making of bonds.
      EXPECT_GT(withRuns, scenes / 4) << kind.name;
   }
}

// Three strokes A (0, 0), B and P where P belongs to the group of (A, B)
// only by a hair: then B, A, P is a run of two gaps of about 20 (or 35).
// (Every point a strip query finds takes the exact test, but the strips
// must reach as far as the test does.)
TEST(WedgeBondSearch, GroupEdgesAreThoseOfThePlainSearch)
{
   struct Case
   {
      const char* name;
      Vec2d b, p;
      bool run;
   };
   const Case cases[] = {
      // Near the line: |trunc(u) - trunc(v)| is 45 while u - v is 46.98
      // (u = 0.99, v = -45.99), or 46 just beyond.
      { "cross product truncated to 45", Vec2d(20, 0.05), Vec2d(-19.8, 2.2995), true },
      { "cross product truncated to 46", Vec2d(20, 0.05), Vec2d(-19.8, 2.3005), false },
      { "the same below the line", Vec2d(20, -0.05), Vec2d(-19.8, -2.2995), true },
      // Column and row strips: 2 pixels from A's x (y) and no nearer the
      // line through A and B.
      { "column, 2 pixels off", Vec2d(0.5, 35), Vec2d(-2, -35), true },
      { "column, 2.01 pixels off", Vec2d(0.5, 35), Vec2d(-2.01, -35), false },
      { "row, 2 pixels off", Vec2d(35, 0.5), Vec2d(-35, -2), true },
      { "row, 2.01 pixels off", Vec2d(35, 0.5), Vec2d(-35, -2.01), false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const double angle = 2.0;
      std::vector<Stroke> strokes = { { Vec2d(0, 0), angle }, { c.b, angle }, { c.p, angle } };
      // Far strokes of the other slant, 125 pixels apart, so that the
      // groups come from the index rather than from testing every stroke.
      for (int x = 500; x <= 1500; x += 125)
         for (int y = 500; y <= 1500; y += 125)
            strokes.push_back({ Vec2d(x, y), -angle });
      std::vector<SegCenter> candidates = candidatesOf(strokes);
      std::vector<ReferenceStroke> reference = referenceOf(strokes);
      const Runs expected = zelka_test::referenceStrokeRuns(reference);
      EXPECT_EQ(c.run ? 1u : 0u, expected.size());
      EXPECT_EQ(expected, StrokeRunSearchTester::find(candidates, StrokeRunSearchTester::maxWork()).runs);
   }
}

TEST(WedgeBondSearch, StoppedSearchKeepsAPrefixOfTheBonds)
{
   const SceneKind kind = { "many wedges", 600, 30, 4, 2, 2, 4, 60, false };
   SceneMaker maker(kind, 77);
   const std::vector<Stroke> strokes = maker.make();
   std::vector<SegCenter> all = candidatesOf(strokes);
   const StrokeRunSearchTester::StrokeRuns full = StrokeRunSearchTester::find(all, StrokeRunSearchTester::maxWork());
   ASSERT_FALSE(full.stopped);
   ASSERT_GT(full.runs.size(), 10u);

   std::size_t previous = 0;
   const long long limits[] = { 0, 100, full.work / 8, full.work / 2, full.work - full.work / 10, full.work };
   for (long long limit : limits)
   {
      SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(full.work));
      std::vector<SegCenter> candidates = candidatesOf(strokes);
      const StrokeRunSearchTester::StrokeRuns cut = StrokeRunSearchTester::find(candidates, limit);
      EXPECT_EQ(limit < full.work, cut.stopped);
      ASSERT_LE(cut.runs.size(), full.runs.size());
      EXPECT_TRUE(std::equal(cut.runs.begin(), cut.runs.end(), full.runs.begin()));
      EXPECT_GE(cut.runs.size(), previous);
      previous = cut.runs.size();
      // The strokes of the bonds kept are used, no others.
      std::vector<bool> used(strokes.size(), false);
      for (const std::vector<int>& run : cut.runs)
         for (int k : run)
            used[k] = true;
      for (std::size_t k = 0; k < strokes.size(); k++)
         ASSERT_EQ(used[k], !candidates[k].valid) << "candidate " << k;
   }
   EXPECT_EQ(full.runs.size(), previous);
}

namespace
{
   class WedgeBondFetchTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_EQ(nullptr, SessionManager::current());
         log.setPrinter(nullptr);
      }
      // Replaces the queue by the components of `img`; the store keeps them
      // all, also the strokes the stage takes out of the queue.
      void segmentate(const Image& img)
      {
         std::vector<std::unique_ptr<Segment> > found;
         Segmentator::segmentate(img, found);
         segments.clear();
         store.addAll(found, segments);
      }

      SegmentStore store;
      std::deque<Segment*> segments;
      Log log;
   };

   // A slanted stroke of `length` pixels from (x, y), falling ("\") or
   // rising ("/").
   void drawStroke(Image& img, int x, int y, int length, bool falling)
   {
      for (int t = 0; t < length; t++)
      {
         const int px = x + t, py = falling ? y + t : y + length - 1 - t;
         if (px >= 0 && py >= 0 && px < img.getWidth() && py < img.getHeight())
            img.getByte(px, py) = 0;
      }
   }

   struct BondEnds
   {
      Vec2d begin, end;
      bool operator==(const BondEnds& o) const
      {
         return begin.x == o.begin.x && begin.y == o.begin.y && end.x == o.end.x && end.y == o.end.y;
      }
   };

   std::ostream& operator<<(std::ostream& os, const BondEnds& b)
   {
      return os << "(" << b.begin.x << "," << b.begin.y << ")->(" << b.end.x << "," << b.end.y << ")";
   }
}

TEST_F(WedgeBondFetchTest, PicturesGiveThePlainSearchsBondsAndRemovals)
{
   std::mt19937 rng(5);
   auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
   for (int scene = 0; scene < 12; scene++)
   {
      SCOPED_TRACE("picture " + std::to_string(scene));
      Image img(360, 360);
      // Hashed wedges with plus-sign atoms at both ends, and loose strokes.
      for (int w = 0; w < 3; w++)
      {
         const int x = uniform(20, 200), y = uniform(20, 320), spacing = uniform(5, 9), count = uniform(3, 9);
         const bool falling = uniform(0, 1);
         for (int k = 0; k < count; k++)
            drawStroke(img, x + spacing * k, y, 5, falling);
         ImageDrawUtils::putLineSegment(img, Vec2d(x - 12, y + 2), Vec2d(x - 4, y + 2), 0);
         ImageDrawUtils::putLineSegment(img, Vec2d(x - 8, y - 2), Vec2d(x - 8, y + 6), 0);
      }
      for (int k = uniform(20, 60); k > 0; k--)
         drawStroke(img, uniform(0, 350), uniform(0, 350), uniform(3, 7), uniform(0, 1));
      segmentate(img);

      // The plain search on the same candidates, and the bonds and
      // survivors it implies.
      std::vector<ReferenceStroke> reference;
      std::vector<Segment*> strokeSegments;
      for (Segment* s : segments)
      {
         double angle = 0;
         if (ImageUtils::testSlashLine(*s, &angle, 1.3))
         {
            reference.push_back({ s->getCenter(), angle, true });
            strokeSegments.push_back(s);
         }
      }
      const Runs runs = zelka_test::referenceStrokeRuns(reference);
      std::deque<Segment*> scratch;
      HashedWedges fitter(scratch, img, log);
      std::vector<BondEnds> expectedBonds;
      std::vector<Segment*> removed;
      for (const std::vector<int>& run : runs)
      {
         Vec2d p1 = reference[run.front()].center, p2 = reference[run.back()].center, v, q1, q2;
         v.diff(p2, p1);
         q1.diff(p1, v);
         q2.sum(p2, v);
         StrokeRunSearchTester::fit(fitter, p1, p2, q1, q2);
         expectedBonds.push_back({ p2, p1 });
         for (int k : run)
            removed.push_back(strokeSegments[k]);
      }
      std::vector<Segment*> expectedKept;
      for (Segment* s : segments)
         if (std::find(removed.begin(), removed.end(), s) == removed.end())
            expectedKept.push_back(s);

      Skeleton g;
      HashedWedges w(segments, img, log);
      EXPECT_EQ((int)runs.size(), w.fetch(g));
      std::vector<BondEnds> bonds;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(g.getGraph()); ei != ee; ++ei)
      {
         EXPECT_EQ(BT_SINGLE_DOWN, g.getBondType(*ei));
         bonds.push_back({ g.getVertexPos(g.getBondBegin(*ei)), g.getVertexPos(g.getBondEnd(*ei)) });
      }
      EXPECT_EQ(expectedBonds, bonds);
      EXPECT_EQ(expectedKept, std::vector<Segment*>(segments.begin(), segments.end()));
      EXPECT_FALSE(runs.empty());
      // The removed strokes are still whole: each is still a slanted stroke
      // at the centre the search used.
      for (Segment* s : removed)
      {
         const std::size_t k = std::find(strokeSegments.begin(), strokeSegments.end(), s) - strokeSegments.begin();
         double angle = 0;
         EXPECT_TRUE(ImageUtils::testSlashLine(*s, &angle, 1.3)) << "stroke " << k;
         EXPECT_EQ(reference[k].center.x, s->getCenter().x) << "stroke " << k;
         EXPECT_EQ(reference[k].center.y, s->getCenter().y) << "stroke " << k;
      }
   }
}

// A search that reaches its work limit makes no bonds at all: the picture
// fails with a clear error and the skeleton and segments stay as they were.
TEST_F(WedgeBondFetchTest, ReachingTheWorkLimitFailsAndChangesNothing)
{
   Image img(200, 100);
   for (int k = 0; k < 6; k++)
      drawStroke(img, 40 + 7 * k, 40, 5, true);
   segmentate(img);
   const std::vector<Segment*> before(segments.begin(), segments.end());

   for (long long limit : { 0LL, 1000000LL })
   {
      SCOPED_TRACE("limit " + std::to_string(limit));
      Skeleton g;
      HashedWedges w(segments, img, log);
      StrokeRunSearchTester::setWorkLimit(w, limit);
      if (limit == 0)
      {
         try
         {
            w.fetch(g);
            FAIL() << "no error at the work limit";
         }
         catch (const OCRException& e)
         {
            EXPECT_NE(std::string(e.what()).find("Too many slanted strokes for the hashed-wedge search (6)"),
                      std::string::npos)
               << e.what();
         }
         EXPECT_EQ(0, g.getEdgesCount());
         EXPECT_EQ(before, std::vector<Segment*>(segments.begin(), segments.end()));
      }
      else
         EXPECT_EQ(1, w.fetch(g));
   }
}
