// The V3000 writer: whole-file example, atom texts, bond flags, structure.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "api/SessionManager.h"
#include "io/Output.h"
#include "chem/Molecule.h"
#include "molfile/MolfileSaver.h"

using namespace zelka;

namespace
{
   // No session: the writer reads nothing but the molecule.
   class Molfile : public ::testing::Test
   {
   protected:
      // Uses the saver's default mode. The text must end in a newline and hold no carriage return,
      // and since getline gives no extra entry for that last newline, the size of the result is
      // the exact number of lines in the file.
      std::vector<std::string> write(const Molecule& mol)
      {
         std::string text;
         ArrayOutput out(text);
         MolfileSaver(out).saveMolecule(mol);
         EXPECT_FALSE(text.empty());
         EXPECT_EQ(text.back(), '\n');
         EXPECT_EQ(text.find('\r'), std::string::npos);
         std::vector<std::string> lines;
         std::istringstream in(text);
         for (std::string l; std::getline(in, l);)
            lines.push_back(l);
         return lines;
      }

      // Attaches a label of the given atoms to v.
      Label& label(Molecule& mol, Vertex v, std::vector<Atom> atoms, Rectangle rect = Rectangle(0, 0, 2, 2))
      {
         mol.getLabels().push_back(Label());
         Label& l = mol.getLabels().back();
         l.superatom.atoms = atoms;
         l.rect = rect;
         // The map keeps a pointer to the label inside the molecule's own list, so the label has
         // to be in that list first; a pointer to a local one would dangle once this helper
         // returns.
         mol.getMappedLabels()[v] = &l;
         return l;
      }

      static Atom atom(const char* sym, int count = 0, int charge = 0, int isotope = 0)
      {
         Atom a;
         a.label[0] = sym[0];
         // A one-letter symbol copies its terminator here, and an empty symbol stops before
         // reading past its own.
         a.label[1] = sym[0] ? sym[1] : 0;
         a.count = count;
         a.charge = charge;
         a.isotope = isotope;
         return a;
      }
   };
}

TEST_F(Molfile, WholeFileOfTheTwoAtomExample)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex c = s.addVertex(Vec2d(10, 20));
   Vertex o = s.addVertex(Vec2d(33, 19));
   s.addBond(c, o, BT_SINGLE);
   // The label, not the vertex, places the oxygen: its centre is 30 + 8/2 = 34 and 15 + 10/2 = 20,
   // which over the bond length of 20 gives 1.7 and, with y turned upwards, -1.0. The vertex at
   // (33, 19) would have given 1.65 and -0.95.
   label(mol, o, {atom("O")}, Rectangle(30, 15, 8, 10));
   mol.setBondLength(20.0);

   std::vector<std::string> lines = write(mol);
   ASSERT_EQ(lines.size(), 15u);
   EXPECT_EQ(lines[0], "");
   // In a molfile header these ten digits are the date and time, so only their shape can be
   // compared.
   EXPECT_TRUE(std::regex_match(lines[1], std::regex("  -ZELKA- [0-9]{10}2D")));
   EXPECT_EQ(lines[2], "");
   const std::vector<std::string> rest = {
      "  0  0  0  0  0  0  0  0  0  0  0 V3000",
      "M  V30 BEGIN CTAB",
      "M  V30 COUNTS 2 1 0 0 0",
      "M  V30 BEGIN ATOM",
      "M  V30 1 C 0.500000 -1.000000 0 0",
      "M  V30 2 O 1.700000 -1.000000 0 0",
      "M  V30 END ATOM",
      "M  V30 BEGIN BOND",
      "M  V30 1 1 1 2",
      "M  V30 END BOND",
      "M  V30 END CTAB",
      "M  END",
   };
   EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), rest);
}

