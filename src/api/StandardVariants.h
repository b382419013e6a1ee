/*
 * StandardVariants.h — written by tools/fit_confidence.py; do not edit.
 * Until the first fit: no variants (one reading).
 */
#ifndef ZELKA_API_STANDARD_VARIANTS_H
#define ZELKA_API_STANDARD_VARIANTS_H

namespace zelka
{
   const char* const STANDARD_VARIANTS[] = {nullptr};
   const double STANDARD_CONFIDENT_ENOUGH = 0.80;
}

#endif
