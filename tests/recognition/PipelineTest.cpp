// Whole recognitions through the C interface: carbon skeletons drawn by
// RDKit (tests/data/recognition) and pictures at the edges of what a host
// may hand over.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/Image.h"
#include "io/ImageFiles.h"
#include "HostSessionFixture.h"
#include "MolfileStamp.h"
#include "zelka.h"

namespace
{
   // Feeds pictures to the library through its C functions and checks the structure of the molfile
   // that comes out. A test loads a picture, recognizes it and then calls molfile(), in that
   // order, because each step works on what the one before left behind. parse() reduces the text
   // to counts, bond orders and sorted degrees, so the atoms may come in any order and lie
   // anywhere. It also records structural faults in problem, which the tests compare with an empty
   // string.
   struct ParsedMol
   {
      int atoms = 0, bonds = 0;
      std::map<int, int> bondOrders;   // order -> count
      std::vector<int> degrees;        // sorted
      std::string problem;             // first structural fault found
   };

   ParsedMol parse(const std::string& text)
   {
      ParsedMol m;
      std::istringstream in(text);
      std::string line;
      // Starting at -1 makes a text without a COUNTS line disagree with the blocks even when it
      // has no atoms.
      int declaredAtoms = -1, declaredBonds = -1;
      int depth = 0;
      std::vector<int> degree;
      while (std::getline(in, line))
      {
         if (line.rfind("M  V30 BEGIN", 0) == 0) depth++;
         if (line.rfind("M  V30 END", 0) == 0) depth--;
         // Atoms are numbered from 1, so the table has one slot more and slot 0 stays unused.
         // COUNTS must come before the bonds, which index this table.
         if (sscanf(line.c_str(), "M  V30 COUNTS %d %d", &declaredAtoms, &declaredBonds) == 2)
            degree.assign(declaredAtoms + 1, 0);
         int idx, order, a, b;
         char sym[64];
         double x, y;
         // The bond pattern has to be tried first. An atom line fails it at the symbol, which is
         // no number, but a bond line such as "1 2 3 4" would also fit the atom pattern, where the
         // symbol can be any word.
         if (line.find("COUNTS") == std::string::npos &&
             sscanf(line.c_str(), "M  V30 %d %d %d %d", &idx, &order, &a, &b) == 4)
         {
            m.bonds++;
            m.bondOrders[order]++;
            // The ends are checked before they are used as indexes. A bond from an atom to itself
            // counts as a fault too.
            if (a < 1 || b < 1 || a > declaredAtoms || b > declaredAtoms || a == b)
               m.problem = "bond refers to a bad atom: " + line;
            else
            {
               degree[a]++;
               degree[b]++;
            }
         }
         else if (sscanf(line.c_str(), "M  V30 %d %63s %lf %lf", &idx, sym, &x, &y) == 4)
         {
            if (idx != m.atoms + 1)
               m.problem = "atoms not numbered in order: " + line;
            m.atoms++;
         }
      }
      if (depth != 0)
         m.problem = "BEGIN/END blocks do not pair up";
      if (m.atoms != declaredAtoms || m.bonds != declaredBonds)
         m.problem = "COUNTS line disagrees with the blocks";
      if (text.find("M  END") == std::string::npos)
         m.problem = "no M  END";
      // An atom without bonds stays in the list as a 0, so a lone atom shows up in the degrees as
      // well as in the count.
      for (size_t i = 1; i < degree.size(); i++)
         m.degrees.push_back(degree[i]);
      std::sort(m.degrees.begin(), m.degrees.end());
      return m;
   }

   class Pipeline : public zelka_test::HostSessionTest
   {
   protected:
      // Copies the text out of the library's buffer and hands the buffer back through
      // zelkaFreeBuffer. The reported length includes the closing zero, hence the + 1. If no
      // buffer comes back the result is empty, which parse() reports as a fault.
      std::string molfile()
      {
         char* text = nullptr;
         int length = 0;
         EXPECT_EQ(zelkaSaveMolToBuffer(&text, &length), 1) << zelkaGetLastError();
         if (!text)
            return std::string();
         std::string s(text);
         EXPECT_EQ((int)s.size() + 1, length);
         zelkaFreeBuffer(text);
         return s;
      }
   };

   std::vector<int> degrees(std::initializer_list<std::pair<int, int> > degreeTimes)
   {
      std::vector<int> d;
      // Each pair is a degree and how often it occurs: {{2, 10}, {3, 2}} gives ten 2s followed by
      // two 3s, sorted like ParsedMol::degrees.
      for (auto& p : degreeTimes)
         d.insert(d.end(), p.second, p.first);
      std::sort(d.begin(), d.end());
      return d;
   }
}

