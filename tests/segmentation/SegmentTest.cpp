// Segment (position, caches, crop, split, copy) and Segmentator (windows,
// scan order, exact reconstruction, shared labels, deep components).
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "TestImages.h"
#include "segmentation/Segment.h"
#include "segmentation/Segmentator.h"

using namespace zelka;
using zelka_test::artFromImage;
using zelka_test::artLines;
using zelka_test::fillFromArt;

namespace
{
   // Owns the segments of one segmentate call.
   struct Segments
   {
      // The pointers are owned here and freed by the destructor, so a Segments must not be copied:
      // both copies would delete the same objects.
      std::deque<Segment*> list;
      ~Segments()
      {
         for (Segment* s : list)
            delete s;
      }
      size_t size() const { return list.size(); }
      Segment& operator[](size_t i) { return *list[i]; }
   };

   void segmentate(const Image& img, Segments& out, int window)
   {
      // Segmentator::segmentate empties the container without deleting what it held, so the
      // segments of an earlier call must be freed here first or they leak.
      for (Segment* s : out.list)
         delete s;
      Segmentator::segmentate(img, out.list, window, 0);
   }

   // The result is allocated with new because copying a Segments by value would share its
   // pointers. The caller owns it, and the tests wrap it in a unique_ptr.
   Segments* segmentsOf(const std::vector<std::string>& art, int window)
   {
      Image img;
      fillFromArt(img, art);
      Segments* s = new Segments;
      segmentate(img, *s, window);
      return s;
   }
}

TEST(Segment, NewSegmentIsEmptyWithUnsetCaches)
{
   Segment s;
   EXPECT_FALSE(s.isInit());
   EXPECT_EQ(s.getX(), 0);
   EXPECT_EQ(s.getY(), 0);
   // Height 0 and no pixels give defined values, never a division by zero.
   EXPECT_EQ(s.getRatio(), 0.0);
   EXPECT_EQ(s.getDensity(), 0.0);
   EXPECT_TRUE(s.getFeatures().recognizable);
   EXPECT_FALSE(s.getFeatures().initialized);
   EXPECT_EQ(s.getFeatures().innerContoursCount, 0);
   EXPECT_TRUE(s.getFeatures().descriptors.empty());
}

TEST(Segment, RatioAndDensityAreCachedByTheNonConstForm)
{
   Segment s;
   fillFromArt(s, {"##..",
                   "#..."});
   const Segment& cs = s;
   // The const form computes without storing ...
   EXPECT_DOUBLE_EQ(cs.getRatio(), 2.0);
   EXPECT_DOUBLE_EQ(cs.getDensity(), 3.0 / 8);
   // The fourth ink pixel moves the density from 3/8 to 4/8. The const form follows the change
   // because nothing has been stored yet.
   s.getByte(3, 1) = 0;
   EXPECT_DOUBLE_EQ(cs.getDensity(), 4.0 / 8);
   // ... the non-const form stores the first value and keeps it.
   EXPECT_DOUBLE_EQ(s.getDensity(), 4.0 / 8);
   EXPECT_DOUBLE_EQ(s.getRatio(), 2.0);
   // The new picture is 1 x 4 and all ink, so fresh values would be ratio 0.25 and density 1.0.
   // The old 2.0 and 4/8 can therefore only come from the cache.
   fillFromArt(s, {"#", "#", "#", "#"});
   EXPECT_DOUBLE_EQ(s.getDensity(), 4.0 / 8);
   EXPECT_DOUBLE_EQ(s.getRatio(), 2.0);
   // Once a value is stored, the const form returns it too instead of computing a new one.
   EXPECT_DOUBLE_EQ(cs.getRatio(), 2.0);
}

