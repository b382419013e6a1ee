/*
 * Png.h — PNG decoding into and encoding from a greyscale Image via libpng,
 * over the library's own streams.
 *
 * Decoding converts every colour type to one grey byte per pixel (BT.601
 * luma; alpha composited over white).  Pictures larger than
 * ZELKA_MAX_IMAGE_SIDE a side or ZELKA_MAX_IMAGE_PIXELS in all are refused
 * before any pixel buffer is allocated.
 */
#ifndef ZELKA_IO_PNG_H
#define ZELKA_IO_PNG_H

namespace zelka
{
   class Image;
   class Output;
   class Scanner;

   class PngLoader
   {
   public:
      // LogicException "File is not in PNG format" unless the stream starts
      // with the PNG signature; leaves the scanner at position 0.
      explicit PngLoader(Scanner& scanner);
      // `image` must hold no pixels.  Corrupt or truncated data:
      // Exception "Png error"; a picture over the size limits:
      // LogicException "PNG image is too large (limits: ...)".  After a
      // failure `image` holds no pixels.
      void loadImage(Image& image);

   private:
      Scanner& _scanner;
   };

   class PngSaver
   {
   public:
      explicit PngSaver(Output& output);
      void saveImage(const Image& image);

   private:
      Output& _output;
   };
}

#endif
