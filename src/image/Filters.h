/*
 * Filters.h — in-place filters over one picture.
 *
 *   Filter      base: holds the picture it works on (not owned)
 *   Binarizer   grey -> exactly 0 / 255 at a fixed or automatic level
 *   Convolver   3 x 3 and 5 x 5 convolutions (Sobel, Gauss, sharpening)
 *   ThinFilter2 thinning to one-pixel strokes (image/Thinning.h)
 *
 * Filters are used as local objects of their concrete type; the base has no
 * virtual destructor, so it is protected.
 */
#ifndef ZELKA_IMAGE_FILTERS_H
#define ZELKA_IMAGE_FILTERS_H

#include <utility>
#include <vector>

#include "image/Image.h"

namespace zelka
{
   class Filter
   {
   public:
      // LogicException "Invalid image" when the picture holds no buffer.
      explicit Filter(Image& image);

      virtual void apply() = 0;
      // Kept for interface compatibility; does nothing.
      virtual void apply(Image&) {}

   protected:
      ~Filter() {}

      Image& _image;
   };

   class Binarizer : public Filter
   {
   public:
      // level 0..255 is used as given, a level above 255 as 255; a negative
      // level asks for the automatic level of _getThreshold().
      Binarizer(Image& image, int level);

      using Filter::apply;
      // Every pixel below the level becomes 0, every other one 255.
      void apply() override;

      int getLevel() const { return _level; }

      // The level that best splits the picture's grey histogram into two
      // classes (Otsu: the largest variance between them), as a level for
      // this filter (pixels below it are ink).  A picture of one grey, or
      // none, gives 128.
      static int otsuLevel(const Image& image);

      // The share of the picture's ink-side pixels (darker than 224) that
      // are grey (from 32 on): 0 for a bilevel picture, a tenth or more
      // where strokes have an anti-aliased or blurred fringe.  0 without
      // such pixels.
      static double greyShare(const Image& image);

   private:
      // The grey level whose pixel count is the median of the 256 counts
      // (index 128 after a stable sort by count).
      int _getThreshold() const;
      static bool _comparePair(const std::pair<int, int>& a, const std::pair<int, int>& b);

      int _level;
   };

   class Convolver : public Filter
   {
   public:
      explicit Convolver(Image& image);
      ~Convolver();

      Convolver(const Convolver&) = delete;
      Convolver& operator=(const Convolver&) = delete;

      // Each LogicException "invalid initialization" when a kernel is held.
      void initSobelX();
      void initSobelY();
      // 5 x 5, factor 1/273.
      void initGauss();
      // 3 x 3, factor 1/3.
      void initSharp();

      bool isInit() const { return !_kernel.empty(); }
      // LogicException "invalid de-initialization" when no kernel is held.
      void deInit();

      using Filter::apply;
      // In place, row by row: a pixel's sum already sees the new values of
      // the pixels above it and to its left.  Border rows and columns that
      // lack a full neighbourhood keep their values.  LogicException
      // "no convolver initialization" without a kernel.
      void apply() override;

      int getKernelWidth() const { return _kernelWidth; }
      int getKernelHeight() const { return _kernelHeight; }
      double getFactor() const { return _factor; }

   private:
      void _init(int kernelWidth, int kernelHeight, double factor, const int* kernel);

      std::vector<int> _kernel;
      int _kernelWidth;
      int _kernelHeight;
      double _factor;
   };
}

#endif
