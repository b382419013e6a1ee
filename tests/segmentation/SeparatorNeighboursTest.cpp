// The separator's two neighbour tests look only near the segment: the
// vertical double-bond test at a window of columns beside it, the test of
// suspicious narrow segments at a grid of the symbols around it.  Both must
// answer exactly as the plain tests over the whole band of rows and over
// every symbol do: pieces that leave the window, pieces cut by the band's
// edges, the segment's own columns whitened, ratio limits at their
// extremes, symbols appended between calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "TestImages.h"
#include "segmentation/ImageUtils.h"
#include "segmentation/Segmentator.h"
#include "segmentation/Separator.h"

namespace zelka
{
   struct SeparatorTestAccess
   {
      static bool testDoubleBondV(Separator& s, Segment& seg) { return s._testDoubleBondV(seg); }
      static bool isSuspiciousSymbol(Separator& s, Segment* seg, std::deque<Segment*>& symbols, int cap)
      {
         return s._isSuspiciousSymbol(seg, symbols, cap);
      }
   };
}

using namespace zelka;

namespace
{
   // No session: the separator reads none.
   class SeparatorNeighboursTest : public ::testing::Test
   {
   protected:
      void TearDown() override
      {
         for (Segment* s : _segments)
            delete s;
      }

      // Segments `img` and runs both tests on the segment whose box starts
      // at column x.
      void checkSegmentAt(const Image& img, int x, bool expected);

      std::deque<Segment*> _segments;
   };

   // The test as plainly stated: copy the band of rows, whiten the
   // segment's columns, label the band's pieces, look for a narrow one (at
   // most minRatio) whose left edge is nearer than the double-bond distance
   // to the segment's.
   bool plainTest(const Image& image, const Segment& segment, double minRatio)
   {
      const int reach = Separator::DOUBLE_BOND_DIST;
      const int w = image.getWidth(), h = segment.getHeight();
      Image band(w, h);
      for (int y = 0; y < h; y++)
      {
         const int sy = segment.getY() + y;
         if (sy >= 0 && sy < image.getHeight())
            for (int x = 0; x < w; x++)
               band.getByte(x, y) = image[sy * w + x];
      }
      Segment blank;
      blank.emptyCopy(segment);
      blank.getX() = segment.getX();
      blank.getY() = 0;
      ImageUtils::putSegment(band, blank, false);
      std::vector<int> labels((size_t)w * h, 0);
      for (int i = 0; i < w * h; i++)
      {
         if (band[i] != 0 || labels[i] != 0)
            continue;
         Segment piece;
         piece.getX() = i % w;
         piece.getY() = i / w;
         Segmentator::_walkSegment(band, labels, &piece, 3, 0);
         if (piece.getRatio() <= minRatio && std::abs(piece.getX() - segment.getX()) < reach)
            return true;
      }
      return false;
   }

   struct Random
   {
      unsigned long long s;
      explicit Random(unsigned long long seed) : s(seed) {}
      int below(int n)
      {
         s = s * 6364136223846793005ULL + 1442695040888963407ULL;
         return (int)((s >> 33) % (unsigned long long)n);
      }
   };
}

void SeparatorNeighboursTest::checkSegmentAt(const Image& img, int x, bool expected)
{
   for (Segment* s : _segments)
      delete s;
   _segments.clear();
   Segmentator::segmentate(img, _segments, 3, 0);
   SeparatorParams params;
   params.minSymRatio = 0.5;
   Separator separator(_segments, img, params);
   Segment* seg = nullptr;
   for (Segment* s : _segments)
      if (s->getX() == x)
         seg = s;
   ASSERT_NE(seg, nullptr);
   EXPECT_EQ(plainTest(img, *seg, params.minSymRatio), expected);
   EXPECT_EQ(SeparatorTestAccess::testDoubleBondV(separator, *seg), expected) << zelka_test::artFromImage(img);
}

