/*
 * Filters.cpp — the common base of the in-place filters: it only checks that
 * there is a picture to work on.
 */
#include "image/Filters.h"

#include "core/Exception.h"

namespace zelka
{
   Filter::Filter(Image& image) : _image(image)
   {
      if (!image.isInit())
         throw LogicException("Invalid image");
   }
}
