// What RDKit drawings (tests/data/recognition/meaning) mean beyond their lines, in
// the standard profile, and what classic keeps reading as before: the acid
// or ions of a salt written as text beside the molecule are fragments of
// their own; bonds drawn across each other cross without an atom; the two
// S=O bonds of a sulfone that meet in a V beside the S belong to the S;
// variables and numbered R-groups, alone or in a label, keep their text;
// a drawing between brackets with a number is that many molecules; a
// bracket counted by a letter keeps it;
// the short r of a serif Br and a small charge stay with their letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/LabelText.h"
#include "chem/Molecule.h"
#include "core/Log.h"
#include "io/ImageFiles.h"
#include "io/Output.h"
#include "molfile/MolfileSaver.h"
#include "recognition/Recognition.h"
#include "recognition/Variants.h"

using namespace zelka;

namespace
{
   struct Reading
   {
      int vertices = 0;
      int bonds = 0;
      // Each atom's label text without its charge ("" for carbon: a plus
      // as small as the drawing's may not read) with its number of bonds.
      std::multimap<std::string, int> atoms;
      int fragments = 0;
      int companions = 0;
   };

   void load(Image& image, const std::string& name)
   {
      ImageFiles::loadImageFromFile(image, (std::string(ZELKA_TEST_DATA_DIR) + "/recognition/meaning/" + name).c_str());
   }

   Reading read(const Image& image, Profile profile, std::string* molfile = nullptr);
   Reading read(const Image& image, Profile profile, std::string* molfile, const std::vector<std::string>& variants);

   Reading read(const std::string& name, Profile profile, std::string* molfile = nullptr)
   {
      Image image;
      load(image, name);
      return read(image, profile, molfile);
   }

   Reading read(const Image& image, Profile profile, std::string* molfile)
   {
      return read(image, profile, molfile, std::vector<std::string>());
   }

   // With `variants`, the picture is also read in them and the most
   // confident reading kept, as the standard profile does.
   Reading read(const Image& image, Profile profile, std::string* molfile, const std::vector<std::string>& variants)
   {
      RecognitionParams params;
      params.profile = profile;
      params.variants = variants;
      Log quiet;
      quiet.setPrinter(nullptr);
      std::unique_ptr<RecognitionResult> r =
         variants.empty() ? recognize(image, params, quiet) : recognizeBest(image, params, quiet);
      Reading out;
      const Skeleton& s = r->molecule.getSkeleton();
      out.vertices = (int)s.getVerticesCount();
      out.bonds = (int)s.getEdgesCount();
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(s.getGraph()); vi != vend; ++vi)
      {
         auto it = r->molecule.getMappedLabels().find(*vi);
         std::string text = it == r->molecule.getMappedLabels().end()
                               ? ""
                               : LabelText::display(it->second->superatom);
         while (!text.empty() && (text.back() == '+' || text.back() == '-'))
            text.pop_back();
         out.atoms.insert(std::make_pair(text, s.getDegree(*vi)));
      }
      out.fragments = r->diagnostics.fragments;
      out.companions = r->diagnostics.companions;
      if (molfile != nullptr)
      {
         ArrayOutput o(*molfile);
         MolfileSaver(o, LM_SGROUPS).saveMolecule(r->molecule);
      }
      return out;
   }
}

