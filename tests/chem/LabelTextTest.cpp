// The text mode's spelling of labels and its reading back into atoms.
#include <gtest/gtest.h>

#include "chem/LabelText.h"

using namespace zelka;

TEST(LabelText, TextSpellingReadsBackIntoAtoms)
{
   const char* texts[] = {"CH3", "CH3O\\S1-", "\\S13CH3", "NH4\\S1+", "CR\\S2", "COOH", "H3CO", "SO2NH2", "Et",
                          "OMe", "NO\\S2-", "C(CH3)3", "C(=O)OH", "(CH2)2OH", "(CH2)n"};
   for (const char* text : texts)
   {
      SCOPED_TRACE(text);
      EXPECT_EQ(LabelText::spell(LabelText::parse(text)), text);
   }
   Superatom sa = LabelText::parse("CH3O\\S1-");
   ASSERT_EQ(sa.atoms.size(), 3u);
   EXPECT_EQ(sa.atoms[1].label[0], 'H');
   EXPECT_EQ(sa.atoms[1].count, 3);
   EXPECT_EQ(sa.atoms[2].charge, -1);
   EXPECT_EQ(LabelText::parse("\\S13CH3").atoms[0].isotope, 13);
   EXPECT_EQ(LabelText::parse("CR\\S2").atoms[1].charge, 2);
   EXPECT_EQ(LabelText::display(sa), "CH3O-");
   EXPECT_EQ(LabelText::display(LabelText::parse("\\S13CH3")), "13CH3");
   EXPECT_EQ(LabelText::display(LabelText::parse("NO\\S2-")), "NO2-");

   // A letter after a bracket counts its repeats: it stays on the bracket.
   const Superatom repeat = LabelText::parse("(CH2)n");
   ASSERT_EQ(repeat.atoms.size(), 4u);
   EXPECT_EQ(repeat.atoms[3].label[0], ')');
   EXPECT_EQ(repeat.atoms[3].label[1], 'n');
   EXPECT_EQ(LabelText::display(repeat), "(CH2)n");

   Superatom bad = LabelText::parse("C$H");
   ASSERT_EQ(bad.atoms.size(), 1u);
   EXPECT_EQ(bad.atoms[0].label[0], '?');
}

// Primes name a variable apart from the plain R: they stay on the R after
// its number, spelled even when the R stands alone (R1' is no R').
TEST(LabelText, PrimedVariablesKeepTheirPrimes)
{
   struct Case
   {
      const char* text;
      size_t atoms;
      int primes;    // of the last atom
      int number;    // its R-group number
      const char* display;
   };
   const Case cases[] = {
      {"R'", 1, 1, 0, "R'"},
      {"R''", 1, 2, 0, "R''"},
      {"R\\S1'", 1, 1, 1, "R1'"},
      {"R\\S12''", 1, 2, 12, "R12''"},
      {"OR'", 2, 1, 0, "OR'"},
      {"NHR\\S2'", 3, 1, 2, "NHR2'"},
      {"R", 1, 0, 0, "R"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      const Superatom sa = LabelText::parse(c.text);
      ASSERT_EQ(sa.atoms.size(), c.atoms);
      EXPECT_EQ(sa.atoms.back().label[0], 'R');
      EXPECT_EQ(sa.atoms.back().primes, c.primes);
      EXPECT_EQ(sa.atoms.back().charge, c.number);
      EXPECT_EQ(LabelText::spell(sa), c.text);
      EXPECT_EQ(LabelText::display(sa), c.display);
   }
   // A prime with nothing before it is no label.
   EXPECT_EQ(LabelText::parse("'R").atoms[0].label[0], '?');
}