TEST(Segment, CenterAndRectangle)
{
   Segment s;
   s.init(5, 4);
   s.getX() = 10;
   s.getY() = 20;
   // Half the size is truncated before it is added: 10 + 5 / 2 = 12 and 20 + 4 / 2 = 22.
   EXPECT_EQ(s.getCenter().x, 12);
   EXPECT_EQ(s.getCenter().y, 22);
   const Rectangle r = s.getRectangle();
   EXPECT_EQ(r.x, 10);
   EXPECT_EQ(r.y, 20);
   EXPECT_EQ(r.width, 5);
   EXPECT_EQ(r.height, 4);
}

TEST(Segment, CropMovesThePosition)
{
   Segment s;
   fillFromArt(s, {"......",
                   "..#...",
                   "...#..",
                   "..##..",
                   "..#...",
                   "......"});
   s.getX() = 10;
   s.getY() = 10;
   s.crop();
   EXPECT_EQ(artLines(s), (std::vector<std::string>{"#.", ".#", "##", "#."}));
   // The ink spans columns 2 to 3 and rows 1 to 4, so the position moves by (2, 1) and the
   // remaining pixels keep their place on the page.
   EXPECT_EQ(s.getX(), 12);
   EXPECT_EQ(s.getY(), 11);

   // Without ink the picture empties and both offsets count as -1.
   Segment blank;
   fillFromArt(blank, {"...", "..."});
   blank.getX() = 4;
   blank.getY() = 7;
   blank.crop();
   EXPECT_FALSE(blank.isInit());
   EXPECT_EQ(blank.getX(), 3);
   EXPECT_EQ(blank.getY(), 6);
}

TEST(Segment, SplitVertPlacesBothHalves)
{
   Segment s, left, right;
   fillFromArt(s, {"#...#",
                   ".#.#.",
                   "..#.."});
   s.getX() = 7;
   s.getY() = 9;
   // Column 2 is the first column of the right half: left takes columns 0 to 1, right takes 2 to 4
   // and starts at x = 7 + 2. Neither half is cropped, so left keeps its blank bottom row.
   s.splitVert(2, left, right);
   EXPECT_EQ(artLines(left), (std::vector<std::string>{"#.", ".#", ".."}));
   EXPECT_EQ(artLines(right), (std::vector<std::string>{"..#", ".#.", "#.."}));
   EXPECT_EQ(left.getX(), 7);
   EXPECT_EQ(left.getY(), 9);
   EXPECT_EQ(right.getX(), 9);
   EXPECT_EQ(right.getY(), 9);
}

TEST(Segment, CopyTakesPositionAndFeaturesButNotCaches)
{
   Segment a, b;
   fillFromArt(a, {"##", "##"});
   a.getX() = 3;
   a.getY() = 4;
   a.getFeatures().descriptors = {1.0, 2.0};
   a.getFeatures().initialized = true;
   fillFromArt(b, {"#...", "...."});
   // The call is needed to fill b's cache with 1/8 before the copy. The copied picture is solid
   // and would give 1.0, which lets the last check tell a kept cache from a fresh value.
   EXPECT_DOUBLE_EQ(b.getDensity(), 1.0 / 8);
   b.copy(a);
   EXPECT_EQ(artLines(b), artLines(a));
   EXPECT_EQ(b.getX(), 3);
   EXPECT_EQ(b.getY(), 4);
   EXPECT_EQ(b.getFeatures().descriptors, (std::vector<double>{1.0, 2.0}));
   EXPECT_TRUE(b.getFeatures().initialized);
   EXPECT_DOUBLE_EQ(b.getDensity(), 1.0 / 8);  // the receiver's cache stays
}

