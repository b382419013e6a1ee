// Profiles: the names zelkaSetProfile takes and refuses, that a session
// starts in standard and keeps its profile across configurations, that an
// option the caller sets wins over a configuration's stored one until the
// next configuration, and that classic keeps its molfiles while standard
// moves on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "HostSessionFixture.h"
#include "MolfileStamp.h"
#include "zelka.h"

#include "api/RecognitionSettings.h"
#include "api/Session.h"

namespace
{
   class ProfileTest : public zelka_test::HostSessionTest
   {
   protected:
      static std::string profile() { return zelka::getSettings()["Profile"].stringValue; }

      // The golden drawings are benchmark pictures, read where the sets
      // stand beside the source tree.
      static std::string benchmarkPicture(const std::string& picture)
      {
         return std::string(ZELKA_SOURCE_DIR) + "/../shared/bench/synthetic-dev/images/" + picture;
      }

      static bool haveBenchmark()
      {
         return std::ifstream(benchmarkPicture("dev_001.png")).good();
      }

      static std::string molfileOf(const char* picture)
      {
         const std::string path = benchmarkPicture(picture);
         EXPECT_EQ(zelkaLoadPngImageFromFile(path.c_str()), 1) << zelkaGetLastError();
         EXPECT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
         char* text = nullptr;
         int length = 0;
         EXPECT_EQ(zelkaSaveMolToBuffer(&text, &length), 1) << zelkaGetLastError();
         std::string out = text ? text : "";
         zelkaFreeBuffer(text);
         return out;
      }
   };
}

TEST_F(ProfileTest, SessionsStartStandardAndKeepTheirProfile)
{
   EXPECT_EQ(profile(), "standard");
   EXPECT_EQ(zelka::getSettings().recognitionParams().profile, zelka::Profile::Standard);
   ASSERT_EQ(zelkaSetProfile("classic"), 1);
   ASSERT_EQ(zelkaSetConfigNumber(2), 1);
   EXPECT_EQ(profile(), "classic");
   EXPECT_EQ(zelka::getSettings().recognitionParams().profile, zelka::Profile::Classic);
   ASSERT_EQ(zelkaSetProfile("standard"), 1);
   EXPECT_EQ(profile(), "standard");
}

TEST_F(ProfileTest, RefusalsKeepTheProfileAndSayWhy)
{
   ASSERT_EQ(zelkaSetProfile("classic"), 1);
   const struct
   {
      const char* name;
      const char* error;
   } cases[] = {
      {"Classic", "LogicException: Unknown profile 'Classic' (expected classic or standard)"},
      {"", "LogicException: Unknown profile '' (expected classic or standard)"},
      {nullptr, "LogicException: Unknown profile '(null)' (expected classic or standard)"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name ? c.name : "null");
      EXPECT_EQ(zelkaSetProfile(c.name), 0);
      EXPECT_STREQ(zelkaGetLastError(), c.error);
      EXPECT_EQ(profile(), "classic");
   }
}

TEST_F(ProfileTest, ExplicitLevelAndFilterWinUntilTheNextConfiguration)
{
   zelka::RecognitionSettings& s = zelka::getSettings();
   ASSERT_EQ(zelkaSetConfigNumber(1), 1);
   zelka::RecognitionParams p = s.recognitionParams();
   EXPECT_EQ(p.binarizationLevel, 220);
   EXPECT_EQ(p.filter, "blur");
   EXPECT_FALSE(p.binarizationLevelGiven);
   EXPECT_FALSE(p.filterGiven);

   ASSERT_EQ(zelkaSetBinarizationLevel(150), 1);
   ASSERT_EQ(zelkaSetFilter("sharp"), 1);
   ASSERT_EQ(zelkaSetProfile("classic"), 1);
   p = s.recognitionParams();
   EXPECT_EQ(p.binarizationLevel, 150);
   EXPECT_EQ(p.filter, "sharp");
   EXPECT_TRUE(p.binarizationLevelGiven);
   EXPECT_TRUE(p.filterGiven);

   // A configuration brings its own stored level and filter, as it always
   // has; they are no longer the caller's choice.
   ASSERT_EQ(zelkaSetConfigNumber(3), 1);
   p = s.recognitionParams();
   EXPECT_EQ(p.binarizationLevel, 150);
   EXPECT_EQ(p.filter, "none");
   EXPECT_FALSE(p.binarizationLevelGiven);
   EXPECT_FALSE(p.filterGiven);
}

// Classic reads as the first versions did, whatever standard has learnt:
// its molfiles are the stored classic goldens.  Standard reads the small
// anti-aliased drawing dev_049 (22 heavy atoms, bonds of 22 px) enlarged and
// finds its 22 atoms and 22 bonds, where classic breaks it into 37 atoms.
TEST_F(ProfileTest, ClassicKeepsItsMolfilesWhileStandardMovesOn)
{
   if (!haveBenchmark())
      GTEST_SKIP() << "the benchmark sets are not beside the source tree";
   auto counts = [](const std::string& text) {
      const size_t at = text.find("M  V30 COUNTS");
      return text.substr(at, text.find('\n', at) - at);
   };
   for (const char* picture : {"dev_001", "dev_049", "dev_145"})
   {
      SCOPED_TRACE(picture);
      ASSERT_EQ(zelkaSetProfile("classic"), 1);
      const std::string classic = molfileOf((std::string(picture) + ".png").c_str());
      std::string stored;
      {
         std::ifstream in(std::string(ZELKA_TEST_DATA_DIR) + "/golden/expected-classic/" + picture + ".mol");
         stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      ASSERT_FALSE(stored.empty());
      EXPECT_EQ(zelka_test::withoutStamp(classic + "\n"), zelka_test::withoutStamp(stored));
   }
   ASSERT_EQ(zelkaSetProfile("classic"), 1);
   const std::string classic = molfileOf("dev_049.png");
   ASSERT_EQ(zelkaSetProfile("standard"), 1);
   // Labels as one atom each, as classic writes them, for a like count.
   ASSERT_EQ(zelkaSetLabelMode("text"), 1);
   const std::string standard = molfileOf("dev_049.png");
   EXPECT_EQ(counts(classic), "M  V30 COUNTS 37 28 0 0 0");
   EXPECT_EQ(counts(standard), "M  V30 COUNTS 22 22 0 0 0");
}
