// The result's geometry as a host reads it to draw over the picture: in the
// picture's own pixels whatever crop and scale the reading used, numbered
// as the molfile numbers atoms and bonds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "HostSessionFixture.h"
#include "zelka.h"

namespace
{
   class ResultGeometry : public zelka_test::HostSessionTest {};

   struct Point
   {
      double x, y;
   };

   // A zig-zag chain of `bonds` bonds of length `bond`, stroked `width`
   // pixels wide, its first atom at (x0, y0), in a picture with room
   // around it.  Coordinates are continuous: pixel (c, r) covers
   // [c, c+1) x [r, r+1).
   std::vector<unsigned char> zigzag(int bonds, double bond, double width, double x0, double y0, int& w, int& h,
                                     std::vector<Point>& drawn)
   {
      const double dx = bond * std::cos(M_PI / 6), dy = bond / 2;
      drawn.clear();
      for (int i = 0; i <= bonds; i++)
         drawn.push_back({x0 + i * dx, y0 + (i % 2) * dy});
      w = (int)(x0 + bonds * dx + x0);
      h = (int)(y0 + dy + y0);
      std::vector<unsigned char> px((size_t)w * h, 255);
      for (int i = 0; i < bonds; i++)
      {
         const Point a = drawn[i], b = drawn[i + 1];
         for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++)
            {
               const double cx = c + 0.5, cy = r + 0.5;
               const double vx = b.x - a.x, vy = b.y - a.y;
               double t = ((cx - a.x) * vx + (cy - a.y) * vy) / (vx * vx + vy * vy);
               t = std::max(0.0, std::min(1.0, t));
               if (std::hypot(cx - a.x - t * vx, cy - a.y - t * vy) <= width / 2)
                  px[(size_t)r * w + c] = 0;
            }
      }
      return px;
   }

   struct Atom
   {
      double x, y;
      int label;
   };

   std::vector<Atom> atoms()
   {
      int n = 0;
      EXPECT_EQ(zelkaGetResultSize(&n, nullptr, nullptr), 1);
      std::vector<Atom> out(n);
      for (int i = 0; i < n; i++)
         EXPECT_EQ(zelkaGetResultAtom(i, &out[i].x, &out[i].y, &out[i].label), 1) << zelkaGetLastError();
      return out;
   }

   // Index of the atom nearest to p, and its distance.
   int nearest(const std::vector<Atom>& a, Point p, double& distance)
   {
      int best = -1;
      distance = 1e9;
      for (size_t i = 0; i < a.size(); i++)
      {
         double d = std::hypot(a[i].x - p.x, a[i].y - p.y);
         if (d < distance)
         {
            distance = d;
            best = (int)i;
         }
      }
      return best;
   }

   bool bonded(int u, int v)
   {
      int bonds = 0;
      zelkaGetResultSize(nullptr, &bonds, nullptr);
      for (int i = 0; i < bonds; i++)
      {
         int b = -1, e = -1;
         zelkaGetResultBond(i, &b, &e, nullptr, nullptr);
         if ((b == u && e == v) || (b == v && e == u))
            return true;
      }
      return false;
   }

   std::string molfile()
   {
      char* text = nullptr;
      int length = 0;
      EXPECT_EQ(zelkaSaveMolToBuffer(&text, &length), 1);
      std::string s = text ? text : "";
      zelkaFreeBuffer(text);
      return s;
   }

   std::string example(const char* name)
   {
      return std::string(ZELKA_SOURCE_DIR) + "/examples/" + name;
   }
}

