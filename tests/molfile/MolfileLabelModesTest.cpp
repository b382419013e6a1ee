// The molfile writer's label modes: text stays the default spelling,
// expand writes the labels' atoms and bonds, sgroups adds superatom groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/Output.h"
#include "chem/Elements.h"
#include "chem/LabelText.h"
#include "chem/Molecule.h"
#include "molfile/LabelMode.h"
#include "molfile/MolfileSaver.h"

using namespace zelka;

namespace
{
   class LabelModes : public ::testing::Test
   {
   protected:
      // The molfile of `mol` drawn at 20 pixels a bond, in the named mode
      // (null: the writer's default).
      static std::string text(Molecule& mol, const char* mode)
      {
         mol.setBondLength(20.0);
         std::string out;
         ArrayOutput o(out);
         if (mode == nullptr)
            MolfileSaver(o).saveMolecule(mol);
         else
            MolfileSaver(o, parseLabelMode(mode)).saveMolecule(mol);
         return out;
      }

      static std::vector<std::string> lines(const std::string& text)
      {
         std::vector<std::string> result;
         std::istringstream in(text);
         for (std::string l; std::getline(in, l);)
            result.push_back(l);
         return result;
      }

      // The V3000 bodies of one block ("ATOM", "BOND", "SGROUP"), with
      // continued lines joined.
      static std::vector<std::string> block(const std::string& text, const std::string& name)
      {
         std::vector<std::string> bodies;
         bool inside = false;
         std::string pending;
         for (const std::string& l : lines(text))
         {
            if (l == "M  V30 BEGIN " + name)
               inside = true;
            else if (l == "M  V30 END " + name)
               inside = false;
            else if (inside)
            {
               std::string body = l.substr(7);
               if (!body.empty() && body.back() == '-')
                  pending += body.substr(0, body.size() - 1);
               else
               {
                  bodies.push_back(pending + body);
                  pending.clear();
               }
            }
         }
         return bodies;
      }

      static Atom atom(const char* sym, int count = 0, int charge = 0, int isotope = 0)
      {
         Atom a;
         a.label[0] = sym[0];
         a.label[1] = sym[0] ? sym[1] : 0;
         a.count = count;
         a.charge = charge;
         a.isotope = isotope;
         return a;
      }

      // A label centred on `centre` (pixels), attached to v.
      static void label(Molecule& mol, Vertex v, std::vector<Atom> atoms, Vec2d centre)
      {
         mol.getLabels().push_back(Label());
         Label& l = mol.getLabels().back();
         l.superatom.atoms = atoms;
         l.rect = Rectangle((int)centre.x - 10, (int)centre.y - 5, 20, 10);
         mol.getMappedLabels()[v] = &l;
      }

      struct Parsed
      {
         std::vector<std::string> symbols;  // by atom number - 1
         std::vector<double> x, y;
         std::vector<std::string> props;
         std::vector<std::vector<int>> bonds;  // order, begin, end
         std::vector<std::string> bondProps;
      };

      static Parsed parse(const std::string& text)
      {
         Parsed p;
         for (const std::string& body : block(text, "ATOM"))
         {
            std::istringstream in(body);
            int n;
            std::string sym;
            double x, y;
            int z, map;
            in >> n >> sym >> x >> y >> z >> map;
            EXPECT_EQ(n, (int)p.symbols.size() + 1) << body;
            p.symbols.push_back(sym);
            p.x.push_back(x);
            p.y.push_back(y);
            std::string rest;
            std::getline(in, rest);
            p.props.push_back(rest);
         }
         for (const std::string& body : block(text, "BOND"))
         {
            std::istringstream in(body);
            int n, order, a, b;
            in >> n >> order >> a >> b;
            EXPECT_EQ(n, (int)p.bonds.size() + 1) << body;
            EXPECT_GE(a, 1);
            EXPECT_LE(a, (int)p.symbols.size());
            EXPECT_GE(b, 1);
            EXPECT_LE(b, (int)p.symbols.size());
            p.bonds.push_back({order, a, b});
            std::string rest;
            std::getline(in, rest);
            p.bondProps.push_back(rest);
         }
         std::smatch m;
         std::string t = text;
         EXPECT_TRUE(std::regex_search(t, m, std::regex("M  V30 COUNTS (\\d+) (\\d+) (\\d+) 0 0\n")));
         EXPECT_EQ(std::stoi(m[1]), (int)p.symbols.size());
         EXPECT_EQ(std::stoi(m[2]), (int)p.bonds.size());
         return p;
      }

      // The neighbours of atom a (1-based) with the bond orders.
      static std::multimap<std::string, int> neighbours(const Parsed& p, int a)
      {
         std::multimap<std::string, int> n;
         for (const std::vector<int>& b : p.bonds)
         {
            if (b[1] == a)
               n.insert(std::make_pair(p.symbols[b[2] - 1], b[0]));
            if (b[2] == a)
               n.insert(std::make_pair(p.symbols[b[1] - 1], b[0]));
         }
         return n;
      }
   };

