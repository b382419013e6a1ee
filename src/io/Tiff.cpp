/*
 * Tiff.cpp — TIFF through libtiff, read from memory.
 *
 * libtiff reports through handlers and return codes; the handlers are set
 * per file (TIFFOpenOptions), so nothing goes to standard error and the
 * first error's text becomes the detail of "Tiff error: ...".
 *
 * Grey (either polarity), palette and RGB pictures of 1 to 16 bits a
 * sample in one plane, any compression libtiff reads scanline by scanline
 * (none, LZW, Deflate, PackBits, CCITT Group 3 and 4, ...), are decoded
 * row by row into the grey picture, so memory follows the picture; alpha
 * (associated or not) is composited over white; the Orientation tag turns
 * the picture upright.  Everything else (tiles, separate planes, YCbCr,
 * JPEG in TIFF, CMYK, Lab) goes through libtiff's RGBA reader, which
 * needs four bytes a pixel for the whole picture.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"

namespace zelka
{
   namespace
   {
      // State shared by the callbacks: the I/O functions receive it as their handle, tiffError as
      // its user pointer. The bytes are borrowed, and pos may stand beyond length after a seek. An
      // empty message means that no error has been reported yet.
      struct Source
      {
         const unsigned char* data;
         toff_t length;
         toff_t pos;
         char message[512];
      };

      // Copies at most what is left and returns the count, so libtiff sees a short read at the
      // end. With length 100 and pos 90, a request for 20 bytes gives 10. The test against pos
      // comes first because the unsigned subtraction below would wrap for a position past the end.
      tsize_t tiffRead(thandle_t h, tdata_t buf, tsize_t size)
      {
         Source* s = static_cast<Source*>(h);
         if (size < 0 || s->pos >= s->length)
            return 0;
         toff_t n = (toff_t)size;
         if (n > s->length - s->pos)
            n = s->length - s->pos;
         memcpy(buf, s->data + s->pos, (size_t)n);
         s->pos += n;
         return (tsize_t)n;
      }

      tsize_t tiffWrite(thandle_t, tdata_t, tsize_t)
      {
         return -1;
      }

      toff_t tiffSeek(thandle_t h, toff_t off, int whence)
      {
         Source* s = static_cast<Source*>(h);
         // A whence that is neither SEEK_CUR nor SEEK_END counts from the start. The result is not
         // clamped to length; tiffRead answers 0 for a position out there.
         const toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->length : 0;
         // Unsigned: a step back wraps round, as libtiff means it.
         s->pos = base + off;
         return s->pos;
      }

      int tiffClose(thandle_t)
      {
         return 0;
      }

      toff_t tiffSize(thandle_t h)
      {
         return static_cast<Source*>(h)->length;
      }

      int tiffMap(thandle_t h, tdata_t* base, toff_t* size)
      {
         Source* s = static_cast<Source*>(h);
         *base = (tdata_t)s->data;
         *size = s->length;
         return 1;
      }

      void tiffUnmap(thandle_t, tdata_t, toff_t)
      {
      }

      // Formats into a smaller buffer first, so a long text is cut there and the module prefix
      // still fits. module may be null, and then the prefix and its colon are dropped.
      int tiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
      {
         Source* s = static_cast<Source*>(user);
         // Later errors are usually consequences of the first, so they do not overwrite it.
         if (s->message[0] == 0)
         {
            char text[400];
            vsnprintf(text, sizeof text, fmt, ap);
            snprintf(s->message, sizeof s->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
         }
         // Nonzero tells libtiff that the report is handled, which keeps it from calling the
         // global handler as well.
         return 1;
      }

      int tiffWarning(TIFF*, void*, const char*, const char*, va_list)
      {
         return 1;
      }

      // Releases both libtiff objects on every way out of decodeTiff, exceptions included. Either
      // pointer may still be null when the open did not get that far.
      struct TiffFile
      {
         TIFF* tif = nullptr;
         TIFFOpenOptions* options = nullptr;
         ~TiffFile()
         {
            if (tif)
               TIFFClose(tif);
            if (options)
               TIFFOpenOptionsFree(options);
         }
      };

      // Falls back to the given text when libtiff failed without calling tiffError.
      [[noreturn]] void fail(const Source& s, const char* fallback)
      {
         throw Exception("Tiff error: %s", s.message[0] ? s.message : fallback);
      }

      // The layout of one directory that the row reader takes.
      struct Layout
      {
         // These defaults stand when readLayout finds no value for a tag, so width and height stay
         // 0 in a directory without them.
         uint32_t width = 0, height = 0;
         uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
         uint16_t orientation = ORIENTATION_TOPLEFT;
         int alpha = -1;        // sample index of the alpha channel, -1 without
         bool premultiplied = false;
         // The colour map arrays belong to the TIFF handle: they are not freed here and must not
         // be used after it is closed or moved to another directory.
         const uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
         bool palette16 = false;   // colour map values of 16 bits, not 8 stored in 16
      };

      // Decides between readByRows and readAsRgba. sample and convertRow rely on its answer: they
      // do not check depth, sample count or colour map again, so a layout admitted here must also
      // be handled there.
      bool rowReadable(TIFF* tif, const Layout& l)
      {
         if (TIFFIsTiled(tif))
            return false;
         uint16_t compression = COMPRESSION_NONE;
         TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
         if (compression == COMPRESSION_OJPEG || compression == COMPRESSION_JPEG)
            return false;
         if (l.samples > 1 && l.planar != PLANARCONFIG_CONTIG)
            return false;
         // Depths below a byte are taken with one sample a pixel only; grey and RGB with more
         // samples need 8 or 16 bits.
         const bool small = l.bits == 1 || l.bits == 2 || l.bits == 4;
         switch (l.photometric)
         {
         case PHOTOMETRIC_MINISBLACK:
         case PHOTOMETRIC_MINISWHITE:
            return (small && l.samples == 1) || ((l.bits == 8 || l.bits == 16) && l.samples >= 1);
         case PHOTOMETRIC_PALETTE:
            // A palette picture whose colour map could not be read has null pointers here and goes
            // to the RGBA reader.
            return (small || l.bits == 8) && l.samples == 1 && l.red && l.green && l.blue;
         case PHOTOMETRIC_RGB:
            return (l.bits == 8 || l.bits == 16) && l.samples >= 3;
         default:
            return false;
         }
      }

      // Sample `c` of pixel `x` of a decoded row, scaled to 0..255.
      inline unsigned sample(const Layout& l, const unsigned char* row, uint32_t x, int c)
      {
         // Samples of a pixel lie side by side: in RGBA data, the alpha (c = 3) of pixel 2 is
         // sample 2 * 4 + 3 = 11.
         const size_t i = (size_t)x * l.samples + c;
         switch (l.bits)
         {
         case 8:
            return row[i];
         case 16:
         {
            uint16_t v;
            // libtiff delivers 16-bit samples in the machine's byte order, so the two bytes are
            // copied as they are.
            memcpy(&v, row + 2 * i, 2);
            // A lone sample is scaled and truncated, while one of several keeps its high byte. The
            // two can differ by one: 32768 gives 127 by the first and 128 by the second.
            return l.samples == 1 ? (unsigned)(int)(v / 65535.0 * 255.0) : v >> 8;
         }
         default:
         {
            // Pixels fill a byte from its high bits down. At 4 bits, pixel 3 starts at bit 12,
            // which is byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
            const size_t bit = i * l.bits;
            const unsigned v = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
            // A palette value is an index and must stay unscaled. Grey is stretched to the full
            // range: 9 of 15 becomes 9 * 255 / 15 = 153.
            return l.photometric == PHOTOMETRIC_PALETTE ? v : v * 255 / ((1u << l.bits) - 1);
         }
         }
      }

      // Writes exactly width grey bytes to dst, 0 being black. The row must hold all the samples
      // of width pixels, which readByRows checks beforehand.
      void convertRow(const Layout& l, const unsigned char* row, unsigned char* dst)
      {
         const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
         const bool white0 = l.photometric == PHOTOMETRIC_MINISWHITE;
         // The common layouts of scanned drawings without the per-sample
         // switch: 1-bit (fax) and 8-bit grey.
         if (grey && l.samples == 1 && l.bits == 1)
         {
            // ink is the value of a set bit and paper that of a clear one, so with MINISBLACK the
            // ink is 255.
            const unsigned char ink = white0 ? 0 : 255, paper = white0 ? 255 : 0;
            uint32_t x = 0;
            for (const unsigned char* b = row; x + 8 <= l.width; b++, x += 8)
               for (int k = 0; k < 8; k++)
                  dst[x + k] = (*b >> (7 - k)) & 1 ? ink : paper;
            // The pixels of a last, partly used byte. For a width of 10 the loop above writes 0 to
            // 7, and this one takes the top two bits of row[1].
            for (; x < l.width; x++)
               dst[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? ink : paper;
            return;
         }
         if (grey && l.samples == 1 && l.bits == 8)
         {
            if (white0)
               for (uint32_t x = 0; x < l.width; x++)
                  dst[x] = (unsigned char)(255 - row[x]);
            else
               memcpy(dst, row, l.width);
            return;
         }
         for (uint32_t x = 0; x < l.width; x++)
         {
            float grey;
            if (l.photometric == PHOTOMETRIC_PALETTE)
            {
               const unsigned i = sample(l, row, x, 0);
               // Brings 16-bit map values down to 0..255 before luma: 65535 >> 8 is 255.
               const int shift = l.palette16 ? 8 : 0;
               grey = decoding::luma(l.red[i] >> shift, l.green[i] >> shift, l.blue[i] >> shift);
            }
            else if (l.photometric == PHOTOMETRIC_RGB)
               grey = decoding::luma(sample(l, row, x, 0), sample(l, row, x, 1), sample(l, row, x, 2));
            else
            {
               grey = sample(l, row, x, 0);
               if (l.photometric == PHOTOMETRIC_MINISWHITE)
                  grey = 255 - grey;
            }
            if (l.alpha < 0)
               dst[x] = (unsigned char)grey;
            else
            {
               const unsigned a = sample(l, row, x, l.alpha);
               if (l.premultiplied)
               {
                  // The colour already carries its alpha, so only the white showing through is
                  // added: grey 64 with alpha 128 gives 64 + 127 = 191. A colour larger than its
                  // alpha allows, such as 200 with alpha 100, would reach 355 and is capped.
                  const float v = grey + (255 - a);
                  dst[x] = (unsigned char)(v > 255 ? 255 : v);
               }
               else
                  dst[x] = decoding::overWhite(grey, a);
            }
         }
      }

      // Reads the tags of the current directory, so the page must be selected first. Photometric
      // is read before the extra samples and the colour map, since both depend on it.
      void readLayout(TIFF* tif, Layout& l)
      {
         TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
         TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
         TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
         TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
         TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
         TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
         // Without the tag, three or more samples are taken as RGB and fewer as grey with 0 for
         // white.
         if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
            l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
         uint16_t extraCount = 0;
         uint16_t* extra = nullptr;
         if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra)
         {
            const int colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
            // Alpha is accepted only if the colours and extras add up to the sample count and the
            // first extra is an alpha: RGBA has 4 = 3 + 1, so alpha is sample 3. Otherwise alpha
            // stays -1 and the row reader ignores the extras.
            if (l.samples == colours + extraCount &&
                (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA))
            {
               l.alpha = colours;
               l.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
            }
         }
         // The map has one entry per possible index, 2 to the power of bits. The limit of 8 bits
         // bounds the scan below to 256 entries.
         if (l.photometric == PHOTOMETRIC_PALETTE &&
             TIFFGetField(tif, TIFFTAG_COLORMAP, &l.red, &l.green, &l.blue) && l.bits <= 8)
         {
            for (unsigned i = 0; i < (1u << l.bits); i++)
               if (l.red[i] > 255 || l.green[i] > 255 || l.blue[i] > 255)
                  l.palette16 = true;
         }
      }

      void readByRows(TIFF* tif, const Layout& l, const Source& src, Image& image)
      {
         const tmsize_t size = TIFFScanlineSize(tif);
         // A row must hold every sample the conversion reads.
         if (size <= 0 || (uint64_t)size * 8 < (uint64_t)l.width * l.samples * l.bits)
            fail(src, "invalid scanline size");
         std::vector<unsigned char> row((size_t)size);
         image.init((int)l.width, (int)l.height);
         for (uint32_t y = 0; y < l.height; y++)
         {
            // Rows are requested from the top down because compressed data is decoded in sequence.
            // On failure the image is cleared, so the caller is not left with a half-filled one.
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            {
               image.clear();
               fail(src, "cannot read a scanline");
            }
            convertRow(l, row.data(), image.data() + (size_t)y * l.width);
         }
      }

      void readAsRgba(TIFF* tif, const Layout& l, const Source& src, Image& image)
      {
         // libtiff writes its refusal into this buffer instead of calling the error handler, and
         // expects room for 1024 characters.
         char reason[1024] = "";
         if (!TIFFRGBAImageOK(tif, reason))
            throw Exception("Tiff error: %s", reason[0] ? reason : "unsupported layout");
         const size_t count = (size_t)l.width * l.height;
         std::unique_ptr<uint32_t[]> raster(new uint32_t[count]);
         // The last argument makes libtiff stop at the first error rather than return a partly
         // decoded raster. The image is allocated only after this succeeds.
         if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.get(), ORIENTATION_TOPLEFT, 1))
            fail(src, "cannot read the picture");
         image.init((int)l.width, (int)l.height);
         unsigned char* dst = image.data();
         for (size_t i = 0; i < count; i++)
         {
            const uint32_t p = raster[i];
            // The RGBA reader premultiplies alpha.
            const float v = decoding::luma(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)) + (255 - TIFFGetA(p));
            dst[i] = (unsigned char)(v > 255 ? 255 : v);
         }
      }
   }

   void decodeTiff(const EncodedPicture& in, int page, Image& image, int& pages)
   {
      // Declared before the TiffFile so that it is destroyed after it: closing the file still
      // passes this handle to tiffClose.
      Source src{in.data, (toff_t)in.length, 0, ""};
      TiffFile f;
      f.options = TIFFOpenOptionsAlloc();
      if (!f.options)
         throw Exception("Tiff error: out of memory");
      TIFFOpenOptionsSetErrorHandlerExtR(f.options, tiffError, &src);
      TIFFOpenOptionsSetWarningHandlerExtR(f.options, tiffWarning, &src);
      // One allocation of libtiff beyond what the largest picture needs
      // is a damaged file.
      TIFFOpenOptionsSetMaxSingleMemAlloc(f.options, (tmsize_t)1 << 30);
      // The m in the mode turns memory mapping off, so libtiff fetches the bytes through tiffRead
      // and tiffSeek.
      f.tif = TIFFClientOpenExt("picture", "rm", &src, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                tiffUnmap, f.options);
      if (!f.tif)
         fail(src, "cannot open");
      const tdir_t count = TIFFNumberOfDirectories(f.tif);
      pages = count < 1 ? 1 : (int)count;
      decoding::checkPage(page, pages);
      // Opening has already read directory 0, so only later pages need a switch.
      if (page > 0 && !TIFFSetDirectory(f.tif, (tdir_t)page))
         fail(src, "cannot read the page");
      Layout l;
      readLayout(f.tif, l);
      // The declared size is checked before either reader allocates memory from it.
      decoding::checkSize("Tiff", l.width, l.height);
      if (rowReadable(f.tif, l))
         readByRows(f.tif, l, src, image);
      else
      {
         readAsRgba(f.tif, l, src, image);
         // The RGBA reader has already turned the picture.
         return;
      }
      decoding::orient(image, l.orientation);
   }
}
