// Kekulé structures of aromatic systems given directly as atoms and bonds;
// the molfile tests cover the same through drawn molecules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/Kekule.h"

using namespace zelka;

namespace
{
   struct System
   {
      std::string name;
      int atoms;  // carbons
      std::vector<GroupBond> bonds;
      int methyl;  // the ring atom that carries a methyl
   };

   // n six-rings fused in a row (naphthalene, anthracene ...): top row
   // 0..n, bottom row n+1..2n+1, then one atom above and one below each
   // ring.
   System acene(int n)
   {
      System s{std::to_string(n) + " fused six-rings", 4 * n + 2, {}, 0};
      auto top = [](int k) { return k; };
      auto bottom = [n](int k) { return n + 1 + k; };
      for (int k = 0; k <= n; k++)
         s.bonds.push_back(GroupBond{top(k), bottom(k), 4});
      for (int k = 0; k < n; k++)
      {
         int up = 2 * n + 2 + 2 * k, down = up + 1;
         s.bonds.push_back(GroupBond{top(k), up, 4});
         s.bonds.push_back(GroupBond{up, top(k + 1), 4});
         s.bonds.push_back(GroupBond{bottom(k), down, 4});
         s.bonds.push_back(GroupBond{down, bottom(k + 1), 4});
      }
      return s;
   }
}

TEST(Kekule, SystemsWithAKekuleStructureGetOneDoubleBondPerAtom)
{
   // Drawn with circles, every bond aromatic: each carbon ends with one
   // double bond and no bond stays aromatic, also in systems past the size
   // where the exchanges stop (16 and 20 rings: 66 and 82 atoms) and in
   // azulene, where pairing the fused atoms first leaves two atoms that
   // only an augmenting path across the rings covers.  A methyl's single
   // bond stays single.
   std::vector<System> systems = {acene(1), acene(2), acene(3), acene(16), acene(20)};
   systems.push_back(System{"azulene",
                            10,
                            {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 0, 4}, {4, 5, 4}, {5, 6, 4},
                             {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}},
                            2});
   for (System& s : systems)
   {
      SCOPED_TRACE(s.name);
      std::vector<GroupAtom> atoms(s.atoms + 1);
      for (GroupAtom& a : atoms)
         a.symbol = "C";
      s.bonds.push_back(GroupBond{s.methyl, s.atoms, 1});
      Kekule::assign(atoms, s.bonds);
      std::vector<int> doubles(atoms.size(), 0);
      for (const GroupBond& b : s.bonds)
      {
         EXPECT_NE(b.order, 4);
         if (b.order == 2)
         {
            doubles[b.begin]++;
            doubles[b.end]++;
         }
      }
      for (int a = 0; a < s.atoms; a++)
         EXPECT_EQ(doubles[a], 1) << "atom " << a;
      EXPECT_EQ(s.bonds.back().order, 1);
   }
}
