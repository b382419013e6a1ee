/*
 * GroupLayout.h — coordinates for the atoms of an expanded label, which the
 * drawing never showed: one bond length apart, growing away from the
 * skeleton.
 */
#ifndef ZELKA_CHEM_GROUP_LAYOUT_H
#define ZELKA_CHEM_GROUP_LAYOUT_H

#include <vector>

#include "core/Vec2d.h"
#include "chem/LabelGroup.h"

namespace zelka
{
   class GroupLayout
   {
   public:
      // Positions for the group's atoms: the root at `rootPos`, the others
      // `bondLength` apart (1 when it is not positive), growing in the
      // direction `away` (pointing from the skeleton into the label; +x
      // when it has no length); rings as regular polygons, branches fanned
      // out, chains zig-zag.
      static std::vector<Vec2d> place(const LabelGroup& group, const Vec2d& rootPos, const Vec2d& away,
                                      double bondLength);
   };
}

#endif
