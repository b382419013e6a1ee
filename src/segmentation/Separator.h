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
   // The tunable shape limits of the separation (the configuration's
   // "MinSymRatio", "MaxSymRatio" and "SuspSegDensity").
   struct SeparatorParams
   {
      // Width / height limits of a letter.
      double minSymRatio = 0.34;
      double maxSymRatio = 1.14;
      // Least share of ink of a wide symbol-sized piece that is a letter.
      double suspSegDensity = 0.2;
      // The tolerances below follow the heights of the letters instead of
      // staying fixed in pixels (a drawing's font is not always set at the
      // size they were made for).
      bool relativeTolerances = false;
   };

   class Separator
   {
   public:
      // Heights closer than this (pixels) belong to one run of the
      // cap-height estimate.
      static constexpr int SEGMENT_VER_EPS = 4;
      // How far (pixels) a letter's height may be from the cap height.
      static constexpr int SYM_HEIGHT_ERR = 6;
      // How far (pixels) the double-bond test looks beside a thin piece for
      // its partner line.
      static constexpr int DOUBLE_BOND_DIST = 20;
      // All three made for capitals of 20-30 px; with relativeTolerances
      // they are floors that grow with the letters' height (Separator.cpp).

      // Keeps both references and sorts `segments` in place by height
      // (ascending).  `image` is the binarized picture the segments were
      // taken from.
      Separator(std::deque<Segment*>& segments, const Image& image,
                const SeparatorParams& params = SeparatorParams());
      ~Separator();

      // Estimates the cap height and returns it (-1 when none was found, in
      // which case every segment is graphics); appends each segment of the
      // separator's list to exactly one of the outputs, then sorts `symbols`
      // by height.  The segments stay owned by the caller and stay in the
      // separator's list too.
      int firstSeparation(std::deque<Segment*>& symbols, std::deque<Segment*>& graphics);

      // Interquartile mean of `count` ascending heights, truncated.
      static int interquartileMean(const int* heights, int count);

   private:
      typedef std::pair<int, int> Run;     // first index, end index (exclusive)
      typedef std::pair<int, int> Counts;  // symbol-like, line-like

      int _estimateCapHeight();
      // The tolerances for a letter of height h (relativeTolerances).
      int _runStep(int h) const;
      int _heightErr(int capHeight) const;
      int _doubleBondReach(int h) const;
      bool _checkSequence(Run& run, Counts& counts, double& density);
      bool _testDoubleBondV(Segment& segment);
      bool _isSuspiciousSymbol(Segment* segment, std::deque<Segment*>& symbols, int capHeight);
      static bool _segmentsComparator(const Segment* a, const Segment* b);

      std::deque<Segment*>& _segments;
      const Image& _image;
      SeparatorParams _params;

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
