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
#include <functional>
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

      // How surely a piece of ink is one character, 0 to 1 (the layers
      // above pass their glyph classifier's verdict).
      typedef std::function<double(const Segment&)> CharacterScore;

      // As above, but every column thinner than both its neighbours is a
      // candidate cut, and the one whose two sides read most surely (the
      // lower of the two scores) wins when that is at least `minScore`;
      // otherwise the cut is the one above.  The right part need only be
      // taller than 0.4 capHeight, so that a small letter or a subscript
      // touching a capital (the e of Me, the 3 of H3) is cut off too.
      static int splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                               SegmentStore& store, const CharacterScore& score, double minScore);
      // As above, and a symbol narrower than that but at least 0.8 times
      // as wide as high is cut too when one side is an upright stroke
      // (at most 0.3 times as wide as high) that `stroke` scores at least
      // `narrowScore`, the other side scores that much by `score`, and the
      // whole symbol reads below `narrowWhole` (the l of a ClH salt whose
      // ink touches the H).  `stroke` tells how surely a piece is one of
      // the characters drawn as one upright stroke (l, I, 1).
      static int splitTouching(std::deque<Segment*>& symbols, int capHeight, double capHeightErr,
                               SegmentStore& store, const CharacterScore& score, double minScore,
                               const CharacterScore& stroke, double narrowScore, double narrowWhole);
      // The cut of one segment: its parts in `left` and `right` and true, or
      // false with both empty.
      static bool split(const Segment& segment, double minPartHeight, std::unique_ptr<Segment>& left,
                        std::unique_ptr<Segment>& right);

   private:
      struct Narrow
      {
         const CharacterScore* stroke;
         double score, whole;
      };
      static int splitAll(std::deque<Segment*>& symbols, int capHeight, double capHeightErr, SegmentStore& store,
                          const CharacterScore* score, double minScore, const Narrow* narrow);
      static bool splitJudged(const Segment& segment, double minPartHeight, double minRightHeight,
                              const CharacterScore& score, double minScore, const Narrow* narrow,
                              std::unique_ptr<Segment>& left, std::unique_ptr<Segment>& right);
   };
}

#endif
