/*
 * fuzz_png.cpp — arbitrary bytes as a PNG held in memory.
 *
 * Each input goes to zelkaLoadPngImageFromBuffer; when it decodes, the
 * picture is recognized and the molfile fetched into a buffer, in the label
 * mode that the input's length picks (text, expand, sgroups by length
 * modulo 3), so that the expanding writers meet every recognized drawing.  A failure
 * must come back as 0 with a last-error text; anything else the sanitizers
 * or the fuzzer's time and memory limits catch is a fault.
 *
 * Pictures above RECOGNIZE_MAX_PIXELS are decoded but not recognized: the
 * fuzzer's time goes into finding faults, not into recognizing a huge
 * picture that a few bytes of zlib can declare (their time is measured by
 * bench_hostile).
 */
#include <cstddef>
#include <cstdint>

#include "FuzzSession.h"
#include "api/SessionManager.h"
#include "api/SessionState.h"

namespace
{
   const long long RECOGNIZE_MAX_PIXELS = 1 << 20;

   long long loadedPixels()
   {
      zelka::ZelkaSession* s = zelka::SessionManager::current();
      return (long long)s->state->image.getWidth() * s->state->image.getHeight();
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   zelka_fuzz::ensureSession();
   static const char* const MODES[] = {"text", "expand", "sgroups"};
   zelka_fuzz::checkFailure(zelkaSetLabelMode(MODES[size % 3]), "zelkaSetLabelMode");
   const int length = size > 0x7fffffff ? 0x7fffffff : (int)size;
   const int rc = zelkaLoadPngImageFromBuffer(reinterpret_cast<const char*>(data), length);
   zelka_fuzz::checkFailure(rc, "zelkaLoadPngImageFromBuffer");
   if (rc == 1 && loadedPixels() <= RECOGNIZE_MAX_PIXELS)
      zelka_fuzz::recognizeAndSave();
   return 0;
}
