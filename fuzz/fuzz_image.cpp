/*
 * fuzz_image.cpp — arbitrary bytes as a picture file held in memory, one
 * target per format (ZELKA_FUZZ_FORMAT names it: fuzz_jpeg, fuzz_tiff,
 * fuzz_gif, fuzz_webp, fuzz_bmp, fuzz_pnm), each seeded with files of its
 * format so that the mutations stay mostly inside that decoder.
 *
 * Each input goes to zelkaLoadImagePageFromBuffer, for page 0, 1 or 2 by
 * the input's length (TIFF pages, GIF and WebP frames); a failure must
 * come back as 0 with a last-error text, and a success must leave a
 * picture within the size limits whose every pixel can be read (the
 * sanitizers see a pixel left unwritten by a decoder only as a wrong
 * value, so the sum also goes through a branch).  The pictures are not
 * recognized: fuzz_png and fuzz_raw cover recognition, and here the
 * fuzzer's time goes to the decoders (a recognition costs a thousand
 * decodings of a seed).
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSession.h"
#include "api/SessionManager.h"
#include "api/SessionState.h"
#include "io/Decoders.h"

#ifndef ZELKA_FUZZ_FORMAT
#error "ZELKA_FUZZ_FORMAT must name the target's format"
#endif

namespace
{
   // Pictures over 4 megapixels are refused as too large: beyond that a
   // few bytes buy only page faults of filling the picture (the real limit's
   // path is the same check, and the bad-input table covers it).
   const long long FUZZ_PIXEL_LIMIT = 1 << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   zelka_fuzz::ensureSession();
   zelka::decoding::setPixelLimitForFuzzing(FUZZ_PIXEL_LIMIT);
   const int length = size > 0x7fffffff ? 0x7fffffff : (int)size;
   const int page = (int)(size % 3);
   const int rc = zelkaLoadImagePageFromBuffer(reinterpret_cast<const char*>(data), length, page);
   zelka_fuzz::checkFailure(rc, "zelkaLoadImagePageFromBuffer");
   if (rc != 1)
      return 0;
   const zelka::Image& image = zelka::SessionManager::current()->state->image;
   const long long w = image.getWidth(), h = image.getHeight();
   if (w <= 0 || h <= 0 || w > ZELKA_MAX_IMAGE_SIDE || h > ZELKA_MAX_IMAGE_SIDE || w * h > FUZZ_PIXEL_LIMIT ||
       zelkaGetImagePageCount() <= page)
   {
      fprintf(stderr, "decoded %lld x %lld, page %d of %d\n", w, h, page, zelkaGetImagePageCount());
      abort();
   }
   unsigned long long sum = 0;
   for (long long i = 0; i < w * h; i++)
      sum += image.data()[i];
   if (sum == 0xffffffffffffffffULL)
      abort();
   return 0;
}
