// The confidence of a reading from its figures, and the choice among
// several readings of one picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

TEST(Confidence, AtomsThatNearlyTouchWithoutABondAreCounted)
{
   // A chain of five bonds of length 40 whose last end stops `gap` pixels
   // from its first atom: a ring whose closing corner the reading split.
   // A bond that closes it (gap 0 joins them) and ends a bond length apart
   // are no flaw.
   const struct
   {
      double gap;
      bool closed;
      double pairs;
   } cases[] = {{3, false, 1}, {11, false, 1}, {13, false, 0}, {40, false, 0}, {3, true, 0}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.gap);
      RecognitionResult r;
      Skeleton& s = r.molecule.getSkeleton();
      std::vector<Vertex> v;
      for (int i = 0; i < 6; i++)
         v.push_back(s.addVertex(Vec2d(200 + 40 * i, 200 + (i % 2) * 0.5)));
      for (int i = 0; i + 1 < 6; i++)
         s.addBond(v[i], v[i + 1], BT_SINGLE);
      const Vertex end = s.addVertex(Vec2d(200 - c.gap, 200));
      s.addBond(end, s.addVertex(Vec2d(200 - c.gap, 240)), BT_SINGLE);
      if (c.closed)
         s.addBond(end, v[0], BT_SINGLE);
      r.diagnostics = diagnose(r.molecule);
      EXPECT_EQ(confidenceFeatures(r)[CF_NEAR_ATOMS], c.pairs);
   }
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
   const double first = judgedConfidence(*recognize(image, params, quiet));
   EXPECT_EQ(once->variant, "base");
   EXPECT_DOUBLE_EQ(once->confidence, reportedConfidence(first, first, false));

   // Never confident: every variant is read and the choice among them is
   // the one chooseReading makes, with and without a say for agreement;
   // the kept one is reported as judged, not as chosen.
   for (double bonus : {0.0, 50.0})
   {
      params.confidentEnough = 2.0;
      params.agreementBonus = bonus;
      std::unique_ptr<RecognitionResult> best = recognizeBest(image, params, quiet);
      std::vector<double> confidences, judged;
      std::vector<std::uint64_t> signatures;
      std::vector<std::string> names;
      for (const char* name : {"base", "ink160", "bond40"})
      {
         RecognitionParams p;
         ASSERT_TRUE(variantParams(*findVariant(name), params, p));
         std::unique_ptr<RecognitionResult> r = recognize(image, p, quiet);
         confidences.push_back(confidence(*r));
         judged.push_back(judgedConfidence(*r));
         signatures.push_back(readingSignature(*r));
         names.push_back(name);
      }
      int alike = -1;
      const std::size_t kept = chooseReading(confidences, signatures, bonus, params.maxAgreeing, &alike);
      SCOPED_TRACE(bonus);
      EXPECT_EQ(best->variant, names[kept]);
      EXPECT_DOUBLE_EQ(best->confidence, reportedConfidence(judged[kept], first, true, alike));
   }

   params.profile = Profile::Classic;
   EXPECT_EQ(recognizeBest(image, params, quiet)->variant, "base");
}

TEST(Variants, AgreeingReadingsOutvoteAMoreConfidentOne)
{
   const std::uint64_t A = 11, B = 22, NOTHING = 0;
   const struct
   {
      std::vector<double> confidences;
      std::vector<std::uint64_t> signatures;
      double bonus;
      std::size_t kept;
      int agreeing;
   } cases[] = {
      // Without a bonus the most confident one wins; with one, the more
      // confident of the two that agree.
      {{0.6, 0.7, 0.65}, {A, B, A}, 0.0, 1, 0},
      {{0.6, 0.7, 0.65}, {A, B, A}, 1.0, 2, 1},
      // A bonus too small to cover the gap in log-odds changes nothing.
      {{0.2, 0.9, 0.25}, {A, B, A}, 1.0, 1, 0},
      // Readings of nothing agree with nothing, however many there are.
      {{0.01, 0.3, 0.01}, {NOTHING, B, NOTHING}, 5.0, 1, 0},
      // Agreement counts up to the cap: four alike weigh as three.
      {{0.5, 0.5, 0.5, 0.5, 0.8, 0.8, 0.8}, {A, A, A, A, B, B, B}, 2.0, 4, 2},
      // Ties keep the first reading.
      {{0.5, 0.5}, {A, A}, 1.0, 0, 1},
   };
   for (const auto& c : cases)
   {
      int agreeing = -1;
      SCOPED_TRACE(::testing::Message() << "bonus " << c.bonus << ", kept " << c.kept);
      EXPECT_EQ(chooseReading(c.confidences, c.signatures, c.bonus, 2, &agreeing), c.kept);
      EXPECT_EQ(agreeing, c.agreeing);
   }
}

