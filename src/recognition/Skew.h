/*
 * Skew.h — how far a reading's drawing is turned, and a reading of the
 * straightened picture put back into the turned picture's pixels.
 *
 * A straight drawing's bonds lie at multiples of 30 degrees (rings, zigzag
 * chains, upright and level bonds), so a scan fed in turned by a few
 * degrees shows as one offset they all share.  bondSkew takes the
 * length-weighted circular mean of twelve times each long bond's angle
 * (every multiple of 30 degrees falls on 0 there), then the mean offset of
 * the bonds within two degrees of it; the share of the bonds' length that
 * lies there says how well they agree (1: all of it).  A broken reading's
 * stray pieces fall anywhere and leave the offset of the rest as it is.
 *
 * The standard profile reads a doubtful picture straightened when its
 * bonds clearly agree on an offset (recognizeBest in Variants.h) and keeps
 * whichever reading is the more confident.
 */
#ifndef ZELKA_RECOGNITION_SKEW_H
#define ZELKA_RECOGNITION_SKEW_H

#include "image/Image.h"
#include "recognition/Recognition.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   struct Skew
   {
      // Radians the drawing is turned by (x to the right, y down: positive
      // turns +x towards +y), in [-15, 15) degrees.
      double angle = 0;
      // The share of the counted bonds' length that lies within two
      // degrees of that offset: 1 for all, small when they spread over all
      // directions.
      double agreement = 0;
      // Bonds counted: those of at least half the bond length (shorter
      // pieces are stubs and the strokes of letters).
      int bonds = 0;
   };

   // The offset of a skeleton's bonds from the multiples of 30 degrees;
   // `bondLength` (pixels) sets which bonds count.  An empty skeleton, or
   // one without long bonds, gives angle 0 and agreement 0.
   Skew bondSkew(const Skeleton& skeleton, double bondLength);

   // Whether a skew is worth a straightened reading: enough bonds, agreeing
   // well, on an offset larger than any drawing is off by hand and smaller
   // than a layout drawn turned on purpose.
   bool clearlyTurned(const Skew& skew);

   // `r` was read from `straight`, which rotate() made of `picture` turned
   // by `radians`: moves its atoms, label boxes and drawing box back into
   // `picture`'s pixels (labels keep their size, their boxes moved with
   // their centres) and records the skew in r.measured.skew (degrees the
   // picture was found turned by: -radians).
   void turnBack(RecognitionResult& r, const Image& picture, const Image& straight, double radians);
}

#endif
