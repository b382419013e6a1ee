/*
 * SymbolFeaturesTest.cpp — properties of the contour descriptors (position,
 * size and start point) and the features of a segment: holes and caching.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GlyphSheets.h"
#include "TestImages.h"
#include "core/Exception.h"
#include "shape/FourierDescriptors.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

using namespace zelka;
using zelka_test::artFromImage;
using zelka_test::fillFromArt;

namespace
{
   // The art scaled by pixel replication and placed at (dx, dy) in a white
   // picture of the given size.
   void placeScaled(Segment& seg, const std::vector<std::string>& art, int scale, int dx, int dy,
                    int width, int height)
   {
      seg.clear();
      seg.init(width, height);
      seg.fillWhite();
      for (size_t y = 0; y < art.size(); y++)
         for (size_t x = 0; x < art[y].size(); x++)
            if (art[y][x] == '#')
               for (int sy = 0; sy < scale; sy++)
                  for (int sx = 0; sx < scale; sx++)
                     seg.getByte(dx + (int)x * scale + sx, dy + (int)y * scale + sy) = 0;
   }

   std::vector<double> descriptorsOf(const Segment& seg, int count)
   {
      std::vector<double> d;
      FourierDescriptorsExtractor::getDescriptors(&seg, count, d);
      return d;
   }

   // An L with a notch: no symmetry that would hide a wrong sign or order.
   const std::vector<std::string> SHAPE = {
      "##....",
      "##....",
      "##....",
      "######",
      "###.##",
   };
   // A J-like shape without a top-left pixel: where it starts depends on
   // where it lies.
   const std::vector<std::string> HOOK = {
      "....##",
      "....##",
      "....##",
      "######",
      "##.###",
   };
}

TEST(Descriptors, DoNotDependOnPosition)
{
   Segment a, b;
   placeScaled(a, SHAPE, 4, 0, 0, 24, 24);
   placeScaled(b, SHAPE, 4, 7, 3, 40, 30);
   std::vector<double> da = descriptorsOf(a, 10), db = descriptorsOf(b, 10);
   ASSERT_EQ(20u, da.size());
   for (size_t i = 0; i < da.size(); i++)
      EXPECT_NEAR(da[i], db[i], 1e-12) << i;
}

TEST(Descriptors, BarelyDependOnSize)
{
   // The polygon tolerance is in pixels, so corners of small copies are
   // cut a little more; the low harmonics stay close.
   Segment small, large;
   placeScaled(small, SHAPE, 8, 0, 0, 48, 40);
   placeScaled(large, SHAPE, 16, 0, 0, 96, 80);
   std::vector<double> ds = descriptorsOf(small, 6), dl = descriptorsOf(large, 6);
   for (size_t i = 0; i < ds.size(); i++)
      EXPECT_NEAR(ds[i], dl[i], 0.04) << i;
}

TEST(Descriptors, ComeFromTheShapesOwnBox)
{
   // The outline starts at the pixel nearest to the picture's origin and
   // the turn at that corner is not counted, so the start point is part of
   // the description.  Segments cut to their bounding box fix it: the same
   // shape anywhere in a drawing gives the same values.
   Segment source;
   placeScaled(source, HOOK, 4, 3, 40, 80, 70);
   for (size_t y = 0; y < HOOK.size(); y++)
      for (size_t x = 0; x < HOOK[y].size(); x++)
         if (HOOK[y][x] == '#')
            for (int k = 0; k < 16; k++)
               source.getByte(50 + (int)x * 4 + k % 4, 5 + (int)y * 4 + k / 4) = 0;
   std::deque<Segment*> parts;
   Segmentator::segmentate(source, parts, 3, 0);
   ASSERT_EQ(2u, parts.size());
   std::vector<double> d0 = descriptorsOf(*parts[0], 8), d1 = descriptorsOf(*parts[1], 8);
   for (size_t i = 0; i < d0.size(); i++)
      EXPECT_NEAR(d0[i], d1[i], 1e-12) << i;

   // With a margin above it, the hook starts at the top of its arm
   // instead of the end of its foot, and the values change.
   Segment padded;
   placeScaled(padded, HOOK, 4, 0, 60, 24, 80);
   std::vector<double> dp = descriptorsOf(padded, 8);
   double moved = 0;
   for (size_t i = 0; i < d0.size(); i++)
      moved += std::fabs(d0[i] - dp[i]);
   EXPECT_GT(moved, 0.1);
   for (Segment* p : parts)
      delete p;
}

TEST(Descriptors, BarsHaveTheSignsOfTheirOrientation)
{
   // Tall bar: b2 > 0 and a2 < 0; wide bar: b2 > 0 and a2 > 0, both with
   // b1 near -1/2 (the quarter turn at the start corner is not counted).
   struct Case
   {
      int w, h;
      double b1, a2sign;
   };
   for (const Case& c : {Case{5, 40, -0.48, -1}, Case{40, 5, -0.50, 1}})
   {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
      Segment bar;
      bar.init(c.w, c.h);
      for (int i = 0; i < c.w * c.h; i++)
         bar[i] = 0;
      std::vector<double> d = descriptorsOf(bar, 2);
      EXPECT_NEAR(c.b1, d[1], 0.02);
      EXPECT_GT(d[2] * c.a2sign, 0.15);
      EXPECT_GT(d[3], 0.5);
   }
}

TEST(Descriptors, CountZeroGivesNoValues)
{
   Segment seg;
   fillFromArt(seg, {"##", "##"});
   std::vector<double> d = {3.0};
   FourierDescriptorsExtractor::getDescriptors(&seg, 0, d);
   EXPECT_TRUE(d.empty());
}

TEST(SegmentFeatures, CountHolesThatTouchNoBorder)
{
   struct Case
   {
      const char* name;
      std::vector<std::string> art;
      int holes;
   };
   const std::vector<Case> cases = {
      {"solid", {"###", "###"}, 0},
      {"ring", {"####", "#..#", "####"}, 1},
      {"two holes", {"###", "#.#", "###", "#.#", "###"}, 2},
      // White reaching the border is no hole, even inside the box.
      {"open ring", {"####", "#...", "####"}, 0},
      {"corner gap", {"##.", "#.#", "###"}, 0},
      // Holes are 8-connected white regions: diagonal white pixels are one.
      {"diagonal hole", {"#####", "#.###", "##.##", "#####"}, 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment seg;
      fillFromArt(seg, c.art);
      SCOPED_TRACE("\n" + artFromImage(seg));
      seg.initFeatures(3);
      const SymbolFeatures& f = seg.getFeatures();
      EXPECT_TRUE(f.initialized);
      EXPECT_EQ(6u, f.descriptors.size());
      EXPECT_EQ(c.holes, f.innerContoursCount);
      ASSERT_EQ((size_t)c.holes, f.innerContours.size());
      for (const auto& h : f.innerContours)
         EXPECT_EQ(6u, h.size());
   }
}

TEST(SegmentFeatures, LettersOAndBHaveOneAndTwoHoles)
{
   for (const zelka_test::GlyphFace& face : zelka_test::GLYPH_FACES)
   {
      SCOPED_TRACE(face.tag);
      zelka_test::GlyphSheet sheet;
      zelka_test::loadGlyphSheet(face.tag, 30, sheet);
      const struct
      {
         int index;
         int holes;
      } letters[] = {{14, 1}, {1, 2}, {0, 1}, {26 + 11, 0}, {52 + 8, 2}};
      for (auto l : letters)
      {
         SCOPED_TRACE(l.index);
         ASSERT_NE(nullptr, sheet[l.index]);
         sheet[l.index]->initFeatures(25);
         EXPECT_EQ(l.holes, sheet[l.index]->getFeatures().innerContoursCount);
      }
   }
}

TEST(SegmentFeatures, AreCachedUntilMoreHarmonicsAreAsked)
{
   Segment seg;
   fillFromArt(seg, {"####", "#..#", "####"});
   seg.initFeatures(25);
   // A marker in the cache shows whether it was recomputed.
   seg.getFeatures().innerContoursCount = 7;
   seg.initFeatures(25);
   seg.initFeatures(10);
   EXPECT_EQ(7, seg.getFeatures().innerContoursCount);
   EXPECT_EQ(50u, seg.getFeatures().descriptors.size());

   seg.initFeatures(30);
   EXPECT_EQ(1, seg.getFeatures().innerContoursCount);
   EXPECT_EQ(60u, seg.getFeatures().descriptors.size());
   ASSERT_EQ(1u, seg.getFeatures().innerContours.size());
   EXPECT_EQ(60u, seg.getFeatures().innerContours[0].size());

   // Copies carry the features.
   Segment copy;
   copy.copy(seg);
   EXPECT_EQ(seg.getFeatures().descriptors, copy.getFeatures().descriptors);
   EXPECT_TRUE(copy.getFeatures().initialized);
}

TEST(SegmentFeatures, SegmentWithoutInkFailsAndStaysUninitialized)
{
   Segment seg;
   fillFromArt(seg, {"...", "..."});
   EXPECT_THROW(seg.initFeatures(5), NoContourException);
   EXPECT_FALSE(seg.getFeatures().initialized);
}
