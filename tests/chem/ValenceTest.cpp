// Which atoms state more bonds than their element carries: the valence
// table the expanding molfile modes use to mark misread atoms unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/Elements.h"

using namespace zelka;

TEST(Valence, OverValentAtomsAgainstTheTable)
{
   // Orders as the molfile writes them: 1, 2, 3, and 4 for aromatic.
   struct Row
   {
      const char* symbol;
      int charge;
      std::vector<int> orders;
      bool exceeds;
   };
   const std::vector<Row> rows = {
      {"H", 0, {1}, false},
      {"H", 0, {1, 1}, true},
      {"H", 0, {2}, true},
      {"H", 1, {1}, true},
      {"C", 0, {1, 1, 1, 1}, false},
      {"C", 0, {1, 1, 1, 2}, true},
      {"C", 0, {3, 2}, true},
      {"C", 1, {1, 1, 1}, false},
      {"C", 1, {1, 1, 1, 1}, true},
      {"C", -1, {1, 1, 1, 1}, true},
      {"N", 0, {1, 1, 1}, false},
      {"N", 0, {1, 1, 1, 1}, true},
      {"N", 0, {2, 2}, true},
      {"N", 1, {1, 1, 1, 1}, false},
      {"N", 1, {2, 2}, false},
      {"N", 1, {1, 1, 1, 2}, true},
      {"N", -1, {1, 1}, false},
      {"N", -1, {1, 1, 1}, true},
      {"O", 0, {1, 1}, false},
      {"O", 0, {2}, false},
      {"O", 0, {1, 2}, true},
      {"O", 0, {1, 1, 1}, true},
      {"O", 1, {1, 2}, false},
      {"O", -1, {1}, false},
      {"O", -1, {1, 1}, true},
      {"B", 0, {1, 1, 1}, false},
      {"B", 0, {1, 1, 1, 1}, true},
      {"B", -1, {1, 1, 1, 1}, false},
      {"F", 0, {1}, false},
      {"F", 0, {1, 1}, true},
      {"Cl", 0, {1, 1, 1}, true},
      {"Br", 0, {2}, true},
      {"Cl", -1, {1}, true},
      {"I", 0, {1, 1, 1}, false},
      {"I", 0, {1, 1, 1, 1, 1}, false},
      {"I", 0, {1, 1, 1, 1, 1, 1, 1}, true},
      {"S", 0, {2, 2, 1, 1}, false},
      {"S", 0, {2, 2, 2, 1}, true},
      {"S", 1, {1, 1, 1}, false},
      {"P", 0, {2, 1, 1, 1}, false},
      {"P", 0, {1, 1, 1, 1, 1, 1}, true},
      {"P", 1, {1, 1, 1, 1}, false},
      {"P", -1, {1, 1, 1, 1, 1, 1}, false},  // PF6-
      {"Si", 0, {1, 1, 1, 1}, false},
      {"Si", 0, {1, 1, 1, 1, 1}, true},
      {"K", 0, {1}, false},
      {"K", 0, {1, 1}, true},
      {"Na", 1, {1}, true},
      // Aromatic bonds count 1.5 and a sum up to 1.5 above a valence is
      // taken at that valence: ring atoms, fused atoms and substituted
      // ring atoms keep their element, four ring bonds at one atom do not.
      {"C", 0, {4, 4}, false},
      {"C", 0, {4, 4, 1}, false},
      {"C", 0, {4, 4, 4}, false},
      {"C", 0, {4, 4, 2}, false},
      {"C", 0, {4, 4, 4, 4}, true},
      {"C", 0, {4, 4, 4, 2}, true},
      {"N", 0, {4, 4}, false},
      {"N", 0, {4, 4, 1}, false},
      {"N", 0, {4, 4, 4}, false},
      {"N", 0, {4, 4, 2}, true},
      {"S", 0, {4, 4}, false},
      {"O", 0, {4, 4}, false},
      {"O", 0, {4, 4, 1}, true},
      {"H", 0, {4}, false},
      {"H", 0, {4, 4}, true},
      // Misread letters that are other main-group elements.
      {"Ar", 0, {1}, true},
      {"Xe", 0, {1, 1}, false},
      {"Sn", 0, {1, 1, 1, 1}, false},
      {"Sn", 0, {1, 1, 1, 1, 1, 1}, true},
      {"Se", 0, {4, 4}, false},
      {"Se", 0, {1, 1, 1, 1, 1, 1, 1, 1}, true},
      {"Bi", 0, {1, 1, 1, 1, 1, 1, 1}, false},
      {"Cs", 0, {1, 1}, true},
      // Nothing judged outside the table: other elements, other charges,
      // queries and R-groups.
      {"Mg", 0, {1, 1, 1, 1, 1, 1, 1, 1}, false},
      {"Fe", 0, {1, 1, 1, 1, 1, 1}, false},
      {"C", 2, {1, 1, 1, 1, 1}, false},
      {"I", 1, {1, 1, 1, 1, 1, 1, 1, 1}, false},
      {"A", 0, {1, 1, 1, 1, 1, 1}, false},
      {"R#", 0, {1, 1}, false},
   };
   for (const Row& r : rows)
   {
      std::string orders;
      for (int o : r.orders)
         orders += std::to_string(o) + " ";
      SCOPED_TRACE(std::string(r.symbol) + " charge " + std::to_string(r.charge) + " bonds " + orders);
      EXPECT_EQ(Elements::exceedsValence(r.symbol, r.charge, r.orders), r.exceeds);
   }
}

TEST(Valence, AnAtomWithoutBondsNeverExceeds)
{
   for (const char* s : {"H", "C", "N", "O", "Cl", "K"})
      for (int charge : {-1, 0, 1})
      {
         SCOPED_TRACE(std::string(s) + " " + std::to_string(charge));
         EXPECT_FALSE(Elements::exceedsValence(s, charge, {}));
      }
}
