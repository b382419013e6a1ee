/*
 * Thinning.h — ThinFilter2: thins the black strokes of a binarized picture,
 * in place, to connected curves one pixel wide.
 */
#ifndef ZELKA_IMAGE_THINNING_H
#define ZELKA_IMAGE_THINNING_H

#include <vector>

#include "image/Filters.h"

namespace zelka
{
   class ThinFilter2 : public Filter
   {
   public:
      // The picture should hold only 0 and 255 (any value other than 255
      // counts as ink).  LogicException "Invalid image" when uninitialized.
      explicit ThinFilter2(Image& image);
      ~ThinFilter2();

      ThinFilter2(const ThinFilter2&) = delete;
      ThinFilter2& operator=(const ThinFilter2&) = delete;

      using Filter::apply;
      // Repeats passes of four directional sub-iterations until a pass
      // deletes nothing, at most MAX_PASSES passes.  An all-white picture is
      // left unchanged after one pass.
      void apply() override;

      // Passes made by the last apply(); 0 before the first.
      int getPassCount() const { return _passes; }

      static constexpr int MAX_PASSES = 20;

   private:
      // One sub-iteration in direction 0..3 (north, south, west, east);
      // returns the number of deleted pixels.  `above` and `blankRow` hold
      // one byte per column.
      long _subIteration(int direction, std::vector<unsigned char>& above,
                         const std::vector<unsigned char>& blankRow);

      int _width;
      int _height;
      unsigned char* _data;
      std::vector<unsigned char*> _rows;
      int _passes;
   };
}

#endif
