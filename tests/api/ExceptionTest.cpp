/*
 * Checks how exception texts are built: the class name, a colon and the printf-style message, or
 * the name alone when no message is given. Most tests construct an exception and read what()
 * directly, and the last one throws to see which base classes catch it. No state is shared between
 * the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Exception.h"

using namespace zelka;

TEST(Exception, FormattedMessagesStartWithTheShortName)
{
   // Holding std::string copies the text while the temporary exception still exists; a stored
   // what() pointer would dangle in the loop.
   struct Row { std::string text; std::string expected; };
   const Row rows[] = {
      {LogicException("Invalid config number").what(), "LogicException: Invalid config number"},
      {Exception("Png error").what(), "Exception: Png error"},
      {FileNotFoundException("can't open file %s", "a.png").what(), "FileNotFoundException: can't open file a.png"},
      {InvalidNameException("Name %s\n", "imgWidth").what(), "InvalidNameException: Name imgWidth\n"},
      {OutOfBoundsException("Image::getByte(%d, %d)", 4, -1).what(), "OutOfBoundsException: Image::getByte(4, -1)"},
   };
   for (const Row& r : rows)
      EXPECT_EQ(r.text, r.expected);
}

TEST(Exception, DefaultMessageIsTheClassNameWithoutColon)
{
   EXPECT_STREQ(NullPointerException().what(), "NullPointerException");
   EXPECT_STREQ(Exception().what(), "Exception");
   EXPECT_STREQ(LabelException().what(), "LabelException");
}

TEST(Exception, NestedTextIsQuotedOnce)
{
   LogicException inner("x");
   NoResultException outer("caused by: %s", inner.what());
   EXPECT_STREQ(outer.what(), "NoResultException: caused by: LogicException: x");
}

TEST(Exception, LongMessagesAreCutTo1023Characters)
{
   std::string longText(2000, 'a');
   LogicException e("%s", longText.c_str());
   // The limit includes the name: "LogicException: " takes 16 characters, which leaves 1007 of the
   // 2000 a's.
   EXPECT_EQ(std::string(e.what()).size(), 1023u);
   // A long format (not only long arguments) is bounded too.
   LogicException f(longText.c_str());
   EXPECT_LE(std::string(f.what()).size(), 1023u);
}

TEST(Exception, FamilyIsCaughtThroughItsBases)
{
   bool asOcr = false, asBase = false;
   try { throw LabelException("Unexpected symbol position"); }
   catch (const OCRException&) { asOcr = true; }
   // A second throw is needed because only the first matching handler runs. Catching by reference
   // keeps the derived class's text.
   try { throw LabelException("Unexpected symbol position"); }
   catch (const Exception& e) { asBase = std::string(e.what()) == "LabelException: Unexpected symbol position"; }
   EXPECT_TRUE(asOcr);
   EXPECT_TRUE(asBase);
   EXPECT_THROW(throw FileNotFoundException("x"), IOException);
   EXPECT_THROW(throw InvalidNameException("x"), LogicException);
}
