// Inputs the fuzzers found (tests/data/fuzz/png, tests/data/fuzz/raw) and
// their seed corpora (fuzz/corpus), run the way the fuzz targets run them:
// each must end, with 1 and a well-formed molfile or with 0 and a
// last-error text, and leave the session usable.  A found input's file
// name says what it once did to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostSessionFixture.h"
#include "RawFuzzInput.h"
#include "zelka.h"

namespace
{
   // Gathers the regular files directly inside both directories for this kind. A missing directory
   // is skipped, so the result can be empty, which both tests reject before looping.
   std::vector<std::string> inputs(const char* kind)
   {
      std::vector<std::string> out;
      const std::filesystem::path dirs[] = {std::filesystem::path(ZELKA_SOURCE_DIR) / "fuzz" / "corpus" / kind,
                                            std::filesystem::path(ZELKA_TEST_DATA_DIR) / "fuzz" / kind};
      for (const auto& dir : dirs)
      {
         if (!std::filesystem::is_directory(dir))
            continue;
         for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file())
               out.push_back(entry.path().string());
      }
      // Directory iteration order is unspecified; sorting makes each run replay the files in the
      // same order.
      std::sort(out.begin(), out.end());
      return out;
   }

   std::string slurp(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }

   // Counts the lines strictly between the two markers, or gives -1 when either is missing. The
   // newline that ends the begin line is counted too, hence n - 1: "BEGIN\na\nb\nEND" has three
   // newlines before END and gives 2.
   int countLines(const char* text, const char* begin, const char* end)
   {
      const char* b = strstr(text, begin);
      const char* e = b ? strstr(b, end) : nullptr;
      if (!b || !e)
         return -1;
      int n = 0;
      for (const char* p = strchr(b, '\n'); p && p < e; p = strchr(p + 1, '\n'))
         n++;
      return n - 1;
   }

   // A recognition that succeeded gives a molfile whose counts line
   // matches its atom and bond blocks; one that failed says why.
   void expectCleanResult(int rc)
   {
      // A failed ASSERT leaves only this helper, so the calling test still goes on to
      // expectUsable().
      ASSERT_TRUE(rc == 0 || rc == 1) << rc;
      if (rc == 0)
      {
         EXPECT_STRNE(zelkaGetLastError(), "No error");
         EXPECT_STRNE(zelkaGetLastError(), "");
         return;
      }
      char* text = nullptr;
      int length = 0;
      ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1) << zelkaGetLastError();
      int atoms = -1, bonds = -1;
      const char* counts = strstr(text, "M  V30 COUNTS ");
      ASSERT_NE(counts, nullptr) << text;
      ASSERT_EQ(sscanf(counts, "M  V30 COUNTS %d %d", &atoms, &bonds), 2);
      // A count of zero skips the block check, because countLines() would give -1, not 0, for a
      // block that is absent.
      if (atoms > 0)
      {
         EXPECT_EQ(countLines(text, "M  V30 BEGIN ATOM", "M  V30 END ATOM"), atoms);
      }
      if (bonds > 0)
      {
         EXPECT_EQ(countLines(text, "M  V30 BEGIN BOND", "M  V30 END BOND"), bonds);
      }
      // The reported length includes the terminating zero.
      EXPECT_EQ(strlen(text) + 1, (size_t)length);
      zelkaFreeBuffer(text);
   }

   class FuzzReplay : public zelka_test::HostSessionTest
   {
   protected:
      // Probes the session with a blank 3 x 3 image, one byte per pixel, after going back to
      // config 0. It must follow expectCleanResult(), since its own recognition would otherwise be
      // the one examined.
      void expectUsable()
      {
         const char px[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
         EXPECT_EQ(zelkaSetConfigNumber(0), 1);
         EXPECT_EQ(zelkaLoadGreyscaleRawImage(px, 3, 3), 1);
         EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
      }
   };
}

TEST_F(FuzzReplay, PngInputsEndCleanly)
{
   const std::vector<std::string> files = inputs("png");
   ASSERT_FALSE(files.empty());
   for (const std::string& path : files)
   {
      const std::string bytes = slurp(path);
      // Every file is replayed once per label mode, and the trace names both, so a failure points
      // to one combination.
      for (const char* mode : {"text", "expand", "sgroups"})
      {
         SCOPED_TRACE(path + " " + mode);
         ASSERT_EQ(zelkaSetLabelMode(mode), 1);
         const int rc = zelkaLoadPngImageFromBuffer(bytes.data(), (int)bytes.size());
         // Recognition runs only on an image that loaded. A refused load goes through the same
         // check, which then demands an error text.
         if (rc == 1)
            expectCleanResult(zelkaRecognize());
         else
            expectCleanResult(rc);
         expectUsable();
      }
   }
}

TEST_F(FuzzReplay, RawInputsEndCleanly)
{
   const std::vector<std::string> files = inputs("raw");
   ASSERT_FALSE(files.empty());
   for (const std::string& path : files)
   {
      SCOPED_TRACE(path);
      const std::string bytes = slurp(path);
      // The file's bytes supply the settings as well as the image size and pixels. Setters and
      // load must all succeed here; only the recognition may end with 0.
      const zelka_fuzz::RawInput in((const uint8_t*)bytes.data(), bytes.size());
      ASSERT_EQ(zelkaSetConfigNumber(in.config), 1);
      ASSERT_EQ(zelkaSetFilter(in.filter), 1);
      ASSERT_EQ(zelkaSetLabelMode(in.labelMode), 1);
      if (in.setLevel)
      {
         ASSERT_EQ(zelkaSetBinarizationLevel(in.level), 1);
      }
      ASSERT_EQ(zelkaLoadGreyscaleRawImage(in.pixels.data(), in.width, in.height), 1) << zelkaGetLastError();
      expectCleanResult(zelkaRecognize());
      expectUsable();
   }
}
