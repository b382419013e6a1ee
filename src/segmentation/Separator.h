/*
 * Separator.h — sorts the segments of a drawing into symbols (characters of
 * atom labels) and graphics (bonds, rings, everything else), estimating the
 * height of a capital letter on the way.
 */
#ifndef ZELKA_SEGMENTATION_SEPARATOR_H
#define ZELKA_SEGMENTATION_SEPARATOR_H

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include "image/Image.h"
#include "segmentation/Segment.h"

namespace zelka
{
   class Separator
   {
   public:
      // Keeps both references, sorts `segments` in place by height
      // (ascending) and stores the settings "SegmentVerEps" 4, "SymHeightErr"
      // 6 and "DoubleBondDist" 20 in the current session.  `image` is the
      // binarized picture the segments were taken from.  LogicException
      // without a current session.
      Separator(std::deque<Segment*>& segments, const Image& image);
      ~Separator();

      // Estimates the cap height, stores it as "CapitalHeight" (-1 when none
      // was found, in which case every segment is graphics) and appends each
      // segment of the separator's list to exactly one of the outputs; then
      // sorts `symbols` by height.  The segments stay owned by the caller
      // and stay in the separator's list too.
      void firstSeparation(std::deque<Segment*>& symbols, std::deque<Segment*>& graphics);

      // Interquartile mean of `count` ascending heights, truncated.
      static int interquartileMean(const int* heights, int count);

   private:
      typedef std::pair<int, int> Run;     // first index, end index (exclusive)
      typedef std::pair<int, int> Counts;  // symbol-like, line-like

      int _estimateCapHeight();
      bool _checkSequence(Run& run, Counts& counts, double& density);
      bool _testDoubleBondV(Segment& segment);
      bool _isSuspiciousSymbol(Segment* segment, std::deque<Segment*>& symbols, int capHeight);
      static bool _segmentsComparator(const Segment* a, const Segment* b);

      std::deque<Segment*>& _segments;
      const Image& _image;

      // The symbols _isSuspiciousSymbol last looked at, filed by place.
      class SymbolGrid;
      std::unique_ptr<SymbolGrid> _symbolGrid;
      const std::deque<Segment*>* _gridOf = nullptr;
      std::size_t _gridCount = 0;
      const Segment* _gridLast = nullptr;
      int _gridCap = 0;

      // Tests call the private shape tests one at a time.
      friend struct SeparatorTestAccess;
   };
}

#endif
