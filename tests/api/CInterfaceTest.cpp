// The C interface's contract: return values, last-error texts and the
// session record, driven as a host would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "HostSessionFixture.h"
#include "zelka.h"

namespace
{
   // Each test runs on a fresh thread with a session of its own.
   class CInterface : public zelka_test::HostSessionTest {};

   // The process id in the name keeps two runs of the test program at the same time from
   // overwriting each other's files.
   std::string tempPath(const char* name)
   {
      return std::string(testing::TempDir()) + "zelka_capi_" + std::to_string(getpid()) + "_" + name;
   }
}

TEST(CInterfaceNoSession, EveryFunctionFailsCleanly)
{
   // The lambda never selects a session, and the new thread keeps it apart from a session chosen
   // on the calling thread. Joining at once makes the checks finish inside this test.
   std::thread([] {
      // The one call here that needs no session: it returns 5, so configuration numbers run from 0
      // to 4.
      EXPECT_EQ(zelkaGetConfigsCount(), 5);
      EXPECT_EQ(zelkaSetConfigNumber(1), 0);
      EXPECT_EQ(zelkaSetBinarizationLevel(100), 0);
      EXPECT_EQ(zelkaSetFilter("blur"), 0);
      EXPECT_EQ(zelkaLoadPngImageFromFile("x.png"), 0);
      EXPECT_EQ(zelkaLoadPngImageFromBuffer("12345678", 8), 0);
      char px[4] = {0};
      EXPECT_EQ(zelkaLoadGreyscaleRawImage(px, 2, 2), 0);
      EXPECT_EQ(zelkaRecognize(), 0);
      EXPECT_EQ(zelkaSaveMolToFile("x.mol"), 0);
      char* buf = nullptr;
      int len = 0;
      EXPECT_EQ(zelkaSaveMolToBuffer(&buf, &len), 0);
      // A failed save must leave the host's pointer as it was, or a host might free a buffer it
      // never received.
      EXPECT_EQ(buf, nullptr);
      EXPECT_EQ(zelkaSavePngImageToFile("x.png"), 0);
      void* data = nullptr;
      EXPECT_EQ(zelkaGetSessionSpecificData(&data), 0);
      EXPECT_EQ(zelkaSetSessionSpecificData(&data), 0);
      EXPECT_EQ(zelkaSetLogPrinter(nullptr), 0);
      EXPECT_EQ(zelkaDisableLog(), 0);
      double confidence = 0;
      EXPECT_EQ(zelkaGetConfidence(&confidence), 0);
      // Null marks the missing session; with a session but no recognition yet the result is an
      // empty string instead.
      EXPECT_EQ(zelkaGetVariant(), nullptr);
      EXPECT_NE(std::string(zelkaGetLastError()).find("No session"), std::string::npos);
   }).join();
}

TEST_F(CInterface, ConfigNumberErrorsAndRecovery)
{
   EXPECT_STREQ(zelkaGetLastError(), "No error");
   // With five configurations, 5 is the first number past the end; -1 below tests the other end.
   EXPECT_EQ(zelkaSetConfigNumber(5), 0);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Invalid config number");
   EXPECT_EQ(zelkaSetConfigNumber(-1), 0);
   EXPECT_EQ(zelkaSetConfigNumber(2), 1);
   // Success does not touch the last error.
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Invalid config number");
}

TEST_F(CInterface, HostDataRoundTrip)
{
   // A null destination is accepted here, whereas zelkaGetConfidence refuses one.
   EXPECT_EQ(zelkaGetSessionSpecificData(nullptr), 1);
   int marker;
   void* out = nullptr;
   EXPECT_EQ(zelkaSetSessionSpecificData(&marker), 1);
   EXPECT_EQ(zelkaGetSessionSpecificData(&out), 1);
   // The library hands back the same address. The test compares only the pointer, so marker needs
   // no value.
   EXPECT_EQ(out, &marker);
}