   // A two-carbon chain with a label at its right end.
   void chainWithLabel(Molecule& mol, std::vector<Atom> atoms, bool labelOnTheLeft = false)
   {
      Skeleton& s = mol.getSkeleton();
      Vertex a = s.addVertex(Vec2d(labelOnTheLeft ? 80 : 20, 40));
      Vertex b = s.addVertex(Vec2d(labelOnTheLeft ? 60 : 40, 40));
      Vertex l = s.addVertex(Vec2d(labelOnTheLeft ? 40 : 60, 40));
      s.addBond(a, b, BT_SINGLE);
      s.addBond(b, l, BT_SINGLE);
      mol.getLabels().push_back(Label());
      Label& lab = mol.getLabels().back();
      lab.superatom.atoms = atoms;
      lab.rect = Rectangle(labelOnTheLeft ? 30 : 50, 35, 20, 10);
      mol.getMappedLabels()[l] = &lab;
   }
}

TEST_F(LabelModes, TextIsTheDefaultAndUnchangedWhenNamed)
{
   Molecule mol;
   chainWithLabel(mol, {atom("C"), atom("H", 3), atom("O", 0, -1)});
   std::string missing = text(mol, nullptr);
   std::string named = text(mol, "text");
   // The date line may differ by a minute; everything after it is equal.
   std::vector<std::string> a = lines(missing), b = lines(named);
   a.erase(a.begin() + 1);
   b.erase(b.begin() + 1);
   EXPECT_EQ(a, b);
   EXPECT_NE(missing.find("M  V30 3 CH3O\\S1- 3.000000 -2.000000 0 0\n"), std::string::npos);
}

TEST_F(LabelModes, ExpandWritesTheAtomsAfterTheSkeleton)
{
   Molecule mol;
   chainWithLabel(mol, {atom("C"), atom("F", 3)});
   Parsed p = parse(text(mol, "expand"));
   ASSERT_EQ(p.symbols, (std::vector<std::string>{"C", "C", "C", "F", "F", "F"}));
   // The skeleton keeps its numbers and bonds; the label's bonds follow.
   EXPECT_EQ(p.bonds[0], (std::vector<int>{1, 1, 2}));
   EXPECT_EQ(p.bonds[1], (std::vector<int>{1, 2, 3}));
   EXPECT_EQ(neighbours(p, 3).count("F"), 3u);
   // The attachment atom stands where the text mode puts the label; the
   // F atoms lie beyond it, away from the chain, about a bond apart.
   EXPECT_DOUBLE_EQ(p.x[2], 3.0);
   EXPECT_DOUBLE_EQ(p.y[2], -2.0);
   for (int f = 3; f < 6; f++)
   {
      EXPECT_GT(p.x[f], p.x[2] + 0.3);
      double d = std::hypot(p.x[f] - p.x[2], p.y[f] - p.y[2]);
      EXPECT_NEAR(d, 1.0, 1e-6);
   }
   EXPECT_EQ(block(text(mol, "expand"), "SGROUP").size(), 0u);
}

TEST_F(LabelModes, RightToLeftLabelBondsThroughItsLastAtom)
{
   // H3CO on the left of the chain: the O takes the bond, the methyl C is
   // the new atom, further left.
   Molecule mol;
   chainWithLabel(mol, {atom("H", 3), atom("C"), atom("O")}, true);
   Parsed p = parse(text(mol, "expand"));
   ASSERT_EQ(p.symbols, (std::vector<std::string>{"C", "C", "O", "C"}));
   EXPECT_EQ(p.bonds[1], (std::vector<int>{1, 2, 3}));
   EXPECT_EQ(p.bonds[2], (std::vector<int>{1, 3, 4}));
   EXPECT_LT(p.x[3], p.x[2]);
}

