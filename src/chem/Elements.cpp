/*
 * Elements.cpp — the element symbols and the two valence tables.
 *
 * Two tables because they answer two questions.  The capacity table is
 * what a condensed formula may ask of an atom while its bonds are still
 * being guessed; the valence table is what a finished molfile may state,
 * kept within what RDKit reads, so that an atom passing it never makes a
 * toolkit refuse the file.
 */
#include "chem/Elements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace zelka
{
   namespace
   {
      const char* const ELEMENTS[] = {
         "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
         "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
         "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
         "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
         "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
         "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No",
         "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

      // The valences an atom may have in a written molfile, per element
      // and charge, smallest first.  Only elements that misread drawings
      // turn into impossible atoms are here, each with its neutral state
      // and the charges whose valence is certain (an ion carries what the
      // neutral atom of its electron count carries: N+ like C, O- like F,
      // P- like S); any other element or charge is never judged.
      //
      //   element      charge 0    +1     -1
      //   H            1           0      -
      //   Li, Na, K    1           0      -
      //   B            3           -      4 (BF4-)
      //   C            4           3      3
      //   Si           4           -      -
      //   N            3           4      2
      //   O            2           3      1
      //   F, Cl, Br    1           -      0
      //   P            3, 5        4      2, 4, 6 (PF6-)
      //   S            2, 4, 6     3, 5   -
      //   I            1, 3, 5     -      -
      //
      // Every entry is at most what RDKit 2022.09 (Debian's) allows, so an
      // atom that passes here reads there: that is why Cl and Br keep 1
      // and I stops at 5 (ClF3, ClO4- and IF7 exist, but RDKit refuses
      // them, and in a recognized drawing they are misreadings).
      struct Valences
      {
         const char* symbol;
         int charge;
         std::vector<int> valences;
      };
      const Valences VALENCES[] = {
         {"H", 0, {1}},        {"H", 1, {0}},        {"Li", 0, {1}},     {"Li", 1, {0}},     {"Na", 0, {1}},
         {"Na", 1, {0}},       {"K", 0, {1}},        {"K", 1, {0}},      {"B", 0, {3}},      {"B", -1, {4}},
         {"C", 0, {4}},        {"C", 1, {3}},        {"C", -1, {3}},     {"Si", 0, {4}},     {"N", 0, {3}},
         {"N", 1, {4}},        {"N", -1, {2}},       {"O", 0, {2}},      {"O", 1, {3}},      {"O", -1, {1}},
         {"F", 0, {1}},        {"F", -1, {0}},       {"Cl", 0, {1}},     {"Cl", -1, {0}},    {"Br", 0, {1}},
         {"Br", -1, {0}},      {"P", 0, {3, 5}},     {"P", 1, {4}},      {"P", -1, {2, 4, 6}},
         {"S", 0, {2, 4, 6}},  {"S", 1, {3, 5}},     {"I", 0, {1, 3, 5}},
         // Other main-group elements, uncharged: a misread letter (an "Ar"
         // or "Sn" read from a label) drawn with bonds it cannot carry.
         {"He", 0, {0}},       {"Ne", 0, {0}},       {"Ar", 0, {0}},     {"Kr", 0, {0}},     {"Rn", 0, {0}},
         {"Xe", 0, {0, 2, 4, 6}}, {"Be", 0, {2}},    {"Al", 0, {3, 6}},  {"Ga", 0, {3}},     {"In", 0, {3}},
         {"Tl", 0, {3}},       {"Ge", 0, {4}},       {"Sn", 0, {2, 4}},  {"Pb", 0, {2, 4}},  {"As", 0, {3, 5, 7}},
         {"Sb", 0, {3, 5, 7}}, {"Bi", 0, {3, 5, 7}}, {"Se", 0, {2, 4, 6}}, {"Te", 0, {2, 4, 6}},
         {"Po", 0, {2, 4, 6}}, {"At", 0, {1, 3, 5}}, {"Rb", 0, {1}},     {"Cs", 0, {1}},     {"Fr", 0, {1}},
      };

      // The table's entry for this element and charge, or null.
      const Valences* valencesOf(const std::string& symbol, int charge)
      {
         for (const Valences& v : VALENCES)
            if (symbol == v.symbol && charge == v.charge)
               return &v;
         return nullptr;
      }
   }

   bool Elements::isElement(const std::string& symbol)
   {
      for (const char* e : ELEMENTS)
         if (symbol == e)
            return true;
      return false;
   }

   int Elements::labelCapacity(const std::string& sym, int charge)
   {
      static const std::map<std::string, int> neutral = {
         {"H", 1},  {"B", 3},  {"C", 4},  {"N", 3},  {"O", 2},  {"F", 1},  {"Si", 4}, {"P", 5},  {"S", 6},
         {"Cl", 1}, {"Br", 1}, {"I", 1},  {"Se", 6}, {"Te", 6}, {"As", 5}, {"Sb", 5}, {"Ge", 4}, {"Sn", 4},
         {"Li", 1}, {"Na", 1}, {"K", 1},  {"Mg", 2}, {"Al", 3}, {"Zn", 2}, {"Cu", 2}, {"Hg", 2}, {"R#", 1}, {"A", 4}};
      auto it = neutral.find(sym);
      int v = it == neutral.end() ? 4 : it->second;
      if (charge == 0)
         return v;
      if (sym == "N" || sym == "P" || sym == "As")
         return std::max(0, 3 + charge);
      if (sym == "O" || sym == "S" || sym == "Se")
         return std::max(0, 2 + charge);
      if (sym == "C")
         return 3;
      if (sym == "B")
         return charge < 0 ? 4 : 2;
      return std::max(0, v - std::abs(charge));
   }

   bool Elements::isHypervalent(const std::string& symbol)
   {
      static const std::set<std::string> h = {"S", "P", "Se", "Te", "As", "Cl", "Br", "I"};
      return h.count(symbol) != 0;
   }

   bool Elements::exceedsValence(const std::string& symbol, int charge, const std::vector<int>& bondOrders)
   {
      const Valences* entry = valencesOf(symbol, charge);
      if (entry == nullptr)
         return false;
      const std::vector<int>& allowed = entry->valences;
      double sum = 0;
      bool aromatic = false;
      for (int o : bondOrders)
      {
         aromatic = aromatic || o == 4;
         sum += o == 4 ? 1.5 : o;
      }
      // An aromatic atom above its first valence is taken at the highest
      // allowed valence not above its sum when it lies within 1.5 of it
      // (the three ring bonds of a fused carbon, 4.5, are read as 4); the
      // sum is then rounded with halves upwards.  This is RDKit's reading.
      if (aromatic && sum > allowed.front())
      {
         int lower = allowed.front();
         for (int v : allowed)
         {
            if (v > sum)
               break;
            lower = v;
         }
         if (sum - lower <= 1.5)
            sum = lower;
      }
      return (int)std::round(sum + 0.1) > allowed.back();
   }

   int Elements::defaultValence(const std::string& symbol, int charge)
   {
      const Valences* entry = valencesOf(symbol, charge);
      return entry == nullptr ? -1 : entry->valences.front();
   }
}
