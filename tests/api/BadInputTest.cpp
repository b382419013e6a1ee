// Bad input through the C interface, as a host meets it: broken and odd PNG
// files and buffers, odd paths, raw pictures of impossible sizes, outputs
// that cannot be created, calls without a session, ids released twice.
// Every row gives its documented result and last-error text, and the
// session recognizes a drawing afterwards as if nothing had happened.
// (The pixel values of each PNG layout are the business of
// tests/io/PngTest.cpp; here only the host's view counts.)
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "HostSessionFixture.h"
#include "ImageEncoders.h"
#include "PngWriter.h"
#include "zelka.h"

namespace
{
   // Compared as a whole with EXPECT_STREQ, so a changed word in the library's message fails both
   // session tests at the end.
   const char* const NO_SESSION =
      "LogicException: No session is current on this thread (call zelkaSetSessionId first)";
   // Serves twice: as the expected text of the oversized rows, and as one of the two texts by
   // which the PNG test knows that the previous picture must be gone.
   const std::string TOO_LARGE_PNG = "LogicException: PNG image is too large (limits: 32768 pixels a side, "
                                     "268435456 pixels in all)";

   // A PNG written by libpng: a black bar across a white picture, in any
   // colour type, bit depth and interlacing.
   struct PngLayout
   {
      // With these defaults the bar covers rows 10 to 13 and columns 4 to 35.
      int width = 40, height = 24;
      int colorType = PNG_COLOR_TYPE_GRAY;
      int bitDepth = 8;
      bool interlace = false;
      bool transparency = false;
   };

   // Builds the packed scan lines by hand, one row at a time, and leaves only the chunk writing to
   // encodePng. The picture has the same meaning in each layout, so the rows for good PNGs can
   // share one expected molecule.
   std::string encode(const PngLayout& layout)
   {
      // Samples per pixel. Grey and palette pictures both fall through to 1, the palette sample
      // being an index.
      const int channels = layout.colorType == PNG_COLOR_TYPE_RGB         ? 3
                           : layout.colorType == PNG_COLOR_TYPE_RGBA       ? 4
                           : layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                         : 1;
      // White is the largest value the depth can hold (1 at one bit, 255 at eight, 65535 at
      // sixteen). In a palette picture the samples are indexes instead, 0 for white and 1 for
      // black, and must agree with the order of the palette set below.
      const int top = layout.colorType == PNG_COLOR_TYPE_PALETTE ? 0 : (1 << layout.bitDepth) - 1;
      const int ink = layout.colorType == PNG_COLOR_TYPE_PALETTE ? 1 : 0;
      zelka_test::PngPicture p;
      p.width = layout.width;
      p.height = layout.height;
      p.colorType = layout.colorType;
      p.bitDepth = layout.bitDepth;
      p.interlace = layout.interlace;
      if (layout.colorType == PNG_COLOR_TYPE_PALETTE)
      {
         p.palette = {{255, 255, 255}, {0, 0, 0}};
         // One alpha value per palette entry: the white background becomes fully transparent and
         // the ink stays opaque.
         if (layout.transparency)
            p.trnsAlpha = {0, 255};
      }
      p.rows.resize(layout.height);
      for (int y = 0; y < layout.height; y++)
      {
         std::vector<int> samples;
         for (int x = 0; x < layout.width; x++)
         {
            // Four rows around the middle, with four white columns left free on each side so that
            // the bar does not touch the border. Pictures much smaller than the default would
            // leave no bar.
            const bool bar = y >= layout.height / 2 - 2 && y < layout.height / 2 + 2 && x > 3 && x < layout.width - 4;
            for (int c = 0; c < channels; c++)
            {
               const bool alpha = (channels == 2 && c == 1) || (channels == 4 && c == 3);
               // The alpha sample is the last of its pixel and takes the full value, so the ink
               // and the background are both opaque.
               samples.push_back(alpha ? (1 << layout.bitDepth) - 1 : bar ? ink : top);
            }
         }
         std::vector<unsigned char>& row = p.rows[y];
         if (layout.bitDepth == 16)
            for (int v : samples)
            {
               // PNG stores 16-bit samples with the high byte first.
               row.push_back((unsigned char)(v >> 8));
               row.push_back((unsigned char)v);
            }
         else
         {
            // Packs samples from the high bits down, as PNG wants them. Depths 1, 2, 4 and 8 all
            // divide 8, so the count meets 8 exactly and no sample straddles two bytes. At four
            // bits the samples 15 and 0 give the byte 0xF0; at eight bits each sample fills a byte
            // at once.
            int acc = 0, bits = 0;
            for (int v : samples)
            {
               acc = (acc << layout.bitDepth) | v;
               bits += layout.bitDepth;
               if (bits == 8)
               {
                  row.push_back((unsigned char)acc);
                  acc = bits = 0;
               }
            }
            // A row starts on a byte boundary, so a part-filled last byte is shifted up to the
            // high bits. Two one-bit samples left over would move up by 6. The default width of 40
            // leaves no remainder at any of the depths.
            if (bits)
               row.push_back((unsigned char)(acc << (8 - bits)));
         }
      }
      return zelka_test::encodePng(p);
   }

   // Changes the colour type and depth only; size, interlacing and transparency keep their
   // defaults, which the caller may still set on the result.
   PngLayout layout(int colorType, int bitDepth)
   {
      PngLayout s;
      s.colorType = colorType;
      s.bitDepth = bitDepth;
      return s;
   }

