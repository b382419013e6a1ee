/*
 * StereoCentersTest.cpp — wedges turned to begin at an atom that can be a
 * stereo centre, or made plain single bonds (fixStereoCenters): the table
 * of such atoms, reversal, and parallel wedges reversed once.
 *
 * No session is current: the step reads nothing from one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../skeleton/SkeletonTestSupport.h"
#include "api/SessionManager.h"
#include "chem/Molecule.h"
#include "chem/StereoCenters.h"

using namespace zelka;
using zelka_test::describe;
using zelka_test::edgeList;

namespace
{
   class StereoCentersTest : public ::testing::Test
   {
   protected:
      void SetUp() override { ASSERT_EQ(nullptr, SessionManager::current()); }
   };
}

namespace
{
   Atom atom(char first, char second, int charge)
   {
      Atom a;
      a.label[0] = first;
      a.label[1] = second;
      a.charge = charge;
      return a;
   }

   // A star: the centre vertex with `degree` bonds, the first of them the
   // wedge centre -> (60, 50) or its reverse, `doubles` of the others
   // double bonds.
   struct Star
   {
      Vertex centre, tip;
      Edge wedge;
   };

   Star buildStar(Molecule& mol, int degree, int doubles, BondType wedgeType, bool fromCentre)
   {
      Skeleton& s = mol.getSkeleton();
      Star star;
      star.centre = s.addVertex(Vec2d(50, 50));
      star.tip = s.addVertex(Vec2d(60, 50));
      star.wedge = fromCentre ? s.addBond(star.centre, star.tip, wedgeType)
                              : s.addBond(star.tip, star.centre, wedgeType);
      for (int k = 1; k < degree; k++)
      {
         Vertex o = s.addVertex(Vec2d(50 + 10 * std::cos(k * 1.5), 50 + 10 * std::sin(k * 1.5)));
         s.addBond(star.centre, o, k <= doubles ? BT_DOUBLE : BT_SINGLE);
      }
      return star;
   }

   void putLabel(Molecule& mol, Vertex v, const std::vector<Atom>& atoms)
   {
      Label label;
      label.superatom.atoms = atoms;
      mol.getLabels().push_back(label);
      mol.getMappedLabels()[v] = &mol.getLabels().back();
   }
}

TEST_F(StereoCentersTest, StereoCentreTable)
{
   struct Case
   {
      const char* name;
      bool labelled;
      std::vector<Atom> atoms;
      int degree, doubles;
      bool centre;
   };
   const Case cases[] = {
      { "carbon, 3 bonds", false, {}, 3, 0, true },
      { "carbon, 4 bonds", false, {}, 4, 0, true },
      { "carbon, 2 bonds", false, {}, 2, 0, false },
      { "carbon, 3 bonds, one double", false, {}, 3, 1, false },
      { "labelled C, 4 bonds", true, { atom('C', 0, 0) }, 4, 0, true },
      { "C-, 4 bonds", true, { atom('C', 0, -1) }, 4, 0, false },
      { "Si, 4 bonds", true, { atom('S', 'i', 0) }, 4, 0, true },
      { "S, 3 bonds, no double", true, { atom('S', 0, 0) }, 3, 0, false },
      { "S, 3 bonds, one double", true, { atom('S', 0, 0) }, 3, 1, true },
      { "S+, 3 bonds", true, { atom('S', 0, 1) }, 3, 0, true },
      { "Sn, 3 bonds, one double", true, { atom('S', 'n', 0) }, 3, 1, false },
      { "N, 3 bonds", true, { atom('N', 0, 0) }, 3, 0, true },
      { "N+, 4 bonds", true, { atom('N', 0, 1) }, 4, 0, true },
      { "N, 4 bonds, no double", true, { atom('N', 0, 0) }, 4, 0, false },
      { "N, 4 bonds, one double", true, { atom('N', 0, 0) }, 4, 1, false },
      { "N, 4 bonds, two doubles", true, { atom('N', 0, 0) }, 4, 2, true },
      { "P, 3 bonds", true, { atom('P', 0, 0) }, 3, 0, true },
      { "P+, 4 bonds", true, { atom('P', 0, 1) }, 4, 0, true },
      { "P, 4 bonds, one double", true, { atom('P', 0, 0) }, 4, 1, true },
      { "P, 4 bonds, no double", true, { atom('P', 0, 0) }, 4, 0, false },
      { "O, 3 bonds", true, { atom('O', 0, 0) }, 3, 0, false },
      { "first atom decides (NH)", true, { atom('N', 0, 0), atom('H', 0, 0) }, 3, 0, true },
      { "label read into no atom", true, {}, 3, 0, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Molecule mol;
      Star star = buildStar(mol, c.degree, c.doubles, BT_SINGLE_DOWN, true);
      if (c.labelled)
         putLabel(mol, star.centre, c.atoms);
      // The tip has one bond, so it is never a centre: the wedge stays as
      // drawn or becomes a plain single bond.
      fixStereoCenters(mol);

      Skeleton& s = mol.getSkeleton();
      ASSERT_EQ((std::size_t)c.degree, s.getEdgesCount());
      Edge first = edgeList(s)[0];
      EXPECT_EQ(star.centre, s.getBondBegin(first));
      EXPECT_EQ(c.centre ? BT_SINGLE_DOWN : BT_SINGLE, s.getBondType(first));
   }
}

// A hashed wedge between a carbon with three bonds and a hydroxyl oxygen.
TEST_F(StereoCentersTest, WedgesTurnToBeginAtTheirStereoCentre)
{
   struct Case
   {
      const char* name;
      BondType type;
      bool fromCarbon;
   };
   const Case cases[] = {
      { "hashed, drawn from the carbon", BT_SINGLE_DOWN, true },
      { "hashed, drawn from the oxygen", BT_SINGLE_DOWN, false },
      { "solid, drawn from the oxygen", BT_SINGLE_UP, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Molecule mol;
      Star star = buildStar(mol, 3, 0, c.type, c.fromCarbon);
      putLabel(mol, star.tip, { atom('O', 0, 0) });
      Skeleton& s = mol.getSkeleton();

      fixStereoCenters(mol);

      ASSERT_EQ(3u, s.getEdgesCount());
      // A reversed wedge is added anew at the end of the edge list.
      Edge wedge = c.fromCarbon ? edgeList(s).front() : edgeList(s).back();
      EXPECT_EQ(c.type, s.getBondType(wedge)) << describe(s);
      EXPECT_EQ(star.centre, s.getBondBegin(wedge));
      EXPECT_EQ(star.tip, s.getBondEnd(wedge));
   }
}

TEST_F(StereoCentersTest, WedgeWithoutStereoCentreBecomesSingle)
{
   Molecule mol;
   Skeleton& s = mol.getSkeleton();
   Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(10, 0));
   Vertex c = s.addVertex(Vec2d(20, 5)), d = s.addVertex(Vec2d(30, 0));
   s.addBond(a, b, BT_SINGLE);
   Edge wedge = s.addBond(b, c, BT_SINGLE_UP);
   s.addBond(c, d, BT_DOUBLE);

   fixStereoCenters(mol);

   EXPECT_EQ(BT_SINGLE, s.getBondType(wedge));
   EXPECT_EQ(b, s.getBondBegin(wedge));
   EXPECT_EQ(BT_DOUBLE, s.getBondType(edgeList(s)[2]));
}

// Two wedges between the same pair, both to be reversed: turning the first
// removes both, and the second must not be touched through its stale
// handle.
TEST_F(StereoCentersTest, ParallelWedgesAreReversedOnce)
{
   Molecule mol;
   Star star = buildStar(mol, 3, 0, BT_SINGLE_DOWN, false);
   putLabel(mol, star.tip, { atom('O', 0, 0) });
   Skeleton& s = mol.getSkeleton();
   // A second edge tip -> centre, of the other wedge kind, added behind
   // addBond's back with a serial of its own so that it can be stamped.
   Edge twin = boost::add_edge(star.tip, star.centre, s.getGraph()).first;
   boost::put(boost::edge_type, s.getGraph(), twin, Bond(10, 0, BT_SINGLE_UP));
   boost::put(boost::edge_serial, s.getGraph(), twin, (Serial)1000000);
   ASSERT_EQ(4u, s.getEdgesCount());

   fixStereoCenters(mol);

   // The first listed wedge decides the kind of the one bond left.
   ASSERT_EQ(3u, s.getEdgesCount()) << describe(s);
   Edge wedge = edgeList(s).back();
   EXPECT_EQ(BT_SINGLE_DOWN, s.getBondType(wedge));
   EXPECT_EQ(star.centre, s.getBondBegin(wedge));
}

// Wedges whose ink showed the narrow end: the drawn direction wins over the
// stored one, and where only the wide end could be a stereo centre the rule
// decides (Keep writes the wedge as drawn, Reverse turns it as a guessed
// direction is turned).  Without a record near both ends the direction is
// guessed as before.
TEST_F(StereoCentersTest, DrawnNarrowEndIsKeptOrTurnedByTheRule)
{
   struct Case
   {
      const char* name;
      int narrowDegree, wideDegree;
      bool storedFromNarrow;
      bool recorded;
      double recordOffset;
      WideEndRule rule;
      bool beginsAtNarrow;
      bool stereo;
   };
   const Case cases[] = {
      { "narrow centre, stored the other way", 3, 3, false, true, 0, WideEndRule::Keep, true, true },
      { "only the wide end a centre, kept", 2, 3, true, true, 0, WideEndRule::Keep, true, true },
      { "only the wide end a centre, reversed", 2, 3, true, true, 0, WideEndRule::Reverse, false, true },
      { "only the wide end a centre, no record", 2, 3, true, false, 0, WideEndRule::Keep, false, true },
      { "record a third of a bond off", 2, 3, true, true, 3.5, WideEndRule::Keep, false, true },
      { "record a fifth of a bond off", 2, 3, true, true, 2, WideEndRule::Keep, true, true },
      { "neither end a centre, kept as drawn", 2, 1, true, true, 0, WideEndRule::Keep, true, true },
      { "neither end a centre, no record", 2, 1, true, false, 0, WideEndRule::Keep, true, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Molecule mol;
      mol.setBondLength(10);
      Skeleton& s = mol.getSkeleton();
      const Vec2d pn(50, 50), pw(60, 50);
      Vertex narrow = s.addVertex(pn), wide = s.addVertex(pw);
      c.storedFromNarrow ? s.addBond(narrow, wide, BT_SINGLE_UP) : s.addBond(wide, narrow, BT_SINGLE_UP);
      for (int k = 1; k < c.narrowDegree; k++)
         s.addBond(narrow, s.addVertex(Vec2d(45, 50 + (k == 1 ? -8 : 8))), BT_SINGLE);
      for (int k = 1; k < c.wideDegree; k++)
         s.addBond(wide, s.addVertex(Vec2d(65, 50 + (k == 1 ? -8 : 8))), BT_SINGLE);
      DrawnWedges drawn;
      if (c.recorded)
         drawn.push_back(DrawnWedge{ Vec2d(pn.x, pn.y + c.recordOffset), Vec2d(pw.x, pw.y + c.recordOffset) });

      fixStereoCenters(mol, c.rule, drawn);

      int wedges = 0;
      for (const Edge& e : edgeList(s))
      {
         const BondType t = s.getBondType(e);
         const bool between = (s.getBondBegin(e) == narrow && s.getBondEnd(e) == wide) ||
                              (s.getBondBegin(e) == wide && s.getBondEnd(e) == narrow);
         if (!between)
            continue;
         if (t == BT_SINGLE_UP)
         {
            wedges++;
            EXPECT_EQ(c.beginsAtNarrow ? narrow : wide, s.getBondBegin(e)) << describe(s);
         }
         else
            EXPECT_EQ(BT_SINGLE, t);
      }
      EXPECT_EQ(c.stereo ? 1 : 0, wedges) << describe(s);
   }
}
