/*
 * Confidence.h — how likely one reading of a picture is exactly right.
 *
 * A reading is judged by what it left unexplained and by how much its graph
 * looks like a drawn molecule: labels not attached or not read, glyphs
 * the classifier doubts or that the reading left out, bond ends left free,
 * atoms left apart that nearly touch, carbons with too many bonds, pieces beyond the main one, bonds of uneven
 * length, very sharp angles, rings other than five and six, odd elements.  Those figures go through a logistic model whose weights were
 * fitted on the project's own recognitions of the development half of the
 * benchmark sets (tools/fit_confidence.py writes ConfidenceWeights.h), so
 * the score reads as the estimated probability that the structure is
 * exactly right.
 */
#ifndef ZELKA_RECOGNITION_CONFIDENCE_H
#define ZELKA_RECOGNITION_CONFIDENCE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognition/Recognition.h"

namespace zelka
{
   // The figures the score is made of, in the order of the weights.
   enum ConfidenceFeature
   {
      CF_EMPTY,              // 1 when the reading has no atom at all
      CF_LOG_ATOMS,          // log(1 + atoms)
      CF_UNMAPPED_LABELS,    // labels attached to no atom
      CF_UNREADABLE_LABELS,  // attached labels holding an unread character
      CF_FREE_END_SHARE,     // unlabelled one-bond atoms per atom
      CF_VALENCE_VIOLATIONS, // carbons with more than four bonds
      CF_EXTRA_FRAGMENTS,    // pieces beyond the first
      CF_SMALL_FRAGMENTS,    // pieces of one or two atoms (beside a larger one)
      CF_BOND_SPREAD,        // standard deviation of bond lengths over their mean
      CF_SHORT_BONDS,        // bonds shorter than half the mean
      CF_SHARP_ANGLES,       // pairs of bonds at one atom closer than 35 degrees
      CF_RING_BONDS_5_6,     // share of ring bonds whose smallest ring has 5 or 6 members
      CF_ODD_RING_BONDS,     // ring bonds whose smallest ring has 3, 4 or more than 8
      CF_AROMATIC_SHARE,     // aromatic bonds per bond
      CF_HETERO_SHARE,       // labelled atoms per atom
      CF_ODD_ELEMENTS,       // label atoms that are no common organic element
      CF_RESAMPLED,          // 1 when the picture was read at another scale
      CF_LABEL_VALENCE,      // labels of one heavy atom with more bonds than it carries (H with two)
      CF_HIGH_DEGREE,        // atoms with five bonds or more
      CF_LEFT_OUT_PARTS,     // drawings of the picture beside the one read, not kept with it
      CF_GLYPH_DOUBT,        // over the labels' glyphs, 1 less the glyph network's best probability
      CF_RGROUP_LABELS,      // label atoms read as R (a merged or misread letter as often as a variable)
      CF_REREAD_LABELS,      // labels the bonds made read again as another text
      CF_UNREAD_GLYPHS,      // glyphs of attached labels beyond the characters their reading spells
      CF_LABEL_MISFIT,       // attached labels whose atoms leave valence free after their bonds
      CF_NEAR_ATOMS,         // pairs of atoms without a bond closer than 0.3 of the median bond
      CF_ISOTOPES,           // label atoms with a mass number (a digit before a letter read as one)
      CF_STEREO_BONDS,       // log(1 + wedged, hashed and wavy bonds)
      CF_WEAKEST_GLYPH,      // 1 less the glyph network's best probability for the labels' least sure glyph
      CF_CHARGES,            // label atoms with a charge
      CF_COUNT
   };

   typedef std::array<double, CF_COUNT> ConfidenceFeatures;

   // The names of the figures, for the fitting tool's tables.
   const char* confidenceFeatureName(std::size_t feature);

   ConfidenceFeatures confidenceFeatures(const RecognitionResult& result);

   // The logistic model over the figures: 0 (surely wrong) .. 1.  It
   // chooses among the readings of one picture and says when a reading is
   // confident enough to stop.
   double confidence(const ConfidenceFeatures& features);
   double confidence(const RecognitionResult& result);

   // The same kind of model fitted for another question: how a kept
   // reading stands against the readings of other pictures.  Figures that
   // tell a drawing read right from one read wrong (its wedges, its least
   // sure glyph) need not tell the better of two readings of one picture;
   // they weigh here and not in the choice.  The reported confidence is
   // made of this one.
   double judgedConfidence(const ConfidenceFeatures& features);
   double judgedConfidence(const RecognitionResult& result);

   // A fingerprint of the structure a reading states: its atoms (label
   // texts), bonds (orders, wedges with their direction) and how they join,
   // blind to where they lie.  Two readings of one picture with the same
   // fingerprint state the same structure but for a rare collision; readings
   // of different variants that agree are right more often than either
   // one's figures say.
   std::uint64_t readingSignature(const RecognitionResult& result);

   // The confidence reported for the reading kept among several of one
   // picture, from the judged confidence of the kept reading and of the
   // first one, whether variants were read and how many other readings
   // state the same structure (signatures equal): keeping the most
   // confident of several readings flatters the kept one, a picture that
   // needed variants is right less often than its kept reading's figures
   // alone say, and one that several variants read alike more often.
   // Fitted on the same runs as the model (ConfidenceWeights.h).
   double reportedConfidence(double kept, double first, bool variantsRead, int agreeing = 0);
}

#endif
