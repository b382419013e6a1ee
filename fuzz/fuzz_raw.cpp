/*
 * fuzz_raw.cpp — arbitrary raw greyscale pictures through recognition.
 *
 * Input layout (missing bytes read as 0):
 *   byte 0-1  width  - 1, little-endian, modulo MAX_SIDE
 *   byte 2-3  height - 1, little-endian, modulo MAX_SIDE
 *   byte 4    configuration number modulo 5
 *   byte 5    pre-filter: 1 "blur", 2 "sharp", anything else none
 *   byte 6    binarization level, used when byte 7 is odd
 *   byte 7    flags: bit 0 binarization level from byte 6; bit 1 the
 *             payload is run-length pairs (count, grey) instead of pixels
 *   byte 8..  the payload, repeated to fill width x height pixels; an
 *             empty payload gives a white picture
 * Tiling the payload turns a few bytes into stripes, checkerboards and dot
 * grids of any size, the shapes that stress the quadratic stages.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSession.h"

namespace
{
   const int MAX_SIDE = 1024;

   unsigned at(const uint8_t* data, size_t size, size_t i)
   {
      return i < size ? data[i] : 0;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   zelka_fuzz::ensureSession();
   const int width = 1 + (int)((at(data, size, 0) | at(data, size, 1) << 8) % MAX_SIDE);
   const int height = 1 + (int)((at(data, size, 2) | at(data, size, 3) << 8) % MAX_SIDE);
   const int config = (int)(at(data, size, 4) % 5);
   const unsigned filter = at(data, size, 5);
   const int level = (int)at(data, size, 6);
   const unsigned flags = at(data, size, 7);

   const uint8_t* payload = size > 8 ? data + 8 : nullptr;
   const size_t payloadSize = size > 8 ? size - 8 : 0;

   std::vector<char> pixels((size_t)width * height, (char)255);
   if (payloadSize > 0 && (flags & 2) == 0)
   {
      for (size_t i = 0; i < pixels.size(); i++)
         pixels[i] = (char)payload[i % payloadSize];
   }
   else if (payloadSize >= 2)
   {
      size_t i = 0;
      for (size_t p = 0; i < pixels.size(); p = (p + 2) % (payloadSize & ~(size_t)1))
         for (unsigned n = 0; n <= payload[p] && i < pixels.size(); n++)
            pixels[i++] = (char)payload[p + 1];
   }

   zelka_fuzz::checkFailure(zelkaSetConfigNumber(config), "zelkaSetConfigNumber");
   zelka_fuzz::checkFailure(zelkaSetFilter(filter == 1 ? "blur" : filter == 2 ? "sharp" : "none"),
                            "zelkaSetFilter");
   if (flags & 1)
      zelka_fuzz::checkFailure(zelkaSetBinarizationLevel(level), "zelkaSetBinarizationLevel");

   const int rc = zelkaLoadGreyscaleRawImage(pixels.data(), width, height);
   zelka_fuzz::checkFailure(rc, "zelkaLoadGreyscaleRawImage");
   if (rc == 1)
      zelka_fuzz::recognizeAndSave();
   return 0;
}
