/*
 * CondensedFormula.h — reading the text of a label (CH3O, COOH, H5C2O,
 * CO2Me, C(CH3)3) as the atoms and bonds it stands for.
 */
#ifndef ZELKA_CHEM_CONDENSED_FORMULA_H
#define ZELKA_CHEM_CONDENSED_FORMULA_H

#include <string>
#include <vector>

#include "chem/LabelGroup.h"

namespace zelka
{
   // Which side the bond into a one-bond label comes from, when known.
   enum BondSide
   {
      BS_UNKNOWN,
      BS_LEFT,
      BS_RIGHT
   };

   class CondensedFormula
   {
   public:
      // Expands label text (as LabelText::spell writes it, or an
      // abbreviation) given the orders of the bonds that reach it from
      // outside (1, 2 or 3; the first one goes to the root).  Several
      // readings are tried: left to right, and right to left when the text
      // starts with H, when the bond comes from the right or when the
      // forward reading is impossible; the one that leaves the least valence
      // unexplained wins.  Returns false when no reading fits (unknown text,
      // '?', too many bonds), leaving `group` empty.
      static bool expand(const std::string& text, const std::vector<int>& outsideOrders, BondSide side,
                         LabelGroup& group);
   };
}

#endif
