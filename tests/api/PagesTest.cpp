// Every structure of a page through the C interface: the drawings found
// among text, captions, a frame, an arrow and a table, each with its box in
// the page's pixels; a single drawing read exactly as without page finding;
// the selection functions' errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "HostSessionFixture.h"
#include "MolfileStamp.h"
#include "zelka.h"

namespace
{
   class Pages : public zelka_test::HostSessionTest {};

   const std::string PAGE = std::string(ZELKA_TEST_DATA_DIR) + "/pages/page.png";

   struct Box
   {
      int x, y, width, height;
   };

   double iou(const Box& a, const Box& b)
   {
      const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
      const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
      const double inter = std::max(0, x1 - x0) * (double)std::max(0, y1 - y0);
      return inter / ((double)a.width * a.height + (double)b.width * b.height - inter);
   }

   std::string molfile()
   {
      char* text = nullptr;
      int length = 0;
      EXPECT_EQ(1, zelkaSaveMolToBuffer(&text, &length)) << zelkaGetLastError();
      std::string out = text ? text : "";
      zelkaFreeBuffer(text);
      // Readings compared here may lie either side of a minute.
      return zelka_test::withoutStamp(out);
   }

   std::string failure(int rc)
   {
      EXPECT_EQ(0, rc);
      return zelkaGetLastError();
   }
}

// tests/data/pages/make_page.py drew them: the boxes of the drawings and
// their atoms as the text label mode writes them (NH2 one atom; the salt
// beside the first, HCl, adds its Cl when the reading keeps it).
TEST_F(Pages, FindsEachDrawingOfAPageWithItsBox)
{
   struct Expected
   {
      Box box;
      int atoms;
   };
   const std::vector<Expected> drawings = {
      {{120, 300, 352, 138}, 10}, {{760, 300, 261, 200}, 10}, {{420, 820, 384, 205}, 15}};
   ASSERT_EQ(1, zelkaLoadImageFromFile(PAGE.c_str())) << zelkaGetLastError();
   ASSERT_EQ(1, zelkaSetFindAllStructures(1));
   ASSERT_EQ(1, zelkaRecognize()) << zelkaGetLastError();
   int count = -1;
   ASSERT_EQ(1, zelkaGetStructureCount(&count));
   // The text lines, captions, frame, arrow and table are none.
   ASSERT_EQ((int)drawings.size(), count);
   std::vector<std::string> molfiles;
   for (int k = 0; k < count; k++)
   {
      Box box{};
      ASSERT_EQ(1, zelkaGetStructureBox(k, &box.x, &box.y, &box.width, &box.height));
      EXPECT_GE(iou(box, drawings[k].box), 0.8) << "structure " << k << " at " << box.x << " " << box.y << " "
                                                << box.width << " " << box.height;
      ASSERT_EQ(1, zelkaSelectStructure(k));
      int atoms = 0;
      ASSERT_EQ(1, zelkaGetResultSize(&atoms, nullptr, nullptr));
      if (k == 0)
         EXPECT_TRUE(atoms == 10 || atoms == 11) << atoms;
      else
         EXPECT_EQ(drawings[k].atoms, atoms) << "structure " << k;
      // The selected structure's geometry is in the page's pixels.
      for (int a = 0; a < atoms; a++)
      {
         double x = 0, y = 0;
         ASSERT_EQ(1, zelkaGetResultAtom(a, &x, &y, nullptr));
         EXPECT_TRUE(x >= box.x - 2 && x <= box.x + box.width + 2 && y >= box.y - 2 && y <= box.y + box.height + 2)
            << "atom " << a << " of structure " << k << " at " << x << " " << y;
      }
      double mine = -1, selected = -1;
      ASSERT_EQ(1, zelkaGetStructureConfidence(k, &mine));
      ASSERT_EQ(1, zelkaGetConfidence(&selected));
      EXPECT_EQ(selected, mine);
      EXPECT_GT(mine, 0.0);
      molfiles.push_back(molfile());
   }
   // Selecting again gives each its own reading back, in any order.
   for (int k : {2, 0, 1, 1})
   {
      ASSERT_EQ(1, zelkaSelectStructure(k));
      EXPECT_EQ(molfiles[k], molfile()) << "structure " << k;
   }
   EXPECT_NE(molfiles[0], molfiles[1]);
}

