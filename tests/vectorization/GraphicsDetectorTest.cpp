/*
 * GraphicsDetectorTest.cpp — junction removal, curve tracing and line
 * detection on small drawn pictures.
 */
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "SessionFixture.h"
#include "TestImages.h"
#include "api/SessionManager.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "image/Thinning.h"
#include "segmentation/Segment.h"
#include "vectorization/GraphicsDetector.h"

using zelka::GraphicsDetector;
using zelka::Image;
using zelka::Segment;
using zelka::Vec2d;
using zelka_test::artFromImage;
using zelka_test::fillFromArt;

namespace
{
   class GraphicsDetectorTest : public zelka_test::LogKeepingSessionTest
   {
   };

   // Black neighbours of every black pixel, at most two: no junction left.
   int maxBlackNeighbours(const Image& img)
   {
      const int w = img.getWidth(), h = img.getHeight();
      int worst = 0;
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
         {
            if (img[x + y * w] != 0)
               continue;
            int n = 0;
            for (int j = y - 1; j <= y + 1; j++)
               for (int i = x - 1; i <= x + 1; i++)
                  if ((i != x || j != y) && i >= 0 && j >= 0 && i < w && j < h && img[i + j * w] == 0)
                     n++;
            worst = std::max(worst, n);
         }
      return worst;
   }

   void fillRect(Image& img, int x0, int y0, int x1, int y1)
   {
      for (int y = y0; y <= y1; y++)
         for (int x = x0; x <= x1; x++)
            img.getByte(x, y) = 0;
   }

   std::string describe(const std::vector<Vec2d>& pts)
   {
      std::string s;
      for (const Vec2d& p : pts)
         s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
      return s;
   }

   void expectPieces(const std::vector<Vec2d>& lines, const std::vector<Vec2d>& expected)
   {
      ASSERT_EQ(lines.size(), expected.size()) << describe(lines);
      for (size_t i = 0; i < lines.size(); i++)
      {
         EXPECT_NEAR(lines[i].x, expected[i].x, 1e-9) << "point " << i << ": " << describe(lines);
         EXPECT_NEAR(lines[i].y, expected[i].y, 1e-9) << "point " << i << ": " << describe(lines);
      }
   }

   // Runs f on a thread of its own, which has no current session, and
   // returns the what() text of the exception it raised ("" for none).
   template <typename F> std::string errorWithoutSession(F f)
   {
      std::string text;
      std::thread t([&] {
         if (zelka::SessionManager::current() != nullptr)
            text = "the new thread has a session";
         else
            try
            {
               f();
            }
            catch (const zelka::Exception& e)
            {
               text = e.what();
            }
      });
      t.join();
      return text;
   }

   // The lines of a log the test hands to the detector (the session's log
   // keeps its own in zelka_test::logLines()).
   std::vector<std::string> givenLogLines;
   void keepGivenLogLine(const char* text) { givenLogLines.push_back(text); }
}

