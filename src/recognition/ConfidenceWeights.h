/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Fitted on 53067 readings of the development half of uspto, uob, clef2012, trec2011, usan, synthetic-dev (seed 1, sets weighed by power 0.5, the choice kept).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   // The model that chooses among the readings of a picture.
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
   // The model that judges the kept reading, of which the reported
   // confidence is made.
   const double JUDGED_BIAS = 6.25556;
   const double JUDGED_WEIGHTS[] = {
      -12.4215, // empty
      -0.716562, // log_atoms
      -2.7178, // unmapped_labels
      -5.68546, // unreadable_labels
      -0.770616, // free_end_share
      -0.343457, // valence_violations
      -0.677527, // extra_fragments
      -0.329767, // small_fragments
      -14.9459, // bond_spread
      -1.9689, // short_bonds
      -0.692533, // sharp_angles
      0.662782, // ring_bonds_5_6
      0.0499391, // odd_ring_bonds
      -0.915793, // aromatic_share
      3.532, // hetero_share
      -1.69091, // odd_elements
      -0.744287, // resampled
      -4.87512, // label_valence
      -0.895243, // high_degree
      -0.988358, // left_out_parts
      0.104695, // glyph_doubt
      2.4152, // rgroup_labels
      -3.5567, // reread_labels
      0.132057, // unread_glyphs
      -0.205487, // label_misfit
      -3.50626, // near_atoms
      -2.95282, // isotopes
      -0.731423, // stereo_bonds
      -1.83415, // weakest_glyph
      -0.73743, // charges
   };
   // The reported confidence: bias, then the log-odds of the kept reading's
   // confidence, of the first reading's, whether variants were read, and how
   // many other readings (up to 2) state the same structure.
   const double REPORTED_BIAS = 0.87761;
   const double REPORTED_WEIGHTS[] = {0.780047, 0.0305282, -0.771665, 0.215015};
}

#endif