// Each test drawing is one region, read exactly as the usual recognition
// reads it.
TEST_F(Pages, ASingleDrawingIsOneStructureWithTheUsualMolfile)
{
   const std::string dir = std::string(ZELKA_TEST_DATA_DIR) + "/recognition";
   std::vector<std::string> pictures;
   DIR* d = opendir(dir.c_str());
   ASSERT_NE(nullptr, d);
   for (dirent* e; (e = readdir(d)) != nullptr;)
   {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
         pictures.push_back(dir + "/" + name);
   }
   closedir(d);
   ASSERT_FALSE(pictures.empty());
   for (const std::string& picture : pictures)
   {
      ASSERT_EQ(1, zelkaLoadImageFromFile(picture.c_str())) << picture;
      ASSERT_EQ(1, zelkaSetFindAllStructures(0));
      ASSERT_EQ(1, zelkaRecognize()) << picture;
      const std::string usual = molfile();
      int x = 0, y = 0, w = 0, h = 0, count = 0;
      ASSERT_EQ(1, zelkaGetStructureCount(&count));
      EXPECT_EQ(1, count) << picture;
      ASSERT_EQ(1, zelkaGetStructureBox(0, &x, &y, &w, &h));
      ASSERT_EQ(1, zelkaSetFindAllStructures(1));
      ASSERT_EQ(1, zelkaRecognize()) << picture;
      ASSERT_EQ(1, zelkaGetStructureCount(&count));
      ASSERT_EQ(1, count) << picture;
      EXPECT_EQ(usual, molfile()) << picture;
      Box all{}, one{x, y, w, h};
      ASSERT_EQ(1, zelkaGetStructureBox(0, &all.x, &all.y, &all.width, &all.height));
      EXPECT_EQ(1.0, iou(all, one)) << picture;
      EXPECT_GT(w * h, 0) << picture;
   }
}