   // Width and height in IHDR rewritten, with its CRC made right again.
   std::string withSize(std::string png, unsigned w, unsigned h)
   {
      // The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so the width lies at
      // bytes 16 to 19 and the height at 20 to 23, both with the high byte first. The string is a
      // copy, so the caller's picture stays whole.
      unsigned char* p = (unsigned char*)&png[16];
      for (int i = 0; i < 4; i++)
      {
         p[i] = (unsigned char)(w >> (24 - 8 * i));
         p[4 + i] = (unsigned char)(h >> (24 - 8 * i));
      }
      // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
      // stored right behind them at 29. With the old CRC the reader would stop at the checksum and
      // the size limits would go untested.
      const unsigned long crc = crc32(0, (const unsigned char*)&png[12], 17);
      for (int i = 0; i < 4; i++)
         png[29 + i] = (char)(crc >> (24 - 8 * i));
      return png;
   }

   // Only forms a name and creates nothing. The process id keeps test processes that run side by
   // side from using each other's files; within one process the caller must choose distinct names.
   std::string tempPath(const std::string& name)
   {
      return std::string(testing::TempDir()) + "zelka_bad_" + std::to_string(getpid()) + "_" + name;
   }

   // Replaces a file of the same name, which lets a table of rows reuse one path. Binary mode
   // keeps the bytes as given. The path comes back even when the file could not be opened, and the
   // caller removes the file.
   std::string writeFile(const std::string& name, const std::string& bytes)
   {
      const std::string path = tempPath(name);
      FILE* f = fopen(path.c_str(), "wb");
      if (f)
      {
         fwrite(bytes.data(), 1, bytes.size(), f);
         fclose(f);
      }
      return path;
   }

   // True for a directory as well as for a file, since only the success of stat counts.
   bool exists(const std::string& path)
   {
      struct stat st;
      return stat(path.c_str(), &st) == 0;
   }

   // The tests of this fixture never set a session themselves, so they rely on the base fixture
   // having made one current on the test's thread. They also rely on expectUsable leaving its bar
   // behind as the current picture.
   class BadInput : public zelka_test::HostSessionTest
   {
   protected:
      // The session loads, recognizes and saves a drawing after the bad
      // call, and the successful calls leave the last error alone.
      void expectUsable()
      {
         // Copied into a string before the next call, because the comparison at the end needs the
         // text as it was and not whatever the returned pointer shows by then.
         const std::string error = zelkaGetLastError();
         std::vector<char> px(60 * 30, (char)255);
         for (int y = 13; y < 17; y++)
            for (int x = 5; x < 55; x++)
               px[y * 60 + x] = 0;
         // The bar fills rows 13 to 16 and columns 5 to 54. A failing ASSERT in a helper leaves
         // only the helper; the calling test goes on with its next row.
         ASSERT_EQ(zelkaLoadGreyscaleRawImage(px.data(), 60, 30), 1) << zelkaGetLastError();
         ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
         char* text = nullptr;
         int length = 0;
         ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1) << zelkaGetLastError();
         // The counts line of a V3000 molfile gives atoms first and bonds second: one bar is one
         // bond between two atoms.
         EXPECT_NE(strstr(text, "M  V30 COUNTS 2 1"), nullptr) << text;
         zelkaFreeBuffer(text);
         EXPECT_EQ(zelkaGetLastError(), error);
      }
   };
}

