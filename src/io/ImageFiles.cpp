/*
 * ImageFiles.cpp — PNG files for pictures: load and save by path, and the
 * folder of debug pictures.
 */
#include "core/Exception.h"
#include "image/Image.h"
#include "io/ImageFiles.h"
#include "io/DebugDirectory.h"
#include "io/Output.h"
#include "io/Png.h"
#include "io/Scanner.h"

namespace zelka
{
   // Joins a file stream to the PNG loader or saver for the length of one call, refusing a null
   // path first. Debug pictures go through the same save routine, so they meet the same errors.
   void ImageFiles::loadImageFromFile(Image& image, const char* path)
   {
      if (path == nullptr)
         throw NullPointerException();
      FileScanner scanner("%s", path);
      PngLoader loader(scanner);
      image.clear();
      loader.loadImage(image);
   }

   void ImageFiles::saveImageToFile(const Image& image, const char* path)
   {
      if (path == nullptr)
         throw NullPointerException();
      // The path is an argument, not the format, so a percent sign in it stays literal.
      FileOutput output("%s", path);
      PngSaver saver(output);
      saver.saveImage(image);
      output.close();
   }
}

namespace zelka
{
   void DebugDirectory::picture(const char* name, const Image& image)
   {
      ImageFiles::saveImageToFile(image, (_folder + "/" + name).c_str());
   }
}
