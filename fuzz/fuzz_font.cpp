/*
 * fuzz_font.cpp — arbitrary text as a ".font" descriptor file.
 *
 * The font reader takes a path, so each input is written to a file of this
 * process and loaded with Font(path, count).  A malformed file must throw
 * one of the library's exceptions; a font that loads must answer a glyph
 * search over all its glyphs and over a few candidate characters.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/Exception.h"
#include "ocr/Font.h"
#include "segmentation/Segment.h"

namespace
{
   std::string fontPath()
   {
      const char* dir = getenv("TMPDIR");
      return std::string(dir && *dir ? dir : "/tmp") + "/zelka-fuzz-" + std::to_string(getpid()) + ".font";
   }

   // A 5 x 7 ring, something for a loaded font to compare with.
   zelka::Segment* probe()
   {
      static zelka::Segment* seg = nullptr;
      if (seg == nullptr)
      {
         seg = new zelka::Segment();
         seg->init(5, 7);
         seg->fillWhite();
         for (int y = 0; y < 7; y++)
            for (int x = 0; x < 5; x++)
               if (x == 0 || y == 0 || x == 4 || y == 6)
                  seg->getByte(x, y) = 0;
      }
      return seg;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const std::string path = fontPath();
   FILE* f = fopen(path.c_str(), "wb");
   if (f == nullptr)
      abort();
   if (size > 0 && fwrite(data, 1, size, f) != size)
      abort();
   fclose(f);

   try
   {
      zelka::Font font(path.c_str(), 25);
      font.findBest(probe()->getFeatures(), 0, 1000, nullptr);
      double error = 0;
      font.findBest(probe(), std::string("OoQ0Dp"), &error);
   }
   catch (const zelka::Exception&)
   {
   }
   return 0;
}