TEST(Segmentator, WindowDecidesWhatJoins)
{
   // A window reaches window / 2 pixels in each direction, diagonals included. In "#..#" the ink
   // pixels are 3 apart: window 5 reaches 2 and leaves two segments, window 7 reaches 3 and joins
   // them.
   struct Row { const char* name; std::vector<std::string> art; int window; size_t count; };
   const Row rows[] = {
      {"diagonal touch, 8-connected", {"#.", ".#"}, 3, 1},
      {"diagonal touch, window 1", {"#.", ".#"}, 1, 2},
      {"window 1 splits every pixel", {"##.", "##."}, 1, 4},
      {"one-pixel gap, window 3", {"##.##", "##.##"}, 3, 2},
      {"one-pixel gap, window 5", {"##.##", "##.##"}, 5, 1},
      {"two-pixel gap, window 5", {"#..#"}, 5, 2},
      {"two-pixel gap, window 7", {"#..#"}, 7, 1},
      {"diagonal gap, window 5", {"#..", "...", "..#"}, 5, 1},
      {"all white", {"...", "..."}, 3, 0},
   };
   for (const Row& r : rows)
   {
      SCOPED_TRACE(r.name);
      std::unique_ptr<Segments> s(segmentsOf(r.art, r.window));
      EXPECT_EQ(s->size(), r.count);
   }
}

TEST(Segmentator, EmptyPictureGivesNothingAndContainerIsEmptied)
{
   Image empty;
   Segment kept;
   // The container holds the address of a local object, so a delete inside segmentate would be an
   // error and not just a lost segment.
   std::deque<Segment*> out{&kept};
   // The container is emptied without deleting what it held.
   Segmentator::segmentate(empty, out, 3, 0);
   EXPECT_TRUE(out.empty());
   EXPECT_FALSE(kept.isInit());
}

TEST(Segmentator, SegmentsComeInScanOrderOfTheirFirstPixel)
{
   std::unique_ptr<Segments> s(segmentsOf({"....#",
                                           "#...#",
                                           "#.#..",
                                           "..#.."},
                                          3));
   ASSERT_EQ(s->size(), 3u);
   // Order goes by row first, then by column: the first pixels are (4, 0), (0, 1) and (2, 2), so
   // the rightmost segment comes first.
   EXPECT_EQ((*s)[0].getX(), 4);
   EXPECT_EQ((*s)[0].getY(), 0);
   EXPECT_EQ((*s)[1].getX(), 0);
   EXPECT_EQ((*s)[1].getY(), 1);
   EXPECT_EQ((*s)[2].getX(), 2);
   EXPECT_EQ((*s)[2].getY(), 2);
}

TEST(Segmentator, SegmentHoldsOnlyItsOwnComponent)
{
   // An L-shaped stroke whose box holds a separate dot.
   std::unique_ptr<Segments> s(segmentsOf({"#....",
                                           "#..#.",
                                           "#....",
                                           "#####"},
                                          3));
   ASSERT_EQ(s->size(), 2u);
   Segment& l = (*s)[0];
   EXPECT_EQ(l.getX(), 0);
   EXPECT_EQ(l.getY(), 0);
   // The dot at (3, 1) lies inside this 5 x 4 box but is two pixels from the stroke, beyond the
   // reach of window 3, so it must show as white here.
   EXPECT_EQ(artLines(l), (std::vector<std::string>{"#....", "#....", "#....", "#####"}));
   Segment& dot = (*s)[1];
   EXPECT_EQ(dot.getX(), 3);
   EXPECT_EQ(dot.getY(), 1);
   EXPECT_EQ(artLines(dot), (std::vector<std::string>{"#"}));
}

