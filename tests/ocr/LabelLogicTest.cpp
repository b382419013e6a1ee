/*
 * LabelLogicTest.cpp — the label reader's states: candidates, element
 * letters, second letters, charges, isotopes, counts, misplaced symbols,
 * and fonts that lack the glyphs it asks for.
 *
 * Labels are composed from the glyph pictures of Liberation Sans (the
 * sheets of GlyphSheets.h) placed on a baseline, with the capital height
 * set to 30: letters from the 30-pixel sheet, superscripts and subscripts
 * from the 20-pixel sheet.  Signs are drawn as ASCII art.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlyphSheets.h"
#include "LabelTestSupport.h"
#include "core/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "ocr/Font.h"
#include "ocr/FontTables.h"
#include "ocr/LabelLogic.h"

namespace zelka
{
   struct LabelLogicTestAccess
   {
      static std::string predict(LabelLogic& r, const Segment* s)
      {
         std::string c;
         r._predict(s, c);
         return c;
      }
   };
}

using namespace zelka;
using zelka_test::superatomText;

namespace
{
   const int CAP = 30;
   const int BASELINE = 100;

   int glyphIndex(char c)
   {
      if (c == '+')
         return 62;
      return (int)std::string(font_tables::GLYPH_ORDER).find(c);
   }

   class LabelLogicTest : public zelka_test::LabelSessionTest
   {
   protected:
      void SetUp() override
      {
         LabelSessionTest::SetUp();
         zelka_test::loadGlyphSheet("sans", 30, _big);
         zelka_test::loadGlyphSheet("sans", 20, _small);
         zelka_test::loadGlyphSheet("sans", 45, _huge);
      }

      // Glyph c of the 30-pixel (letter), 20-pixel (script) or 45-pixel
      // sheet with its left at x and its bottom at `bottom`.
      Segment* glyph(char c, int x, int bottom, int sheet = 30)
      {
         const Segment& src = *(sheet == 20 ? _small : sheet == 45 ? _huge : _big)[glyphIndex(c)];
         Segment* s = own(new Segment());
         s->copy(src);
         s->getX() = x;
         s->getY() = bottom - s->getHeight();
         return s;
      }
      Segment* letter(char c, int x) { return glyph(c, x, BASELINE); }
      Segment* sub(char c, int x) { return glyph(c, x, BASELINE + 8, 20); }
      Segment* sup(char c, int x) { return glyph(c, x, BASELINE - 15, 20); }

      // A plus or minus sign drawn as art, raised like a superscript.
      Segment* plusSign(int x)
      {
         return artSegment(x, BASELINE - 30, {"...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..."});
      }
      Segment* minusSign(int x) { return artSegment(x, BASELINE - 27, {"##########", "##########"}); }

      std::string read(const std::vector<Segment*>& segs, const Font& f)
      {
         Label label;
         label.symbols = segs;
         label.baseline = BASELINE;
         LabelLogic reader(f, CAP, 0.85);
         reader.recognizeLabel(label);
         return superatomText(label.superatom);
      }
      std::string read(const std::vector<Segment*>& segs) { return read(segs, font); }

      const Font font{0};

   private:
      zelka_test::GlyphSheet _big, _small, _huge;
   };

   // Writes a font text file of the given glyphs (character, segment whose
   // outline it gets; holes not compared) and returns its path.
   std::string writeFont(const std::string& name, const std::vector<std::pair<char, Segment*> >& glyphs)
   {
      std::string text = "25\n";
      for (const auto& g : glyphs)
      {
         g.second->initFeatures(25);
         text += std::string(1, g.first) + " -1\n";
         for (double v : g.second->getFeatures().descriptors)
            text += std::to_string(v) + " ";
         text += "\n";
      }
      const std::string path = testing::TempDir() + "zelka_lbl_" + name;
      std::ofstream(path, std::ios::binary) << text;
      return path;
   }
}

TEST_F(LabelLogicTest, ComposedLabelsReadIntoTheirAtoms)
{
   const struct
   {
      const char* name;
      std::vector<Segment*> segs;
      const char* atoms;
   } cases[] = {
      // An o as tall as a capital (from the larger sheet) is read among
      // the capitals and N's second letters, and made a capital.
      {"N then a capital-size o is the element O, not No", {letter('N', 0), glyph('o', 24, BASELINE, 45)}, "N O"},
      {"superscript 2 then + after N", {letter('N', 0), sup('2', 24), plusSign(36)}, "N2+"},
      {"superscript 2 then - after N", {letter('N', 0), sup('2', 24), minusSign(36)}, "N2-"},
      {"+ then 2 after N: the 2 starts an atom with nothing to name it",
       {letter('N', 0), plusSign(24), sup('2', 34)}, "N+ 2?"},
      {"raised 2 before S, after O: the mass number of S", {letter('O', 0), sup('2', 26), letter('S', 38)},
       "O 2S"},
      {"small second letter on the baseline", {letter('N', 0), glyph('a', 24, BASELINE)}, "Na"},
      {"S, O, count 2", {letter('S', 0), letter('O', 22), sub('2', 46)}, "S O2"},
      {"label without symbols", {}, "?"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(read(c.segs), c.atoms);
   }
}

TEST_F(LabelLogicTest, UnrecognizableSymbolReadsAsQuestionMark)
{
   Segment* n = letter('N', 0);
   n->getFeatures().recognizable = false;
   EXPECT_EQ(read({n}), "?");
   // Unreadable digits count as nothing: the subscript adds 0.
   Segment* two = sub('2', 24);
   two->getFeatures().recognizable = false;
   EXPECT_EQ(read({letter('C', 0), letter('F', 24), two}), "C F");
}

TEST_F(LabelLogicTest, MisplacedSymbolsAreSkippedAndReported)
{
   {
      SCOPED_TRACE("small letter on the baseline with no letter before it");
      Segment* a = glyph('a', 0, BASELINE);
      Superatom sa;
      LabelLogic reader(font, CAP, 0.85);
      reader.setSuperatom(&sa);
      try
      {
         reader.process(a, BASELINE);
         ADD_FAILURE() << "no exception";
      }
      catch (const LabelException& e)
      {
         EXPECT_STREQ(e.what(), "LabelException: Unexpected symbol position");
      }
      EXPECT_EQ(read({a}), "?");
   }
   {
      SCOPED_TRACE("subscript before any letter, then a letter");
      EXPECT_EQ(read({sub('2', 0), letter('O', 12)}), "O");
   }
   {
      SCOPED_TRACE("middle exactly half a capital above the baseline");
      // bottom 90, height 10: middle 85 = 100 - 0.5 * 30.
      Segment* mid = artSegment(24, 80, std::vector<std::string>(10, "####"));
      Superatom sa;
      LabelLogic reader(font, CAP, 0.85);
      reader.setSuperatom(&sa);
      reader.process(letter('C', 0), BASELINE);
      EXPECT_THROW(reader.process(mid, BASELINE), LabelException);
      // What was read before the skipped symbol stays.
      EXPECT_EQ(read({letter('C', 0), mid, letter('F', 34)}), "C F");
   }
}

TEST_F(LabelLogicTest, CandidatesFollowTheLetterBefore)
{
   LabelLogic reader(font, CAP, 0.85);
   Superatom sa;
   reader.setSuperatom(&sa);
   Segment* tall = letter('H', 40);
   Segment* small = glyph('a', 40, BASELINE);
   const std::string capitals = "ABCEFGHIKLMNOPQRSTUVWYZX";
   EXPECT_EQ(LabelLogicTestAccess::predict(reader, tall), capitals) << "fresh atom";

   const struct
   {
      char first;
      std::string tallCandidates, smallCandidates;
   } cases[] = {
      {'C', "ABCEFGHKLMNOPQRSTUVWYZX" "aoldrsef", "aoldrsef"},
      {'A', "ABCEFGHKLMNOPQRSTUVWYZX" "lcmsur", "lcmsur"},
      {'E', "ABCEFGHILMNOPQRSTUVWYZX" "turs", "turs"},
      {'N', capitals + "aeibdop", "aeibdop"},
      {'Q', capitals, ""},
      {'?', "abcdeghiklmnoprstuyz", "abcdeghiklmnoprstuyz"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(std::string(1, c.first));
      sa.atoms.back().label[0] = c.first;
      sa.atoms.back().label[1] = 0;
      EXPECT_EQ(LabelLogicTestAccess::predict(reader, tall), c.tallCandidates);
      EXPECT_EQ(LabelLogicTestAccess::predict(reader, small), c.smallCandidates);
   }
   sa.atoms.back().label[0] = 'C';
   sa.atoms.back().label[1] = 'l';
   EXPECT_EQ(LabelLogicTestAccess::predict(reader, small), capitals) << "two letters already";
}

TEST_F(LabelLogicTest, TwoDigitCountsAndTheirLimit)
{
   // The count digits are searched among 1-9: a 0 reads as some other
   // digit, so "10" gives 1 followed by a non-zero digit.
   Label label;
   label.baseline = BASELINE;
   label.symbols = {letter('C', 0), letter('F', 24), sub('1', 46), sub('0', 56)};
   LabelLogic reader(font, CAP, 0.85);
   reader.recognizeLabel(label);
   ASSERT_EQ(label.superatom.atoms.size(), 2u);
   const int count = label.superatom.atoms[1].count;
   EXPECT_GT(count, 10);
   EXPECT_LT(count, 20);

   // A long run of digits stops growing at the largest int.
   std::vector<Segment*> segs = {letter('C', 0), letter('F', 24)};
   for (int i = 0; i < 12; i++)
      segs.push_back(sub('9', 46 + 10 * i));
   Label many;
   many.baseline = BASELINE;
   many.symbols = segs;
   reader.recognizeLabel(many);
   ASSERT_EQ(many.superatom.atoms.size(), 2u);
   EXPECT_EQ(many.superatom.atoms[1].count, INT_MAX);
}

TEST_F(LabelLogicTest, ZeroSizeSegmentsAreUnreadableNotFatal)
{
   Segment* empty = own(new Segment());
   empty->getX() = 30;
   empty->getY() = BASELINE;
   // Height 0 with its bottom on the baseline: a small second letter that
   // cannot be read.
   EXPECT_EQ(read({letter('N', 0), empty}), "N?");
   EXPECT_EQ(read({empty}), "?");
}

TEST_F(LabelLogicTest, FontsWithoutTheGlyphsAskedForReadNothingOutOfRange)
{
   // A font of two glyphs: C, and a digit 7 at index 1.  Every other
   // candidate maps to glyph 0; digits by index 53-61 find no glyph.
   const Font two(writeFont("two.font", {{'C', letter('C', 0)}, {'7', letter('7', 0)}}).c_str(), 25);
   // H, 3 and the isotope 1 read as C, count 0 and isotope 0.
   EXPECT_EQ(read({sup('1', 0), letter('C', 12), letter('H', 36), sub('3', 60)}, two), "C C");

   // A font whose only glyph is a digit answers every letter with it; a
   // first letter that is no letter is unreadable.
   const Font digits(writeFont("digit.font", {{'7', letter('7', 0)}}).c_str(), 25);
   EXPECT_EQ(read({letter('N', 0)}, digits), "?");
}

TEST_F(LabelLogicTest, ProcessNeedsASuperatom)
{
   LabelLogic reader(font, CAP, 0.85);
   EXPECT_THROW(reader.process(letter('C', 0), BASELINE), LogicException) << "no superatom yet";
}

// The reader takes everything as arguments: a thread without any session
// reads the same text.
TEST_F(LabelLogicTest, ReadsWithoutASession)
{
   const std::vector<Segment*> label = {letter('S', 0), letter('O', 22), sub('2', 46)};
   const std::string withSession = read(label);
   std::string without;
   std::thread([&] { without = read(label); }).join();
   EXPECT_EQ(withSession, "S O2");
   EXPECT_EQ(without, withSession);
}
