/*
 * GridCells.h — cells of the sparse square grids that the neighbour
 * searches file points and boxes in (hash maps keyed by cell), so that a
 * query reads the cells within reach instead of every item.
 */
#ifndef ZELKA_IMAGE_GRID_CELLS_H
#define ZELKA_IMAGE_GRID_CELLS_H

#include <algorithm>
#include <cmath>

namespace zelka
{
   namespace grid_cells
   {
      // One hash key per cell: the low 32 bits of each index.
      inline long long key(long long cx, long long cy)
      {
         return (long long)(((unsigned long long)cx << 32) ^ ((unsigned long long)cy & 0xffffffffULL));
      }

      // The cell of integer coordinate v, rounding toward minus infinity.
      inline long long of(long long v, long long cell)
      {
         return v >= 0 ? v / cell : -((-v + cell - 1) / cell);
      }

      // The cell of a real coordinate; positions are pixel coordinates,
      // so clamping (and 0 for NaN) only guards the key.
      inline long long ofReal(double v, double cell)
      {
         const double c = std::floor(v / cell);
         return (long long)std::max(-1e9, std::min(1e9, std::isfinite(c) ? c : 0.0));
      }
   }
}

#endif
