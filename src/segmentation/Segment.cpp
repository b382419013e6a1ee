/*
 * Segment.cpp — position, cached ratio and density, crop and split of a
 * component picture.
 */
#include "segmentation/Segment.h"

namespace zelka
{
   // -1 marks ratio and density as not yet computed; 0 is a valid result, so it cannot serve as
   // the mark.
   Segment::Segment() : _x(0), _y(0), _ratio(-1), _density(-1)
   {
   }

   Segment::~Segment()
   {
   }

   double Segment::getRatio() const
   {
      if (_ratio >= 0)
         return _ratio;
      // A const segment cannot store the result, so this form recomputes it until the non-const
      // form has filled the cache.
      return _height == 0 ? 0.0 : (double)_width / _height;
   }

   double Segment::getRatio()
   {
      // The cast picks the const overload; without it this call would recurse into itself.
      if (_ratio < 0)
         _ratio = static_cast<const Segment*>(this)->getRatio();
      return _ratio;
   }

   double Segment::getDensity() const
   {
      if (_density >= 0)
         return _density;
      return Image::density();
   }

   double Segment::getDensity()
   {
      if (_density < 0)
         _density = Image::density();
      return _density;
   }

   Vec2d Segment::getCenter() const
   {
      // Halves are integer divisions: x 10 and width 5 give 12.
      return Vec2d(_x + _width / 2, _y + _height / 2);
   }

   Rectangle Segment::getRectangle() const
   {
      return Rectangle(_x, _y, _width, _height);
   }

   void Segment::crop()
   {
      int top = -1, left = -1;
      const long long n = (long long)_width * _height;
      for (long long i = 0; i < n; i++)
         if (_data[i] != 255)
         {
            // Row-major order makes the first ink found the topmost: index 23 at width 10 is row
            // 2.
            top = (int)(i / _width);
            break;
         }
      for (int x = 0; x < _width && left < 0; x++)
         for (int y = 0; y < _height; y++)
            if (_data[x + (long long)y * _width] != 255)
            {
               left = x;
               break;
            }
      // Both offsets are measured first, since cropping replaces the box they refer to.
      Image::crop();
      _x += left;
      _y += top;
   }

   void Segment::splitVert(int x0, Segment& left, Segment& right) const
   {
      Image::splitVert(x0, left, right);
      left._x = _x;
      left._y = _y;
      // Column x0 of this picture becomes column 0 of the right part.
      right._x = _x + x0;
      right._y = _y;
   }

   void Segment::copy(const Segment& other)
   {
      if (&other == this)
         return;
      Image::copy(other);
      _x = other._x;
      _y = other._y;
      // Features already computed travel along, sparing the copy a new contour pass for the same
      // harmonic count.
      _features = other._features;
   }
}
