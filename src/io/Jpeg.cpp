/*
 * Jpeg.cpp — JPEG through libjpeg(-turbo).
 *
 * libjpeg reports a fatal error by calling error_exit, which must not
 * return; ours longjmps back to the setjmp of the C-style frame that made
 * the library call (readHeader, readRows), which hold no C++ object.  The
 * decompressor itself lives in the caller's frame and is destroyed there
 * on every way out.  A file that ends early or whose entropy-coded data
 * breaks off is an error here, not a warning: libjpeg would otherwise make
 * up the missing rows, and a few bytes could declare a huge picture.
 *
 * YCbCr, RGB and grey files are decoded by the library straight to luma;
 * CMYK and YCCK files (Adobe's inverted CMYK when the Adobe marker says
 * so) come out as CMYK and are turned to RGB and then grey here.  The EXIF
 * orientation of APP1 turns the picture upright.
 */
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"
#include "zelka.h"

namespace zelka
{
   namespace
   {
      struct JpegError
      {
         jpeg_error_mgr pub;
         jmp_buf jump;
         char message[JMSG_LENGTH_MAX];
      };

      void jpegErrorExit(j_common_ptr cinfo)
      {
         JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
         (*cinfo->err->format_message)(cinfo, err->message);
         longjmp(err->jump, 1);
      }

      // Warnings are dropped (a library does not write to standard error),
      // except those of data that is missing or cut off.
      void jpegEmitMessage(j_common_ptr cinfo, int level)
      {
         if (level >= 0)
            return;
         const int code = cinfo->err->msg_code;
         if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
            jpegErrorExit(cinfo);
         cinfo->err->num_warnings++;
      }

      void jpegOutputMessage(j_common_ptr)
      {
      }

      struct Decompressor
      {
         jpeg_decompress_struct cinfo;
         JpegError err;
         bool created = false;
         ~Decompressor()
         {
            if (created)
               jpeg_destroy_decompress(&cinfo);
         }
      };

      struct Header
      {
         unsigned width = 0, height = 0;
         bool cmyk = false;
         bool inverted = false;
         int orientation = 1;
      };

      unsigned readU16(const unsigned char* p, bool big)
      {
         return big ? (unsigned)(p[0] << 8 | p[1]) : (unsigned)(p[1] << 8 | p[0]);
      }

      unsigned readU32(const unsigned char* p, bool big)
      {
         return big ? ((unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3])
                    : ((unsigned)p[3] << 24 | (unsigned)p[2] << 16 | (unsigned)p[1] << 8 | p[0]);
      }

      // The Orientation tag (0x0112) of IFD0 of an "Exif\0\0" APP1 body;
      // 1 when there is none or the block is damaged.
      int exifOrientation(const unsigned char* d, size_t n)
      {
         if (n < 14 || memcmp(d, "Exif\0\0", 6) != 0)
            return 1;
         const unsigned char* t = d + 6;
         const size_t tn = n - 6;
         bool big;
         if (t[0] == 'M' && t[1] == 'M')
            big = true;
         else if (t[0] == 'I' && t[1] == 'I')
            big = false;
         else
            return 1;
         if (readU16(t + 2, big) != 42)
            return 1;
         const size_t ifd = readU32(t + 4, big);
         if (ifd + 2 > tn)
            return 1;
         const unsigned count = readU16(t + ifd, big);
         for (unsigned i = 0; i < count; i++)
         {
            const size_t e = ifd + 2 + 12 * (size_t)i;
            if (e + 12 > tn)
               return 1;
            if (readU16(t + e, big) == 0x0112 && readU16(t + e + 2, big) == 3)
            {
               const unsigned v = readU16(t + e + 8, big);
               return v >= 1 && v <= 8 ? (int)v : 1;
            }
         }
         return 1;
      }

      // Everything up to jpeg_start_decompress.  0 on success.
      int readHeader(Decompressor* d, const unsigned char* data, size_t length, Header* h)
      {
         jpeg_decompress_struct* cinfo = &d->cinfo;
         cinfo->err = jpeg_std_error(&d->err.pub);
         d->err.pub.error_exit = jpegErrorExit;
         d->err.pub.emit_message = jpegEmitMessage;
         d->err.pub.output_message = jpegOutputMessage;
         d->err.message[0] = 0;
         if (setjmp(d->err.jump))
            return 1;
         jpeg_create_decompress(cinfo);
         d->created = true;
         // Progressive files keep every coefficient: the bound makes a
         // file that declares more than memory can hold fail cleanly.
         cinfo->mem->max_memory_to_use = 1024L * 1024L * 1024L;
         jpeg_mem_src(cinfo, data, (unsigned long)length);
         jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
         jpeg_read_header(cinfo, TRUE);
         h->width = cinfo->image_width;
         h->height = cinfo->image_height;
         h->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
         h->inverted = cinfo->saw_Adobe_marker;
         for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
            if (m->marker == JPEG_APP0 + 1)
            {
               h->orientation = exifOrientation(m->data, m->data_length);
               if (h->orientation != 1)
                  break;
            }
         cinfo->out_color_space = h->cmyk ? JCS_CMYK : JCS_GRAYSCALE;
         return 0;
      }

      // Decodes every row into `pixels` (width x height grey bytes); a CMYK
      // row goes through `row` (4 x width bytes) first.  0 on success.
      int readRows(Decompressor* d, const Header* h, unsigned char* pixels, unsigned char* row)
      {
         jpeg_decompress_struct* cinfo = &d->cinfo;
         if (setjmp(d->err.jump))
            return 1;
         jpeg_start_decompress(cinfo);
         if (cinfo->output_width != h->width || cinfo->output_height != h->height ||
             cinfo->output_components != (h->cmyk ? 4 : 1))
            return 2;
         while (cinfo->output_scanline < cinfo->output_height)
         {
            unsigned char* dst = pixels + (size_t)cinfo->output_scanline * h->width;
            JSAMPROW target = h->cmyk ? row : dst;
            if (jpeg_read_scanlines(cinfo, &target, 1) != 1)
               return 1;
            if (h->cmyk)
               for (unsigned x = 0; x < h->width; x++)
               {
                  const unsigned char* p = row + 4 * x;
                  float c = p[0], m = p[1], y = p[2], k = p[3];
                  if (!h->inverted)
                     c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                  dst[x] = decoding::luma(c * k / 255.0f, m * k / 255.0f, y * k / 255.0f);
               }
         }
         jpeg_finish_decompress(cinfo);
         return 0;
      }
   }

   void decodeJpeg(const EncodedPicture& in, Image& image)
   {
      Decompressor d;
      Header h;
      if (readHeader(&d, in.data, in.length, &h) != 0)
         throw Exception("Jpeg error: %s", d.err.message);
      decoding::checkSize("Jpeg", h.width, h.height);
      std::vector<unsigned char> row(h.cmyk ? 4 * (size_t)h.width : 0);
      image.init((int)h.width, (int)h.height);
      const int status = readRows(&d, &h, image.data(), row.data());
      if (status != 0)
      {
         image.clear();
         if (status == 2)
            throw Exception("Jpeg error: unexpected output layout");
         throw Exception("Jpeg error: %s", d.err.message);
      }
      decoding::orient(image, h.orientation);
   }
}
