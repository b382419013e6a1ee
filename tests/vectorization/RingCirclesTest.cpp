/*
 * RingCirclesTest.cpp — ring circles found among graphics segments by their
 * outline descriptors: a benzene-like drawing whose circle leaves the
 * graphics and makes its ring aromatic, the descriptor window and the
 * border-ink test on single segments, and the border count itself.  The
 * fixture's store owns every segment a test makes, also those the search
 * takes out of the list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SessionFixture.h"
#include "TestImages.h"
#include "core/Constants.h"
#include "core/Exception.h"
#include "api/SessionManager.h"
#include "image/Filters.h"
#include "image/Thinning.h"
#include "image/ImageDrawUtils.h"
#include "shape/FourierDescriptors.h"
#include "chem/Molecule.h"
#include "segmentation/Segment.h"
#include "segmentation/SegmentStore.h"
#include "segmentation/Segmentator.h"
#include "vectorization/GraphicsDetector.h"

using namespace zelka;

namespace
{

   class RingCirclesTest : public zelka_test::SessionTest
   {
   protected:
      Segment* keep(std::unique_ptr<Segment> s) { return store.add(std::move(s)); }

      SegmentStore store;
      std::deque<Segment*> segments;
   };

   Vec2d hexagonCorner(const Vec2d& centre, double radius, int k)
   {
      return Vec2d(centre.x + radius * std::cos(k * PI / 3), centre.y + radius * std::sin(k * PI / 3));
   }

   // Lines two pixels wide.
   void drawLine(Image& img, const Vec2d& a, const Vec2d& b)
   {
      ImageDrawUtils::putLineSegment(img, a, b, 0);
      ImageDrawUtils::putLineSegment(img, Vec2d(a.x, a.y + 1), Vec2d(b.x, b.y + 1), 0);
   }

   // A ring circle as a drawing program makes it: two midpoint circles of
   // neighbouring radii.
   void drawRingCircle(Image& img, int cx, int cy, int r)
   {
      ImageDrawUtils::putCircle(img, cx, cy, r, 0);
      ImageDrawUtils::putCircle(img, cx, cy, r + 1, 0);
   }

   // A ring of width `thickness` around the centre of a square segment.
   std::unique_ptr<Segment> annulus(int r, double thickness)
   {
      const int size = 2 * r + 10;
      std::unique_ptr<Segment> s(new Segment());
      s->init(size, size);
      s->fillWhite();
      for (int y = 0; y < size; y++)
         for (int x = 0; x < size; x++)
         {
            double d = std::hypot(x - size / 2, y - size / 2);
            if (d <= r + thickness / 2 && d >= r - thickness / 2)
               s->getByte(x, y) = 0;
         }
      s->crop();
      return s;
   }

   std::unique_ptr<Segment> fromArt(const std::vector<std::string>& art, int x, int y)
   {
      std::unique_ptr<Segment> s(new Segment());
      zelka_test::fillFromArt(*s, art);
      s->getX() = x;
      s->getY() = y;
      return s;
   }
}

// A six-membered ring with a substituent (so its own box is far from
// square) and a circle inside: the circle leaves the graphics, its centre
// is returned, and the molecule's ring around it becomes aromatic.
TEST_F(RingCirclesTest, CircleInARingLeavesTheGraphicsAndMakesTheRingAromatic)
{
   const Vec2d centre(60, 60);
   Image img(200, 120);
   for (int k = 0; k < 6; k++)
      drawLine(img, hexagonCorner(centre, 40, k), hexagonCorner(centre, 40, k + 1));
   drawLine(img, Vec2d(100, 60), Vec2d(150, 60));
   drawRingCircle(img, 60, 60, 20);
   std::vector<std::unique_ptr<Segment> > found;
   Segmentator::segmentate(img, found);
   store.addAll(found, segments);
   ASSERT_EQ(2u, segments.size());
   Segment* ring = segments[0];
   Segment* circle = segments[1];
   const int circleX = circle->getX(), circleY = circle->getY(), circleWidth = circle->getWidth();
   // A processed copy without ink (a lone pixel fades under the blur) and a
   // wide segment are passed over.
   segments.push_front(keep(fromArt({ ".....", ".....", "..#..", ".....", "....." }, 180, 5)));
   segments.push_back(keep(fromArt(std::vector<std::string>(20, std::string(30, '#')), 160, 95)));
   std::vector<Segment*> kept = { segments[0], ring, segments[3] };

   std::vector<Vec2d> centres = { Vec2d(-1, -1) };
   GraphicsDetector().extractRingsCenters(segments, centres);

   EXPECT_EQ(kept, std::vector<Segment*>(segments.begin(), segments.end()));
   ASSERT_EQ(2u, centres.size());
   EXPECT_NEAR(60, centres[1].x, 1.5);
   EXPECT_NEAR(60, centres[1].y, 1.5);
   // The circle only left the list: it is still the outer ring of radius
   // 21 around (60, 60), ink at the top of its middle column.
   EXPECT_EQ(4u, store.size());
   EXPECT_EQ(39, circleX);
   EXPECT_EQ(39, circleY);
   EXPECT_EQ(43, circleWidth);
   EXPECT_EQ(circleX, circle->getX());
   EXPECT_EQ(circleY, circle->getY());
   EXPECT_EQ(circleWidth, circle->getWidth());
   EXPECT_EQ(circleWidth, circle->getHeight());
   EXPECT_EQ(0, circle->getByte(21, 0));
   EXPECT_EQ(255, circle->getByte(21, 21));

   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   std::vector<Vertex> v;
   for (int k = 0; k < 6; k++)
      v.push_back(s.addVertex(hexagonCorner(centre, 40, k)));
   std::vector<Edge> bonds;
   for (int k = 0; k < 6; k++)
      bonds.push_back(s.addBond(v[k], v[(k + 1) % 6], k % 2 ? BT_DOUBLE : BT_SINGLE));
   Edge substituent = s.addBond(v[0], s.addVertex(Vec2d(150, 60)), BT_SINGLE);

   mol.aromatize(std::vector<Vec2d>(centres.begin() + 1, centres.end()));

   for (const Edge& e : bonds)
      EXPECT_EQ(BT_AROMATIC, s.getBondType(e));
   EXPECT_EQ(BT_SINGLE, s.getBondType(substituent));
}

// The distance window is open at both ends, and a circle must touch its box
// along short runs as the template does.
TEST_F(RingCirclesTest, OnlyCirclesInsideTheWindowWithTemplateLikeBordersAreTaken)
{
   struct Case
   {
      const char* name;
      Segment* segment;
      bool circle;
   };
   Segment* drawn = keep(std::unique_ptr<Segment>(new Segment()));
   drawn->init(60, 60);
   drawn->fillWhite();
   drawRingCircle(*drawn, 30, 30, 20);
   drawn->crop();
   Segment* square = keep(std::unique_ptr<Segment>(new Segment()));
   zelka_test::fillFromArt(*square, std::vector<std::string>(30, std::string(30, '#')));
   const Case cases[] = {
      { "drawn ring circle", drawn, true },
      { "ring three pixels wide", keep(annulus(20, 3)), true },
      // Closer to the template than 0.08.
      { "ring one pixel wide, radius 25", keep(annulus(25, 1)), false },
      // Touches its box in four single pixels.
      { "ring two pixels wide", keep(annulus(20, 2)), false },
      { "solid square", square, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      segments.push_back(c.segment);
      const int width = c.segment->getWidth(), height = c.segment->getHeight();
      std::vector<Vec2d> centres;
      GraphicsDetector().extractRingsCenters(segments, centres);
      EXPECT_EQ(c.circle ? 1u : 0u, centres.size());
      EXPECT_EQ(c.circle ? 0u : 1u, segments.size());
      // Taken or not, the segment is left as it was.
      EXPECT_EQ(width, c.segment->getWidth());
      EXPECT_EQ(height, c.segment->getHeight());
      segments.clear();
   }
}

namespace
{
   // The scan in its straightforward order: every nearly square segment is
   // blurred, binarized at `level`, thinned and described, and only then are
   // both tests taken.  Returns the centres; `kept` receives the segments
   // left.
   std::vector<Vec2d> referenceRingCentres(const std::deque<Segment*>& segments, std::vector<Segment*>& kept,
                                           int level)
   {
      Segment circle;
      circle.init(100, 100);
      circle.fillWhite();
      ImageDrawUtils::putCircle(circle, 50, 50, 40, 0);
      circle.crop();
      std::vector<double> model;
      FourierDescriptorsExtractor::getDescriptors(&circle, 10, model);
      GraphicsDetector detector;
      const int modelBorder = detector._countBorderBlackPoints(circle);

      std::vector<Vec2d> centres;
      for (Segment* seg : segments)
      {
         kept.push_back(seg);
         if (std::fabs(seg->getRatio() - 1) >= 0.2)
            continue;
         Segment outline;
         outline.copy(*seg);
         Convolver gauss(outline);
         gauss.initGauss();
         gauss.apply();
         Binarizer(outline, level).apply();
         ThinFilter2(outline).apply();
         outline.crop();
         std::vector<double> shape;
         try
         {
            FourierDescriptorsExtractor::getDescriptors(&outline, 5, shape);
         }
         catch (const Exception&)
         {
            continue;
         }
         double sum = 0;
         for (size_t i = 0; i < shape.size(); i++)
            sum += (i % 2 == 0 ? 1.5 : 0.5) * (shape[i] - model[i]) * (shape[i] - model[i]);
         const double distance = std::sqrt(sum);
         if (distance > 0.08 && distance < 0.23 &&
             std::abs(detector._countBorderBlackPoints(*seg) - modelBorder) <= 39)
         {
            centres.push_back(outline.getCenter());
            kept.pop_back();
         }
      }
      return centres;
   }
}

// Taking the border-ink test before the costly ones changes no verdict:
// drawn circles of many radii and widths, ellipses, rings with gaps,
// squares, frames and specks give the same centres and leave the same
// segments as the scan that describes every candidate first, at the
// configurations' binarization levels and beyond.
TEST_F(RingCirclesTest, CheapTestFirstFindsWhatTheFullScanFinds)
{
   struct Row { int level; size_t minCentres; };
   // At 100 only thick rings stay rings; found circles are rarer.
   const Row rows[] = { { 200, 5 }, { 150, 5 }, { 220, 5 }, { 100, 3 }, { 250, 5 } };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(testing::Message() << "level " << row.level);
      segments.clear();
      store.clear();
      for (int r = 4; r <= 60; r += 4)
         for (double thickness : {1.0, 2.0, 3.0, 5.0})
            segments.push_back(keep(annulus(r, thickness)));
      for (int r = 10; r <= 40; r += 10)
      {
         Segment* ellipse = keep(std::unique_ptr<Segment>(new Segment()));
         ellipse->init(2 * r + 10, 2 * r + 10);
         ellipse->fillWhite();
         for (int y = 0; y < ellipse->getHeight(); y++)
            for (int x = 0; x < ellipse->getWidth(); x++)
            {
               const double d = std::hypot((x - r - 5) / 1.1, (y - r - 5) / 0.95);
               // A gap on the right for the larger ones.
               if (std::fabs(d - r * 0.9) < 1.5 && !(r >= 30 && x > r + 5 + r / 2 && std::abs(y - r - 5) < 4))
                  ellipse->getByte(x, y) = 0;
            }
         ellipse->crop();
         segments.push_back(ellipse);
      }
      for (int side : {6, 20, 45})
      {
         segments.push_back(keep(fromArt(std::vector<std::string>(side, std::string(side, '#')), side, 0)));
         std::vector<std::string> frame(side, "#" + std::string(side - 2, '.') + "#");
         frame.front() = frame.back() = std::string(side, '#');
         segments.push_back(keep(fromArt(frame, 0, side)));
      }
      segments.push_back(keep(fromArt({ "#" }, 3, 3)));
      std::vector<Segment*> expectedKept;
      const std::vector<Vec2d> expected = referenceRingCentres(segments, expectedKept, row.level);

      std::vector<Vec2d> centres;
      GraphicsDetector(nullptr, nullptr, row.level).extractRingsCenters(segments, centres);

      ASSERT_EQ(expected.size(), centres.size());
      for (size_t i = 0; i < centres.size(); i++)
      {
         EXPECT_EQ(expected[i].x, centres[i].x) << i;
         EXPECT_EQ(expected[i].y, centres[i].y) << i;
      }
      EXPECT_EQ(expectedKept, std::vector<Segment*>(segments.begin(), segments.end()));
      // Some circles were found and some candidates kept.
      EXPECT_GE(centres.size(), row.minCentres);
      EXPECT_GE(segments.size(), 10u);
   }
}

// The blurred outline is binarized at the detector's level: a ring three
// pixels wide thins to a circle only from level 200 on.
TEST_F(RingCirclesTest, OutlinesAreBinarizedAtTheGivenLevel)
{
   struct Row { int level; bool circle; };
   const Row rows[] = { { 100, false }, { 150, false }, { 200, true }, { 250, true }, { 255, false } };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(testing::Message() << "level " << r.level);
      std::deque<Segment*> one = { keep(annulus(20, 3)) };
      std::vector<Segment*> kept;
      const bool reference = !referenceRingCentres(one, kept, r.level).empty();
      EXPECT_EQ(reference, r.circle);
      std::vector<Vec2d> centres;
      GraphicsDetector(nullptr, nullptr, r.level).extractRingsCenters(one, centres);
      EXPECT_EQ(r.circle ? 1u : 0u, centres.size());
      EXPECT_EQ(r.circle ? 0u : 1u, one.size());
   }
   // The default level is the first configuration's.
   std::deque<Segment*> one = { keep(annulus(20, 3)) };
   std::vector<Vec2d> centres;
   GraphicsDetector().extractRingsCenters(one, centres);
   EXPECT_EQ(1u, centres.size());
   EXPECT_TRUE(one.empty());
}

TEST_F(RingCirclesTest, EmptyListChangesNothing)
{
   std::vector<Vec2d> centres = { Vec2d(3, 4) };
   GraphicsDetector().extractRingsCenters(segments, centres);
   ASSERT_EQ(1u, centres.size());
   EXPECT_EQ(3, centres[0].x);
}

// The search reads no session: on a thread without one a segment that is
// not nearly square (30 x 20) is passed over and a ring circle is taken,
// exactly as on the test's thread, which has one.
TEST_F(RingCirclesTest, ExaminingACandidateNeedsNoSession)
{
   auto candidates = [this] {
      return std::deque<Segment*>{
         keep(fromArt(std::vector<std::string>(20, "#" + std::string(28, '.') + "#"), 0, 0)),
         keep(annulus(20, 3)) };
   };
   segments = candidates();
   Segment* frame = segments[0];
   std::vector<Vec2d> centres;
   GraphicsDetector().extractRingsCenters(segments, centres);
   EXPECT_EQ(std::vector<Segment*>{ frame }, std::vector<Segment*>(segments.begin(), segments.end()));
   ASSERT_EQ(1u, centres.size());

   std::deque<Segment*> there = candidates();
   Segment* frameThere = there[0];
   std::vector<Vec2d> centresThere;
   bool sessionThere = true;
   std::string error;
   std::thread([&] {
      sessionThere = SessionManager::current() != nullptr;
      try
      {
         GraphicsDetector().extractRingsCenters(there, centresThere);
      }
      catch (const Exception& e)
      {
         error = e.what();
      }
   }).join();
   EXPECT_FALSE(sessionThere);
   EXPECT_EQ("", error);
   EXPECT_EQ(std::vector<Segment*>{ frameThere }, std::vector<Segment*>(there.begin(), there.end()));
   ASSERT_EQ(1u, centresThere.size());
   EXPECT_EQ(centres[0].x, centresThere[0].x);
   EXPECT_EQ(centres[0].y, centresThere[0].y);
}

TEST_F(RingCirclesTest, BorderInkCountsCornersTwiceAndASingleRowTwice)
{
   struct Case
   {
      const char* name;
      std::vector<std::string> art;
      int count;
   };
   const Case cases[] = {
      { "inner ink only", { "....", ".##.", "....", "...." }, 0 },
      { "one corner", { "#...", "....", "...." }, 2 },
      { "edge middles", { ".#..", "...#", "#...", "..#." }, 4 },
      { "single row", { "#.#" }, 6 },
      { "full 3 x 3", { "###", "###", "###" }, 12 },
   };
   GraphicsDetector detector;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Image img;
      zelka_test::fillFromArt(img, c.art);
      EXPECT_EQ(c.count, detector._countBorderBlackPoints(img));
   }
   EXPECT_EQ(0, detector._countBorderBlackPoints(Image()));
}

