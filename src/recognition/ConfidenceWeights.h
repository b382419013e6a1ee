/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Fitted on 90972 readings of the development half of uspto, uob, clef2012, trec2011, usan, synthetic-dev (seed 1).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   const double CONFIDENCE_BIAS = 5.44599;
   const double CONFIDENCE_WEIGHTS[] = {
      -10.1994, // empty
      -0.629258, // log_atoms
      -3.4972, // unmapped_labels
      -6.20476, // unreadable_labels
      -2.17334, // free_end_share
      -1.05149, // valence_violations
      -2.10722, // extra_fragments
      -1.15607, // small_fragments
      -13.6952, // bond_spread
      -2.58014, // short_bonds
      -1.17519, // sharp_angles
      1.09144, // ring_bonds_5_6
      -0.0237364, // odd_ring_bonds
      -0.918255, // aromatic_share
      3.26378, // hetero_share
      -0.847982, // odd_elements
      -0.845291, // resampled
      -4.75726, // label_valence
      -0.190577, // high_degree
      -1.92267, // left_out_parts
      -0.136422, // glyph_doubt
      0.571281, // rgroup_labels
      -5.15372, // reread_labels
      0.0991712, // unread_glyphs
      -0.292531, // label_misfit
      0, // near_atoms
      0, // isotopes
   };
   // The reported confidence: bias, then the log-odds of the kept reading's
   // confidence, of the first reading's, whether variants were read, and how
   // many other readings (up to 2) state the same structure.
   const double REPORTED_BIAS = 0.862658;
   const double REPORTED_WEIGHTS[] = {0.903969, 0.00879278, -1.53108, 0.481093};
}

#endif
