// Turned scans: the bonds' common offset from the multiples of 30 degrees,
// and a reading of the straightened picture put back into the turned
// picture's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/ResultGeometry.h"
#include "core/Log.h"
#include "image/Resample.h"
#include "io/ImageFiles.h"
#include "recognition/Confidence.h"
#include "recognition/Skew.h"
#include "recognition/Variants.h"

using namespace zelka;

namespace
{
   const double DEG = M_PI / 180;

   // A hexagon with bonds of length 40 and a chain of `tail` bonds at 30
   // degrees steps off one corner, all turned by `degrees`.
   void drawing(Skeleton& s, double degrees, int tail = 3)
   {
      const double t = degrees * DEG;
      auto at = [t](double x, double y) {
         return Vec2d(200 + x * std::cos(t) - y * std::sin(t), 200 + x * std::sin(t) + y * std::cos(t));
      };
      std::vector<Vertex> v;
      for (int i = 0; i < 6; i++)
         v.push_back(s.addVertex(at(40 * std::cos(i * 60 * DEG), 40 * std::sin(i * 60 * DEG))));
      for (int i = 0; i < 6; i++)
         s.addBond(v[i], v[(i + 1) % 6], BT_SINGLE);
      Vertex last = v[0];
      double x = 40, y = 0;
      for (int i = 0; i < tail; i++)
      {
         x += 40 * std::cos((i % 2 ? 30 : -30) * DEG);
         y += 40 * std::sin((i % 2 ? 30 : -30) * DEG);
         const Vertex n = s.addVertex(at(x, y));
         s.addBond(last, n, BT_SINGLE);
         last = n;
      }
      // Short strokes (a letter's, a stub) at odd angles say nothing.
      const Vertex a = s.addVertex(at(-100, -100)), b = s.addVertex(at(-100 + 12, -100 + 7));
      s.addBond(a, b, BT_SINGLE);
   }

   Image load(const char* name)
   {
      Image image;
      ImageFiles::loadImageFromFile(image, (std::string(ZELKA_SOURCE_DIR) + "/examples/" + name).c_str());
      return image;
   }
}

// The offset comes out whichever way the drawing is turned, modulo 30
// degrees; only a few degrees off, with enough bonds agreeing, asks for a
// straightened reading.
TEST(Skew, BondsTellTheOffsetAndOnlyAFewDegreesCount)
{
   const struct
   {
      double degrees;
      int tail;
      double expected;
      bool turned;
   } cases[] = {{0, 3, 0, false},   {0.4, 3, 0.4, false}, {3, 3, 3, true},     {-4, 3, -4, true},
                {7, 3, 7, true},    {10, 3, 10, false},   {20, 3, -10, false}, {33, 3, 3, true},
                {3, 0, 3, true},    {-2, 3, -2, true}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(std::to_string(c.degrees) + " degrees, tail " + std::to_string(c.tail));
      Skeleton s;
      drawing(s, c.degrees, c.tail);
      const Skew k = bondSkew(s, 40);
      EXPECT_EQ(k.bonds, 6 + c.tail);
      EXPECT_NEAR(k.angle / DEG, c.expected, 1e-6);
      EXPECT_NEAR(k.agreement, 1.0, 1e-9);
      EXPECT_EQ(clearlyTurned(k), c.turned);
   }

   // Bonds in every direction agree on nothing; four bonds are too few.
   Skeleton star;
   const Vertex centre = star.addVertex(Vec2d(0, 0));
   for (int i = 0; i < 7; i++)
      star.addBond(centre, star.addVertex(Vec2d(40 * std::cos(i * 2.3), 40 * std::sin(i * 2.3))), BT_SINGLE);
   EXPECT_LT(bondSkew(star, 40).agreement, 0.5);
   EXPECT_FALSE(clearlyTurned(bondSkew(star, 40)));

   Skeleton square;
   std::vector<Vertex> v;
   for (int i = 0; i < 4; i++)
      v.push_back(square.addVertex(Vec2d(40 * std::cos(i * M_PI / 2 + 3 * DEG), 40 * std::sin(i * M_PI / 2 + 3 * DEG))));
   for (int i = 0; i < 4; i++)
      square.addBond(v[i], v[(i + 1) % 4], BT_SINGLE);
   EXPECT_FALSE(clearlyTurned(bondSkew(square, 40)));
   EXPECT_EQ(bondSkew(Skeleton(), 40).agreement, 0.0);
}

