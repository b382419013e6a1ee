/*
 * GraphExtractorTest.cpp — line pieces of pictures and segments become the
 * skeleton's bonds.
 */
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DebugOutputDirectory.h"
#include "RecordingSink.h"
#include "SessionFixture.h"
#include "TestImages.h"
#include "api/SessionManager.h"
#include "core/Log.h"
#include "io/DebugDirectory.h"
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

   // The lines of a log the test hands to the extractor.
   std::vector<std::string> givenLogLines;
   void keepGivenLogLine(const char* text) { givenLogLines.push_back(text); }
}

TEST_F(GraphExtractorTest, PictureWithoutPiecesLeavesTheSkeletonUntouched)
{
   Skeleton skel;
   skel.addBond(Vec2d(0, 0), Vec2d(10, 0), zelka::BT_SINGLE_DOWN);
   zelka::SkeletonParams params;
   params.addVertexEps = 123.0;
   skel.setParams(params);

   const std::vector<std::vector<std::string> > pictures = {
      {"..........", "..........", ".........."}, {"#"}, {".....", "..#..", "....."}};
   double bondLength = -1;
   for (const auto& art : pictures)
   {
      SCOPED_TRACE(art[0]);
      Image img;
      zelka_test::fillFromArt(img, art);
      EXPECT_FALSE(GraphExtractor::extract(img, skel, &bondLength));
   }
   OwnedSegments none;
   EXPECT_FALSE(GraphExtractor::extract(none.queue, skel, &bondLength));

   // No average set, no joining distance derived, modifyGraph not run, no
   // bond length measured.
   EXPECT_EQ(skel.getVerticesCount(), 2u);
   EXPECT_EQ(skel.getEdgesCount(), 1u);
   EXPECT_EQ(skel.getAvgBondLength(), 0);
   EXPECT_EQ(skel.getParams().addVertexEps, 123.0);
   EXPECT_EQ(bondLength, -1);
}

TEST_F(GraphExtractorTest, PictureBecomesJoinedSingleBonds)
{
   Image img(30, 30);
   drawL(img);
   Skeleton skel;
   double bondLength = -1;
   EXPECT_TRUE(GraphExtractor::extract(img, skel, &bondLength));

   // The two pieces share their corner once modifyGraph joined the ends.
   EXPECT_EQ(skel.getEdgesCount(), 2u);
   EXPECT_EQ(skel.getVerticesCount(), 3u);
   EXPECT_TRUE(hasBond(skel, Vec2d(4, 4), Vec2d(4, 24)));
   EXPECT_TRUE(hasBond(skel, Vec2d(4, 24), Vec2d(25, 24)));
   boost::graph_traits<zelka::SkeletonGraph>::edge_iterator ei, eend;
   for (boost::tie(ei, eend) = boost::edges(skel.getGraph()); ei != eend; ++ei)
      EXPECT_EQ(skel.getBondType(*ei), zelka::BT_SINGLE);

   // The joining distance comes from the pieces' mean length, 20.5.
   EXPECT_NEAR(skel.getParams().addVertexEps, 0.11 * 20.5, 1e-9);
   EXPECT_NEAR(bondLength, 20.5, 1e-9);

   // The bond length is only handed out when asked for.
   Skeleton again;
   EXPECT_TRUE(GraphExtractor::extract(img, again));
   EXPECT_EQ(again.getEdgesCount(), 2u);
}

TEST_F(GraphExtractorTest, SegmentsGiveTheBondLengthOfTheirCanvas)
{
   // The L pasted from its segment measures as the L drawn on a picture.
   Image src(40, 30);
   drawL(src);
   OwnedSegments segs;
   zelka::Segmentator::segmentate(src, segs.queue, 3, 0);
   Skeleton skel;
   double bondLength = -1;
   EXPECT_TRUE(GraphExtractor::extract(segs.queue, skel, &bondLength));
   EXPECT_NEAR(bondLength, 20.5, 1e-9);
   EXPECT_NEAR(skel.getParams().addVertexEps, 0.11 * 20.5, 1e-9);
}

