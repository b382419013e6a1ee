/*
 * FourierDescriptorsTest.cpp — the contour tracer, the boundary polygon and
 * the turning-angle descriptors on tiny pictures whose outlines can be
 * followed by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "TestImages.h"
#include "core/Exception.h"
#include "shape/FourierDescriptors.h"
#include "segmentation/Segment.h"

namespace zelka
{
   struct FourierDescriptorsTestAccess
   {
      static std::vector<Vec2d> tracedPolygon(const Image& img)
      {
         // The boundary polygon before simplification, in travel order.
         std::deque<int> contour;
         FourierDescriptorsExtractor::_getContour(img, contour);
         const int V = img.getWidth() + 1;
         std::vector<Vec2d> out;
         for (auto it = contour.rbegin(); it != contour.rend(); ++it)
            out.push_back(Vec2d(*it % V, *it / V));
         return out;
      }
      static std::vector<Vec2d> boundaryPolygon(const Image& img)
      {
         std::vector<Vec2d> out;
         FourierDescriptorsExtractor::_getBoundaryPolygon(img, out);
         return out;
      }
      static void approximate(std::vector<Vec2d>& p)
      {
         FourierDescriptorsExtractor::_approximatePolygon(p);
      }
   };
}

using namespace zelka;
using zelka_test::artFromImage;
using zelka_test::fillFromArt;

namespace
{
   typedef std::vector<std::pair<int, int> > Points;

   Points toPoints(const std::vector<Vec2d>& poly)
   {
      Points out;
      for (const Vec2d& v : poly)
         out.push_back(std::make_pair((int)v.x, (int)v.y));
      return out;
   }

   std::string show(const Points& pts)
   {
      std::string s;
      for (auto& p : pts)
         s += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ") ";
      return s;
   }

   struct TraceCase
   {
      const char* name;
      std::vector<std::string> art;
      Points traced;
      Points simplified;
   };
}

TEST(ContourTracer, TracesTheWorkedOutlinesClockwiseFromTheStartCorner)
{
   const std::vector<TraceCase> cases = {
      {"single pixel", {"#"}, {{0, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 1}, {0, 1}}},
      {"2 x 2 block", {"##", "##"},
       {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
       {{0, 0}, {2, 0}, {1, 2}, {0, 1}}},
      // Diagonal neighbours share one outline through the saddle at (1, 1).
      {"diagonal pair", {"#.", ".#"}, {{0, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 1}}, {}},
      // The start pixel (2, 1) has a black up-right neighbour: the first
      // vertex moves up past the saddle corner (3, 1).
      {"moved first vertex", {"...#", "..#.", "...."},
       {{2, 1}, {4, 0}, {4, 1}, {3, 2}, {2, 2}}, {}},
      // Outline of the shape nearest to the origin only; the hole and the
      // far shape are not visited.
      {"ring and far dot", {"###..", "#.#..", "###.#"},
       {{0, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}}, {}},
   };
   for (const TraceCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      Image img;
      fillFromArt(img, c.art);
      SCOPED_TRACE("\n" + artFromImage(img));
      Points traced = toPoints(FourierDescriptorsTestAccess::tracedPolygon(img));
      EXPECT_EQ(c.traced, traced) << show(traced);
      if (!c.simplified.empty())
      {
         Points simplified = toPoints(FourierDescriptorsTestAccess::boundaryPolygon(img));
         EXPECT_EQ(c.simplified, simplified) << show(simplified);
      }
   }
}

TEST(ContourTracer, GreyBelowTheInkLevelIsBlack)
{
   // 28 * 6 = 168 < 190 is ink, 28 * 7 = 196 is background.
   Image grey, black;
   fillFromArt(grey, {"67", "66"});
   fillFromArt(black, {"#.", "##"});
   EXPECT_EQ(toPoints(FourierDescriptorsTestAccess::tracedPolygon(black)),
             toPoints(FourierDescriptorsTestAccess::tracedPolygon(grey)));
}

TEST(ContourTracer, PictureWithoutInkHasNoContour)
{
   Image white;
   fillFromArt(white, {"....", "....", "...."});
   Image empty;
   empty.init(0, 0);
   Image unset;
   for (const Image* img : {&white, &empty, &unset})
      EXPECT_THROW(FourierDescriptorsTestAccess::tracedPolygon(*img), NoContourException);
   Segment seg;
   fillFromArt(seg, {"...", "..."});
   std::vector<double> out = {1.0, 2.0};
   EXPECT_THROW(FourierDescriptorsExtractor::getDescriptors(&seg, 3, out), NoContourException);
   // A failed trace leaves the output untouched.
   EXPECT_EQ((std::vector<double>{1.0, 2.0}), out);
}
