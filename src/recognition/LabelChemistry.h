/*
 * LabelChemistry.h — chemistry decides between close readings of a label.
 *
 * After the labels are attached to bond ends, a label whose reading makes
 * no sense for the bonds it carries (a bare H with two bonds, "CN3" on one
 * bond, a capital that is no element) is read again with one symbol taken
 * as another of its close answers.  A reading the bonds do not allow at
 * all gives way to the classifier's next few answers among the candidates
 * of its place and to the partners that glyph shapes make likely (H/N,
 * B/R, E/F, O/D/0, l/I/1, S/5), the reading whose atoms take their bonds
 * and written hydrogens best winning, the smallest loss of classifier
 * score breaking ties.  A reading that leaves valence free (CN3 on one
 * bond) gives way only to a shape partner that saturates it (CH3); a
 * saturated one is never changed.
 *
 * Text beside the drawing that no bond reaches is judged instead by
 * whether it reads as a salt, water or ion of its own.
 */
#ifndef ZELKA_RECOGNITION_LABEL_CHEMISTRY_H
#define ZELKA_RECOGNITION_LABEL_CHEMISTRY_H

#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "ocr/GlyphClassifier.h"
#include "ocr/LabelLogic.h"

namespace zelka
{
   // How well a label text fits the outside bonds of these orders (1-3, the
   // leftmost neighbour first): -1 when it cannot be read for them at all
   // (no expansion, an atom with more bonds than its element carries, a
   // capital that is no element), else the valence its atoms leave free
   // after their bonds and written hydrogens (0: saturated, as chemists
   // write labels).
   //
   // UNJUDGED when an atom's element has no valence in the table (W, Pt):
   // such a reading is kept when it comes first and never chosen instead.
   const int UNJUDGED = 1000;
   int labelMisfit(const std::string& text, const std::vector<int>& outsideOrders);
   // The same for a label read: one element atom is judged with its charge.
   int labelMisfit(const Superatom& superatom, const std::vector<int>& outsideOrders);

   // Reads again every attached label whose misfit is not 0, as above.
   // `reader` must ask `classifier`; returns the number of labels changed.
   int rereadByChemistry(Molecule& mol, LabelLogic& reader, const GlyphClassifier& classifier);

   // Reads again every label that no bond reaches and whose text is no
   // salt (LoneLabels): a first symbol the classifier takes for a digit
   // 2-4 at least about as readily as for a letter is the multiplier of
   // what follows when that reads as one salt ("3 H2O" first read as SH2O,
   // "2 HCl" as ZHCl: a label's first place admits letters only).
   // Returns the number of labels changed.
   int rereadSaltText(Molecule& mol, LabelLogic& reader, const GlyphClassifier& classifier);
}

#endif
