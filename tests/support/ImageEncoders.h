/*
 * ImageEncoders.h — small pictures written in every format zelka reads,
 * through the formats' own libraries (libjpeg, libtiff, giflib, libwebp)
 * or by hand (BMP, PNM), so that a test names the exact layout it feeds
 * the decoders.  A picture is RGBA, row-major, top row first; greyOf() is
 * the grey a decoder must make of it (BT.601 luma, alpha over white).
 */
#ifndef ZELKA_TESTS_IMAGE_ENCODERS_H
#define ZELKA_TESTS_IMAGE_ENCODERS_H

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace zelka_test
{
   // Turns small RGBA pictures into complete image files held in byte strings, one encoder for
   // each format, with a fixed test pattern as ready input. The encoders keep no shared state, so
   // they can run in any order and on the same picture. Where a layout is grey, the pixels go
   // through one common luma function, whose result is also what a test can compare a decoder's
   // output with. The layout structs and arguments choose sample depth, palette, row order and
   // compression, and the encoders pack the samples to match. The TIFF encoder passes through a
   // temporary file, while the others build their bytes in memory.
   struct RgbaPicture
   {
      int width = 0, height = 0;
      std::vector<unsigned char> rgba;
      // The cast widens the index before the multiplication. In a picture 40 wide, pixel (3, 2)
      // starts at byte 4 * (2 * 40 + 3) = 332. Nothing checks the range, so x and y must lie
      // inside the picture.
      unsigned char* at(int x, int y) { return &rgba[4 * ((size_t)y * width + x)]; }
      const unsigned char* at(int x, int y) const { return &rgba[4 * ((size_t)y * width + x)]; }
   };

   // Truncates twice, once after the luma sum and once after blending, so a decoder that rounds
   // instead can differ by one level. Opaque (150, 20, 30) sums to 60.01 and gives 60; alpha 0
   // gives 255 whatever the colour.
   inline unsigned char greyOf(const unsigned char* p)
   {
      const float g = p[0] * 0.299f + p[2] * 0.114f + p[1] * 0.587f;
      const float a = p[3] / 255.0f;
      return (unsigned char)(int)((float)(int)g * a + (1 - a) * 255);
   }

   inline std::vector<unsigned char> greyOf(const RgbaPicture& p)
   {
      std::vector<unsigned char> out((size_t)p.width * p.height);
      for (size_t i = 0; i < out.size(); i++)
         out[i] = greyOf(&p.rgba[4 * i]);
      return out;
   }

   // White, with a black bar across the middle, a dark red square in the
   // top left corner (so that a turned picture shows), and a grey ramp
   // along the bottom row.  `alpha` makes the right half half-transparent.
   inline RgbaPicture testPicture(int width = 40, int height = 24, bool alpha = false, bool grey = false)
   {
      RgbaPicture p;
      p.width = width;
      p.height = height;
      // Every byte starts at 255, so pixels that no case below touches stay white and opaque.
      p.rgba.assign(4 * (size_t)width * height, 255);
      // Each pixel takes the first case that fits: bar, then square, then ramp. At 40 x 24 the bar
      // covers rows 10 to 13 and columns 4 to 35. The ramp divides by width - 1, so it needs a
      // width of at least 2.
      for (int y = 0; y < height; y++)
         for (int x = 0; x < width; x++)
         {
            unsigned char* px = p.at(x, y);
            if (y >= height / 2 - 2 && y < height / 2 + 2 && x > 3 && x < width - 4)
               px[0] = px[1] = px[2] = 0;
            else if (x < 6 && y < 6)
            {
               // 60 is also what greyOf() makes of the opaque colour (150, 20, 30), so the grey
               // and the coloured picture have the same grey values here.
               px[0] = grey ? 60 : 150;
               px[1] = grey ? 60 : 20;
               px[2] = grey ? 60 : 30;
            }
            else if (y == height - 1)
               px[0] = px[1] = px[2] = (unsigned char)(x * 255 / (width - 1));
            // Only the alpha byte changes; the colour bytes stay unblended, and greyOf() mixes in
            // the white later.
            if (alpha && x >= width / 2)
               px[3] = 128;
         }
      return p;
   }

   // --- JPEG ---------------------------------------------------------------

   enum class JpegKind
   {
      Grey,
      Colour,
      Cmyk   // Adobe (inverted) CMYK, as Photoshop writes it
   };

   // An EXIF block of one Orientation tag, big- or little-endian.
   inline std::string exifOrientation(int orientation, bool bigEndian)
   {
      // The length is given because the text holds zero bytes, at which a plain C string would
      // end. The offsets written below count from the byte order mark that follows these six
      // bytes.
      std::string e("Exif\0\0", 6);
      auto u16 = [&](unsigned v) {
         e += bigEndian ? (char)(v >> 8) : (char)v;
         e += bigEndian ? (char)v : (char)(v >> 8);
      };
      // The halves swap along with the bytes inside them: 8 becomes 00 00 00 08 in big-endian
      // order and 08 00 00 00 in little-endian order.
      auto u32 = [&](unsigned v) {
         u16(bigEndian ? v >> 16 : v & 0xffff);
         u16(bigEndian ? v & 0xffff : v >> 16);
      };
      e += bigEndian ? "MM" : "II";
      // The TIFF header ends with the offset of the directory, 8, which is directly after the
      // header itself. The directory then announces a single entry.
      u16(42);
      u32(8);
      u16(1);
      u16(0x0112);
      u16(3);
      u32(1);
      // A 16-bit value sits at the front of the entry's four-byte value field in both byte orders,
      // so the filler comes after it.
      u16((unsigned)orientation);
      u16(0);
      // A next-directory offset of zero ends the chain.
      u32(0);
      return e;
   }

   // The bytes of `app1` go into the file unchanged as an APP1 segment, for example the result of
   // exifOrientation(); an empty string leaves the segment out.
   inline std::string encodeJpeg(const RgbaPicture& p, JpegKind kind, int quality = 95, const std::string& app1 = "",
                                 bool progressive = false)
   {
      jpeg_compress_struct c;
      jpeg_error_mgr err;
      // The error manager must be in place before the compressor is created, since creation
      // already reports through it. The standard handler ends the process on a fatal error, so no
      // error return is tested below.
      c.err = jpeg_std_error(&err);
      jpeg_create_compress(&c);
      unsigned char* out = nullptr;
      unsigned long size = 0;
      // With a null buffer and size 0 libjpeg allocates the output itself and leaves it to the
      // caller to free.
      jpeg_mem_dest(&c, &out, &size);
      c.image_width = p.width;
      c.image_height = p.height;
      c.input_components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Colour ? 3 : 4;
      c.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Colour ? JCS_RGB : JCS_CMYK;
      // The defaults are derived from in_color_space, so that must be set first, and the calls
      // below must come later or they would be overwritten.
      jpeg_set_defaults(&c);
      // CMYK input would otherwise be stored as plain CMYK; this has libjpeg convert it to YCCK.
      if (kind == JpegKind::Cmyk)
         jpeg_set_colorspace(&c, JCS_YCCK);
      jpeg_set_quality(&c, quality, TRUE);
      // The scan script is built from the components and the colour space, so both must be final
      // by now.
      if (progressive)
         jpeg_simple_progression(&c);
      jpeg_start_compress(&c, TRUE);
      // Extra markers are accepted only between the start of compression and the first scanline.
      if (!app1.empty())
         jpeg_write_marker(&c, JPEG_APP0 + 1, (const JOCTET*)app1.data(), (unsigned)app1.size());
      std::vector<unsigned char> row((size_t)p.width * c.input_components);
      // jpeg_write_scanlines() advances next_scanline, which makes it the loop's counter.
      while (c.next_scanline < c.image_height)
      {
         for (int x = 0; x < p.width; x++)
         {
            const unsigned char* px = p.at(x, (int)c.next_scanline);
            if (kind == JpegKind::Grey)
               row[x] = greyOf(px);
            else if (kind == JpegKind::Colour)
               memcpy(&row[3 * x], px, 3);
            else
            {
               // Inverted CMYK: stored C = R ... and K = 255 (no black
               // ink), as the Adobe convention stores 255 - ink.
               row[4 * x] = px[0], row[4 * x + 1] = px[1], row[4 * x + 2] = px[2], row[4 * x + 3] = 255;
            }
         }
         JSAMPROW r = row.data();
         jpeg_write_scanlines(&c, &r, 1);
      }
      jpeg_finish_compress(&c);
      // `out` and `size` are valid only after jpeg_finish_compress(). Destroying the compressor
      // does not release this buffer, hence the separate free().
      std::string bytes((const char*)out, size);
      jpeg_destroy_compress(&c);
      free(out);
      return bytes;
   }

   // --- TIFF ---------------------------------------------------------------

   struct TiffLayout
   {
      int bits = 8;                       // 1, 4, 8 or 16
      int photometric = PHOTOMETRIC_MINISBLACK;
      int compression = COMPRESSION_NONE;
      bool alpha = false;                 // unassociated alpha
      // Written as a tag only; the pixels are not turned to match it.
      int orientation = ORIENTATION_TOPLEFT;
      bool tiled = false;
      bool separatePlanes = false;
      int rowsPerStrip = 0;               // 0: libtiff's default
   };

   // Pages of one file; 1-bit pages are thresholded at 128.
   inline std::string encodeTiff(const std::vector<RgbaPicture>& pages, const TiffLayout& l)
   {
      // mkstemp() replaces the X's in place and creates the file. Its descriptor is closed at once
      // because libtiff opens the file again by name. If no file can be made, the result is an
      // empty string.
      char path[] = "/tmp/zelka_tiff_XXXXXX";
      const int fd = mkstemp(path);
      if (fd < 0)
         return "";
      close(fd);
      TIFF* tif = TIFFOpen(path, "w");
      for (const RgbaPicture& p : pages)
      {
         const bool rgb = l.photometric == PHOTOMETRIC_RGB;
         const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
         const int colours = rgb ? 3 : 1;
         // Alpha, when present, is the last sample of a pixel, at index `colours`.
         const int spp = colours + (l.alpha ? 1 : 0);
         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
         TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
         TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
         // The additional sample has to be declared, or a reader could not tell that it is alpha.
         if (l.alpha)
         {
            uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
         }
         std::vector<uint16_t> map[3];
         if (palette)
         {
            // Entry i is grey i * 255 / (2^bits - 1), in 16-bit values.
            const int n = 1 << l.bits;
            // With 4 bits, entry 5 is 5 * 255 / 15 = 85, stored as 85 * 257 = 21845. The factor
            // 257 stretches 0..255 to exactly 0..65535.
            for (int c = 0; c < 3; c++)
               for (int i = 0; i < n; i++)
                  map[c].push_back((uint16_t)(i * 255 / (n - 1) * 257));
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
         }
         if (pages.size() > 1)
         {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
         }
         // The stored rows: the picture's own rows (a test that sets an
         // orientation stores the picture as that orientation says).
         auto sampleAt = [&](int x, int y, int c) -> unsigned {
            const unsigned char* px = p.at(x, y);
            // This grey already has its alpha blended over white. When the layout stores alpha,
            // the unblended luma is used instead, since a decoder would otherwise apply the alpha
            // twice.
            const unsigned g = greyOf(px);
            unsigned v8;
            if (c == colours)
               v8 = px[3];
            else if (rgb)
               v8 = px[c];
            else
               v8 = l.alpha ? (unsigned)(px[0] * 0.299f + px[2] * 0.114f + px[1] * 0.587f) : g;
            // Grey 60 becomes 0 at 1 bit, 60 * 15 / 255 = 3 at 4 bits and 15420 at 16 bits. For a
            // palette the scaled value is the index: 3 leads to entry 3, grey 51.
            if (l.bits == 1)
               v8 = v8 >= 128 ? 1 : 0;
            else if (l.bits == 4)
               v8 = v8 * 15 / 255;
            else if (l.bits == 16)
               v8 = v8 * 257;
            // Here zero means white, so 8-bit grey 60 is stored as 195. Alpha keeps its sense and
            // is left out of the inversion.
            if (l.photometric == PHOTOMETRIC_MINISWHITE && c < colours)
               v8 = (l.bits == 16 ? 65535u : (1u << l.bits) - 1) - v8;
            return v8;
         };
         // A plane of -1 packs all samples of each pixel side by side; any other value picks that
         // one sample. `bit` moves on only for packed samples, so a single plane has no gaps.
         auto packRow = [&](int y, int plane, std::vector<unsigned char>& row) {
            // The row must start as zeros, because samples under 8 bits are ORed in.
            row.assign((size_t)TIFFScanlineSize(tif) + 8, 0);
            // Counts bits from the start of the row, highest bit first: at 4 bits the first sample
            // is shifted by 4 into the high half of byte 0, the second by 0 into the low half.
            size_t bit = 0;
            for (int x = 0; x < p.width; x++)
               for (int c = 0; c < spp; c++)
               {
                  if (plane >= 0 && c != plane)
                     continue;
                  const unsigned v = sampleAt(x, y, c);
                  if (l.bits == 16)
                  {
                     // Goes in with the machine's own byte order, which is what libtiff expects of
                     // 16-bit samples.
                     uint16_t s = (uint16_t)v;
                     memcpy(&row[bit / 8], &s, 2);
                  }
                  else if (l.bits == 8)
                     row[bit / 8] = (unsigned char)v;
                  else
                     row[bit / 8] |= (unsigned char)(v << (8 - l.bits - bit % 8));
                  bit += l.bits;
               }
         };
         if (l.tiled)
         {
            // TIFF requires tile sides to be multiples of 16. They must be set before libtiff is
            // asked for the tile sizes below.
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            std::vector<unsigned char> tile((size_t)TIFFTileSize(tif), 0);
            std::vector<unsigned char> row;
            for (int ty = 0; ty < p.height; ty += 16)
               for (int tx = 0; tx < p.width; tx += 16)
               {
                  // Tiles at the right and bottom edges reach past the picture: at width 40 the
                  // third one covers columns 32 to 47 but has data for 8. Clearing keeps the
                  // previous tile's pixels out of the rest.
                  std::fill(tile.begin(), tile.end(), 0);
                  const size_t tileRow = (size_t)TIFFTileRowSize(tif);
                  for (int y = ty; y < ty + 16 && y < p.height; y++)
                  {
                     packRow(y, -1, row);
                     // The copy below moves whole bytes, so it suits pixels that fill them, such
                     // as three 8-bit samples: 24 bits, 3 bytes.
                     const size_t pixelBits = (size_t)spp * l.bits;
                     for (int x = tx; x < tx + 16 && x < p.width; x++)
                        memcpy(&tile[(y - ty) * tileRow + (x - tx) * pixelBits / 8], &row[x * pixelBits / 8],
                               pixelBits / 8);
                  }
                  TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
               }
         }
         else
         {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                         l.rowsPerStrip ? l.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
            std::vector<unsigned char> row;
            // Separate planes are stored one after another, so all rows of one plane are written
            // before the next begins. Interleaved data needs a single pass, with plane 0.
            for (int plane = 0; plane < (l.separatePlanes ? spp : 1); plane++)
               for (int y = 0; y < p.height; y++)
               {
                  packRow(y, l.separatePlanes ? plane : -1, row);
                  TIFFWriteScanline(tif, row.data(), y, (uint16_t)plane);
               }
         }
         // Ends the page. The next one starts with an empty directory, which is why the loop sets
         // every tag again.
         TIFFWriteDirectory(tif);
      }
      // Closing flushes what is still buffered, so the file can be read back only after this.
      TIFFClose(tif);
      std::string bytes;
      if (FILE* f = fopen(path, "rb"))
      {
         char buf[4096];
         size_t n;
         while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
         fclose(f);
      }
      remove(path);
      return bytes;
   }

   // --- GIF ----------------------------------------------------------------

   struct GifFrame
   {
      int left = 0, top = 0, width = 0, height = 0;
      // In plain top-to-bottom order even for an interlaced frame; encodeGif() does the
      // reordering.
      std::vector<unsigned char> indices;   // width x height
      int disposal = 0;
      // The palette index to treat as transparent; -1 is giflib's value for none.
      int transparent = -1;
      bool interlace = false;
   };

   // giflib's output callback. UserData is the string handed to EGifOpen(), and returning the full
   // length reports that everything was written.
   inline int gifWrite(GifFileType* gif, const GifByteType* data, int length)
   {
      static_cast<std::string*>(gif->UserData)->append((const char*)data, (size_t)length);
      return length;
   }

   // A GIF of the given screen size whose global palette is 256 greys
   // (index i is grey i).
   inline std::string encodeGif(int width, int height, const std::vector<GifFrame>& frames)
   {
      std::string bytes;
      int error = 0;
      GifFileType* gif = EGifOpen(&bytes, gifWrite, &error);
      ColorMapObject* map = GifMakeMapObject(256, nullptr);
      for (int i = 0; i < 256; i++)
         map->Colors[i].Red = map->Colors[i].Green = map->Colors[i].Blue = (GifByteType)i;
      // Selects GIF89a, the version that has graphics control blocks. It must precede the screen
      // descriptor, which writes the file's signature.
      EGifSetGifVersion(gif, true);
      EGifPutScreenDesc(gif, width, height, 8, 0, map);
      for (const GifFrame& f : frames)
      {
         GraphicsControlBlock gcb;
         gcb.DisposalMode = f.disposal;
         gcb.UserInputFlag = false;
         gcb.DelayTime = 10;
         gcb.TransparentColor = f.transparent;
         GifByteType ext[4];
         const size_t n = EGifGCBToExtension(&gcb, ext);
         // A graphics control block applies to the image after it, so it goes out before the image
         // descriptor.
         EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)n, ext);
         // The null colour map means no local palette, so the indices refer to the global greys.
         EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
         // EGifPutLine() takes a writable row, while the frame is const, so each row is copied
         // here first.
         std::vector<GifPixelType> line((size_t)f.width);
         if (f.interlace)
         {
            // giflib only sets the interlace flag; the rows must arrive in interlaced order. At
            // height 24 the passes send rows 0, 8, 16, then 4, 12, 20, then 2, 6, 10 and so on,
            // then the odd rows.
            static const int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; pass++)
               for (int y = START[pass]; y < f.height; y += STEP[pass])
               {
                  memcpy(line.data(), &f.indices[(size_t)y * f.width], f.width);
                  EGifPutLine(gif, line.data(), f.width);
               }
         }
         else
            for (int y = 0; y < f.height; y++)
            {
               memcpy(line.data(), &f.indices[(size_t)y * f.width], f.width);
               EGifPutLine(gif, line.data(), f.width);
            }
      }
      // Writes the trailer through gifWrite(), so `bytes` is complete only now. The palette made
      // above is still ours to free.
      EGifCloseFile(gif, &error);
      GifFreeMapObject(map);
      return bytes;
   }

   // One full-screen frame of the picture's grey values.
   inline GifFrame gifFrameOf(const RgbaPicture& p, bool interlace = false)
   {
      GifFrame f;
      f.width = p.width;
      f.height = p.height;
      // Grey values serve directly as indices because entry i of the palette is grey i.
      f.indices = greyOf(p);
      f.interlace = interlace;
      return f;
   }

   // --- WebP ---------------------------------------------------------------

   inline std::string encodeWebp(const RgbaPicture& p, bool lossless, int quality = 90)
   {
      uint8_t* out = nullptr;
      // The row stride is in bytes, four for each pixel. `quality` matters only to the lossy call.
      const size_t n = lossless ? WebPEncodeLosslessRGBA(p.rgba.data(), p.width, p.height, 4 * p.width, &out)
                                : WebPEncodeRGBA(p.rgba.data(), p.width, p.height, 4 * p.width, (float)quality, &out);
      std::string bytes((const char*)out, n);
      WebPFree(out);
      return bytes;
   }

   // Frames of one size, lossless.
   inline std::string encodeWebpAnimation(const std::vector<RgbaPicture>& frames)
   {
      WebPAnimEncoderOptions options;
      WebPAnimEncoderOptionsInit(&options);
      // The first frame sets the canvas size, so `frames` must not be empty.
      WebPAnimEncoder* enc = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
      WebPConfig config;
      WebPConfigInit(&config);
      config.lossless = 1;
      int timestamp = 0;
      for (const RgbaPicture& f : frames)
      {
         WebPPicture pic;
         WebPPictureInit(&pic);
         // Must be set before the import, which would otherwise convert the pixels to YUV and lose
         // exactness.
         pic.use_argb = 1;
         pic.width = f.width;
         pic.height = f.height;
         WebPPictureImportRGBA(&pic, f.rgba.data(), 4 * f.width);
         WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
         WebPPictureFree(&pic);
         timestamp += 100;
      }
      // A null frame closes the sequence and gives the last frame its duration. Two frames start
      // at 0 and 100 ms, and this call marks the end at 200.
      WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
      WebPData data;
      WebPDataInit(&data);
      WebPAnimEncoderAssemble(enc, &data);
      // Assembling allocates the data, so it is copied before being cleared.
      std::string bytes((const char*)data.bytes, data.size);
      WebPDataClear(&data);
      WebPAnimEncoderDelete(enc);
      return bytes;
   }

   // --- BMP ----------------------------------------------------------------

   struct BmpLayout
   {
      int bits = 24;           // 1, 4, 8 (grey palette), 16 (555), 24, 32
      bool topDown = false;
      bool rle8 = false;       // with bits 8
      bool bitfields = false;  // 32 bits: BGRA masks in a 124-byte header
   };

   inline std::string encodeBmp(const RgbaPicture& p, const BmpLayout& l)
   {
      // BMP numbers are little-endian, so the low byte goes first; u32 likewise writes its low
      // half first.
      auto u16 = [](std::string& s, unsigned v) {
         s += (char)v;
         s += (char)(v >> 8);
      };
      auto u32 = [&](std::string& s, unsigned v) {
         u16(s, v & 0xffff);
         u16(s, v >> 16);
      };
      const bool palette = l.bits <= 8;
      // Zero without a palette, which also makes the colour table below come out empty.
      const unsigned colours = palette ? 1u << l.bits : 0;
      const unsigned headerSize = l.bitfields ? 124 : 40;
      std::string pixels;
      // Rows are padded to a multiple of 4 bytes: 5 pixels at 1 bit take 4 bytes, 40 pixels at 24
      // bits take 120.
      const size_t stride = ((size_t)p.width * l.bits + 31) / 32 * 4;
      const std::vector<unsigned char> grey = greyOf(p);
      // Scales grey to the palette, rounding down: at 4 bits 60 gives 3, at 8 bits the index
      // equals the grey, and at 1 bit only grey 255 gives index 1.
      auto index = [&](int x, int y) { return (unsigned)grey[(size_t)y * p.width + x] * (colours - 1) / 255; };
      for (int i = 0; i < p.height; i++)
      {
         // BMP rows run bottom to top by default, so at height 24 the first stored row is y = 23.
         const int y = l.topDown ? i : p.height - 1 - i;
         if (l.rle8)
         {
            // Runs of equal indices, at most 255 long.
            for (int x = 0; x < p.width;)
            {
               // The count has to fit in one byte, so 300 equal pixels become a run of 255 and one
               // of 45.
               int run = 1;
               while (x + run < p.width && run < 255 && index(x + run, y) == index(x, y))
                  run++;
               pixels += (char)run;
               pixels += (char)index(x, y);
               x += run;
            }
            // A zero count introduces an escape: 0 0 ends a row and 0 1, after the last row, ends
            // the bitmap.
            pixels += '\0';
            pixels += i == p.height - 1 ? '\1' : '\0';
            continue;
         }
         // The zeros serve as row padding and as the base for the palette bits ORed in below.
         std::string row(stride, '\0');
         for (int x = 0; x < p.width; x++)
         {
            const unsigned char* px = p.at(x, y);
            if (palette)
            {
               const size_t bit = (size_t)x * l.bits;
               row[bit / 8] |= (char)(index(x, y) << (8 - l.bits - bit % 8));
            }
            else if (l.bits == 16)
            {
               // Five bits for each colour, with the top bit clear: (150, 20, 30) becomes 18, 2,
               // 3, packed as 0x4843 and stored as 43 48.
               const unsigned v = (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | (px[2] >> 3);
               row[2 * x] = (char)v;
               row[2 * x + 1] = (char)(v >> 8);
            }
            else
            {
               const int n = l.bits / 8;
               // Blue comes first in the file, the reverse of the picture's order.
               row[n * x] = (char)px[2];
               row[n * x + 1] = (char)px[1];
               row[n * x + 2] = (char)px[0];
               if (n == 4)
                  row[n * x + 3] = l.bitfields ? (char)px[3] : 0;
            }
         }
         pixels += row;
      }
      std::string info;
      u32(info, headerSize);
      u32(info, (unsigned)p.width);
      // A negative height is how BMP marks rows stored top to bottom.
      u32(info, (unsigned)(l.topDown ? -p.height : p.height));
      u16(info, 1);
      u16(info, (unsigned)l.bits);
      // The compression field: 1 for RLE8, 3 for bit masks, 0 for plain rows.
      u32(info, l.rle8 ? 1 : l.bitfields ? 3 : 0);
      u32(info, (unsigned)pixels.size());
      u32(info, 2835);
      u32(info, 2835);
      u32(info, colours);
      u32(info, 0);
      if (l.bitfields)
      {
         // Masks for red, green, blue and alpha. Read as a little-endian number, a pixel stored B,
         // G, R, A has red in its third byte, hence 0x00ff0000. The resize fills the remaining
         // header fields with zeros.
         u32(info, 0x00ff0000);
         u32(info, 0x0000ff00);
         u32(info, 0x000000ff);
         u32(info, 0xff000000);
         info.resize(headerSize, '\0');
      }
      std::string table;
      for (unsigned i = 0; i < colours; i++)
      {
         // Spreads the greys evenly from 0 to 255, in steps of 17 at 4 bits, so index 3 is grey
         // 51. The fourth byte of an entry is unused.
         const char v = (char)(i * 255 / (colours - 1));
         table += v;
         table += v;
         table += v;
         table += '\0';
      }
      std::string file = "BM";
      // Pixels start after the 14-byte file header, the info header and the palette: 54 for 24
      // bits, 14 + 40 + 1024 = 1078 for 8 bits.
      const unsigned offset = 14 + (unsigned)info.size() + (unsigned)table.size();
      u32(file, offset + (unsigned)pixels.size());
      u32(file, 0);
      u32(file, offset);
      return file + info + table + pixels;
   }

   // --- PNM ----------------------------------------------------------------

   // P1 .. P6; bitmaps are thresholded at 128, `maxval` applies to P2, P3,
   // P5 and P6.
   inline std::string encodePnm(const RgbaPicture& p, int kind, int maxval = 255)
   {
      std::string s = "P" + std::to_string(kind) + "\n# a test picture\n" + std::to_string(p.width) + " " +
                      std::to_string(p.height) + "\n";
      const bool bitmap = kind == 1 || kind == 4;
      // The bitmap kinds have no maxval in their header, so a number here would be read as pixels.
      if (!bitmap)
         s += std::to_string(maxval) + "\n";
      const std::vector<unsigned char> grey = greyOf(p);
      for (int y = 0; y < p.height; y++)
      {
         // Restarted for each row, because P4 rows begin on a byte boundary.
         unsigned acc = 0;
         int bits = 0;
         for (int x = 0; x < p.width; x++)
         {
            const unsigned char* px = p.at(x, y);
            const unsigned g = grey[(size_t)y * p.width + x];
            const unsigned colour[3] = {px[0], px[1], px[2]};
            const int channels = kind == 3 || kind == 6 ? 3 : 1;
            for (int c = 0; c < channels; c++)
            {
               const unsigned v8 = channels == 3 ? colour[c] : g;
               // Adding 127 rounds to the nearest step: with maxval 15, grey 60 gives (900 + 127)
               // / 255 = 4, where plain division would give 3.
               const unsigned v = (unsigned)((v8 * (unsigned long)maxval + 127) / 255);
               // In PNM bitmaps 1 is black, so the dark pixels are the ones that get it.
               if (kind == 1)
                  s += g < 128 ? "1" : "0";
               else if (kind == 4)
               {
                  acc = acc << 1 | (g < 128 ? 1 : 0);
                  if (++bits == 8)
                  {
                     s += (char)acc;
                     acc = bits = 0;
                  }
               }
               else if (kind <= 3)
                  s += std::to_string(v) + " ";
               else if (maxval > 255)
               {
                  // Samples above one byte are stored high byte first.
                  s += (char)(v >> 8);
                  s += (char)v;
               }
               else
                  s += (char)v;
            }
         }
         // Leftover bits move to the top of a last byte: at width 10 two remain and are shifted by
         // 6. At width 40 none do, and no byte is added.
         if (kind == 4 && bits)
            s += (char)(acc << (8 - bits));
         // Line ends belong to the text kinds only; in the binary ones the byte would count as a
         // sample.
         if (kind <= 3)
            s += "\n";
      }
      return s;
   }
}

#endif