TEST_F(GraphicsDetectorTest, DecornerCutsJunctionsInScanOrder)
{
   const struct
   {
      const char* name;
      std::vector<std::string> before, after;
   } cases[] = {
      // Each pixel is judged on the picture as the sweep has left it.
      {"plus",
       {"..#..", "..#..", "#####", "..#..", "..#.."},
       {"..#..", ".....", "#.#.#", "..#..", "..#.."}},
      {"T", {"#####", "..#..", "..#.."}, {"#.#.#", "..#..", "..#.."}},
      // A solid block: the first pixel goes, the other three form a loop.
      {"block", {"##", "##"}, {".#", "##"}},
      // A square corner's inner pixel sees three neighbours.
      {"square corner", {"#....", "#....", "#####"}, {"#....", ".....", "#####"}},
      // Curves without junctions keep every pixel.
      {"cut corner", {"#....", "#....", ".####"}, {"#....", "#....", ".####"}},
      {"diagonal", {"#...", ".#..", "..#.", "...#"}, {"#...", ".#..", "..#.", "...#"}},
      {"ring", {".##.", "#..#", ".##."}, {".##.", "#..#", ".##."}},
      {"single pixel", {"#"}, {"#"}},
      {"white", {"...", "..."}, {"...", "..."}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Image img;
      fillFromArt(img, c.before);
      GraphicsDetector()._decorner(img);
      EXPECT_EQ(zelka_test::artLines(img), c.after) << artFromImage(img);
   }
}

TEST_F(GraphicsDetectorTest, DecornerLeavesNoJunctionInThinnedBlobs)
{
   std::mt19937 rng(99);
   std::uniform_int_distribution<int> pos(0, 39), size(1, 12);
   for (int trial = 0; trial < 40; trial++)
   {
      Image img(48, 48);
      for (int k = 0; k < 6; k++)
      {
         const int x = pos(rng), y = pos(rng);
         fillRect(img, x, y, std::min(47, x + size(rng)), std::min(47, y + size(rng)));
      }
      zelka::ThinFilter2 thin(img);
      thin.apply();
      GraphicsDetector()._decorner(img);
      SCOPED_TRACE("trial " + std::to_string(trial));
      EXPECT_LE(maxBlackNeighbours(img), 2) << artFromImage(img);
   }
}

TEST_F(GraphicsDetectorTest, DecornerOfAnEmptyPictureDoesNothing)
{
   Image img;
   img.init(0, 0);
   GraphicsDetector()._decorner(img);
   EXPECT_EQ(img.getWidth(), 0);
}

// The detector reads no session: on a thread without one it decorners and
// detects exactly as on the test's thread, which has one.
TEST_F(GraphicsDetectorTest, DecornerAndDetectNeedNoSession)
{
   Image here, there;
   fillFromArt(here, {"###", "###"});
   fillFromArt(there, {"###", "###"});
   GraphicsDetector()._decorner(here);
   EXPECT_EQ(errorWithoutSession([&] { GraphicsDetector()._decorner(there); }), "");
   EXPECT_EQ(zelka_test::artLines(there), zelka_test::artLines(here));
   // The sweep whitens the first two pixels of the top row and the middle
   // of the bottom one.
   EXPECT_EQ(zelka_test::artLines(here), (std::vector<std::string>{"..#", "#.#"}));

   Image img(30, 30);
   fillRect(img, 3, 3, 5, 25);
   fillRect(img, 3, 23, 25, 25);
   std::vector<Vec2d> linesHere, linesThere;
   GraphicsDetector().detect(img, linesHere);
   EXPECT_EQ(errorWithoutSession([&] { GraphicsDetector().detect(img, linesThere); }), "");
   EXPECT_EQ(linesHere.size(), 4u);
   expectPieces(linesThere, linesHere);
}

TEST_F(GraphicsDetectorTest, OpenCurveIsTracedFromTheLastEndPointOfItsFirstRow)
{
   const struct
   {
      const char* name;
      std::vector<std::string> art;
      Vec2d first, last;
      std::vector<Vec2d> whole;
   } cases[] = {
      // Both ends in row 0: the right one is met last.
      {"bar", {"##########"}, {19, 20}, {10, 20}, {{19, 20}, {10, 20}}},
      // One end in row 0, and the sweep stops after that row although the
      // other end lies further down.
      {"hook",
       {"#.........", "#.........", "#.........", "#.........", "#.........", "#.........",
        "#.........", "#.........", "#.........", "##########"},
       {10, 20}, {19, 29}, {{10, 20}, {10, 29}, {19, 29}}},
      // No end point until the last row, where the right end is met last.
      {"arch",
       {"...######...", "..#......#..", ".#........#.", "#..........#", "#..........#",
        "#..........#", "#..........#", "#..........#", "#..........#", "#..........#"},
       {21, 29}, {10, 29}, {}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment seg;
      fillFromArt(seg, c.art);
      seg.getX() = 10;
      seg.getY() = 20;
      // The polyline is replaced, not appended to.
      std::vector<Vec2d> poly = {Vec2d(-1, -1)};
      GraphicsDetector()._extractPolygon(seg, poly);
      ASSERT_GE(poly.size(), 2u);
      EXPECT_EQ(poly.front().x, c.first.x);
      EXPECT_EQ(poly.front().y, c.first.y);
      EXPECT_EQ(poly.back().x, c.last.x);
      EXPECT_EQ(poly.back().y, c.last.y);
      if (!c.whole.empty())
         expectPieces(poly, c.whole);
   }
}

TEST_F(GraphicsDetectorTest, ClosedRingEndsAtItsFirstPixel)
{
   Segment seg;
   fillFromArt(seg, {"....######....",
                     "...#......#...",
                     "..#........#..",
                     ".#..........#.",
                     "#............#",
                     "#............#",
                     "#............#",
                     "#............#",
                     ".#..........#.",
                     "..#........#..",
                     "...#......#...",
                     "....######...."});
   seg.getX() = 3;
   seg.getY() = 4;
   std::vector<Vec2d> poly;
   GraphicsDetector()._extractPolygon(seg, poly);
   ASSERT_GE(poly.size(), 4u) << describe(poly);
   // The loop starts at its first pixel in row-major order.
   EXPECT_EQ(poly.front().x, 3 + 4);
   EXPECT_EQ(poly.front().y, 4 + 0);
   EXPECT_EQ(poly.back().x, poly.front().x);
   EXPECT_EQ(poly.back().y, poly.front().y);
   for (const Vec2d& p : poly)
   {
      EXPECT_GE(p.x, 3 - 2);
      EXPECT_LE(p.x, 3 + 13 + 2);
      EXPECT_GE(p.y, 4 - 2);
      EXPECT_LE(p.y, 4 + 11 + 2);
   }
}

TEST_F(GraphicsDetectorTest, SegmentsWithoutACurveLeaveThePolylineAlone)
{
   const struct
   {
      const char* name;
      std::vector<std::string> art;
   } cases[] = {
      {"one pixel", {"#"}},
      {"one white pixel", {"."}},
      {"no ink", {"...", "..."}},
      {"isolated pixel in a larger box", {"...", ".#.", "..."}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment seg;
      fillFromArt(seg, c.art);
      std::vector<Vec2d> poly = {Vec2d(7, 7), Vec2d(8, 8)};
      GraphicsDetector()._extractPolygon(seg, poly);
      expectPieces(poly, {Vec2d(7, 7), Vec2d(8, 8)});
   }

   Segment empty;
   std::vector<Vec2d> poly = {Vec2d(7, 7)};
   GraphicsDetector()._extractPolygon(empty, poly);
   EXPECT_EQ(poly.size(), 1u);
}

TEST_F(GraphicsDetectorTest, TracingASegmentWithJunctionsTerminates)
{
   // Not junction-free: the walk would circle among three of the four
   // pixels for ever without the step limit.
   Segment seg;
   fillFromArt(seg, {"##", "##"});
   std::vector<Vec2d> poly;
   GraphicsDetector()._extractPolygon(seg, poly);
   EXPECT_GE(poly.size(), 2u);
   EXPECT_LE(poly.size(), 5u);
}

TEST_F(GraphicsDetectorTest, ThickHorizontalBarGivesOnePieceFromItsRightEnd)
{
   Image img(30, 9);
   fillRect(img, 2, 3, 27, 5);
   std::vector<Vec2d> lines;
   GraphicsDetector().detect(img, lines);
   expectPieces(lines, {Vec2d(27, 4), Vec2d(2, 4)});
}

TEST_F(GraphicsDetectorTest, ThickLGivesTwoPiecesMeetingAtTheCorner)
{
   Image img(30, 30);
   fillRect(img, 3, 3, 5, 25);
   fillRect(img, 3, 23, 25, 25);
   std::vector<Vec2d> lines;
   GraphicsDetector().detect(img, lines);
   expectPieces(lines, {Vec2d(4, 4), Vec2d(4, 24), Vec2d(4, 24), Vec2d(25, 24)});
}

TEST_F(GraphicsDetectorTest, DetectAppendsThePiecesOfEachComponentInScanOrder)
{
   Image img(40, 20);
   fillRect(img, 20, 2, 35, 2);   // first met in the scan
   fillRect(img, 2, 10, 30, 10);
   std::vector<Vec2d> lines = {Vec2d(-5, -5), Vec2d(-6, -6)};
   GraphicsDetector().detect(img, lines);
   expectPieces(lines, {Vec2d(-5, -5), Vec2d(-6, -6), Vec2d(35, 2), Vec2d(20, 2), Vec2d(30, 10), Vec2d(2, 10)});
   // The picture itself is not thinned.
   EXPECT_EQ(img.density(), (16.0 + 29.0) / (40 * 20));
}

TEST_F(GraphicsDetectorTest, PicturesWithoutCurvesGiveNoPiece)
{
   const struct
   {
      const char* name;
      std::vector<std::string> art;
   } cases[] = {
      {"no ink", {"..........", "..........", ".........."}},
      {"1 x 1 black", {"#"}},
      {"1 x 1 white", {"."}},
      {"speck", {".....", ".....", "..#..", ".....", "....."}},
      {"specks", {"#...#", ".....", "..#..", ".....", "#...#"}},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Image img;
      fillFromArt(img, c.art);
      std::vector<Vec2d> lines;
      GraphicsDetector().detect(img, lines);
      EXPECT_TRUE(lines.empty()) << describe(lines);
   }

   Image empty;
   std::vector<Vec2d> lines;
   GraphicsDetector().detect(empty, lines);
   EXPECT_TRUE(lines.empty());
}

TEST_F(GraphicsDetectorTest, DetectLogsTheThinningAsATimedLine)
{
   Image img(10, 5);
   fillRect(img, 1, 2, 8, 2);
   std::vector<Vec2d> lines;
   zelka::Log log;
   log.setPrinter(keepGivenLogLine);
   givenLogLines.clear();
   GraphicsDetector(&log).detect(img, lines);
   ASSERT_EQ(givenLogLines.size(), 1u);
   const std::string& line = givenLogLines[0];
   double total = -1, stage = -1;
   char text[32] = {0};
   EXPECT_EQ(std::sscanf(line.c_str(), "[%lf]   %31s (%lf)", &total, text, &stage), 3) << line;
   EXPECT_STREQ(text, "Thinning");
   EXPECT_GE(stage, 0);
   // The line goes to the given log only, not to the session's.
   EXPECT_TRUE(zelka_test::logLines().empty());
}

TEST_F(GraphicsDetectorTest, WithoutALogNothingIsLogged)
{
   Image img(10, 5);
   fillRect(img, 1, 2, 8, 2);
   std::vector<Vec2d> lines;
   GraphicsDetector().detect(img, lines);
   EXPECT_EQ(lines.size(), 2u);
   EXPECT_TRUE(zelka_test::logLines().empty());
}

TEST_F(GraphicsDetectorTest, DecorneredPictureGoesToTheSink)
{
   // Decornering shows its result; detection shows the decornered thinned
   // copy, once, and nothing else.
   Image img;
   fillFromArt(img, {"..#..", "..#..", "#####", "..#..", "..#.."});
   zelka_test::RecordingSink sink;
   GraphicsDetector(nullptr, &sink)._decorner(img);
   ASSERT_EQ(sink.names, std::vector<std::string>{"decornered.png"});
   EXPECT_EQ(zelka_test::artLines(*sink.last("decornered.png")), zelka_test::artLines(img));

   Image bars(40, 20);
   fillRect(bars, 20, 1, 35, 3);
   fillRect(bars, 2, 10, 30, 12);
   zelka_test::RecordingSink detected;
   std::vector<Vec2d> lines, linesWithoutSink;
   GraphicsDetector(nullptr, &detected).detect(bars, lines);
   GraphicsDetector().detect(bars, linesWithoutSink);
   expectPieces(lines, linesWithoutSink);
   ASSERT_EQ(detected.names, std::vector<std::string>{"decornered.png"});
   const Image& shown = *detected.last("decornered.png");
   ASSERT_EQ(shown.getWidth(), 40);
   ASSERT_EQ(shown.getHeight(), 20);
   // The bars thinned to one-pixel lines, without junctions.
   EXPECT_LE(maxBlackNeighbours(shown), 2) << artFromImage(shown);
   EXPECT_LT(shown.density(), bars.density() / 2) << artFromImage(shown);
   EXPECT_GT(shown.density(), 0);
}
