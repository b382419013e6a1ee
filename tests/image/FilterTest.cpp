// Binarizer and Convolver: levels, the automatic threshold, kernel layout,
// the in-place order of the convolution and the misuse errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestImages.h"
#include "core/Exception.h"
#include "image/Filters.h"

using namespace zelka;
using zelka_test::fillFromArt;

namespace
{
   std::vector<int> pixels(const Image& img)
   {
      std::vector<int> v;
      for (int i = 0; i < img.getWidth() * img.getHeight(); i++)
         v.push_back(img[i]);
      return v;
   }

   void fill(Image& img, int w, int h, const std::vector<int>& values)
   {
      img.clear();
      img.init(w, h);
      for (int i = 0; i < w * h; i++)
         img[i] = (unsigned char)values[i];
   }

   template <typename F> std::string errorOf(F f)
   {
      try
      {
         f();
      }
      catch (const LogicException& e)
      {
         return e.what();
      }
      return "no exception";
   }
}

TEST(Filter, UninitializedPictureIsRejected)
{
   Image empty;
   EXPECT_EQ(errorOf([&] { Binarizer b(empty, 100); }), "LogicException: Invalid image");
   EXPECT_EQ(errorOf([&] { Convolver c(empty); }), "LogicException: Invalid image");
}

TEST(Binarizer, LevelSplitsBelowFromTheRest)
{
   struct Row { int level; int stored; std::vector<int> out; };
   const std::vector<int> in = {0, 1, 127, 128, 200, 254, 255, 90};
   const Row rows[] = {
      {128, 128, {0, 0, 0, 255, 255, 255, 255, 0}},
      {0, 0, {255, 255, 255, 255, 255, 255, 255, 255}},
      {1, 1, {0, 255, 255, 255, 255, 255, 255, 255}},
      {255, 255, {0, 0, 0, 0, 0, 0, 255, 0}},
      // Above 255 is stored as 255: everything but white turns black.
      {300, 255, {0, 0, 0, 0, 0, 0, 255, 0}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.level);
      Image img;
      fill(img, 4, 2, in);
      Binarizer b(img, r.level);
      EXPECT_EQ(b.getLevel(), r.stored);
      b.apply();
      EXPECT_EQ(pixels(img), r.out);
   }
}

// Pictures wide enough for the sixteen-pixel steps and a tail after them:
// every grey level at every position of a step, each split by the rule.
TEST(Binarizer, EveryGreyAtEveryStepPositionFollowsTheLevel)
{
   for (int level : {0, 1, 127, 128, 200, 254, 255})
   {
      SCOPED_TRACE(level);
      Image img(37, 7);
      for (int i = 0; i < 37 * 7; i++)
         img[i] = (unsigned char)(i * 7 % 256);
      Binarizer(img, level).apply();
      for (int i = 0; i < 37 * 7; i++)
         ASSERT_EQ(img[i], (i * 7 % 256) < level ? 0 : 255) << "pixel " << i;
   }
}

// Otsu's split on the histograms a drawing comes with: bilevel (half way),
// anti-aliased (strokes with a grey fringe: between the fringe and the
// paper's side of it), bimodal noise, and one grey; and the share of grey
// among the ink-side pixels, which tells the anti-aliased from the bilevel.
TEST(Binarizer, OtsuLevelSplitsTheTwoPopulations)
{
   auto picture = [](const std::vector<std::pair<int, int> >& greys) {
      int n = 0;
      for (const auto& g : greys)
         n += g.second;
      Image img(n, 1);
      int i = 0;
      for (const auto& g : greys)
         for (int k = 0; k < g.second; k++)
            img[i++] = (unsigned char)g.first;
      return img;
   };
   const struct
   {
      const char* name;
      std::vector<std::pair<int, int> > greys;   // grey, pixel count
      int lo, hi;                                 // the level's range
      double grey;                                // the grey share
   } cases[] = {
      {"bilevel", {{0, 100}, {255, 900}}, 127, 128, 0.0},
      {"anti-aliased", {{0, 80}, {60, 20}, {120, 20}, {190, 20}, {255, 860}}, 61, 191, 60.0 / 140},
      {"two noisy modes", {{20, 50}, {30, 50}, {40, 50}, {210, 300}, {220, 300}, {230, 300}}, 41, 210,
       650.0 / 750},
      {"one grey", {{200, 50}}, 128, 128, 1.0},
      {"paper only", {{255, 50}}, 128, 128, 0.0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      const int level = Binarizer::otsuLevel(picture(c.greys));
      EXPECT_GE(level, c.lo);
      EXPECT_LE(level, c.hi);
      EXPECT_DOUBLE_EQ(Binarizer::greyShare(picture(c.greys)), c.grey);
   }
}

TEST(Binarizer, AutomaticLevelOfWhitePictureIs128)
{
   Image img(2, 2);
   Binarizer b(img, -1);
   EXPECT_EQ(b.getLevel(), 128);
   b.apply();
   EXPECT_EQ(pixels(img), std::vector<int>(4, 255));
}

TEST(Binarizer, AutomaticLevelIsTheMedianCountInLevelOrder)
{
   // Levels 0..199 once each, 255 many times: 55 absent levels (200..254)
   // sort first, then the 200 single ones in ascending level order, so index
   // 128 of the sorted list is level 128 - 55 = 73.
   Image img(20, 20);
   for (int v = 0; v < 200; v++)
      img[v] = (unsigned char)v;
   Binarizer b(img, -1);
   EXPECT_EQ(b.getLevel(), 73);

   // A typical drawing: ink 0 and paper 255 only; the 129th absent level in
   // ascending order is 129 (levels 1..254 are absent).
   Image drawing;
   fillFromArt(drawing, {"##..", "...."});
   EXPECT_EQ(Binarizer(drawing, -5).getLevel(), 129);
}

TEST(Convolver, TooSmallPictureIsUnchanged)
{
   for (int kernel = 0; kernel < 4; kernel++)
   {
      SCOPED_TRACE(kernel);
      Image img;
      fill(img, 2, 2, {10, 200, 30, 40});
      Convolver c(img);
      switch (kernel)
      {
      case 0: c.initSobelX(); break;
      case 1: c.initSobelY(); break;
      case 2: c.initGauss(); break;
      default: c.initSharp(); break;
      }
      c.apply();
      EXPECT_EQ(pixels(img), (std::vector<int>{10, 200, 30, 40}));
   }
}

TEST(Convolver, KernelOrientation)
{
   // Top row white, bottom row black: a horizontal edge.  SobelY weighs the
   // row above positively; SobelX sees no horizontal change.
   struct Row { const char* name; int kernel; int centre; };
   const Row rows[] = {{"sobelY", 1, 255}, {"sobelX", 0, 0}};
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Image img;
      fill(img, 3, 3, {255, 255, 255, 120, 120, 120, 0, 0, 0});
      Convolver c(img);
      if (r.kernel == 1)
         c.initSobelY();
      else
         c.initSobelX();
      c.apply();
      EXPECT_EQ(pixels(img), (std::vector<int>{255, 255, 255, 120, r.centre, 120, 0, 0, 0}));
   }

   // Bright left column: SobelX weighs the left column positively.
   Image img;
   fill(img, 3, 3, {100, 0, 0, 100, 0, 0, 100, 0, 0});
   Convolver c(img);
   c.initSobelX();
   c.apply();
   EXPECT_EQ(img[4], 255);  // 4 * 100 clamps to 255
}