TEST_F(BadInput, PngFilesAndBuffers)
{
   // Each row is given as a buffer and as a file.  An expected text of ""
   // means the load succeeds and the picture is recognized.
   const std::string good = encode(PngLayout());
   // Longer than the 8 bytes of a PNG signature, so the load has to refuse it for its content and
   // not for its length.
   const std::string textFile = "CC(=O)O is not a picture\n";
   std::string badCrc = good;
   badCrc[30] ^= 0x40;   // inside the IHDR CRC
   std::string badData = good;
   // The file ends with the 12 bytes of the end chunk, and the 4 bytes before them are the CRC of
   // the pixel chunk. Offset size - 20 is therefore the fourth byte from the end of the compressed
   // data.
   badData[good.size() - 20] ^= 0x5A;   // inside the compressed pixels
   PngLayout interlaced;
   interlaced.interlace = true;
   interlaced.colorType = PNG_COLOR_TYPE_RGB;
   PngLayout paletteAlpha = layout(PNG_COLOR_TYPE_PALETTE, 4);
   paletteAlpha.transparency = true;

   // Buffer and file have separate texts because very short input is caught at different points:
   // the buffer load names the byte count, while the file load reports a failed read. From 8 bytes
   // on, both columns agree.
   struct Row
   {
      const char* name;
      std::string bytes;
      std::string bufferError;
      std::string fileError;
   };
   // Cuts follow the chunk layout: 33 bytes are the signature (8) and the whole IHDR chunk (25),
   // and the last 12 bytes are the end chunk. The large sizes break one limit at a time: 100000 x
   // 1 has a small area but too long a side, while 30000 x 30000 has legal sides but 900000000
   // pixels. A width of 2^31 - 1 is the largest the format allows and reaches the size limit; one
   // more is refused as a malformed header.
   const Row rows[] = {
      {"empty", "", "LogicException: PNG data too short: 0 bytes", "IOException: FileScanner::read() error"},
      {"shorter than a signature", good.substr(0, 5), "LogicException: PNG data too short: 5 bytes",
       "IOException: FileScanner::read() error"},
      {"signature only", good.substr(0, 8), "LogicException: File is not in PNG format",
       "LogicException: File is not in PNG format"},
      {"text file", textFile, "LogicException: File is not in PNG format",
       "LogicException: File is not in PNG format"},
      {"cut inside the header", good.substr(0, 20), "Exception: Png error", "Exception: Png error"},
      {"cut after the header", good.substr(0, 33), "Exception: Png error", "Exception: Png error"},
      {"cut inside the pixels", good.substr(0, good.size() - 30), "Exception: Png error",
       "Exception: Png error"},
      {"no end chunk", good.substr(0, good.size() - 12), "Exception: Png error", "Exception: Png error"},
      {"header CRC broken", badCrc, "Exception: Png error", "Exception: Png error"},
      {"pixel data corrupt", badData, "Exception: Png error", "Exception: Png error"},
      {"zero width", withSize(good, 0, 24), "Exception: Png error", "Exception: Png error"},
      {"zero height", withSize(good, 40, 0), "Exception: Png error", "Exception: Png error"},
      {"100000 pixels wide", withSize(good, 100000, 1), TOO_LARGE_PNG, TOO_LARGE_PNG},
      {"30000 x 30000", withSize(good, 30000, 30000), TOO_LARGE_PNG, TOO_LARGE_PNG},
      {"2^31 - 1 wide", withSize(good, 0x7fffffff, 1), TOO_LARGE_PNG, TOO_LARGE_PNG},
      {"2^31 wide (outside the format)", withSize(good, 0x80000000u, 1), "Exception: Png error",
       "Exception: Png error"},
      {"grey 1-bit", encode(layout(PNG_COLOR_TYPE_GRAY, 1)), "", ""},
      {"grey 2-bit", encode(layout(PNG_COLOR_TYPE_GRAY, 2)), "", ""},
      {"grey 4-bit", encode(layout(PNG_COLOR_TYPE_GRAY, 4)), "", ""},
      {"grey 16-bit", encode(layout(PNG_COLOR_TYPE_GRAY, 16)), "", ""},
      {"grey with alpha", encode(layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8)), "", ""},
      {"grey with alpha 16-bit", encode(layout(PNG_COLOR_TYPE_GRAY_ALPHA, 16)), "", ""},
      {"palette 8-bit", encode(layout(PNG_COLOR_TYPE_PALETTE, 8)), "", ""},
      {"palette 4-bit with transparency", encode(paletteAlpha), "", ""},
      {"RGB 16-bit", encode(layout(PNG_COLOR_TYPE_RGB, 16)), "", ""},
      {"RGBA", encode(layout(PNG_COLOR_TYPE_RGBA, 8)), "", ""},
      {"interlaced", encode(interlaced), "", ""},
   };
   // Has to run before the loop: the first row is refused before decoding, and its check expects
   // the bar to be there still.
   expectUsable();
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      const std::string path = writeFile("input.png", r.bytes);
      // Both passes see the same bytes, so a difference between them comes from the way of
      // loading.
      for (bool fromFile : {false, true})
      {
         SCOPED_TRACE(fromFile ? "file" : "buffer");
         const std::string& expected = fromFile ? r.fileError : r.bufferError;
         const int rc = fromFile ? zelkaLoadPngImageFromFile(path.c_str())
                                 : zelkaLoadPngImageFromBuffer(r.bytes.data(), (int)r.bytes.size());
         if (expected.empty())
         {
            // Stops the test on failure, since the recognition below would otherwise run on an
            // older picture and could pass by mistake with the same bar.
            ASSERT_EQ(rc, 1) << zelkaGetLastError();
            EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
            char* text = nullptr;
            int length = 0;
            ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
            EXPECT_NE(strstr(text, "M  V30 COUNTS 2 1"), nullptr) << "the bar is one bond\n" << text;
            zelkaFreeBuffer(text);
         }
         else
         {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(zelkaGetLastError(), expected);
            // Input refused before decoding leaves the previous picture (the
            // bar of expectUsable); a decoding that fails leaves none, never
            // a half-converted one.
            const bool decoding = expected == "Exception: Png error" || expected == TOO_LARGE_PNG;
            // Recognition succeeds even when no picture is left and then gives an empty molecule.
            // The counts line thus tells the cases apart: 2 1 means the old bar survived, 0 0
            // means it was dropped.
            EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
            char* text = nullptr;
            int length = 0;
            ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
            EXPECT_NE(strstr(text, decoding ? "M  V30 COUNTS 0 0" : "M  V30 COUNTS 2 1"), nullptr) << text;
            zelkaFreeBuffer(text);
         }
         // Besides the check, this puts the bar back, so that the next pass starts from a known
         // picture whatever this one left behind.
         expectUsable();
      }
      remove(path.c_str());
   }
}

namespace
{
   // The limits are the same for each format and only the name in front changes. The texts are
   // compared whole, so the name must match the library's spelling, such as "WEBP" or "PNM".
   std::string tooLarge(const char* format)
   {
      return std::string("LogicException: ") + format +
             " image is too large (limits: 32768 pixels a side, 268435456 pixels in all)";
   }

   // Overwrites two bytes in place, high byte first when `big` is set. 40000 is 0x9C40 and becomes
   // 9C 40, or 40 9C in little-endian order. Both positions must already exist, and bits of `v`
   // above the sixteenth are lost.
   void put16(std::string& s, size_t at, unsigned v, bool big)
   {
      s[at] = (char)(big ? v >> 8 : v);
      s[at + 1] = (char)(big ? v : v >> 8);
   }

   // The JPEG with its frame header's sides replaced.
   std::string jpegSized(std::string jpeg, unsigned w, unsigned h)
   {
      // FF C0 marks a baseline frame header and must occur in the file. Two marker bytes, two
      // length bytes and one precision byte come first, so the height stands at +5 and the width
      // at +7, in that order. JPEG segments have no checksum that would need renewing.
      const size_t sof = jpeg.find("\xff\xc0");
      put16(jpeg, sof + 5, h, true);
      put16(jpeg, sof + 7, w, true);
      return jpeg;
   }