TEST(Confidence, SignatureNamesTheStructureNotItsPlace)
{
   RecognitionResult here, there, unsaturated, larger;
   ring(here.molecule.getSkeleton(), 6);
   ring(there.molecule.getSkeleton(), 6, 900, 40);
   ring(unsaturated.molecule.getSkeleton(), 6);
   ring(larger.molecule.getSkeleton(), 7);
   Skeleton& u = unsaturated.molecule.getSkeleton();
   boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
   boost::tie(ei, eend) = boost::edges(u.getGraph());
   u.setBondType(*ei, BT_DOUBLE);
   EXPECT_EQ(readingSignature(here), readingSignature(there));
   EXPECT_NE(readingSignature(here), readingSignature(unsaturated));
   EXPECT_NE(readingSignature(here), readingSignature(larger));

   // A wedge drawn from the other end is another stereo centre.
   RecognitionResult forth, back;
   for (RecognitionResult* r : {&forth, &back})
   {
      Skeleton& s = r->molecule.getSkeleton();
      const Vertex a = s.addVertex(Vec2d(0, 0)), b = s.addVertex(Vec2d(40, 0)), c = s.addVertex(Vec2d(60, 35));
      s.addBond(a, b, BT_SINGLE);
      if (r == &forth)
         s.addBond(b, c, BT_SINGLE_UP);
      else
         s.addBond(c, b, BT_SINGLE_UP);
   }
   EXPECT_NE(readingSignature(forth), readingSignature(back));
}

namespace
{
   // A benzene ring with one substituent label on a bond of `order` from
   // one ring atom; the label's atoms given as (symbol, count) pairs, a
   // symbol's leading digits its mass number, its trailing signs its charge.
   void ringWithLabel(RecognitionResult& r, const std::vector<std::pair<std::string, int> >& atoms, BondType order,
                      const std::vector<Segment*>& glyphs = {})
   {
      Skeleton& s = r.molecule.getSkeleton();
      ring(s, 6);
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      boost::tie(vi, vend) = boost::vertices(s.getGraph());
      const Vertex at = *vi;
      const Vec2d p = s.getVertexPos(at);
      const Vertex v = s.addVertex(Vec2d(p.x + 40, p.y));
      s.addBond(at, v, order);
      Label label;
      label.symbols = glyphs;
      for (const auto& a : atoms)
      {
         Atom atom;
         const std::size_t letter = a.first.find_first_not_of("0123456789");
         atom.isotope = letter > 0 ? std::stoi(a.first.substr(0, letter)) : 0;
         std::string symbol = a.first.substr(letter);
         for (; !symbol.empty() && (symbol.back() == '+' || symbol.back() == '-'); symbol.pop_back())
            atom.charge += symbol.back() == '+' ? 1 : -1;
         atom.label[0] = symbol[0];
         atom.label[1] = symbol.size() > 1 ? symbol[1] : 0;
         atom.count = a.second;
         label.superatom.atoms.push_back(atom);
      }
      r.molecule.getLabels().push_back(label);
      r.molecule.getMappedLabels()[v] = &r.molecule.getLabels().back();
      r.diagnostics = diagnose(r.molecule);
   }
}