// Extraction reads no session: on a thread without one it builds the same
// graph and measures the same bond length as on the test's thread.
TEST_F(GraphExtractorTest, ExtractionNeedsNoSession)
{
   Image img(40, 40);
   drawL(img);
   fillRect(img, 10, 12, 22, 14);
   Skeleton here, there;
   double lengthHere = -1, lengthThere = -2;
   bool extractedThere = false, sessionThere = true;
   ASSERT_TRUE(GraphExtractor::extract(img, here, &lengthHere));
   std::thread([&] {
      sessionThere = zelka::SessionManager::current() != nullptr;
      extractedThere = GraphExtractor::extract(img, there, &lengthThere);
   }).join();
   ASSERT_FALSE(sessionThere);
   EXPECT_TRUE(extractedThere);
   EXPECT_EQ(lengthThere, lengthHere);
   EXPECT_EQ(there.getEdgesCount(), 3u);
   ASSERT_EQ(bonds(there).size(), bonds(here).size());
   for (const auto& b : bonds(here))
      EXPECT_TRUE(hasBond(there, b.first, b.second, 1e-9));
}

TEST_F(GraphExtractorTest, TheThinningIsLoggedToTheGivenLogOnly)
{
   Image img(30, 30);
   drawL(img);
   zelka::Log log;
   log.setPrinter(keepGivenLogLine);
   givenLogLines.clear();
   Skeleton skel;
   ASSERT_TRUE(GraphExtractor::extract(img, skel, nullptr, &log));
   ASSERT_EQ(givenLogLines.size(), 1u);
   EXPECT_NE(givenLogLines[0].find("]   Thinning ("), std::string::npos) << givenLogLines[0];
   EXPECT_TRUE(zelka_test::logLines().empty());

   // Without a log nothing is logged anywhere.
   givenLogLines.clear();
   Skeleton quiet;
   ASSERT_TRUE(GraphExtractor::extract(img, quiet));
   EXPECT_TRUE(givenLogLines.empty());
   EXPECT_TRUE(zelka_test::logLines().empty());
}

TEST_F(GraphExtractorTest, SinkSeesThePicturesInTheOrderTheyAreMade)
{
   Image src(40, 30);
   drawL(src);
   OwnedSegments segs;
   zelka::Segmentator::segmentate(src, segs.queue, 3, 0);
   struct Row { const char* name; bool fromSegments; std::vector<std::string> pictures; };
   const Row rows[] = {
      {"segments", true, {"tmp.png", "decornered.png", "graph_begin.png", "graph_mod.png"}},
      {"picture", false, {"decornered.png", "graph_begin.png", "graph_mod.png"}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      zelka_test::RecordingSink sink;
      Skeleton skel;
      if (r.fromSegments)
         ASSERT_TRUE(GraphExtractor::extract(segs.queue, skel, nullptr, nullptr, &sink));
      else
         ASSERT_TRUE(GraphExtractor::extract(src, skel, nullptr, nullptr, &sink));
      EXPECT_EQ(sink.names, r.pictures);
      EXPECT_EQ(skel.getEdgesCount(), 2u);
   }

   // Without pieces there is no graph to draw, only the decornered picture.
   Image blank(20, 20);
   zelka_test::RecordingSink sink;
   Skeleton skel;
   EXPECT_FALSE(GraphExtractor::extract(blank, skel, nullptr, nullptr, &sink));
   EXPECT_EQ(sink.names, std::vector<std::string>{"decornered.png"});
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

TEST_F(GraphExtractorDebugTest, DebugDirectoryGetsTheFourPictures)
{
   Image src(40, 30);
   drawL(src);
   OwnedSegments segs;
   zelka::Segmentator::segmentate(src, segs.queue, 3, 0);
   Skeleton skel;
   zelka::DebugDirectory sink("output");
   ASSERT_TRUE(GraphExtractor::extract(segs.queue, skel, nullptr, nullptr, &sink));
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

TEST_F(GraphExtractorDebugTest, WithoutASinkNoPictureIsWritten)
{
   // Not even in a debug session: only a sink gets pictures.
   settings().setBool("DebugSession", true);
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
