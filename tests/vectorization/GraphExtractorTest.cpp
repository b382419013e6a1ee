/*
 * GraphExtractorTest.cpp — line pieces of pictures and segments become the
 * skeleton's bonds.
 */
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DebugOutputDirectory.h"
#include "SessionFixture.h"
#include "TestImages.h"
#include "io/ImageFiles.h"
#include "segmentation/Segmentator.h"
#include "skeleton/Skeleton.h"
#include "skeleton/GraphExtractor.h"

using zelka::GraphExtractor;
using zelka::Image;
using zelka::Segment;
using zelka::SegmentDeque;
using zelka::Skeleton;
using zelka::Vec2d;

namespace
{
   void fillRect(Image& img, int x0, int y0, int x1, int y1)
   {
      for (int y = y0; y <= y1; y++)
         for (int x = x0; x <= x1; x++)
            img.getByte(x, y) = 0;
   }

   // The thick L of three-pixel bars: pieces (4, 4)-(4, 24) and
   // (4, 24)-(25, 24).
   void drawL(Image& img)
   {
      fillRect(img, 3, 3, 5, 25);
      fillRect(img, 3, 23, 25, 25);
   }

   struct OwnedSegments
   {
      SegmentDeque queue;
      ~OwnedSegments()
      {
         for (Segment* s : queue)
            delete s;
      }
   };

   std::vector<std::pair<Vec2d, Vec2d> > bonds(const Skeleton& skel)
   {
      std::vector<std::pair<Vec2d, Vec2d> > out;
      boost::graph_traits<zelka::SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(skel.getGraph()); ei != eend; ++ei)
         out.push_back({skel.getVertexPos(skel.getBondBegin(*ei)), skel.getVertexPos(skel.getBondEnd(*ei))});
      return out;
   }

   // Whether some bond joins points near p and q, either way round.
   bool hasBond(const Skeleton& skel, Vec2d p, Vec2d q, double eps = 1.5)
   {
      for (const auto& b : bonds(skel))
         if ((Vec2d::distance(b.first, p) < eps && Vec2d::distance(b.second, q) < eps) ||
             (Vec2d::distance(b.first, q) < eps && Vec2d::distance(b.second, p) < eps))
            return true;
      return false;
   }

   class GraphExtractorTest : public zelka_test::LogKeepingSessionTest {};

   // Runs the test inside a fresh directory with an "output" folder, for the
   // debug pictures.
   class GraphExtractorDebugTest : public GraphExtractorTest
   {
   protected:
      void SetUp() override
      {
         GraphExtractorTest::SetUp();
         _output.enter("zelka-vec-");
      }

      void TearDown() override
      {
         _output.leave();
         GraphExtractorTest::TearDown();
      }

      bool written(const char* name) const { return _output.holds(name); }

   private:
      zelka_test::DebugOutputDirectory _output;
   };

   const char* const DEBUG_PICTURES[] = {"decornered.png", "graph_begin.png", "graph_mod.png", "tmp.png"};
}

TEST_F(GraphExtractorTest, PictureWithoutPiecesLeavesTheSkeletonUntouched)
{
   Skeleton skel;
   skel.addBond(Vec2d(0, 0), Vec2d(10, 0), zelka::BT_SINGLE_DOWN);
   settings().set<double>("AddVertexEps", 123.0);
   ASSERT_FALSE(settings().has("AvgBondLength"));

   const std::vector<std::vector<std::string> > pictures = {
      {"..........", "..........", ".........."}, {"#"}, {".....", "..#..", "....."}};
   for (const auto& art : pictures)
   {
      Image img;
      zelka_test::fillFromArt(img, art);
      GraphExtractor::extract(img, skel);
   }
   OwnedSegments none;
   GraphExtractor::extract(none.queue, skel);

   // No average set, no joining distance derived, modifyGraph not run.
   EXPECT_EQ(skel.getVerticesCount(), 2u);
   EXPECT_EQ(skel.getEdgesCount(), 1u);
   EXPECT_EQ(skel.getAvgBondLength(), 0);
   EXPECT_EQ(settings()["AddVertexEps"].doubleValue, 123.0);
   EXPECT_FALSE(settings().has("AvgBondLength"));
}

