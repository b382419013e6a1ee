/*
 * FontTest.cpp — built-in fonts, the glyph distance, nearest-glyph search,
 * the capital height, and the font file and font picture loaders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TestImages.h"
#include "core/Exception.h"
#include "io/ImageFiles.h"
#include "ocr/Font.h"
#include "ocr/FontTables.h"
#include "segmentation/Segment.h"

namespace zelka
{
   struct FontTestAccess
   {
      static const std::vector<Font::FontItem>& symbols(const Font& f) { return f._symbols; }
      static const std::vector<int>& mapping(const Font& f) { return f._mapping; }
      static double compare(const Font& f, int i, const SymbolFeatures& s) { return f._compare(i, s); }
      static double compareDescriptors(const std::vector<double>& a, const std::vector<double>& b)
      {
         return Font::_compareDescriptors(a, b);
      }
   };
}

using namespace zelka;
using zelka_test::fillFromArt;

namespace
{
   const double LARGEST = std::numeric_limits<double>::max();

   std::string tempPath(const std::string& name)
   {
      return testing::TempDir() + "zelka_font_" + name;
   }

   std::string writeFile(const std::string& name, const std::string& text)
   {
      std::string path = tempPath(name);
      std::ofstream out(path, std::ios::binary);
      out << text;
      return path;
   }

   template <typename E>
   std::string messageOf(const std::function<void()>& f)
   {
      try
      {
         f();
      }
      catch (const E& e)
      {
         return e.what();
      }
      catch (...)
      {
         return "unexpected exception class";
      }
      return "no exception";
   }

   // A segment of the given art; the caller owns it.
   std::unique_ptr<Segment> segmentOf(const std::vector<std::string>& art)
   {
      std::unique_ptr<Segment> s(new Segment());
      fillFromArt(*s, art);
      return s;
   }

   const std::vector<std::string> RING = {"#####", "#...#", "#...#", "#####"};
}

TEST(BuiltInFonts, HoldSixtyFourGlyphsWithPlusAndMinusLast)
{
   for (int id = 0; id < 3; id++)
   {
      SCOPED_TRACE(id);
      Font font(id);
      const auto& symbols = FontTestAccess::symbols(font);
      const auto& mapping = FontTestAccess::mapping(font);
      ASSERT_EQ(64u, symbols.size());
      EXPECT_EQ(25, font.getCount());
      EXPECT_EQ(255u, mapping.size());
      for (int g = 0; g < 64; g++)
      {
         EXPECT_EQ(font_tables::GLYPH_ORDER[g], symbols[g].sym);
         EXPECT_EQ(50u, symbols[g].features.descriptors.size());
         EXPECT_EQ(-1, symbols[g].features.innerContoursCount);
      }
      // The later plus and minus glyphs take over 'p' and 'm'.
      EXPECT_EQ(62, mapping['p']);
      EXPECT_EQ(63, mapping['m']);
      EXPECT_EQ(0, mapping['A']);
      EXPECT_EQ(61, mapping['9']);
      EXPECT_EQ(0, mapping['#']);
   }
   // The three faces are different tables.
   Font arial(0), bold(1), serif(2);
   EXPECT_NE(FontTestAccess::symbols(arial)[0].features.descriptors,
             FontTestAccess::symbols(serif)[0].features.descriptors);
   EXPECT_NE(FontTestAccess::symbols(arial)[0].features.descriptors,
             FontTestAccess::symbols(bold)[0].features.descriptors);
}

TEST(BuiltInFonts, UnknownIdsAndExtensionsAreRejected)
{
   for (int id : {3, -1})
      EXPECT_EQ("LogicException: Undefinded built in font specified: " + std::to_string(id),
                messageOf<LogicException>([id] { Font f(id); }));
   for (const char* path : {"glyphs.txt", "glyphs.PNG", "glyphs", "glyphs.font.bak"})
      EXPECT_EQ(std::string("LogicException: Unsupported font file format: ") + path,
                messageOf<LogicException>([path] { Font f(path, 25); }));
}

TEST(GlyphDistance, WeightsCoefficientsAndComparesTheCommonPrefix)
{
   // 1.5 on a_k (even positions), 0.5 on b_k; no square root.
   EXPECT_DOUBLE_EQ(1.5 * 4 + 0.5 * 9, FontTestAccess::compareDescriptors({2, 3}, {0, 0}));
   EXPECT_DOUBLE_EQ(1.5 * 1, FontTestAccess::compareDescriptors({1, 0, 7, 7}, {0, 0}));
   EXPECT_DOUBLE_EQ(0.5 * 1, FontTestAccess::compareDescriptors({0, 1}, {0, 0, 5}));
   EXPECT_DOUBLE_EQ(0, FontTestAccess::compareDescriptors({}, {1, 2}));
}

TEST(GlyphDistance, GlyphCountingHolesNeedsTheSameHoleCount)
{
   // Glyph 'O' with one hole, glyph 'Q' ignoring holes: a segment without
   // a hole can only match 'Q'.
   std::string path = writeFile("holes.font", "1\n"
                                              "O 1\n0.5 0.5\n0.1 0.1\n"
                                              "Q -1\n0.9 0.9\n");
   Font font(path.c_str(), 25);
   SymbolFeatures bar;
   bar.descriptors = {0.5, 0.5};
   bar.innerContoursCount = 0;
   EXPECT_EQ(LARGEST, FontTestAccess::compare(font, 0, bar));
   double err = 0;
   EXPECT_EQ('Q', font.findBest(bar, 0, 2, &err));
   EXPECT_DOUBLE_EQ(sqrt(1.5 * 0.16 + 0.5 * 0.16), err);

   // With the hole, the hole descriptors add to the distance.
   SymbolFeatures ring = bar;
   ring.innerContoursCount = 1;
   ring.innerContours = {{0.1, 0.3}};
   EXPECT_DOUBLE_EQ(sqrt(0.5 * 0.04), FontTestAccess::compare(font, 0, ring));
   EXPECT_EQ('O', font.findBest(ring, 0, 2, &err));
   std::remove(path.c_str());
}

TEST(FindBest, SearchesTheIndexRangeOrTheCandidates)
{
   Font font(0);
   auto seg = segmentOf({"#####", "#####", "#...#", "#...#", "#...#"});
   double err = 0;

   const char capital = font.findBest(seg.get(), 0, 26, &err);
   EXPECT_TRUE(capital >= 'A' && capital <= 'Z') << capital;
   EXPECT_LT(err, 1e10);
   EXPECT_TRUE(seg->getFeatures().initialized);
   EXPECT_EQ(50u, seg->getFeatures().descriptors.size());

   // 'p' names the plus glyph; as the only candidate it wins.
   EXPECT_EQ('p', font.findBest(seg.get(), std::string("p"), &err));
   EXPECT_DOUBLE_EQ(FontTestAccess::compare(font, 62, seg->getFeatures()), err);

   // Ties keep the earlier candidate: 'l' twice gives the same glyph.
   const char first = font.findBest(seg.get(), std::string("ll"), &err);
   EXPECT_EQ('l', first);

   EXPECT_EQ(0, font.findBest(seg.get(), std::string(""), &err));
   EXPECT_EQ(1e10, err);
   EXPECT_EQ(0, font.findBest(seg.get(), 5, 5, &err));
   EXPECT_EQ(LARGEST, err);
   // The range is clipped to the glyphs held; code 255 is not mapped.
   EXPECT_EQ(font.findBest(seg.get(), 0, 64, &err), font.findBest(seg.get(), -10, 1000, nullptr));
   EXPECT_EQ(0, font.findBest(seg.get(), std::string(1, (char)255), &err));
   EXPECT_EQ(1e10, err);
}

TEST(FindBest, AGlyphIsNearestToItsOwnFeatures)
{
   Font font(1);
   const auto& symbols = FontTestAccess::symbols(font);
   for (int g : {0, 14, 30, 55})
   {
      SCOPED_TRACE(g);
      double err = 1;
      EXPECT_EQ(symbols[g].sym, font.findBest(symbols[g].features, 0, 64, &err));
      EXPECT_EQ(0, err);
   }
}

TEST(CapitalHeight, ASegmentLowerThanTheMeanNeverCounts)
{
   // A font whose only capital is exactly the low block: the block matches
   // perfectly, the tall bar does not.
   auto low = segmentOf({"####", "#..#", "####"});
   auto tall = segmentOf(std::vector<std::string>(13, "##"));
   low->initFeatures(2);
   std::string text = "2\nA -1\n";
   char buf[40];
   for (double v : low->getFeatures().descriptors)
   {
      snprintf(buf, sizeof(buf), "%.17g ", v);
      text += buf;
   }
   std::string path = writeFile("capital.font", text + "\nb -1\n0 0 0 0\n");
   Font font(path.c_str(), 25);

   // Mean height (3 + 13) / 2 = 8: only the bar qualifies.
   std::deque<Segment*> both = {low.get(), tall.get()};
   EXPECT_EQ(13, font.findCapitalHeight(both));
   // Alone, the block is as high as the mean.
   std::deque<Segment*> alone = {low.get()};
   EXPECT_EQ(3, font.findCapitalHeight(alone));
   std::deque<Segment*> none;
   EXPECT_EQ(0, font.findCapitalHeight(none));
   std::remove(path.c_str());
}

TEST(FontFile, ReadsGlyphsWithHoles)
{
   // Whitespace of any kind separates values, as with formatted input.
   std::string path = writeFile("ring.font", "2\n"
                                             "O 1\n0.1 0.2 0.3 0.4 \n 0.5 0.6\t0.7 0.8\n"
                                             "x -1\n1 2 3 4\n\n");
   Font font(path.c_str(), 25);
   EXPECT_EQ(2, font.getCount());
   const auto& symbols = FontTestAccess::symbols(font);
   ASSERT_EQ(2u, symbols.size());
   EXPECT_EQ('O', symbols[0].sym);
   EXPECT_EQ(1, symbols[0].features.innerContoursCount);
   EXPECT_EQ((std::vector<double>{0.1, 0.2, 0.3, 0.4}), symbols[0].features.descriptors);
   ASSERT_EQ(1u, symbols[0].features.innerContours.size());
   EXPECT_EQ((std::vector<double>{0.5, 0.6, 0.7, 0.8}), symbols[0].features.innerContours[0]);
   EXPECT_EQ(-1, symbols[1].features.innerContoursCount);
   EXPECT_EQ(1, FontTestAccess::mapping(font)['x']);
   std::remove(path.c_str());
}

TEST(FontFile, MalformedFilesFailWithTheirReason)
{
   struct Case
   {
      const char* name;
      std::string text;
      const char* reason;
   };
   const std::vector<Case> cases = {
      {"empty", "", "missing harmonic count"},
      {"negative count", "-2\n", "negative harmonic count"},
      // Found by fuzzing: with no values per hole, a few bytes declared
      // millions of empty holes and exhausted memory.
      {"zero harmonics with many holes", "0\nA 36666666\n", "harmonic count outside 1-1000"},
      {"harmonic count too large", "1001\n", "harmonic count outside 1-1000"},
      {"missing value", "2\nA -1\n0.1 0.2 0.3\n", "missing descriptor value"},
      {"letter instead of value", "1\nA -1\n0.1 B\n", "missing descriptor value"},
      {"missing hole count", "1\nA\n", "missing hole count"},
      {"negative hole count", "1\nA -3\n0.1 0.2\n", "negative hole count"},
      {"missing hole values", "1\nA 2\n0.1 0.2\n0.3 0.4\n", "missing hole descriptor value"},
      {"character 255", std::string("1\n\xff -1\n0.1 0.2\n"), "glyph character outside codes 0-254"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string path = writeFile("bad.font", c.text);
      EXPECT_EQ("IOException: Malformed font file " + path + ": " + c.reason,
                messageOf<IOException>([&path] { Font f(path.c_str(), 25); }));
      std::remove(path.c_str());
   }
   std::string missing = tempPath("does_not_exist.font");
   EXPECT_EQ("FileNotFoundException: can't open file " + missing,
             messageOf<FileNotFoundException>([&missing] { Font f(missing.c_str(), 25); }));
}

TEST(FontImage, LearnsSixtyTwoGlyphsAndSkipsTheDotsOfIAndJ)
{
   // 64 components stacked in raster order: bars of growing width; the
   // components met 35th and 37th (before the stems of i and j) are dots,
   // and the glyph 'O' is a ring.
   const int count = 64;
   std::vector<std::vector<std::string> > shapes;
   for (int k = 0; k < count; k++)
      shapes.push_back({std::string(k + 1, '#'), std::string(k + 1, '#'), std::string(k + 1, '#')});
   shapes[34] = {"#"}; // dot of i
   shapes[36] = {"#"}; // dot of j
   shapes[14] = RING;  // 'O'
   std::vector<std::string> art;
   for (const auto& s : shapes)
   {
      for (const auto& row : s)
         art.push_back(row + std::string(70 - row.size(), '.'));
      art.push_back(std::string(70, '.'));
   }
   Image picture;
   fillFromArt(picture, art);
   std::string path = tempPath("alphabet.png");
   ImageFiles::saveImageToFile(picture, path.c_str());

   Font font(path.c_str(), 6);
   const auto& symbols = FontTestAccess::symbols(font);
   ASSERT_EQ(62u, symbols.size());
   EXPECT_EQ(6, font.getCount());
   const std::string expected = std::string(font_tables::GLYPH_ORDER).substr(0, 62);
   for (int g = 0; g < 62; g++)
      EXPECT_EQ(expected[g], symbols[g].sym) << g;
   EXPECT_EQ(1, symbols[14].features.innerContoursCount);
   EXPECT_EQ(0, symbols[0].features.innerContoursCount);
   EXPECT_EQ(12u, symbols[0].features.descriptors.size());

   // Glyph 'i' (34) was learnt from the stem after the dot: the bar of
   // component 35, 36 pixels wide.
   auto stem = segmentOf({std::string(36, '#'), std::string(36, '#'), std::string(36, '#')});
   double err = 1;
   EXPECT_EQ('i', font.findBest(stem.get(), 0, 62, &err));
   EXPECT_NEAR(0, err, 1e-12);
   std::remove(path.c_str());
}

TEST(FontImage, PicturesWithoutSixtyFourComponentsAreRejected)
{
   for (int count : {0, 63, 65})
   {
      SCOPED_TRACE(count);
      std::vector<std::string> art;
      for (int k = 0; k < count; k++)
      {
         art.push_back("##.");
         art.push_back("...");
      }
      art.push_back("...");
      Image picture;
      fillFromArt(picture, art);
      std::string path = tempPath("wrong.png");
      ImageFiles::saveImageToFile(picture, path.c_str());
      std::string msg = messageOf<LogicException>([&path] { Font f(path.c_str(), 4); });
      EXPECT_EQ(0u, msg.find("LogicException: Font image " + path + " holds ")) << msg;
      std::remove(path.c_str());
   }
}
