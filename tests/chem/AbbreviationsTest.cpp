// A user's abbreviation dictionary: its plain format, its errors, and how a
// scope puts it before the built-in table on its own thread only.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "chem/Abbreviations.h"
#include "chem/CondensedFormula.h"
#include "core/Exception.h"

using namespace zelka;

namespace
{
   // Atoms of the group a label expands to, root first: "C O C" for OMOM.
   std::string atomsOf(const std::string& label)
   {
      LabelGroup g;
      if (!CondensedFormula::expand(label, {1}, BS_LEFT, g))
         return "(none)";
      std::string out = g.atoms[g.root].symbol;
      for (size_t k = 0; k < g.atoms.size(); k++)
         if ((int)k != g.root)
            out += " " + g.atoms[k].symbol;
      return out;
   }
}

TEST(AbbreviationDictionary, AddsAndOverridesEntriesWhileInScope)
{
   AbbreviationDictionary mine;
   mine.read("# my groups\n"
             "\n"
             "Me   CC      # ethyl, to win over the built-in methyl\n"
             "Dmb  CC1=CC=C(OC)C=C1OC\n"
             "CN   N=C\n"
             "Pfp\t[13CH2]C(F)(F)F\r\n");
   EXPECT_EQ(mine.size(), 4u);
   const LabelGroup* pfp = mine.find("Pfp");
   ASSERT_NE(pfp, nullptr);
   EXPECT_EQ(pfp->atoms[0].isotope, 13);
   EXPECT_EQ(pfp->atoms[0].hydrogens, 2);

   EXPECT_EQ(atomsOf("OMe"), "O C");
   EXPECT_FALSE(Abbreviations::isAbbreviation("Dmb"));
   {
      AbbreviationScope scope(&mine);
      EXPECT_EQ(atomsOf("OMe"), "O C C");
      EXPECT_TRUE(Abbreviations::isAbbreviation("Dmb"));
      EXPECT_EQ(atomsOf("ODmb"), "O C C C C C O C C C O C");
      // A user entry named like a whole label replaces it.
      EXPECT_EQ(atomsOf("CN"), "N C");
      // The built-in entries the user did not name stay.
      EXPECT_EQ(atomsOf("OEt"), "O C C");
      {
         AbbreviationScope none(nullptr);
         EXPECT_EQ(atomsOf("OMe"), "O C");
      }
      EXPECT_EQ(atomsOf("OMe"), "O C C");
   }
   EXPECT_EQ(atomsOf("OMe"), "O C");
   EXPECT_EQ(atomsOf("CN"), "C N");
}

TEST(AbbreviationDictionary, ABadLineNamesItselfAndChangesNothing)
{
   const char* bad[] = {
      "Me CC\nXy\n",             // no SMILES
      "Me CC\nXy C C\n",         // three words
      "Me CC\n1x C\n",           // name not starting with a letter
      "Me CC\nX-y C\n",          // name with a sign
      "Me CC\nXy C1CC\n",        // ring left open
      "Me CC\nXy C(C\n",         // branch left open
      "Me CC\nXy c1ccccc1\n",    // aromatic atoms are not read
      "Me CC\nXy [Xx]\n",        // no element
      "Me CC\nXy C%10CC%10\n",   // two-digit ring closures are not read
   };
   for (const char* text : bad)
   {
      SCOPED_TRACE(text);
      AbbreviationDictionary d;
      d.add("Keep", "CO");
      try
      {
         d.read(text);
         ADD_FAILURE() << "accepted";
      }
      catch (const LogicException& e)
      {
         EXPECT_NE(std::string(e.what()).find("Abbreviations line 2"), std::string::npos) << e.what();
      }
      EXPECT_EQ(d.size(), 1u);
      EXPECT_NE(d.find("Keep"), nullptr);
      EXPECT_EQ(d.find("Me"), nullptr);
   }
}

TEST(AbbreviationDictionary, AScopeHoldsOnItsOwnThreadOnly)
{
   AbbreviationDictionary mine;
   mine.add("Me", "CC");
   AbbreviationScope scope(&mine);
   std::string elsewhere;
   std::thread other([&] { elsewhere = atomsOf("OMe"); });
   other.join();
   EXPECT_EQ(elsewhere, "O C");
   EXPECT_EQ(atomsOf("OMe"), "O C C");
}
