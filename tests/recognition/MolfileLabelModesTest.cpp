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

#include "api/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "api/SessionManager.h"
#include "io/Output.h"
#include "ocr/Molecule.h"
#include "recognition/LabelExpansion.h"
#include "recognition/MolfileSaver.h"

using namespace zelka;

namespace
{
   // Saves small hand-built molecules through MolfileSaver and checks the V3000 text that comes
   // back. A test builds a skeleton, ties label atoms to one of its vertices, sets the LabelMode
   // setting through text() and takes the output apart with block() or parse(). The setting lives
   // in the session that SetUp makes current, so a mode stays in force for later saves of the same
   // test. The thread test stands outside the fixture and opens a session of its own in each
   // thread.
   class LabelModes : public ::testing::Test
   {
   protected:
      // The session must be current before the setting is written. At 20 pixels to a bond, a
      // vertex at pixel (60, 40) is written as 3.0, -2.0: divided by 20, with y turned upwards.
      void SetUp() override
      {
         _id = SessionManager::getInstance()->allocSID();
         SessionManager::getInstance()->setSID(_id);
         getSettings().set<double>("AvgBondLength", 20.0);
      }
      void TearDown() override { SessionManager::getInstance()->releaseSID(_id); }

      // A null mode leaves the setting as it is, which means the default only while no earlier
      // call in the same test has named a mode.
      static std::string text(const Molecule& mol, const char* mode)
      {
         if (mode != nullptr)
            getSettings().setString("LabelMode", mode);
         std::string out;
         ArrayOutput o(out);
         MolfileSaver(o).saveMolecule(mol);
         return out;
      }

      // A newline at the very end adds no empty last line, so back() is the last line with text.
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
               // Seven characters is the length of the "M  V30 " prefix. A body ending in a hyphen
               // is held back without it and joined to the next line, so one entry gives one
               // string however it was wrapped.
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
         // Labels here have one or two letters. For "C" the second character is the terminator,
         // and the test of sym[0] keeps an empty string from being read past its end.
         a.label[1] = sym[0] ? sym[1] : 0;
         a.count = count;
         a.charge = charge;
         a.isotope = isotope;
         return a;
      }

      // A label centred on `centre` (pixels), attached to v.
      static void label(Molecule& mol, Vertex v, std::vector<Atom> atoms, Vec2d centre)
      {
         // The label goes into the molecule's own list before its address is taken, because the
         // map holds a pointer and no copy. A second call for the same molecule relies on the list
         // leaving earlier labels where they are.
         mol.getLabels().push_back(Label());
         Label& l = mol.getLabels().back();
         l.superatom.atoms = atoms;
         l.rect = Rectangle((int)centre.x - 10, (int)centre.y - 5, 20, 10);
         mol.getMappedLabels()[v] = &l;
      }

      // One atom or bond per index in each group of vectors. The props strings hold whatever
      // follows the fixed fields, with the leading space kept, as in " CHG=1"; an entry without
      // properties gives an empty string.
      struct Parsed
      {
         std::vector<std::string> symbols;  // by atom number - 1
         std::vector<double> x, y;
         std::vector<std::string> props;
         std::vector<std::vector<int>> bonds;  // order, begin, end
         std::vector<std::string> bondProps;
      };

      // Checks the table while reading it: atoms and bonds must be numbered from 1 without gaps,
      // bond ends must name existing atoms, and the COUNTS line must agree with both blocks. Atoms
      // are read first because the range check on bond ends needs their number.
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
         // The third count is that of the S-groups. It is matched as a number but compared with
         // nothing here, so the same pattern serves every mode.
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
            // A bond is stored once, so both of its ends are looked at. The multimap keeps equal
            // neighbours apart: the carbon of CF3 gives three entries under "F".
            if (b[1] == a)
               n.insert(std::make_pair(p.symbols[b[2] - 1], b[0]));
            if (b[2] == a)
               n.insert(std::make_pair(p.symbols[b[1] - 1], b[0]));
         }
         return n;
      }

      uint64_t _id = 0;
   };

   // A two-carbon chain with a label at its right end.
   void chainWithLabel(Molecule& mol, std::vector<Atom> atoms, bool labelOnTheLeft = false)
   {
      Skeleton& s = mol.getSkeleton();
      // The labelled vertex is added last on either side, so it is atom 3 and its bond is bond 2.
      // Its x is 60 with the label on the right and 40 with the label on the left, where the chain
      // is mirrored.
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
   // The save without a mode has to come first: the second call stores "text" in the session, and
   // the default could not be seen after that.
   std::string missing = text(mol, nullptr);
   std::string named = text(mol, "text");
   // The date line may differ by a minute; everything after it is equal.
   std::vector<std::string> a = lines(missing), b = lines(named);
   // Index 1 is the header line that carries the date.
   a.erase(a.begin() + 1);
   b.erase(b.begin() + 1);
   EXPECT_EQ(a, b);
   // The whole label becomes the symbol of atom 3, with the oxygen's charge of -1 spelled as \S1-
   // at the end.
   EXPECT_NE(missing.find("M  V30 3 CH3O\\S1- 3.000000 -2.000000 0 0\n"), std::string::npos);
}

