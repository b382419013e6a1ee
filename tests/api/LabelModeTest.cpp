// zelkaSetLabelMode: accepted names, refusals with their texts, and that the
// mode is the session's until changed and reaches the saved molfile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

      // The molfile of the current molecule, or "" when saving fails.
      static std::string saved()
      {
         char* buffer = nullptr;
         int length = 0;
         if (!zelkaSaveMolToBuffer(&buffer, &length))
            return "";
         std::string text = buffer;
         zelkaFreeBuffer(buffer);
         return text;
      }

      // The bodies of the file's atom lines.
      static std::vector<std::string> atomLines(const std::string& text)
      {
         std::vector<std::string> atoms;
         std::istringstream in(text);
         bool inside = false;
         for (std::string l; std::getline(in, l);)
         {
            if (l == "M  V30 BEGIN ATOM" || l == "M  V30 END ATOM")
               inside = l == "M  V30 BEGIN ATOM";
            else if (inside)
               atoms.push_back(l.substr(7));
         }
         return atoms;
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

TEST_F(LabelMode, LabelledDrawingIsSavedInTheSessionsModeAndInBondLengths)
{
   // Anisole drawn with a MeO label: the text mode writes the label as one
   // atom, the expanding modes its O and C, sgroups also names the group;
   // coordinates are in the drawing's bond lengths, not in pixels.
   const std::string picture = std::string(ZELKA_TEST_DATA_DIR) + "/python/methoxybenzene.png";
   ASSERT_EQ(zelkaLoadPngImageFromFile(picture.c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   struct Row
   {
      const char* mode;
      size_t atoms;
      const char* first;
      bool sgroup;
   };
   const Row rows[] = {{"text", 7, "MeO", false}, {"expand", 8, "O", false}, {"sgroups", 8, "O", true}};
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.mode);
      ASSERT_EQ(zelkaSetLabelMode(r.mode), 1);
      std::string text = saved();
      std::vector<std::string> atoms = atomLines(text);
      ASSERT_EQ(atoms.size(), r.atoms);
      std::istringstream first(atoms[0]);
      std::string number, symbol;
      first >> number >> symbol;
      EXPECT_EQ(symbol, r.first);
      EXPECT_EQ(text.find("LABEL=MeO") != std::string::npos, r.sgroup);
      // Atoms 3 and 4 are neighbours in the ring.
      double x3, y3, x4, y4;
      std::istringstream a3(atoms[2]), a4(atoms[3]);
      a3 >> number >> symbol >> x3 >> y3;
      a4 >> number >> symbol >> x4 >> y4;
      double d = std::hypot(x3 - x4, y3 - y4);
      EXPECT_GT(d, 0.7);
      EXPECT_LT(d, 1.4);
   }
}

TEST_F(LabelMode, UnknownModeInTheSettingsFailsTheSave)
{
   // zelkaSetLabelMode refuses such a name; one set behind its back is
   // refused when the molecule is saved, before any file is made.
   zelka::getSettings().setString("LabelMode", "fancy");
   EXPECT_EQ(saved(), "");
   EXPECT_STREQ(zelkaGetLastError(),
                "LogicException: Invalid label mode 'fancy' (expected text, expand or sgroups)");
   const std::string path = ::testing::TempDir() + "zelka-label-mode-fancy.mol";
   std::remove(path.c_str());
   EXPECT_EQ(zelkaSaveMolToFile(path.c_str()), 0);
   EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(LabelMode, DefaultFollowsTheProfileAndAnExplicitModeWins)
{
   // The standard profile writes molfiles every toolkit reads (sgroups);
   // the classic one keeps the one-atom label; a mode set explicitly holds
   // in either profile.
   const std::string picture = std::string(ZELKA_TEST_DATA_DIR) + "/python/methoxybenzene.png";
   ASSERT_EQ(zelkaLoadPngImageFromFile(picture.c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   auto firstSymbol = [](const std::string& text) {
      std::istringstream first(atomLines(text).at(0));
      std::string number, symbol;
      first >> number >> symbol;
      return symbol;
   };
   std::string text = saved();
   EXPECT_EQ(firstSymbol(text), "O");
   EXPECT_NE(text.find("LABEL=MeO"), std::string::npos) << text;
   ASSERT_EQ(zelkaSetProfile("classic"), 1);
   text = saved();
   EXPECT_EQ(firstSymbol(text), "MeO");
   EXPECT_EQ(text.find("SGROUP"), std::string::npos);
   ASSERT_EQ(zelkaSetLabelMode("expand"), 1);
   EXPECT_EQ(firstSymbol(saved()), "O");
   ASSERT_EQ(zelkaSetProfile("standard"), 1);
   ASSERT_EQ(zelkaSetLabelMode("text"), 1);
   EXPECT_EQ(firstSymbol(saved()), "MeO");
   EXPECT_EQ(stored(), "text");
}
