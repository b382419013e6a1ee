/*
 * SymbolSplitter.h — cuts symbol segments in which two characters touch.
 *
 * Printed labels often set their letters so close that the ink of two
 * capitals joins (the serifs of N and H in NH, of O and H in OH); the
 * segmentation then yields one component, and the glyph matcher would read
 * it as a single letter.  Such a segment is recognised by its size alone
 * (capital height, at least 1.5 times as wide as high) and cut at its
 * thinnest column.
 */
#ifndef ZELKA_SEGMENTATION_SYMBOL_SPLITTER_H
#define ZELKA_SEGMENTATION_SYMBOL_SPLITTER_H

#include <deque>

#include "segmentation/Segment.h"

namespace zelka
{
   class SymbolSplitter
   {
   public:
      // Replaces every segment of `symbols` taller than capHeight *
      // capHeightErr and at least 1.5 times as wide as it is high by its two
      // parts, left then right, at its place in the list, when both parts
      // are again taller than capHeight * capHeightErr; a part that is still
      // that wide is cut again.  The list owns its segments: a segment that
      // is replaced is deleted.  A capHeight of 0 or less changes nothing.
      // Returns the number of cuts made.
      static int splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr);

      // The cut of one segment: its parts in `left` and `right` (new
      // segments, owned by the caller) and true, or false with both null.
      static bool split(const Segment& segment, double minPartHeight, Segment*& left, Segment*& right);
   };
}

#endif