TEST_F(Molfile, EmptyMoleculeWithoutBondLengthUsesPixels)
{
   Molecule empty;
   std::vector<std::string> lines = write(empty);
   // Three header lines, the V3000 line and the table itself; the count leaves three lines between
   // END ATOM and M  END, which the checks below don't read.
   ASSERT_EQ(lines.size(), 12u);
   EXPECT_EQ(lines[5], "M  V30 COUNTS 0 0 0 0 0");
   EXPECT_EQ(lines[6], "M  V30 BEGIN ATOM");
   EXPECT_EQ(lines[7], "M  V30 END ATOM");
   EXPECT_EQ(lines[11], "M  END");

   // Unmeasured, zero, negative or meaningless bond lengths all keep the
   // pixel coordinates.
   for (double length : {0.0, -4.0, std::nan("")})
   {
      SCOPED_TRACE(length);
      Molecule mol;
      mol.getSkeleton().addVertex(Vec2d(12, 7));
      mol.setBondLength(length);
      EXPECT_EQ(write(mol)[7], "M  V30 1 C 12.000000 -7.000000 0 0");
   }
}

TEST_F(Molfile, AtomTexts)
{
   struct Row { const char* name; std::vector<Atom> atoms; std::string expected; };
   // A lone atom has its charge and isotope written as CHG and MASS fields. In a group they go
   // into the text after \S, the isotope before its element and the charge after its count. For
   // the bare label R the charge field holds the R-group number, so it never becomes CHG; Rb shows
   // that the second letter has to be looked at too.
   const std::vector<Row> rows = {
      {"cation", {atom("N", 0, 1)}, "M  V30 1 N 1.000000 -1.000000 0 0 CHG=1"},
      {"anion", {atom("N", 0, -1)}, "M  V30 1 N 1.000000 -1.000000 0 0 CHG=-1"},
      {"isotope single", {atom("C", 0, 0, 13)}, "M  V30 1 C 1.000000 -1.000000 0 0 MASS=13"},
      {"two letters", {atom("Cl")}, "M  V30 1 Cl 1.000000 -1.000000 0 0"},
      {"methyl", {atom("C"), atom("H", 3)}, "M  V30 1 CH3 1.000000 -1.000000 0 0"},
      {"methoxide", {atom("C"), atom("H", 3), atom("O", 0, -1)}, "M  V30 1 CH3O\\S1- 1.000000 -1.000000 0 0"},
      {"isotope in group", {atom("C", 0, 0, 13), atom("H", 3)}, "M  V30 1 \\S13CH3 1.000000 -1.000000 0 0"},
      {"count one is not written", {atom("C"), atom("H", 1)}, "M  V30 1 CH 1.000000 -1.000000 0 0"},
      {"R-group alone", {atom("R", 0, 2)}, "M  V30 1 R 1.000000 -1.000000 0 0"},
      {"element spelt with an R keeps its charge", {atom("Rb", 0, 1)}, "M  V30 1 Rb 1.000000 -1.000000 0 0 CHG=1"},
      {"R-group in group", {atom("C"), atom("R", 0, 2)}, "M  V30 1 CR\\S2 1.000000 -1.000000 0 0"},
      {"positive in group", {atom("N"), atom("H", 4, 1)}, "M  V30 1 NH4\\S1+ 1.000000 -1.000000 0 0"},
      {"empty atom list", {}, "M  V30 1  1.000000 -1.000000 0 0"},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Molecule mol;
      Vertex v = mol.getSkeleton().addVertex(Vec2d(50, 50));
      // The label is centred at (1, 1), far from the vertex at (50, 50), so each row also shows
      // which of the two gave the position.
      label(mol, v, r.atoms, Rectangle(0, 0, 2, 2));
      EXPECT_EQ(write(mol)[7], r.expected);
   }
}

TEST_F(Molfile, LabelCentreTruncatesAndTwoLineLabelsUseTheVertex)
{
   Molecule mol;
   Vertex a = mol.getSkeleton().addVertex(Vec2d(99, 99));
   Vertex b = mol.getSkeleton().addVertex(Vec2d(40, 8));
   // Integer halves: 10 + 7/2 = 13 and 4 + 5/2 = 6, not 13.5 and 6.5.
   label(mol, a, {atom("O")}, Rectangle(10, 4, 7, 5));
   Label& two = label(mol, b, {atom("N"), atom("H")}, Rectangle(0, 0, 9, 20));
   // Setting a second baseline makes this a two-line label. Its box centre would be (4, 10), but
   // the vertex (40, 8) is written.
   two.secondBaseline = 18;
   std::vector<std::string> lines = write(mol);
   EXPECT_EQ(lines[7], "M  V30 1 O 13.000000 -6.000000 0 0");
   EXPECT_EQ(lines[8], "M  V30 2 NH 40.000000 -8.000000 0 0");
}

