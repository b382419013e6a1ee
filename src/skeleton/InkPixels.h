/*
 * InkPixels.h — reading the binarized working picture (ink 0, background
 * 255, Image.h) pixel by pixel, as the hashed-wedge ray walk
 * (HashedWedges.cpp) and the solid-wedge circles and region growing
 * (SolidWedges.cpp) both do.
 */
#ifndef ZELKA_SKELETON_INK_PIXELS_H
#define ZELKA_SKELETON_INK_PIXELS_H

#include "image/Image.h"

namespace zelka
{
   namespace InkPixels
   {
      const unsigned char INK = 0;
      const unsigned char BACKGROUND = 255;

      inline bool inside(const Image& image, int x, int y)
      {
         return x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight();
      }

      // Unchecked: (x, y) must be inside the picture.
      inline unsigned char pixel(const Image& image, int x, int y)
      {
         return image[x + y * image.getWidth()];
      }
   }
}

#endif
