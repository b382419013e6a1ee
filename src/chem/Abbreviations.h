/*
 * Abbreviations.h — the groups a drawing names instead of drawing them (Me,
 * Et, Ph, tBu, Boc, Ts ...), and the few whole labels (NO2, CN, N3, NCO,
 * NCS) that a condensed-formula reading would get wrong.
 */
#ifndef ZELKA_CHEM_ABBREVIATIONS_H
#define ZELKA_CHEM_ABBREVIATIONS_H

#include <cstddef>
#include <string>

#include "chem/LabelGroup.h"

namespace zelka
{
   class Abbreviations
   {
   public:
      // True when the text names a group of the abbreviation table (Me, Et,
      // Ph, tBu, Boc, Ts ...); the whole labels are no abbreviations.
      static bool isAbbreviation(const std::string& text);
      // The longest abbreviation spelled at text[i] ("TBDMS" before "TBS"
      // could not both match, "nBu" before "Bu"), or null.
      static const char* spelledAt(const std::string& text, size_t i);
      // The group of an abbreviation or a whole label, its first atom the
      // root that takes the bond to the rest of the label; LogicException
      // "No group named %s" for a name that is neither.
      static const LabelGroup& group(const std::string& name);
      // The group of a whole label such as NO2 or NC, written for one
      // single bond, or null when the text is none of them.
      static const LabelGroup* wholeLabel(const std::string& text);
   };
}

#endif
