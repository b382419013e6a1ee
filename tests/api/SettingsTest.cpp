/*
 * Checks the settings store on its own, without a session. A store starts in configuration 0, and
 * initConfig overwrites the parameters a configuration defines while leaving other keys alone.
 * Values are read through the typed field of a parameter, and looking up a key that was never set
 * throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Exception.h"
#include "api/RecognitionSettings.h"

using namespace zelka;

TEST(Settings, NewStoreHoldsConfigurationZero)
{
   RecognitionSettings s;
   EXPECT_EQ(s["CfgNumber"].intValue, 0);
   EXPECT_STREQ(s["Filter"].stringValue, "none");
   EXPECT_EQ(s["BinarizationLvl"].intValue, 200);
   EXPECT_DOUBLE_EQ(s["SameLineEps"].doubleValue, 0.08);
   EXPECT_FALSE(s["DebugSession"].boolValue);
}

TEST(Settings, EachConfigurationLoadsItsColumn)
{
   struct Row { int cfg; const char* filter; int level; double addVertex, parLines, capHeight, susp, sameLine; };
   const Row rows[] = {
      {0, "none", 200, 5.2, 0.34, 0.85, 0.2, 0.08},
      {1, "blur", 220, 5.2, 0.34, 0.87, 0.3, 0.11},
      {2, "sharp", 200, 5.8, 0.4, 0.78, 0.3, 0.13},
      {3, "none", 150, 5.2, 0.44, 0.85, 0.25, 0.1},
      {4, "blur", 150, 5.2, 0.34, 0.82, 0.3, 0.1},
   };
   // One store goes through all the rows, so each configuration must also replace what the one
   // before it left: level 220 from row 1 has to return to 200 in row 2.
   RecognitionSettings s;
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.cfg);
      s.initConfig(r.cfg);
      EXPECT_EQ(s["CfgNumber"].intValue, r.cfg);
      EXPECT_STREQ(s["Filter"].stringValue, r.filter);
      EXPECT_EQ(s["BinarizationLvl"].intValue, r.level);
      EXPECT_DOUBLE_EQ(s["AddVertexEps"].doubleValue, r.addVertex);
      EXPECT_DOUBLE_EQ(s["ParLinesEps"].doubleValue, r.parLines);
      EXPECT_DOUBLE_EQ(s["CapHeightErr"].doubleValue, r.capHeight);
      EXPECT_DOUBLE_EQ(s["SuspSegDensity"].doubleValue, r.susp);
      EXPECT_DOUBLE_EQ(s["SameLineEps"].doubleValue, r.sameLine);
      // These three are the same in all five configurations.
      EXPECT_DOUBLE_EQ(s["MaxSymRatio"].doubleValue, 1.14);
      EXPECT_DOUBLE_EQ(s["MinSymRatio"].doubleValue, 0.34);
      EXPECT_EQ(s["SuperSegWndSize"].intValue, 40);
   }
}

TEST(Settings, InvalidConfigNumberChangesNothing)
{
   RecognitionSettings s;
   // Configuration 3 differs from the default in number and level (150 against 200), so a refused
   // call that fell back to 0 or wrote part of its values would be noticed.
   s.initConfig(3);
   for (int bad : {5, -1, 1000})
   {
      try
      {
         s.initConfig(bad);
         ADD_FAILURE() << "no exception for " << bad;
      }
      catch (const LogicException& e)
      {
         EXPECT_STREQ(e.what(), "LogicException: Invalid config number");
      }
      EXPECT_EQ(s["CfgNumber"].intValue, 3);
      EXPECT_EQ(s["BinarizationLvl"].intValue, 150);
   }
}

TEST(Settings, RunTimeKeysSurviveConfigurationChanges)
{
   RecognitionSettings s;
   s.set<int>("CapitalHeight", 31);
   s.initConfig(4);
   EXPECT_EQ(s["CapitalHeight"].intValue, 31);

   // Unlike CapitalHeight, this key belongs to the configurations, so the caller's 3.0 lasts only
   // until the next initConfig brings back 5.2.
   s.set<double>("AddVertexEps", 3.0);
   EXPECT_DOUBLE_EQ(s["AddVertexEps"].doubleValue, 3.0);
   s.initConfig(0);
   EXPECT_DOUBLE_EQ(s["AddVertexEps"].doubleValue, 5.2);
}

TEST(Settings, MissingKeyThrowsInvalidName)
{
   RecognitionSettings s;
   try
   {
      (void)s["imgWidth"];
      FAIL();
   }
   catch (const InvalidNameException& e)
   {
      EXPECT_STREQ(e.what(), "InvalidNameException: Name imgWidth\n");
   }
   EXPECT_THROW(s.get("AvgBondLength"), InvalidNameException);
   // The failed lookup must not have created the key as a side effect.
   EXPECT_FALSE(s.has("AvgBondLength"));
}

TEST(Settings, SetReplacesTheWholeParameter)
{
   RecognitionSettings s;
   // Writing a field directly leaves the others as they were; set puts a fresh parameter in place,
   // so the 7.5 goes back to 0.
   s["BinarizationLvl"].doubleValue = 7.5;
   s.set<int>("BinarizationLvl", 90);
   EXPECT_EQ(s["BinarizationLvl"].intValue, 90);
   EXPECT_DOUBLE_EQ(s["BinarizationLvl"].doubleValue, 0.0);
}

TEST(Settings, StringValuesAreCopied)
{
   RecognitionSettings s;
   {
      std::string name = "blur";
      s.setString("Filter", name.c_str());
      // Overwriting the source and then ending its scope would expose a store that kept only the
      // pointer.
      name = "XXXX";
   }
   EXPECT_STREQ(s["Filter"].stringValue, "blur");
}