// A scan turned by a few degrees, read straightened: each atom put back
// lands where the turned picture's own reading has it, and the labels with
// their atoms.
TEST(Skew, StraightenedReadingsComeBackToTheTurnedPicturesPixels)
{
   Log quiet;
   quiet.setPrinter(nullptr);
   RecognitionParams params;
   for (double degrees : {4.0, -3.0})
   {
      SCOPED_TRACE(degrees);
      Image turned, straight;
      rotate(load("toluene-cf3.png"), turned, degrees * DEG);
      rotate(turned, straight, -degrees * DEG);
      const ResultGeometry direct = ResultGeometry::of(*recognize(turned, params, quiet));
      std::unique_ptr<RecognitionResult> r = recognize(straight, params, quiet);
      const double bond = r->molecule.getBondLength();
      turnBack(*r, turned, straight, -degrees * DEG);
      EXPECT_NEAR(r->measured.skew, degrees, 1e-9);
      const ResultGeometry back = ResultGeometry::of(*r);
      ASSERT_EQ(back.atoms.size(), direct.atoms.size());
      ASSERT_EQ(back.labels.size(), direct.labels.size());
      for (const ResultGeometry::Atom& a : back.atoms)
      {
         double nearest = 1e9;
         for (const ResultGeometry::Atom& d : direct.atoms)
            nearest = std::min(nearest, std::hypot(a.x - d.x, a.y - d.y));
         EXPECT_LT(nearest, 0.15 * bond) << a.x << "," << a.y;
      }
      for (const ResultGeometry::Label& l : back.labels)
      {
         double nearest = 1e9;
         for (const ResultGeometry::Label& d : direct.labels)
            nearest = std::min(nearest, std::hypot(l.x + l.width / 2.0 - d.x - d.width / 2.0,
                                                   l.y + l.height / 2.0 - d.y - d.height / 2.0));
         EXPECT_LT(nearest, 3.0) << l.text;
         ASSERT_GE(l.atom, 0);
         const ResultGeometry::Atom& a = back.atoms[l.atom];
         EXPECT_TRUE(a.x >= l.x - 0.3 * bond && a.x <= l.x + l.width + 0.3 * bond && a.y >= l.y - 0.3 * bond &&
                     a.y <= l.y + l.height + 0.3 * bond)
            << l.text;
      }
      // The drawing's box holds every atom.
      for (const ResultGeometry::Atom& a : back.atoms)
      {
         EXPECT_GE(a.x, back.drawingX - 1);
         EXPECT_GE(a.y, back.drawingY - 1);
         EXPECT_LE(a.x, back.drawingX + back.drawingWidth + 1);
         EXPECT_LE(a.y, back.drawingY + back.drawingHeight + 1);
      }
   }
}

// A reading of a turned scan, doubtful or not, is followed by one of the
// picture turned back by the bonds' offset, kept when it is the more
// confident; a straight picture is read as it is.
TEST(Skew, TurnedScansAreReadStraightenedConfidentOrNot)
{
   Log quiet;
   quiet.setPrinter(nullptr);
   RecognitionParams params;
   params.variants = {"no-such-variant"};
   const Image original = load("toluene-cf3.png");
   EXPECT_EQ(recognizeBest(original, params, quiet)->variant, "base");

   // The usual threshold (the first reading is confident) and one that no
   // reading reaches (the variants are read first).
   for (double enough : {params.confidentEnough, 2.0})
      for (double degrees : {5.0, -3.0, 2.0})
      {
         SCOPED_TRACE(std::to_string(degrees) + " degrees, confident enough at " + std::to_string(enough));
         params.confidentEnough = enough;
         Image turned;
         rotate(original, turned, degrees * DEG);
         std::unique_ptr<RecognitionResult> asIs = recognize(turned, params, quiet);
         const Skew k = bondSkew(asIs->molecule.getSkeleton(), asIs->molecule.getBondLength());
         ASSERT_TRUE(clearlyTurned(k));
         EXPECT_NEAR(k.angle / DEG, degrees, 0.5);
         Image straight;
         rotate(turned, straight, -k.angle);
         const bool better = confidence(*recognize(straight, params, quiet)) > confidence(*asIs);

         std::unique_ptr<RecognitionResult> best = recognizeBest(turned, params, quiet);
         EXPECT_EQ(best->variant, better ? "straight" : "base");
         EXPECT_NEAR(best->measured.skew, better ? k.angle / DEG : 0.0, 1e-9);

         params.straighten = false;
         EXPECT_EQ(recognizeBest(turned, params, quiet)->variant, "base");
         params.straighten = true;
      }
}
