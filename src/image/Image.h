/*
 * Image.h — the one raster type: an 8-bit greyscale picture.
 *
 * One owned, contiguous, row-major buffer; row 0 at the top; pixel (x, y) at
 * linear index x + y * width.  0 is black ink, 255 white background.
 * A picture without a buffer is "uninitialized" and reports 0 x 0.
 * Pictures are never copied implicitly: use copy() or emptyCopy().  They
 * move: the buffer changes hands and the moved-from picture is left
 * uninitialized.
 */
#ifndef ZELKA_IMAGE_IMAGE_H
#define ZELKA_IMAGE_IMAGE_H

#include <cstddef>

namespace zelka
{
   class Image
   {
   public:
      Image();
      // A white picture of the given size.
      Image(int width, int height);
      ~Image();

      Image(const Image&) = delete;
      Image& operator=(const Image&) = delete;
      Image(Image&& other) noexcept;
      Image& operator=(Image&& other) noexcept;

      // Allocates width x height bytes with undefined contents.
      // Throws LogicException "Initialization of uncleared image" when a
      // buffer is already held, and LogicException "Invalid image size" for
      // negative sizes or sizes whose product overflows int.
      void init(int width, int height);
      void clear();
      bool isInit() const { return _data != nullptr; }

      int getWidth() const { return _width; }
      int getHeight() const { return _height; }

      unsigned char& operator[](int i) { return _data[i]; }
      const unsigned char& operator[](int i) const { return _data[i]; }

      // Checked access by the linear index x + y * width only: an x beyond
      // the row end addresses a following row.  Throws OutOfBoundsException
      // "Image::getByte(%d, %d)".
      unsigned char& getByte(int x, int y);
      const unsigned char& getByte(int x, int y) const;

      unsigned char* data() { return _data; }
      const unsigned char* data() const { return _data; }

      void fillWhite();
      void invert();
      // Share of pixels exactly 0; 0 for a picture without pixels.
      double density() const;

      void copy(const Image& other);
      void emptyCopy(const Image& other);

      // Shrinks to the bounding box of every pixel other than 255; an
      // all-white picture becomes uninitialized.
      void crop();
      // Left gets columns [0, x0), right gets [x0, width).  0 <= x0 <= width.
      void splitVert(int x0, Image& left, Image& right) const;

   protected:
      int _width;
      int _height;
      unsigned char* _data;
   };
}

#endif
