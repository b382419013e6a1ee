/*
 * Checks the life cycle of Image (white construction, init, clear, moves) and its pixel
 * operations: density, inversion, checked access, cropping, copying and splitting. Each test
 * builds its own small pictures, so nothing passes from one test to another. Pictures drawn as
 * text go in through fillFromArt and come back through artLines, with '#' for ink and '.' for
 * white. Some error cases compare the whole message, so rewording an exception fails here too.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/Exception.h"
#include "image/Image.h"
#include "TestImages.h"

using namespace zelka;
using zelka_test::artLines;
using zelka_test::fillFromArt;

TEST(Image, ConstructionAndInit)
{
   Image white(3, 2);
   EXPECT_TRUE(white.isInit());
   for (int i = 0; i < 6; i++)
      EXPECT_EQ(white[i], 255);

   Image none;
   EXPECT_FALSE(none.isInit());
   EXPECT_EQ(none.getWidth(), 0);
   // FAIL() is reached only when nothing was thrown; it records the failure and returns from the
   // test.
   try { none.fillWhite(); FAIL(); }
   catch (const LogicException& e) { EXPECT_STREQ(e.what(), "LogicException: uninitialized image"); }
   EXPECT_EQ(none.density(), 0.0) << "an empty picture has density 0, not NaN";

   none.init(2, 2);
   try { none.init(2, 2); FAIL(); }
   catch (const LogicException& e) { EXPECT_STREQ(e.what(), "LogicException: Initialization of uncleared image"); }
   none.clear();
   EXPECT_NO_THROW(none.init(4, 1));
   // Without this clear() the next init() would be refused for holding a buffer, also with a
   // LogicException, and the size check would go untested.
   none.clear();
   EXPECT_THROW(none.init(-1, 3), LogicException);
   EXPECT_THROW(none.init(1 << 20, 1 << 20), LogicException) << "width x height overflows int";
}

TEST(Image, DensityInvertAndCheckedAccess)
{
   Image img;
   img.init(2, 2);
   img[0] = 0; img[1] = 10; img[2] = 255; img[3] = 0;
   // Only the two pixels that are exactly 0 count as ink, 2 / 4; the 10 does not.
   EXPECT_DOUBLE_EQ(img.density(), 0.5);
   img[1] = 200;
   img.invert();
   EXPECT_EQ(img[0], 255);
   EXPECT_EQ(img[1], 55);
   img.invert();
   EXPECT_EQ(img[1], 200);

   Image g(4, 3);
   // Both give index 4: 4 + 0 * 4 and 0 + 1 * 4. Index 12, from (0, 3), is the first one past the
   // end.
   EXPECT_EQ(&g.getByte(4, 0), &g.getByte(0, 1)) << "only the linear index is checked";
   try { g.getByte(0, 3); FAIL(); }
   catch (const OutOfBoundsException& e) { EXPECT_STREQ(e.what(), "OutOfBoundsException: Image::getByte(0, 3)"); }
   EXPECT_THROW(g.getByte(-1, 0), OutOfBoundsException);
}

TEST(Image, CropToInk)
{
   Image img;
   fillFromArt(img, {"......",
                     "....#.",
                     "..#...",
                     "......"});
   // Ink at (4, 1) and (2, 2) leaves columns 2 to 4 of rows 1 and 2.
   img.crop();
   EXPECT_EQ(artLines(img), (std::vector<std::string>{"..#", "#.."}));

   Image grey;
   fillFromArt(grey, {"....", "..5.", "...."});
   grey.crop();
   ASSERT_EQ(grey.getWidth(), 1);
   ASSERT_EQ(grey.getHeight(), 1);
   // The digit 5 is drawn as grey 140, which is enough to stop the crop.
   EXPECT_EQ(grey[0], 140);

   Image white(5, 5);
   white.crop();
   EXPECT_FALSE(white.isInit());
}

TEST(Image, CopySplitAndEmptyCopy)
{
   Image src;
   fillFromArt(src, {"#..#", ".##."});
   Image c;
   c.copy(src);
   EXPECT_EQ(artLines(c), artLines(src));
   c.emptyCopy(src);
   EXPECT_EQ(artLines(c), (std::vector<std::string>{"....", "...."}));

   Image left, right;
   src.splitVert(1, left, right);
   EXPECT_EQ(artLines(left), (std::vector<std::string>{"#", "."}));
   EXPECT_EQ(artLines(right), (std::vector<std::string>{"..#", "##."}));
   // Both targets still hold the first split's pictures and are replaced without a clear().
   src.splitVert(0, left, right);
   EXPECT_EQ(left.getWidth(), 0);
   EXPECT_EQ(artLines(right), artLines(src));
}

// A move hands over the buffer itself (no copy) and leaves the source
// uninitialized; moving onto a picture frees that picture's own buffer
// (the sanitizer build would report the leak otherwise).
TEST(Image, MovesHandOverTheBuffer)
{
   Image a(3, 2);
   a.getByte(1, 1) = 7;
   const unsigned char* buffer = a.data();

   Image b(std::move(a));
   EXPECT_EQ(b.data(), buffer);
   EXPECT_EQ(b.getWidth(), 3);
   EXPECT_EQ(b.getHeight(), 2);
   EXPECT_EQ(b.getByte(1, 1), 7);
   EXPECT_FALSE(a.isInit());
   EXPECT_EQ(a.getWidth(), 0);
   EXPECT_EQ(a.getHeight(), 0);

   Image c(5, 5);
   c = std::move(b);
   EXPECT_EQ(c.data(), buffer);
   EXPECT_EQ(c.getWidth(), 3);
   EXPECT_FALSE(b.isInit());

   a.init(1, 1);  // a moved-from picture takes a new buffer as a fresh one does
   EXPECT_TRUE(a.isInit());
}
