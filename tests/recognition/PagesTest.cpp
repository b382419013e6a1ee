// The drawings of a page before they are read: what goes into each one's
// picture (its labels, the salt beside it) and what stays out (captions,
// text lines, the frame around it, the arrow and the table).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/ImageFiles.h"
#include "recognition/Pages.h"

using namespace zelka;

namespace
{
   bool contains(const Rectangle& outer, const Rectangle& inner)
   {
      return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
             inner.y + inner.height <= outer.y + outer.height;
   }

   bool meets(const Rectangle& a, const Rectangle& b)
   {
      return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
   }
}

TEST(PageRegions, EachDrawingTakesItsSaltAndLeavesCaptionsFramesAndText)
{
   Image page;
   ImageFiles::loadImageFromFile(page, (std::string(ZELKA_TEST_DATA_DIR) + "/pages/page.png").c_str());
   const std::vector<PageRegion> regions = findPageRegions(page, RecognitionParams());
   ASSERT_EQ(3u, regions.size());
   // Where tests/data/pages/make_page.py put them.
   const Rectangle drawings[] = {{120, 300, 352, 138}, {760, 300, 261, 200}, {420, 820, 384, 205}};
   const Rectangle salt(499, 361, 34, 17), captions[] = {{227, 482, 152, 22}, {821, 544, 152, 22}, {543, 1069, 153, 22}};
   const Rectangle text(100, 84, 805, 87), arrow(560, 552, 141, 17), table(200, 1300, 801, 121);
   // The frame's left and bottom lines.
   const Rectangle frame[] = {{720, 260, 3, 341}, {720, 598, 342, 3}};
   for (int k = 0; k < 3; k++)
   {
      const Rectangle& crop = regions[k].crop;
      const Rectangle& b = regions[k].box;
      EXPECT_TRUE(std::abs(b.x - drawings[k].x) <= 2 && std::abs(b.y - drawings[k].y) <= 2 &&
                  std::abs(b.width - drawings[k].width) <= 3 && std::abs(b.height - drawings[k].height) <= 3)
         << "region " << k << " at " << b.x << " " << b.y << " " << b.width << " " << b.height;
      EXPECT_TRUE(contains(crop, drawings[k])) << "region " << k;
      for (const Rectangle& c : captions)
         EXPECT_FALSE(meets(regions[k].box, c)) << "region " << k;
      for (const Rectangle& r : {text, arrow, table, frame[0], frame[1]})
         EXPECT_FALSE(meets(crop, r)) << "region " << k << " reaches " << r.x << " " << r.y;
   }
   EXPECT_TRUE(contains(regions[0].crop, salt));
   EXPECT_FALSE(meets(regions[1].crop, salt));
}

// A picture that is one drawing gives one region holding all of its ink.
TEST(PageRegions, ADrawingAloneIsOneRegion)
{
   for (const char* name : {"benzene", "biphenyl", "decalin", "isobutane"})
   {
      Image picture;
      ImageFiles::loadImageFromFile(picture,
                                    (std::string(ZELKA_TEST_DATA_DIR) + "/recognition/" + name + ".png").c_str());
      const std::vector<PageRegion> regions = findPageRegions(picture, RecognitionParams());
      ASSERT_EQ(1u, regions.size()) << name;
      EXPECT_DOUBLE_EQ(1.0, regions[0].inkShare) << name;
   }
}

// The arrow (a one-pixel shaft, a head of ten by seven pixels) and the plus
// sign of a small scheme part its drawings and go into no drawing's picture
// (the plus sign stood beside the second as a salt does); the tert-butyl's
// crossing bonds stay in the first drawing's box.
TEST(PageRegions, ASmallSchemesArrowAndPlusStayOut)
{
   Image page;
   ImageFiles::loadImageFromFile(page, (std::string(ZELKA_TEST_DATA_DIR) + "/pages/scheme.png").c_str());
   const std::vector<PageRegion> regions = findPageRegions(page, RecognitionParams());
   ASSERT_EQ(3u, regions.size());
   // Where tests/data/pages/make_scheme.py put them.
   const Rectangle drawings[] = {{40, 97, 278, 106}, {463, 69, 353, 162}, {901, 97, 244, 106}};
   const Rectangle arrow(330, 147, 119, 7), plus(846, 139, 23, 23);
   for (int k = 0; k < 3; k++)
   {
      const Rectangle& b = regions[k].box;
      EXPECT_TRUE(contains(regions[k].crop, drawings[k])) << "region " << k;
      EXPECT_TRUE(contains(Rectangle(b.x - 2, b.y - 2, b.width + 4, b.height + 4), drawings[k]))
         << "region " << k << " at " << b.x << " " << b.y << " " << b.width << " " << b.height;
      // (a crop's margin may reach over them; what matters is that their
      // ink is no drawing's)
      EXPECT_FALSE(contains(regions[k].crop, arrow)) << "region " << k;
      EXPECT_FALSE(contains(regions[k].crop, plus)) << "region " << k;
   }
}
