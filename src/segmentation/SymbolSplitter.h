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
#include <memory>

#include "segmentation/Segment.h"
#include "segmentation/SegmentStore.h"

namespace zelka
{
   class SymbolSplitter
   {
   public:
      // Replaces every segment of `symbols` taller than capHeight *
      // capHeightErr and at least 1.5 times as wide as it is high by its two
      // parts, left then right, at its place in the list, when both parts
      // are again taller than capHeight * capHeightErr; a part that is still
      // that wide is cut again.  The parts are new segments that `store`
      // keeps; a segment that is replaced only leaves the list (its owner
      // keeps it).  A capHeight of 0 or less changes nothing.  Returns the
      // number of cuts made.
      static int splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                               SegmentStore& store);
      // The cut of one segment: its parts in `left` and `right` and true, or
      // false with both empty.
      static bool split(const Segment& segment, double minPartHeight, std::unique_ptr<Segment>& left,
                        std::unique_ptr<Segment>& right);
   };
}

#endif
