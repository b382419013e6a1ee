/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Until the first fit: neutral weights (every reading scores 0.5).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   const double CONFIDENCE_BIAS = 0.0;
   const double CONFIDENCE_WEIGHTS[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

#endif
