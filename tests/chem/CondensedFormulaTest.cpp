// Label texts as atoms and bonds: the readings of condensed formulas and
// abbreviations, and which atom takes the outside bonds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chem/Abbreviations.h"
#include "chem/CondensedFormula.h"
#include "chem/Elements.h"

using namespace zelka;

namespace
{
   // Expands label texts into groups of atoms and bonds and compares each with an expected picture
   // written as text. The picture is built from atom names and sorted neighbour lists, so the
   // numbering of atoms and bonds does not matter; the root and the attachments are checked
   // separately. Tables of cases feed one shared checker, while reading direction, rejected labels
   // and the abbreviation table have loops of their own. Hydrogens do not appear in the picture,
   // so CH3 with one outside bond reads "C(*)".
   std::string atomName(const LabelGroup& g, int k)
   {
      const GroupAtom& a = g.atoms[k];
      // Isotope 0 means none is stated; otherwise the number goes in front, as in "13C".
      std::string s = a.isotope ? std::to_string(a.isotope) + a.symbol : a.symbol;
      // The sign is repeated once per unit of charge: +1 gives "N+", -1 gives "O-", and 2 would
      // give "++". A neutral atom gets no suffix.
      if (a.charge > 0)
         s += std::string(a.charge, '+');
      else if (a.charge < 0)
         s += std::string(-a.charge, '-');
      return s;
   }

   // An order-free picture of the group: every atom as its symbol with its
   // neighbours in parentheses ("=O" a double bond, "#N" a triple one, "*"
   // an outside bond), the atoms sorted.  COOH reads "C(*,=O,O) O(=C) O(C)".
   std::string describe(const LabelGroup& g)
   {
      std::vector<std::vector<std::string>> around(g.atoms.size());
      for (const GroupBond& b : g.bonds)
      {
         // An order other than 1, 2 or 3 shows as "?", which no expected text contains, so an
         // unresolved bond order fails the comparison.
         std::string prefix = b.order == 2 ? "=" : b.order == 3 ? "#" : b.order == 1 ? "" : "?";
         // Each bond is written at both of its ends, so a double bond between C and O shows as
         // "=O" at the C and "=C" at the O.
         around[b.begin].push_back(prefix + atomName(g, b.end));
         around[b.end].push_back(prefix + atomName(g, b.begin));
      }
      // An atom is listed once for each outside bond it takes: CH2 between two bonds reads
      // "C(*,*)".
      for (int a : g.attachments)
         around[a].push_back("*");
      std::vector<std::string> atoms;
      for (size_t k = 0; k < g.atoms.size(); k++)
      {
         // Plain character order puts "#" before "*", "*" before "=", and "=" before letters.
         // Expected texts must follow it: "C(#N,*)" but "C(*,=O,O)".
         std::sort(around[k].begin(), around[k].end());
         std::string s = atomName(g, (int)k) + "(";
         for (size_t i = 0; i < around[k].size(); i++)
            s += (i ? "," : "") + around[k][i];
         atoms.push_back(s + ")");
      }
      // Atoms that look alike stay as repeated entries, so CF3 has "F(C)" three times and a
      // missing atom still shows.
      std::sort(atoms.begin(), atoms.end());
      std::string out;
      for (const std::string& s : atoms)
         out += (out.empty() ? "" : " ") + s;
      return out;
   }

   // One label and its expected reading. The outside list holds the order of each bond that
   // reaches the label from the skeleton: {1} is one single bond, {1, 1} a label between two
   // bonds, {2} one double bond and {} a label standing alone.
   struct Case
   {
      const char* text;
      std::vector<int> outside;
      BondSide side;
      const char* expected;
      const char* rootSymbol;
   };

