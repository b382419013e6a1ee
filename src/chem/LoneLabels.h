/*
 * LoneLabels.h — labels no bond reaches that are molecules of their own:
 * the salt, acid, water or ion written beside a structure ("HCl", "ClH",
 * "2 HCl", "H2O", "Na+", "Br-", "H2SO4", "CH3SO3H").
 */
#ifndef ZELKA_CHEM_LONE_LABELS_H
#define ZELKA_CHEM_LONE_LABELS_H

#include "chem/LabelGroup.h"
#include "ocr/Label.h"

namespace zelka
{
   class LoneLabels
   {
   public:
      // How many copies of a molecule of its own the label text stands for
      // (a leading multiplier "2 HCl" gives 2), with the text of one copy
      // in `fragment`; 0 when the text is no such molecule: anything but a
      // hydrogen halide (either order), water, a halogen (but a lone I:
      // the number 1) or halide, or a
      // metal of the s block or zinc (charged or not: the counter-ion)
      // stays unexplained text, so that a
      // stray letter or a compound number never becomes an atom.  An acid
      // of the salt table (group) is such a molecule too.
      static int copies(const Superatom& text, Superatom& fragment);
      // The atoms and bonds of one copy of a salt of several heavy atoms,
      // an acid written as its formula (H2SO4, HNO3, H3PO4, CH3SO3H,
      // CF3SO3H, CF3COOH, CH3COOH, HOOCCOOH), uncharged as the acid is
      // written (HNO3 as its nitro form); null for any other text, an
      // acid's name (TFA, MsOH), a salt of one heavy atom (HCl) included.
      static const LabelGroup* group(const Superatom& fragment);
   };
}

#endif
