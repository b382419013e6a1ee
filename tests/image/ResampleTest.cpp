// Resampling: sizes, block averages when shrinking, interpolation between
// neighbours when enlarging, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Exception.h"
#include "image/Image.h"
#include "image/Resample.h"

using namespace zelka;

TEST(Resample, SizesRoundAndStayAtLeastOnePixel)
{
   const struct
   {
      int w, h;
      double scale;
      int tw, th;
   } cases[] = {
      {10, 4, 0.5, 5, 2}, {10, 4, 2.0, 20, 8}, {7, 3, 0.3, 2, 1}, {3, 3, 0.01, 1, 1}, {5, 2, 1.0, 5, 2},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.scale));
      Image src(c.w, c.h), dst;
      resample(src, dst, c.scale);
      EXPECT_EQ(dst.getWidth(), c.tw);
      EXPECT_EQ(dst.getHeight(), c.th);
      for (int i = 0; i < c.tw * c.th; i++)
         ASSERT_EQ(dst[i], 255) << "white stays white";
   }
}

TEST(Resample, HalvingAveragesEachTwoByTwoBlock)
{
   Image src(4, 2);
   const unsigned char px[8] = {0, 100, 255, 255, 50, 250, 0, 0};
   for (int i = 0; i < 8; i++)
      src[i] = px[i];
   Image dst;
   resample(src, dst, 0.5);
   ASSERT_EQ(dst.getWidth(), 2);
   ASSERT_EQ(dst.getHeight(), 1);
   EXPECT_EQ(dst[0], 100);   // (0 + 100 + 50 + 250) / 4
   EXPECT_EQ(dst[1], 128);   // (255 + 255 + 0 + 0) / 4 = 127.5
}

// A one-pixel stroke shrunk by a third keeps its ink as grey (nothing is
// dropped between samples); enlarged, an edge ramps between its two sides.
TEST(Resample, ThinStrokesFadeAndEdgesRamp)
{
   Image stroke(9, 9);
   for (int y = 0; y < 9; y++)
      stroke.getByte(4, y) = 0;
   Image small;
   resample(stroke, small, 1.0 / 3);
   ASSERT_EQ(small.getWidth(), 3);
   for (int y = 0; y < 3; y++)
   {
      EXPECT_EQ(small.getByte(0, y), 255);
      EXPECT_EQ(small.getByte(1, y), 170);   // a third of the pixel is ink
      EXPECT_EQ(small.getByte(2, y), 255);
   }

   Image edge(2, 1);
   edge[0] = 0;
   edge[1] = 200;
   Image big;
   resample(edge, big, 4.0);
   ASSERT_EQ(big.getWidth(), 8);
   EXPECT_EQ(big[0], 0);
   EXPECT_EQ(big[7], 200);
   for (int x = 1; x < 8; x++)
      EXPECT_GE(big[x], big[x - 1]) << "no overshoot or dip at " << x;
   EXPECT_GT(big[4], big[3]);
}

TEST(Resample, RefusesWhatHasNoScale)
{
   Image src(3, 3), dst;
   for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
      EXPECT_THROW(resample(src, dst, bad), LogicException) << bad;
   Image none;
   EXPECT_THROW(resample(none, dst, 2.0), LogicException);
}

// Turning: the canvas grows to hold the turned picture, a quarter turn
// (positive angles turn +x towards +y) moves a row into a column, and where
// the source does not reach is white.
TEST(Rotate, QuarterTurnsMoveRowsIntoColumnsOnACanvasThatHoldsAll)
{
   const struct
   {
      int w, h;
      double degrees;
      int tw, th;
   } sizes[] = {{100, 50, 0, 100, 50}, {100, 50, 90, 50, 100}, {100, 50, 30, 112, 94}, {100, 50, -30, 112, 94}};
   for (const auto& c : sizes)
   {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " + std::to_string(c.degrees));
      Image src(c.w, c.h), dst;
      rotate(src, dst, c.degrees * M_PI / 180);
      EXPECT_EQ(dst.getWidth(), c.tw);
      EXPECT_EQ(dst.getHeight(), c.th);
   }

   // A row of ink (rows 4 and 5, columns 2 to 17) of a 20 x 10 picture.
   Image row(20, 10);
   for (int x = 2; x < 18; x++)
      row.getByte(x, 4) = row.getByte(x, 5) = 0;
   Image column;
   rotate(row, column, M_PI / 2);
   ASSERT_EQ(column.getWidth(), 10);
   ASSERT_EQ(column.getHeight(), 20);
   for (int y = 0; y < 20; y++)
      for (int x = 0; x < 10; x++)
      {
         const bool ink = (x == 4 || x == 5) && y >= 2 && y < 18;
         EXPECT_EQ(column.getByte(x, y), ink ? 0 : 255) << x << "," << y;
      }

   // Turned by 45 degrees, a black square leaves white corners.
   Image black(10, 10);
   for (int i = 0; i < 100; i++)
      black[i] = 0;
   Image diamond;
   rotate(black, diamond, M_PI / 4);
   const int n = diamond.getWidth() - 1;
   for (int corner : {0, n})
      EXPECT_EQ(diamond.getByte(corner, corner), 255);
   EXPECT_EQ(diamond.getByte(n / 2, n / 2), 0);

   Image none;
   EXPECT_THROW(rotate(none, diamond, 0.1), LogicException);
   EXPECT_THROW(rotate(black, diamond, std::numeric_limits<double>::quiet_NaN()), LogicException);
}
