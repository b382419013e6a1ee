// Unattached labels that are molecules of their own (a salt, water, an ion)
// and their fragments in the molecule.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "chem/LabelText.h"
#include "chem/LoneLabels.h"
#include "chem/Molecule.h"

using namespace zelka;

namespace
{
   // A label as the reader gives it: LabelText's spelling, where a
   // leading number is the first atom's isotope ("\S2HCl" for "2 HCl").
   Superatom read(const char* text)
   {
      return LabelText::parse(text);
   }
}

TEST(LoneLabels, SaltsWaterAndIonsAreFragmentsOtherTextIsNot)
{
   struct Case
   {
      const char* text;
      int copies;
      const char* fragment;  // display text of one copy
   };
   const Case cases[] = {
      {"Cl", 1, "Cl"},          // HCl whose bare H the reader drops
      {"HCl", 1, "HCl"},        {"ClH", 1, "ClH"},   {"HBr", 1, "HBr"},
      {"\\S2HCl", 2, "HCl"},    {"\\S3Cl", 3, "Cl"}, {"H2O", 1, "H2O"},
      {"OH2", 1, "OH2"},        {"Na\\S1+", 1, "Na+"}, {"K\\S1+", 1, "K+"},
      {"Ca\\S2+", 1, "Ca2+"},  {"Na", 1, "Na"},   {"Br\\S1-", 1, "Br-"}, {"I\\S1-", 1, "I-"},
      // Not molecules of their own: an atom that lost its bond, a metal of
      // an odd charge, too many copies, other formulas, a misread.
      {"N", 0, ""},             {"O", 0, ""},        {"Na\\S3+", 0, ""},
      {"C", 0, ""},             {"\\S9HCl", 0, ""},  {"HO", 0, ""},
      {"CH3", 0, ""},           {"Cl2", 0, ""},      {"H2Cl", 0, ""},
      {"Cl\\S1+", 0, ""},       {"HCl\\S1-", 0, ""}, {"C$l", 0, ""},
      {"NaCl", 0, ""},          {"\\S13CH3", 0, ""}, {"I", 0, ""},  // the number 1
      // Acids of several heavy atoms written as their formula.
      {"H2SO4", 1, "H2SO4"},    {"\\S2HNO3", 2, "HNO3"}, {"CH3SO3H", 1, "CH3SO3H"},
      {"CF3COOH", 1, "CF3COOH"}, {"H3PO4", 1, "H3PO4"},
      // An acid's name says the salt, not how much acid it holds.
      {"MsOH", 0, ""},          {"TsOH", 0, ""},
      // Near misses: a sulfate without its hydrogens, a charged acid, a
      // formula of no acid, a misread letter.
      {"SO4", 0, ""},           {"H2SO4\\S1-", 0, ""}, {"H2SO3", 0, ""},
      {"CH3SO3", 0, ""},        {"H2S?4", 0, ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      Superatom fragment;
      const int n = LoneLabels::copies(read(c.text), fragment);
      EXPECT_EQ(n, c.copies);
      if (n > 0)
      {
         EXPECT_EQ(LabelText::display(fragment), c.fragment);
      }
   }
   Superatom none;
   Superatom fragment;
   EXPECT_EQ(LoneLabels::copies(none, fragment), 0);
}

TEST(LoneLabels, UnattachedSaltLabelsBecomeLoneVerticesAndTheRestStay)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex a = s.addVertex(Vec2d(0, 0));
   Vertex b = s.addVertex(Vec2d(40, 0));
   s.addBond(a, b, BT_SINGLE);
   mol.setBondLength(40);

   auto add = [&](const char* text, Rectangle rect) -> Label* {
      Label l;
      l.rect = rect;
      l.superatom = read(text);
      mol.getLabels().push_back(l);
      return &mol.getLabels().back();
   };
   Label* attached = add("Cl", Rectangle(44, -6, 12, 12));
   mol.getMappedLabels()[b] = attached;
   Label* salt = add("\\S2HCl", Rectangle(100, 50, 30, 12));
   Label* word = add("CArI", Rectangle(100, 100, 30, 12));
   // A line of text of which only the I was read.
   Label* partial = add("I", Rectangle(0, 100, 90, 12));
   partial->symbols.resize(9, nullptr);

   EXPECT_EQ(mol.addLoneLabelFragments(), 2);

   // The attached Cl stays on its bond end; the word stays unexplained.
   EXPECT_EQ(s.getVerticesCount(), 4u);
   EXPECT_EQ(s.getEdgesCount(), 1u);
   EXPECT_EQ(mol.getMappedLabels()[b], attached);
   std::set<const Label*> carried;
   std::set<double> xs;
   for (const auto& entry : mol.getMappedLabels())
   {
      carried.insert(entry.second);
      if (entry.first == a || entry.first == b)
         continue;
      EXPECT_EQ(s.getDegree(entry.first), 0);
      EXPECT_EQ(LabelText::display(entry.second->superatom), "HCl");
      // Each copy stands at its own label's centre, a bond length apart.
      const Rectangle& r = entry.second->rect;
      EXPECT_DOUBLE_EQ(s.getVertexPos(entry.first).x, r.x + r.width / 2.0);
      xs.insert(s.getVertexPos(entry.first).x);
   }
   EXPECT_EQ(xs.size(), 2u);
   EXPECT_DOUBLE_EQ(*xs.rbegin() - *xs.begin(), 40.0);
   EXPECT_TRUE(carried.count(salt));
   EXPECT_FALSE(carried.count(word));
   EXPECT_FALSE(carried.count(partial));
}

