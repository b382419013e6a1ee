/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Fitted on 56592 readings of the development half of uspto, uob, clef2012, trec2011, usan, synthetic-dev (seed 1).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   const double CONFIDENCE_BIAS = 5.40942;
   const double CONFIDENCE_WEIGHTS[] = {
      -10.6848, // empty
      -1.32719, // log_atoms
      -2.40189, // unmapped_labels
      -5.80851, // unreadable_labels
      0.325847, // free_end_share
      0.408667, // valence_violations
      -1.76194, // extra_fragments
      -0.750961, // small_fragments
      -7.19431, // bond_spread
      -2.07914, // short_bonds
      -1.49526, // sharp_angles
      1.11065, // ring_bonds_5_6
      0.112657, // odd_ring_bonds
      -0.150439, // aromatic_share
      2.08028, // hetero_share
      -1.14319, // odd_elements
      -0.897402, // resampled
      -5.64087, // label_valence
      0.349979, // high_degree
      0, // left_out_parts
   };
   // The reported confidence: bias, then the log-odds of the kept reading's
   // confidence, of the first reading's, and whether variants were read.
   const double REPORTED_BIAS = 0.675323;
   const double REPORTED_WEIGHTS[] = {0.666014, 0.0957114, -0.799541};
}

#endif