TEST(DrawingMeaning, SaltTextBesideTheDrawingBecomesFragments)
{
   struct Case
   {
      const char* name;
      int bonds;
      std::vector<std::string> ions;  // the text of each lone atom
      int companions;                 // drawings kept beside the largest
   };
   // Water, H2O as drawn, keeps its O (without its H it is no salt), and a
   // multiplier the classifier reads as the letter S gives its copies.
   const Case cases[] = {
      {"cyclohexane-hcl.png", 6, {"Cl"}, 1},
      {"aniline-2hcl.png", 7, {"Cl", "Cl"}, 2},
      {"cyclohexanol-na.png", 7, {"Na"}, 1},
      {"aniline-hcl-h2o.png", 7, {"Cl", "O"}, 2},
      {"cyclohexane-3h2o.png", 6, {"O", "O", "O"}, 1},
      // The l of ClH touching the H: one piece barely wider than high.
      {"cyclohexane-clh-touching.png", 6, {"Cl"}, 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading standard = read(c.name, Profile::Standard);
      EXPECT_EQ(standard.bonds, c.bonds);
      EXPECT_EQ(standard.fragments, 1 + (int)c.ions.size());
      EXPECT_EQ(standard.companions, c.companions);
      std::multimap<std::string, int> lone;
      for (const auto& atom : standard.atoms)
         if (atom.second == 0)
            lone.insert(atom);
      std::vector<std::string> texts;
      for (const auto& atom : lone)
         texts.push_back(atom.first);
      EXPECT_EQ(texts, c.ions);

      // Classic reads the largest drawing alone, as it always has.
      const Reading classic = read(c.name, Profile::Classic);
      EXPECT_EQ(classic.bonds, c.bonds);
      EXPECT_EQ(classic.fragments, 1);
      EXPECT_EQ(classic.companions, 0);
      for (const std::string& ion : c.ions)
         EXPECT_EQ(classic.atoms.count(ion), 0u);
   }
}

TEST(DrawingMeaning, AcidTextBesideTheDrawingBecomesTheAcidsAtoms)
{
   // Acids written as their formula above the molecule: each copy its
   // atoms and bonds, a molecule of its own (the atoms' text without
   // charge, with their bonds); an acid's name (TsOH) stays text.
   struct Case
   {
      const char* name;
      int bonds;  // the molecule's
      int copies;
      std::multimap<std::string, int> acid;
      int acidBonds;
   };
   const Case cases[] = {
      {"aniline-h2so4.png", 7, 1, {{"S", 4}, {"O", 1}, {"O", 1}, {"O", 1}, {"O", 1}}, 4},
      {"aniline-ch3so3h.png", 7, 1, {{"", 1}, {"S", 4}, {"O", 1}, {"O", 1}, {"O", 1}}, 4},
      {"cyclohexane-2hno3.png", 6, 2, {{"N", 3}, {"O", 1}, {"O", 1}, {"O", 1}}, 3},
      {"aniline-tsoh.png", 7, 0, {{"S", 4}}, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading standard = read(c.name, Profile::Standard);
      EXPECT_EQ(standard.bonds, c.bonds + c.copies * c.acidBonds);
      EXPECT_EQ(standard.fragments, 1 + c.copies);
      // Every labelled atom of the acid, with its bonds, once per copy.
      auto pairs = [](const std::multimap<std::string, int>& atoms, const std::pair<const std::string, int>& a) {
         return std::count(atoms.begin(), atoms.end(), a);
      };
      for (const auto& atom : c.acid)
         if (!atom.first.empty())
         {
            SCOPED_TRACE(atom.first + " of " + std::to_string(atom.second) + " bonds");
            EXPECT_EQ(pairs(standard.atoms, atom), c.copies * pairs(c.acid, atom));
         }
      const Reading classic = read(c.name, Profile::Classic);
      EXPECT_EQ(classic.bonds, c.bonds);
      EXPECT_EQ(classic.atoms.count("S"), 0u);
   }
}

TEST(DrawingMeaning, ADrawingBetweenBracketsWithANumberIsThatManyMolecules)
{
   // An aniline between square brackets: with a 2 at the closing one's
   // foot it is two anilines; with a polymer's n or no number, one.
   struct Case
   {
      const char* name;
      int copies;
   };
   const Case cases[] = {
      {"bracketed-aniline-2.png", 2},
      {"bracketed-aniline-n.png", 1},
      {"bracketed-aniline.png", 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading standard = read(c.name, Profile::Standard);
      EXPECT_EQ(standard.bonds, 7 * c.copies);
      EXPECT_EQ(standard.fragments, c.copies);
      EXPECT_EQ(standard.atoms.count("N"), (size_t)c.copies);
      const Reading classic = read(c.name, Profile::Classic);
      EXPECT_EQ(classic.bonds, 7);
      EXPECT_EQ(classic.fragments, 1);
   }
}

TEST(DrawingMeaning, SaltTextFarOnTheDrawingsLineIsKeptOtherTextIsNot)
{
   // The cyclohexane of cyclohexane-hcl.png (bonds about 107 pixels) with
   // its HCl (x 146-201, y 14-44) moved far from it: beside the ring on its
   // line, below it off its line, or repeated into a line of text.
   Image source;
   load(source, "cyclohexane-hcl.png");
   ASSERT_TRUE(source.isInit());
   auto blit = [&](Image& to, int sx, int sy, int w, int h, int dx, int dy) {
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
            to.getByte(dx + x, dy + y) = std::min(to.getByte(dx + x, dy + y), source.getByte(sx + x, sy + y));
   };
   struct Case
   {
      const char* what;
      int x, y;    // where the text goes
      int repeat;  // copies of HCl side by side
      bool kept;
   };
   const Case cases[] = {
      {"HCl four bonds to the right on the ring's line", 800, 175, 1, true},
      {"HCl far to the right below the ring", 800, 440, 1, false},
      {"a line of text on the ring's line", 560, 175, 10, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Image picture;
      picture.init(1200, 500);
      picture.fillWhite();
      blit(picture, 0, 80, source.getWidth(), source.getHeight() - 80, 0, 80);
      for (int k = 0; k < c.repeat; k++)
         blit(picture, 140, 8, 62, 42, c.x + 62 * k, c.y);
      const Reading standard = read(picture, Profile::Standard);
      EXPECT_EQ(standard.bonds, 6);
      EXPECT_EQ(standard.atoms.count("Cl"), c.kept ? 1u : 0u);
      EXPECT_EQ(standard.fragments, c.kept ? 2 : 1);
      EXPECT_EQ(standard.companions, c.kept ? 1 : 0);
      if (c.kept)
      {
         // Classic reads the largest drawing alone.
         const Reading classic = read(picture, Profile::Classic);
         EXPECT_EQ(classic.fragments, 1);
         EXPECT_EQ(classic.atoms.count("Cl"), 0u);
      }
   }
}

TEST(DrawingMeaning, SecondMoleculeOnTheDrawingsLineIsKeptFurtherOut)
{
   // The ring of cyclohexane-hcl.png (x 92-307, y 99-286, bonds about 107
   // pixels) drawn twice: the second copy a few bonds to the right on the
   // ring's line (the acid of a salt drawn beyond a dot), as far but below
   // that line, or too far along it.
   Image source;
   load(source, "cyclohexane-hcl.png");
   ASSERT_TRUE(source.isInit());
   struct Case
   {
      const char* what;
      int dx, dy;  // where the second ring goes, from the first
      bool kept;
   };
   const Case cases[] = {
      {"four bonds to the right on the line", 645, 0, true},
      {"four bonds to the right below the line", 645, 200, false},
      {"eight bonds to the right on the line", 1075, 0, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Image picture;
      picture.init(1500, 600);
      picture.fillWhite();
      for (int copy = 0; copy < 2; copy++)
         for (int y = 80; y < source.getHeight(); y++)
            for (int x = 0; x < source.getWidth(); x++)
            {
               const int px = x + copy * c.dx, py = y + copy * c.dy;
               picture.getByte(px, py) = std::min(picture.getByte(px, py), source.getByte(x, y));
            }
      const Reading standard = read(picture, Profile::Standard);
      EXPECT_EQ(standard.bonds, c.kept ? 12 : 6);
      EXPECT_EQ(standard.fragments, c.kept ? 2 : 1);
      EXPECT_EQ(standard.companions, c.kept ? 1 : 0);
      const Reading classic = read(picture, Profile::Classic);
      EXPECT_EQ(classic.bonds, 6);
      EXPECT_EQ(classic.fragments, 1);
   }
}

TEST(DrawingMeaning, CrossingBondsAndAnSulfonylVReadAsDrawn)
{
   struct Case
   {
      const char* name;
      int atoms, bonds;
      const char* label;  // the one labelled atom's text, "" for none
      int labelBonds;     // its bonds
   };
   // Adamantane: ten atoms and twelve bonds, one pair of them crossing.
   // Sulfolane: a five-ring with the S taking both O.
   const Case standard[] = {{"adamantane.png", 10, 12, "", 0}, {"sulfolane.png", 7, 7, "S", 4}};
   // Classic: an atom at the crossing, the V as an O=C=O beside the ring.
   const Case classic[] = {{"adamantane.png", 11, 14, "", 0}, {"sulfolane.png", 8, 7, "S", 2}};
   for (int k = 0; k < 2; k++)
      for (bool isStandard : {true, false})
      {
         const Case& c = isStandard ? standard[k] : classic[k];
         SCOPED_TRACE(std::string(c.name) + (isStandard ? " standard" : " classic"));
         const Reading r = read(c.name, isStandard ? Profile::Standard : Profile::Classic);
         EXPECT_EQ(r.vertices, c.atoms);
         EXPECT_EQ(r.bonds, c.bonds);
         EXPECT_EQ(r.fragments, isStandard || k == 0 ? 1 : 2);
         if (*c.label)
         {
            ASSERT_EQ(r.atoms.count(c.label), 1u);
            EXPECT_EQ(r.atoms.find(c.label)->second, c.labelBonds);
         }
      }
}

TEST(DrawingMeaning, VariablesAndRGroupsKeepTheirTextAndNumbers)
{
   // Q and NHR4 on a benzene; OR1 and CO2R3 on another.  Each label is one
   // substituent on its bond; written out, an R-group is an R# atom with
   // its number and a variable a query atom named by its label.
   struct Case
   {
      const char* name;
      std::vector<const char*> labels;
      std::vector<const char*> lines;  // in the sgroups molfile
   };
   const Case cases[] = {
      {"q-nhr4.png", {"Q", "NHR4"}, {"R# ", "RGROUPS=(1 4)", "LABEL=NHR4", "LABEL=Q"}},
      {"or1-co2r3.png", {"OR1", "CO2R3"}, {"RGROUPS=(1 1)", "RGROUPS=(1 3)", "LABEL=OR1", "LABEL=CO2R3"}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string molfile;
      const Reading r = read(c.name, Profile::Standard, &molfile);
      EXPECT_EQ(r.bonds, 8);
      EXPECT_EQ(r.fragments, 1);
      for (const char* label : c.labels)
      {
         ASSERT_EQ(r.atoms.count(label), 1u) << label;
         EXPECT_EQ(r.atoms.find(label)->second, 1) << label;
      }
      for (const char* line : c.lines)
         EXPECT_NE(molfile.find(line), std::string::npos) << line << "\n" << molfile;
   }
}

TEST(DrawingMeaning, PrimedVariablesKeepTheirPrimes)
{
   // R' and R'' on the ends of a p-xylene: the primes are short strokes at
   // the R's upper right (those of R'' read as 1 1 before, giving R11), and
   // each R keeps its own as the name of its one-atom group.  Read with
   // the standard profile's variants, as the command line does: the first
   // reading of this drawing does not find its bonds.
   Image picture;
   load(picture, "r-prime-r-double-prime.png");
   std::string molfile;
   const Reading r = read(picture, Profile::Standard, &molfile, {"bond80", "bond40", "ink128", "bond50", "blur"});
   EXPECT_EQ(r.fragments, 1);
   EXPECT_EQ(r.bonds, 10);
   for (const char* label : {"R'", "R''"})
   {
      ASSERT_EQ(r.atoms.count(label), 1u) << label;
      EXPECT_EQ(r.atoms.find(label)->second, 1) << label;
   }
   for (const char* line : {"LABEL=\"R'\"", "LABEL=\"R''\""})
      EXPECT_NE(molfile.find(line), std::string::npos) << line << "\n" << molfile;
   EXPECT_EQ(molfile.find("RGROUPS"), std::string::npos) << molfile;
   const Reading classic = read("r-prime-r-double-prime.png", Profile::Classic);
   EXPECT_EQ(classic.atoms.count("R'") + classic.atoms.count("R''"), 0u);
}

TEST(DrawingMeaning, ABracketCountedByALetterKeepsItsLetter)
{
   // (CH2)n between a ring and an OH: its small n is the bracket's repeat,
   // written as a repeat unit round the CH2; classic reads (CH2).  The
   // first reading of this drawing misreads its label: read with the
   // standard profile's variants, as the command line does.
   Image picture;
   load(picture, "phenyl-ch2n-oh.png");
   std::string molfile;
   const Reading r = read(picture, Profile::Standard, &molfile, {"bond80", "bond40", "ink128", "bond50", "blur"});
   EXPECT_EQ(r.fragments, 1);
   ASSERT_EQ(r.atoms.count("(CH2)n"), 1u);
   EXPECT_EQ(r.atoms.find("(CH2)n")->second, 2);
   EXPECT_NE(molfile.find(" SRU 0 "), std::string::npos) << molfile;
   EXPECT_NE(molfile.find("LABEL=n CONNECT=HT"), std::string::npos) << molfile;
   std::string classicMolfile;
   const Reading classic = read("phenyl-ch2n-oh.png", Profile::Classic, &classicMolfile);
   EXPECT_EQ(classic.atoms.count("(CH2)n"), 0u);
   EXPECT_EQ(classicMolfile.find(" SRU "), std::string::npos);
}

TEST(DrawingMeaning, ASerifBrKeepsItsShortLowerCaseLetter)
{
   // A 1-bit serif (2-bromoethyl)benzene: the r stands lower than the size
   // test's letters and went to the graphics, and the B left alone with one
   // bond was read as the R it resembles.
   const Reading r = read("bromoethylbenzene-serif.png", Profile::Standard);
   EXPECT_EQ(r.bonds, 9);
   ASSERT_EQ(r.atoms.count("Br"), 1u);
   EXPECT_EQ(r.atoms.find("Br")->second, 1);
   EXPECT_EQ(r.atoms.count("R"), 0u);
   EXPECT_EQ(r.atoms.count(""), 8u);
}

TEST(DrawingMeaning, ABareAmineNStaysN)
{
   // A 1-bit serif aminomethylcyclopentane, its amine a bare N: N with one
   // bond leaves valence free, and its shape partner H, which fits one
   // bond, was taken instead.
   const Reading r = read("aminomethylcyclopentane-serif-n.png", Profile::Standard);
   EXPECT_EQ(r.bonds, 7);
   ASSERT_EQ(r.atoms.count("N"), 1u);
   EXPECT_EQ(r.atoms.find("N")->second, 1);
   EXPECT_EQ(r.atoms.count("H"), 0u);
   EXPECT_EQ(r.atoms.count(""), 6u);
}

TEST(DrawingMeaning, AnUprightBondDoesNotSetTheCapitalHeight)
{
   // A 1-bit serif N,N-dimethylethylamine, a bond standing upright under
   // its only label: the stroke passed for the one capital, the N went to
   // the bonds, and the stroke was read as I.
   const Reading r = read("ethyldimethylamine-serif-upright.png", Profile::Standard);
   EXPECT_EQ(r.bonds, 4);
   ASSERT_EQ(r.atoms.count("N"), 1u);
   EXPECT_EQ(r.atoms.find("N")->second, 3);
   EXPECT_EQ(r.atoms.count("I"), 0u);
   EXPECT_EQ(r.atoms.count(""), 4u);
}

TEST(DrawingMeaning, ALoneThinLabelIsMeasuredByTheBonds)
{
   // A 1-bit indoline whose only label, a thin serif N, has too little ink
   // to give a capital height by itself: without one every piece went to
   // the graphics and the N was read as strokes.
   const Reading r = read("indoline-scanned-n.png", Profile::Standard);
   EXPECT_EQ(r.bonds, 10);
   ASSERT_EQ(r.atoms.count("N"), 1u);
   EXPECT_EQ(r.atoms.find("N")->second, 2);
   EXPECT_EQ(r.atoms.count(""), 8u);
}

TEST(DrawingMeaning, SmallChargesStayWithTheirAtoms)
{
   // The + of a nitro group's N and of a pyridinium's ring N is smaller
   // than the size test's letters; left out, the N alone with four bonds
   // read as no element at all.
   struct Case
   {
      const char* name;
      int bonds;
      const char* charged;  // the label that carries the +
      int chargedBonds;
   };
   const Case cases[] = {
      {"nitrobenzene.png", 9, "N", 3},
      {"pyridinium.png", 7, "N", 3},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string molfile;
      const Reading r = read(c.name, Profile::Standard, &molfile);
      EXPECT_EQ(r.bonds, c.bonds);
      ASSERT_EQ(r.atoms.count(c.charged), 1u);
      EXPECT_EQ(r.atoms.find(c.charged)->second, c.chargedBonds);
      EXPECT_EQ(r.atoms.count("A"), 0u);
      EXPECT_NE(molfile.find("CHG=1"), std::string::npos) << molfile;
   }
}

TEST(DrawingMeaning, SmallMinusSignsStayWithTheirOxygens)
{
   // The - of an O- drawn as a bar of a few pixels, which the network calls
   // noise: left out, the anion read as a neutral O (acetic acid, an
   // N-oxide's N+ with no charge to balance it).
   struct Case
   {
      const char* name;
      int bonds;
      int charges;  // atoms with CHG=-1
   };
   const Case cases[] = {
      {"acetate.png", 3, 1},
      {"pyridine-n-oxide.png", 7, 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string molfile;
      const Reading r = read(c.name, Profile::Standard, &molfile);
      EXPECT_EQ(r.bonds, c.bonds);
      ASSERT_EQ(r.atoms.count("O"), c.name == std::string("acetate.png") ? 2u : 1u);
      size_t found = 0;
      for (size_t at = molfile.find("CHG=-1"); at != std::string::npos; at = molfile.find("CHG=-1", at + 1))
         found++;
      EXPECT_EQ(found, (size_t)c.charges) << molfile;
      // The charged O keeps its one bond.
      const size_t line = molfile.rfind("\n", molfile.find("CHG=-1"));
      EXPECT_NE(molfile.substr(line, 12).find(" O "), std::string::npos) << molfile;
   }
}

TEST(DrawingMeaning, ALoneNAmongBondsIsRead)
{
   // Labels set at 12 px: the N of the ring or the amine stands among bonds
   // only, no letter beside it, and the size test left it to the graphics,
   // where its strokes became bonds (a pyridine read as a benzene).
   struct Case
   {
      const char* name;
      int bonds;
      size_t nitrogens;
      int nitrogenBonds;  // of each N
   };
   const Case cases[] = {
      {"chloropyridine-small.png", 7, 1, 2},
      {"hydroxyethylmorpholine-small.png", 9, 1, 3},
      {"dimethylpyrimidinol-small-serif.png", 9, 2, 2},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading r = read(c.name, Profile::Standard);
      EXPECT_EQ(r.bonds, c.bonds);
      ASSERT_EQ(r.atoms.count("N"), c.nitrogens);
      for (auto it = r.atoms.lower_bound("N"); it != r.atoms.upper_bound("N"); ++it)
         EXPECT_EQ(it->second, c.nitrogenBonds);
   }
}

TEST(DrawingMeaning, SmallSerifOxygensStayWhole)
{
   // Serif O's set at 12-13 px lose their thin top and bottom when the
   // picture is scaled up: the two arcs read as "(" and ")", a label of no
   // atom, and the ester or acid lost its oxygen.
   struct Case
   {
      const char* name;
      int bonds;
      size_t oxygens;
   };
   const Case cases[] = {
      {"cyclohexanedicarboxylate-small-serif.png", 14, 4},
      {"hydroxybenzoylbenzoic-small-serif.png", 19, 4},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading r = read(c.name, Profile::Standard);
      EXPECT_EQ(r.bonds, c.bonds);
      EXPECT_EQ(r.atoms.count("O"), c.oxygens);
      for (const auto& a : r.atoms)
         EXPECT_EQ(a.first.find_first_of("()"), std::string::npos) << a.first;
   }
}

TEST(DrawingMeaning, ThinSubscriptDigitsStayInTheirLabels)
{
   // The subscript digit of a methyl or an ethyl drawn thin beside its
   // letters: left to the bonds, the label fell apart into a lone H and a
   // lone C (or read CN).
   struct Case
   {
      const char* name;
      const char* label;  // as the reader shows it
      size_t vertices;
   };
   const Case cases[] = {
      {"acetanilide-h3c.png", "H3C", 10},
      {"ethylbenzoate-h5c2.png", "H5C2", 10},
      {"ethylbenzoate-c2h5.png", "C2H5", 10},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading r = read(c.name, Profile::Standard);
      ASSERT_EQ(r.atoms.count(c.label), 1u);
      EXPECT_EQ(r.atoms.find(c.label)->second, 1);
      EXPECT_EQ(r.atoms.count("H"), 0u);
      EXPECT_EQ((size_t)r.vertices, c.vertices);
   }
}

TEST(DrawingMeaning, TheSmallSecondLetterOfAnAbbreviationStays)
{
   // The t of Et is shorter than the size test's letters and no element
   // follows an E: left to the bonds, the E alone was read (as E or F).
   struct Case
   {
      const char* name;
      size_t ethyls;
   };
   const Case cases[] = {
      {"ethylbenzoate-et.png", 1},
      {"diethylaniline-et.png", 2},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const Reading r = read(c.name, Profile::Standard);
      EXPECT_EQ(r.atoms.count("Et"), c.ethyls);
      EXPECT_EQ(r.atoms.count("E") + r.atoms.count("F"), 0u);
      for (auto it = r.atoms.lower_bound("Et"); it != r.atoms.upper_bound("Et"); ++it)
         EXPECT_EQ(it->second, 1);
   }
}
