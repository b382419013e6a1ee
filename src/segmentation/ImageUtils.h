/*
 * ImageUtils.h — picture helpers that serve several subsystems.
 *
 *   segment placement and shape tests
 */
#ifndef ZELKA_SEGMENTATION_IMAGE_UTILS_H
#define ZELKA_SEGMENTATION_IMAGE_UTILS_H

namespace zelka
{
   class Image;
   class Segment;

   class ImageUtils
   {
   public:
      // Copies the segment's pixels into `image` at the segment's position.
      // ontoWhiteOnly false overwrites the whole box, white included; true
      // writes only where `image` is white, so existing ink stays.  Pixels
      // that fall outside `image` are skipped.
      static void putSegment(Image& image, const Segment& segment, bool ontoWhiteOnly);
      // Whitens every black pixel of `image` that lies under a black pixel of
      // the segment; pixels outside `image` are skipped.
      static void cutSegment(Image& image, const Segment& segment);

      // True when the segment is one straight stroke along a diagonal of its
      // box: after thinning a copy, erasing a band of half-width `thickness`
      // around the diagonal leaves less than 0.56 of its ink.  Writes the
      // normal angle of the tested diagonal to *angle when angle is given.
      // A segment without ink gives false.
      static bool testSlashLine(Segment& segment, double* angle, double thickness);
      // True when the thinned, cropped segment is one pixel wide (direction
      // -1, vertical) or one pixel high (direction 1, horizontal); otherwise
      // false with direction 0.
      static bool testVertHorLine(Segment& segment, int& direction);
      // Area of the largest white staircase rectangle anchored at one corner
      // of the segment's box (0 when none), with its width and height.
      static int findCornerRect(const Segment& segment, bool fromBottom, bool fromRight, bool wide,
                                int& width, int& height);
      // The four white corner rectangles cover more than 0.55 of the box.
      static bool testPlus(const Segment& segment);
      // A flat (height / width < 0.33), solid (> 0.95 black) bar shorter
      // than 0.75 of the cap height (pixels).
      static bool testMinus(const Segment& segment, int capHeight);
      // A minus drawn small, as a superscript charge is: a solid (>= 0.8
      // black) bar at least 1.4 times as wide as high, at least 3 pixels
      // and 0.12 of the cap height wide, at most 0.5 of it; too small for
      // testMinus's proportions once the bar is two pixels thick.
      static bool testSmallMinus(const Segment& segment, int capHeight);
   };
}

#endif