TEST_F(Molfile, BondOrdersAndWedges)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   std::vector<Vertex> v;
   for (int i = 0; i < 7; i++)
      v.push_back(s.addVertex(Vec2d(10 * i, 0)));
   s.addBond(v[0], v[1], BT_DOUBLE);
   s.addBond(v[1], v[2], BT_TRIPLE);
   s.addBond(v[2], v[3], BT_AROMATIC);
   s.addBond(v[2], v[4], BT_SINGLE_DOWN);
   // Drawn from the higher index to the lower on purpose: the ends must come out as 6 5, since a
   // wedge starts at its first atom and sorting the ends would turn it round.
   s.addBond(v[5], v[4], BT_SINGLE_UP);
   // A wavy line: a single bond of unknown stereo.
   s.addBond(v[5], v[6], BT_SINGLE_EITHER);
   std::vector<std::string> lines = write(mol);
   const std::vector<std::string> bonds(lines.begin() + 16, lines.begin() + 22);
   EXPECT_EQ(bonds, (std::vector<std::string>{"M  V30 1 2 1 2", "M  V30 2 3 2 3", "M  V30 3 4 3 4",
                                              "M  V30 4 1 3 5 CFG=3", "M  V30 5 1 6 5 CFG=1",
                                              "M  V30 6 1 6 7 CFG=2"}));
}

TEST_F(Molfile, NeedsNoSession)
{
   // The whole file, scaled by the molecule's own bond length, on a thread
   // that has no session at all.
   ASSERT_EQ(SessionManager::current(), nullptr);
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex a = s.addVertex(Vec2d(0, 0));
   Vertex b = s.addVertex(Vec2d(30, 40));
   s.addBond(a, b, BT_DOUBLE);
   mol.setBondLength(50.0);
   // The molecule has no labels, so every mode has to give the same atom and bond lines.
   for (LabelMode mode : {LM_TEXT, LM_EXPAND, LM_SGROUPS})
   {
      SCOPED_TRACE(labelModeName(mode));
      std::string text;
      ArrayOutput out(text);
      MolfileSaver(out, mode).saveMolecule(mol);
      // 30/50 and 40/50. The newline in the searched text makes sure that no further field
      // follows.
      EXPECT_NE(text.find("M  V30 2 C 0.600000 -0.800000 0 0\n"), std::string::npos);
      EXPECT_NE(text.find("M  V30 1 2 1 2\n"), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - 7), "M  END\n");
   }
}