TEST(LoneLabels, TextIsJudgedAsReadBeforeItsBareHydrogenWasDropped)
{
   // The reader drops the bare H of a two-atom label (H2O reads O): the
   // text as read decides, and the fragment is the reading without it.
   struct Case
   {
      const char* superatom;
      const char* asRead;  // "" when nothing was dropped
      bool fragment;
      const char* written;
   };
   const Case cases[] = {
      {"O", "H2O", true, "O"},
      {"Cl", "HCl", true, "Cl"},
      {"O", "", false, ""},          // an O that lost its bond
      {"O", "\\S3H2O", true, "O"},   // three waters, the multiplier on the H
      {"N", "NH2", false, ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.superatom) + " / " + c.asRead);
      Molecule mol;
      mol.setBondLength(40);
      Label l;
      l.rect = Rectangle(0, 0, 30, 12);
      l.superatom = read(c.superatom);
      if (*c.asRead)
         l.asRead = read(c.asRead);
      mol.getLabels().push_back(l);
      const int added = mol.addLoneLabelFragments();
      const int copies = std::string(c.asRead).find("\\S3") == 0 ? 3 : 1;
      EXPECT_EQ(added, c.fragment ? copies : 0);
      for (const auto& entry : mol.getMappedLabels())
         EXPECT_EQ(LabelText::display(entry.second->superatom), c.written);
   }
}

TEST(LoneLabels, WrittenAcidsBecomeTheirAtomsAndBonds)
{
   // Each acid's atoms (element with its number of bonds) and bonds, per
   // copy; every copy is a molecule of its own.
   struct Case
   {
      const char* text;
      int copies;
      std::multiset<std::pair<std::string, int>> atoms;
      int bonds;
   };
   const Case cases[] = {
      {"H2SO4", 1, {{"S", 4}, {"O", 1}, {"O", 1}, {"O", 1}, {"O", 1}}, 4},
      {"\\S2HNO3", 2, {{"N+", 3}, {"O", 1}, {"O", 1}, {"O-", 1}}, 3},
      {"CH3SO3H", 1, {{"C", 1}, {"S", 4}, {"O", 1}, {"O", 1}, {"O", 1}}, 4},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      Molecule mol;
      mol.setBondLength(40);
      Label l;
      l.rect = Rectangle(100, 50, 60, 12);
      l.superatom = read(c.text);
      mol.getLabels().push_back(l);
      const Skeleton& s = mol.getSkeleton();
      EXPECT_EQ(mol.addLoneLabelFragments(), c.copies * (int)c.atoms.size());
      EXPECT_EQ((int)s.getEdgesCount(), c.copies * c.bonds);
      std::multiset<std::pair<std::string, int>> expected, found;
      for (int k = 0; k < c.copies; k++)
         expected.insert(c.atoms.begin(), c.atoms.end());
      std::set<std::pair<double, double>> places;
      for (const auto& entry : mol.getMappedLabels())
      {
         EXPECT_TRUE(entry.second->saltText);
         found.insert(std::make_pair(LabelText::display(entry.second->superatom), s.getDegree(entry.first)));
         places.insert(std::make_pair(s.getVertexPos(entry.first).x, s.getVertexPos(entry.first).y));
      }
      EXPECT_EQ(found, expected);
      // No two atoms share a place.
      EXPECT_EQ(places.size(), mol.getMappedLabels().size());
      // The acid's S=O / N=O are double bonds.
      int doubles = 0;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(s.getGraph()); ei != eend; ++ei)
         doubles += s.getBondType(*ei) == BT_DOUBLE ? 1 : 0;
      EXPECT_EQ(doubles, c.copies * (std::string(c.text).find("NO3") != std::string::npos ? 1 : 2));
   }
}

