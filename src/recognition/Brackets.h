/*
 * Brackets.h — a drawing between square brackets with a number at the
 * closing one's foot ("[ ... ]2"): that many copies of what they hold, as
 * a salt of two molecules of a base to one of its acid is drawn.
 */
#ifndef ZELKA_RECOGNITION_BRACKETS_H
#define ZELKA_RECOGNITION_BRACKETS_H

#include <vector>

#include "core/Vec2d.h"
#include "image/Image.h"
#include "ocr/GlyphClassifier.h"
#include "segmentation/Segment.h"

namespace zelka
{
   struct BracketPair
   {
      // Each bracket's box and the room between them, from the opening
      // one's shaft to the closing one's, from the higher top to the lower
      // foot (picture pixels).
      Rectangle opening, closing, inside;
      // The number at the closing one's foot; 1 when there is none.
      int copies = 1;
   };

   // The bracket pairs among the components of `drawings` (pictures
   // placed in one frame by their getX/getY): an opening and a closing
   // square bracket (a straight shaft at least a bond long, short ticks at
   // both ends pointing inwards) of about the same top and foot, and the
   // digit 2 to 4 that follows the closing one at its foot when the
   // classifier reads one confidently (a polymer's letter n is none).
   std::vector<BracketPair> findBracketPairs(const std::vector<const Segment*>& drawings, double bondLength,
                                             const GlyphClassifier& classifier);

   // Whether a component is a square bracket: +1 an opening one, -1 a
   // closing one, 0 neither.
   int squareBracket(const Segment& component, double bondLength);
}

#endif
