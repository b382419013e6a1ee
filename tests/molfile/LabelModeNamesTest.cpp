// The label modes' names, as the C interface and the tools parse them.
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "molfile/LabelMode.h"

using namespace zelka;

TEST(LabelModeNames, ParsedAndNamed)
{
   EXPECT_EQ(parseLabelMode("text"), LM_TEXT);
   EXPECT_EQ(parseLabelMode("expand"), LM_EXPAND);
   EXPECT_EQ(parseLabelMode("sgroups"), LM_SGROUPS);
   // Naming a mode and parsing the name must lead back to the same mode, so a renamed mode has to
   // change in both functions.
   for (LabelMode m : {LM_TEXT, LM_EXPAND, LM_SGROUPS})
      EXPECT_EQ(parseLabelMode(labelModeName(m)), m);
   try
   {
      // Names are case-sensitive, and the message repeats the rejected text.
      parseLabelMode("Expand");
      FAIL() << "no exception";
   }
   catch (const LogicException& e)
   {
      EXPECT_STREQ(e.what(), "LogicException: Invalid label mode 'Expand' (expected text, expand or sgroups)");
   }
   // Null gets its own exception type, apart from that of an unknown name.
   EXPECT_THROW(parseLabelMode(nullptr), NullPointerException);
}
