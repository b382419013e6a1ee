/*
 * Png.cpp — libpng driven through read and write callbacks.
 *
 * libpng reports errors by longjmp; no C++ exception may cross its C frames.
 * The callbacks therefore catch the stream's exceptions: a failed read
 * becomes a libpng error (and so "Png error"), a failed write is remembered
 * and rethrown with its own text once libpng has returned.  All C++ objects
 * that must survive a longjmp live in the caller's frame, outside the
 * setjmp scope.
 *
 * Memory follows the picture, not what its header claims: sides above
 * ZELKA_MAX_IMAGE_SIDE or more than ZELKA_MAX_IMAGE_PIXELS pixels are
 * refused before anything is allocated, and rows (of interlaced pictures
 * too, pass by pass) are decoded one at a time straight into the grey
 * image, so a tiny file that declares a huge picture and then ends costs
 * only the rows it holds.
 *
 * Conversion by bits per pixel of the decoded rows:
 *    8  grey v                     v
 *   16  grey, 16-bit sample        (int)(sample / 65535.0 * 255.0)
 *   16  grey + alpha (8-bit each)  composited over white
 *   24  R, G, B                    (int)(R*0.299 + B*0.114 + G*0.587)
 *   32  R, G, B, A                 the same composited over white
 * 16-bit colour and grey-with-alpha rows are stripped to 8 bits first.
 */
#include "io/Png.h"

#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Output.h"
#include "io/Scanner.h"
#include "zelka.h"

namespace zelka
{
   namespace
   {
      struct ReadContext
      {
         Scanner* scanner;
      };

      struct WriteContext
      {
         Output* output;
         std::exception_ptr failure;
      };

      void pngReader(png_structp png, png_bytep data, png_size_t length)
      {
         ReadContext* ctx = static_cast<ReadContext*>(png_get_io_ptr(png));
         bool ok = true;
         try
         {
            ctx->scanner->read((int)length, data);
         }
         catch (...)
         {
            ok = false;
         }
         if (!ok)
            png_error(png, "read error");
      }

      void pngWriter(png_structp png, png_bytep data, png_size_t length)
      {
         WriteContext* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
         bool ok = true;
         try
         {
            ctx->output->write(data, (int)length);
         }
         catch (...)
         {
            ctx->failure = std::current_exception();
            ok = false;
         }
         if (!ok)
            png_error(png, "write error");
      }

      void pngFlush(png_structp)
      {
      }

      // A library must not write to the host's standard error: libpng's
      // messages are dropped and its errors end in our "Png error".
      void pngSilentWarning(png_structp, png_const_charp)
      {
      }

      void pngSilentError(png_structp png, png_const_charp)
      {
         png_longjmp(png, 1);
      }

      enum DecodeStatus { DECODE_OK, DECODE_PNG_ERROR, DECODE_TOO_LARGE, DECODE_NO_STRUCT, DECODE_NO_INFO };

      // The libpng structures of one decoding; plain pointers, so nothing
      // needs destroying when libpng jumps back.  ~PngReadStructs in the
      // caller's frame frees them on every way out.
      struct PngReadStructs
      {
         png_structp png = nullptr;
         png_infop info = nullptr;
         png_infop end = nullptr;
         ~PngReadStructs()
         {
            if (png)
               png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
         }
      };

      struct Header
      {
         png_uint_32 width = 0, height = 0;
         int bitsPerPixel = 0;
         int channels = 0;
         bool interlaced = false;
         size_t rowBytes = 0;
      };

      // Reads the header and chooses the transformations.  Everything that
      // may longjmp happens inside; `out` lives in the caller.
      DecodeStatus readHeader(ReadContext* ctx, PngReadStructs* s, Header* out)
      {
         s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngSilentError, pngSilentWarning);
         if (!s->png)
            return DECODE_NO_STRUCT;
         s->info = png_create_info_struct(s->png);
         s->end = s->info ? png_create_info_struct(s->png) : nullptr;
         if (!s->info || !s->end)
            return DECODE_NO_INFO;

         png_structp png = s->png;
         png_infop info = s->info;
         if (setjmp(png_jmpbuf(png)))
            return DECODE_PNG_ERROR;

