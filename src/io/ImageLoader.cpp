/*
 * ImageLoader.cpp — format sniffing and dispatch, and the helpers the
 * decoders share.
 */
#include "io/ImageLoader.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/Exception.h"
#include "image/Image.h"
#include "io/Decoders.h"
#include "io/Png.h"
#include "io/Scanner.h"
#include "zelka.h"

namespace zelka
{
   // Recognises a picture's format from its leading bytes and passes the bytes to the matching
   // decoder. loadFromFile reads the whole file into memory and then takes the same path as
   // loadFromBuffer, which checks its arguments, sniffs, clears the image and dispatches. The
   // decoding helpers give the decoders common size and page checks and turn pictures upright; the
   // size check reads a pixel limit shared by the whole process.
   ImageFormat sniffImageFormat(const unsigned char* d, size_t n)
   {
      auto starts = [&](const char* sig, size_t len) { return n >= len && memcmp(d, sig, len) == 0; };
      if (starts("\x89PNG\r\n\x1a\n", 8))
         return ImageFormat::Png;
      if (starts("\xff\xd8\xff", 3))
         return ImageFormat::Jpeg;
      // The length is passed explicitly because these signatures contain a zero byte, at which a C
      // string would end.
      if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
         return ImageFormat::Tiff;
      if (starts("GIF87a", 6) || starts("GIF89a", 6))
         return ImageFormat::Gif;
      // RIFF also wraps sound and video files, so the form type at byte 8 has to match too.
      if (n >= 12 && starts("RIFF", 4) && memcmp(d + 8, "WEBP", 4) == 0)
         return ImageFormat::Webp;
      if (starts("BM", 2) && n >= 18)
         return ImageFormat::Bmp;
      // P1 .. P6 and then white space or a comment.
      if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' && (isspace(d[2]) || d[2] == '#'))
         return ImageFormat::Pnm;
      return ImageFormat::Unknown;
   }

   const char* imageFormatName(ImageFormat format)
   {
      switch (format)
      {
      case ImageFormat::Png:
         return "PNG";
      case ImageFormat::Jpeg:
         return "JPEG";
      case ImageFormat::Tiff:
         return "TIFF";
      case ImageFormat::Gif:
         return "GIF";
      case ImageFormat::Bmp:
         return "BMP";
      case ImageFormat::Webp:
         return "WebP";
      case ImageFormat::Pnm:
         return "PNM";
      default:
         return "unknown";
      }
   }

   void ImageLoader::loadFromBuffer(Image& image, const unsigned char* data, size_t length, int page, int& pages)
   {
      if (data == nullptr && length > 0)
         throw NullPointerException("image data is null");
      if (page < 0)
         throw LogicException("Invalid page number %d", page);
      // An unknown format throws before the clear below, so the image then keeps its old content.
      const ImageFormat format = sniffImageFormat(data, length);
      if (format == ImageFormat::Unknown)
         throw LogicException("Unknown image format");
      image.clear();
      const EncodedPicture in{data, length};
      // Stays 1 for the single-picture formats. The caller's pages is set from it only after
      // decoding succeeds.
      int count = 1;
      switch (format)
      {
      case ImageFormat::Png:
      {
         // The scanner takes its length as an int, so anything longer must be refused before the
         // cast.
         if (length > 0x7fffffff)
            throw LogicException("PNG image is too large (limits: %d pixels a side, %d pixels in all)",
                                 ZELKA_MAX_IMAGE_SIDE, ZELKA_MAX_IMAGE_PIXELS);
         // The formats holding one picture reject any page but 0 before decoding; the others check
         // it themselves, once they know their count.
         decoding::checkPage(page, 1);
         BufferScanner scanner((const char*)data, (int)length);
         PngLoader loader(scanner);
         loader.loadImage(image);
         break;
      }
      case ImageFormat::Jpeg:
         decoding::checkPage(page, 1);
         decodeJpeg(in, image);
         break;
      case ImageFormat::Bmp:
         decoding::checkPage(page, 1);
         decodeBmp(in, image);
         break;
      case ImageFormat::Pnm:
         decoding::checkPage(page, 1);
         decodePnm(in, image);
         break;
      case ImageFormat::Tiff:
         decodeTiff(in, page, image, count);
         break;
      case ImageFormat::Gif:
         decodeGif(in, page, image, count);
         break;
      case ImageFormat::Webp:
         decodeWebp(in, page, image, count);
         break;
      default:
         break;
      }
      pages = count;
   }

