/*
 * StandardVariants.h — written by tools/fit_confidence.py; do not edit.
 * The variants the standard profile reads while the best confidence is
 * below the threshold, in order, as chosen on the development half.
 */
#ifndef ZELKA_API_STANDARD_VARIANTS_H
#define ZELKA_API_STANDARD_VARIANTS_H

namespace zelka
{
   const char* const STANDARD_VARIANTS[] = {"bond80", "bond40", "ink128", "bond50", "blur", "bond65", nullptr};
   const double STANDARD_CONFIDENT_ENOUGH = 0.90;
   // Log-odds added to a reading per other reading (up to 2) that states
   // the same structure, when the kept one is chosen.
   const double STANDARD_AGREEMENT_BONUS = 0.50;
   const int STANDARD_MAX_AGREEING = 2;
}

#endif