TEST_F(LabelModes, ChargesIsotopesAndDoubleBondsOfGroups)
{
   struct Row
   {
      const char* name;
      std::vector<Atom> atoms;
      std::vector<std::string> symbols;
      std::vector<std::string> props;  // of atoms 3 onwards
      std::vector<int> orders;         // of bonds 3 onwards
   };
   const std::vector<Row> rows = {
      {"nitro", {atom("N"), atom("O", 2)}, {"C", "C", "N", "O", "O"}, {" CHG=1", "", " CHG=-1"}, {2, 1}},
      {"carboxyl", {atom("C"), atom("O"), atom("O"), atom("H")}, {"C", "C", "C", "O", "O"}, {"", "", ""}, {2, 1}},
      {"ammonium", {atom("N"), atom("H", 3, 1)}, {"C", "C", "N"}, {" CHG=1"}, {}},
      {"isotope", {atom("C", 0, 0, 13), atom("H", 3)}, {"C", "C", "C"}, {" MASS=13"}, {}},
      {"nitrile", {atom("C"), atom("N")}, {"C", "C", "C", "N"}, {"", ""}, {3}},
      {"methyl ester", {atom("C"), atom("O", 2), atom("Me")}, {"C", "C", "C", "O", "O", "C"}, {"", "", "", ""},
       {2, 1, 1}},
      {"parenthesised tert-butyl", LabelText::parse("C(CH3)3").atoms, {"C", "C", "C", "C", "C", "C"},
       {"", "", "", ""}, {1, 1, 1}},
      {"parenthesised acid", LabelText::parse("C(=O)OH").atoms, {"C", "C", "C", "O", "O"},
       {"", "", ""}, {2, 1}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Molecule mol;
      chainWithLabel(mol, r.atoms);
      Parsed p = parse(text(mol, "expand"));
      ASSERT_EQ(p.symbols, r.symbols);
      EXPECT_EQ(std::vector<std::string>(p.props.begin() + 2, p.props.end()), r.props);
      std::vector<int> orders;
      for (size_t k = 2; k < p.bonds.size(); k++)
         orders.push_back(p.bonds[k][0]);
      EXPECT_EQ(orders, r.orders);
   }
}

TEST_F(LabelModes, DoubleBondsWithoutDrawnGeometryAreEither)
{
   // CHNOH (an oxime) has C=N inside the label, between atoms that both
   // have other neighbours: its cis/trans form is not drawn.
   Molecule mol;
   chainWithLabel(mol, {atom("C"), atom("H"), atom("N"), atom("O"), atom("H")});
   Parsed p = parse(text(mol, "expand"));
   ASSERT_EQ(p.symbols, (std::vector<std::string>{"C", "C", "C", "N", "O"}));
   for (size_t k = 0; k < p.bonds.size(); k++)
      EXPECT_EQ(p.bondProps[k], p.bonds[k][0] == 2 ? " CFG=2" : "") << "bond " << k + 1;
   EXPECT_EQ(p.bonds[2][0], 2);
   // A terminal C=O is not marked.
   Molecule acid;
   chainWithLabel(acid, {atom("C"), atom("O"), atom("O"), atom("H")});
   for (const std::string& props : parse(text(acid, "expand")).bondProps)
      EXPECT_EQ(props, "");
}

TEST_F(LabelModes, LabelBetweenTwoBondsBondsLeftToFirstAndRightToLast)
{
   // C - CONH - C drawn left to right: the left bond reaches C, the right
   // one N.
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex right = s.addVertex(Vec2d(100, 40));
   Vertex mid = s.addVertex(Vec2d(60, 40));
   Vertex left = s.addVertex(Vec2d(20, 40));
   s.addBond(right, mid, BT_SINGLE);
   s.addBond(mid, left, BT_SINGLE);
   label(mol, mid, {atom("C"), atom("O"), atom("N"), atom("H")}, Vec2d(60, 40));
   Parsed p = parse(text(mol, "expand"));
   ASSERT_EQ(p.symbols, (std::vector<std::string>{"C", "C", "C", "O", "N"}));
   EXPECT_EQ(p.bonds[0], (std::vector<int>{1, 1, 5}));  // the right carbon to N
   EXPECT_EQ(p.bonds[1], (std::vector<int>{1, 2, 3}));  // C=O's carbon to the left one
   EXPECT_EQ(neighbours(p, 2).count("O"), 1u);
}

TEST_F(LabelModes, ABracketCountedByALetterIsARepeatUnit)
{
   // C - (CH2)n - C: the CH2 inside a head-to-tail repeat unit named n,
   // both bonds crossing into it, in both expanding modes; a bracket with
   // a number, or a letter after a bracket within the label, is no repeat
   // unit; the text mode spells the letter.
   struct Row
   {
      std::vector<Atom> atoms;
      const char* repeat;  // the unit's line, "" for none
   };
   const std::vector<Row> rows = {
      {{atom("("), atom("C"), atom("H", 2), atom(")n")}, "SRU 0 ATOMS=(1 2) XBONDS=(2 1 2) LABEL=n CONNECT=HT"},
      {{atom("("), atom("C"), atom("H", 2), atom(")m")}, "SRU 0 ATOMS=(1 2) XBONDS=(2 1 2) LABEL=m CONNECT=HT"},
      {{atom("("), atom("C"), atom("H", 2), atom(")", 2)}, ""},
      {{atom("("), atom("C"), atom("H", 2), atom(")n"), atom("C"), atom("H", 2)}, ""},
   };
   for (const char* mode : {"expand", "sgroups"})
      for (const Row& r : rows)
      {
         SCOPED_TRACE(std::string(mode) + ": " + LabelText::display(Superatom{r.atoms}));
         Molecule mol;
         Skeleton& s = mol.getSkeleton();
         Vertex left = s.addVertex(Vec2d(20, 40));
         Vertex mid = s.addVertex(Vec2d(60, 40));
         Vertex right = s.addVertex(Vec2d(100, 40));
         s.addBond(left, mid, BT_SINGLE);
         s.addBond(mid, right, BT_SINGLE);
         label(mol, mid, r.atoms, Vec2d(60, 40));
         const std::string t = text(mol, mode);
         std::vector<std::string> sgroups = block(t, "SGROUP");
         std::vector<std::string> repeats;
         for (const std::string& g : sgroups)
            if (g.find(" SRU ") != std::string::npos)
               repeats.push_back(g.substr(g.find("SRU")));
         if (*r.repeat)
         {
            ASSERT_EQ(repeats.size(), 1u) << t;
            EXPECT_EQ(repeats[0], r.repeat);
         }
         else
            EXPECT_TRUE(repeats.empty()) << t;
         // Sgroups numbered in order, counted in the header.
         for (size_t k = 0; k < sgroups.size(); k++)
            EXPECT_EQ(sgroups[k].substr(0, sgroups[k].find(' ')), std::to_string(k + 1));
         EXPECT_NE(t.find("COUNTS " + std::to_string(block(t, "ATOM").size()) + " " +
                          std::to_string(block(t, "BOND").size()) + " " + std::to_string(sgroups.size())),
                   std::string::npos)
            << t;
      }
   // At a chain's end it repeats no unit between two bonds: its text
   // stays the superatom's name.
   Molecule mol;
   chainWithLabel(mol, {atom("("), atom("C"), atom("H", 2), atom(")n")});
   EXPECT_EQ(block(text(mol, "text"), "ATOM")[2], "3 (CH2)n 3.000000 -2.000000 0 0");
   const std::vector<std::string> end = block(text(mol, "sgroups"), "SGROUP");
   ASSERT_EQ(end.size(), 1u);
   EXPECT_NE(end[0].find("SUP 0 ATOMS=(1 3) XBONDS=(1 2) LABEL=\"(CH2)n\""), std::string::npos) << end[0];
}

TEST_F(LabelModes, UnreadableLabelsAreQueryAtomsAndRGroupsKeepTheirNumber)
{
   struct Row
   {
      const char* name;
      std::vector<Atom> atoms;
      std::string line;
   };
   const std::vector<Row> rows = {
      {"unreadable", {atom("?")}, "3 A 3.000000 -2.000000 0 0"},
      {"unreadable in a group", {atom("C"), atom("?", 2)}, "3 A 3.000000 -2.000000 0 0"},
      {"no reading", {atom("F"), atom("F")}, "3 A 3.000000 -2.000000 0 0"},
      {"R-group", {atom("R", 0, 2)}, "3 R# 3.000000 -2.000000 0 0 RGROUPS=(1 2)"},
      {"R", {atom("R")}, "3 R# 3.000000 -2.000000 0 0"},
      {"element", {atom("N", 0, 1, 15)}, "3 N 3.000000 -2.000000 0 0 CHG=1 MASS=15"},
   };
   for (const char* mode : {"expand", "sgroups"})
      for (const Row& r : rows)
      {
         SCOPED_TRACE(std::string(mode) + ": " + r.name);
         Molecule mol;
         chainWithLabel(mol, r.atoms);
         std::string t = text(mol, mode);
         std::vector<std::string> atoms = block(t, "ATOM");
         ASSERT_EQ(atoms.size(), 3u);
         EXPECT_EQ(atoms[2], r.line);
         EXPECT_EQ(block(t, "SGROUP").size(), 0u);
         EXPECT_EQ(t.find("BEGIN SGROUP"), std::string::npos);
      }
}

TEST_F(LabelModes, VariablesAreQueryAtomsNamedByTheirText)
{
   // Ar on a bond is the aryl variable (argon bonds nothing), X any
   // substituent: a query atom that the sgroups mode names, alone or in a
   // label.
   struct Row
   {
      const char* name;
      std::vector<Atom> atoms;
      std::vector<std::string> symbols;  // the label's atoms, in file order
      const char* sgroup;
   };
   const std::vector<Row> rows = {
      {"Ar", {atom("Ar")}, {"A"}, "LABEL=Ar"},
      {"OAr", {atom("O"), atom("Ar")}, {"O", "A"}, "LABEL=OAr"},
      {"X", {atom("X")}, {"A"}, "LABEL=X"},
      {"NHR7", {atom("N"), atom("H"), atom("R", 0, 7)}, {"N", "R#"}, "LABEL=NHR7"},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Molecule mol;
      chainWithLabel(mol, r.atoms);
      Parsed p = parse(text(mol, "expand"));
      EXPECT_EQ(std::vector<std::string>(p.symbols.begin() + 2, p.symbols.end()), r.symbols);
      std::vector<std::string> groups = block(text(mol, "sgroups"), "SGROUP");
      ASSERT_EQ(groups.size(), 1u);
      EXPECT_NE(groups[0].find(r.sgroup), std::string::npos) << groups[0];
   }
}

namespace
{
   // A centre vertex at (40, 40) with one bond of each type to neighbours
   // spread around it, the centre labelled unless `atoms` is empty.
   Vertex star(Molecule& mol, const std::vector<BondType>& types)
   {
      Skeleton& s = mol.getSkeleton();
      Vertex c = s.addVertex(Vec2d(40, 40));
      for (size_t k = 0; k < types.size(); k++)
      {
         double a = 2 * 3.14159265358979 * (double)k / (double)types.size();
         s.addBond(c, s.addVertex(Vec2d(40 + 20 * std::cos(a), 40 + 20 * std::sin(a))), types[k]);
      }
      return c;
   }
}

TEST_F(LabelModes, OverValentAtomsAreQueryAtomsInTheExpandingModes)
{
   // A misread drawing states an atom with more bonds than its element
   // carries; the expanding modes write it as "A" (keeping its bonds), the
   // text mode as it always has.
   const BondType S = BT_SINGLE, D = BT_DOUBLE;
   struct Row
   {
      const char* name;
      std::vector<Atom> atoms;  // the centre's label; none: a carbon
      std::vector<BondType> bonds;
      std::string text;      // the centre as the text mode writes it
      std::string expanded;  // ... and the expand and sgroups modes
   };
   const std::string at = " 2.000000 -2.000000 0 0";
   const std::vector<Row> rows = {
      {"H with two bonds", {atom("H")}, {S, S}, "1 H" + at, "1 A" + at},
      {"H with three bonds", {atom("H")}, {S, S, S}, "1 H" + at, "1 A" + at},
      {"carbon with five bonds", {}, {S, S, S, D}, "1 C" + at, "1 A" + at},
      {"labelled carbon with five bonds", {atom("C", 0, 0, 13)}, {S, S, S, S, S}, "1 C" + at + " MASS=13",
       "1 A" + at},
      {"N with four neutral bonds", {atom("N")}, {S, S, S, S}, "1 N" + at, "1 A" + at},
      {"O with three", {atom("O")}, {S, D}, "1 O" + at, "1 A" + at},
      {"O- with two bonds", {atom("O", 0, -1)}, {S, S}, "1 O" + at + " CHG=-1", "1 A" + at},
      {"K with two bonds", {atom("K")}, {S, S}, "1 K" + at, "1 A" + at},
      {"Cl with three bonds", {atom("Cl")}, {S, S, S}, "1 Cl" + at, "1 A" + at},
      {"Se with eight bonds", {atom("Se")}, {S, S, S, S, S, S, S, S}, "1 Se" + at, "1 A" + at},
      // Within the valence, or not judged: written as before.
      {"ammonium", {atom("N", 0, 1)}, {S, S, S, S}, "1 N" + at + " CHG=1", "1 N" + at + " CHG=1"},
      {"oxonium", {atom("O", 0, 1)}, {S, D}, "1 O" + at + " CHG=1", "1 O" + at + " CHG=1"},
      {"carbon with four bonds", {}, {S, D, S}, "1 C" + at, "1 C" + at},
      {"wedges are single bonds", {}, {BT_SINGLE_UP, BT_SINGLE_DOWN, S, S}, "1 C" + at, "1 C" + at},
      {"sulfone", {atom("S")}, {S, D, D, S}, "1 S" + at, "1 S" + at},
      {"selenium with six bonds", {atom("Se")}, {S, S, S, S, S, S}, "1 Se" + at, "1 Se" + at},
      {"iron is not judged", {atom("Fe")}, {S, S, S, S, S, S, S, S}, "1 Fe" + at, "1 Fe" + at},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Molecule mol;
      Vertex c = star(mol, r.bonds);
      if (!r.atoms.empty())
         label(mol, c, r.atoms, Vec2d(40, 40));
      std::string t = text(mol, "text");
      std::vector<std::string> textAtoms = block(t, "ATOM");
      ASSERT_EQ(textAtoms[0], r.text);
      for (const char* mode : {"expand", "sgroups"})
      {
         SCOPED_TRACE(mode);
         std::string e = text(mol, mode);
         std::vector<std::string> atoms = block(e, "ATOM");
         EXPECT_EQ(atoms[0], r.expanded);
         // Only the centre changes: the neighbours, the bonds and their
         // numbers are the text mode's.
         EXPECT_EQ(std::vector<std::string>(atoms.begin() + 1, atoms.end()),
                   std::vector<std::string>(textAtoms.begin() + 1, textAtoms.end()));
         EXPECT_EQ(block(e, "BOND"), block(t, "BOND"));
         EXPECT_EQ(e.find("BEGIN SGROUP"), std::string::npos);
      }
   }
}

namespace
{
   // Per written atom (1-based numbers, index 0 unused): the double bonds
   // it has, and the sum of its bond orders.
   struct Kekule
   {
      std::vector<int> doubles, valence;
      int aromatic = 0;
   };

   template <class P> Kekule kekuleOf(const P& p)
   {
      Kekule k;
      k.doubles.assign(p.symbols.size() + 1, 0);
      k.valence.assign(p.symbols.size() + 1, 0);
      for (const std::vector<int>& b : p.bonds)
      {
         k.aromatic += b[0] == 4;
         for (int a : {b[1], b[2]})
         {
            k.doubles[a] += b[0] == 2;
            k.valence[a] += b[0];
         }
      }
      return k;
   }
}

TEST_F(LabelModes, AromaticRingsKeepTheirAtomsAndGetAKekuleStructure)
{
   // Naphthalene drawn with circles (every ring bond aromatic), a pyridine
   // N in one ring and a methyl on the other: the fused carbons have three
   // aromatic bonds (4.5, read as 4), the substituted one two and a single.
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   std::vector<Vertex> v;
   const Vec2d p[] = {{0, 10}, {17, 0}, {35, 10}, {35, 30}, {17, 40}, {0, 30},
                      {52, 0}, {70, 10}, {70, 30}, {52, 40}, {87, 0}};
   for (const Vec2d& q : p)
      v.push_back(s.addVertex(q));
   const int ring[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0},
                          {2, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 3}};
   for (const auto& b : ring)
      s.addBond(v[b[0]], v[b[1]], BT_AROMATIC);
   s.addBond(v[7], v[10], BT_SINGLE);
   label(mol, v[0], {atom("N")}, Vec2d(0, 10));
   std::string t = text(mol, "text");
   Parsed textMol = parse(t);
   for (const char* mode : {"expand", "sgroups"})
   {
      SCOPED_TRACE(mode);
      std::string e = text(mol, mode);
      EXPECT_EQ(block(e, "ATOM"), block(t, "ATOM"));
      // The same bonds between the same atoms; the ten ring atoms have one
      // double bond each, the methyl none.
      Parsed p = parse(e);
      ASSERT_EQ(p.bonds.size(), textMol.bonds.size());
      for (size_t k = 0; k < p.bonds.size(); k++)
      {
         EXPECT_EQ(std::vector<int>(p.bonds[k].begin() + 1, p.bonds[k].end()),
                   std::vector<int>(textMol.bonds[k].begin() + 1, textMol.bonds[k].end()));
         EXPECT_EQ(p.bondProps[k], "");
      }
      EXPECT_EQ(p.bonds.back()[0], 1);
      Kekule k = kekuleOf(p);
      EXPECT_EQ(k.aromatic, 0);
      for (int a = 1; a <= 10; a++)
         EXPECT_EQ(k.doubles[a], 1) << "atom " << a;
      EXPECT_EQ(k.doubles[11], 0);
   }
   // Four aromatic bonds at one atom are too many.
   Molecule four;
   star(four, {BT_AROMATIC, BT_AROMATIC, BT_AROMATIC, BT_AROMATIC});
   EXPECT_EQ(parse(text(four, "expand")).symbols[0], "A");
}

