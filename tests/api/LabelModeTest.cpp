// zelkaSetLabelMode: accepted names, refusals with their texts, and that the
// mode is the session's until changed.
#include <gtest/gtest.h>

#include <string>

#include "HostSessionFixture.h"
#include "zelka.h"

#include "api/RecognitionSettings.h"
#include "api/Session.h"

namespace
{
   class LabelMode : public zelka_test::HostSessionTest
   {
   protected:
      static std::string stored()
      {
         zelka::RecognitionSettings& s = zelka::getSettings();
         return s.has("LabelMode") ? s["LabelMode"].stringValue : "(missing)";
      }
   };
}

TEST_F(LabelMode, NamesAreStoredAndSurviveAConfiguration)
{
   EXPECT_EQ(stored(), "(missing)");
   for (const char* mode : {"expand", "sgroups", "text"})
   {
      SCOPED_TRACE(mode);
      std::string copy = mode;
      ASSERT_EQ(zelkaSetLabelMode(copy.c_str()), 1);
      copy.assign(copy.size(), 'x');  // the library keeps its own copy
      EXPECT_EQ(stored(), mode);
   }
   ASSERT_EQ(zelkaSetLabelMode("sgroups"), 1);
   ASSERT_EQ(zelkaSetConfigNumber(3), 1);
   EXPECT_EQ(stored(), "sgroups");
   EXPECT_STREQ(zelkaGetLastError(), "No error");
}

TEST_F(LabelMode, RefusalsKeepTheModeAndSayWhy)
{
   ASSERT_EQ(zelkaSetLabelMode("expand"), 1);
   EXPECT_EQ(zelkaSetLabelMode("Sgroups"), 0);
   EXPECT_STREQ(zelkaGetLastError(),
                "LogicException: Invalid label mode 'Sgroups' (expected text, expand or sgroups)");
   EXPECT_EQ(zelkaSetLabelMode(""), 0);
   EXPECT_EQ(zelkaSetLabelMode(nullptr), 0);
   EXPECT_STREQ(zelkaGetLastError(), "NullPointerException: label mode is null");
   EXPECT_EQ(stored(), "expand");
}

TEST_F(LabelMode, WithoutSessionFails)
{
   zelkaReleaseSessionId(_id);
   EXPECT_EQ(zelkaSetLabelMode("expand"), 0);
   EXPECT_NE(std::string(zelkaGetLastError()).find("No session"), std::string::npos);
   _id = zelkaAllocSessionId();
   zelkaSetSessionId(_id);
}

TEST_F(LabelMode, SavedMoleculeFollowsTheMode)
{
   // A blank picture gives a molecule without labels, so every mode writes
   // the same connection table (the S-group count included).
   char px[4 * 4];
   for (char& p : px)
      p = (char)255;
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(px, 4, 4), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   std::string texts[3];
   const char* modes[3] = {"text", "expand", "sgroups"};
   for (int i = 0; i < 3; i++)
   {
      ASSERT_EQ(zelkaSetLabelMode(modes[i]), 1);
      char* buffer = nullptr;
      int length = 0;
      ASSERT_EQ(zelkaSaveMolToBuffer(&buffer, &length), 1);
      texts[i] = buffer;
      zelkaFreeBuffer(buffer);
      texts[i].erase(0, texts[i].find("M  V30 BEGIN CTAB"));
   }
   EXPECT_EQ(texts[1], texts[0]);
   EXPECT_EQ(texts[2], texts[0]);
}