TEST(Convolver, ThreeByThreePictureChangesOnlyItsCentre)
{
   Image img;
   fill(img, 3, 3, {200, 200, 200, 200, 50, 200, 200, 200, 200});
   Convolver c(img);
   c.initSharp();
   c.apply();
   // (11 * 50 - 8 * 200) / 3 < 0 clamps to 0.
   EXPECT_EQ(pixels(img), (std::vector<int>{200, 200, 200, 200, 0, 200, 200, 200, 200}));
}

TEST(Convolver, GaussWeighsTheCentreBy41Of273)
{
   Image img(5, 5);
   img[12] = 0;
   Convolver c(img);
   c.initGauss();
   c.apply();
   // 255 * (273 - 41) / 273 = 216.7, truncated.
   EXPECT_EQ(img[12], 216);
   img[12] = 255;
   EXPECT_EQ(pixels(img), std::vector<int>(25, 255));
}

TEST(Convolver, UniformPictureIsUnchangedByGaussAndSharp)
{
   for (bool gauss : {true, false})
   {
      SCOPED_TRACE(gauss ? "gauss" : "sharp");
      Image img;
      fill(img, 9, 7, std::vector<int>(63, 100));
      Convolver c(img);
      if (gauss)
         c.initGauss();
      else
         c.initSharp();
      c.apply();
      EXPECT_EQ(pixels(img), std::vector<int>(63, 100));
   }
}

TEST(Convolver, WorksInPlaceRowByRow)
{
   // The first inner pixel gives 300, clamped to 255, and that new value
   // enters its right neighbour's sum: (11 * 90 - 255) / 3 = 245.
   Image img;
   fill(img, 4, 3, {0, 0, 0, 0, 0, 90, 90, 0, 0, 0, 0, 0});
   Convolver c(img);
   c.initSharp();
   c.apply();
   EXPECT_EQ(pixels(img), (std::vector<int>{0, 0, 0, 0, 0, 255, 245, 0, 0, 0, 0, 0}));
}

TEST(Convolver, MisuseThrowsAndChangesNothing)
{
   Image img;
   fill(img, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
   Convolver c(img);
   EXPECT_FALSE(c.isInit());
   EXPECT_EQ(errorOf([&] { c.apply(); }), "LogicException: no convolver initialization");
   EXPECT_EQ(errorOf([&] { c.deInit(); }), "LogicException: invalid de-initialization");
   EXPECT_EQ(pixels(img), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

   c.initGauss();
   EXPECT_EQ(errorOf([&] { c.initSharp(); }), "LogicException: invalid initialization");
   EXPECT_EQ(c.getKernelWidth(), 5);
   EXPECT_DOUBLE_EQ(c.getFactor(), 1.0 / 273);

   c.deInit();
   EXPECT_FALSE(c.isInit());
   EXPECT_EQ(c.getKernelWidth(), 0);
   EXPECT_EQ(c.getKernelHeight(), 0);
   EXPECT_DOUBLE_EQ(c.getFactor(), 1.0);

   // Usable again after deInit.
   c.initSharp();
   c.apply();
   EXPECT_EQ(img[4], 5);  // 11 * 5 - 40 = 15, / 3
}
