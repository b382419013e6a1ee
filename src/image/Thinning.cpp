/*
 * Thinning.cpp — ThinFilter2, table-driven parallel thinning of binary strokes.
 *
 * The method is directional parallel thinning with a 3 x 3 deletion table:
 * one pass is four sub-iterations, north, south, west, east; in each, a pixel
 * is deleted when its neighbour in that direction is background and its
 * 9-bit neighbourhood code is one of 124 table entries.  Those entries are
 * exactly the codes with the centre inked and at least two inked neighbours
 * that form one 8-connected group: such a pixel with a background 4-neighbour
 * is a simple point, so removing it neither splits the ink, nor opens a hole,
 * nor shortens a stroke end.  Each sub-iteration decides every pixel on the
 * picture as it was at its start, and since only one side of a stroke is
 * peeled per sub-iteration, the two sides of a two-pixel stroke never vanish
 * together: strokes shrink to one-pixel curves without breaking.
 *
 * Neighbourhood code, one bit per pixel, 1 for ink:
 *
 *     8 7 6      (x-1,y-1) (x,y-1) (x+1,y-1)
 *     5 4 3      (x-1,y)   (x,y)   (x+1,y)
 *     2 1 0      (x-1,y+1) (x,y+1) (x+1,y+1)
 *
 * The code is rolled along the row: shifting the left neighbour's code by one
 * moves its two right columns to the left, the code kept for the pixel above
 * supplies (x+1, y-1) and (x+1, y), and only (x+1, y+1) is read, before that
 * pixel is visited.  So a sub-iteration is one pass with constant work per
 * pixel and the codes always describe the picture at the start of the
 * sub-iteration, deletions notwithstanding.  Blank stretches, where the code
 * stays zero, are skipped eight columns at a time (thirty-two once a skip has
 * begun).
 *
 * Ink is read as "not 255" and a deleted pixel becomes 255, straight on the
 * caller's picture: no inverted working copy, so a blank picture costs only
 * the skipping sweeps.
 */
#include "image/Thinning.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zelka
{
   namespace
   {
      const int DELETABLE[] = {
         19, 22, 23, 25, 26, 27, 30, 31, 50, 51, 52, 54, 55, 58, 59, 62, 63,
         88, 89, 90, 91, 94, 95, 122, 123, 126, 127, 152, 153, 154, 155, 158,
         159, 176, 178, 179, 180, 182, 183, 184, 185, 186, 187, 188, 189, 190,
         191, 208, 216, 217, 218, 219, 222, 223, 240, 242, 243, 244, 246, 247,
         248, 249, 250, 251, 252, 253, 254, 255, 304, 306, 307, 308, 310, 311,
         314, 315, 318, 319, 378, 379, 382, 383, 400, 408, 409, 410, 411, 414,
         415, 432, 434, 435, 436, 438, 439, 440, 441, 442, 443, 444, 445, 446,
         447, 464, 472, 473, 474, 475, 478, 479, 496, 498, 499, 500, 502, 503,
         504, 505, 506, 507, 508, 509, 510, 511};

      static_assert(sizeof(DELETABLE) / sizeof(DELETABLE[0]) == 124, "deletion table size");

      // North, south, west, east neighbour bits, in the order of the
      // sub-iterations.
      const int DIRECTIONS[4] = {128, 2, 32, 8};

      // Per sub-iteration, the deletion table with its direction condition
      // folded in: entry 1 when the code is deletable and the neighbour
      // under the mask is background.
      typedef std::array<std::array<unsigned char, 512>, 4> DirectionTables;

      const DirectionTables& directionTables()
      {
         static const DirectionTables tables = [] {
            DirectionTables t{};
            for (int d = 0; d < 4; d++)
               for (int code : DELETABLE)
                  t[d][code] = (code & DIRECTIONS[d]) == 0;
            return t;
         }();
         return tables;
      }

      const unsigned char WHITE = 255;
      // Eight white pixels read as one word.
      const uint64_t BLANK8 = ~(uint64_t)0;

      inline uint64_t load8(const unsigned char* p)
      {
         uint64_t v;
         memcpy(&v, p, 8);
         return v;
      }
   }

   ThinFilter2::ThinFilter2(Image& image)
      : Filter(image), _width(image.getWidth()), _height(image.getHeight()),
        _data(image.data()), _rows(image.getHeight()), _passes(0)
   {
      for (int y = 0; y < _height; y++)
         _rows[y] = _data + (long)y * _width;
   }

   ThinFilter2::~ThinFilter2()
   {
   }

   long ThinFilter2::_subIteration(int direction, std::vector<unsigned char>& above,
                                   const std::vector<unsigned char>& blankRow)
   {
      const unsigned char* deletable = directionTables()[direction].data();
      const int w = _width, h = _height;
      long deleted = 0;

      // above[x] keeps bits 3 and 0 of the code of the pixel above, i.e.
      // (x+1, y-1) and (x+1, y) as they were before this sub-iteration; the
      // other bits of that code are never used again.  For row 0 only (x+1, 0)
      // can be ink.
      for (int x = 0; x < w; x++)
         above[x] = (x + 1 < w && _rows[0][x + 1] != WHITE) ? 1 : 0;
      // Code of the virtual column -1 one row above row 0: only its bit 0,
      // pixel (0, 0), can be ink.
      int edge = _rows[0][0] != WHITE ? 1 : 0;

      for (int y = 0; y < h; y++)
      {
         unsigned char* row = _rows[y];
         const unsigned char* below = y + 1 < h ? _rows[y + 1] : blankRow.data();
         edge = ((edge << 3) & 0x48) | (below[0] != WHITE ? 1 : 0);
         int code = edge;
         int x = 0;
         while (x < w)
         {
            // Blank stretch: with a zero code on the left, nothing above and
            // nothing below-right for eight columns, those eight codes are
            // zero too and nothing there can change.
            if (code == 0 && x + 8 < w && load8(&above[x]) == 0 && load8(below + x + 1) == BLANK8)
            {
               // Four such steps at once while they would all be taken.
               x += 8;
               while (x + 32 < w &&
                      (load8(&above[x]) | load8(&above[x + 8]) | load8(&above[x + 16]) | load8(&above[x + 24])) == 0 &&
                      (load8(below + x + 1) & load8(below + x + 9) & load8(below + x + 17) & load8(below + x + 25)) ==
                         BLANK8)
                  x += 32;
               continue;
            }
            const int corner = (x + 1 < w && below[x + 1] != WHITE) ? 1 : 0;
            code = ((code << 1) & 0x1B6) | ((above[x] << 3) & 0x48) | corner;
            above[x] = (unsigned char)(code & 0x09);
            if (deletable[code])
            {
               row[x] = WHITE;
               deleted++;
            }
            x++;
         }
      }
      return deleted;
   }

   void ThinFilter2::apply()
   {
      _passes = 0;
      if (_width == 0 || _height == 0)
         return;

      std::vector<unsigned char> above(_width);
      const std::vector<unsigned char> blankRow(_width, WHITE);
      long deleted;
      do
      {
         deleted = 0;
         for (int direction = 0; direction < 4; direction++)
            deleted += _subIteration(direction, above, blankRow);
         _passes++;
      } while (deleted > 0 && _passes < MAX_PASSES);
   }
}
