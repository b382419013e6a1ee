/*
 * Abbreviations.h — the groups a drawing names instead of drawing them (Me,
 * Et, Ph, tBu, Boc, Ts ...), the few whole labels (NO2, CN, N3, NCO, NCS)
 * that a condensed-formula reading would get wrong, and a user's own
 * dictionary of further or other entries.
 */
#ifndef ZELKA_CHEM_ABBREVIATIONS_H
#define ZELKA_CHEM_ABBREVIATIONS_H

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
      // Every built-in entry, abbreviations then whole labels, as (name,
      // SMILES): the SMILES's first atom takes the bond.
      static std::vector<std::pair<std::string, std::string>> table();
   };

   // A user's abbreviations, added to the built-in table or overriding its
   // entries of the same name while an AbbreviationScope holds it.  The
   // plain format, one entry a line:
   //
   //     # comment
   //     NAME   SMILES
   //
   // NAME starts with a letter (letters, digits, ' and _ follow); SMILES is
   // the group with its attachment atom first, in the subset the table is
   // written in: atoms B C N O P S F Cl Br I, bracket atoms with isotope,
   // hydrogens and charge ([Si], [N+], [O-], [13CH3]), bonds - = #,
   // branches and ring closures 1 to 9, Kekulé rings (no aromatic atoms).
   // A user entry named like a whole label (CN, NO2) replaces it too.
   class AbbreviationDictionary
   {
   public:
      // Adds or replaces one entry; LogicException for a bad name or
      // SMILES, which then changes nothing.
      void add(const std::string& name, const std::string& smiles);
      // Adds the entries of a text in the format above; a bad line throws
      // LogicException "Abbreviations line N: ..." and no entry of the
      // text is kept.
      void read(const std::string& text);
      void clear() { _groups.clear(); }
      bool empty() const { return _groups.empty(); }
      std::size_t size() const { return _groups.size(); }
      const LabelGroup* find(const std::string& name) const;
      // The longest entry spelled at text[i], or null.
      const char* spelledAt(const std::string& text, size_t i) const;

   private:
      std::map<std::string, LabelGroup> _groups;
   };

   // While alive, Abbreviations on this thread consult `dictionary` (may be
   // null or empty: the built-in table alone) before the built-in table;
   // the scope before it comes back when it ends.
   class AbbreviationScope
   {
   public:
      explicit AbbreviationScope(const AbbreviationDictionary* dictionary);
      ~AbbreviationScope();
      AbbreviationScope(const AbbreviationScope&) = delete;
      AbbreviationScope& operator=(const AbbreviationScope&) = delete;

   private:
      const AbbreviationDictionary* _previous;
   };
}

#endif