TEST_F(LabelModes, ExpandWritesTheAtomsAfterTheSkeleton)
{
   Molecule mol;
   chainWithLabel(mol, {atom("C"), atom("F", 3)});
   Parsed p = parse(text(mol, "expand"));
   // The label's carbon takes over vertex 3, and the three fluorines are appended as atoms 4 to 6.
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
      // Coordinates are in bond lengths, so a drawn bond of 20 pixels has the length 1.0.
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
   // Hydrogens are absorbed and never get an atom line. Nitro shows how orders and charges fall: N
   // takes the chain bond, a double bond to the first O and a single one to the second, which
   // leaves +1 on N and -1 on that O. In ammonium the charge is read on the H3 but written on the
   // N. Me in the ester becomes a plain carbon.
   const std::vector<Row> rows = {
      {"nitro", {atom("N"), atom("O", 2)}, {"C", "C", "N", "O", "O"}, {" CHG=1", "", " CHG=-1"}, {2, 1}},
      {"carboxyl", {atom("C"), atom("O"), atom("O"), atom("H")}, {"C", "C", "C", "O", "O"}, {"", "", ""}, {2, 1}},
      {"ammonium", {atom("N"), atom("H", 3, 1)}, {"C", "C", "N"}, {" CHG=1"}, {}},
      {"isotope", {atom("C", 0, 0, 13), atom("H", 3)}, {"C", "C", "C"}, {" MASS=13"}, {}},
      {"nitrile", {atom("C"), atom("N")}, {"C", "C", "C", "N"}, {"", ""}, {3}},
      {"methyl ester", {atom("C"), atom("O", 2), atom("Me")}, {"C", "C", "C", "O", "O", "C"}, {"", "", "", ""},
       {2, 1, 1}},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      Molecule mol;
      chainWithLabel(mol, r.atoms);
      Parsed p = parse(text(mol, "expand"));
      // The assertion also guards the next step: with the expected symbols present there are at
      // least two props, so begin() + 2 is in range.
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
   // Bonds 1 and 2 belong to the chain, bond 3 is C=N and bond 4 is N-O, so just bond 3 may carry
   // CFG=2.
   for (size_t k = 0; k < p.bonds.size(); k++)
      EXPECT_EQ(p.bondProps[k], p.bonds[k][0] == 2 ? " CFG=2" : "") << "bond " << k + 1;
   // Without this check the loop above would also pass if no double bond had been written at all.
   EXPECT_EQ(p.bonds[2][0], 2);
   // A terminal C=O is not marked.
   Molecule acid;
   chainWithLabel(acid, {atom("C"), atom("O"), atom("O"), atom("H")});
   // The loop binds to a member of the returned Parsed, which keeps the whole temporary alive
   // until the loop ends.
   for (const std::string& props : parse(text(acid, "expand")).bondProps)
      EXPECT_EQ(props, "");
}

TEST_F(LabelModes, LabelBetweenTwoBondsBondsLeftToFirstAndRightToLast)
{
   // C - CONH - C drawn left to right: the left bond reaches C, the right
   // one N.
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   // The vertices are added from right to left, against the reading direction, so neither vertex
   // numbers nor bond order can give the right answer; only the positions can. The middle vertex
   // keeps number 2 for the label's C, while O and N are appended as 4 and 5.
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

TEST_F(LabelModes, UnreadableLabelsAreQueryAtomsAndRGroupsKeepTheirNumber)
{
   struct Row
   {
      const char* name;
      std::vector<Atom> atoms;
      std::string line;
   };
   // One "?" anywhere turns the whole label into the query atom A, and so does a text that cannot
   // be attached, such as FF. For R the charge field carries the group's number: 2 gives
   // RGROUPS=(1 2), a list of one entry. Nothing is added to the table, so each row ends with
   // three atoms.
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
         // block() returns nothing both for a missing block and for an empty one, so the raw text
         // is searched to prove that the block is not there.
         EXPECT_EQ(t.find("BEGIN SGROUP"), std::string::npos);
      }
}

TEST_F(LabelModes, SgroupsNameEachExpandedLabel)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   // Vertex 1 is the middle carbon, 2 the right end and 3 the left end, so each label sits on a
   // numbered end of its own.
   Vertex a = s.addVertex(Vec2d(40, 40));
   Vertex b = s.addVertex(Vec2d(60, 40));
   Vertex c = s.addVertex(Vec2d(20, 40));
   s.addBond(a, b, BT_SINGLE);
   s.addBond(c, a, BT_SINGLE);
   label(mol, b, {atom("C"), atom("F", 3)}, Vec2d(60, 40));
   label(mol, c, {atom("H", 3), atom("C"), atom("O")}, Vec2d(20, 40));
   std::string t = text(mol, "sgroups");
   // Seven atoms are the three vertices, three F and one methyl C. Six bonds are the two drawn
   // ones, three C-F and one O-C. The 2 counts the groups.
   EXPECT_NE(t.find("M  V30 COUNTS 7 6 2 0 0\n"), std::string::npos);
   std::vector<std::string> groups = block(t, "SGROUP");
   // CF3 is atoms 2 and 4-6 crossed by bond 1; H3CO has its O at vertex 3
   // and its C as atom 7, crossed by bond 2.
   EXPECT_EQ(groups, (std::vector<std::string>{"1 SUP 0 ATOMS=(4 2 4 5 6) XBONDS=(1 1) LABEL=CF3",
                                               "2 SUP 0 ATOMS=(2 3 7) XBONDS=(1 2) LABEL=H3CO"}));
   // The block sits inside the connection table, after the bonds.
   std::vector<std::string> l = lines(t);
   // Gives the index of a line in the text. A line that is not found gets l.size(), which is
   // behind every real one.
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
   // The chain has 120 vertices and 119 bonds. Ts puts its first atom on vertex 120 and appends
   // nine more, 121 to 129. With its prefix the S-group line would be 89 characters long, so it
   // has to be split.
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
      // A split line is filled to exactly 80 characters, the hyphen included. The flag proves that
      // a split took place, since the length check alone would pass on short lines too.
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
   // Cl is one atom already, so there is nothing to expand and no bond to add.
   chainWithLabel(mol, {atom("Cl")});
   std::vector<std::string> textAtoms = block(text(mol, "text"), "ATOM");
   EXPECT_EQ(block(text(mol, "expand"), "ATOM"), textAtoms);
   EXPECT_EQ(block(text(mol, "sgroups"), "ATOM"), textAtoms);
   EXPECT_EQ(block(text(mol, "sgroups"), "BOND"), block(text(mol, "text"), "BOND"));
}

