/*
 * Resample.h — a picture at another scale.
 *
 * Shrinking averages the source pixels each target pixel covers (by the
 * share of each it covers), so thin strokes fade into grey instead of
 * vanishing or breaking; enlarging interpolates linearly between the four
 * nearest source pixels.  Both run one axis after the other.  Turning a
 * picture by an angle interpolates cubically.
 */
#ifndef ZELKA_IMAGE_RESAMPLE_H
#define ZELKA_IMAGE_RESAMPLE_H

#include "image/Image.h"

namespace zelka
{
   // Replaces `dst` by `src` scaled by `scale` (> 0): width and height
   // round(side * scale), at least 1 pixel each.  LogicException for a
   // non-positive or non-finite scale or an uninitialized source.
   void resample(const Image& src, Image& dst, double scale);

   // Replaces `dst` by `src` turned by `radians` about its centre (x to the
   // right, y down: a positive angle turns +x towards +y), on a canvas just
   // large enough to hold all of it, white where the source does not
   // reach; each pixel interpolated by cubic convolution of its sixteen
   // nearest source pixels.  LogicException for a non-finite angle or an
   // uninitialized source.
   void rotate(const Image& src, Image& dst, double radians);
}

#endif
