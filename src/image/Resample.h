/*
 * Resample.h — a picture at another scale.
 *
 * Shrinking averages the source pixels each target pixel covers (by the
 * share of each it covers), so thin strokes fade into grey instead of
 * vanishing or breaking; enlarging interpolates linearly between the four
 * nearest source pixels.  Both run one axis after the other.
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
}

#endif
