// PNG decoding of every colour layout, written here through libpng so the
// fixtures show exactly what each case holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "PngWriter.h"
#include "core/Exception.h"
#include "image/Image.h"
#include "io/ImageFiles.h"
#include "io/Output.h"
#include "io/Png.h"
#include "io/Scanner.h"

using namespace zelka;
using zelka_test::PngPicture;
using zelka_test::encodePng;

namespace
{
   // The picture is emptied before loading, so a case that reuses one Image cannot pass on pixels
   // left by an earlier decode. A failure reaches the caller as the loader's or scanner's own
   // exception.
   void decode(const std::string& bytes, Image& img)
   {
      BufferScanner s(bytes);
      PngLoader loader(s);
      img.clear();
      loader.loadImage(img);
   }

   // The bytes are the single row as PNG packs it: samples under 8 bits start at the high end of
   // the byte, and 16-bit samples come high byte first. At bit depth 2, 0x40 is therefore sample
   // 1. Width and height keep the defaults of PngPicture, which ConversionTable checks to be 1 by
   // 1.
   PngPicture onePixel(int colorType, int bitDepth, std::vector<unsigned char> bytes)
   {
      PngPicture s;
      s.colorType = colorType;
      s.bitDepth = bitDepth;
      s.rows.push_back(bytes);
      return s;
   }
}

TEST(Png, ConversionTable)
{
   // A row that gives no tolerance must match exactly.
   struct Row { const char* name; PngPicture layout; int expected; int tolerance = 0; };
   // Low depths are stretched to the full range: 2-bit sample 1 of 0-3 becomes 1 * 255 / 3 = 85.
   // The 16-bit half, 32768 * 255 / 65535 = 127.5, is expected as 127, where keeping just the high
   // byte would give 128. The colour rows fit weights of 0.299, 0.587 and 0.114 with the fraction
   // dropped: green is 0.587 * 255 = 149.7, hence 149. Transparent pixels come out as the white
   // behind them, whatever colour they hold.
   std::vector<Row> rows = {
      {"grey 8", onePixel(PNG_COLOR_TYPE_GRAY, 8, {137}), 137},
      {"grey 1 black", onePixel(PNG_COLOR_TYPE_GRAY, 1, {0x00}), 0},
      {"grey 1 white", onePixel(PNG_COLOR_TYPE_GRAY, 1, {0x80}), 255},
      {"grey 2", onePixel(PNG_COLOR_TYPE_GRAY, 2, {0x40}), 85},
      {"grey 4", onePixel(PNG_COLOR_TYPE_GRAY, 4, {0xF0}), 255},
      {"grey 16 max", onePixel(PNG_COLOR_TYPE_GRAY, 16, {0xFF, 0xFF}), 255},
      {"grey 16 half", onePixel(PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x00}), 127},
      {"rgb red", onePixel(PNG_COLOR_TYPE_RGB, 8, {255, 0, 0}), 76},
      {"rgb green", onePixel(PNG_COLOR_TYPE_RGB, 8, {0, 255, 0}), 149},
      {"rgb blue", onePixel(PNG_COLOR_TYPE_RGB, 8, {0, 0, 255}), 29},
      {"rgba transparent", onePixel(PNG_COLOR_TYPE_RGBA, 8, {0, 0, 0, 0}), 255},
      {"rgba opaque", onePixel(PNG_COLOR_TYPE_RGBA, 8, {255, 0, 0, 255}), 76},
      // Grey with alpha is composited over white like RGBA.
      {"grey+alpha transparent black", onePixel(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 0}), 255},
      {"grey+alpha opaque", onePixel(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {40, 255}), 40},
      {"grey+alpha half", onePixel(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 128}), 127, 1},  // single precision
      {"grey+alpha 16 transparent", onePixel(PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0, 0, 0, 0}), 255},
      // 16-bit colour is reduced to 8 bits and converted.
      {"rgb 16 red", onePixel(PNG_COLOR_TYPE_RGB, 16, {255, 255, 0, 0, 0, 0}), 76},
      {"rgba 16 transparent", onePixel(PNG_COLOR_TYPE_RGBA, 16, {0, 0, 0, 0, 0, 0, 0, 0}), 255},
      {"rgba 16 opaque blue", onePixel(PNG_COLOR_TYPE_RGBA, 16, {0, 0, 0, 0, 255, 255, 255, 255}), 29},
   };
   {
      // Index 1 picks the green entry, so the result must equal that of the "rgb green" row, 149.
      PngPicture pal = onePixel(PNG_COLOR_TYPE_PALETTE, 8, {1});
      pal.palette = {{0, 0, 0}, {0, 255, 0}};
      rows.push_back({"palette", pal, 149});
      PngPicture palT = pal;
      // The alpha list runs parallel to the palette: entry 1, the one the pixel uses, becomes
      // fully transparent and turns white.
      palT.trnsAlpha = {255, 0};
      rows.push_back({"palette transparent", palT, 255});
      // 0x40 holds index 1 in its top two bits. Entry 0 is white and entry 1 black, so reading the
      // wrong bits as index 0 would show as 255.
      PngPicture pal2 = onePixel(PNG_COLOR_TYPE_PALETTE, 2, {0x40});
      pal2.palette = {{255, 255, 255}, {0, 0, 0}};
      rows.push_back({"palette 2-bit", pal2, 0});
      // The sample equals the transparent grey value, so the pixel must come out white although
      // the sample itself is black.
      PngPicture greyT = onePixel(PNG_COLOR_TYPE_GRAY, 8, {0});
      greyT.greyTrns = true;
      greyT.greyTrnsValue = 0;
      rows.push_back({"grey tRNS", greyT, 255});
   }
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Image img;
      decode(encodePng(r.layout), img);
      ASSERT_EQ(img.getWidth(), 1);
      ASSERT_EQ(img.getHeight(), 1);
      EXPECT_NEAR((int)img[0], r.expected, r.tolerance);
   }
}