   // The little-endian TIFF with the width entry of its first directory
   // replaced (libtiff writes it as a SHORT or a LONG).
   std::string tiffWidth(std::string tiff, unsigned w)
   {
      // Read through unsigned char, since a plain char may be signed and a byte such as 0xFF would
      // then spread its sign over the combined value. The edits below keep the string's length, so
      // the pointer stays good.
      const unsigned char* u = (const unsigned char*)tiff.data();
      // Bytes 4 to 7 of the header hold the offset of the first directory. The top byte is widened
      // before its shift, so it cannot run into the sign bit of an int.
      const size_t ifd = u[4] | u[5] << 8 | u[6] << 16 | (size_t)u[7] << 24;
      const unsigned count = u[ifd] | u[ifd + 1] << 8;
      for (unsigned i = 0; i < count; i++)
      {
         // The directory starts with a two-byte count, followed by entries of 12 bytes: tag (2),
         // type (2), number of values (4), value (4).
         const size_t e = ifd + 2 + 12 * i;
         // Tag 256 is ImageWidth.
         if ((u[e] | u[e + 1] << 8) == 256)
         {
            // The type is forced to LONG because the loop then writes all four value bytes, low
            // byte first: 40000 becomes 40 9C 00 00. The number of values at e + 4 is left as it
            // was.
            tiff[e + 2] = 4, tiff[e + 3] = 0;   // LONG
            for (int b = 0; b < 4; b++)
               tiff[e + 8 + b] = (char)(w >> (8 * b));
         }
      }
      return tiff;
   }
}

