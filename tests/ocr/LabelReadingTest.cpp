/*
 * LabelReadingTest.cpp — rendered atom labels grouped by the label
 * combiner and read by the label reader into atoms.
 *
 * The pictures are typeset with FreeType from the Liberation faces by
 * tools/LabelFixtureRenderer.cpp (regenerate with the target
 * regenerate_label_fixtures) at capital heights of 20 and 30 pixels (sans) and 26 and 30 (serif).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "LabelTestSupport.h"
#include "ocr/Font.h"
#include "ocr/LabelCombiner.h"
#include "ocr/LabelLogic.h"
#include "segmentation/SymbolSplitter.h"

using namespace zelka;
using zelka_test::superatomText;

namespace
{
   struct LabelCase
   {
      const char* picture;
      const char* atoms; // superatomText of the result
   };

   // What each drawn label reads as.  Two atoms of which one is a bare H
   // lose the H (its count with it): OH, HO, NH2, CH3, H3C read as one
   // heavy atom.
   const LabelCase CASES[] = {
      {"ch3", "C"},        {"h3c", "C"},       {"oh", "O"},     {"ho", "O"},
      {"nh2", "N"},        {"cf3", "C F3"},    {"cl", "Cl"},    {"na", "Na"},
      {"nplus", "N+"},     {"ominus", "O-"},   {"13ch3", "13C"}, {"nh_2below", "N"},
   };

   // Liberation Sans is read with the Arial tables, Liberation Serif with
   // the serif ones, at the capital heights the pictures were set at.
   struct Face
   {
      const char* tag;
      int fontId;
      int caps[2];
   };
   const Face FACES[] = {{"sans", 0, {20, 30}}, {"serif", 2, {26, 30}}};

   class LabelReading : public zelka_test::LabelSessionTest
   {
   protected:
      // Groups the picture's components into labels with `font`.
      std::deque<Label> combine(const std::string& picture, const Font& font)
      {
         symbols = labelPictureSegments(picture);
         LabelCombiner combiner(symbols, graphics, font);
         capHeight = combiner.getCapitalHeight();
         std::deque<Label> labels;
         combiner.extractLabels(labels);
         return labels;
      }
      // What the last combine measured, for the reader.
      int capHeight = 0;
      const double capHeightErr = LabelCombinerParams().capHeightErr;
   };
}

TEST_F(LabelReading, RenderedLabelsReadIntoTheirAtoms)
{
   for (const Face& face : FACES)
   {
      const Font font(face.fontId);
      for (int cap : face.caps)
         for (const LabelCase& c : CASES)
         {
            const std::string picture = std::string(c.picture) + "_" + face.tag + "_" + std::to_string(cap);
            SCOPED_TRACE(picture);
            std::deque<Label> labels = combine(picture, font);
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_NEAR(capHeight, cap, 2);

            LabelLogic reader(font, capHeight, capHeightErr);
            reader.recognizeLabel(labels[0]);
            EXPECT_EQ(superatomText(labels[0].superatom), c.atoms);
         }
   }
}

// Asked to keep a carbon's hydrogens, the reader spells a methyl as drawn
// and still drops the H of a heteroatom.
TEST_F(LabelReading, CarbonLabelsKeepTheirHydrogensWhenAsked)
{
   const struct
   {
      const char* picture;
      const char* dropped;
      const char* kept;
   } cases[] = {
      {"ch3", "C", "C H3"}, {"h3c", "C", "H3 C"}, {"13ch3", "13C", "13C H3"}, {"oh", "O", "O"},
      {"ho", "O", "O"},     {"nh2", "N", "N"},    {"cf3", "C F3", "C F3"},
   };
   const Font font(0);
   for (const auto& c : cases)
      for (bool keep : {false, true})
      {
         const std::string picture = std::string(c.picture) + "_sans_30";
         SCOPED_TRACE(picture + (keep ? " kept" : " dropped"));
         std::deque<Label> labels = combine(picture, font);
         ASSERT_EQ(labels.size(), 1u);
         LabelLogic reader(font, capHeight, capHeightErr);
         reader.setKeepCarbonHydrogens(keep);
         reader.recognizeLabel(labels[0]);
         EXPECT_EQ(superatomText(labels[0].superatom), keep ? c.kept : c.dropped);
      }
}

// Before the bare-H rule, the reader's own states: CH3 is C followed by H
// with the count 3; H3C is H with the count 3 followed by C; 13CH3 puts the
// raised 13 on the C as its mass number.
TEST_F(LabelReading, SubscriptsAndSuperscriptsGoToTheirAtoms)
{
   const struct
   {
      const char* picture;
      const char* atoms;
   } cases[] = {{"ch3_sans_30", "C H3"}, {"h3c_sans_30", "H3 C"}, {"13ch3_sans_30", "13C H3"},
                {"cf3_serif_26", "C F3"}, {"nplus_sans_20", "N+"}};
   const Font font(0), serif(2);
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.picture);
      const Font& f = std::string(c.picture).find("serif") != std::string::npos ? serif : font;
      std::deque<Label> labels = combine(c.picture, f);
      ASSERT_EQ(labels.size(), 1u);
      Label& label = labels[0];
      LabelLogic reader(f, capHeight, capHeightErr);
      reader.setSuperatom(&label.superatom);
      for (Segment* s : label.symbols)
         reader.process(s, label.baseline);
      EXPECT_EQ(superatomText(label.superatom), c.atoms);
   }
}

// Serif capitals set tight touch at their serifs: NH of NH2 is then one
// component, which the font read as a single letter (O, R) until touching
// capitals were cut apart before the labels are formed.
TEST_F(LabelReading, TouchingSerifsOfNHStillReadAsN)
{
   for (const char* picture : {"nh2_serif_30", "nh2_serif_26"})
   {
      SCOPED_TRACE(picture);
      std::deque<Segment*> parts = labelPictureSegments(picture);
      ASSERT_EQ(parts.size(), 3u);
      std::sort(parts.begin(), parts.end(), [](const Segment* a, const Segment* b) { return a->getX() < b->getX(); });
      const Segment& n = *parts[0];
      const Segment& h = *parts[1];
      ASSERT_LT(n.getX() + n.getWidth(), h.getX());

      // N and H on one picture, their top serifs joined by a bar two
      // pixels high across the gap between them.
      Segment* joined = own(new Segment());
      const int x0 = n.getX(), y0 = std::min(n.getY(), h.getY());
      const int w = h.getX() + h.getWidth() - x0;
      const int ht = std::max(n.getY() + n.getHeight(), h.getY() + h.getHeight()) - y0;
      joined->init(w, ht);
      joined->fillWhite();
      joined->getX() = x0;
      joined->getY() = y0;
      for (const Segment* s : {&n, &h})
         for (int y = 0; y < s->getHeight(); y++)
            for (int x = 0; x < s->getWidth(); x++)
               if ((*s)[y * s->getWidth() + x] == 0)
                  joined->getByte(s->getX() - x0 + x, s->getY() - y0 + y) = 0;
      const int barTop = std::max(n.getY(), h.getY()) - y0;
      for (int y = barTop; y < barTop + 2; y++)
         for (int x = n.getX() + n.getWidth() - x0; x < h.getX() - x0; x++)
            joined->getByte(x, y) = 0;

      std::deque<Segment*> touching = {joined, parts[2]};
      const int nHeight = n.getHeight();
      SegmentStore cut;
      ASSERT_EQ(SymbolSplitter::splitTouching(touching, nHeight, capHeightErr, cut), 1);
      ASSERT_EQ(touching.size(), 3u);
      EXPECT_EQ(cut.size(), 2u);

      const Font serif(2);
      symbols = touching;
      LabelCombiner combiner(symbols, graphics, serif);
      std::deque<Label> labels;
      combiner.extractLabels(labels);
      ASSERT_EQ(labels.size(), 1u);
      LabelLogic reader(serif, combiner.getCapitalHeight(), capHeightErr);
      reader.recognizeLabel(labels[0]);
      EXPECT_EQ(superatomText(labels[0].superatom), "N");
   }
}
