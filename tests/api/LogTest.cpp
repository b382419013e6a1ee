/*
 * Checks the log's line format, its stack of time marks and its length limit. The tests install
 * collect as the printer, so finished lines land in gLines, where they are matched against
 * patterns. A mark stores a start time, and a timed print takes the newest one and appends the
 * elapsed seconds. Since gLines is shared, each test clears it first.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/Log.h"

using namespace zelka;

namespace
{
   std::vector<std::string> gLines;
   void collect(const char* text) { gLines.push_back(text); }

   // Returns the time at the end of a line, so "(0.020113)" gives 0.020113. The pattern admits no
   // minus sign, so -1 can only mean that no time was found.
   double parenthesised(const std::string& line)
   {
      std::smatch m;
      if (!std::regex_search(line, m, std::regex("\\(([0-9.]+)\\)\n$")))
         return -1;
      return std::stod(m[1]);
   }
}

TEST(Log, LineFormatPlainAndTimed)
{
   gLines.clear();
   Log log;
   log.setPrinter(collect);
   log.mark();
   log.print(false, "Symbols: %i, Graphics: %i", 3, 4);
   log.print(true, "Image processing");
   // The line before used up the only mark, so this one must come out without a time.
   log.print(true, "no mark left");
   ASSERT_EQ(gLines.size(), 3u);
   EXPECT_TRUE(std::regex_match(gLines[0], std::regex("\\[[0-9]+\\.[0-9]{6}\\]   Symbols: 3, Graphics: 4\n")));
   EXPECT_TRUE(std::regex_match(gLines[1], std::regex("\\[[0-9]+\\.[0-9]{6}\\]   Image processing \\([0-9]+\\.[0-9]{6}\\)\n")));
   EXPECT_TRUE(std::regex_match(gLines[2], std::regex("\\[[0-9]+\\.[0-9]{6}\\]   no mark left\n")));
}

TEST(Log, NestedMarksReportInnerStageFirst)
{
   gLines.clear();
   Log log;
   log.setPrinter(collect);
   log.mark();  // outer
   // The pause falls between the two marks, so only the outer time includes it; the 0.015 bound
   // below leaves some slack under 0.02 seconds.
   usleep(20000);
   log.mark();  // inner
   log.print(true, "inner");
   log.print(true, "outer");
   ASSERT_EQ(gLines.size(), 2u);
   double inner = parenthesised(gLines[0]), outer = parenthesised(gLines[1]);
   EXPECT_GE(inner, 0);
   EXPECT_GE(outer, 0.015);
   EXPECT_LT(inner, outer);
}

TEST(Log, SilencedLogStillConsumesMarks)
{
   gLines.clear();
   Log log;
   log.setPrinter(nullptr);
   log.mark();
   log.print(true, "silent");
   log.setPrinter(collect);
   log.print(true, "after");
   ASSERT_EQ(gLines.size(), 1u);
   EXPECT_EQ(parenthesised(gLines[0]), -1) << "the mark should have been popped by the silent line";
}

TEST(Log, LongMessageIsCutBeforeThePrefix)
{
   gLines.clear();
   Log log;
   log.setPrinter(collect);
   std::string big(3000, 'm');
   log.print(false, "%s", big.c_str());
   ASSERT_EQ(gLines.size(), 1u);
   // The prefix and message together are bounded to 1023 characters, then the
   // line feed.
   EXPECT_LE(gLines[0].size(), 1024u);
   // The line feed must survive the cut.
   EXPECT_EQ(gLines[0].back(), '\n');
   EXPECT_NE(gLines[0].find("]   mmmm"), std::string::npos);
}
