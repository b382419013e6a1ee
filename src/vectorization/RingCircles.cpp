/*
 * RingCircles.cpp — the circles drawn inside aromatic rings.
 *
 *   GraphicsDetector::extractRingsCenters   finds ring circles among the
 *                                           graphics segments, takes them
 *                                           out of the list, returns their
 *                                           centres
 *
 * Method.  A circle is recognized by the shape of its outline: the
 * Zahn–Roskies Fourier descriptors of a nearly square segment, smoothed,
 * binarized and thinned to a one-pixel curve, are compared with those of a
 * template circle drawn with the midpoint algorithm.  The weighted distance
 * must lie strictly inside a window: a drawn circle is never as round as the
 * template, and an outline matching it too well is taken for something
 * else.  A circle also touches its bounding box only along four short flat
 * runs, so its ink on the box border must be close to the template's; that
 * test reads only the box's frame and is taken before the costly ones.
 */
#include "vectorization/GraphicsDetector.h"

#include <cmath>

#include "core/Exception.h"
#include "image/Filters.h"
#include "image/ImageDrawUtils.h"
#include "image/Thinning.h"
#include "shape/FourierDescriptors.h"

namespace zelka
{
   namespace
   {
      const int TEMPLATE_SIZE = 100;
      const int TEMPLATE_RADIUS = 40;
      const int TEMPLATE_HARMONICS = 10;
      const int CANDIDATE_HARMONICS = 5;
      const double MAX_RATIO_DEVIATION = 0.2;
      const double MIN_DISTANCE = 0.08;
      const double MAX_DISTANCE = 0.23;
      const int MAX_BORDER_DIFFERENCE = 39;
   }

   int GraphicsDetector::_countBorderBlackPoints(const Image& img) const
   {
      const int w = img.getWidth(), h = img.getHeight();
      if (w <= 0 || h <= 0)
         return 0;
      int count = 0;
      for (int x = 0; x < w; x++)
      {
         if (img[x] == 0)
            count++;
         if (img[x + (h - 1) * w] == 0)
            count++;
      }
      for (int y = 0; y < h; y++)
      {
         if (img[y * w] == 0)
            count++;
         if (img[(w - 1) + y * w] == 0)
            count++;
      }
      return count;
   }

   void GraphicsDetector::extractRingsCenters(std::deque<Segment*>& segments, std::vector<Vec2d>& centers) const
   {
      Segment circle;
      circle.init(TEMPLATE_SIZE, TEMPLATE_SIZE);
      circle.fillWhite();
      ImageDrawUtils::putCircle(circle, TEMPLATE_SIZE / 2, TEMPLATE_SIZE / 2, TEMPLATE_RADIUS, 0);
      circle.crop();
      std::vector<double> model;
      FourierDescriptorsExtractor::getDescriptors(&circle, TEMPLATE_HARMONICS, model);
      const int modelBorder = _countBorderBlackPoints(circle);

      for (std::deque<Segment*>::iterator it = segments.begin(); it != segments.end();)
      {
         Segment* seg = *it;
         if (absolute(seg->getRatio() - 1) >= MAX_RATIO_DEVIATION)
         {
            ++it;
            continue;
         }

         const int level = _binarizationLevel;
         // The border test reads only the segment's frame; taking it first
         // spares the blur, thinning and tracing of every nearly square
         // segment that cannot be a circle anyway (a frame round the whole
         // drawing is the costliest of them).
         if (absolute(_countBorderBlackPoints(*seg) - modelBorder) > MAX_BORDER_DIFFERENCE)
         {
            ++it;
            continue;
         }

         Segment outline;
         outline.copy(*seg);
         {
            Convolver gauss(outline);
            gauss.initGauss();
            gauss.apply();
         }
         Binarizer(outline, level).apply();
         ThinFilter2(outline).apply();
         outline.crop();

         std::vector<double> shape;
         try
         {
            FourierDescriptorsExtractor::getDescriptors(&outline, CANDIDATE_HARMONICS, shape);
         }
         catch (const Exception&)
         {
            // Nothing left to describe: not a circle.
            ++it;
            continue;
         }

         // Weighted Euclidean distance; the a-coefficients weigh three times
         // the b-coefficients.
         const double distance =
            std::sqrt(FourierDescriptorsExtractor::weightedSquaredDistance(shape, model));
         if (distance > MIN_DISTANCE && distance < MAX_DISTANCE)
         {
            centers.push_back(outline.getCenter());
            it = segments.erase(it);
         }
         else
            ++it;
      }
   }
}
