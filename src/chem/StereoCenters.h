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
}

#endif
