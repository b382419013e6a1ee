/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Fitted on 90972 readings of the development half of uspto, uob, clef2012, trec2011, usan, synthetic-dev (seed 1).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   const double CONFIDENCE_BIAS = 6.04078;
   const double CONFIDENCE_WEIGHTS[] = {
      -10.7844, // empty
      -0.60122, // log_atoms
      -3.52472, // unmapped_labels
      -5.76727, // unreadable_labels
      -1.75349, // free_end_share
      -0.638495, // valence_violations
      -0.856308, // extra_fragments
      -0.390163, // small_fragments
      -14.3485, // bond_spread
      -2.51, // short_bonds
      -0.736768, // sharp_angles
      0.612227, // ring_bonds_5_6
      -0.0170082, // odd_ring_bonds
      -1.28155, // aromatic_share
      2.89509, // hetero_share
      -0.84799, // odd_elements
      -0.771791, // resampled
      -4.72977, // label_valence
      -0.557054, // high_degree
      -1.67081, // left_out_parts
      -0.14693, // glyph_doubt
      0.689329, // rgroup_labels
      -4.54395, // reread_labels
      0.412708, // unread_glyphs
      -0.582534, // label_misfit
      -3.94567, // near_atoms
      -3.2199, // isotopes
      0, // stereo_bonds
      0, // weakest_glyph
      0, // charges
   };
   // The reported confidence: bias, then the log-odds of the kept reading's
   // confidence, of the first reading's, whether variants were read, and how
   // many other readings (up to 2) state the same structure.
   const double REPORTED_BIAS = 0.953614;
   const double REPORTED_WEIGHTS[] = {0.797535, 0.0308718, -1.03459, 0.202352};
}

#endif
