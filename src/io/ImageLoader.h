/*
 * ImageLoader.h — one entry for every picture format zelka reads, chosen
 * from the bytes (never from the file name): PNG, JPEG, TIFF, GIF, BMP,
 * WebP and the PNM family (PBM, PGM, PPM).
 */
#ifndef ZELKA_IO_IMAGE_LOADER_H
#define ZELKA_IO_IMAGE_LOADER_H

#include <cstddef>

namespace zelka
{
   class Image;

   enum class ImageFormat
   {
      Unknown,
      Png,
      Jpeg,
      Tiff,
      Gif,
      Bmp,
      Webp,
      Pnm
   };

   // The format whose signature starts `data`; Unknown when none does.
   ImageFormat sniffImageFormat(const unsigned char* data, size_t length);
   const char* imageFormatName(ImageFormat format);

   class ImageLoader
   {
   public:
      // Clears `image` and decodes picture `page` (0 for the first; only
      // TIFF, GIF and WebP files hold more than one) into it as 8-bit grey,
      // storing the file's number of pictures in `pages`.  LogicException
      // "Unknown image format" when no supported signature starts the
      // bytes; the decoders' errors otherwise (io/Decoders.h, io/Png.h).
      static void loadFromBuffer(Image& image, const unsigned char* data, size_t length, int page, int& pages);
      // The same for the file named by `path` (taken literally).
      static void loadFromFile(Image& image, const char* path, int page, int& pages);
   };
}

#endif
