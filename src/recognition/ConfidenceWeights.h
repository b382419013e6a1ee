/*
 * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.
 * Fitted on 56592 readings of the development half of uspto, uob, clef2012, trec2011, usan, synthetic-dev (seed 1).
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H
#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H

namespace zelka
{
   const double CONFIDENCE_BIAS = 6.76317;
   const double CONFIDENCE_WEIGHTS[] = {
      0, // empty
      -1.26794, // log_atoms
      -2.81413, // unmapped_labels
      -5.62111, // unreadable_labels
      -0.987482, // free_end_share
      -0.615736, // valence_violations
      -1.43459, // extra_fragments
      -0.977435, // small_fragments
      -11.1859, // bond_spread
      -2.11744, // short_bonds
      -1.19837, // sharp_angles
      0.963991, // ring_bonds_5_6
      0.0253345, // odd_ring_bonds
      -1.65342, // aromatic_share
      1.95953, // hetero_share
      -0.665189, // odd_elements
      -1.11623, // resampled
      -4.39906, // label_valence
      -0.497454, // high_degree
      -2.26204, // left_out_parts
      0, // glyph_doubt
      0, // rgroup_labels
      0, // reread_labels
      0, // stray_glyphs
      0, // label_misfit
   };
   // The reported confidence: bias, then the log-odds of the kept reading's
   // confidence, of the first reading's, and whether variants were read.
   const double REPORTED_BIAS = 1.26146;
   const double REPORTED_WEIGHTS[] = {0.644227, 0.0404626, -1.11358, 0};
}

#endif