TEST_F(LabelModes, AromaticSystemsWithoutAKekuleStructureLeaveTheRightAtomsSingle)
{
   // Rings drawn with circles (all ring bonds aromatic) whose atoms cannot
   // all take a double bond: the atoms left without one are a two-connected
   // N (read as NH), else a two-connected carbon (CH2); atoms that cannot
   // take one (furan O, thiophene S, an N with three bonds, the N of an NH
   // label, a C with an exocyclic double bond) never do.
   struct Row
   {
      const char* name;
      std::vector<const char*> labels;    // per vertex; "" a carbon
      std::vector<std::vector<int>> ring;  // aromatic bonds, vertex indexes
      std::vector<std::vector<int>> other; // bond type, vertex indexes
      std::string doubles;                 // per vertex: double bonds, '?' either
      int doubleBonds;
   };
   const int S = BT_SINGLE, D = BT_DOUBLE;
   const std::vector<std::vector<int>> five = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
   const std::vector<std::vector<int>> six = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}};
   const std::vector<Row> rows = {
      {"benzene", {"", "", "", "", "", ""}, six, {}, "111111", 3},
      {"pyrrole drawn with N", {"N", "", "", "", ""}, five, {}, "01111", 2},
      {"pyrrole drawn with NH", {"NH", "", "", "", ""}, five, {}, "01111", 2},
      {"N-methylpyrrole", {"N", "", "", "", "", ""}, five, {{S, 0, 5}}, "011110", 2},
      {"furan", {"O", "", "", "", ""}, five, {}, "01111", 2},
      {"thiophene", {"S", "", "", "", ""}, five, {}, "01111", 2},
      {"imidazole drawn with two N", {"N", "", "N", "", ""}, five, {}, "?1?11", 2},
      {"pyridinium", {"N\\S1+", "", "", "", "", "", ""}, six, {{S, 0, 6}}, "1111110", 3},
      {"2-pyridone drawn with N", {"N", "", "", "", "", "", "O"}, six, {{D, 1, 6}}, "0111111", 3},
      // Five carbons, one of them substituted: the CH2 is a ring CH.
      {"five carbons", {"", "", "", "", "", ""}, five, {{S, 0, 5}}, "1????0", 2},
      // A thiazole fused at an N with three bonds, misread: the carbon
      // that has no partner left keeps single bonds.
      {"fused thiazole", {"S", "", "", "N", "", ""}, five, {{S, 3, 5}, {S, 2, 5}}, "011000", 1},
      // A chain bond misread as aromatic never takes a ring's double bond.
      {"aromatic chain bond", {"", "", "", "", "", "", ""}, six, {{BT_AROMATIC, 0, 6}}, "1111110", 3},
      {"aromatic chain bond at a five-ring", {"", "", "", "", "", ""}, five, {{BT_AROMATIC, 0, 5}}, "1????0", 2},
      {"aromatic chain between two five-rings", {"", "", "", "", "", "", "", "", "", ""},
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}},
       {{BT_AROMATIC, 0, 5}}, "1????1????", 4},
      // ... but joins atoms that the rings leave without one.
      {"aromatic chain beyond a ring", {"", "", "", "", "", "", "", ""}, six,
       {{BT_AROMATIC, 0, 6}, {BT_AROMATIC, 6, 7}}, "11111111", 4},
      // An unreadable atom in a benzene ring takes a double bond: the
      // carbons keep theirs.
      {"query atom", {"?", "", "", "", "", ""}, six, {}, "111111", 3},
   };
   for (const Row& r : rows)
      for (const char* mode : {"expand", "sgroups"})
      {
         SCOPED_TRACE(std::string(r.name) + " / " + mode);
         Molecule mol;
         Skeleton& s = mol.getSkeleton();
         std::vector<Vertex> v;
         size_t n = r.labels.size();
         for (size_t k = 0; k < n; k++)
         {
            double a = 2 * 3.14159265358979 * (double)k / (double)n;
            v.push_back(s.addVertex(Vec2d(100 + 30 * std::cos(a), 100 + 30 * std::sin(a))));
         }
         for (const std::vector<int>& b : r.ring)
            s.addBond(v[b[0]], v[b[1]], BT_AROMATIC);
         for (const std::vector<int>& b : r.other)
            s.addBond(v[b[1]], v[b[2]], (BondType)b[0]);
         for (size_t k = 0; k < n; k++)
            if (r.labels[k][0] != 0)
            {
               mol.getLabels().push_back(Label());
               mol.getLabels().back().superatom = LabelText::parse(r.labels[k]);
               mol.getLabels().back().secondBaseline = 0;
            }
         for (size_t k = 0, l = 0; k < n; k++)
            if (r.labels[k][0] != 0)
               mol.getMappedLabels()[v[k]] = &mol.getLabels()[l++];
         Parsed p = parse(text(mol, mode));
         ASSERT_EQ(p.symbols.size(), n);
         Kekule k = kekuleOf(p);
         EXPECT_EQ(k.aromatic, 0);
         int doubleBonds = 0;
         for (const std::vector<int>& b : p.bonds)
            doubleBonds += b[0] == 2;
         EXPECT_EQ(doubleBonds, r.doubleBonds);
         for (size_t a = 0; a < n; a++)
         {
            if (r.doubles[a] != '?')
            {
               EXPECT_EQ(k.doubles[a + 1], r.doubles[a] - '0') << "atom " << a + 1 << " " << p.symbols[a];
            }
            std::vector<int> orders;
            for (const std::vector<int>& b : p.bonds)
               if (b[1] == (int)a + 1 || b[2] == (int)a + 1)
                  orders.push_back(b[0]);
            int charge = p.props[a].find("CHG=1") != std::string::npos ? 1 : 0;
            EXPECT_FALSE(Elements::exceedsValence(p.symbols[a], charge, orders)) << "atom " << a + 1;
         }
      }
}