TEST_F(LabelModes, UnknownModeInTheSettingsFails)
{
   Molecule mol;
   // Storing the unknown name raises nothing; the exception comes from the save. The molecule is
   // empty, so the mode is checked even when there is no label to write.
   getSettings().setString("LabelMode", "fancy");
   std::string out;
   ArrayOutput o(out);
   EXPECT_THROW(MolfileSaver(o).saveMolecule(mol), LogicException);
}

TEST(LabelModesThreads, SessionsOnSeveralThreadsExpandAtOnce)
{
   // Every thread writes the same labelled molecule in its own session;
   // the groups' tables are shared by all of them.
   auto write = [](std::string& out) {
      // The session is chosen per thread, so each thread selects its own before it touches the
      // settings. Otherwise the mode would not land in the session its saver reads.
      uint64_t id = SessionManager::getInstance()->allocSID();
      SessionManager::getInstance()->setSID(id);
      getSettings().setString("LabelMode", "sgroups");
      Molecule mol;
      Skeleton& s = mol.getSkeleton();
      Vertex a = s.addVertex(Vec2d(0, 0));
      const char* texts[] = {"Boc", "Ts", "CO2Me", "NO2", "tBu", "H3CO"};
      for (int i = 0; i < 6; i++)
      {
         // Six spokes of 20 pixels around the centre, one radian apart, so the labels attach from
         // different directions.
         Vertex v = s.addVertex(Vec2d(20 * std::cos(i), 20 * std::sin(i)));
         s.addBond(a, v, BT_SINGLE);
         mol.getLabels().push_back(Label());
         mol.getLabels().back().superatom = LabelExpansion::parseLabelText(texts[i]);
         mol.getLabels().back().secondBaseline = 0;
      }
      // Labels are mapped in a second pass, when the list has stopped growing and the addresses
      // are final. The centre is skipped, so the k-th outer vertex gets the k-th text.
      int k = 0;
      for (auto vp = boost::vertices(s.getGraph()); vp.first != vp.second; ++vp.first)
         if (*vp.first != a)
            mol.getMappedLabels()[*vp.first] = &mol.getLabels()[k++];
      std::string text;
      ArrayOutput o(text);
      MolfileSaver(o).saveMolecule(mol);
      // The header holds the date, so just the connection table is kept for the comparison.
      out = text.substr(text.find("M  V30 BEGIN CTAB"));
      SessionManager::getInstance()->releaseSID(id);
   };
   std::string expected;
   // The reference is written by one thread that is joined before the others start, so it is made
   // without any concurrency.
   std::thread(write, std::ref(expected)).join();
   // Equal results would prove little if no label had been expanded, so one group name is looked
   // for first.
   EXPECT_NE(expected.find("LABEL=Boc"), std::string::npos);
   // The vector gets its full size before the threads start, because each holds a reference to its
   // own element. All are joined before any result is read.
   std::vector<std::string> results(6);
   std::vector<std::thread> threads;
   for (std::string& r : results)
      threads.emplace_back(write, std::ref(r));
   for (std::thread& t : threads)
      t.join();
   for (const std::string& r : results)
      EXPECT_EQ(r, expected);
}
