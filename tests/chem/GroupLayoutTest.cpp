// Coordinates for expanded labels: a bond length apart, away from the
// skeleton, no two atoms on top of each other.
#include <gtest/gtest.h>

#include <vector>

#include "core/Vec2d.h"
#include "chem/CondensedFormula.h"
#include "chem/GroupLayout.h"

using namespace zelka;

// Expands each label, places its atoms around a fixed root with a bond length of 1.5, and checks
// the distances and the side they lie on.
TEST(GroupLayout, LayoutKeepsAtomsApartAndAwayFromTheSkeleton)
{
   const char* texts[] = {"CF3", "COOH", "OC2H5", "Ph", "Ts", "Boc", "tBu", "SO2NH2", "Bn"};
   const Vec2d root(3, -2);
   // The length is 1 (0.36 + 0.64), so the product with it below is a distance along this
   // direction.
   const Vec2d away(0.6, 0.8);
   for (const char* text : texts)
   {
      SCOPED_TRACE(text);
      LabelGroup g;
      ASSERT_TRUE(CondensedFormula::expand(text, {1}, BS_UNKNOWN, g));
      std::vector<Vec2d> pos = GroupLayout::place(g, root, away, 1.5);
      ASSERT_EQ(pos.size(), g.atoms.size());
      EXPECT_DOUBLE_EQ(pos[g.root].x, root.x);
      EXPECT_DOUBLE_EQ(pos[g.root].y, root.y);
      for (size_t a = 0; a < pos.size(); a++)
      {
         if ((int)a != g.root)
         {
            EXPECT_GT((pos[a].x - root.x) * away.x + (pos[a].y - root.y) * away.y, 0.1) << "atom " << a;
         }
         // Each pair is tested once, bonded or not; the limit is 0.6.
         for (size_t b = a + 1; b < pos.size(); b++)
            EXPECT_GT(Vec2d::distance(pos[a], pos[b]), 0.4 * 1.5) << "atoms " << a << " and " << b;
      }
      // Ring bonds are included, so rings must close at full bond length too.
      for (const GroupBond& b : g.bonds)
         EXPECT_NEAR(Vec2d::distance(pos[b.begin], pos[b.end]), 1.5, 1e-9);
   }
}
