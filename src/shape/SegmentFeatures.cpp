/*
 * SegmentFeatures.cpp — the recognition features of one segment.
 *
 * Segment::initFeatures fills the segment's SymbolFeatures: the Fourier
 * descriptors of the outer contour (FourierDescriptorsExtractor) and, for
 * every hole, its count and its own descriptors.  Holes are the 8-connected
 * white regions of the segment's picture whose bounding box touches no
 * border of the picture; they are found with the same breadth-first
 * component walk as the segmentation, over white pixels.  The result is
 * cached in the segment: the font matcher asks for it once per candidate
 * glyph and font.
 */
#include <memory>

#include "shape/FourierDescriptors.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

namespace zelka
{
   void Segment::initFeatures(int count) const
   {
      if (_features.initialized && (int)(_features.descriptors.size() / 2) >= count)
         return;

      FourierDescriptorsExtractor::getDescriptors(this, count, _features.descriptors);

      const int w = _width, h = _height;
      std::vector<int> labels((size_t)w * h, 0);
      std::vector<std::unique_ptr<Segment> > holes;
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
         {
            const size_t i = (size_t)y * w + x;
            if (_data[i] != 255 || labels[i] != 0)
               continue;
            std::unique_ptr<Segment> region(new Segment());
            region->getX() = x;
            region->getY() = y;
            Segmentator::_walkSegment(*this, labels, region.get(), 3, 255);
            const int rx = region->getX(), ry = region->getY();
            if (rx != 0 && ry != 0 && rx + region->getWidth() != w && ry + region->getHeight() != h)
               holes.push_back(std::move(region));
         }

      _features.innerContoursCount = (int)holes.size();
      _features.innerContours.resize(holes.size());
      for (size_t j = 0; j < holes.size(); j++)
         FourierDescriptorsExtractor::getDescriptors(holes[j].get(), count, _features.innerContours[j]);
      _features.initialized = true;
   }
}