   // A fatal assertion in here leaves only this helper, so the remaining cases of that table are
   // skipped, but the calling test goes on.
   void checkCases(const std::vector<Case>& cases)
   {
      for (const Case& c : cases)
      {
         SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.outside.size()) + " outside bond(s)");
         LabelGroup g;
         ASSERT_TRUE(CondensedFormula::expand(c.text, c.outside, c.side, g));
         EXPECT_EQ(describe(g), c.expected);
         ASSERT_EQ(g.attachments.size(), c.outside.size());
         // A label without outside bonds has no first attachment to look at. Its root must still
         // be a valid index, since the symbol check below reads it in every case.
         if (!c.outside.empty())
         {
            EXPECT_EQ(g.attachments[0], g.root);
         }
         EXPECT_EQ(g.atoms[g.root].symbol, c.rootSymbol);
      }
   }
}

TEST(CondensedFormula, CondensedFormulasAndAbbreviations)
{
   // Six ring carbons, each with one double and one single ring bond; the root also has the
   // outside bond. The string has to outlive the table, because the Ph case keeps only a pointer
   // to its characters.
   const std::string phenyl = "C(*,=C,C) C(=C,C) C(=C,C) C(=C,C) C(=C,C) C(=C,C)";
   const std::vector<Case> cases = {
      {"CH3", {1}, BS_UNKNOWN, "C(*)", "C"},
      {"CF3", {1}, BS_LEFT, "C(*,F,F,F) F(C) F(C) F(C)", "C"},
      {"F3C", {1}, BS_RIGHT, "C(*,F,F,F) F(C) F(C) F(C)", "C"},
      {"COOH", {1}, BS_LEFT, "C(*,=O,O) O(=C) O(C)", "C"},
      {"HOOC", {1}, BS_RIGHT, "C(*,=O,O) O(=C) O(C)", "C"},
      {"CO2H", {1}, BS_UNKNOWN, "C(*,=O,O) O(=C) O(C)", "C"},
      {"CHO", {1}, BS_UNKNOWN, "C(*,=O) O(=C)", "C"},
      {"OCH3", {1}, BS_LEFT, "C(O) O(*,C)", "O"},
      {"H3CO", {1}, BS_RIGHT, "C(O) O(*,C)", "O"},
      // Written right to left but drawn on the right: H first still says so.
      {"H3CO", {1}, BS_LEFT, "C(O) O(*,C)", "O"},
      {"OC2H5", {1}, BS_LEFT, "C(C) C(C,O) O(*,C)", "O"},
      {"H5C2O", {1}, BS_RIGHT, "C(C) C(C,O) O(*,C)", "O"},
      {"C2H5", {1}, BS_UNKNOWN, "C(*,C) C(C)", "C"},
      {"H5C2", {1}, BS_RIGHT, "C(*,C) C(C)", "C"},
      {"CH2OH", {1}, BS_LEFT, "C(*,O) O(C)", "C"},
      {"COCH3", {1}, BS_LEFT, "C(*,=O,C) C(C) O(=C)", "C"},
      {"H3CHN", {1}, BS_RIGHT, "C(N) N(*,C)", "N"},
      {"CONH2", {1}, BS_LEFT, "C(*,=O,N) N(C) O(=C)", "C"},
      {"SO2NH2", {1}, BS_LEFT, "N(S) O(=S) O(=S) S(*,=O,=O,N)", "S"},
      {"SO3H", {1}, BS_LEFT, "O(=S) O(=S) O(S) S(*,=O,=O,O)", "S"},
      {"CH2CN", {1}, BS_LEFT, "C(#N,C) C(*,C) N(#C)", "C"},
      {"CCl3", {1}, BS_LEFT, "C(*,Cl,Cl,Cl) Cl(C) Cl(C) Cl(C)", "C"},
      {"NO2", {1}, BS_LEFT, "N+(*,=O,O-) O(=N+) O-(N+)", "N"},
      {"O2N", {1}, BS_RIGHT, "N+(*,=O,O-) O(=N+) O-(N+)", "N"},
      {"CN", {1}, BS_LEFT, "C(#N,*) N(#C)", "C"},
      {"NC", {1}, BS_RIGHT, "C(#N,*) N(#C)", "C"},
      {"N3", {1}, BS_LEFT, "N(*,=N+) N+(=N,=N-) N-(=N+)", "N"},
      {"NCO", {1}, BS_LEFT, "C(=N,=O) N(*,=C) O(=C)", "N"},
      // Charges and isotopes stay on their atom.
      {"NH3\\S1+", {1}, BS_LEFT, "N+(*)", "N"},
      {"CH3O\\S1-", {}, BS_UNKNOWN, "C(O-) O-(C)", "C"},
      {"\\S13CH3", {1}, BS_LEFT, "13C(*)", "C"},
      // A capital that is no element stays as a query atom; the rest counts.
      {"OM", {1}, BS_LEFT, "A(O) O(*,A)", "O"},
      {"X", {1}, BS_UNKNOWN, "A(*)", "A"},
      // Abbreviations alone and inside formulas.
      {"Me", {1}, BS_UNKNOWN, "C(*)", "C"},
      {"Et", {1}, BS_UNKNOWN, "C(*,C) C(C)", "C"},
      {"Pr", {1}, BS_UNKNOWN, "C(*,C) C(C) C(C,C)", "C"},
      {"iPr", {1}, BS_UNKNOWN, "C(*,C,C) C(C) C(C)", "C"},
      {"Bu", {1}, BS_UNKNOWN, "C(*,C) C(C) C(C,C) C(C,C)", "C"},
      {"tBu", {1}, BS_UNKNOWN, "C(*,C,C,C) C(C) C(C) C(C)", "C"},
      {"Ph", {1}, BS_UNKNOWN, phenyl.c_str(), "C"},
      {"Ac", {1}, BS_UNKNOWN, "C(*,=O,C) C(C) O(=C)", "C"},
      {"Ms", {1}, BS_UNKNOWN, "C(S) O(=S) O(=S) S(*,=O,=O,C)", "S"},
      {"Tf", {1}, BS_UNKNOWN, "C(F,F,F,S) F(C) F(C) F(C) O(=S) O(=S) S(*,=O,=O,C)", "S"},
      {"Boc", {1}, BS_UNKNOWN, "C(*,=O,O) C(C) C(C) C(C) C(C,C,C,O) O(=C) O(C,C)", "C"},
      {"OMe", {1}, BS_LEFT, "C(O) O(*,C)", "O"},
      {"MeO", {1}, BS_RIGHT, "C(O) O(*,C)", "O"},
      {"OEt", {1}, BS_LEFT, "C(C) C(C,O) O(*,C)", "O"},
      {"EtO", {1}, BS_RIGHT, "C(C) C(C,O) O(*,C)", "O"},
      {"CO2Me", {1}, BS_LEFT, "C(*,=O,O) C(O) O(=C) O(C,C)", "C"},
      {"EtO2C", {1}, BS_RIGHT, "C(*,=O,O) C(C) C(C,O) O(=C) O(C,C)", "C"},
      {"EtOOC", {1}, BS_RIGHT, "C(*,=O,O) C(C) C(C,O) O(=C) O(C,C)", "C"},
      {"NMe2", {1}, BS_LEFT, "C(N) C(N) N(*,C,C)", "N"},
      // A label between two bonds: the second bond goes to the last atom
      // that has room.
      {"CH2", {1, 1}, BS_UNKNOWN, "C(*,*)", "C"},
      {"CONH", {1, 1}, BS_UNKNOWN, "C(*,=O,N) N(*,C) O(=C)", "C"},
      {"COO", {1, 1}, BS_UNKNOWN, "C(*,=O,O) O(*,C) O(=C)", "C"},
      {"SO2", {1, 1}, BS_UNKNOWN, "O(=S) O(=S) S(*,*,=O,=O)", "S"},
      // A double bond from outside.
      {"CH2", {2}, BS_UNKNOWN, "C(*)", "C"},
   };
   checkCases(cases);
}