TEST_F(Pages, SelectionFailsBeforeRecognitionAndOutOfRange)
{
   int count = 0;
   double c = 0;
   EXPECT_NE(std::string::npos, failure(zelkaGetStructureCount(&count)).find("No recognition"));
   const std::string benzene = std::string(ZELKA_TEST_DATA_DIR) + "/recognition/benzene.png";
   ASSERT_EQ(1, zelkaLoadImageFromFile(benzene.c_str()));
   EXPECT_NE(std::string::npos, failure(zelkaSelectStructure(0)).find("No recognition"));
   ASSERT_EQ(1, zelkaRecognize());
   ASSERT_EQ(1, zelkaGetStructureCount(&count));
   EXPECT_EQ(1, count);
   EXPECT_EQ(1, zelkaSelectStructure(0));
   for (int bad : {-1, 1, 1000})
   {
      EXPECT_NE(std::string::npos, failure(zelkaSelectStructure(bad)).find("Structure index " + std::to_string(bad) +
                                                                           " out of range (the recognition found 1)"));
      EXPECT_EQ(0, zelkaGetStructureBox(bad, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(0, zelkaGetStructureConfidence(bad, &c));
   }
   EXPECT_NE(std::string::npos, failure(zelkaGetStructureCount(nullptr)).find("null"));
   EXPECT_NE(std::string::npos, failure(zelkaGetStructureConfidence(0, nullptr)).find("null"));
   // A new picture has no structures until it is recognized.
   ASSERT_EQ(1, zelkaLoadImageFromFile(benzene.c_str()));
   EXPECT_NE(std::string::npos, failure(zelkaGetStructureCount(&count)).find("No recognition"));
}

// A blank page, and a page of text and rules only, hold no structure; the
// molfile is then the empty molecule.
TEST_F(Pages, APageWithoutDrawingsHasNoStructure)
{
   const int w = 600, h = 400;
   std::vector<char> blank((size_t)w * h, (char)255), ruled = blank;
   for (int x = 50; x < 550; x++)
      for (int t = 0; t < 3; t++)
      {
         ruled[(size_t)(100 + t) * w + x] = 0;
         ruled[(size_t)(300 + t) * w + x] = 0;
      }
   for (int y = 100; y < 303; y++)
      for (int t = 0; t < 3; t++)
      {
         ruled[(size_t)y * w + 50 + t] = 0;
         ruled[(size_t)y * w + 547 + t] = 0;
      }
   ASSERT_EQ(1, zelkaSetFindAllStructures(1));
   for (const std::vector<char>* picture : {&blank, &ruled})
   {
      ASSERT_EQ(1, zelkaLoadGreyscaleRawImage(picture->data(), w, h));
      ASSERT_EQ(1, zelkaRecognize()) << zelkaGetLastError();
      int count = -1;
      ASSERT_EQ(1, zelkaGetStructureCount(&count));
      EXPECT_EQ(0, count);
      EXPECT_NE(std::string::npos, molfile().find("M  V30 COUNTS 0 0"));
   }
}

// tests/data/pages/make_scheme.py drew a scheme as a 200-dpi page draws it:
// each drawing keeps its parts (the crossing bonds of the tert-butyl are no
// table; the NH2 at the end of a hashed wedge broken into specks is the
// tryptophan's), the arrow with its head of a few pixels and the plus sign
// part them and go into none.
TEST_F(Pages, ASchemeDrawnSmallGivesEachDrawingWhole)
{
   struct Expected
   {
      Box box;
      int atoms;
   };
   const std::vector<Expected> drawings = {
      {{40, 97, 278, 106}, 13}, {{463, 69, 353, 162}, 15}, {{901, 97, 244, 106}, 10}};
   const std::string scheme = std::string(ZELKA_TEST_DATA_DIR) + "/pages/scheme.png";
   ASSERT_EQ(1, zelkaLoadImageFromFile(scheme.c_str())) << zelkaGetLastError();
   ASSERT_EQ(1, zelkaSetFindAllStructures(1));
   ASSERT_EQ(1, zelkaRecognize()) << zelkaGetLastError();
   int count = -1;
   ASSERT_EQ(1, zelkaGetStructureCount(&count));
   ASSERT_EQ((int)drawings.size(), count);
   for (int k = 0; k < count; k++)
   {
      Box box{};
      ASSERT_EQ(1, zelkaGetStructureBox(k, &box.x, &box.y, &box.width, &box.height));
      EXPECT_GE(iou(box, drawings[k].box), 0.9) << "structure " << k << " at " << box.x << " " << box.y << " "
                                                << box.width << " " << box.height;
      ASSERT_EQ(1, zelkaSelectStructure(k));
      int atoms = 0;
      ASSERT_EQ(1, zelkaGetResultSize(&atoms, nullptr, nullptr));
      EXPECT_EQ(drawings[k].atoms, atoms) << "structure " << k;
   }
}

// A picture of drawings and nothing else (no text, arrow or frame; the first
// drawing in square brackets) is one record, read as the usual recognition
// reads it, however far apart its drawings stand.
TEST_F(Pages, DrawingsAloneInAPictureAreOneRecord)
{
   const std::string apart = std::string(ZELKA_TEST_DATA_DIR) + "/pages/apart.png";
   ASSERT_EQ(1, zelkaLoadImageFromFile(apart.c_str())) << zelkaGetLastError();
   ASSERT_EQ(1, zelkaSetFindAllStructures(0));
   ASSERT_EQ(1, zelkaRecognize()) << zelkaGetLastError();
   const std::string usual = molfile();
   ASSERT_EQ(1, zelkaSetFindAllStructures(1));
   ASSERT_EQ(1, zelkaRecognize()) << zelkaGetLastError();
   int count = -1;
   ASSERT_EQ(1, zelkaGetStructureCount(&count));
   ASSERT_EQ(1, count);
   EXPECT_EQ(usual, molfile());
}
