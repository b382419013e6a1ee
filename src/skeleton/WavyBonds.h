/*
 * WavyBonds.h — wavy lines (a single bond of unknown stereo) among the
 * traced pieces and the skeleton's bonds.
 *
 * Vectorized, a wavy line is a zigzag of short pieces.  Such a run, its
 * pieces far shorter than a bond, its ends a bond length apart or so, its
 * path much longer than that distance and its turns alternating from side
 * to side, is one bond between its ends: BT_SINGLE_EITHER.  Reads nothing
 * from the session.
 */
#ifndef ZELKA_SKELETON_WAVY_BONDS_H
#define ZELKA_SKELETON_WAVY_BONDS_H

#include <vector>

#include "core/Log.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   namespace WavyBonds
   {
      // Whether the path through `points` is a wave one bond of `bond`
      // pixels long.
      bool isWavy(const std::vector<Vec2d>& points, double bond);

      // `lines` holds traced pieces as pairs of ends, a polyline's pieces
      // in order, each beginning exactly where the one before ends.  Every
      // wavy run of a polyline becomes one piece between the run's ends,
      // measured against the upper quartile of the piece lengths.  On
      // return `kinds` has one entry per piece left: BT_SINGLE_EITHER for
      // those, BT_SINGLE for the others.  Returns the number of waves.
      int collapseTraced(std::vector<Vec2d>& lines, std::vector<BondType>& kinds);

      // Replaces every wavy chain of g (single bonds through vertices of
      // two bonds) by one BT_SINGLE_EITHER bond between its ends, the
      // vertices along it removed.  The bond length the chain is measured
      // against is the larger of avgBondLength and the upper quartile of
      // g's bond lengths.  Logs "Wavy bonds: %d" and returns the number
      // made.
      // Then every wavy bond's end joins the nearest vertex within
      // 0.2 of that bond length when one of the two is a loose end.
      int fetch(Skeleton& g, double avgBondLength, Log& log);

      // The join above with a reach in pixels; returns the ends joined.
      int joinLooseEnds(Skeleton& g, double reach);
   }
}

#endif
