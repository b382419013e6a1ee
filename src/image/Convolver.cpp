/*
 * Convolver.cpp — small convolution kernels applied in place.
 *
 * Kernels are plain coefficient tables with a factor; one loop applies any
 * of them.  The neighbourhood is addressed through precomputed linear offsets,
 * so the inner loop is a dot product over the buffer.  The filter writes into
 * the picture it reads: each result is clamped to 0..255 and stored at once,
 * so later pixels see the new values above and to the left of them.  No
 * second buffer is allocated.
 */
#include "image/Filters.h"

#include "core/Exception.h"

namespace zelka
{
   namespace
   {
      const int SOBEL_X[9] = {
         1, 0, -1,
         2, 0, -2,
         1, 0, -1};

      const int SOBEL_Y[9] = {
         1, 2, 1,
         0, 0, 0,
         -1, -2, -1};

      // Coefficients sum to 273.
      const int GAUSS[25] = {
         1, 4, 7, 4, 1,
         4, 16, 26, 16, 4,
         7, 26, 41, 26, 7,
         4, 16, 26, 16, 4,
         1, 4, 7, 4, 1};

      // Coefficients sum to 3.
      const int SHARP[9] = {
         -1, -1, -1,
         -1, 11, -1,
         -1, -1, -1};
   }

   Convolver::Convolver(Image& image)
      : Filter(image), _kernelWidth(0), _kernelHeight(0), _factor(1.0)
   {
   }

   Convolver::~Convolver()
   {
      if (isInit())
         deInit();
   }

   void Convolver::_init(int kernelWidth, int kernelHeight, double factor, const int* kernel)
   {
      if (isInit())
         throw LogicException("invalid initialization");
      _kernelWidth = kernelWidth;
      _kernelHeight = kernelHeight;
      _factor = factor;
      _kernel.assign(kernel, kernel + kernelWidth * kernelHeight);
   }

   void Convolver::initSobelX()
   {
      _init(3, 3, 1.0, SOBEL_X);
   }

   void Convolver::initSobelY()
   {
      _init(3, 3, 1.0, SOBEL_Y);
   }

   void Convolver::initGauss()
   {
      _init(5, 5, 1.0 / 273.0, GAUSS);
   }

   void Convolver::initSharp()
   {
      _init(3, 3, 1.0 / 3.0, SHARP);
   }

   void Convolver::deInit()
   {
      if (!isInit())
         throw LogicException("invalid de-initialization");
      _kernel.clear();
      _kernel.shrink_to_fit();
      _kernelWidth = _kernelHeight = 0;
      _factor = 1.0;
   }

   void Convolver::apply()
   {
      if (!isInit())
         throw LogicException("no convolver initialization");

      const int w = _image.getWidth(), h = _image.getHeight();
      const int hw = _kernelWidth / 2, hh = _kernelHeight / 2;
      const int taps = _kernelWidth * _kernelHeight;

      // Linear offset of each kernel tap from the centre pixel, in the
      // kernel's row-major order.
      std::vector<long> offsets(taps);
      for (int ky = 0; ky < _kernelHeight; ky++)
         for (int kx = 0; kx < _kernelWidth; kx++)
            offsets[ky * _kernelWidth + kx] = (long)(ky - hh) * w + (kx - hw);

      unsigned char* d = _image.data();
      const int* k = _kernel.data();
      const long* off = offsets.data();
      for (int y = hh; y < h - hh; y++)
      {
         unsigned char* row = d + (long)y * w;
         for (int x = hw; x < w - hw; x++)
         {
            unsigned char* p = row + x;
            // Integer products and sums are exact; the double product with
            // the factor is the only rounding step.
            long sum = 0;
            for (int t = 0; t < taps; t++)
               sum += (long)p[off[t]] * k[t];
            const double v = (double)sum * _factor;
            *p = v < 0 ? 0 : v > 255 ? 255 : (unsigned char)(int)v;
         }
      }
   }
}
