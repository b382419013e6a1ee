// The overlay's marks land where the result puts them, in the colours that
// tell bond orders, stereo and what was left unread, in SVG and in PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <png.h>

#include "Overlay.h"
#include "ReviewPage.h"
#include "zelka.h"

using zelka_cli::Overlay;

namespace
{
   std::string whitePng(int w, int h)
   {
      png_image image;
      memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      image.width = w;
      image.height = h;
      image.format = PNG_FORMAT_GRAY;
      std::vector<unsigned char> px((size_t)w * h, 255);
      png_alloc_size_t size = 0;
      EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
      std::string out(size, '\0');
      EXPECT_TRUE(png_image_write_to_memory(&image, &out[0], &size, 0, px.data(), 0, nullptr));
      out.resize(size);
      return out;
   }

   struct Rgb
   {
      std::vector<unsigned char> px;
      int w = 0, h = 0;
      const unsigned char* at(int x, int y) const { return &px[((size_t)y * w + x) * 3]; }
   };

   Rgb readRgb(const std::string& path)
   {
      Rgb out;
      png_image image;
      memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
      // The file itself is RGB, not grey that libpng would widen.
      EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, (unsigned)PNG_FORMAT_FLAG_COLOR);
      image.format = PNG_FORMAT_RGB;
      out.w = image.width;
      out.h = image.height;
      out.px.resize(PNG_IMAGE_SIZE(image));
      EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr));
      return out;
   }

   // A picture of 120 x 90 with: a free end A, a double bond A-B, a wedge
   // from B to C, C carrying "OH", and "N?" attached to nothing.
   Overlay fixture()
   {
      Overlay o;
      o.width = 120;
      o.height = 90;
      o.bondLength = 40;
      o.atoms = {{20, 30, -1, 1}, {60, 30, -1, 2}, {60, 70, 0, 1}};
      o.bonds = {{0, 1, 2, 0}, {1, 2, 1, 1}};
      Overlay::Label oh;
      oh.x = 64; oh.y = 64; oh.width = 16; oh.height = 12; oh.atom = 2; oh.text = "OH";
      Overlay::Label lost;
      lost.x = 90; lost.y = 20; lost.width = 14; lost.height = 12; lost.text = "N?";
      o.labels = {oh, lost};
      o.structures = {zelka_cli::Box{14, 24, 86, 82}};
      return o;
   }

   std::string tempPath(const char* name)
   {
      return std::string(testing::TempDir()) + "zelka_overlay_" + std::to_string(getpid()) + "_" + name;
   }

   size_t count(const std::string& text, const std::string& what)
   {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
         n++;
      return n;
   }

   // Which of the overlay's colours a pixel shows most.
   std::string colourName(const unsigned char* p)
   {
      struct Named
      {
         const char* name;
         int r, g, b;
      };
      const Named colours[] = {{"white", 255, 255, 255}, {"single", 0x1e, 0x63, 0xd0}, {"double", 0x0a, 0x8a, 0x3a},
                               {"wedge", 0x00, 0x83, 0x8f}, {"warning", 0xe5, 0x00, 0x2b}, {"atom", 0x26, 0x26, 0x26}};
      const char* best = "";
      int bestD = 1 << 30;
      for (const Named& c : colours)
      {
         const int d = (p[0] - c.r) * (p[0] - c.r) + (p[1] - c.g) * (p[1] - c.g) + (p[2] - c.b) * (p[2] - c.b);
         if (d < bestD)
         {
            bestD = d;
            best = c.name;
         }
      }
      return best;
   }
}