// The expected texts tell hanging groups from chained ones. C(CH3)3 gives one carbon with three
// carbon neighbours, while CH2(CH2)2CH3 gives a row of four: the two repeated units each read
// "C(C,C)" between the two ends. A lone O in parentheses reads as a double-bonded oxygen, so
// C(O)OH and C(=O)OH share one picture.
TEST(CondensedFormula, ParenthesisedGroups)
{
   // A part in parentheses with a count is written that many times: a
   // one-bond group hangs on the atom before it, a two-bond one chains.
   const std::vector<Case> cases = {
      {"C(CH3)3", {1}, BS_LEFT, "C(*,C,C,C) C(C) C(C) C(C)", "C"},
      {"(CH3)3C", {1}, BS_RIGHT, "C(*,C,C,C) C(C) C(C) C(C)", "C"},
      {"CH(CH3)2", {1}, BS_LEFT, "C(*,C,C) C(C) C(C)", "C"},
      {"N(CH3)2", {1}, BS_LEFT, "C(N) C(N) N(*,C,C)", "N"},
      {"C(CH3)2OH", {1}, BS_LEFT, "C(*,C,C,O) C(C) C(C) O(C)", "C"},
      {"CH(CH2CH3)2", {1}, BS_LEFT, "C(*,C,C) C(C) C(C) C(C,C) C(C,C)", "C"},
      {"C(O)OH", {1}, BS_LEFT, "C(*,=O,O) O(=C) O(C)", "C"},
      {"C(=O)OH", {1}, BS_LEFT, "C(*,=O,O) O(=C) O(C)", "C"},
      {"C(=O)CH3", {1}, BS_LEFT, "C(*,=O,C) C(C) O(=C)", "C"},
      {"C(=O)NH2", {1}, BS_LEFT, "C(*,=O,N) N(C) O(=C)", "C"},
      {"CH=CH2", {1}, BS_LEFT, "C(*,=C) C(=C)", "C"},
      {"CH2CH3", {1}, BS_LEFT, "C(*,C) C(C)", "C"},
      {"(CH2)2OH", {1}, BS_LEFT, "C(*,C) C(C,O) O(C)", "C"},
      {"CH2(CH2)2CH3", {1}, BS_LEFT, "C(*,C) C(C) C(C,C) C(C,C)", "C"},
      {"CO(OMe)", {1}, BS_LEFT, "C(*,=O,O) C(O) O(=C) O(C,C)", "C"},
      {"N(CH2CH3)2", {1}, BS_LEFT, "C(C) C(C) C(C,N) C(C,N) N(*,C,C)", "N"},
      {"Si(CH3)3", {1}, BS_LEFT, "C(Si) C(Si) C(Si) Si(*,C,C,C)", "Si"},
      // Between two bonds: (CH2)3 is a chain of three.
      {"(CH2)3", {1, 1}, BS_UNKNOWN, "C(*,C) C(*,C) C(C,C)", "C"},
      // A letter counts repeats the label does not state: read once.
      {"(CH2)n", {1, 1}, BS_UNKNOWN, "C(*,*)", "C"},
      {"(CH2)m", {1}, BS_LEFT, "C(*)", "C"},
   };
   checkCases(cases);
}