TEST_F(SeparatorNeighboursTest, WindowedTestAnswersAsThePlainOne)
{
   // Bars, hooks and long lines of random sizes on a wide picture, so that
   // pieces run out of the window, wrap round the segment's columns and get
   // cut at the band's edges.
   // The reach is the fixed double-bond distance; the ratio limit is the
   // separator's parameter.
   struct Row { const char* name; double minRatio; };
   const Row rows[] = {
      { "configured", SeparatorParams().minSymRatio },
      { "wide ratio", 1.5 },
      { "zero ratio", 0.0 },
      { "narrow ratio", 0.1 },
      { "half ratio", 0.5 },
      { "negative ratio", -0.5 },
      { "no ratio", std::nan("") },
   };
   Random rnd(3);
   Image img(600, 120);
   for (int k = 0; k < 260; k++)
   {
      const int x = rnd.below(600), y = rnd.below(120);
      const int kind = rnd.below(4);
      const int bw = kind == 0 ? 1 + rnd.below(3) : kind == 1 ? 1 + rnd.below(40) : 1 + rnd.below(6);
      const int bh = kind == 0 ? 5 + rnd.below(40) : kind == 1 ? 1 + rnd.below(3) : 1 + rnd.below(12);
      for (int yy = y; yy < y + bh && yy < 120; yy++)
         for (int xx = x; xx < x + bw && xx < 600; xx++)
            img.getByte(xx, yy) = 0;
   }
   Segmentator::segmentate(img, _segments, 3, 0);
   ASSERT_GT(_segments.size(), 100u);

   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      SeparatorParams params;
      params.minSymRatio = r.minRatio;
      Separator separator(_segments, img, params);
      const bool canFind = r.minRatio > 0;
      int found = 0;
      for (Segment* s : _segments)
      {
         const bool expected = plainTest(img, *s, r.minRatio);
         ASSERT_EQ(SeparatorTestAccess::testDoubleBondV(separator, *s), expected)
            << "segment at " << s->getX() << "," << s->getY() << " size " << s->getWidth() << "x"
            << s->getHeight();
         found += expected;
      }
      if (canFind)
      {
         EXPECT_GT(found, 0) << "the picture should hold segments with a narrow neighbour";
      }
      else
      {
         EXPECT_EQ(found, 0) << "no piece is narrower than a ratio of zero or less";
      }
   }
}

TEST_F(SeparatorNeighboursTest, PiecesJoinedBeyondTheWindow)
{
   // Right of the segment (columns 0-1), a narrow bar at column 6 is joined
   // far to the right, through the bottom row, to a wide block: as one
   // piece it is too wide.  Cut the joining row and the bar alone counts.
   std::vector<std::string> art = {
      "##....#...................................",
      "##....#...................................",
      "##....#...................................",
      "##....#...................................",
      "##....#..............................#####",
      "##....################################....",
   };
   for (bool joined : { true, false })
   {
      SCOPED_TRACE(joined ? "joined" : "cut");
      if (!joined)
         art[5] = "##....#...................................";
      Image img;
      zelka_test::fillFromArt(img, art);
      checkSegmentAt(img, 0, !joined);
   }
}

TEST_F(SeparatorNeighboursTest, PiecesComingFromBeyondTheWindowsLeftEnd)
{
   // The segment is the bar at columns 30-31; its window starts at column
   // 11.  The narrow bar at column 12 is the end of a line coming from
   // column 0: as one piece it starts 30 columns away.
   std::vector<std::string> art = {
      "............#.................##",
      "............#.................##",
      "............#.................##",
      "............#.................##",
      "............#.................##",
      "#############.................##",
   };
   for (bool joined : { true, false })
   {
      SCOPED_TRACE(joined ? "joined" : "cut");
      if (!joined)
         art[5] = "............#.................##";
      Image img;
      zelka_test::fillFromArt(img, art);
      checkSegmentAt(img, 30, !joined);
   }
}

TEST_F(SeparatorNeighboursTest, SuspiciousTestAnswersAsThePlainOne)
{
   // Random boxes as symbols and as narrow segments; the symbol list grows
   // between calls as in the separation, and is once replaced by another.
   auto plain = [](const Segment* seg, const std::deque<Segment*>& symbols, int cap) {
      const double half = cap * 0.5;
      const int top = seg->getY(), bottom = seg->getY() + seg->getHeight();
      for (const Segment* s : symbols)
         if ((std::abs(s->getY() + s->getHeight() - top) <= half || std::abs(s->getY() - bottom) <= half) &&
             std::abs(s->getX() - seg->getX()) < s->getWidth())
            return false;
      return true;
   };
   Random rnd(11);
   auto box = [&](int maxW) {
      Segment* s = new Segment();
      s->init(1 + rnd.below(maxW), 5 + rnd.below(30));
      s->fillWhite();
      s->getX() = rnd.below(400) - 50;
      s->getY() = rnd.below(300) - 30;
      _segments.push_back(s);
      return s;
   };
   Image img(10, 10);
   std::deque<Segment*> none;
   Separator separator(none, img);
   for (int cap : { 0, 1, 13, 26 })
   {
      SCOPED_TRACE(cap);
      std::deque<Segment*> symbols, other;
      for (int i = 0; i < 80; i++)
         symbols.push_back(box(60));
      for (int i = 0; i < 40; i++)
         other.push_back(box(20));
      int rejected = 0;
      for (int i = 0; i < 300; i++)
      {
         Segment* seg = box(4);
         std::deque<Segment*>& list = i == 150 ? other : symbols;
         const bool expected = plain(seg, list, cap);
         ASSERT_EQ(SeparatorTestAccess::isSuspiciousSymbol(separator, seg, list, cap), expected) << i;
         rejected += !expected;
         if (expected && &list == &symbols)
            symbols.push_back(seg);
      }
      EXPECT_GT(rejected, 0);
   }
}