TEST_F(LabelModes, SgroupsAroundAnOverValentAtom)
{
   // C - H - C - CF3 with the H holding two bonds: the H is a query atom,
   // the CF3 keeps its atoms and its superatom group.
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex a = s.addVertex(Vec2d(20, 40));
   Vertex h = s.addVertex(Vec2d(40, 40));
   Vertex b = s.addVertex(Vec2d(60, 40));
   Vertex f = s.addVertex(Vec2d(80, 40));
   s.addBond(a, h, BT_SINGLE);
   s.addBond(h, b, BT_SINGLE);
   s.addBond(b, f, BT_SINGLE);
   label(mol, h, {atom("H")}, Vec2d(40, 40));
   label(mol, f, {atom("C"), atom("F", 3)}, Vec2d(80, 40));
   std::string t = text(mol, "sgroups");
   Parsed p = parse(t);
   EXPECT_EQ(p.symbols, (std::vector<std::string>{"C", "A", "C", "C", "F", "F", "F"}));
   EXPECT_NE(t.find("M  V30 COUNTS 7 6 1 0 0\n"), std::string::npos);
   EXPECT_EQ(block(t, "SGROUP"), (std::vector<std::string>{"1 SUP 0 ATOMS=(4 4 5 6 7) XBONDS=(1 3) LABEL=CF3"}));
}

