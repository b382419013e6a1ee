/*
 * LabelText.h — the text spelling of a label: how the text mode of the
 * molfile writes a label of several atoms as one atom symbol, how S-group
 * names show it, and the reading of that spelling back into atoms.
 */
#ifndef ZELKA_CHEM_LABEL_TEXT_H
#define ZELKA_CHEM_LABEL_TEXT_H

#include <cstddef>
#include <string>

#include "ocr/Label.h"

namespace zelka
{
   class LabelText
   {
   public:
      // The label as the text mode writes it: one atom gives its symbol;
      // several are spelled with isotopes as "\S13" before a symbol, counts
      // above 1 after it and charges as "\S1-" / "\S2+" (R-group numbers as
      // "\S2") and a variable's primes after its number ("R\S1'", "R''",
      // a primed one spelled so even alone).  An empty superatom gives "".
      static std::string spell(const Superatom& superatom);
      // The same label for display (S-group names): superscripts written
      // plainly, "CH3O-", "13CH3", "NH4+".
      static std::string display(const Superatom& superatom);
      // Reads the text written by spell back into atoms (for reading the
      // text mode's molfiles); each letter run that starts with a capital,
      // '?' or a lower-case letter opens an atom.  Text it cannot read gives
      // one atom '?'.
      static Superatom parse(const std::string& text);

      // The decimal number at text[i], i moved past its digits; `present`
      // tells whether there was any.  Reading stops once the number reaches
      // 100000 (the digits after that stay), so that no run of digits
      // overflows.
      static int readNumber(const std::string& text, size_t& i, bool& present);
   };
}

#endif
