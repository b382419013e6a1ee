/*
 * Decoders.h — the picture formats other than PNG, each decoded from bytes
 * held in memory into an 8-bit grey Image, and what they share.
 *
 * Every decoder converts as the PNG reader does (BT.601 luma, alpha
 * composited over white, 16-bit samples scaled down), refuses a picture
 * over ZELKA_MAX_IMAGE_SIDE / ZELKA_MAX_IMAGE_PIXELS before allocating its
 * pixels with LogicException "<FORMAT> image is too large (limits: ...)",
 * and reports anything else wrong with the file as Exception "<Format>
 * error" followed, where the library says why, by ": " and its text.
 * `image` must hold no pixels and holds none after a failure.
 *
 * Formats of several pictures (TIFF pages, GIF and WebP animation frames)
 * decode the picture numbered `page` from 0 and store the number of
 * pictures in `pages`; a page past the last fails with LogicException
 * "Page N is out of range (the file has M pages)".
 */
#ifndef ZELKA_IO_DECODERS_H
#define ZELKA_IO_DECODERS_H

#include <cstddef>

namespace zelka
{
   class Image;

   struct EncodedPicture
   {
      const unsigned char* data;
      size_t length;
   };

   void decodeJpeg(const EncodedPicture& in, Image& image);
   void decodeTiff(const EncodedPicture& in, int page, Image& image, int& pages);
   void decodeGif(const EncodedPicture& in, int page, Image& image, int& pages);
   void decodeWebp(const EncodedPicture& in, int page, Image& image, int& pages);
   void decodeBmp(const EncodedPicture& in, Image& image);
   void decodePnm(const EncodedPicture& in, Image& image);

   namespace decoding
   {
      // LogicException "JPEG image is too large (limits: ...)" for a
      // picture over the limits, Exception "Jpeg error: empty picture" for
      // a side of 0 (for `format` "Jpeg").
      void checkSize(const char* format, long long width, long long height);
      // The pixel count above which checkSize refuses a picture: the
      // public limit, lowered only by the fuzz targets (whose time belongs
      // to the decoders' logic, not to filling pictures that a few bytes
      // declare).  Not thread-safe to change while decoding.
      void setPixelLimitForFuzzing(long long pixels);
      // LogicException for a page outside 0 .. pages - 1.
      void checkPage(int page, int pages);

      inline unsigned char luma(float r, float g, float b)
      {
         return (unsigned char)(int)(r * 0.299f + b * 0.114f + g * 0.587f);
      }

      inline unsigned char overWhite(float grey, float alpha)
      {
         float a = alpha / 255.0f;
         return (unsigned char)(int)(grey * a + (1 - a) * 255);
      }

      // Turns a picture stored in orientation `orientation` (the EXIF and
      // TIFF values 1..8: 1 as stored, 6 turned a quarter clockwise, ...)
      // upright; other values leave it as it is.
      void orient(Image& image, int orientation);
   }
}

#endif