TEST_F(LabelModes, NoWrittenAtomExceedsItsValence)
{
   // Labels of several atoms, each with one to three bonds of every order
   // from a star: whatever the writer makes of them (atoms and bonds, or
   // a query), no atom of the file holds more bonds than it carries.
   const char* texts[] = {"CH3", "CH2", "NH", "NH2", "OH", "COOH", "CHO", "NO2", "CN",  "OMe", "NMe2",
                          "SO3H", "CF3", "Ph", "CONH", "SiMe3", "NH3\\S1+", "O\\S1-", "BH2", "SMe", "C(CH3)3", "C(=O)OH", "(CH2)2"};
   const BondType types[] = {BT_SINGLE, BT_DOUBLE, BT_TRIPLE, BT_AROMATIC};
   int expanded = 0;
   for (const char* labelText : texts)
      for (int k = 1; k <= 3; k++)
         for (int c = 0; c < (1 << (2 * k)); c++)
         {
            std::vector<BondType> bonds;
            for (int i = 0, x = c; i < k; i++, x /= 4)
               bonds.push_back(types[x % 4]);
            Molecule mol;
            Vertex centre = star(mol, bonds);
            mol.getLabels().push_back(Label());
            mol.getLabels().back().superatom = LabelText::parse(labelText);
            mol.getLabels().back().rect = Rectangle(30, 35, 20, 10);
            mol.getMappedLabels()[centre] = &mol.getLabels().back();
            Parsed p = parse(text(mol, "expand"));
            expanded += p.symbols[0] != "A";
            std::vector<std::vector<int>> orders(p.symbols.size());
            std::vector<int> charges(p.symbols.size(), 0);
            for (size_t i = 0; i < p.props.size(); i++)
            {
               size_t at = p.props[i].find("CHG=");
               if (at != std::string::npos)
                  charges[i] = std::stoi(p.props[i].substr(at + 4));
            }
            for (const std::vector<int>& b : p.bonds)
            {
               orders[b[1] - 1].push_back(b[0]);
               orders[b[2] - 1].push_back(b[0]);
            }
            for (size_t i = 0; i < p.symbols.size(); i++)
               EXPECT_FALSE(Elements::exceedsValence(p.symbols[i], charges[i], orders[i]))
                  << labelText << " with " << k << " bonds (" << c << "): atom " << i + 1 << " "
                  << p.symbols[i];
         }
   // The table is no excuse to give up on labels that fit.
   EXPECT_GT(expanded, 100);
}