TEST_F(BadInput, FilesOfEveryFormat)
{
   // Truncated, damaged and oversized files of each format, through the
   // format-sniffing load from a buffer and from a file.  A failed decoding
   // leaves no picture; a refusal before decoding leaves the previous one.
   using namespace zelka_test;
   // One picture feeds all the encoders, so the files differ in their format and not in what they
   // show.
   const RgbaPicture picture = testPicture(60, 30);
   const std::string jpeg = encodeJpeg(picture, JpegKind::Colour);
   TiffLayout lzw;
   lzw.compression = COMPRESSION_LZW;
   TiffLayout g4;
   // Group 4 is a code for two-level pictures, hence one bit per pixel.
   g4.bits = 1;
   g4.photometric = PHOTOMETRIC_MINISWHITE;
   g4.compression = COMPRESSION_CCITTFAX4;
   const std::string tiff = encodeTiff({picture}, TiffLayout()), tiffLzw = encodeTiff({picture}, lzw),
                     tiffG4 = encodeTiff({picture}, g4);
   const std::string gif = encodeGif(60, 30, {gifFrameOf(picture)});
   const std::string webp = encodeWebp(picture, true);
   const std::string bmp = encodeBmp(picture, BmpLayout());
   BmpLayout rleLayout;
   // RLE8 is defined for BMP pictures of 8 bits per pixel, so the two settings belong together.
   rleLayout.bits = 8;
   rleLayout.rle8 = true;
   const std::string rle = encodeBmp(picture, rleLayout);
   const std::string pgm = encodePnm(picture, 5), plainPgm = encodePnm(picture, 2);
   // Keeps the given share of the file, rounded down. The cut point follows the encoded length, so
   // a change of picture or encoder moves it.
   auto cut = [](const std::string& s, double share) { return s.substr(0, (size_t)(s.size() * share)); };
   // Overwrites as many bytes as it is given, so the length and all later offsets stay as they
   // were. It works on a copy. An offset past the end, such as a failed find(), makes replace()
   // throw instead of yielding an undamaged file.
   auto with = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
   std::string gifWide = gif, bmpWide = bmp;
   // The logical screen width of a GIF follows the 6-byte signature and is stored low byte first.
   put16(gifWide, 6, 40000, false);
   // The BMP width takes bytes 18 to 21, after the 14-byte file header and the 4-byte size of the
   // next header. Byte 21 is already zero for a width of 60.
   bmpWide[18] = (char)0x40, bmpWide[19] = (char)0x9c, bmpWide[20] = 0;   // 40000
   // An animation canvas of 40000 x 40000 (VP8X: sides less one, 24 bits).
   const std::string webpWide = std::string("RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\x02\0\0\0\x3f\x9c\0\x3f\x9c\0", 30) +
                                std::string("ANIM\x06\0\0\0\xff\xff\xff\xff\0\0", 14);

   struct Row
   {
      const char* name;
      std::string bytes;
      std::string error;   // the whole text, or its start when it ends in ':'
   };
   // Patched offsets: 4 is the TIFF directory offset, 14 the size field of the BMP information
   // header, 28 its bits per pixel, and 20 the first data byte of the first WebP chunk. Turning FF
   // C0 into FF FE makes the JPEG frame header a comment segment, so the decoder skips it and
   // finds no frame. A side of 65000 fits the 16-bit field and stays below libjpeg's own maximum
   // of 65500, so the refusal comes from the library's limit. The GIF search looks for an image
   // separator followed by a zero left and top position.
   const Row rows[] = {
      {"text", "CC(=O)O is not a picture\n", "LogicException: Unknown image format"},
      {"empty", "", "LogicException: Unknown image format"},
      {"jpeg cut in the header", cut(jpeg, 0.05), "Exception: Jpeg error:"},
      {"jpeg cut in the pixels", cut(jpeg, 0.6), "Exception: Jpeg error: Premature end of JPEG file"},
      {"jpeg without its frame header", with(jpeg, jpeg.find("\xff\xc0"), "\xff\xfe"), "Exception: Jpeg error:"},
      {"jpeg 65000 x 65000", jpegSized(jpeg, 65000, 65000), tooLarge("JPEG")},
      {"jpeg 0 wide", jpegSized(jpeg, 0, 30), "Exception: Jpeg error:"},
      {"tiff cut in the header", tiff.substr(0, 10), "Exception: Tiff error:"},
      {"tiff cut in the pixels", cut(tiff, 0.5), "Exception: Tiff error:"},
      {"tiff LZW cut in the pixels", cut(tiffLzw, 0.3), "Exception: Tiff error:"},
      {"tiff G4 cut in the pixels", cut(tiffG4, 0.1), "Exception: Tiff error:"},
      {"tiff directory offset past the end", with(tiff, 4, "\xff\xff\xff\x0f"), "Exception: Tiff error:"},
      {"tiff 40000 wide", tiffWidth(tiff, 40000), tooLarge("TIFF")},
      {"gif cut in the header", cut(gif, 0.01), "Exception: Gif error:"},
      {"gif cut in the pixels", cut(gif, 0.6), "Exception: Gif error:"},
      {"gif record type broken", with(gif, gif.find(std::string(",\0\0\0\0", 5)), "?"), "Exception: Gif error: Wrong record type detected"},
      {"gif 40000 wide", gifWide, tooLarge("GIF")},
      {"webp cut in the header", cut(webp, 0.3), "Exception: Webp error:"},
      {"webp cut in the pixels", cut(webp, 0.8), "Exception: Webp error:"},
      {"webp signature broken", with(webp, 20, "\x01"), "Exception: Webp error: bitstream error"},
      {"webp canvas 40000 x 40000", webpWide, tooLarge("WEBP")},
      {"bmp cut in the header", cut(bmp, 0.005), "Exception: Bmp error: file is truncated"},
      {"bmp cut in the pixels", cut(bmp, 0.5), "Exception: Bmp error: file is truncated"},
      {"bmp RLE cut", cut(rle, 0.95), "Exception: Bmp error: file is truncated"},
      {"bmp 7 bits a pixel", with(bmp, 28, "\x07"), "Exception: Bmp error: unsupported bits per pixel"},
      {"bmp unknown header", with(bmp, 14, "\x11"), "Exception: Bmp error: unsupported header"},
      {"bmp 40000 wide", bmpWide, tooLarge("BMP")},
      {"pgm cut in the pixels", cut(pgm, 0.5), "Exception: Pnm error: file is truncated"},
      {"plain pgm cut", cut(plainPgm, 0.5), "Exception: Pnm error: file is truncated"},
      {"pgm without a width", "P5\nx 10\n255\n", "Exception: Pnm error: invalid width"},
      {"pgm maximum 70000", "P2\n1 1\n70000\n0\n", "Exception: Pnm error: invalid maximum value"},
      {"pgm 40000 x 40000", "P5\n40000 40000\n255\n", tooLarge("PNM")},
      {"pgm 0 x 5", "P5\n0 5\n255\n", "Exception: Pnm error: empty picture"},
   };
   // Supplies the picture that the two rows of unknown format must leave in place.
   expectUsable();
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      const std::string path = writeFile("input.img", r.bytes);
      for (bool fromFile : {false, true})
      {
         SCOPED_TRACE(fromFile ? "file" : "buffer");
         const int rc = fromFile ? zelkaLoadImageFromFile(path.c_str())
                                 : zelkaLoadImageFromBuffer(r.bytes.data(), (int)r.bytes.size());
         // No row in this table is loadable; the whole files follow after the loop.
         EXPECT_EQ(rc, 0);
         const std::string error = zelkaGetLastError();
         // A text ending in ':' is compared only over its own length. "Exception: Tiff error:"
         // checks the first 22 characters and leaves the decoding library free in its wording.
         // back() needs a text that is not empty, which holds for each row above.
         if (r.error.back() == ':')
            EXPECT_EQ(error.substr(0, r.error.size()), r.error) << error;
         else
            EXPECT_EQ(error, r.error);
         // Only an unrecognized format is refused before a decoder starts. The oversized pictures
         // count as decodings here, so they too must leave no picture.
         const bool decoding = r.error.find("Unknown image format") == std::string::npos;
         EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
         char* text = nullptr;
         int length = 0;
         ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
         EXPECT_NE(strstr(text, decoding ? "M  V30 COUNTS 0 0" : "M  V30 COUNTS 2 1"), nullptr) << text;
         zelkaFreeBuffer(text);
         expectUsable();
      }
      remove(path.c_str());
   }
   // The whole files load and show the bar, and the page count follows.
   for (const std::string* whole : {&jpeg, &tiff, &tiffLzw, &tiffG4, &gif, &webp, &bmp, &rle, &pgm})
   {
      // Stops at the first whole file that fails, since the page count asked for next would then
      // not belong to it.
      ASSERT_EQ(zelkaLoadImageFromBuffer(whole->data(), (int)whole->size()), 1) << zelkaGetLastError();
      EXPECT_EQ(zelkaGetImagePageCount(), 1);
   }
   // Pages are numbered from 0, so page 1 is the first one past the end of a file with a single
   // page.
   EXPECT_EQ(zelkaLoadImagePageFromBuffer(tiff.data(), (int)tiff.size(), 1), 0);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Page 1 is out of range (the file has 1 page)");
   EXPECT_EQ(zelkaLoadImagePageFromBuffer(tiff.data(), (int)tiff.size(), -1), 0);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Invalid page number -1");
   // In each of these calls just one argument is bad: here the length is plausible and the pointer
   // null, in the next pair the pointer is good and the length negative.
   EXPECT_EQ(zelkaLoadImageFromBuffer(nullptr, 10), 0);
   EXPECT_STREQ(zelkaGetLastError(), "NullPointerException: image data is null");
   EXPECT_EQ(zelkaLoadImageFromBuffer(jpeg.data(), -3), 0);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Invalid image data length -3");
   EXPECT_EQ(zelkaLoadImageFromFile(nullptr), 0);
   EXPECT_STREQ(zelkaGetLastError(), "NullPointerException: path is null");
   EXPECT_EQ(zelkaLoadImageFromFile("/nonexistent-zelka-dir/none.tif"), 0);
   EXPECT_STREQ(zelkaGetLastError(), "FileNotFoundException: can't open file /nonexistent-zelka-dir/none.tif");
   expectUsable();
}