// Small bonds are read enlarged and long ones shrunk (standard profile),
// and every reading is cropped to the drawing: the atoms must still land on
// the drawn bond ends of the picture itself, at any offset.
TEST_F(ResultGeometry, AtomsLieOnTheDrawnVerticesAtAnyOffsetAndScale)
{
   struct Case
   {
      double bond, width, x0, y0;
   };
   const Case cases[] = {
      {50, 3, 60, 70},     // read as it is
      {50, 3, 137, 151},   // the same, elsewhere in a larger picture
      {20, 2, 93, 41},     // enlarged for the reading
      {130, 6, 71, 122},   // shrunk for the reading
   };
   for (const Case& c : cases)
   {
      std::ostringstream name;
      name << "bond " << c.bond << " at (" << c.x0 << ", " << c.y0 << ")";
      SCOPED_TRACE(name.str());
      int w = 0, h = 0;
      std::vector<Point> drawn;
      std::vector<unsigned char> px = zigzag(3, c.bond, c.width, c.x0, c.y0, w, h, drawn);
      ASSERT_EQ(zelkaLoadGreyscaleRawImage((const char*)px.data(), w, h), 1);
      ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
      std::vector<Atom> found = atoms();
      std::vector<int> index;
      // The inner vertices are exact; the chain's ends sit in their round
      // caps, half a stroke from the drawn point at most.
      for (size_t i = 0; i < drawn.size(); i++)
      {
         double d = 0;
         index.push_back(nearest(found, drawn[i], d));
         const bool end = i == 0 || i + 1 == drawn.size();
         EXPECT_LT(d, end ? 1.5 + c.width / 2 : 1.5) << "drawn vertex " << i;
      }
      for (size_t i = 0; i + 1 < drawn.size(); i++)
         EXPECT_TRUE(bonded(index[i], index[i + 1])) << "drawn bond " << i;

      int x = -1, y = -1, bw = 0, bh = 0;
      ASSERT_EQ(zelkaGetResultDrawingBox(&x, &y, &bw, &bh), 1);
      EXPECT_NEAR(x, c.x0 - c.width / 2, 2);
      EXPECT_NEAR(y, c.y0 - c.width / 2, 2);
      EXPECT_NEAR(x + bw, drawn.back().x + c.width / 2, 2);
   }
}

// Atom i and bond i are the molfile's atom i+1 and bond i+1: the bond
// lines name the same atoms and orders, and the atoms' pixel positions are
// the molfile's coordinates scaled, y flipped.
TEST_F(ResultGeometry, NumberingFollowsTheMolfile)
{
   for (const char* name : {"naphthalene-kekule.png", "toluene-cf3.png"})
   {
      SCOPED_TRACE(name);
      ASSERT_EQ(zelkaLoadPngImageFromFile(example(name).c_str()), 1);
      ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
      std::vector<Atom> found = atoms();
      std::istringstream in(molfile());
      std::string line;
      std::vector<Point> filed;
      std::vector<std::vector<int> > bonds;
      bool inAtoms = false, inBonds = false;
      while (std::getline(in, line))
      {
         if (line.find("BEGIN ATOM") != std::string::npos) inAtoms = true;
         else if (line.find("END ATOM") != std::string::npos) inAtoms = false;
         else if (line.find("BEGIN BOND") != std::string::npos) inBonds = true;
         else if (line.find("END BOND") != std::string::npos) inBonds = false;
         else if (inAtoms || inBonds)
         {
            std::istringstream f(line.substr(7));
            int idx;
            if (inAtoms)
            {
               std::string symbol;
               Point p;
               f >> idx >> symbol >> p.x >> p.y;
               filed.push_back(p);
            }
            else
            {
               int order, b, e;
               f >> idx >> order >> b >> e;
               bonds.push_back({order, b - 1, e - 1});
            }
         }
      }
      ASSERT_EQ(found.size(), filed.size());
      int nb = 0;
      ASSERT_EQ(zelkaGetResultSize(nullptr, &nb, nullptr), 1);
      ASSERT_EQ((size_t)nb, bonds.size());
      for (int i = 0; i < nb; i++)
      {
         int b, e, order, stereo;
         ASSERT_EQ(zelkaGetResultBond(i, &b, &e, &order, &stereo), 1);
         EXPECT_EQ(std::vector<int>({order, b, e}), bonds[i]) << "bond " << i;
         EXPECT_EQ(stereo, 0);
      }
      // The text mode writes a labelled atom at its label's centre, so the
      // scale comes from the carbons only.
      int ref = -1;
      double k = 0;
      for (size_t i = 0; i < found.size(); i++)
         if (found[i].label < 0)
         {
            if (ref < 0)
               ref = (int)i;
            else if (std::fabs(filed[i].x - filed[ref].x) > 0.5)
            {
               k = (found[i].x - found[ref].x) / (filed[i].x - filed[ref].x);
               break;
            }
         }
      ASSERT_GT(k, 10.0);
      for (size_t i = 0; i < found.size(); i++)
         if (found[i].label < 0)
         {
            EXPECT_NEAR(found[i].x - found[ref].x, k * (filed[i].x - filed[ref].x), 0.01) << "atom " << i;
            EXPECT_NEAR(found[i].y - found[ref].y, -k * (filed[i].y - filed[ref].y), 0.01) << "atom " << i;
         }
   }
}