TEST_F(LabelModes, SgroupsNameEachExpandedLabel)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex a = s.addVertex(Vec2d(40, 40));
   Vertex b = s.addVertex(Vec2d(60, 40));
   Vertex c = s.addVertex(Vec2d(20, 40));
   s.addBond(a, b, BT_SINGLE);
   s.addBond(c, a, BT_SINGLE);
   label(mol, b, {atom("C"), atom("F", 3)}, Vec2d(60, 40));
   label(mol, c, {atom("H", 3), atom("C"), atom("O")}, Vec2d(20, 40));
   std::string t = text(mol, "sgroups");
   EXPECT_NE(t.find("M  V30 COUNTS 7 6 2 0 0\n"), std::string::npos);
   std::vector<std::string> groups = block(t, "SGROUP");
   // CF3 is atoms 2 and 4-6 crossed by bond 1; H3CO has its O at vertex 3
   // and its C as atom 7, crossed by bond 2.
   EXPECT_EQ(groups, (std::vector<std::string>{"1 SUP 0 ATOMS=(4 2 4 5 6) XBONDS=(1 1) LABEL=CF3",
                                               "2 SUP 0 ATOMS=(2 3 7) XBONDS=(1 2) LABEL=H3CO"}));
   // A name with parentheses is quoted.
   Molecule acid;
   chainWithLabel(acid, LabelText::parse("C(=O)OH").atoms);
   EXPECT_EQ(block(text(acid, "sgroups"), "SGROUP"),
             (std::vector<std::string>{"1 SUP 0 ATOMS=(3 3 4 5) XBONDS=(1 2) LABEL=\"C(=O)OH\""}));
   // So is a name ending in a minus, which would continue the line.
   Molecule anion;
   chainWithLabel(anion, LabelText::parse("CH2O\\S1-").atoms);
   EXPECT_EQ(block(text(anion, "sgroups"), "SGROUP"),
             (std::vector<std::string>{"1 SUP 0 ATOMS=(2 3 4) XBONDS=(1 2) LABEL=\"CH2O-\""}));
   // The block sits inside the connection table, after the bonds.
   std::vector<std::string> l = lines(t);
   auto pos = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
   EXPECT_LT(pos("M  V30 END BOND"), pos("M  V30 BEGIN SGROUP"));
   EXPECT_LT(pos("M  V30 END SGROUP"), pos("M  V30 END CTAB"));
   EXPECT_EQ(l.back(), "M  END");
}