TEST_F(BadInput, PathsThatAreNoPngFile)
{
   const std::string dir = tempPath("dir");
   // The directory really exists. On Linux a plain fopen for reading can succeed on a directory
   // and fail only at the first read, whereas the expected text reports that it could not be
   // opened.
   mkdir(dir.c_str(), 0700);
   // A name longer than any fixed buffer must not be cut to another file.
   const std::string longName = tempPath(std::string(1500, 'x') + ".png");
   // `path` is a bare pointer because null is one of the cases. It points into `dir` and
   // `longName`, which must outlive the table.
   struct Row
   {
      const char* name;
      const char* path;
      std::string error;
   };
   // A single name of 1500 characters is beyond what common file systems accept, so opening it
   // fails. The expected text is cut to 1023 characters because the last-error text ends there;
   // the limit concerns the message and not the path.
   const Row rows[] = {
      {"missing file", "/nonexistent-zelka-dir/none.png", "FileNotFoundException: can't open file "
                                                          "/nonexistent-zelka-dir/none.png"},
      {"directory", dir.c_str(), "FileNotFoundException: can't open file " + dir},
      {"empty path", "", "FileNotFoundException: can't open file "},
      {"null path", nullptr, "NullPointerException: path is null"},
      {"name too long", longName.c_str(), ("FileNotFoundException: can't open file " + longName).substr(0, 1023)},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(zelkaLoadPngImageFromFile(r.path), 0);
      EXPECT_EQ(zelkaGetLastError(), r.error);
      expectUsable();
   }
   EXPECT_EQ(zelkaLoadPngImageFromBuffer(nullptr, 100), 0);
   EXPECT_STREQ(zelkaGetLastError(), "NullPointerException: PNG data is null");
   // The bytes are a correct signature, so only the length can cause the refusal. It is printed
   // with its sign, which shows that it was not turned into a huge unsigned size.
   EXPECT_EQ(zelkaLoadPngImageFromBuffer("\x89PNG\r\n\x1a\n", -5), 0);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: PNG data too short: -5 bytes");
   expectUsable();
   rmdir(dir.c_str());
}

TEST_F(BadInput, RawPictures)
{
   // Four bytes only, far fewer than the refused sizes claim. The size has to be judged before any
   // pixel is read, or the load would run past this array.
   const char px[4] = {0, 0, 0, 0};
   struct Row
   {
      const char* name;
      const char* pixels;
      int w, h;
      int rc;
      const char* error;
   };
   // Each limit is met alone: 32769 is one more than the longest side, and 20000 x 20000 has legal
   // sides but 400000000 pixels. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would look
   // like an empty picture if the product were formed in an int. A picture with a zero side is
   // accepted, even with null pixels, since there is nothing to read.
   const Row rows[] = {
      {"negative width", px, -1, 2, 0, "LogicException: Invalid image size -1 x 2"},
      {"negative height", px, 2, -7, 0, "LogicException: Invalid image size 2 x -7"},
      {"both most negative", px, INT_MIN, INT_MIN, 0,
       "LogicException: Invalid image size -2147483648 x -2147483648"},
      {"side over the limit", px, 32769, 1, 0,
       "LogicException: Image is too large: 32769 x 1 (limits: 32768 pixels a side, 268435456 pixels in all)"},
      {"area over the limit", px, 20000, 20000, 0,
       "LogicException: Image is too large: 20000 x 20000 (limits: 32768 pixels a side, 268435456 pixels in "
       "all)"},
      {"product overflows int", px, 65536, 65536, 0,
       "LogicException: Image is too large: 65536 x 65536 (limits: 32768 pixels a side, 268435456 pixels in "
       "all)"},
      {"INT_MAX wide", px, INT_MAX, 2, 0,
       "LogicException: Image is too large: 2147483647 x 2 (limits: 32768 pixels a side, 268435456 pixels in "
       "all)"},
      {"null pixels", nullptr, 2, 2, 0, "NullPointerException: pixels are null"},
      {"zero by zero", px, 0, 0, 1, nullptr},
      {"zero wide, null pixels", nullptr, 0, 9, 1, nullptr},
      {"one pixel", px, 1, 1, 1, nullptr},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      ASSERT_EQ(zelkaLoadGreyscaleRawImage(r.pixels, r.w, r.h), r.rc);
      // A null text marks the rows that load. They leave the last error out of the check, because
      // a successful call does not reset it.
      if (r.error)
         EXPECT_STREQ(zelkaGetLastError(), r.error);
      else
      {
         // Nothing or next to nothing to recognize: an empty molecule.
         EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
         char* text = nullptr;
         int length = 0;
         ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
         // Holds for the single black pixel as well as for the empty pictures.
         EXPECT_NE(strstr(text, "M  V30 COUNTS 0 0"), nullptr) << text;
         zelkaFreeBuffer(text);
      }
      expectUsable();
   }
}