TEST(Confidence, LabelsThatTheBondsDoNotExplainAreCounted)
{
   const struct
   {
      std::vector<std::pair<std::string, int> > atoms;
      BondType order;
      double rgroups, misfits, isotopes, charges;
   } cases[] = {
      {{{"Cl", 0}}, BT_SINGLE, 0, 0, 0, 0},
      {{{"N", 0}, {"H", 2}}, BT_SINGLE, 0, 0, 0, 0},
      // An N on one single bond with no H written leaves two bonds free.
      {{{"N", 0}}, BT_SINGLE, 0, 1, 0, 0},
      // An O on a double bond is a carbonyl; on a single one, a hydroxyl
      // whose H was not read.
      {{{"O", 0}}, BT_DOUBLE, 0, 0, 0, 0},
      {{{"O", 0}}, BT_SINGLE, 0, 1, 0, 0},
      {{{"R", 0}}, BT_SINGLE, 1, 0, 0, 0},
      // A mass number: 13CH3, or a digit run into the O of a hydroxyl.
      {{{"13C", 0}, {"H", 3}}, BT_SINGLE, 0, 0, 1, 0},
      {{{"4O", 0}, {"H", 0}}, BT_SINGLE, 0, 0, 1, 0},
      // Charges count per charged atom, whatever their sign or size.
      {{{"N+", 0}, {"H", 3}}, BT_SINGLE, 0, 0, 0, 1},
      {{{"O-", 0}}, BT_SINGLE, 0, 0, 0, 1},
      {{{"S++", 0}, {"O-", 0}}, BT_SINGLE, 0, 0, 0, 2},
   };
   for (const auto& c : cases)
   {
      RecognitionResult r;
      ringWithLabel(r, c.atoms, c.order);
      const ConfidenceFeatures f = confidenceFeatures(r);
      SCOPED_TRACE(c.atoms[0].first + (c.atoms.size() > 1 ? c.atoms[1].first : std::string()));
      EXPECT_EQ(f[CF_RGROUP_LABELS], c.rgroups);
      EXPECT_EQ(f[CF_LABEL_MISFIT], c.misfits);
      EXPECT_EQ(f[CF_ISOTOPES], c.isotopes);
      EXPECT_EQ(f[CF_CHARGES], c.charges);
   }

   // The label's text is part of the structure a signature names.
   RecognitionResult bromo, rgroup;
   ringWithLabel(bromo, {{"Br", 0}}, BT_SINGLE);
   ringWithLabel(rgroup, {{"R", 0}}, BT_SINGLE);
   EXPECT_NE(readingSignature(bromo), readingSignature(rgroup));
}

TEST(Confidence, GlyphsTheReadingLeftOutAreCounted)
{
   // Four glyphs: C, 2, H, 5; read as C2H the 5 is left out, as C2H5 none.
   std::vector<Segment> glyphs(4);
   std::vector<Segment*> pointers;
   for (Segment& g : glyphs)
      pointers.push_back(&g);
   RecognitionResult cut, whole;
   ringWithLabel(cut, {{"C", 2}, {"H", 0}}, BT_SINGLE, pointers);
   ringWithLabel(whole, {{"C", 2}, {"H", 5}}, BT_SINGLE, pointers);
   EXPECT_EQ(confidenceFeatures(cut)[CF_UNREAD_GLYPHS], 1.0);
   EXPECT_EQ(confidenceFeatures(whole)[CF_UNREAD_GLYPHS], 0.0);
   // Glyphs without ink give the network nothing to be sure of: the doubt
   // adds up over the glyphs, the weakest is the least sure one alone.
   EXPECT_DOUBLE_EQ(confidenceFeatures(whole)[CF_GLYPH_DOUBT], 4.0);
   EXPECT_DOUBLE_EQ(confidenceFeatures(whole)[CF_WEAKEST_GLYPH], 1.0);
   RecognitionResult unseen;
   ringWithLabel(unseen, {{"Cl", 0}}, BT_SINGLE);
   EXPECT_EQ(confidenceFeatures(unseen)[CF_WEAKEST_GLYPH], 0.0);
}

TEST(Confidence, StereoBondsAreCountedWhateverTheirKind)
{
   const struct
   {
      std::vector<BondType> bonds;
      double stereo;
   } cases[] = {
      {{BT_SINGLE, BT_DOUBLE, BT_AROMATIC, BT_TRIPLE}, 0},
      {{BT_SINGLE_UP}, 1},
      {{BT_SINGLE_DOWN, BT_SINGLE}, 1},
      {{BT_SINGLE_UP, BT_SINGLE_DOWN, BT_SINGLE_EITHER}, 3},
   };
   for (const auto& c : cases)
   {
      RecognitionResult r;
      Skeleton& s = r.molecule.getSkeleton();
      ring(s, 6);
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      boost::tie(vi, vend) = boost::vertices(s.getGraph());
      std::vector<Vertex> ringAtoms(vi, vend);
      for (std::size_t i = 0; i < c.bonds.size(); i++)
      {
         const Vec2d p = s.getVertexPos(ringAtoms[i]);
         s.addBond(ringAtoms[i], s.addVertex(Vec2d(p.x, p.y + 40)), c.bonds[i]);
      }
      r.diagnostics = diagnose(r.molecule);
      SCOPED_TRACE(c.stereo);
      EXPECT_DOUBLE_EQ(confidenceFeatures(r)[CF_STEREO_BONDS], std::log1p(c.stereo));
   }
}
