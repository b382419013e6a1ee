/*
 * Checks the byte sinks and sources that the readers and writers work on: output to a string, a
 * file or standard output, and input from a buffer or a file. The output cases write through the
 * helpers and then inspect the resulting bytes, or read a finished file back through FileScanner.
 * The scanner cases pin down the position after a read as well as its value, because successive
 * reads share one position. Failures are matched by exception type and, in many cases, by exact
 * message, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/Exception.h"
#include "io/Output.h"
#include "io/Scanner.h"

using namespace zelka;

// The target is emptied on construction, before anything is written. writeStringZ also stores the
// closing zero, so "ab" takes three bytes and tell() counts all of them.
TEST(Output, ArrayOutputEmptiesItsTargetAndKeepsZeroBytes)
{
   std::string s = "old";
   ArrayOutput out(s);
   EXPECT_TRUE(s.empty());
   out.writeStringZ("ab");
   ASSERT_EQ(s.size(), 3u);
   EXPECT_EQ(s[2], '\0');
   EXPECT_EQ(out.tell(), 3);
   EXPECT_THROW(out.seek(0, 0), Exception);
}

// Longer text is cut without an error: of 2000 characters the first 1023 arrive.
TEST(Output, PrintfIsBoundedTo1023Bytes)
{
   std::string s;
   ArrayOutput out(s);
   std::string big(2000, 'x');
   out.printf("%s", big.c_str());
   EXPECT_EQ(s.size(), 1023u);
}

TEST(Output, BinaryHelpersWriteMachineOrder)
{
   std::string s;
   ArrayOutput out(s);
   out.writeBinaryInt(0x01020304);
   out.writeDouble(1.5);
   out.writeCR();
   // 4 bytes of int, 8 of double and 1 line feed. The values are copied out with memcpy because
   // the double starts at offset 4, which need not be aligned for it.
   ASSERT_EQ(s.size(), 13u);
   int i;
   double d;
   memcpy(&i, s.data(), 4);
   memcpy(&d, s.data() + 4, 8);
   EXPECT_EQ(i, 0x01020304);
   EXPECT_EQ(d, 1.5);
   EXPECT_EQ(s[12], '\n');
}

TEST(Output, FileOutputCreatesAndFailsClearly)
{
   std::string path = std::string(testing::TempDir()) + "zelka_out_" + std::to_string(getpid());
   {
      // The path goes in as an argument to "%s", so a percent sign in it is not taken for a
      // format. The file is closed before it is measured, so that buffered bytes have been written
      // out.
      FileOutput f("%s", path.c_str());
      f.writeString("hello");
      f.close();
   }
   FileScanner in("%s", path.c_str());
   EXPECT_EQ(in.length(), 5);
   remove(path.c_str());

   try
   {
      FileOutput f("%s", "/nonexistent-dir/x.mol");
      FAIL();
   }
   catch (const FileNotFoundException& e)
   {
      EXPECT_STREQ(e.what(), "FileNotFoundException: /nonexistent-dir/x.mol");
   }
   // An output made without a path has no file behind it; the first write reports that.
   FileOutput unopened;
   try
   {
      unopened.writeString("x");
      FAIL();
   }
   catch (const LogicException& e)
   {
      EXPECT_STREQ(e.what(), "LogicException: FileOutput isn't opened");
   }
   StandardOutput so;
   EXPECT_THROW(so.seek(0, 0), LogicException);
}

TEST(Scanner, NumberReaders)
{
   {
      // readInt stops in front of the first character that is no digit, leaving the position at 2.
      // readInt1 in the next case also consumes that character and ends at 3.
      BufferScanner s("12a");
      EXPECT_EQ(s.readInt(), 12);
      EXPECT_EQ(s.tell(), 2);
   }
   {
      BufferScanner s("12a");
      EXPECT_EQ(s.readInt1(), 12);
      EXPECT_EQ(s.tell(), 3);
   }
   {
      BufferScanner s("-3.25 7");
      // The space after the number is left for the next reader, and readInt skips it.
      EXPECT_DOUBLE_EQ(s.readDouble(), -3.25);
      EXPECT_EQ(s.readInt(), 7);
   }
   {
      BufferScanner s("abc");
      try { s.readUnsigned(); FAIL(); }
      catch (const IOException& e) { EXPECT_STREQ(e.what(), "IOException: readUnsigned(): no digits"); }
   }
   {
      BufferScanner s("x.y");
      double d = 0;
      // A failed try puts the position back, so the same text can then be read in another way;
      // readDouble throws on it instead.
      EXPECT_FALSE(s.tryReadDouble(d));
      EXPECT_EQ(s.tell(), 0);
      EXPECT_THROW(s.readDouble(), IOException);
   }
   {
      // A byte below 0x80 stands for itself. A set high bit announces a second byte: 0x81, 0x02
      // gives (0x81 - 0x80) * 256 + 2 = 0x102.
      const unsigned char packed[] = {5, 0x81, 0x02};
      BufferScanner s(packed, 3);
      EXPECT_EQ(s.readPackedShort(), 5);
      EXPECT_EQ(s.readPackedShort(), 0x102);
   }
}

TEST(Scanner, LinesAndWords)
{
   {
      // The pair \r\n counts as one line end. Without any line end, as in the next case,
      // skipString returns false.
      BufferScanner s("x\r\ny");
      EXPECT_TRUE(s.skipString());
      EXPECT_EQ(s.lookNext(), 'y');
   }
   {
      BufferScanner s("x");
      EXPECT_FALSE(s.skipString());
   }
   {
      BufferScanner s("ab\rcd");
      std::string out;
      s.readString(out, false);
      EXPECT_EQ(out, "ab");
      EXPECT_EQ(s.lookNext(), 'c');
   }
   {
      BufferScanner s("one two\nthree");
      // The check looks ahead through the text and then restores the position.
      EXPECT_FALSE(Scanner::isSingleLine(s));
      EXPECT_EQ(s.tell(), 0);
      std::string w;
      s.readWord(w, nullptr);
      // readWord ends the word with a zero byte that counts in its size, hence the explicit length
      // of 4. It stops at the space, which skipSpace must pass before the next word.
      EXPECT_EQ(w, std::string("one\0", 4));
      s.skipSpace();
      s.readWord(w, "\n");
      EXPECT_EQ(w, std::string("two\0", 4));
   }
}

TEST(Scanner, BufferBoundsAndSeeks)
{
   const char six[] = "abcdef";
   BufferScanner s(six, 6);
   // Mode 2 counts back from the end: 6 - 2 = 4.
   s.seek(2, 2);
   EXPECT_EQ(s.tell(), 4);
   try { s.seek(7, 0); FAIL(); }
   catch (const IOException& e) { EXPECT_STREQ(e.what(), "IOException: size = 6, offset = 7 after seek()"); }
   char buf[8];
   EXPECT_THROW(s.read(3, buf), IOException);
   s.seek(0, 0);
   s.read(6, buf);
   EXPECT_TRUE(s.isEOF());
   EXPECT_THROW(s.readByte(), IOException);
   // At the end lookNext answers -1, where readByte throws.
   EXPECT_EQ(s.lookNext(), -1);

   // A length of -1 means the end is unknown. Plain reads work, but whatever needs the end throws:
   // isEOF and a seek from the end. Other negative lengths are refused.
   BufferScanner unlimited(six, -1);
   EXPECT_EQ(unlimited.readByte(), 'a');
   EXPECT_THROW(unlimited.isEOF(), IOException);
   EXPECT_THROW(unlimited.seek(0, 2), IOException);
   EXPECT_THROW(BufferScanner((const char*)nullptr, 4), IOException);
   EXPECT_THROW(BufferScanner(six, -2), IOException);
}

TEST(Scanner, MissingFileAndShortRead)
{
   try { FileScanner f("%s", "/nonexistent/file.png"); FAIL(); }
   catch (const FileNotFoundException& e) { EXPECT_STREQ(e.what(), "FileNotFoundException: can't open file /nonexistent/file.png"); }
   EXPECT_THROW(FileScanner("%s", "/"), FileNotFoundException) << "a directory is not a readable file";

   std::string path = std::string(testing::TempDir()) + "zelka_scan_" + std::to_string(getpid());
   FILE* f = fopen(path.c_str(), "wb");
   fputs("abc", f);
   fclose(f);
   FileScanner s("%s", path.c_str());
   char buf[8];
   // The file holds 3 bytes, so asking for 8 is an error and not a partial read.
   try { s.read(8, buf); FAIL(); }
   catch (const IOException& e) { EXPECT_STREQ(e.what(), "IOException: FileScanner::read() error"); }
   remove(path.c_str());
}
