/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Fitted on 56592 readings of the development half of uspto, uob, clef2012, trec2011, usan, synthetic-dev (seed 1).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   const double CONFIDENCE_BIAS = 5.02187;
   const double CONFIDENCE_WEIGHTS[] = {
      -10.2606, // empty
      -1.15506, // log_atoms
      -2.47062, // unmapped_labels
      -5.54757, // unreadable_labels
      0.574446, // free_end_share
      0.304569, // valence_violations
      -1.84675, // extra_fragments
      -0.683486, // small_fragments
      -9.56792, // bond_spread
      -1.97114, // short_bonds
      -1.14657, // sharp_angles
      0.898937, // ring_bonds_5_6
      0.0210318, // odd_ring_bonds
      0.498253, // aromatic_share
      2.18197, // hetero_share
      -1.13502, // odd_elements
      -0.905836, // resampled
      -5.88785, // label_valence
      0.137737, // high_degree
   };
   // Until the reported confidence is fitted: the kept reading's own.
   const double REPORTED_BIAS = 0;
   const double REPORTED_WEIGHTS[] = {1, 0, 0};
}

#endif