TEST_F(BadInput, OutputsThatCannotBeWritten)
{
   const std::string dir = tempPath("outdir");
   mkdir(dir.c_str(), 0700);
   const std::string longName = tempPath(std::string(1500, 'y') + ".mol");
   std::vector<char> px(8 * 8, (char)255);
   // A picture is loaded before the first row, so the failures below are due to the output and not
   // to a missing picture. After the first row the bar of expectUsable takes its place.
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(px.data(), 8, 8), 1);

   // The call is stored and runs only inside the loop. Made while the table was being built, the
   // calls would overwrite each other's last error before it could be compared.
   struct Row
   {
      const char* name;
      std::function<int()> call;
      std::string error;
   };
   // The lambdas hold `dir` and `longName` by reference, so both must live until the loop ends.
   // The texts for outputs name the bare path, without the "can't open file" of the loads, which
   // leaves nothing after the colon and blank for an empty path.
   const Row rows[] = {
      {"molfile into a missing directory", [] { return zelkaSaveMolToFile("/nonexistent-zelka-dir/x.mol"); },
       "FileNotFoundException: /nonexistent-zelka-dir/x.mol"},
      {"molfile onto a directory", [&] { return zelkaSaveMolToFile(dir.c_str()); },
       "FileNotFoundException: " + dir},
      {"molfile to an empty path", [] { return zelkaSaveMolToFile(""); }, "FileNotFoundException: "},
      {"molfile to a null path", [] { return zelkaSaveMolToFile(nullptr); },
       "NullPointerException: path is null"},
      {"molfile to a name too long", [&] { return zelkaSaveMolToFile(longName.c_str()); },
       ("FileNotFoundException: " + longName).substr(0, 1023)},
      {"picture into a missing directory",
       [] { return zelkaSavePngImageToFile("/nonexistent-zelka-dir/x.png"); },
       "FileNotFoundException: /nonexistent-zelka-dir/x.png"},
      {"picture onto a directory", [&] { return zelkaSavePngImageToFile(dir.c_str()); },
       "FileNotFoundException: " + dir},
      {"picture to a null path", [] { return zelkaSavePngImageToFile(nullptr); },
       "NullPointerException: path is null"},
      {"molfile buffer without a pointer", [] {
          // Gives the call one good argument, so that the null one alone explains the error.
          int length = 0;
          return zelkaSaveMolToBuffer(nullptr, &length);
       },
       "NullPointerException: buffer or length is null"},
      {"molfile buffer without a length", [] {
          char* text = nullptr;
          return zelkaSaveMolToBuffer(&text, nullptr);
       },
       "NullPointerException: buffer or length is null"},
      {"null filter name", [] { return zelkaSetFilter(nullptr); }, "NullPointerException: filter name is null"},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.call(), 0);
      EXPECT_EQ(zelkaGetLastError(), r.error);
      expectUsable();
   }
   // Succeeds only on an empty directory, so a stray output inside would keep it in place.
   rmdir(dir.c_str());
}

TEST_F(BadInput, LongPathsAreTakenWhole)
{
   // A path of more than 1023 characters, "DIR/././.../drawing.png": cut to
   // 1023 characters it would name the file "DIR/dr", a different one.
   const std::string dir = tempPath("longdir");
   mkdir(dir.c_str(), 0700);
   std::string prefix = dir + "/";
   // "./" names the same directory again, so the path grows without leading elsewhere. The target
   // is 1021 because two more characters, "dr", then make exactly 1023.
   while (prefix.size() < 1021)
      prefix += "./";
   // The loop adds two characters at a time and may end at 1022. From 40 it passes 1020 and stops
   // at 1022; the cut to 1021 then leaves a final '.', which is turned into '/'. The resulting
   // "//" means the same as one slash. From 41 it stops at 1021 and nothing changes.
   prefix.resize(1021);
   if (prefix.back() == '.')
      prefix.back() = '/';
   ASSERT_EQ(prefix.size(), 1021u);
   const std::string png = prefix + "drawing.png", mol = prefix + "drawing.mol";
   // The short names reach the same files without the padding, so the checks below do not depend
   // on long paths. Cut to 1023 characters, the picture and the molfile would both end up as "dr".
   const std::string cutPng = dir + "/dr", wholePng = dir + "/drawing.png", wholeMol = dir + "/drawing.mol";

   std::vector<char> px(60 * 30, (char)255);
   for (int y = 13; y < 17; y++)
      for (int x = 5; x < 55; x++)
         px[y * 60 + x] = 0;
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(px.data(), 60, 30), 1);
   // Written first because the load below reads this same file back. The long path is thus tried
   // for saving a picture, loading it and saving a molfile.
   EXPECT_EQ(zelkaSavePngImageToFile(png.c_str()), 1) << zelkaGetLastError();
   EXPECT_TRUE(exists(wholePng));
   EXPECT_FALSE(exists(cutPng)) << "the name was cut";
   ASSERT_EQ(zelkaLoadPngImageFromFile(png.c_str()), 1) << zelkaGetLastError();
   ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
   EXPECT_EQ(zelkaSaveMolToFile(mol.c_str()), 1) << zelkaGetLastError();
   EXPECT_TRUE(exists(wholeMol));
   // The cut name is removed too, in case it was created after all; the directory can go only when
   // it is empty.
   remove(wholePng.c_str());
   remove(wholeMol.c_str());
   remove(cutPng.c_str());
   remove((dir + "/dr").c_str());
   rmdir(dir.c_str());
}

