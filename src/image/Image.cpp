/*
 * Image.cpp — allocation, whole-picture operations, crop and split.
 * Whole-picture operations are single linear passes over the buffer.
 */
#include "image/Image.h"

#include <cstring>
#include <limits>

#include "core/Exception.h"

namespace zelka
{
   Image::Image() : _width(0), _height(0), _data(nullptr)
   {
   }

   // The members start out empty because init refuses a picture that already holds a buffer.
   Image::Image(int width, int height) : _width(0), _height(0), _data(nullptr)
   {
      init(width, height);
      if (_data)
         memset(_data, 255, (size_t)_width * _height);
   }

   Image::~Image()
   {
      clear();
   }

   // Takes over the buffer and leaves the source empty, so that only one of the two destructors
   // frees it.
   Image::Image(Image&& other) noexcept : _width(other._width), _height(other._height), _data(other._data)
   {
      other._width = other._height = 0;
      other._data = nullptr;
   }

   Image& Image::operator=(Image&& other) noexcept
   {
      if (this != &other)
      {
         delete[] _data;
         _width = other._width;
         _height = other._height;
         _data = other._data;
         other._width = other._height = 0;
         other._data = nullptr;
      }
      return *this;
   }

   // Needs a picture without a buffer and leaves the new pixels unset; callers fill them. The size
   // is stored last, so a failed check or allocation leaves the picture empty.
   void Image::init(int width, int height)
   {
      if (_data != nullptr)
         throw LogicException("Initialization of uncleared image");
      // Dividing tests the pixel count without overflowing int: for 50000 x 50000 the limit is
      // 2147483647 / 50000 = 42949, so the size is refused.
      if (width < 0 || height < 0 ||
          (height > 0 && width > std::numeric_limits<int>::max() / height))
         throw LogicException("Invalid image size %d x %d", width, height);
      size_t n = (size_t)width * (size_t)height;
      // A zero-sized picture still holds a (one-byte) buffer so that it counts
      // as initialized, like any picture that went through init.
      _data = new unsigned char[n > 0 ? n : 1];
      _width = width;
      _height = height;
   }

   void Image::clear()
   {
      delete[] _data;
      _data = nullptr;
      _width = _height = 0;
   }

   unsigned char& Image::getByte(int x, int y)
   {
      // Computed in 64 bits so that far-off coordinates cannot overflow. A picture without a
      // buffer is 0 x 0, so every index throws.
      long long i = (long long)x + (long long)y * _width;
      if (i < 0 || i >= (long long)_width * _height)
         throw OutOfBoundsException("Image::getByte(%d, %d)", x, y);
      return _data[i];
   }

   const unsigned char& Image::getByte(int x, int y) const
   {
      return const_cast<Image*>(this)->getByte(x, y);
   }

   void Image::fillWhite()
   {
      if (_data == nullptr)
         throw LogicException("uninitialized image");
      memset(_data, 255, (size_t)_width * _height);
   }

   void Image::invert()
   {
      size_t n = (size_t)_width * _height;
      for (size_t i = 0; i < n; i++)
         _data[i] = (unsigned char)(255 - _data[i]);
   }

   // Counts only pixels of exactly 0, so dark grey adds nothing: 2 black pixels out of 8 give
   // 0.25.
   double Image::density() const
   {
      size_t n = (size_t)_width * _height;
      if (n == 0)
         return 0.0;
      size_t black = 0;
      for (size_t i = 0; i < n; i++)
         black += (_data[i] == 0);
      return (double)black / (double)n;
   }

   void Image::copy(const Image& other)
   {
      // Copying onto itself must stop here, since clear() would free the pixels about to be read.
      if (&other == this)
         return;
      clear();
      init(other._width, other._height);
      size_t n = (size_t)_width * _height;
      if (n > 0)
         memcpy(_data, other._data, n);
   }

   void Image::emptyCopy(const Image& other)
   {
      if (&other == this)
      {
         fillWhite();
         return;
      }
      clear();
      init(other._width, other._height);
      memset(_data, 255, (size_t)_width * _height);
   }

   // Shrinks the picture to the smallest box holding every pixel that is not 255. An entirely
   // white picture ends up without a buffer.
   void Image::crop()
   {
      const int w = _width, h = _height;
      const long long n = (long long)w * h;
      long long first = 0;
      while (first < n && _data[first] == 255)
         first++;
      if (first >= n)
      {
         clear();
         return;
      }
      long long last = n - 1;
      // Needs no lower bound: the scan stops at first at the latest.
      while (_data[last] == 255)
         last--;
      // In a picture 10 wide, first = 23 and last = 47 give rows 2 to 4.
      int top = (int)(first / w), bottom = (int)(last / w);

      int left = 0, right = w - 1;
      // Ends because the rows from top to bottom hold at least one pixel that is not white. The
      // loop still steps once after the hit, hence the correction after it.
      for (bool found = false; !found; left++)
         for (int y = top; y <= bottom && !found; y++)
            found = _data[left + (long long)y * w] != 255;
      left--;
      for (bool found = false; !found; right--)
         for (int y = top; y <= bottom && !found; y++)
            found = _data[right + (long long)y * w] != 255;
      right++;

      int nw = right - left + 1, nh = bottom - top + 1;
      // Allocated before the old buffer is freed, as the rows are copied from it.
      unsigned char* nd = new unsigned char[(size_t)nw * nh];
      for (int y = 0; y < nh; y++)
         memcpy(nd + (size_t)y * nw, _data + (size_t)(y + top) * w + left, nw);
      delete[] _data;
      _data = nd;
      _width = nw;
      _height = nh;
   }

   // Column x0 goes to the right part: width 10 and x0 = 4 give columns 0..3 and 4..9. Both
   // targets lose their old content first, so they must be two different pictures, neither of them
   // this one. An x0 outside 0.._width makes one width negative, and init throws.
   void Image::splitVert(int x0, Image& left, Image& right) const
   {
      left.clear();
      right.clear();
      left.init(x0, _height);
      right.init(_width - x0, _height);
      for (int y = 0; y < _height; y++)
      {
         const unsigned char* row = _data + (size_t)y * _width;
         if (x0 > 0)
            memcpy(left._data + (size_t)y * x0, row, x0);
         if (_width - x0 > 0)
            memcpy(right._data + (size_t)y * (_width - x0), row + x0, _width - x0);
      }
   }
}