TEST_F(ResultGeometry, LabelsTellTheirTextBoxAndAtom)
{
   ASSERT_EQ(zelkaLoadPngImageFromFile(example("toluene-cf3.png").c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
   std::vector<Atom> found = atoms();
   int labels = 0;
   ASSERT_EQ(zelkaGetResultSize(nullptr, nullptr, &labels), 1);
   ASSERT_EQ(labels, 3);
   for (int i = 0; i < labels; i++)
   {
      int x, y, w, h, atom;
      const char* text = nullptr;
      ASSERT_EQ(zelkaGetResultLabel(i, &x, &y, &w, &h, &atom, &text), 1);
      EXPECT_STREQ(text, "F");
      ASSERT_GE(atom, 0);
      ASSERT_LT(atom, (int)found.size());
      EXPECT_EQ(found[atom].label, i);
      // A 400 x 300 picture; the box is the letter's, and the bond ends
      // at its edge.
      EXPECT_GT(w, 3);
      EXPECT_GT(h, 8);
      EXPECT_GE(x, 0);
      EXPECT_LE(x + w, 400);
      EXPECT_LE(y + h, 300);
      const double cx = x + w / 2.0, cy = y + h / 2.0;
      EXPECT_LT(std::hypot(found[atom].x - cx, found[atom].y - cy), 2.0 * h) << "label " << i;
   }
}

TEST_F(ResultGeometry, EmptyBeforeAndAfterFailureAndRenewedByEachReading)
{
   int a = -1, b = -1, l = -1;
   ASSERT_EQ(zelkaGetResultSize(&a, &b, &l), 1);
   EXPECT_EQ(a + b + l, 0);
   double x;
   EXPECT_EQ(zelkaGetResultAtom(0, &x, nullptr, nullptr), 0);
   EXPECT_STREQ(zelkaGetLastError(), "LogicException: Atom index 0 out of range (the result has 0)");

   ASSERT_EQ(zelkaLoadPngImageFromFile(example("naphthalene-kekule.png").c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   ASSERT_EQ(zelkaGetResultSize(&a, &b, &l), 1);
   EXPECT_EQ(a, 10);
   EXPECT_EQ(b, 11);
   for (int bad : {-1, 11})
      EXPECT_EQ(zelkaGetResultBond(bad, nullptr, nullptr, nullptr, nullptr), 0) << bad;
   EXPECT_EQ(zelkaGetResultBond(10, nullptr, nullptr, nullptr, nullptr), 1) << "null outputs are skipped";
   EXPECT_EQ(zelkaGetResultLabel(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

   ASSERT_EQ(zelkaLoadPngImageFromFile(example("ethanol.png").c_str()), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   ASSERT_EQ(zelkaGetResultSize(&a, &b, &l), 1);
   EXPECT_EQ(a, 3);
   EXPECT_EQ(b, 2);
   EXPECT_EQ(l, 1);

   // A picture that fails to load keeps the old one; an empty picture has
   // nothing to read.
   const char white[4] = {'\xff', '\xff', '\xff', '\xff'};
   ASSERT_EQ(zelkaLoadGreyscaleRawImage(white, 2, 2), 1);
   ASSERT_EQ(zelkaRecognize(), 1);
   ASSERT_EQ(zelkaGetResultSize(&a, &b, &l), 1);
   EXPECT_EQ(a + b + l, 0);
   int bw = -1, bh = -1;
   ASSERT_EQ(zelkaGetResultDrawingBox(nullptr, nullptr, &bw, &bh), 1);
   EXPECT_EQ(bw + bh, 0);
}

TEST(ResultGeometryNoSession, FailsCleanly)
{
   std::thread([] {
      int n = 7;
      EXPECT_EQ(zelkaGetResultSize(&n, nullptr, nullptr), 0);
      EXPECT_EQ(n, 7);
      EXPECT_EQ(zelkaGetResultDrawingBox(nullptr, nullptr, nullptr, nullptr), 0);
   }).join();
}