TEST(BadInputNoSession, EveryFunctionReportsTheMissingSession)
{
   // On a thread that never set a session.
   std::thread([] {
      // The session belongs to the thread, so a new thread starts without one, whatever other
      // tests did on theirs. The output variables start as null so that a write to them can be
      // noticed afterwards.
      char px[4] = {0};
      char* text = nullptr;
      int length = 0;
      void* data = nullptr;
      struct Row
      {
         const char* name;
         std::function<int()> call;
      };
      // The missing session must be found before anything else is examined: "x.png" need not exist
      // and six bytes of GIF are no picture, yet the expected text is the same for all rows.
      const Row rows[] = {
         {"zelkaSetConfigNumber", [] { return zelkaSetConfigNumber(1); }},
         {"zelkaSetBinarizationLevel", [] { return zelkaSetBinarizationLevel(100); }},
         {"zelkaSetFilter", [] { return zelkaSetFilter("blur"); }},
         {"zelkaLoadPngImageFromFile", [] { return zelkaLoadPngImageFromFile("x.png"); }},
         {"zelkaLoadPngImageFromBuffer", [] { return zelkaLoadPngImageFromBuffer("\x89PNG\r\n\x1a\n", 8); }},
         {"zelkaLoadGreyscaleRawImage", [&] { return zelkaLoadGreyscaleRawImage(px, 2, 2); }},
         {"zelkaLoadImageFromFile", [] { return zelkaLoadImageFromFile("x.tif"); }},
         {"zelkaLoadImagePageFromBuffer", [] { return zelkaLoadImagePageFromBuffer("GIF89a", 6, 0); }},
         {"zelkaRecognize", [] { return zelkaRecognize(); }},
         {"zelkaSaveMolToFile", [] { return zelkaSaveMolToFile("x.mol"); }},
         {"zelkaSaveMolToBuffer", [&] { return zelkaSaveMolToBuffer(&text, &length); }},
         {"zelkaSavePngImageToFile", [] { return zelkaSavePngImageToFile("x.png"); }},
         {"zelkaGetSessionSpecificData", [&] { return zelkaGetSessionSpecificData(&data); }},
         {"zelkaSetSessionSpecificData", [&] { return zelkaSetSessionSpecificData(&data); }},
         {"zelkaSetLogPrinter", [] { return zelkaSetLogPrinter(nullptr); }},
         {"zelkaDisableLog", [] { return zelkaDisableLog(); }},
      };
      for (const Row& r : rows)
      {
         SCOPED_TRACE(r.name);
         EXPECT_EQ(r.call(), 0);
         EXPECT_STREQ(zelkaGetLastError(), NO_SESSION);
      }
      // A failed call must leave its outputs alone and, as the next lines check, create no file in
      // the working directory.
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(data, nullptr);
      EXPECT_FALSE(exists("x.mol"));
      EXPECT_FALSE(exists("x.png"));
      // This call and the release of a null buffer below need no session.
      EXPECT_EQ(zelkaGetConfigsCount(), 5);
      zelkaFreeBuffer(nullptr);
      // Releasing an id that was never allocated is reported, not fatal.
      testing::internal::CaptureStderr();
      // The release must fall between the start and the end of the capture. Its report goes to
      // stderr, and the last error still gives the missing session.
      zelkaReleaseSessionId(987654321);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "Trying to release unallocated session 987654321\n");
      EXPECT_STREQ(zelkaGetLastError(), NO_SESSION);
   }).join();
}

TEST(BadInputSessions, ReleasingAnIdTwice)
{
   std::thread([] {
      const uint64_t id = zelkaAllocSessionId();
      zelkaSetSessionId(id);
      // Needs a current session, so it has to follow zelkaSetSessionId.
      zelkaDisableLog();
      // Fails on purpose and leaves an error in this session. The later check for "No error" can
      // then show that a reused id does not inherit it.
      EXPECT_EQ(zelkaSetConfigNumber(7), 0);
      zelkaReleaseSessionId(id);
      EXPECT_STREQ(zelkaGetLastError(), NO_SESSION) << "released: no current session";
      testing::internal::CaptureStderr();
      zelkaReleaseSessionId(id);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "Trying to release unallocated session " + std::to_string(id) + "\n");

      // The id is handed out once more, not twice: two hosts must never
      // share a session.
      const uint64_t a = zelkaAllocSessionId(), b = zelkaAllocSessionId();
      // If the second release had put the id back into the free ones again, both calls could
      // return it and this would fail.
      EXPECT_NE(a, b);
      // Either of the two may get the old id; the order in which ids are handed out is left open.
      EXPECT_TRUE(a == id || b == id) << "a released id is reused";
      zelkaSetSessionId(a);
      EXPECT_STREQ(zelkaGetLastError(), "No error") << "a reused id starts a new session";
      // Repeated because the earlier call applied to the session that has since been released.
      zelkaDisableLog();
      std::vector<char> px(60 * 30, (char)255);
      for (int x = 5; x < 55; x++)
         for (int y = 13; y < 17; y++)
            px[y * 60 + x] = 0;
      EXPECT_EQ(zelkaLoadGreyscaleRawImage(px.data(), 60, 30), 1);
      EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
      // Gives back both ids, including `b`, which was never made current, so that this test leaves
      // no session behind.
      zelkaReleaseSessionId(a);
      zelkaReleaseSessionId(b);
   }).join();
}