TEST(Png, InterlacedPictureDecodesLikePlain)
{
   // Nine columns reach past the 8x8 tile that PNG interlacing repeats, and seven rows leave the
   // tile incomplete. The largest sample is 8 * 20 + 6 * 3 = 178, so no value wraps around in a
   // byte.
   PngPicture s;
   s.width = 9;
   s.height = 7;
   for (int y = 0; y < s.height; y++)
   {
      std::vector<unsigned char> row;
      for (int x = 0; x < s.width; x++)
         row.push_back((unsigned char)(x * 20 + y * 3));
      s.rows.push_back(row);
   }
   PngPicture inter = s;
   inter.interlace = true;
   Image a, b;
   decode(encodePng(s), a);
   decode(encodePng(inter), b);
   ASSERT_EQ(b.getWidth(), 9);
   for (int i = 0; i < 63; i++)
      ASSERT_EQ(a[i], b[i]) << i;
   // The comparison above would also pass if both decodes were wrong in the same way, so one pixel
   // is checked against its formula: 4 * 20 + 2 * 3 = 86. Swapped coordinates would give 2 * 20 +
   // 4 * 3 = 52.
   EXPECT_EQ(a.getByte(4, 2), 86);
}

TEST(Png, SaveThenLoadGivesTheSamePixels)
{
   Image src(5, 3);
   // Steps of 17 give 15 different values from 0 to 238, so a pixel that moved is noticed as well
   // as one that changed.
   for (int i = 0; i < 15; i++)
      src[i] = (unsigned char)(i * 17);
   std::string bytes;
   ArrayOutput out(bytes);
   PngSaver(out).saveImage(src);
   Image back;
   decode(bytes, back);
   ASSERT_EQ(back.getWidth(), 5);
   ASSERT_EQ(back.getHeight(), 3);
   for (int i = 0; i < 15; i++)
      EXPECT_EQ(back[i], src[i]);
}

TEST(Png, BadDataFailsWithClearErrors)
{
   std::string good = encodePng(onePixel(PNG_COLOR_TYPE_GRAY, 8, {1}));
   Image img;

   // FAIL() returns from the test when nothing is thrown. The exact text shows that the signature
   // check refused the data, before libpng's own error could arise.
   try { decode("this is plainly a text file", img); FAIL(); }
   catch (const LogicException& e) { EXPECT_STREQ(e.what(), "LogicException: File is not in PNG format"); }

   // Five bytes are fewer than the 8-byte signature, so the scanner runs dry and throws. With all
   // eight present the signature is complete but no data follows, which is reported as a different
   // exception type.
   EXPECT_THROW(decode(good.substr(0, 5), img), IOException);
   EXPECT_THROW(decode(good.substr(0, 8), img), LogicException) << "signature only";

   // Truncated after the header: libpng's error, not a crash or an escape.
   for (size_t cut : {12u, 33u, (unsigned)good.size() - 13})
   {
      // A cut at 12 leaves the signature and the length field of IHDR, and 33 ends right after
      // IHDR. Size minus 13 drops the 12-byte IEND chunk and the last byte of the chunk before it.
      SCOPED_TRACE(cut);
      try { decode(good.substr(0, cut), img); FAIL(); }
      catch (const Exception& e) { EXPECT_STREQ(e.what(), "Exception: Png error"); }
   }

   std::string corrupt = good;
   // XOR with a nonzero value is certain to change the byte. Only the base exception type is
   // required, since the message is not what this case is about.
   corrupt[good.size() / 2 + 4] ^= 0x5A;
   EXPECT_THROW(decode(corrupt, img), Exception);
}