TEST(CondensedFormula, ChainsOfSeveralUnits)
{
   // Where units join, the outside bond stays on the first one. Tf alone has its "*" on the S, but
   // in OTf the O has it and the S lists that O as a neighbour instead. In OCH2O the two outside
   // bonds go to the two oxygens, not both to the root.
   const std::vector<Case> cases = {
      {"CH2CH2OH", {1}, BS_LEFT, "C(*,C) C(C,O) O(C)", "C"},
      {"(CH2)3NMe2", {1}, BS_LEFT, "C(*,C) C(C,C) C(C,N) C(N) C(N) N(C,C,C)", "C"},
      {"OCH2O", {1, 1}, BS_UNKNOWN, "C(O,O) O(*,C) O(*,C)", "O"},
      {"SO2NHMe", {1}, BS_LEFT, "C(N) N(C,S) O(=S) O(=S) S(*,=O,=O,N)", "S"},
      {"CO2CH2CH3", {1}, BS_LEFT, "C(*,=O,O) C(C) C(C,O) O(=C) O(C,C)", "C"},
      {"CO2tBu", {1}, BS_LEFT, "C(*,=O,O) C(C) C(C) C(C) C(C,C,C,O) O(=C) O(C,C)", "C"},
      {"NHBoc", {1}, BS_LEFT, "C(=O,N,O) C(C) C(C) C(C) C(C,C,C,O) N(*,C) O(=C) O(C,C)", "N"},
      {"OTf", {1}, BS_LEFT, "C(F,F,F,S) F(C) F(C) F(C) O(*,S) O(=S) O(=S) S(=O,=O,C,O)", "O"},
      {"SO2Me", {1}, BS_LEFT, "C(S) O(=S) O(=S) S(*,=O,=O,C)", "S"},
      {"SCN", {1}, BS_LEFT, "C(#N,S) N(#C) S(*,C)", "S"},
      {"NO", {1}, BS_LEFT, "N(*,=O) O(=N)", "N"},
      {"OMOM", {1}, BS_LEFT, "C(O) C(O,O) O(*,C) O(C,C)", "O"},
      {"OTBS", {1}, BS_LEFT, "C(C) C(C) C(C) C(C,C,C,Si) C(Si) C(Si) O(*,Si) Si(C,C,C,O)", "O"},
   };
   checkCases(cases);
}