         // The sides are checked here, with our own message, rather than
         // by libpng's limits, which end in a bare "Png error".
         png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
         // Text, profile, palette-suggestion and Exif chunks may claim any
         // length, and libpng allocates a chunk whole before reading a byte
         // of it (a 9 KB file claiming 700 MB of text took 700 MB).  No grey
         // value depends on them, so they are passed over unread; the
         // bounds catch whatever else is stored whole.
         static const png_byte IGNORED[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
         png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED, (int)(sizeof IGNORED / 5));
         png_set_chunk_malloc_max(png, 16u << 20);
         png_set_chunk_cache_max(png, 1000);
         png_set_read_fn(png, ctx, pngReader);
         png_read_info(png, info);

         png_uint_32 width = png_get_image_width(png, info);
         png_uint_32 height = png_get_image_height(png, info);
         if (width > (png_uint_32)ZELKA_MAX_IMAGE_SIDE || height > (png_uint_32)ZELKA_MAX_IMAGE_SIDE ||
             (unsigned long long)width * height > (unsigned long long)ZELKA_MAX_IMAGE_PIXELS)
            return DECODE_TOO_LARGE;

         int colorType = png_get_color_type(png, info);
         int bitDepth = png_get_bit_depth(png, info);
         if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
         if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
         if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
         // 16-bit samples are kept only for plain grey, whose rule reads both
         // bytes; colour and alpha rows go down to 8 bits so every layout has
         // a conversion.
         if (bitDepth == 16 &&
             (colorType != PNG_COLOR_TYPE_GRAY || png_get_valid(png, info, PNG_INFO_tRNS)))
            png_set_strip_16(png);
         // Interlaced pictures are not assembled by libpng (that needs the
         // whole decoded picture in memory): readRows places each pass's
         // pixels itself.
         out->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
         png_read_update_info(png, info);

         out->width = width;
         out->height = height;
         out->rowBytes = png_get_rowbytes(png, info);
         out->channels = png_get_channels(png, info);
         out->bitsPerPixel = png_get_bit_depth(png, info) * out->channels;
         return DECODE_OK;
      }

      inline unsigned char overWhite(float grey, float alpha)
      {
         float a = alpha / 255.0f;
         return (unsigned char)(int)(grey * a + (1 - a) * 255);
      }

      // `count` decoded pixels of a row to grey bytes, `step` bytes apart.
      void convertRow(const Header& h, const unsigned char* row, png_uint_32 count, unsigned char* dst,
                      size_t step)
      {
         for (png_uint_32 x = 0; x < count; x++, dst += step)
         {
            switch (h.bitsPerPixel)
            {
            case 8:
               *dst = row[x];
               break;
            case 16:
               if (h.channels == 1)
               {
                  unsigned v = ((unsigned)row[2 * x] << 8) | row[2 * x + 1];
                  *dst = (unsigned char)(int)(v / 65535.0 * 255.0);
               }
               else
                  *dst = overWhite(row[2 * x], row[2 * x + 1]);
               break;
            case 24:
            {
               const unsigned char* p = row + 3 * x;
               *dst = (unsigned char)(int)(p[0] * 0.299f + p[2] * 0.114f + p[1] * 0.587f);
               break;
            }
            case 32:
            {
               const unsigned char* p = row + 4 * x;
               *dst = overWhite(p[0] * 0.299f + p[2] * 0.114f + p[1] * 0.587f, p[3]);
               break;
            }
            default:
               *dst = 255;
            }
         }
      }

      // Rows are decoded one at a time into one row buffer and converted at
      // once, so memory follows the picture's own size and a truncated file
      // costs only the rows it holds.  An interlaced picture comes as seven
      // passes of sub-sampled rows (Adam7; libpng skips the empty ones),
      // each pixel converted straight to its place in the picture.
      DecodeStatus readRows(PngReadStructs* s, const Header* h, unsigned char* image, unsigned char* row)
      {
         png_structp png = s->png;
         if (setjmp(png_jmpbuf(png)))
            return DECODE_PNG_ERROR;
         const png_uint_32 w = h->width, hgt = h->height;
         if (h->interlaced)
         {
            for (int pass = 0; pass < 7; pass++)
            {
               const png_uint_32 cols = PNG_PASS_COLS(w, pass), rows = PNG_PASS_ROWS(hgt, pass);
               if (cols == 0 || rows == 0)
                  continue;
               for (png_uint_32 j = 0; j < rows; j++)
               {
                  png_read_row(png, row, nullptr);
                  const size_t y = PNG_ROW_FROM_PASS_ROW(j, pass), x0 = PNG_PASS_START_COL(pass);
                  convertRow(*h, row, cols, image + y * w + x0, (size_t)1 << PNG_PASS_COL_SHIFT(pass));
               }
            }
         }
         else
            for (png_uint_32 y = 0; y < hgt; y++)
            {
               png_read_row(png, row, nullptr);
               convertRow(*h, row, w, image + (size_t)y * w, 1);
            }
         png_read_end(png, s->end);
         return DECODE_OK;
      }

