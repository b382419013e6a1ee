/*
 * StereoCenters.h — the direction of wedge bonds from the atoms at their
 * ends.
 *
 * A wedge's begin vertex is its stereo centre.  Hashed wedges
 * (skeleton/HashedWedges.h) take their direction from the stroke order and
 * solid ones (skeleton/SolidWedges.h) from the shape of their ink, which
 * says nothing about the chemistry; this step, run once the labels are
 * mapped, settles it.  Reads nothing from the session.
 */
#ifndef ZELKA_CHEM_STEREO_CENTERS_H
#define ZELKA_CHEM_STEREO_CENTERS_H

#include "skeleton/WedgeProfile.h"

namespace zelka
{
   class Molecule;

   // Every wedge (BT_SINGLE_UP, BT_SINGLE_DOWN) keeps its direction when its
   // begin vertex can be a stereo centre, is reversed when only its end
   // vertex can, and becomes BT_SINGLE otherwise.  Reversed wedges move to
   // the end of the edge list.  Whether a vertex can be a stereo centre
   // depends on the element and charge of the first atom of its mapped
   // label (carbon without a label), its number of bonds and its number of
   // double bonds (StereoCenters.cpp).
   void fixStereoCenters(Molecule& mol);

   // What becomes of a wedge whose narrow end the drawing showed, when that
   // end cannot be a stereo centre while its wide end can.
   enum class WideEndRule
   {
      // Turned round so that it begins at the wide end, its kind kept (as
      // fixStereoCenters does with every wedge).
      Reverse,
      // Written as drawn, from its narrow end: toolkits read stereo at the
      // narrow end only, so the wide end's atom gets none from it.  The
      // benchmark truths read such drawings so.
      Keep
   };

   // fixStereoCenters for wedges whose narrow end the drawing showed: a
   // wedge with both ends within a quarter of the bond length of a drawn
   // wedge's ends (either way round) first begins at that wedge's narrow
   // end, which it keeps when that can be a stereo centre; when only its
   // wide end can, `rule` decides.  Wedges without a drawn direction are
   // settled as fixStereoCenters settles them.
   void fixStereoCenters(Molecule& mol, WideEndRule rule, const DrawnWedges& drawn);
}

#endif
