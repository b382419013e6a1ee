/*
 * LabelChemistryTest.cpp — how well label texts fit their bonds, and the
 * second readings chemistry asks for, with a scripted classifier.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/LabelText.h"
#include "chem/Molecule.h"
#include "ScriptedClassifier.h"
#include "ocr/GlyphClassifier.h"
#include "ocr/LabelLogic.h"
#include "recognition/LabelChemistry.h"

using namespace zelka;

TEST(LabelChemistry, MisfitOfLabelTextsForTheirBonds)
{
   const struct
   {
      const char* text;
      std::vector<int> orders;
      int misfit;
   } cases[] = {
      {"CH3", {1}, 0},     {"NH2", {1}, 0},  {"NH", {1, 1}, 0}, {"N", {1, 1, 1}, 0}, {"N", {1, 2}, 0},
      {"OH", {1}, 0},      {"HO", {1}, 0},   {"H", {1}, 0},     {"Br", {1}, 0},      {"O", {2}, 0},   {"CF3", {1}, 0},   {"COOH", {1}, 0},    {"Boc", {1}, 0},
      {"Ph", {1}, 0},      {"OMe", {1}, 0},  {"NHBoc", {1}, 0},
      // Readings a misread symbol makes: valence left free ...
      {"CN3", {1}, 2},     {"NH", {1}, 1},   {"N", {1, 1}, 1},  {"CI", {1}, 2},
      // ... or no reading at all: H takes one bond, E and Q are no elements.
      {"H", {1, 1}, -1},   {"E", {1}, -1},   {"QA", {1}, -1},   {"?", {1}, -1},      {"", {1}, -1},
      // An element the valence table does not know is not judged.
      {"W", {1, 1}, UNJUDGED},
      // Variables: an R-group is one substituent on a single bond, alone or
      // in a label.  The letters X, Q, Ar ...
      // drawn alone take one or two single bonds; Q on a double bond is a
      // misread O.
      {"R", {1}, 0},       {"R\\S7", {1}, 0}, {"NHR", {1}, 0},   {"OR\\S11", {1}, 0}, {"CO2R", {1}, 0},
      {"CH2R", {1}, 0},    {"N(R)2", {1}, 0},  {"R", {1, 1}, -1},   {"R", {2}, -1},
      {"X", {1}, 0},       {"Ar", {1}, 0},     {"L", {1, 1}, 0},  {"Q", {2}, -1},      {"X", {1, 1, 1}, -1},
      // A boron ending a label on one bond is no boron chemists write.
      {"OB", {1}, 2},      {"NHB", {1}, 2},   {"BH2", {1}, 0},   {"B(OH)2", {1}, 0},  {"BF3", {1, 1}, -1},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.orders.size()) + " bonds");
      EXPECT_EQ(labelMisfit(c.text, c.orders), c.misfit);
   }

   // A read atom is judged with its charge: N+ takes four bonds, N three.
   Superatom n;
   n.atoms.resize(1);
   n.atoms[0].label[0] = 'N';
   n.atoms[0].charge = 1;
   EXPECT_EQ(labelMisfit(n, {1, 1, 1, 1}), 0);
   n.atoms[0].charge = 0;
   EXPECT_EQ(labelMisfit(n, {1, 1, 1, 1}), -1);

   // One atom with a count is the group it spells: an azide's N3 takes
   // its one bond whole; H3 is nothing on one bond.
   n.atoms[0].count = 3;
   EXPECT_EQ(labelMisfit(n, {1}), 0);
   n.atoms[0].label[0] = 'H';
   EXPECT_EQ(labelMisfit(n, {1}), -1);
}

namespace
{
   using zelka_test::ScriptedClassifier;

   const int CAP = 30, BASELINE = 100;

   class Rereading : public testing::Test
   {
   protected:
      Segment* symbol(int x, bool capital, std::vector<GlyphScore> answers)
      {
         segments.emplace_back(new Segment());
         Segment* s = segments.back().get();
         const int h = capital ? CAP : 16;
         s->init(capital ? 18 : 10, h);
         for (int i = 0; i < s->getWidth() * h; i++)
            (*s)[i] = 0;
         s->getX() = x;
         s->getY() = capital ? BASELINE - CAP : BASELINE + 6 - h;
         fake.script[s] = answers;
         return s;
      }

      // A label of these symbols at vertex (0, 0), with bonds of these
      // orders to carbons on its right; returns the label's text after the
      // chemistry pass.
      // `neighbour`, when given, is a label of its own on the first
      // bond's other end.
      std::string reread(const std::vector<Segment*>& symbols, const std::vector<BondType>& bonds,
                         int* changed = nullptr, Segment* neighbour = nullptr)
      {
         Molecule mol;
         Skeleton& sk = mol.getSkeleton();
         const Vertex v = sk.addVertex(Vec2d(0, 0));
         std::vector<Vertex> ends;
         for (size_t i = 0; i < bonds.size(); i++)
         {
            ends.push_back(sk.addVertex(Vec2d(50, 40.0 * i - 20)));
            sk.addBond(v, ends.back(), bonds[i]);
         }
         LabelLogic reader(fake, CAP, 0.85);
         mol.getLabels().push_back(Label());
         Label& label = mol.getLabels().back();
         label.symbols = symbols;
         label.baseline = BASELINE;
         reader.recognizeLabel(label);
         mol.getMappedLabels()[v] = &label;
         if (neighbour != nullptr)
         {
            mol.getLabels().push_back(Label());
            Label& other = mol.getLabels().back();
            other.symbols = {neighbour};
            other.baseline = BASELINE;
            reader.recognizeLabel(other);
            mol.getMappedLabels()[ends.front()] = &other;
         }
         const int n = rereadByChemistry(mol, reader, fake);
         if (changed)
            *changed = n;
         return LabelText::spell(label.superatom);
      }

      std::vector<std::unique_ptr<Segment> > segments;
      ScriptedClassifier fake;
   };
}

TEST_F(Rereading, TheBondsChooseAmongCloseAnswers)
{
   const struct
   {
      const char* name;
      std::vector<Segment*> symbols;
      std::vector<BondType> bonds;
      const char* text;
      int changed;
   } cases[] = {
      {"a bare H with two bonds is an N (a confusion partner, however unlikely)",
       {symbol(0, true, {{'H', 0.97}, {'K', 0.029}, {'N', 0.001}})}, {BT_SINGLE, BT_SINGLE}, "N", 1},
      {"CN3 on one bond is CH3", {symbol(0, true, {{'C', 0.9}}), symbol(22, true, {{'N', 0.55}, {'H', 0.45}}),
                                  symbol(44, false, {{'3', 0.9}})},
       {BT_SINGLE}, "C", 1},
      {"NH on two bonds is left alone, however close N was",
       {symbol(0, true, {{'N', 0.9}}), symbol(22, true, {{'H', 0.51}, {'N', 0.49}})}, {BT_SINGLE, BT_SINGLE},
       "N", 0},
      {"an N on two bonds is left alone: no shape partner saturates it",
       {symbol(0, true, {{'N', 0.8}, {'O', 0.15}, {'W', 0.05}})}, {BT_SINGLE, BT_SINGLE}, "N", 0},
      {"the closest answer that fits wins: O on a double bond",
       {symbol(0, true, {{'Q', 0.5}, {'O', 0.3}, {'G', 0.2}})}, {BT_DOUBLE}, "O", 1},
      {"nothing fits better: the first reading stays", {symbol(0, true, {{'Q', 0.9}, {'X', 0.1}})}, {BT_SINGLE},
       "Q", 0},
      {"a B on one bond is the R it resembles", {symbol(0, true, {{'B', 0.7}, {'R', 0.2}, {'K', 0.1}})},
       {BT_SINGLE}, "R", 1},
      {"... inside a label too: NHB is NHR",
       {symbol(0, true, {{'N', 0.9}}), symbol(22, true, {{'H', 0.9}}), symbol(44, true, {{'B', 0.6}, {'R', 0.4}})},
       {BT_SINGLE}, "NHR", 1},
      {"a variable on its bond is left alone, however close a fitting element",
       {symbol(0, true, {{'X', 0.5}, {'K', 0.45}})}, {BT_SINGLE}, "X", 0},
      {"a boron of three bonds stays boron", {symbol(0, true, {{'B', 0.6}, {'R', 0.4}})},
       {BT_SINGLE, BT_SINGLE, BT_SINGLE}, "B", 0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      int changed = -1;
      const std::string text = reread(c.symbols, c.bonds, &changed);
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(changed, c.changed);
   }
}

TEST_F(Rereading, ABareHydrogenIsNoSecondReadingAtAChainEnd)
{
   // An N read surely on one bond (an amine, its hydrogens not written)
   // has H as its shape partner; H fits one bond exactly, but chemists
   // draw a lone H only on a stereocentre's wedge or on a heteroatom.
   const std::vector<GlyphScore> n = {{'N', 0.94}, {'H', 0.01}, {'K', 0.005}};
   const struct
   {
      const char* name;
      BondType bond;
      bool labelledNeighbour;
      const char* text;
   } cases[] = {
      {"an N at the free end of a plain single bond stays N", BT_SINGLE, false, "N"},
      {"an N on a wedge is the stereocentre's H", BT_SINGLE_UP, false, "H"},
      {"... on a hashed wedge too", BT_SINGLE_DOWN, false, "H"},
      {"an N bonded to an O label is the H of that OH", BT_SINGLE, true, "H"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Segment* neighbour = c.labelledNeighbour ? symbol(60, true, {{'O', 0.95}}) : nullptr;
      EXPECT_EQ(reread({symbol(0, true, n)}, {c.bond}, nullptr, neighbour), c.text);
   }
}
