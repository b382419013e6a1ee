/*
 * Vec2d.h — points and vectors of two doubles, integer rectangles, lines in
 * normal form.  Image coordinates: x to the right, y downwards, one unit per
 * pixel.
 */
#ifndef ZELKA_IMAGE_VEC2D_H
#define ZELKA_IMAGE_VEC2D_H

namespace zelka
{
   template <typename T> inline T absolute(const T& v)
   {
      return v < 0 ? -v : v;
   }

   class Vec2d
   {
   public:
      double x, y;

      Vec2d() : x(0), y(0) {}
      Vec2d(double x_, double y_) : x(x_), y(y_) {}

      void set(double x_, double y_) { x = x_; y = y_; }
      void copy(const Vec2d& v) { x = v.x; y = v.y; }
      void zero() { x = y = 0; }

      void add(const Vec2d& v) { x += v.x; y += v.y; }
      void sub(const Vec2d& v) { x -= v.x; y -= v.y; }
      void sum(const Vec2d& a, const Vec2d& b) { x = a.x + b.x; y = a.y + b.y; }
      void diff(const Vec2d& a, const Vec2d& b) { x = a.x - b.x; y = a.y - b.y; }
      void scale(double s) { x *= s; y *= s; }
      void scaled(const Vec2d& v, double s) { x = v.x * s; y = v.y * s; }

      double norm() const;
      // Divides by norm(); a zero vector is left as it is rather than
      // turning into NaNs.
      void normalize();
      void rotate(double theta);
      // (1 - lambda) a + lambda b; LogicException "invalid lambda parameter"
      // outside [0, 1].
      void interpolate(const Vec2d& a, const Vec2d& b, double lambda);
      void middle(const Vec2d& a, const Vec2d& b) { interpolate(a, b, 0.5); }

      static double dot(const Vec2d& a, const Vec2d& b) { return a.x * b.x + a.y * b.y; }
      static double distance(const Vec2d& a, const Vec2d& b);
      // Unsigned angle in [0, pi]; DivizionByZeroException for a (nearly)
      // zero vector.
      static double angle(const Vec2d& a, const Vec2d& b);
   };

   struct Rectangle
   {
      int x, y, width, height;

      Rectangle() : x(0), y(0), width(0), height(0) {}
      Rectangle(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
      Rectangle(const Vec2d& topLeft, const Vec2d& bottomRight);
      Rectangle(const Vec2d& topLeft, int w, int h);

      // Gap between two boxes; -1 when they overlap.
      static double distance(const Rectangle& r1, const Rectangle& r2);
   };

   // a x + b y + c = 0; points2line gives a unit normal (a, b).
   struct Line
   {
      double a, b, c;
      Line() : a(0), b(0), c(0) {}
      Line(double a_, double b_, double c_) : a(a_), b(b_), c(c_) {}
   };
}

#endif
