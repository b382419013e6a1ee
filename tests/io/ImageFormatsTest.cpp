// The decoders of the formats other than PNG, through the one loader: each
// layout a writer may choose gives the grey picture it stores (exactly
// where the format is lossless), turned upright; files of several pictures
// give each; the loader tells formats from their bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ImageEncoders.h"
#include "core/Exception.h"
#include "image/Image.h"
#include "io/ImageLoader.h"

using namespace zelka_test;

namespace
{
   // With ZELKA_WRITE_SEEDS=DIR set, the files these tests make are kept
   // as DIR/<format>/<name>, the fuzz targets' seeds.
   void keepSeed(const char* format, const std::string& name, const std::string& bytes)
   {
      const char* dir = getenv("ZELKA_WRITE_SEEDS");
      // Unless the variable is set nothing is written, so an ordinary run leaves no files behind;
      // pictures above 20000 bytes are never kept.
      if (!dir || bytes.size() > 20000)
         return;
      std::string path = std::string(dir) + "/" + format + "/";
      // "tiff RGB 16-bit" becomes "tiff_RGB_16_bit". The cast matters because isalnum is undefined
      // for negative char values.
      for (char c : name)
         path += isalnum((unsigned char)c) ? c : '_';
      // The stream does not create directories: DIR/<format> must exist beforehand, or the open
      // fails and the seed is silently not written. The temporary closes the file at the end of
      // the statement.
      std::ofstream(path, std::ios::binary) << bytes;
   }

   // One decoded page, along with the number of pages the loader reports for the whole file.
   struct Decoded
   {
      zelka::Image image;
      int pages = 0;
   };

   // Sends the bytes through the same loader entry for every format, with no hint of which format
   // they are. Pages count from 0, and an exception from the loader passes straight to the caller,
   // which the refusal tests rely on.
   Decoded decode(const std::string& bytes, int page = 0)
   {
      Decoded d;
      zelka::ImageLoader::loadFromBuffer(d.image, (const unsigned char*)bytes.data(), bytes.size(), page, d.pages);
      return d;
   }

   // Copies the grey values row by row, one byte per pixel with no padding between rows, so the
   // result can be compared index by index with what greyOf returns.
   std::vector<unsigned char> pixels(const zelka::Image& image)
   {
      return std::vector<unsigned char>(image.data(), image.data() + (size_t)image.getWidth() * image.getHeight());
   }

   // Gives what a 1-bit file can keep of a grey picture: 127 becomes 0 and 128 becomes 255. The
   // argument is a copy, so the caller's grey values stay usable for the other cases.
   std::vector<unsigned char> threshold(std::vector<unsigned char> grey)
   {
      for (unsigned char& v : grey)
         v = v >= 128 ? 255 : 0;
      return grey;
   }

   // Largest and mean absolute difference.
   void expectClose(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want, int maxDiff,
                    double meanDiff)
   {
      // Guards the indexing below. A failed ASSERT returns from this helper only; the calling test
      // carries on.
      ASSERT_EQ(got.size(), want.size());
      int worst = 0;
      double sum = 0;
      for (size_t i = 0; i < got.size(); i++)
      {
         const int d = abs((int)got[i] - (int)want[i]);
         worst = std::max(worst, d);
         sum += d;
      }
      // The two limits catch different errors: the worst pixel may be far off at a sharp edge of a
      // lossy picture, while the mean stays low unless the whole picture has shifted.
      EXPECT_LE(worst, maxDiff);
      EXPECT_LE(sum / got.size(), meanDiff);
   }

   // The picture as a writer stores it for `orientation` to show it
   // upright: 3 turned half round, 6 a quarter anticlockwise (the viewer
   // turns it clockwise), 8 a quarter clockwise, 2 mirrored, 4 flipped.
   RgbaPicture storedFor(const RgbaPicture& p, int orientation)
   {
      // Only the quarter turns swap width and height, so a 30 x 20 picture is stored as 20 x 30
      // for 6 and 8.
      const bool turned = orientation == 6 || orientation == 8;
      RgbaPicture s;
      s.width = turned ? p.height : p.width;
      s.height = turned ? p.width : p.height;
      s.rgba.resize(p.rgba.size());
      for (int y = 0; y < p.height; y++)
         for (int x = 0; x < p.width; x++)
         {
            // (sx, sy) is where the upright pixel (x, y) lies in the stored picture. For a 30 x 20
            // picture, (0, 0) goes to (0, 29) under orientation 6, the bottom left corner, which a
            // clockwise turn brings back to the top left; under 8 it goes to (19, 0), the top
            // right. Orientation 1 matches no branch and is copied unchanged.
            int sx = x, sy = y;
            if (orientation == 2)
               sx = p.width - 1 - x;
            else if (orientation == 3)
               sx = p.width - 1 - x, sy = p.height - 1 - y;
            else if (orientation == 4)
               sy = p.height - 1 - y;
            else if (orientation == 6)
               sx = y, sy = p.width - 1 - x;
            else if (orientation == 8)
               sx = p.height - 1 - y, sy = x;
            memcpy(s.at(sx, sy), p.at(x, y), 4);
         }
      return s;
   }