TEST(Png, GiganticDeclaredSizeIsRefusedBeforeAllocating)
{
   std::string bytes = encodePng(onePixel(PNG_COLOR_TYPE_GRAY, 8, {1}));
   // Rewrite width and height in IHDR (offsets 16..23) and its CRC.
   auto patch = [&](unsigned w, unsigned h) {
      // Each call patches a fresh copy, so the cases do not build on one another.
      std::string b = bytes;
      unsigned char* p = (unsigned char*)&b[16];
      for (int i = 0; i < 4; i++) p[i] = (unsigned char)(w >> (24 - 8 * i));
      for (int i = 0; i < 4; i++) p[4 + i] = (unsigned char)(h >> (24 - 8 * i));
      // The checksum covers the 4-byte chunk type at offset 12 and the 13 data bytes after it, 17
      // in all, and is stored right behind them at 29. With the old value left in place, the
      // picture could be refused for its checksum and the size would go untested.
      unsigned long crc = crc32(0, (const unsigned char*)&b[12], 17);
      for (int i = 0; i < 4; i++) b[29 + i] = (char)(crc >> (24 - 8 * i));
      return b;
   };
   Image img;
   // 100000x1 is extreme in one direction but holds just 100,000 pixels, 20000x20000 makes 400
   // million, and 0x10 has no pixels at all.
   for (auto wh : {std::make_pair(100000u, 1u), std::make_pair(20000u, 20000u), std::make_pair(0u, 10u)})
   {
      SCOPED_TRACE(std::to_string(wh.first) + "x" + std::to_string(wh.second));
      EXPECT_THROW(decode(patch(wh.first, wh.second), img), Exception);
   }
}

// Text, profile and Exif chunks are passed over unread (one may claim any
// length, and libpng would allocate it whole): a picture carrying them
// decodes to the same pixels as without them.
TEST(Png, AncillaryPayloadChunksAreIgnored)
{
   PngPicture p;
   p.width = 3;
   p.height = 2;
   p.rows = {{0, 128, 255}, {7, 70, 200}};
   const std::string plain = encodePng(p);
   // Builds a raw PNG chunk: length, type, data, checksum, with both numbers high byte first. The
   // length counts the data alone, while the checksum also takes in the type, so it starts at
   // offset 4 and spans 4 + n bytes.
   auto chunk = [](const char* type, const std::string& data) {
      std::string c;
      const unsigned n = (unsigned)data.size();
      for (int i = 0; i < 4; i++)
         c += (char)(n >> (24 - 8 * i));
      c += std::string(type, 4) + data;
      const unsigned long crc = crc32(0, (const unsigned char*)c.data() + 4, (unsigned)(4 + n));
      for (int i = 0; i < 4; i++)
         c += (char)(crc >> (24 - 8 * i));
      return c;
   };
   // After the signature (8) and IHDR (25).
   const std::string withChunks = plain.substr(0, 33) + chunk("tEXt", std::string("Title\0a drawing", 15)) +
                                  chunk("zTXt", std::string("Comment\0\0not zlib at all", 24)) +
                                  chunk("eXIf", "MM\0*junk") + plain.substr(33);
   Image a, b;
   decode(plain, a);
   decode(withChunks, b);
   ASSERT_EQ(b.getWidth(), 3);
   ASSERT_EQ(b.getHeight(), 2);
   for (int i = 0; i < 6; i++)
      EXPECT_EQ(b[i], a[i]) << "pixel " << i;
}

TEST(Png, FileHelpers)
{
   std::string dir = testing::TempDir();
   // The process id keeps test programs running side by side from sharing a file.
   std::string path = dir + "zelka_png_" + std::to_string(getpid()) + ".png";
   Image src(4, 4);
   // Only this pixel is set. Reading 255 back at (2, 1) shows both that a new Image starts white
   // and that x and y are not swapped on the way.
   src.getByte(1, 2) = 0;
   ImageFiles::saveImageToFile(src, path.c_str());
   Image back(2, 2);  // loadImageFromFile clears first
   ImageFiles::loadImageFromFile(back, path.c_str());
   EXPECT_EQ(back.getByte(1, 2), 0);
   EXPECT_EQ(back.getByte(2, 1), 255);
   remove(path.c_str());

   std::string empty = dir + "zelka_empty_" + std::to_string(getpid());
   // The empty file does exist, so opening it succeeds and the error comes from the first read, as
   // an IOException and not a FileNotFoundException.
   fclose(fopen(empty.c_str(), "wb"));
   try { ImageFiles::loadImageFromFile(back, empty.c_str()); FAIL(); }
   catch (const IOException& e) { EXPECT_STREQ(e.what(), "IOException: FileScanner::read() error"); }
   remove(empty.c_str());
   EXPECT_THROW(ImageFiles::saveImageToFile(src, "/nonexistent-dir/x.png"), FileNotFoundException);
}