      void throwFor(DecodeStatus status)
      {
         switch (status)
         {
         case DECODE_OK:
            return;
         case DECODE_NO_STRUCT:
            throw Exception("Error creating png read struct");
         case DECODE_NO_INFO:
            throw Exception("Error creating png info struct");
         case DECODE_TOO_LARGE:
            throw LogicException("PNG image is too large (limits: %d pixels a side, %d pixels in all)",
                                 ZELKA_MAX_IMAGE_SIDE, ZELKA_MAX_IMAGE_PIXELS);
         default:
            throw Exception("Png error");
         }
      }
   }

   PngLoader::PngLoader(Scanner& scanner) : _scanner(scanner)
   {
      unsigned char sig[8];
      _scanner.read(8, sig);
      if (_scanner.isEOF() || png_sig_cmp(sig, 0, 8) != 0)
         throw LogicException("File is not in PNG format");
      _scanner.seek(0, 0);
   }

   // A failed load leaves `image` empty: a half-converted picture (or one
   // of undefined pixels, for a file cut short) must not be recognized.
   void PngLoader::loadImage(Image& image)
   {
      if (image.isInit())
         throw LogicException("Initialization of uncleared image");
      ReadContext ctx{&_scanner};
      PngReadStructs structs;
      Header header;
      throwFor(readHeader(&ctx, &structs, &header));

      std::vector<unsigned char> row(header.rowBytes);
      image.init((int)header.width, (int)header.height);
      const DecodeStatus status = readRows(&structs, &header, image.data(), row.data());
      if (status != DECODE_OK)
      {
         image.clear();
         throwFor(status);
      }
   }

   PngSaver::PngSaver(Output& output) : _output(output)
   {
   }

   namespace
   {
      enum EncodeStatus { ENCODE_OK, ENCODE_PNG_ERROR, ENCODE_NO_STRUCT, ENCODE_NO_INFO };

      EncodeStatus encode(WriteContext* ctx, const Image* image, std::vector<png_bytep>* rows)
      {
         png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngSilentError,
                                                   pngSilentWarning);
         if (!png)
            return ENCODE_NO_STRUCT;
         png_infop info = png_create_info_struct(png);
         if (!info)
         {
            png_destroy_write_struct(&png, nullptr);
            return ENCODE_NO_INFO;
         }
         if (setjmp(png_jmpbuf(png)))
         {
            png_destroy_write_struct(&png, &info);
            return ENCODE_PNG_ERROR;
         }
         png_set_write_fn(png, ctx, pngWriter, pngFlush);
         const int w = image->getWidth(), h = image->getHeight();
         png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
         png_write_info(png, info);
         for (int y = 0; y < h; y++)
         {
            png_bytep row = (*rows)[y];
            const unsigned char* src = image->data() + (size_t)y * w;
            for (int x = 0; x < w; x++)
               row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = src[x];
         }
         png_write_image(png, rows->data());
         png_write_end(png, nullptr);
         png_destroy_write_struct(&png, &info);
         return ENCODE_OK;
      }
   }

   void PngSaver::saveImage(const Image& image)
   {
      WriteContext ctx{&_output, nullptr};
      const int w = image.getWidth(), h = image.getHeight();
      std::vector<unsigned char> buf((size_t)3 * w * h);
      std::vector<png_bytep> rows(h);
      for (int y = 0; y < h; y++)
         rows[y] = buf.data() + (size_t)3 * w * y;
      EncodeStatus status = encode(&ctx, &image, &rows);
      if (ctx.failure)
         std::rethrow_exception(ctx.failure);
      switch (status)
      {
      case ENCODE_OK:
         return;
      case ENCODE_NO_STRUCT:
         throw Exception("Error creating png write struct");
      case ENCODE_NO_INFO:
         throw Exception("Error creating png info struct");
      default:
         throw Exception("Png error");
      }
   }
}
