/*
 * GlyphClassifierTest.cpp — the classifier interface, the label reader
 * asking a scripted classifier, the descriptor matcher behind the
 * interface, and the shipped glyph network: its input normalisation, its
 * accuracy on the held-out rendered set and the label pictures it reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GlyphSheets.h"
#include "LabelTestSupport.h"
#include "ocr/Font.h"
#include "ocr/FontTables.h"
#include "ScriptedClassifier.h"
#include "ocr/GlyphClassifier.h"
#include "ocr/LabelCombiner.h"
#include "ocr/LabelLogic.h"

using namespace zelka;
using zelka_test::superatomText;

namespace
{
   using zelka_test::ScriptedClassifier;

   const int CAP = 30;
   const int BASELINE = 100;

   class ScriptedReading : public zelka_test::LabelSessionTest
   {
   protected:
      // A capital-size symbol at x answering `answers` in that order.
      Segment* capital(int x, std::vector<GlyphScore> answers) { return scripted(x, BASELINE - CAP, 18, CAP, answers); }
      // A subscript (below half the capital height) and a superscript.
      Segment* subscript(int x, std::vector<GlyphScore> answers)
      {
         return scripted(x, BASELINE + 6 - 16, 10, 16, answers);
      }
      Segment* superscript(int x, std::vector<GlyphScore> answers)
      {
         return scripted(x, BASELINE - CAP - 4, 10, 14, answers);
      }
      Segment* scripted(int x, int y, int w, int h, std::vector<GlyphScore> answers)
      {
         Segment* s = box(x, y, w, h);
         fake.script[s] = answers;
         return s;
      }
      // A small letter on the baseline.
      Segment* small(int x, std::vector<GlyphScore> answers) { return scripted(x, BASELINE - 18, 12, 18, answers); }
      std::string read(const std::vector<Segment*>& segs, const std::vector<std::string>& words = {})
      {
         Label label;
         label.symbols = segs;
         label.baseline = BASELINE;
         LabelLogic reader(fake, CAP, 0.85);
         reader.setReadBrackets(true);
         reader.setWords(words);
         reader.recognizeLabel(label);
         return superatomText(label.superatom);
      }
      ScriptedClassifier fake;
   };
}

TEST(GlyphClassifierInterface, ChoosesAmongCandidatesInTheClassifiersOrder)
{
   ScriptedClassifier fake;
   Segment s;
   fake.script[&s] = {{'H', 0.5}, {'N', 0.3}, {'H', 0.15}, {glyph::BOND, 0.04}, {'K', 0.01}};
   double score = -1;
   EXPECT_EQ(fake.best(s, "NK", &score), 'N');
   EXPECT_DOUBLE_EQ(score, 0.3);
   EXPECT_EQ(fake.best(s, "xyz", &score), 0) << "characters it does not know are never chosen";
   EXPECT_EQ(score, 0.0);

   // A character known by several shapes is ranked once, by its best.
   const std::vector<GlyphScore> top = fake.ranked(s, "HNK", 5);
   ASSERT_EQ(top.size(), 3u);
   EXPECT_EQ(std::string() + top[0].symbol + top[1].symbol + top[2].symbol, "HNK");
   EXPECT_EQ(fake.ranked(s, "HNK", 1).size(), 1u);
   EXPECT_TRUE(fake.ranked(s, "", 3).empty());

   Segment empty;
   EXPECT_EQ(fake.best(empty, "HN"), 0);

   for (char c : std::string("AZaz09+-()[]#'"))
      EXPECT_TRUE(glyph::isText(c)) << c;
   for (char c : {glyph::BOND, glyph::WEDGE, glyph::RING, glyph::NOISE, '\0'})
      EXPECT_FALSE(glyph::isText(c)) << (int)c;
}

// The reader's logic with a classifier, without a model: the places and
// candidates are the font reader's; brackets and signs are the classifier's.
TEST_F(ScriptedReading, ReadsLabelsFromTheClassifiersAnswers)
{
   const std::vector<GlyphScore> C = {{'C', 0.9}, {'O', 0.1}};
   const std::vector<GlyphScore> H = {{'H', 0.7}, {'N', 0.3}};
   const struct
   {
      const char* name;
      std::vector<Segment*> segs;
      const char* atoms;
   } cases[] = {
      {"I cannot follow C: the next candidate l makes Cl",
       {capital(0, C), capital(22, {{'I', 0.6}, {'l', 0.3}, {'1', 0.1}})}, "Cl"},
      {"subscript digits among 1-9 only: a best 0 gives way to 8",
       {capital(0, C), capital(22, {{'F', 0.9}}), subscript(44, {{'0', 0.6}, {'8', 0.3}})}, "C F8"},
      {"a raised + by the classifier is a charge", {capital(0, {{'N', 0.9}}), superscript(22, {{'+', 0.8}})},
       "N+"},
      {"(CH3)2: brackets are atoms of their own, the subscript after ) its multiplier",
       {capital(0, {{'(', 0.9}, {'C', 0.1}}), capital(12, C), capital(34, H), subscript(56, {{'3', 0.9}}),
        capital(68, {{')', 0.8}, {'J', 0.2}}), subscript(80, {{'2', 0.9}})},
       "( C H3 )2"},
      {"a square bracket reads as a bracket", {capital(0, {{'[', 0.7}}), capital(12, {{'N', 0.9}}),
                                                capital(34, {{']', 0.9}})},
       "( N )"},
      {"an unsure bracket is read among the letters", {capital(0, {{'(', 0.4}, {'C', 0.35}, {'O', 0.25}})}, "C"},
      {"brackets taller than the capitals and thin need only be among the first two answers",
       {scripted(0, BASELINE - CAP - 3, 10, 36, {{'3', 0.6}, {'(', 0.3}, {'C', 0.1}}), capital(12, {{'N', 0.9}}),
        scripted(34, BASELINE - CAP - 3, 10, 36, {{'3', 0.5}, {')', 0.4}, {'I', 0.1}}), subscript(46, {{'2', 0.9}})},
       "( N )2"},
      {"... but no capital-size one", {capital(0, {{'C', 0.6}, {'(', 0.3}}), capital(22, {{'N', 0.9}})}, "C N"},
      {"a label cut after its opening bracket reads the bracket as a letter",
       {capital(0, {{'(', 0.7}, {'C', 0.3}}), capital(12, C)}, "C C"},
      {"... and one cut before the closing bracket",
       {capital(0, C), capital(22, H), subscript(44, {{'3', 0.9}}), capital(56, {{')', 0.8}, {'I', 0.2}}),
        subscript(68, {{'2', 0.9}})},
       "C H3 I2"},
      {"brackets closing before they open are no pair",
       {capital(0, {{')', 0.8}, {'I', 0.2}}), capital(12, {{'N', 0.9}}), capital(34, {{'(', 0.8}, {'C', 0.2}})},
       "I N C"},
      {"a symbol the classifier knows nothing of is unreadable", {capital(0, {})}, "?"},
      // The R-group number is kept as the atom's charge (printed "12+", 1
      // as "+").
      {"R12: digits after a bare R number it", {capital(0, {{'R', 0.9}}), subscript(22, {{'1', 0.9}}),
                                                 subscript(34, {{'2', 0.8}})},
       "R12+"},
      {"R1 with the digit as tall as the R", {capital(0, {{'R', 0.9}}), capital(22, {{'1', 0.7}, {'I', 0.3}})},
       "R+"},
      {"after any other capital a subscript counts", {capital(0, {{'N', 0.9}}), subscript(22, {{'2', 0.9}})},
       "N2"},
      {"R7 with the digit raised: its number, not a charge dropped", {capital(0, {{'R', 0.9}}),
                                                                       superscript(22, {{'7', 0.9}})},
       "R7+"},
      {"NHR8 keeps the number of its R", {capital(0, {{'N', 0.9}}), capital(22, H), capital(44, {{'R', 0.9}}),
                                          superscript(66, {{'8', 0.9}})},
       "N H R8+"},
      {"R12 whose tall digits the classifier ranks behind I and S",
       {capital(0, {{'R', 0.9}}), capital(22, {{'I', 0.6}, {'1', 0.3}, {'l', 0.1}}),
        capital(40, {{'S', 0.7}, {'2', 0.2}, {'Z', 0.1}})},
       "R12+"},
      {"a digit far behind the letter after R stays the letter",
       {capital(0, {{'R', 0.9}}), capital(22, {{'O', 0.96}, {'0', 0.04}})}, "R O"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(read(c.segs), c.atoms);
   }
}

// Names such as Boc or Ts that no element spelling allows are read whole
// when the classifier spells them; the element rules read the rest.
TEST_F(ScriptedReading, ReadsNamesWholeWhereTheClassifierSpellsThem)
{
   const std::vector<std::string> words = {"Boc", "Bn", "Ts", "Cbz", "TBS", "TBDMS", "Me"};
   const std::vector<GlyphScore> B = {{'B', 0.98}, {'R', 0.02}};
   const std::vector<GlyphScore> o = {{'O', 0.6}, {'o', 0.3}, {'a', 0.1}};
   const std::vector<GlyphScore> c = {{'C', 0.5}, {'c', 0.4}, {'e', 0.1}};
   const struct
   {
      const char* name;
      std::vector<Segment*> segs;
      const char* atoms;
   } cases[] = {
      {"Boc2N: a small o and c count with their capitals' shapes, the 2 counts the group",
       {capital(0, B), small(22, o), small(36, c), subscript(50, {{'2', 0.9}}), capital(62, {{'N', 0.9}})},
       "Bo c2 N"},
      {"NHBoc: the name after element letters",
       {capital(0, {{'N', 0.9}}), capital(22, {{'H', 0.9}}), capital(44, B), small(66, o), small(80, c)},
       "N H Bo c"},
      {"Ts", {capital(0, {{'T', 0.9}}), small(22, {{'s', 0.7}, {'a', 0.3}})}, "Ts"},
      {"a two-letter name only as the first answers: Br stays Br",
       {capital(0, B), small(22, {{'r', 0.6}, {'n', 0.4}})}, "Br"},
      {"a longer name may miss its first answer in one letter",
       {capital(0, {{'C', 0.9}}), capital(22, {{'b', 0.9}, {'h', 0.1}}), small(44, {{'2', 0.5}, {'z', 0.45}})},
       "Cb z"},
      {"too unsure a spelling is read by the element rules",
       {capital(0, B), small(22, {{'o', 0.2}, {'a', 0.15}}), small(36, {{'c', 0.2}})}, "Ba"},
      {"a small letter must stand on the baseline: a subscript is no e",
       {capital(0, {{'M', 0.9}}), subscript(22, {{'e', 0.9}})}, "M"},
      {"the longest name wins: TBDMS, not TBS",
       {capital(0, {{'T', 0.9}}), capital(22, B), capital(44, {{'D', 0.9}}), capital(66, {{'M', 0.9}}),
        capital(88, {{'S', 0.9}})},
       "T B D M S"},
   };
   for (const auto& t : cases)
   {
      SCOPED_TRACE(t.name);
      EXPECT_EQ(read(t.segs, words), t.atoms);
   }
   // Without names the element rules refuse o after B and read Ba.
   EXPECT_EQ(read({capital(0, B), small(22, o), small(36, c)}), "Ba");
}

TEST(DescriptorClassifierTest, AnswersAsTheFontsOwnMatcher)
{
   zelka_test::GlyphSheet sheet;
   zelka_test::loadGlyphSheet("sans", 30, sheet);
   const Font font(0);
   const DescriptorClassifier matcher(font);
   const std::string order = font_tables::GLYPH_ORDER;
   for (const char* candidates : {"NH", "OCQD", "Il1", "abcdefgh", "0123456789"})
      for (char c : std::string(candidates))
      {
         SCOPED_TRACE(std::string(1, c) + " among " + candidates);
         const Segment& glyph = *sheet[order.find(c)];
         double error = 0;
         const char expected = font.findBest(&glyph, candidates, &error);
         double score = 0;
         EXPECT_EQ(matcher.best(glyph, candidates, &score), expected);
         EXPECT_DOUBLE_EQ(score, -error);
      }
   // The plus glyph is answered as '+', not as the letter it is filed under.
   const std::vector<GlyphScore> plus = matcher.classify(*sheet[62]);
   ASSERT_FALSE(plus.empty());
   EXPECT_EQ(plus[0].symbol, '+');
}

TEST(GlyphNetTest, NormalisesTheLongerSideToTwentyEightPixelsCentred)
{
   float input[GlyphNet::SIDE * GlyphNet::SIDE];
   auto at = [&](int x, int y) { return input[y * GlyphNet::SIDE + x]; };

   // One ink pixel fills the 28 x 28 square in the middle.
   Image dot(1, 1);
   dot[0] = 0;
   GlyphNet::normalise(dot, input);
   for (int y = 0; y < GlyphNet::SIDE; y++)
      for (int x = 0; x < GlyphNet::SIDE; x++)
         ASSERT_EQ(at(x, y), (x >= 2 && x < 30 && y >= 2 && y < 30) ? 1.0f : 0.0f) << x << "," << y;

   // Two pixels side by side, the right one paper: the left half of a
   // 28 x 14 band, centred vertically.
   Image pair(2, 1);
   pair[0] = 0;
   pair[1] = 255;
   GlyphNet::normalise(pair, input);
   EXPECT_EQ(at(2, 9), 1.0f);
   EXPECT_EQ(at(15, 22), 1.0f);
   EXPECT_EQ(at(16, 15), 0.0f);
   EXPECT_EQ(at(2, 8), 0.0f);
   EXPECT_EQ(at(2, 23), 0.0f);

   // 3 x 1: a side of 28/3 pixels per source pixel, so edge pixels are
   // partly covered (the share of their point samples).
   Image three(3, 1);
   three[0] = 0;
   three[1] = 255;
   three[2] = 255;
   GlyphNet::normalise(three, input);
   EXPECT_EQ(at(11, 15), 0.25f);
   EXPECT_EQ(at(10, 15), 1.0f);

   Segment blank;
   blank.init(4, 4);
   blank.fillWhite();
   EXPECT_TRUE(GlyphNet().classify(blank).empty());
}

namespace
{
   struct HeldOutSample
   {
      char symbol;
      Segment segment;
   };

   // The held-out set the training tool writes: "ZGH1", a count, then per
   // sample the class character, width, height and rows packed 8 pixels a
   // byte.
   bool loadHeldOut(std::deque<HeldOutSample>& out)
   {
      std::ifstream in(std::string(ZELKA_TEST_DATA_DIR) + "/ocr/glyph_heldout.bin", std::ios::binary);
      char magic[4];
      uint32_t count = 0;
      if (!in.read(magic, 4) || std::string(magic, 4) != "ZGH1" || !in.read((char*)&count, 4))
         return false;
      for (uint32_t i = 0; i < count; i++)
      {
         unsigned char head[3];
         if (!in.read((char*)head, 3))
            return false;
         const int w = head[1], h = head[2], stride = (w + 7) / 8;
         std::vector<unsigned char> bits((size_t)stride * h);
         if (!in.read((char*)bits.data(), bits.size()))
            return false;
         out.emplace_back();
         out.back().symbol = (char)head[0];
         Segment& s = out.back().segment;
         s.init(w, h);
         for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
               s.getByte(x, y) = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
      return true;
   }

   // Letters whose small and capital forms differ in size only: the reader
   // tells them apart by height.
   char sizeless(char c)
   {
      const std::string small = "ocsuvwxzpky", capital = "OCSUVWXZPKY";
      const size_t i = small.find(c);
      return i == std::string::npos ? c : capital[i];
   }
}

// The shipped weights on rendered glyphs and non-text pieces the training
// never saw (another seed; every face, those left out of the comparison
// run included).  The floors sit below what the shipped weights reach on
// this set (0.89 overall with size-only pairs merged, 7 of 32 non-text
// pieces answered by a letter, none of them confidently).
TEST(GlyphNetTest, HeldOutAccuracyFloor)
{
   std::deque<HeldOutSample> samples;
   ASSERT_TRUE(loadHeldOut(samples));
   ASSERT_GT(samples.size(), 500u);
   const GlyphNet net;
   int right = 0, textRight = 0, text = 0, nonTextAsText = 0, nonText = 0, confidentlyText = 0;
   std::map<char, int> missed;
   for (const HeldOutSample& s : samples)
   {
      const std::vector<GlyphScore> answers = net.classify(s.segment);
      ASSERT_EQ(answers.size(), GlyphNet::classes().size());
      const char top = answers[0].symbol;
      const bool ok = sizeless(top) == sizeless(s.symbol);
      right += ok;
      if (glyph::isText(s.symbol))
      {
         text++;
         textRight += ok;
      }
      else
      {
         nonText++;
         nonTextAsText += glyph::isText(top);
         confidentlyText += glyph::isText(top) && answers[0].score >= 0.95;
      }
      if (!ok)
         missed[s.symbol]++;
   }
   std::string worst;
   for (const auto& m : missed)
      if (m.second >= 3)
         worst += std::string(1, m.first) + ":" + std::to_string(m.second) + " ";
   EXPECT_GE((double)right / samples.size(), 0.85) << "most missed: " << worst;
   EXPECT_GE((double)textRight / text, 0.85);
   // Pieces that are no text often get a letter as their best answer, but
   // seldom a confident one: the separator moves only those.
   EXPECT_LE((double)nonTextAsText / nonText, 0.35);
   EXPECT_LE((double)confidentlyText / nonText, 0.05);
}

// The network's answers are remembered by the pixels they were given for:
// asked again, the same answers; a segment whose pixels change in place is
// answered for its new pixels, not from memory.
TEST(GlyphNetTest, RemembersAnswersByPixelsOnly)
{
   std::deque<HeldOutSample> samples;
   ASSERT_TRUE(loadHeldOut(samples));
   const GlyphNet net;
   auto same = [](const std::vector<GlyphScore>& a, const std::vector<GlyphScore>& b) {
      if (a.size() != b.size())
         return false;
      for (size_t i = 0; i < a.size(); i++)
         if (a[i].symbol != b[i].symbol || a[i].score != b[i].score)
            return false;
      return true;
   };
   const size_t count = std::min<size_t>(samples.size(), 40);
   for (size_t i = 0; i < count; i++)
      net.classify(samples[i].segment);
   for (size_t i = 0; i < count; i++)
      EXPECT_TRUE(same(net.classify(samples[i].segment), GlyphNet::compute(samples[i].segment))) << i;

   Segment& changed = samples[0].segment;
   const std::vector<GlyphScore> before = net.classify(changed);
   for (int y = 0; y < changed.getHeight(); y++)
      for (int x = 0; x < changed.getWidth() / 2; x++)
         changed.getByte(x, y) = 255;
   const std::vector<GlyphScore> after = net.classify(changed);
   EXPECT_TRUE(same(after, GlyphNet::compute(changed)));
   EXPECT_FALSE(same(after, before));
}

namespace
{
   class NetLabelReading : public zelka_test::LabelSessionTest
   {
   };
}

// Rendered label pictures grouped by the combiner and read by the network,
// in both faces and at both sizes.
TEST_F(NetLabelReading, RenderedLabelsReadIntoTheirAtoms)
{
   const struct
   {
      const char* picture;
      const char* atoms;
   } cases[] = {
      {"ch3", "C"}, {"h3c", "C"}, {"oh", "O"},       {"ho", "O"},       {"nh2", "N"},        {"cf3", "C F3"},
      {"cl", "Cl"}, {"na", "Na"}, {"nplus", "N+"}, {"ominus", "O-"}, {"13ch3", "13C"}, {"nh_2below", "N"},
   };
   const GlyphNet net;
   for (const char* face : {"sans_20", "sans_30", "serif_26", "serif_30"})
      for (const auto& c : cases)
      {
         const std::string picture = std::string(c.picture) + "_" + face;
         SCOPED_TRACE(picture);
         symbols = labelPictureSegments(picture);
         const Font font(std::string(face).find("serif") == 0 ? 2 : 0);
         LabelCombiner combiner(symbols, graphics, font);
         std::deque<Label> labels;
         combiner.extractLabels(labels);
         ASSERT_EQ(labels.size(), 1u);
         LabelLogic reader(net, combiner.getCapitalHeight(), LabelCombinerParams().capHeightErr);
         reader.recognizeLabel(labels[0]);
         EXPECT_EQ(superatomText(labels[0].superatom), c.atoms);
      }
}