TEST(Segmentator, SegmentsReproduceTheirComponentsExactly)
{
   // Pseudo-random sparse pictures: placing every segment back at its
   // position rebuilds the ink exactly, and no pixel is in two segments.
   unsigned seed = 12345;
   // The seed runs on across rounds and windows, so each pass gets a new picture, yet every run of
   // the test repeats the same ones.
   for (int round = 0; round < 6; round++)
      for (int window : {1, 3, 5, 9})
      {
         SCOPED_TRACE(testing::Message() << "round " << round << " window " << window);
         const int w = 23 + round * 7, h = 17 + round * 3;
         Image img(w, h);
         for (int i = 0; i < w * h; i++)
         {
            seed = seed * 1103515245u + 12345u;
            // Grey pixels are not the colour and must stay out.
            const unsigned r = (seed >> 16) % 100;
            // About 30 of 100 pixels become ink, 5 grey and 65 white.
            img[i] = r < 30 ? 0 : r < 35 ? 100 : 255;
         }
         Segments s;
         segmentate(img, s, window);
         std::vector<int> cover(w * h, 0);
         for (size_t k = 0; k < s.size(); k++)
         {
            Segment& seg = s[k];
            for (int y = 0; y < seg.getHeight(); y++)
               for (int x = 0; x < seg.getWidth(); x++)
                  if (seg[x + y * seg.getWidth()] == 0)
                  {
                     // Box coordinates are shifted by the segment's position and turned into an
                     // index of the whole picture, whose row length is w, not the segment's width.
                     const int i = seg.getX() + x + (seg.getY() + y) * w;
                     ASSERT_EQ(img[i], 0);
                     cover[i]++;
                  }
                  else
                     ASSERT_EQ(seg[x + y * seg.getWidth()], 255);
         }
         // A count of 0 on ink means a lost pixel and 2 a shared one. Grey pixels must stay at 0
         // like white ones.
         for (int i = 0; i < w * h; i++)
            ASSERT_EQ(cover[i], img[i] == 0 ? 1 : 0) << "pixel " << i;
      }
}

TEST(Segmentator, WalkHonoursSharedLabelsAndWalksWhite)
{
   Image img;
   fillFromArt(img, {"#####",
                     "#...#",
                     "#.#.#",
                     "#####"});
   // One label per pixel of the 5 x 4 picture, indexed x + y * 5; 0 means not yet taken.
   std::vector<int> labels(20, 0);
   // A pixel already taken cuts the path through it.
   labels[4 + 1 * 5] = 1;  // (4, 1)
   labels[4 + 2 * 5] = 1;  // (4, 2)
   Segment ring;
   // The position set before the call is the pixel the walk starts from.
   ring.getX() = 0;
   ring.getY() = 0;
   Segmentator::_walkSegment(img, labels, &ring, 3, 0);
   // Both ends of the right side remain, reached along the top and bottom rows. The pixel at (2,
   // 2) touches the bottom row, so it belongs to the ring.
   EXPECT_EQ(artLines(ring), (std::vector<std::string>{"#####", "#....", "#.#..", "#####"}));

   // The white inside, walked with colour 255, comes out black; the dot in
   // it is not part of the walk and stays white.
   Segment hole;
   hole.getX() = 1;
   hole.getY() = 1;
   Segmentator::_walkSegment(img, labels, &hole, 3, 255);
   EXPECT_EQ(hole.getX(), 1);
   EXPECT_EQ(hole.getY(), 1);
   EXPECT_EQ(artLines(hole), (std::vector<std::string>{"###", "#.#"}));
}

TEST(Segmentator, DeepComponentNeedsNoRecursion)
{
   // A one-pixel serpentine through a 600 x 600 picture: about 180 000
   // pixels in one chain, far deeper than a recursive fill could go.
   const int n = 600;
   Image img(n, n);
   for (int y = 0; y < n; y += 2)
   {
      for (int x = 0; x < n; x++)
         img[x + y * n] = 0;
      // The link between two full rows alternates between the right end (y = 0) and the left end
      // (y = 2), which makes one long chain. The last link, at y = 598, puts a pixel in row 599,
      // so the height is the full n.
      if (y + 1 < n)
         img[((y / 2) % 2 ? 0 : n - 1) + (y + 1) * n] = 0;
   }
   Segments s;
   segmentate(img, s, 3);
   ASSERT_EQ(s.size(), 1u);
   EXPECT_EQ(s[0].getWidth(), n);
   EXPECT_EQ(s[0].getHeight(), n);
}
