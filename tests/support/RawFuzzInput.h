/*
 * RawFuzzInput.h — how fuzz_raw turns its input bytes into a raw greyscale
 * picture and recognition parameters; shared with the test that replays
 * the inputs the fuzzer found.
 *
 * Input layout (missing bytes read as 0):
 *   byte 0-1  width  - 1, little-endian, modulo MAX_SIDE
 *   byte 2-3  height - 1, little-endian, modulo MAX_SIDE
 *   byte 4    configuration number modulo 5
 *   byte 5    pre-filter: 1 "blur", 2 "sharp", anything else none
 *   byte 6    binarization level, used when bit 0 of byte 7 is set
 *   byte 7    flags: bit 0 binarization level from byte 6; bit 1 the
 *             payload is run-length pairs (count - 1, grey) instead of pixels;
 *             bits 2-3 the label mode: 1 "expand", 2 "sgroups", else "text"
 *   byte 8..  the payload, repeated to fill width x height pixels; an
 *             empty payload gives a white picture
 * Tiling the payload turns a few bytes into stripes, checkerboards and dot
 * grids of any size, the shapes that stress the quadratic stages.
 */
#ifndef ZELKA_TESTS_RAW_FUZZ_INPUT_H
#define ZELKA_TESTS_RAW_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelka_fuzz
{
   struct RawInput
   {
      static const int MAX_SIDE = 1024;

      int width = 1, height = 1;
      int config = 0;
      const char* filter = "none";
      const char* labelMode = "text";
      bool setLevel = false;
      int level = 0;
      std::vector<char> pixels;

      RawInput(const uint8_t* data, size_t size)
      {
         width = 1 + (int)((at(data, size, 0) | at(data, size, 1) << 8) % MAX_SIDE);
         height = 1 + (int)((at(data, size, 2) | at(data, size, 3) << 8) % MAX_SIDE);
         config = (int)(at(data, size, 4) % 5);
         const unsigned f = at(data, size, 5);
         filter = f == 1 ? "blur" : f == 2 ? "sharp" : "none";
         level = (int)at(data, size, 6);
         const unsigned flags = at(data, size, 7);
         setLevel = (flags & 1) != 0;
         const unsigned mode = (flags >> 2) & 3;
         labelMode = mode == 1 ? "expand" : mode == 2 ? "sgroups" : "text";

         const uint8_t* payload = size > 8 ? data + 8 : nullptr;
         const size_t payloadSize = size > 8 ? size - 8 : 0;
         pixels.assign((size_t)width * height, (char)255);
         if (payloadSize > 0 && (flags & 2) == 0)
         {
            for (size_t i = 0; i < pixels.size(); i++)
               pixels[i] = (char)payload[i % payloadSize];
         }
         else if (payloadSize >= 2)
         {
            const size_t pairs = payloadSize & ~(size_t)1;
            size_t i = 0;
            for (size_t p = 0; i < pixels.size(); p = (p + 2) % pairs)
               for (unsigned n = 0; n <= payload[p] && i < pixels.size(); n++)
                  pixels[i++] = (char)payload[p + 1];
         }
      }

   private:
      static unsigned at(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }
   };
}

#endif