TEST_F(LabelModes, LongLinesAreContinued)
{
   // A tosyl group far down the numbering makes an S-group line longer
   // than the 80 characters a molfile line may have.
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex prev = s.addVertex(Vec2d(0, 0));
   for (int i = 1; i < 120; i++)
   {
      Vertex v = s.addVertex(Vec2d(20.0 * i, 0));
      s.addBond(prev, v, BT_SINGLE);
      prev = v;
   }
   label(mol, prev, {atom("Ts")}, Vec2d(20.0 * 119, 0));
   std::string t = text(mol, "sgroups");
   bool continued = false;
   for (const std::string& l : lines(t))
   {
      EXPECT_LE(l.size(), 80u) << l;
      continued = continued || (l.size() == 80 && l.back() == '-');
   }
   EXPECT_TRUE(continued);
   std::vector<std::string> groups = block(t, "SGROUP");
   ASSERT_EQ(groups.size(), 1u);
   EXPECT_EQ(groups[0], "1 SUP 0 ATOMS=(10 120 121 122 123 124 125 126 127 128 129) XBONDS=(1 119) LABEL=Ts");
}

TEST_F(LabelModes, SingleAtomLabelsAreWrittenAsInTheTextMode)
{
   Molecule mol;
   chainWithLabel(mol, {atom("Cl")});
   std::vector<std::string> textAtoms = block(text(mol, "text"), "ATOM");
   EXPECT_EQ(block(text(mol, "expand"), "ATOM"), textAtoms);
   EXPECT_EQ(block(text(mol, "sgroups"), "ATOM"), textAtoms);
   EXPECT_EQ(block(text(mol, "sgroups"), "BOND"), block(text(mol, "text"), "BOND"));
}

TEST(LabelModesThreads, SeveralThreadsExpandAtOnce)
{
   // Every thread writes the same labelled molecule; the groups' tables
   // are shared by all of them.
   auto write = [](std::string& out) {
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      Vertex a = s.addVertex(Vec2d(0, 0));
      const char* texts[] = {"Boc", "Ts", "CO2Me", "NO2", "tBu", "H3CO"};
      for (int i = 0; i < 6; i++)
      {
         Vertex v = s.addVertex(Vec2d(20 * std::cos(i), 20 * std::sin(i)));
         s.addBond(a, v, BT_SINGLE);
         mol.getLabels().push_back(Label());
         mol.getLabels().back().superatom = LabelText::parse(texts[i]);
         mol.getLabels().back().secondBaseline = 0;
      }
      int k = 0;
      for (auto vp = boost::vertices(s.getGraph()); vp.first != vp.second; ++vp.first)
         if (*vp.first != a)
            mol.getMappedLabels()[*vp.first] = &mol.getLabels()[k++];
      std::string text;
      ArrayOutput o(text);
      MolfileSaver(o, LM_SGROUPS).saveMolecule(mol);
      out = text.substr(text.find("M  V30 BEGIN CTAB"));
   };
   std::string expected;
   std::thread(write, std::ref(expected)).join();
   EXPECT_NE(expected.find("LABEL=Boc"), std::string::npos);
   std::vector<std::string> results(6);
   std::vector<std::thread> threads;
   for (std::string& r : results)
      threads.emplace_back(write, std::ref(r));
   for (std::thread& t : threads)
      t.join();
   for (const std::string& r : results)
      EXPECT_EQ(r, expected);
}