// Only the direction flag is compared here. The text can outweigh the side: F3C is reversed even
// with BS_LEFT, and CF3 is not reversed even with BS_RIGHT.
TEST(CondensedFormula, RightToLeftReadingsAreFlagged)
{
   struct Row
   {
      const char* text;
      BondSide side;
      bool reversed;
   };
   const std::vector<Row> rows = {{"H3CO", BS_RIGHT, true},  {"HOOC", BS_UNKNOWN, true}, {"F3C", BS_LEFT, true},
                                  {"OCH3", BS_LEFT, false},  {"CF3", BS_RIGHT, false},   {"COOH", BS_RIGHT, false},
                                  {"MeO", BS_UNKNOWN, true}, {"O2N", BS_RIGHT, true}};
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.text);
      LabelGroup g;
      ASSERT_TRUE(CondensedFormula::expand(r.text, {1}, r.side, g));
      EXPECT_EQ(g.reversed, r.reversed);
   }
}

TEST(CondensedFormula, UnreadableMalformedAndOverfullLabelsFail)
{
   struct Row
   {
      const char* text;
      std::vector<int> outside;
   };
   // Several rows are well formed but ask for more bonds than an atom has room for. OH cannot take
   // a double bond, since the hydrogen uses one of the two places on the O, and CH3 has one place
   // left, so {1, 1} fails. The last row fails on an outside bond of order 0.
   const std::vector<Row> rows = {
      {"?", {1}},          {"C?", {1}},      {"", {1}},    {"Xy", {1}},
      // Parentheses that do not pair, hold nothing or count nothing, and a
      // "=" on nothing, on a hydrogen or on an atom without room.
      {"C(CH3", {1}},      {"CH3)", {1}},    {"C()", {1}}, {"C(CH3)0", {1}}, {"C(=)", {1}},
      {"C(=H)", {1}},      {"C==O", {1}},    {"=CH3", {1}}, {"CH3(=O)", {1}}, {"C(=O)(=O)=O", {1}},
      {"OH", {2}},         {"CH3", {1, 1}},  {"F3", {1}},  {"NO2", {2}},     {"H2", {1}},
      {"CH3", {4}},        {"C\\S1-H3", {1}}, {"+", {1}},  {"CH3", {1, 0}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.text);
      LabelGroup g;
      // The group starts with three leftover atoms, so the check for an empty one proves that a
      // failed expansion clears what the caller passed in.
      g.atoms.resize(3);
      EXPECT_FALSE(CondensedFormula::expand(r.text, r.outside, BS_UNKNOWN, g));
      EXPECT_TRUE(g.atoms.empty());
   }
}