   void ImageLoader::loadFromFile(Image& image, const char* path, int page, int& pages)
   {
      if (path == nullptr)
         throw NullPointerException("path is null");
      std::string bytes;
      {
         // The inner block ends the scanner's life before decoding begins.
         FileScanner scanner("%s", path);
         scanner.readAll(bytes);
      }
      loadFromBuffer(image, (const unsigned char*)bytes.data(), bytes.size(), page, pages);
   }

   namespace decoding
   {
      namespace
      {
         long long pixelLimit = ZELKA_MAX_IMAGE_PIXELS;
      }

      void setPixelLimitForFuzzing(long long pixels)
      {
         // A value above the public limit is cut down to it, so this call can never raise the
         // limit.
         pixelLimit = pixels < ZELKA_MAX_IMAGE_PIXELS ? pixels : ZELKA_MAX_IMAGE_PIXELS;
      }

      void checkSize(const char* format, long long width, long long height)
      {
         // The sides are tested first, which keeps the product of two huge sides from being
         // computed. A side of 0 passes here and is reported as empty below.
         if (width > ZELKA_MAX_IMAGE_SIDE || height > ZELKA_MAX_IMAGE_SIDE || width * height > pixelLimit)
         {
            std::string upper(format);
            for (char& c : upper)
               c = (char)toupper((unsigned char)c);
            // Quotes the public limits even when a lower pixel limit caused the refusal.
            throw LogicException("%s image is too large (limits: %d pixels a side, %d pixels in all)",
                                 upper.c_str(), ZELKA_MAX_IMAGE_SIDE, ZELKA_MAX_IMAGE_PIXELS);
         }
         if (width <= 0 || height <= 0)
            throw Exception("%s error: empty picture", format);
      }

      void checkPage(int page, int pages)
      {
         if (page < 0 || page >= pages)
            throw LogicException("Page %d is out of range (the file has %d page%s)", page, pages,
                                 pages == 1 ? "" : "s");
      }

      void orient(Image& image, int orientation)
      {
         if (orientation < 2 || orientation > 8 || !image.isInit())
            return;
         const int w = image.getWidth(), h = image.getHeight();
         // Orientations 5 to 8 swap the axes, so the result is h wide and w high.
         const bool turned = orientation >= 5;
         Image out;
         out.init(turned ? h : w, turned ? w : h);
         const int ow = out.getWidth();
         const unsigned char* src = image.data();
         unsigned char* dst = out.data();
         for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
               // Maps each stored pixel to its upright place. For orientation 6 with w = 3 and h =
               // 2, the top left pixel (0, 0) goes to (1, 0), the top right corner of a picture 2
               // wide and 3 high, and (0, 1) goes to (0, 0).
               int ox = x, oy = y;
               switch (orientation)
               {
               case 2: ox = w - 1 - x; break;
               case 3: ox = w - 1 - x; oy = h - 1 - y; break;
               case 4: oy = h - 1 - y; break;
               case 5: ox = y; oy = x; break;
               case 6: ox = h - 1 - y; oy = x; break;
               case 7: ox = h - 1 - y; oy = w - 1 - x; break;
               case 8: ox = y; oy = w - 1 - x; break;
               }
               dst[(size_t)oy * ow + ox] = src[(size_t)y * w + x];
            }
         // Pixels are moved through a second image because writing in place would overwrite ones
         // not yet read.
         image = std::move(out);
      }
   }
}