TEST_F(GraphExtractorTest, PictureBecomesJoinedSingleBonds)
{
   Image img(30, 30);
   drawL(img);
   Skeleton skel;
   GraphExtractor::extract(img, skel);

   // The two pieces share their corner once modifyGraph joined the ends.
   EXPECT_EQ(skel.getEdgesCount(), 2u);
   EXPECT_EQ(skel.getVerticesCount(), 3u);
   EXPECT_TRUE(hasBond(skel, Vec2d(4, 4), Vec2d(4, 24)));
   EXPECT_TRUE(hasBond(skel, Vec2d(4, 24), Vec2d(25, 24)));
   boost::graph_traits<zelka::SkeletonGraph>::edge_iterator ei, eend;
   for (boost::tie(ei, eend) = boost::edges(skel.getGraph()); ei != eend; ++ei)
      EXPECT_EQ(skel.getBondType(*ei), zelka::BT_SINGLE);

   // The joining distance comes from the pieces' mean length, 20.5.
   EXPECT_NEAR(settings()["AddVertexEps"].doubleValue, 0.11 * 20.5, 1e-9);
   EXPECT_NEAR(settings()["AvgBondLength"].doubleValue, 20.5, 1e-9);
}

TEST_F(GraphExtractorTest, SegmentsArePastedAtTheirPositionsWithoutErasingEachOther)
{
   // A bar inside the L's box but not touching it; the L is pasted after
   // the bar, and its white box must not wipe the bar out.
   Image src(40, 40);
   drawL(src);
   fillRect(src, 10, 12, 22, 14);
   OwnedSegments segs;
   zelka::Segmentator::segmentate(src, segs.queue, 3, 0);
   ASSERT_EQ(segs.queue.size(), 2u);
   std::swap(segs.queue[0], segs.queue[1]);
   ASSERT_EQ(segs.queue[0]->getWidth(), 13);

   Skeleton skel;
   GraphExtractor::extract(segs.queue, skel);
   EXPECT_EQ(skel.getEdgesCount(), 3u);
   EXPECT_TRUE(hasBond(skel, Vec2d(4, 4), Vec2d(4, 24)));
   EXPECT_TRUE(hasBond(skel, Vec2d(4, 24), Vec2d(25, 24)));
   EXPECT_TRUE(hasBond(skel, Vec2d(22, 13), Vec2d(10, 13)));
   // The segments are not changed or taken over.
   EXPECT_EQ(segs.queue.size(), 2u);
   EXPECT_EQ(segs.queue[1]->getX(), 3);
}

TEST_F(GraphExtractorTest, SegmentFarFromTheOriginKeepsItsCoordinates)
{
   Segment* seg = new Segment();
   zelka_test::fillFromArt(*seg, {"####################"});
   seg->getX() = 300;
   seg->getY() = 120;
   OwnedSegments segs;
   segs.queue.push_back(seg);
   Skeleton skel;
   GraphExtractor::extract(segs.queue, skel);
   ASSERT_EQ(skel.getEdgesCount(), 1u);
   EXPECT_TRUE(hasBond(skel, Vec2d(300, 120), Vec2d(319, 120), 1e-9));
}

TEST_F(GraphExtractorDebugTest, DebugSessionWritesTheFourPictures)
{
   settings().setBool("DebugSession", true);
   Image src(40, 30);
   drawL(src);
   OwnedSegments segs;
   zelka::Segmentator::segmentate(src, segs.queue, 3, 0);
   Skeleton skel;
   GraphExtractor::extract(segs.queue, skel);
   for (const char* name : DEBUG_PICTURES)
      EXPECT_TRUE(written(name)) << name;

   // The graph is drawn in grey 100 on white, on a canvas reaching 10
   // pixels past the segments: circles of radius 4 around the vertices.
   Image drawn;
   zelka::ImageFiles::loadImageFromFile(drawn, "output/graph_begin.png");
   ASSERT_EQ(drawn.getWidth(), 26 + 10);
   ASSERT_EQ(drawn.getHeight(), 26 + 10);
   EXPECT_EQ(drawn.getByte(4 + 4, 4), 100);
   EXPECT_EQ(drawn.getByte(4, 4 - 4), 100);
   EXPECT_EQ(drawn.getByte(4, 14), 100);   // on the bond
   EXPECT_EQ(drawn.getByte(15, 10), 255);
}

TEST_F(GraphExtractorDebugTest, WithoutDebugSessionNoPictureIsWritten)
{
   Image src(40, 30);
   drawL(src);
   OwnedSegments segs;
   zelka::Segmentator::segmentate(src, segs.queue, 3, 0);
   Skeleton skel;
   GraphExtractor::extract(segs.queue, skel);
   ASSERT_EQ(skel.getEdgesCount(), 2u);
   for (const char* name : DEBUG_PICTURES)
      EXPECT_FALSE(written(name)) << name;
}
