/*
 * ImageFiles.h — pictures read from and written to PNG files.
 */
#ifndef ZELKA_IO_IMAGE_FILES_H
#define ZELKA_IO_IMAGE_FILES_H

namespace zelka
{
   class Image;

   class ImageFiles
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
