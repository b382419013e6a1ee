// The confidence of a reading from its figures, and the choice among
// several readings of one picture.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "io/ImageFiles.h"
#include "recognition/Confidence.h"
#include "recognition/Variants.h"

using namespace zelka;

namespace
{
   // A ring of n carbons with bonds of length 40, centred at (cx, cy).
   void ring(Skeleton& s, int n, double cx = 200, double cy = 200)
   {
      const double r = 40 / (2 * std::sin(M_PI / n));
      std::vector<Vertex> v;
      for (int i = 0; i < n; i++)
         v.push_back(s.addVertex(Vec2d(cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n))));
      for (int i = 0; i < n; i++)
         s.addBond(v[i], v[(i + 1) % n], BT_SINGLE);
   }

   Image load(const char* name)
   {
      Image image;
      ImageFiles::loadImageFromFile(image, (std::string(ZELKA_TEST_DATA_DIR) + "/recognition/" + name).c_str());
      return image;
   }
}

TEST(Confidence, FiguresDescribeTheGraph)
{
   const struct
   {
      int ringSize;
      double usualRingShare, oddRingBonds;
   } cases[] = {{6, 1.0, 0.0}, {5, 1.0, 0.0}, {4, 0.0, 4.0}, {3, 0.0, 3.0}, {7, 0.0, 0.0}};
   for (const auto& c : cases)
   {
      RecognitionResult r;
      ring(r.molecule.getSkeleton(), c.ringSize);
      r.diagnostics = diagnose(r.molecule);
      const ConfidenceFeatures f = confidenceFeatures(r);
      SCOPED_TRACE(c.ringSize);
      EXPECT_EQ(f[CF_EMPTY], 0.0);
      EXPECT_DOUBLE_EQ(f[CF_LOG_ATOMS], std::log1p(c.ringSize));
      EXPECT_DOUBLE_EQ(f[CF_RING_BONDS_5_6], c.usualRingShare);
      EXPECT_DOUBLE_EQ(f[CF_ODD_RING_BONDS], c.oddRingBonds);
      EXPECT_NEAR(f[CF_BOND_SPREAD], 0.0, 1e-9);
      EXPECT_EQ(f[CF_SHARP_ANGLES], 0.0);
   }
}

TEST(Confidence, FlawsOfAReadingShowInItsFigures)
{
   RecognitionResult r;
   Skeleton& s = r.molecule.getSkeleton();
   ring(s, 6);
   // A loose two-atom piece, a bond far shorter than the rest, and a bond
   // at 20 degrees beside another.
   s.addBond(Vec2d(400, 400), Vec2d(440, 400), BT_SINGLE);
   const Vertex a = s.addVertex(Vec2d(600, 600));
   s.addBond(a, s.addVertex(Vec2d(640, 600)), BT_SINGLE);
   s.addBond(a, s.addVertex(Vec2d(600 + 40 * std::cos(0.35), 600 + 40 * std::sin(0.35))), BT_SINGLE);
   s.addBond(a, s.addVertex(Vec2d(590, 600)), BT_SINGLE);
   r.diagnostics = diagnose(r.molecule);
   EXPECT_EQ(r.diagnostics.fragments, 3);
   r.diagnostics.unmappedLabels = 2;
   const ConfidenceFeatures f = confidenceFeatures(r);
   EXPECT_EQ(f[CF_EXTRA_FRAGMENTS], 2.0);
   EXPECT_EQ(f[CF_SMALL_FRAGMENTS], 1.0);
   EXPECT_EQ(f[CF_UNMAPPED_LABELS], 2.0);
   EXPECT_EQ(f[CF_SHORT_BONDS], 1.0);
   EXPECT_EQ(f[CF_SHARP_ANGLES], 1.0);
   EXPECT_GT(f[CF_BOND_SPREAD], 0.1);
}

TEST(Confidence, EmptyReadingIsFlaggedAndScoresLow)
{
   RecognitionResult empty;
   const ConfidenceFeatures f = confidenceFeatures(empty);
   EXPECT_EQ(f[CF_EMPTY], 1.0);
   RecognitionResult benzene;
   ring(benzene.molecule.getSkeleton(), 6);
   benzene.diagnostics = diagnose(benzene.molecule);
   EXPECT_LT(confidence(empty), confidence(benzene));
   EXPECT_GT(confidence(benzene), 0.0);
   EXPECT_LT(confidence(benzene), 1.0);
}

TEST(Variants, NamesAreKnownAndBaseComesFirst)
{
   ASSERT_FALSE(allVariants().empty());
   EXPECT_STREQ(allVariants()[0].name, "base");
   for (const Variant& v : allVariants())
      EXPECT_EQ(findVariant(v.name), &v);
   EXPECT_EQ(findVariant("no-such-variant"), nullptr);
}

TEST(Variants, ExplicitChoicesOfTheCallerWin)
{
   RecognitionParams given;
   given.binarizationLevel = 170;
   given.binarizationLevelGiven = true;
   given.filter = "none";
   given.filterGiven = true;
   RecognitionParams out;
   for (const char* name : {"ink128", "ink160", "ink230", "otsu", "blur", "sharp"})
      EXPECT_FALSE(variantParams(*findVariant(name), given, out)) << name;
   ASSERT_TRUE(variantParams(*findVariant("bond50"), given, out));
   EXPECT_EQ(out.binarizationLevel, 170);
   RecognitionParams free;
   ASSERT_TRUE(variantParams(*findVariant("ink160"), free, out));
   EXPECT_EQ(out.binarizationLevel, 160);
   EXPECT_TRUE(out.binarizationLevelGiven);
}

TEST(Variants, BestReadingIsKeptAndClassicReadsOnce)
{
   const Image image = load("naphthalene.png");
   Log quiet;
   quiet.setPrinter(nullptr);
   RecognitionParams params;
   params.variants = {"ink160", "bond40", "no-such-variant"};

   // Confident enough at once: no variant is read.
   params.confidentEnough = 0.0;
   std::unique_ptr<RecognitionResult> once = recognizeBest(image, params, quiet);
   const double first = confidence(*recognize(image, params, quiet));
   EXPECT_EQ(once->variant, "base");
   EXPECT_DOUBLE_EQ(once->confidence, reportedConfidence(first, first, false));

   // Never confident: every variant is read and the most confident kept.
   params.confidentEnough = 2.0;
   std::unique_ptr<RecognitionResult> best = recognizeBest(image, params, quiet);
   double top = first;
   std::string topName = "base";
   for (const char* name : {"ink160", "bond40"})
   {
      RecognitionParams p;
      ASSERT_TRUE(variantParams(*findVariant(name), params, p));
      const double c = confidence(*recognize(image, p, quiet));
      if (c > top)
         top = c, topName = name;
   }
   EXPECT_EQ(best->variant, topName);
   EXPECT_DOUBLE_EQ(best->confidence, reportedConfidence(top, first, true));

   params.profile = Profile::Classic;
   EXPECT_EQ(recognizeBest(image, params, quiet)->variant, "base");
}