TEST(CondensedFormula, EveryAbbreviationExpandsWithoutUnexplainedValence)
{
   // Each group, bonded once, must account for every bond of its atoms:
   // a table entry with a slip would leave radicals or overfull atoms.
   std::vector<std::string> names;
   // Entries that also stand for a whole label are left out; the remaining names are expanded
   // below as abbreviations with one outside bond.
   for (const auto& entry : Abbreviations::table())
      if (Abbreviations::wholeLabel(entry.first) == nullptr)
         names.push_back(entry.first);
   // The loop below tests only what the table holds, so a dropped entry would go unnoticed there;
   // this list makes it fail by name.
   for (const char* listed : {"Boc", "Cbz", "Fmoc", "TBS", "TBDMS", "TIPS", "TMS", "Bz", "Piv", "Tr", "PMB", "MOM",
                              "THP", "Ac", "Tf", "Ts", "Ms", "Ns"})
      EXPECT_NE(std::find(names.begin(), names.end(), listed), names.end()) << listed;
   for (const std::string& name : names)
   {
      SCOPED_TRACE(name);
      EXPECT_TRUE(Abbreviations::isAbbreviation(name));
      LabelGroup g;
      ASSERT_TRUE(CondensedFormula::expand(name, {1}, BS_UNKNOWN, g));
      ASSERT_FALSE(g.atoms.empty());
      // Sums the bond orders at each atom, so a double bond counts two at both ends.
      std::vector<int> used(g.atoms.size(), 0);
      for (const GroupBond& b : g.bonds)
      {
         // These have to be fatal, because the indices are used to address the sums right after.
         ASSERT_LT(b.begin, (int)g.atoms.size());
         ASSERT_LT(b.end, (int)g.atoms.size());
         used[b.begin] += b.order;
         used[b.end] += b.order;
      }
      // The outside single bond is not among the group's own bonds, so it is added to the root by
      // hand.
      used[g.root] += 1;
      for (size_t k = 0; k < g.atoms.size(); k++)
      {
         const std::string& s = g.atoms[k].symbol;
         // The highest bond sum allowed for each element. Hydrogens are not in the sums, so lower
         // values are fine. N gets 4 for the charged N of a nitro group: 2 for =O, 1 for O- and 1
         // for its neighbour. An element not listed gives -1 and stops the test, so a new one in
         // the table needs a value here.
         int valence = s == "C" || s == "Si" ? 4 : s == "O" ? 2 : s == "F" || s == "Cl" ? 1 : s == "S" ? 6
                       : s == "N" ? 4 : -1;
         ASSERT_NE(valence, -1) << s;
         EXPECT_LE(used[k], valence) << s << " atom " << k;
      }
      // Ring closures are recorded as rings.
      bool cyclic = g.bonds.size() >= g.atoms.size();
      // A connected group without rings has one bond fewer than atoms; as many bonds as atoms
      // means a ring. Ph has six of each, so its ring list must not be empty.
      EXPECT_EQ(cyclic, !g.rings.empty());
   }
   // CH3 is read as a formula and is no table entry, and Me is an abbreviation but no element.
   EXPECT_FALSE(Abbreviations::isAbbreviation("CH3"));
   EXPECT_TRUE(Elements::isElement("Cl"));
   EXPECT_FALSE(Elements::isElement("Me"));
}