   // A row of the layout table: an encoded file, the grey values it must decode to and how far
   // they may differ. Limits of 0 and 0 demand an exact match; the format also names the seed's
   // directory.
   struct Case
   {
      std::string name;
      const char* format;
      std::string bytes;
      std::vector<unsigned char> expected;
      int maxDiff;
      double meanDiff;
   };
}

TEST(ImageFormats, EveryLayoutGivesItsGreyPicture)
{
   // Three sources, because layouts differ in what they can hold: colour for most, alpha for those
   // with a fourth channel, and grey for the TIFF palettes and the 16-bit BMP. Each is compared
   // with its own grey version.
   const RgbaPicture colour = testPicture();
   const RgbaPicture alpha = testPicture(40, 24, true);
   const RgbaPicture grey = testPicture(40, 24, false, true);
   const std::vector<unsigned char> g = greyOf(colour), ga = greyOf(alpha), gg = greyOf(grey);
   auto tiff = [&](const RgbaPicture& p, TiffLayout l) { return encodeTiff({p}, l); };
   // Sets the three fields that vary most; the others keep the defaults of TiffLayout, and the
   // variants below change one more each.
   auto layout = [](int bits, int photometric, int compression) {
      TiffLayout l;
      l.bits = bits;
      l.photometric = photometric;
      l.compression = compression;
      return l;
   };
   TiffLayout rgbAlpha = layout(8, PHOTOMETRIC_RGB, COMPRESSION_LZW);
   rgbAlpha.alpha = true;
   TiffLayout greyAlpha = layout(8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE);
   greyAlpha.alpha = true;
   TiffLayout tiled = layout(8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE);
   tiled.tiled = true;
   TiffLayout planes = layout(8, PHOTOMETRIC_RGB, COMPRESSION_NONE);
   planes.separatePlanes = true;
   TiffLayout strips = layout(1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
   // The 24 rows do not divide evenly: four strips of 5 rows and a last one of 4, so the decoder
   // must cope with a short final strip.
   strips.rowsPerStrip = 5;
   BmpLayout rle;
   rle.bits = 8;
   rle.rle8 = true;
   BmpLayout topDown;
   topDown.topDown = true;
   BmpLayout bgra;
   bgra.bits = 32;
   bgra.bitfields = true;
   auto bmp = [](int bits) {
      BmpLayout l;
      l.bits = bits;
      return l;
   };
   // 4-bit samples keep 16 levels of grey: within 255 / 15 / 2.
   const Case cases[] = {
      {"jpeg grey", "jpeg", encodeJpeg(colour, JpegKind::Grey), g, 40, 2.5},
      {"jpeg colour", "jpeg", encodeJpeg(colour, JpegKind::Colour), g, 40, 2.5},
      {"jpeg progressive", "jpeg", encodeJpeg(colour, JpegKind::Colour, 95, "", true), g, 40, 2.5},
      {"jpeg Adobe CMYK", "jpeg", encodeJpeg(colour, JpegKind::Cmyk), g, 40, 2.5},
      {"tiff grey uncompressed", "tiff", tiff(colour, layout(8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)), g, 0, 0},
      {"tiff grey LZW", "tiff", tiff(colour, layout(8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW)), g, 0, 0},
      {"tiff min-is-white PackBits", "tiff", tiff(colour, layout(8, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS)),
       g, 0, 0},
      {"tiff grey 16-bit Deflate", "tiff", tiff(colour, layout(16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE)),
       g, 0, 0},
      {"tiff grey 4-bit", "tiff", tiff(colour, layout(4, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)), g, 17, 9},
      {"tiff 1-bit Group 4", "tiff", tiff(colour, layout(1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)),
       threshold(g), 0, 0},
      {"tiff 1-bit Group 4, strips of 5 rows", "tiff", tiff(colour, strips), threshold(g), 0, 0},
      {"tiff 1-bit Group 3", "tiff", tiff(colour, layout(1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3)),
       threshold(g), 0, 0},
      {"tiff 1-bit min-is-black uncompressed", "tiff", tiff(colour, layout(1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)),
       threshold(g), 0, 0},
      {"tiff RGB", "tiff", tiff(colour, layout(8, PHOTOMETRIC_RGB, COMPRESSION_NONE)), g, 0, 0},
      {"tiff RGB 16-bit", "tiff", tiff(colour, layout(16, PHOTOMETRIC_RGB, COMPRESSION_LZW)), g, 0, 0},
      {"tiff RGBA LZW", "tiff", tiff(alpha, rgbAlpha), ga, 0, 0},
      {"tiff grey with alpha", "tiff", tiff(alpha, greyAlpha), ga, 0, 0},
      {"tiff palette 8-bit", "tiff", tiff(grey, layout(8, PHOTOMETRIC_PALETTE, COMPRESSION_LZW)), gg, 0, 0},
      {"tiff palette 4-bit", "tiff", tiff(grey, layout(4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE)), gg, 17, 9},
      {"tiff RGB tiled", "tiff", tiff(colour, tiled), g, 1, 0.1},
      {"tiff RGB in separate planes", "tiff", tiff(colour, planes), g, 1, 0.1},
      {"gif", "gif", encodeGif(40, 24, {gifFrameOf(colour)}), g, 0, 0},
      {"gif interlaced", "gif", encodeGif(40, 24, {gifFrameOf(colour, true)}), g, 0, 0},
      {"webp lossless", "webp", encodeWebp(colour, true), g, 0, 0},
      {"webp lossless with alpha", "webp", encodeWebp(alpha, true), ga, 0, 0},
      {"webp lossy", "webp", encodeWebp(colour, false, 95), g, 60, 4},
      {"bmp 24-bit", "bmp", encodeBmp(colour, BmpLayout()), g, 0, 0},
      {"bmp 24-bit top-down", "bmp", encodeBmp(colour, topDown), g, 0, 0},
      {"bmp 32-bit BGRA bit fields", "bmp", encodeBmp(alpha, bgra), ga, 0, 0},
      {"bmp 16-bit 555", "bmp", encodeBmp(grey, bmp(16)), gg, 8, 4},
      {"bmp 8-bit palette", "bmp", encodeBmp(colour, bmp(8)), g, 0, 0},
      {"bmp 8-bit RLE", "bmp", encodeBmp(colour, rle), g, 0, 0},
      {"bmp 4-bit palette", "bmp", encodeBmp(colour, bmp(4)), g, 17, 9},
      {"bmp 1-bit", "bmp", encodeBmp(colour, bmp(1)), g, 255, 255},
      {"pbm plain", "pnm", encodePnm(colour, 1), threshold(g), 0, 0},
      {"pbm raw", "pnm", encodePnm(colour, 4), threshold(g), 0, 0},
      {"pgm plain", "pnm", encodePnm(colour, 2), g, 0, 0},
      {"pgm raw", "pnm", encodePnm(colour, 5), g, 0, 0},
      {"pgm raw 16-bit", "pnm", encodePnm(colour, 5, 65535), g, 0, 0},
      {"pgm maxval 15", "pnm", encodePnm(colour, 2, 15), g, 17, 9},
      {"ppm plain", "pnm", encodePnm(colour, 3), g, 0, 0},
      {"ppm raw", "pnm", encodePnm(colour, 6), g, 0, 0},
      {"ppm raw 16-bit", "pnm", encodePnm(colour, 6, 65535), g, 0, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Kept before decoding, so a file that then fails to decode is still written.
      keepSeed(c.format, c.name, c.bytes);
      Decoded d;
      // A throw ends the whole test here, and the cases after this one do not run.
      ASSERT_NO_THROW(d = decode(c.bytes));
      EXPECT_EQ(d.pages, 1);
      // The size must hold before the fixed pixel positions below are read, since they assume rows
      // of 40.
      ASSERT_EQ(d.image.getWidth(), 40);
      ASSERT_EQ(d.image.getHeight(), 24);
      // For the 1-bit BMP the limits of 255 accept any grey values, so what it really has to pass
      // are the size check and the two pixel checks that follow.
      expectClose(pixels(d.image), c.expected, c.maxDiff, c.meanDiff);
      // The bar stays black, the white stays white, whatever the layout.
      EXPECT_LT(d.image.data()[12 * 40 + 10], 40);
      // Index 8 * 40 + 30 = 350 is column 30 of row 8.
      EXPECT_GT(d.image.data()[8 * 40 + 30], 215);
   }
}

TEST(ImageFormats, StoredOrientationIsTurnedUpright)
{
   // Unequal sides let the size checks notice a missing quarter turn, which a square picture would
   // hide.
   const RgbaPicture upright = testPicture(30, 20);
   const std::vector<unsigned char> g = greyOf(upright);
   // 5 and 7 are left out: storedFor has no branch for them and would store the picture unturned.
   for (int o : {1, 2, 3, 4, 6, 8})
   {
      SCOPED_TRACE(o);
      const RgbaPicture stored = storedFor(upright, o);
      TiffLayout l;
      l.orientation = o;
      const std::string tiff = encodeTiff({stored}, l);
      // The second argument is false for 1 and 3 and true for the even orientations, so both of
      // its values are used.
      const std::string jpeg = encodeJpeg(stored, JpegKind::Grey, 95, exifOrientation(o, o % 2 == 0));
      keepSeed("jpeg", "exif orientation " + std::to_string(o), jpeg);
      // Looping over pointers lets the address tell the two files apart, which picks the limits:
      // exact for TIFF, looser for the lossy JPEG.
      for (const std::string* bytes : {&tiff, &jpeg})
      {
         const Decoded d = decode(*bytes);
         ASSERT_EQ(d.image.getWidth(), 30);
         ASSERT_EQ(d.image.getHeight(), 20);
         expectClose(pixels(d.image), g, bytes == &tiff ? 0 : 40, bytes == &tiff ? 0 : 2.5);
         // The dark square is in the top left corner.
         EXPECT_LT(d.image.data()[2 * 30 + 2], 120);
         // Column 27 is where mirroring would put column 2 (29 - 2), so a picture left mirrored
         // fails here.
         EXPECT_GT(d.image.data()[2 * 30 + 27], 215);
      }
   }
}

TEST(ImageFormats, FilesOfSeveralPicturesGiveEachPage)
{
   // Three pages: the test picture, its negative-free variants differing
   // in where a black square sits.
   std::vector<RgbaPicture> pages;
   // The square covers rows 2 to 5 and starts at column 10, 18 or 26, so a decoder that returns
   // the wrong page is caught. Clearing three bytes of each pixel leaves its alpha alone.
   for (int i = 0; i < 3; i++)
   {
      RgbaPicture p = testPicture(40, 24);
      for (int y = 0; y < 4; y++)
         for (int x = 0; x < 4; x++)
            memset(p.at(10 + 8 * i + x, 2 + y), 0, 3);
      pages.push_back(p);
   }
   TiffLayout lzw;
   lzw.photometric = PHOTOMETRIC_RGB;
   lzw.compression = COMPRESSION_LZW;
   TiffLayout g4;
   g4.bits = 1;
   g4.photometric = PHOTOMETRIC_MINISWHITE;
   g4.compression = COMPRESSION_CCITTFAX4;
   const std::string tiffs[] = {encodeTiff(pages, lzw), encodeTiff(pages, g4)};
   const std::string webp = encodeWebpAnimation(pages);
   keepSeed("tiff", "three pages", tiffs[1]);
   keepSeed("webp", "three frames", webp);
   for (const std::string* bytes : {&tiffs[0], &tiffs[1], &webp})
      for (int page = 0; page < 3; page++)
      {
         SCOPED_TRACE(bytes == &webp ? "webp" : bytes == &tiffs[0] ? "tiff LZW" : "tiff G4");
         SCOPED_TRACE(page);
         const Decoded d = decode(*bytes, page);
         // The count is that of the whole file, whichever page was asked for.
         EXPECT_EQ(d.pages, 3);
         const std::vector<unsigned char> want = greyOf(pages[page]);
         // The Group 4 file holds one bit per pixel, so its pages are compared after thresholding;
         // the LZW and WebP pages must match exactly.
         expectClose(pixels(d.image), bytes == &tiffs[1] ? threshold(want) : want, 0, 0);
      }
   try
   {
      // Pages are numbered from 0, so 3 is the first one past the end of a three-page file.
      decode(tiffs[0], 3);
      FAIL() << "page 3 of 3 decoded";
   }
   catch (const zelka::LogicException& e)
   {
      EXPECT_STREQ(e.what(), "LogicException: Page 3 is out of range (the file has 3 pages)");
   }
   // A file with a single picture refuses page 1 too, rather than giving page 0 again.
   EXPECT_THROW(decode(encodeBmp(pages[0], BmpLayout()), 1), zelka::LogicException);
}

TEST(ImageFormats, AnimatedGifDrawsAndDisposesFrames)
{
   // A 20 x 10 screen.  Frame 0: all grey 200.  Frame 1: a black 4 x 4
   // square at (2, 2), with index 7 transparent (its right column) and
   // disposed of to the background.  Frame 2: a grey-100 4 x 4 square at
   // (12, 4), to be put back afterwards.  Frame 3: a 1 x 1 dot at (0, 0).
   GifFrame f0;
   f0.width = 20;
   f0.height = 10;
   // 20 * 10 = 200 pixels, each with index 200; the two numbers are equal by coincidence. The
   // checks below show that an index comes out as the same grey value.
   f0.indices.assign(200, 200);
   GifFrame f1;
   f1.left = 2, f1.top = 2, f1.width = 4, f1.height = 4;
   f1.indices.assign(16, 0);
   // Column 3 of the square is screen column 5, where the transparency check below looks.
   for (int y = 0; y < 4; y++)
      f1.indices[y * 4 + 3] = 7;
   f1.transparent = 7;
   f1.disposal = DISPOSE_BACKGROUND;
   GifFrame f2;
   f2.left = 12, f2.top = 4, f2.width = 4, f2.height = 4;
   f2.indices.assign(16, 100);
   f2.disposal = DISPOSE_PREVIOUS;
   f2.interlace = true;
   GifFrame f3;
   f3.width = f3.height = 1;
   f3.indices = {50};
   const std::string gif = encodeGif(20, 10, {f0, f1, f2, f3});
   keepSeed("gif", "four frames", gif);
   // Each page comes out as the full 20 x 10 screen, not just the frame's own rectangle, hence the
   // fixed row length of 20.
   auto at = [](const Decoded& d, int x, int y) { return (int)d.image.data()[y * 20 + x]; };
   // Every call starts again from the bytes, so page 3 comes out right only if frames 0 to 2 have
   // been drawn and disposed of in order first.
   const Decoded p0 = decode(gif, 0), p1 = decode(gif, 1), p2 = decode(gif, 2), p3 = decode(gif, 3);
   EXPECT_EQ(p0.pages, 4);
   EXPECT_EQ(at(p0, 3, 3), 200);
   EXPECT_EQ(at(p1, 3, 3), 0);
   EXPECT_EQ(at(p1, 5, 3), 200) << "transparent pixels show what is beneath";
   EXPECT_EQ(at(p2, 3, 3), 255) << "frame 1 was disposed of to the background";
   EXPECT_EQ(at(p2, 13, 5), 100);
   // (8, 8) lies outside both squares and still shows frame 0, so disposal clears only the frame's
   // own rectangle.
   EXPECT_EQ(at(p2, 8, 8), 200);
   EXPECT_EQ(at(p3, 13, 5), 200) << "frame 2 was put back";
   EXPECT_EQ(at(p3, 0, 0), 50);
   // Putting frame 2 back restores the screen as it was just before that frame, with the hole left
   // by frame 1 still white.
   EXPECT_EQ(at(p3, 3, 3), 255);
   EXPECT_THROW(decode(gif, 4), zelka::LogicException);
}

TEST(ImageFormats, FormatIsToldByTheBytes)
{
   const RgbaPicture p = testPicture();
   struct Row
   {
      std::string bytes;
      zelka::ImageFormat format;
   };
   // The bare eight-byte signature is enough to be told as PNG, while "BM" alone is too little for
   // BMP and "P7" is not taken as a PNM file.
   const Row rows[] = {
      {encodeJpeg(p, JpegKind::Grey), zelka::ImageFormat::Jpeg},
      {encodeTiff({p}, TiffLayout()), zelka::ImageFormat::Tiff},
      {encodeGif(40, 24, {gifFrameOf(p)}), zelka::ImageFormat::Gif},
      {encodeWebp(p, true), zelka::ImageFormat::Webp},
      {encodeBmp(p, BmpLayout()), zelka::ImageFormat::Bmp},
      {encodePnm(p, 5), zelka::ImageFormat::Pnm},
      {std::string("\x89PNG\r\n\x1a\n", 8), zelka::ImageFormat::Png},
      {"P7\nWIDTH 1\n", zelka::ImageFormat::Unknown},
      {"RIFF\0\0\0\0WAVE", zelka::ImageFormat::Unknown},
      {"BM", zelka::ImageFormat::Unknown},
      {"", zelka::ImageFormat::Unknown},
   };
   for (const Row& r : rows)
      EXPECT_EQ(zelka::sniffImageFormat((const unsigned char*)r.bytes.data(), r.bytes.size()), r.format)
         << r.bytes.substr(0, 4);
   try
   {
      // Plain text must be refused by the loader itself, with this exact message, instead of being
      // handed to one of the decoders.
      decode("CC(=O)O is not a picture\n");
      FAIL();
   }
   catch (const zelka::LogicException& e)
   {
      EXPECT_STREQ(e.what(), "LogicException: Unknown image format");
   }
}
