/*
 * ImageUtils.h — picture helpers that serve several subsystems.
 *
 *   loadImageFromFile, saveImageToFile   PNG files (defined in io/)
 *   segment placement and shape tests     (defined in segmentation/)
 */
#ifndef ZELKA_IMAGE_IMAGE_UTILS_H
#define ZELKA_IMAGE_IMAGE_UTILS_H

namespace zelka
{
   class Image;
   class Segment;

   class ImageUtils
   {
   public:
      // Clears `image` and decodes the PNG file named by `path` (taken
      // literally) into it as 8-bit grey.
      static void loadImageFromFile(Image& image, const char* path);
      // Writes `image` as an 8-bit RGB PNG file.
      static void saveImageToFile(const Image& image, const char* path);
   };
}

#endif