TEST_F(Pipeline, CarbonSkeletonsComeOutWithTheirAtomsAndBondOrders)
{
   struct Row { const char* name; int atoms; std::map<int, int> orders; std::vector<int> degrees; };
   // The columns support each other: biphenyl has 7 + 6 = 13 bonds, and its degrees add up to 10 *
   // 2 + 2 * 3 = 26, twice that number. Aromatic rings are expected with alternating bonds, so
   // benzene has three single and three double ones.
   const std::vector<Row> rows = {
      {"benzene", 6, {{1, 3}, {2, 3}}, degrees({{2, 6}})},
      {"biphenyl", 12, {{1, 7}, {2, 6}}, degrees({{2, 10}, {3, 2}})},
      {"ethynylcyclohexane", 8, {{1, 7}, {3, 1}}, degrees({{1, 1}, {2, 6}, {3, 1}})},
      {"cyclohexane", 6, {{1, 6}}, degrees({{2, 6}})},
      {"cyclohexene", 6, {{1, 5}, {2, 1}}, degrees({{2, 6}})},
      {"decalin", 10, {{1, 11}}, degrees({{2, 8}, {3, 2}})},
      {"isobutane", 4, {{1, 3}}, degrees({{1, 3}, {3, 1}})},
      {"methylcyclopentane", 6, {{1, 6}}, degrees({{1, 1}, {2, 4}, {3, 1}})},
      {"naphthalene", 10, {{1, 6}, {2, 5}}, degrees({{2, 8}, {3, 2}})},
      {"propene", 3, {{1, 1}, {2, 1}}, degrees({{1, 2}, {2, 1}})},
      {"spiro", 9, {{1, 10}}, degrees({{2, 8}, {4, 1}})},
      // Straight chains: the middle line runs through the triple bonds.
      {"butyne", 4, {{1, 2}, {3, 1}}, degrees({{1, 2}, {2, 2}})},
      {"butadiyne", 4, {{1, 1}, {3, 2}}, degrees({{1, 2}, {2, 2}})},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      std::string path = std::string(ZELKA_TEST_DATA_DIR) + "/recognition/" + r.name + ".png";
      ASSERT_EQ(zelkaLoadPngImageFromFile(path.c_str()), 1) << zelkaGetLastError();
      ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
      std::string text = molfile();
      ParsedMol m = parse(text);
      EXPECT_EQ(m.problem, "");
      EXPECT_EQ(m.atoms, r.atoms);
      EXPECT_EQ(m.bondOrders, r.orders);
      EXPECT_EQ(m.degrees, r.degrees) << text;
   }
}

TEST_F(Pipeline, RecognitionLeavesTheHostPictureAlone)
{
   std::string path = std::string(ZELKA_TEST_DATA_DIR) + "/recognition/benzene.png";
   ASSERT_EQ(zelkaLoadPngImageFromFile(path.c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   std::string first = molfile();
   // Nothing is loaded in between, so the second run reads the picture the first one left. Any
   // change made to it while reading could show up as a different molfile.
   ASSERT_EQ(zelkaRecognize(), 1) << "the same picture recognized again";
   std::string second = molfile();
   EXPECT_EQ(zelka_test::withoutStamp(first), zelka_test::withoutStamp(second));
}

TEST_F(Pipeline, OddPicturesReturnNormallyOrFailClearly)
{
   struct Row { const char* name; int width, height; unsigned char fill; };
   const Row rows[] = {
      {"all white", 200, 100, 255}, {"all ink", 120, 80, 0}, {"one pixel ink", 1, 1, 0},
      {"one pixel white", 1, 1, 255}, {"thin strip", 4000, 2, 0}, {"tall strip", 3, 3000, 0},
      {"empty", 0, 0, 0},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      // The product is formed in size_t. The empty row gives a buffer of no bytes, and loading
      // that has to succeed like the others.
      std::vector<char> px((size_t)r.width * r.height, (char)r.fill);
      ASSERT_EQ(zelkaLoadGreyscaleRawImage(px.data(), r.width, r.height), 1);
      // Either outcome is accepted for these pictures. A success must give a well-formed molfile,
      // and a failure must have a message that begins with the NoResultException prefix, which is
      // what rfind from position 0 tests.
      if (zelkaRecognize())
      {
         ParsedMol m = parse(molfile());
         EXPECT_EQ(m.problem, "");
      }
      else
         EXPECT_EQ(std::string(zelkaGetLastError()).rfind("NoResultException: caused by: ", 0), 0u)
            << zelkaGetLastError();
   }
   // All white: an empty molecule, not a failure.
   std::vector<char> white(50 * 50, (char)255);
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(white.data(), 50, 50), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   EXPECT_EQ(parse(molfile()).atoms, 0);
}

// A slanted speck 12 pixels inside the ring of a cyclohexane, beside the
// middle of its bottom bond: near enough to be cut out with the drawing,
// too far from the ring's vertices to join them, and vectorized into a
// piece shorter than the vertex-joining distance, whose ends merge into one
// vertex without bonds.  That vertex used to come out as a seventh atom, a
// lone methane.
TEST_F(Pipeline, SpeckBesideABondAddsNoLoneAtom)
{
   zelka::Image picture;
   zelka::ImageFiles::loadImageFromFile(picture,
                                        (std::string(ZELKA_TEST_DATA_DIR) + "/recognition/cyclohexane.png").c_str());
   // The speck is placed by fixed pixel positions, which suit a picture of exactly this size.
   ASSERT_EQ(picture.getWidth(), 300);
   ASSERT_EQ(picture.getHeight(), 240);
   // Draws six rows of two ink pixels, each row one pixel further left: from x 155 and 156 at y
   // 210 down to x 150 and 151 at y 215.
   for (int i = 0; i < 6; i++)
      for (int dx = 0; dx < 2; dx++)
         picture.getByte(155 - i + dx, 210 + i) = 0;

   // The changed pixels exist just in memory, so the picture goes in as a raw greyscale buffer and
   // not by its file name.
   ASSERT_EQ(zelkaLoadGreyscaleRawImage((const char*)picture.data(), picture.getWidth(), picture.getHeight()), 1);
   ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
   const std::string text = molfile();
   ParsedMol m = parse(text);
   EXPECT_EQ(m.problem, "");
   EXPECT_EQ(m.atoms, 6) << text;
   // Six atoms with two bonds each are the closed ring. The count alone would not show a lone atom
   // that stood in for a lost ring atom.
   EXPECT_EQ(m.degrees, degrees({{2, 6}})) << text;
}
