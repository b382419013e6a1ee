// Bonds drawn across each other: the crossing vertex and the crossing with
// a gap become the bonds they are; spiro centres, cross-shaped quaternary
// carbons and lines that merely stop stay as drawn.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/Molecule.h"

using namespace zelka;

namespace
{
   typedef std::pair<Vec2d, Vec2d> Stroke;

   // The bonds as a sorted set of "x,y-x,y" with the smaller end first.
   std::set<std::string> bondsOf(const Skeleton& s)
   {
      std::set<std::string> out;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, ee;
      for (boost::tie(ei, ee) = boost::edges(s.getGraph()); ei != ee; ++ei)
      {
         Vec2d a = s.getVertexPos(s.getBondBegin(*ei)), b = s.getVertexPos(s.getBondEnd(*ei));
         if (b.x < a.x || (b.x == a.x && b.y < a.y))
            std::swap(a, b);
         out.insert(std::to_string((int)a.x) + "," + std::to_string((int)a.y) + "-" + std::to_string((int)b.x) +
                    "," + std::to_string((int)b.y));
      }
      return out;
   }

   // A skeleton of the given bonds; equal points are one vertex.
   void build(Molecule& mol, const std::vector<Stroke>& lines)
   {
      Skeleton& s = mol.getSkeleton();
      std::vector<std::pair<Vec2d, Vertex>> known;
      auto at = [&](const Vec2d& p) {
         for (const auto& k : known)
            if (k.first.x == p.x && k.first.y == p.y)
               return k.second;
         known.push_back(std::make_pair(p, s.addVertex(p)));
         return known.back().second;
      };
      for (const Stroke& l : lines)
         s.addBond(at(l.first), at(l.second), BT_SINGLE);
      s.recalcAvgBondLength();
   }
}

TEST(Crossings, CrossedLinesBecomeTheirBondsAndOtherShapesStay)
{
   // A square of 100 px sides whose diagonals cross at (50, 50) without an
   // atom (tetrahedrane's drawing): 4 atoms, 6 bonds.
   const std::vector<Stroke> square = {{{0, 0}, {100, 0}},   {{100, 0}, {100, 100}}, {{100, 100}, {0, 100}},
                                     {{0, 100}, {0, 0}},   {{0, 0}, {50, 50}},     {{50, 50}, {100, 100}},
                                     {{100, 0}, {50, 50}}, {{50, 50}, {0, 100}}};
   // Two rings of a spiro compound meeting at (100, 50): the lines through
   // it are two bonds long each.
   const std::vector<Stroke> spiro = {{{30, 0}, {100, 50}},  {{100, 50}, {170, 100}}, {{30, 100}, {100, 50}},
                                    {{100, 50}, {170, 0}}, {{30, 0}, {0, 50}},      {{0, 50}, {30, 100}},
                                    {{170, 0}, {200, 50}}, {{200, 50}, {170, 100}}};
   // A quaternary carbon drawn as a cross with two short arms ending free.
   const std::vector<Stroke> quaternary = {{{0, 50}, {50, 50}}, {{50, 50}, {100, 50}}, {{50, 20}, {50, 50}},
                                         {{50, 50}, {50, 80}}, {{0, 50}, {-50, 50}}, {{100, 50}, {150, 50}}};
   // A bond from (10,50) to (90,50) broken by a gap where another bond
   // passes in front of it, (50,0)-(50,100).
   const std::vector<Stroke> gap = {{{-50, 50}, {10, 50}}, {{10, 50}, {44, 50}}, {{56, 50}, {90, 50}},
                                    {{90, 50}, {150, 50}}, {{50, 0}, {50, 100}}, {{50, 100}, {110, 130}}};
   // The same ends with nothing in the gap: a line that stops stays broken.
   const std::vector<Stroke> open = {{{-50, 50}, {10, 50}}, {{10, 50}, {44, 50}}, {{56, 50}, {90, 50}},
                                     {{90, 50}, {150, 50}}, {{50, 70}, {50, 100}}, {{50, 100}, {110, 130}}};
   struct Case
   {
      const char* name;
      std::vector<Stroke> lines;
      int resolved;
      std::set<std::string> bonds;  // empty: as drawn
   };
   const Case cases[] = {
      {"crossed diagonals", square, 1,
       {"0,0-100,0", "0,0-100,100", "0,0-0,100", "0,100-100,0", "0,100-100,100", "100,0-100,100"}},
      {"spiro centre", spiro, 0, {}},
      {"cross-shaped quaternary carbon", quaternary, 0, {}},
      {"a gap where a bond passes", gap, 1,
       {"-50,50-10,50", "10,50-90,50", "90,50-150,50", "50,0-50,100", "50,100-110,130"}},
      {"a gap with nothing in it", open, 0, {}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Molecule mol;
      build(mol, c.lines);
      const std::set<std::string> drawn = bondsOf(mol.getSkeleton());
      EXPECT_EQ(mol.resolveCrossings(), c.resolved);
      EXPECT_EQ(bondsOf(mol.getSkeleton()), c.bonds.empty() ? drawn : c.bonds);
   }

   // A crossing beside a label is the label's business.
   Molecule labelled;
   build(labelled, square);
   Label label;
   label.rect = Rectangle(45, 45, 10, 10);
   labelled.getLabels().push_back(label);
   EXPECT_EQ(labelled.resolveCrossings(), 0);
}
