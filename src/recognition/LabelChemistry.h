/*
 * LabelChemistry.h — chemistry decides between close readings of a label.
 *
 * After the labels are attached to bond ends, a label whose reading makes
 * no sense for the bonds it carries (a bare H with two bonds, "CN3" on one
 * bond, a capital that is no element) is read again with one symbol taken
 * as another of its close answers: the classifier's next few among the
 * candidates of its place, and the partners that glyph shapes make
 * likely (H/N, B/R, E/F, O/D/0, l/I/1, S/5).  The reading whose atoms
 * take their bonds and written hydrogens best wins, the smallest loss of
 * classifier score breaking ties; a label whose first reading is already
 * saturated is never changed.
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
   int labelMisfit(const std::string& text, const std::vector<int>& outsideOrders);

   // Reads again every attached label whose misfit is not 0, as above.
   // `reader` must ask `classifier`; returns the number of labels changed.
   int rereadByChemistry(Molecule& mol, LabelLogic& reader, const GlyphClassifier& classifier);
}

#endif