TEST_F(Molfile, FlatMoleculeFieldsNumbersAndSgroups)
{
   // Indexes are written from 1; each field only when it says something;
   // an S-group name that is not plain is quoted, its quotes doubled.
   FlatMolecule flat;
   FlatAtom n;
   n.symbol = "N";
   // Flat coordinates are written as they stand: y stays -2 here, whereas saveMolecule turns the
   // sign of a molecule's y.
   n.pos = Vec2d(1.5, -2);
   n.charge = 1;
   n.isotope = 15;
   FlatAtom r;
   r.symbol = "R#";
   r.rgroup = 2;
   FlatAtom a;
   a.symbol = "A";
   a.pos = Vec2d(-0.25, 3);
   // A negative isotope says nothing, so no MASS field is expected for this atom.
   a.isotope = -1;
   flat.atoms = {n, r, a};
   // The fields are first atom, second atom, order and CFG value, with atoms counted from 0; {2,
   // 1, 1, 1} becomes "2 1 3 2 CFG=1". A CFG value of 0 is left out.
   flat.bonds = {FlatBond{0, 1, 2, 0}, FlatBond{2, 1, 1, 1}, FlatBond{0, 2, 1, 3}, FlatBond{1, 2, 2, 2}};
   // Atoms, crossing bonds and name. Each written list starts with its length, so atoms {1, 2}
   // become (2 2 3); an empty bond list drops XBONDS altogether.
   flat.superatoms = {FlatSgroup{{1, 2}, {0, 2}, "C(=O)\"X\""}, FlatSgroup{{0}, {}, "NH4+"}};
   std::string text;
   ArrayOutput out(text);
   MolfileSaver(out).saveFlat(flat);
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string l; std::getline(in, l);)
      lines.push_back(l);
   const std::vector<std::string> ctab = {
      "M  V30 BEGIN CTAB",
      "M  V30 COUNTS 3 4 2 0 0",
      "M  V30 BEGIN ATOM",
      "M  V30 1 N 1.500000 -2.000000 0 0 CHG=1 MASS=15",
      "M  V30 2 R# 0.000000 0.000000 0 0 RGROUPS=(1 2)",
      "M  V30 3 A -0.250000 3.000000 0 0",
      "M  V30 END ATOM",
      "M  V30 BEGIN BOND",
      "M  V30 1 2 1 2",
      "M  V30 2 1 3 2 CFG=1",
      "M  V30 3 1 1 3 CFG=3",
      "M  V30 4 2 2 3 CFG=2",
      "M  V30 END BOND",
      "M  V30 BEGIN SGROUP",
      "M  V30 1 SUP 0 ATOMS=(2 2 3) XBONDS=(2 1 3) LABEL=\"C(=O)\"\"X\"\"\"",
      "M  V30 2 SUP 0 ATOMS=(1 1) LABEL=NH4+",
      "M  V30 END SGROUP",
      "M  V30 END CTAB",
      "M  END",
   };
   ASSERT_EQ(lines.size(), 4 + ctab.size());
   EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), ctab);
}

TEST_F(Molfile, LongAtomLinesAreContinuedUnlessKeptWhole)
{
   // The text mode keeps its atom lines whole, as it always wrote them;
   // otherwise a line past 80 characters goes on in the next after a "-".
   FlatMolecule flat;
   flat.atoms.resize(1);
   flat.atoms[0].symbol = std::string(70, 'C');
   // 2 + 70 + 22 = 94 characters, 101 with the "M  V30 " prefix, so the line is over the limit.
   const std::string body = "1 " + flat.atoms[0].symbol + " 0.000000 0.000000 0 0";
   for (bool whole : {true, false})
   {
      SCOPED_TRACE(whole ? "whole" : "continued");
      flat.wholeAtomLines = whole;
      std::string text;
      ArrayOutput out(text);
      MolfileSaver(out).saveFlat(flat);
      // 18 is the length of the searched text with its newline, so reading starts at the first
      // atom line.
      std::istringstream in(text.substr(text.find("M  V30 BEGIN ATOM\n") + 18));
      std::vector<std::string> atomLines;
      for (std::string l; std::getline(in, l) && l != "M  V30 END ATOM";)
         atomLines.push_back(l);
      if (whole)
      {
         EXPECT_EQ(atomLines, std::vector<std::string>{"M  V30 " + body});
         continue;
      }
      ASSERT_EQ(atomLines.size(), 2u);
      EXPECT_EQ(atomLines[0].size(), 80u);
      EXPECT_EQ(atomLines[0].back(), '-');
      // The first line holds the 7-character prefix, 72 characters of the body and the "-"; the
      // other 22 follow a prefix of their own. Joined without prefixes and dash they must give the
      // body back unchanged, its spaces included.
      EXPECT_EQ(atomLines[0].substr(7, 72) + atomLines[1].substr(7), body);
   }
   // The text mode's flattening asks for whole lines.
   Molecule mol;
   Vertex v = mol.getSkeleton().addVertex(Vec2d(4, 4));
   // Forty times "C2" is 80 characters of symbol alone, so this line would be split if the
   // flattening did not ask for whole lines.
   label(mol, v, std::vector<Atom>(40, atom("C", 2)));
   std::string spelled;
   for (int i = 0; i < 40; i++)
      spelled += "C2";
   EXPECT_EQ(write(mol)[7], "M  V30 1 " + spelled + " 1.000000 -1.000000 0 0");
}