TEST(Overlay, PngMarksLandInTheirColours)
{
   const Overlay o = fixture();
   const std::string path = tempPath("marks.png");
   std::string error;
   ASSERT_TRUE(zelka_cli::writeOverlayPng(o, whitePng(120, 90), path, error)) << error;
   const Rgb img = readRgb(path);
   ASSERT_EQ(img.w, 120);
   ASSERT_EQ(img.h, 90);
   struct Probe
   {
      int x, y;
      const char* expected;
   };
   // Marks are sized from the bond length 40: strokes 1.8 px, dots 2.8,
   // double-bond strokes 3.2 apart, free-end rings 6.2 from the atom.
   const Probe probes[] = {
      {40, 28, "double"},   // upper stroke of A-B (y 28.4)
      {40, 31, "double"},   // lower stroke (y 31.6)
      {40, 40, "white"},    // beside the bond
      {60, 66, "wedge"},    // the wedge's wide end, near C
      {60, 49, "wedge"},    // its middle
      {13, 30, "warning"},  // the ring around A, the free end
      {20, 30, "atom"},     // A's dot
      {88, 26, "warning"},  // the unattached label's box, just outside its characters
      {62, 69, "double"},   // the attached label's box, in the label colour
      {115, 85, "white"},
   };
   for (const Probe& p : probes)
      EXPECT_EQ(colourName(img.at(p.x, p.y)), p.expected) << "at (" << p.x << ", " << p.y << ")";
   remove(path.c_str());

   EXPECT_FALSE(zelka_cli::writeOverlayPng(o, whitePng(100, 90), path, error)) << "another picture's size";
   EXPECT_FALSE(zelka_cli::writeOverlayPng(o, "not a png", path, error));
   EXPECT_NE(error.find("cannot read the picture"), std::string::npos) << error;
}

TEST(Overlay, SvgHoldsEveryMarkAndThePictureOnlyWhenGiven)
{
   const Overlay o = fixture();
   const std::string png = whitePng(120, 90);
   const std::string svg = zelka_cli::overlaySvg(o, png);
   EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
   EXPECT_NE(svg.find("viewBox=\"0 0 120 90\""), std::string::npos);
   EXPECT_NE(svg.find("data:image/png;base64," + zelka_cli::base64(png) + "\""), std::string::npos);
   EXPECT_EQ(count(svg, "class=\"atom\""), 3u);
   EXPECT_EQ(count(svg, "class=\"bond order2\""), 2u) << "a double bond is two strokes";
   EXPECT_EQ(count(svg, "class=\"bond wedge\""), 1u);
   EXPECT_EQ(count(svg, "class=\"free-end\""), 1u);
   EXPECT_EQ(count(svg, "class=\"label unread\""), 1u);
   EXPECT_EQ(count(svg, "class=\"label\""), 1u);
   EXPECT_EQ(count(svg, "class=\"structure\""), 1u);
   EXPECT_NE(svg.find(">OH</text>"), std::string::npos);
   EXPECT_NE(svg.find(">N?</text>"), std::string::npos);
   // The free end's ring is centred on A.
   EXPECT_NE(svg.find("<circle class=\"free-end\" cx=\"20.0\" cy=\"30.0\""), std::string::npos);

   const std::string bare = zelka_cli::overlaySvg(o, std::string());
   EXPECT_EQ(bare.find("<image"), std::string::npos);
   EXPECT_EQ(count(bare, "class=\"atom\""), 3u);
}

