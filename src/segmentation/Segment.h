/*
 * Segment.h — one connected component cut out as a picture of its own.
 *
 * The inherited Image is the component's bounding box: the component's
 * pixels black (0), everything else white (255).  (x, y) is where the
 * box's top-left pixel lay in the source picture.  Segments live on the heap
 * and travel as Segment* in std::deque<Segment*>; whoever holds the queue
 * deletes them.
 */
#ifndef ZELKA_SEGMENTATION_SEGMENT_H
#define ZELKA_SEGMENTATION_SEGMENT_H

#include <deque>
#include <vector>

#include "image/Image.h"
#include "core/Vec2d.h"

namespace zelka
{
   // Recognition features of a segment or of a font glyph.
   struct SymbolFeatures
   {
      bool recognizable = true;
      // Outer contour: a1, b1, a2, b2, ... (two values per harmonic).
      std::vector<double> descriptors;
      // Number of holes; -1 in a font glyph means holes are not compared.
      int innerContoursCount = 0;
      // One descriptor vector per hole, in the order the holes were found.
      std::vector<std::vector<double> > innerContours;
      bool initialized = false;
   };

   class Segment : public Image
   {
   public:
      Segment();
      ~Segment();

      int getX() const { return _x; }
      int getY() const { return _y; }
      int& getX() { return _x; }
      int& getY() { return _y; }

      // width / height, cached on first use by the non-const form.  A
      // picture of height 0 has ratio 0.
      double getRatio();
      double getRatio() const;
      // Share of black pixels, cached likewise; 0 for an empty picture.
      double getDensity();
      double getDensity() const;

      SymbolFeatures& getFeatures() { return _features; }
      const SymbolFeatures& getFeatures() const { return _features; }

      // Fills the features with `count` harmonics of the outer contour and
      // of every hole; does nothing when already computed with that count.
      // The features are a cache of the picture, so this works on a const
      // segment too.
      void initFeatures(int count) const;

      Vec2d getCenter() const;
      Rectangle getRectangle() const;

      // Shrinks to the ink and moves the position accordingly.
      void crop();
      void splitVert(int x0, Segment& left, Segment& right) const;
      void copy(const Segment& other);

   private:
      int _x, _y;
      double _ratio;
      double _density;
      mutable SymbolFeatures _features;
   };

   typedef std::deque<Segment*> SegmentDeque;
}

#endif