TEST_F(CInterface, RawPixelsAreCopiedRowMajor)
{
   const char px[6] = {0, 1, 2, 3, 4, 5};
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(px, 3, 2), 1);
   std::string path = tempPath("raw.png");
   ASSERT_EQ(zelkaSavePngImageToFile(path.c_str()), 1) << zelkaGetLastError();
   // Loading replaces the raw picture in the session, so the second save writes what was decoded
   // from the first file. A pixel changed on the way would make the two files differ.
   ASSERT_EQ(zelkaLoadPngImageFromFile(path.c_str()), 1) << zelkaGetLastError();
   std::string path2 = tempPath("raw2.png");
   ASSERT_EQ(zelkaSavePngImageToFile(path2.c_str()), 1);
   // Bytes on disk are equal when the decoded picture equals the source.
   auto slurp = [](const std::string& p) {
      std::string s;
      // A file that can't be opened gives an empty string, and two of those would compare equal;
      // the asserted saves above guard against that.
      FILE* f = fopen(p.c_str(), "rb");
      char b[4096];
      size_t n;
      while (f && (n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
      if (f) fclose(f);
      return s;
   };
   EXPECT_EQ(slurp(path), slurp(path2));
   remove(path.c_str());
   remove(path2.c_str());
}

TEST_F(CInterface, RawPixelArgumentsAreChecked)
{
   const char px[4] = {0, 0, 0, 0};
   // An empty picture is valid, and with a width of 0 even a null pointer is fine because no pixel
   // is read.
   EXPECT_EQ(zelkaLoadGreyscaleRawImage(px, 0, 0), 1);
   EXPECT_EQ(zelkaLoadGreyscaleRawImage(nullptr, 0, 5), 1) << "nothing to copy, nothing read";
   struct Row { const char* pixels; int w, h; };
   // The last two rows have sizes that overflow 32-bit arithmetic: 65536 x 65536 is 2^32, which
   // wraps to 0, and 2147483647 x 2 is 4294967294, which becomes -2 as a signed int. A check on
   // the wrapped product could let them through, although px holds just four bytes.
   const Row bad[] = {{px, -1, 2}, {px, 2, -1}, {nullptr, 2, 2}, {px, 65536, 65536}, {px, 2147483647, 2}};
   for (const Row& r : bad)
   {
      SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
      EXPECT_EQ(zelkaLoadGreyscaleRawImage(r.pixels, r.w, r.h), 0);
      EXPECT_STRNE(zelkaGetLastError(), "No error");
   }
   // The session stays usable.
   EXPECT_EQ(zelkaLoadGreyscaleRawImage(px, 2, 2), 1);
}

TEST_F(CInterface, SavingWithoutPictureWritesNothing)
{
   std::string path = tempPath("none.png");
   // Clear any leftover first, so that the failed fopen below proves this save made no file. The
   // save itself still reports 1.
   remove(path.c_str());
   EXPECT_EQ(zelkaSavePngImageToFile(path.c_str()), 1);
   FILE* f = fopen(path.c_str(), "rb");
   EXPECT_EQ(f, nullptr);
   if (f) fclose(f);
}

TEST_F(CInterface, PngLoadFailuresHaveClearTexts)
{
   EXPECT_EQ(zelkaLoadPngImageFromFile("/nonexistent/dir/file.png"), 0);
   EXPECT_STREQ(zelkaGetLastError(), "FileNotFoundException: can't open file /nonexistent/dir/file.png");
   EXPECT_EQ(zelkaLoadPngImageFromBuffer(nullptr, 100), 0);
   // Four bytes are only half of the eight-byte PNG signature, so the length must be checked
   // before the signature is compared. The 21-byte text below is long enough and is refused for
   // its content.
   EXPECT_EQ(zelkaLoadPngImageFromBuffer("\x89PNG", 4), 0);
   EXPECT_EQ(zelkaLoadPngImageFromBuffer("not a png file at all", 21), 0);
   // Read before the next failing call, which may replace the text.
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: File is not in PNG format");
   EXPECT_EQ(zelkaSetFilter(nullptr), 0);
}

TEST_F(CInterface, ConfidenceAndVariantFollowTheLastRecognition)
{
   // Starting from -1, outside the valid range, shows that the call really wrote the 0.0.
   double confidence = -1;
   ASSERT_EQ(zelkaGetConfidence(&confidence), 1);
   EXPECT_EQ(confidence, 0.0) << "before any recognition";
   EXPECT_STREQ(zelkaGetVariant(), "");
   EXPECT_EQ(zelkaGetConfidence(nullptr), 0);

   const std::string benzene = std::string(ZELKA_TEST_DATA_DIR) + "/recognition/benzene.png";
   ASSERT_EQ(zelkaLoadPngImageFromFile(benzene.c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   ASSERT_EQ(zelkaGetConfidence(&confidence), 1);
   EXPECT_GT(confidence, 0.0);
   EXPECT_LE(confidence, 1.0);
   EXPECT_STRNE(zelkaGetVariant(), "");
   char* text = nullptr;
   int length = 0;
   ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
   char comment[64];
   // The line feeds on both sides require the comment to fill a whole line. A confidence of 0.9,
   // for example, must appear as "zelka confidence 0.900".
   snprintf(comment, sizeof comment, "\nzelka confidence %.3f\n", confidence);
   EXPECT_NE(std::string(text).find(comment), std::string::npos) << text;
   // The buffer belongs to the host after a successful save and goes back through zelkaFreeBuffer;
   // text is then reused for the next save.
   zelkaFreeBuffer(text);

   // Classic keeps the comment line empty.
   ASSERT_EQ(zelkaSetProfile("classic"), 1);
   // The picture is still loaded, so recognition can run again under the new profile without
   // another load.
   ASSERT_EQ(zelkaRecognize(), 1);
   ASSERT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
   const std::string classic(text);
   zelkaFreeBuffer(text);
   // Finds the line feed ending the second line. In "a\nb\n\nc" that is index 3, and two line
   // feeds in a row from there mean the third line is empty.
   const size_t second = classic.find('\n', classic.find('\n') + 1);
   EXPECT_EQ(classic.substr(second, 2), "\n\n") << classic;

   // A picture without ink reads as nothing, and is not worth trusting.
   char white[64 * 64];
   memset(white, 255, sizeof white);
   ASSERT_EQ(zelkaSetProfile("standard"), 1);
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(white, 64, 64), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   // Starting from 1, the top of the range, makes the last check fail if the call writes nothing.
   double blank = 1;
   ASSERT_EQ(zelkaGetConfidence(&blank), 1);
   EXPECT_LT(blank, confidence);
}

TEST_F(CInterface, FilterNameIsCopied)
{
   std::vector<char> name = {'b', 'l', 'u', 'r', 0};
   EXPECT_EQ(zelkaSetFilter(name.data()), 1);
   // Overwrite the characters first, then ask for the storage to be released: a library that kept
   // the pointer would see X's or freed memory instead of "blur".
   name.assign(5, 'X');
   name.clear();
   name.shrink_to_fit();
   // Reconfiguring still works and nothing reads freed memory (run under ASan).
   EXPECT_EQ(zelkaSetConfigNumber(0), 1);
}

TEST_F(CInterface, SecondSetKeepsTheSessionState)
{
   // Leaves an error text in the session's record; selecting the same id again must find that
   // record, not start a new one.
   EXPECT_EQ(zelkaSetConfigNumber(9), 0);
   zelkaSetSessionId(_id);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Invalid config number");
}

TEST_F(CInterface, ReleasingAnotherSessionKeepsThisOnesRecord)
{
   uint64_t other = zelkaAllocSessionId();
   zelkaSetSessionId(other);
   // The failing call gives the other session a state of its own before it is released.
   EXPECT_EQ(zelkaSetConfigNumber(7), 0);
   zelkaSetSessionId(_id);
   int marker;
   zelkaSetSessionSpecificData(&marker);
   // The other session is released while this one is current, so the release must go by the id
   // passed in, not by the current session.
   zelkaReleaseSessionId(other);
   zelkaSetSessionId(_id);
   void* out = nullptr;
   EXPECT_EQ(zelkaGetSessionSpecificData(&out), 1);
   EXPECT_EQ(out, &marker);
}