TEST(Overlay, FromSessionGathersTheResultInPixels)
{
   const uint64_t id = zelkaAllocSessionId();
   zelkaSetSessionId(id);
   zelkaDisableLog();
   const std::string picture = std::string(ZELKA_SOURCE_DIR) + "/examples/toluene-cf3.png";
   ASSERT_EQ(zelkaLoadPngImageFromFile(picture.c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
   Overlay o;
   std::string error;
   ASSERT_TRUE(Overlay::fromSession(400, 300, o, error)) << error;
   EXPECT_EQ(o.atoms.size(), 10u);
   EXPECT_EQ(o.bonds.size(), 10u);
   EXPECT_EQ(o.labels.size(), 3u);
   EXPECT_EQ(o.unreadLabels(), 0);
   EXPECT_EQ(o.freeEnds(), 0) << "every chain end carries an F";
   ASSERT_EQ(o.fragments(), 1);
   EXPECT_GT(o.bondLength, 30);
   const zelka_cli::Box& b = o.structures[0];
   for (const Overlay::Atom& a : o.atoms)
      EXPECT_TRUE(a.x > b.x0 && a.x < b.x1 && a.y > b.y0 && a.y < b.y1);
   for (const Overlay::Label& l : o.labels)
      EXPECT_TRUE(l.x > b.x0 && l.x + l.width < b.x1 && l.y > b.y0 && l.y + l.height < b.y1);

   const std::string path = tempPath("toluene.svg");
   ASSERT_TRUE(zelka_cli::writeOverlayFile(path, picture, error)) << error;
   std::string svg;
   ASSERT_TRUE(zelka_cli::readFile(path, svg, error));
   EXPECT_EQ(count(svg, "class=\"atom\""), 10u);
   remove(path.c_str());
   EXPECT_FALSE(zelka_cli::writeOverlayFile(path, tempPath("missing.png"), error));
   EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
   zelkaReleaseSessionId(id);
}

// A picture in another format is drawn as the session decoded it: its
// overlay embeds that picture as PNG, at its size.
TEST(Overlay, PictureOfAnotherFormatIsEmbeddedAsDecoded)
{
   const uint64_t id = zelkaAllocSessionId();
   zelkaSetSessionId(id);
   zelkaDisableLog();
   // A grey PNM: a horizontal bond and a vertical one meeting.
   const int w = 90, h = 70;
   std::string pnm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
   std::string px((size_t)w * h, '\xff');
   for (int x = 10; x <= 60; x++)
      for (int d = -1; d <= 1; d++)
         px[(size_t)(50 + d) * w + x] = 0;
   for (int y = 10; y <= 50; y++)
      for (int d = -1; d <= 1; d++)
         px[(size_t)y * w + 60 + d] = 0;
   pnm += px;
   const std::string picture = tempPath("bonds.pgm");
   std::string error;
   ASSERT_TRUE(zelka_cli::writeFile(picture, pnm, error)) << error;
   ASSERT_EQ(zelkaLoadImageFromFile(picture.c_str()), 1) << zelkaGetLastError();
   ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();

   const std::string path = tempPath("bonds.svg");
   ASSERT_TRUE(zelka_cli::writeOverlayFile(path, picture, error)) << error;
   std::string svg;
   ASSERT_TRUE(zelka_cli::readFile(path, svg, error));
   EXPECT_NE(svg.find("viewBox=\"0 0 90 70\""), std::string::npos);
   EXPECT_NE(svg.find("data:image/png;base64,iVBOR"), std::string::npos);
   EXPECT_EQ(count(svg, "class=\"atom\""), 3u);
   ASSERT_TRUE(zelka_cli::writeOverlayFile(tempPath("bonds.png"), picture, error)) << error;
   const Rgb img = readRgb(tempPath("bonds.png"));
   EXPECT_EQ(img.w, w);
   EXPECT_EQ(colourName(img.at(35, 50)), "single");
   EXPECT_EQ(colourName(img.at(80, 15)), "white");
   remove(path.c_str());
   remove(tempPath("bonds.png").c_str());

   // Beside a review page it goes as the PNG the session decoded; a failed
   // reading's session may hold another picture, so it gets none.
   const std::string dir = std::string(testing::TempDir());
   zelka_cli::ReviewEntry e;
   e.name = "zelka_overlay_" + std::to_string(getpid()) + "_entry";
   e.image = picture;
   e.ok = true;
   ASSERT_TRUE(zelka_cli::prepareReviewEntry(dir, e, error)) << error;
   EXPECT_EQ(e.picture, e.name + ".png");
   EXPECT_EQ(e.overlay, e.name + ".overlay.svg");
   EXPECT_EQ(e.width, w);
   EXPECT_EQ(e.atoms, 3);
   EXPECT_EQ(readRgb(dir + "/" + e.picture).h, h);
   remove((dir + "/" + e.picture).c_str());
   remove((dir + "/" + e.overlay).c_str());
   zelka_cli::ReviewEntry failed;
   failed.name = e.name;
   failed.image = picture;
   ASSERT_TRUE(zelka_cli::prepareReviewEntry(dir, failed, error)) << error;
   EXPECT_EQ(failed.picture, "");
   EXPECT_EQ(failed.overlay, "");
   remove(picture.c_str());
   zelkaReleaseSessionId(id);
}

TEST(Overlay, Base64AndPngHeader)
{
   const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
   for (const auto& c : cases)
      EXPECT_EQ(zelka_cli::base64(c.first), c.second) << c.first;
   int w = 0, h = 0;
   ASSERT_TRUE(zelka_cli::pngSize(whitePng(37, 5), w, h));
   EXPECT_EQ(w, 37);
   EXPECT_EQ(h, 5);
   EXPECT_FALSE(zelka_cli::pngSize("\x89PNG\r\n\x1a\n", w, h));
   EXPECT_FALSE(zelka_cli::pngSize(std::string(40, 'x'), w, h));
}
