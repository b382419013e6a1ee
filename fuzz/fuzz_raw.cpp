/*
 * fuzz_raw.cpp — arbitrary raw greyscale pictures through recognition.
 *
 * The input bytes give the picture's size, the recognition parameters and
 * a payload tiled over the picture (tests/support/RawFuzzInput.h).  The
 * parameters (configuration, filter, level, label mode) are set, the
 * picture loaded with zelkaLoadGreyscaleRawImage and recognized, and the
 * molfile fetched into a buffer.
 */
#include <cstddef>
#include <cstdint>

#include "FuzzSession.h"
#include "RawFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   zelka_fuzz::ensureSession();
   const zelka_fuzz::RawInput in(data, size);

   zelka_fuzz::checkFailure(zelkaSetConfigNumber(in.config), "zelkaSetConfigNumber");
   zelka_fuzz::checkFailure(zelkaSetFilter(in.filter), "zelkaSetFilter");
   zelka_fuzz::checkFailure(zelkaSetLabelMode(in.labelMode), "zelkaSetLabelMode");
   if (in.setLevel)
      zelka_fuzz::checkFailure(zelkaSetBinarizationLevel(in.level), "zelkaSetBinarizationLevel");

   const int rc = zelkaLoadGreyscaleRawImage(in.pixels.data(), in.width, in.height);
   zelka_fuzz::checkFailure(rc, "zelkaLoadGreyscaleRawImage");
   if (rc == 1)
      zelka_fuzz::recognizeAndSave();
   return 0;
}
