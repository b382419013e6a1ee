/*
 * FourierDescriptors.cpp — contour tracing, boundary polygon and the
 * Zahn–Roskies Fourier descriptors of a symbol's outline.
 *
 * Method.
 *  1. The tracer walks the lattice of pixel corners ((W+1) x (H+1)
 *     vertices) along the edges that separate black from white pixels,
 *     starting at the top-left corner of the black pixel nearest to the
 *     origin.  It is a depth-first walk with an explicit stack whose
 *     neighbour preference (left turn, straight on, right turn) keeps it on
 *     the outer boundary, clockwise on the screen with black on its right.
 *     Checkerboard corners (saddles) are cut diagonally so that pixels
 *     touching at a corner share one outline (8-connected shapes).
 *  2. The traced vertices become a closed polygon, simplified in two
 *     greedy passes: from an anchor, the end point moves on while every
 *     point in between stays within the tolerance of the chord.
 *  3. The signed turning angles phi_i at the polygon's vertices, placed at
 *     their arc-length positions l_i along the perimeter L, give
 *        a_k = -1/(pi k) sum phi_i sin(2 pi k l_i / L)
 *        b_k =  1/(pi k) sum phi_i cos(2 pi k l_i / L).
 *     Angles and relative arc lengths do not change under translation and
 *     scaling, so neither do the coefficients.
 */
#include "shape/FourierDescriptors.h"

#include <cmath>

#include "core/Constants.h"
#include "core/Exception.h"
#include "core/Algebra.h"
#include "segmentation/Segment.h"

namespace zelka
{
   namespace
   {
      // The binarization level of the tracer: darker pixels are ink.
      const unsigned char INK_LEVEL = 190;

      const double FIRST_PASS_TOLERANCE = 1.047;
      const double SECOND_PASS_TOLERANCE = 0.8;

      // Read access to the binarized picture; outside pixels are white.
      class InkReader
      {
      public:
         explicit InkReader(const Image& img)
            : _w(img.getWidth()), _h(img.getHeight()), _data(img.data())
         {
         }
         bool operator()(int x, int y) const
         {
            return x >= 0 && y >= 0 && x < _w && y < _h && _data[x + (long long)y * _w] < INK_LEVEL;
         }

      private:
         int _w, _h;
         const unsigned char* _data;
      };

      // Next vertex at a saddle, from the move that reached it; `target`
      // keeps the previous choice for moves the table does not list.
      void saddleTarget(bool typeA, int cur, int diff, int V, int& target)
      {
         if (typeA) // UL and LR black
         {
            if (diff == V || diff == V - 1)
               target = cur + 1;
            else if (diff == -1)
               target = cur - V;
            else if (diff == -V || diff == -(V - 1))
               target = cur - 1;
            else if (diff == 1)
               target = cur + V;
         }
         else // UR and LL black
         {
            if (diff == V)
               target = cur - 1;
            else if (diff == -1 || diff == -(V + 1))
               target = cur + V;
            else if (diff == -V)
               target = cur + 1;
            else if (diff == 1 || diff == V + 1)
               target = cur - V;
         }
      }

      // Direction code of the last move: 4 right, 3 down, 2 left, 1 up;
      // unchanged for any other difference.
      void directionCode(int diff, int V, int& d)
      {
         if (diff == 1 || diff == V + 1)
            d = 4;
         else if (diff == V || diff == V - 1 || diff == 2 * V)
            d = 3;
         else if (diff == -1 || diff == -(V + 1))
            d = 2;
         else if (diff == -V || diff == -(V - 1) || diff == -2 * V)
            d = 1;
      }
   }

   void FourierDescriptorsExtractor::_getContour(const Image& image, std::deque<int>& contour)
   {
      const int W = image.getWidth(), H = image.getHeight();
      // A picture without pixels has no black pixel; its lattice is too
      // small to hold even the first vertex.
      if (W <= 0 || H <= 0)
         throw NoContourException();
      const int V = W + 1;
      const long long vertices = (long long)V * (H + 1);
      const InkReader black(image);

      // Start pixel: nearest to the origin; the first in row-major order
      // wins among equally near ones.
      double best = 1e16;
      int sx = -1, sy = -1;
      for (int y = 0; y < H; y++)
         for (int x = 0; x < W; x++)
            if (black(x, y))
            {
               double dist = sqrt((double)x * x + (double)y * y);
               if (best - dist > 1e-10)
               {
                  best = dist;
                  sx = x;
                  sy = y;
               }
            }
      const int S = sx < 0 ? 0 : sy * V + sx;
      int F = S + 1;
      // The start pixel's top-right corner is a saddle: begin beyond it.
      if (sx >= 0 && S >= W + 2 && black(sx + 1, sy - 1) && !black(sx + 1, sy) && !black(sx, sy - 1))
         F = S + 1 - V;

      std::vector<int> stack(1, F);
      std::vector<int> pred((size_t)vertices, -1);
      int prev = 0, d = 0, target = 0;
      int slots[4] = {-1, -1, -1, -1};
      long long counter = 0;

      for (;;)
      {
         if (++counter > vertices)
            throw NoContourException("infinite loop");
         if (stack.empty())
            throw NoContourException();
         const int cur = stack.back();
         stack.pop_back();
         pred[cur] = prev;
         if (cur == S)
            break;

         const int diff = cur - prev;
         const int X = cur % V, Y = cur / V;
         const bool ul = black(X - 1, Y - 1), ur = black(X, Y - 1);
         const bool ll = black(X - 1, Y), lr = black(X, Y);

         if (X > 0 && X < W && Y > 0 && Y < H && ul == lr && ur == ll && ul != ur)
         {
            // The saddle never enters the chain: the next vertex gets the
            // vertex before it as predecessor.
            saddleTarget(ul, cur, diff, V, target);
            pred[cur] = -1;
            stack.push_back(target);
            continue;
         }

         directionCode(diff, V, d);
         if (Y > 0 && ul != ur)
            slots[d % 4] = cur - V;
         if (X < W && ur != lr)
            slots[(d + 1) % 4] = cur + 1;
         if (Y < H && ll != lr)
            slots[(d + 2) % 4] = cur + V;
         if (X > 0 && ul != ll)
            slots[(d + 3) % 4] = cur - 1;
         // Slot 0 ends on top: left turn before straight before right turn.
         for (int k = 3; k >= 0; k--)
         {
            if (slots[k] >= 0 && pred[slots[k]] == -1)
               stack.push_back(slots[k]);
            slots[k] = -1;
         }
         prev = cur;
      }

      // Every step of the chain goes back to an earlier pop; the bound only
      // guards against a chain that a revisited vertex has bent into a loop.
      long long steps = 0;
      for (int v = pred[S]; v != F; v = pred[v])
      {
         if (v < 0 || ++steps > vertices)
            throw NoContourException("infinite loop");
         contour.push_back(v);
      }
      contour.push_back(S);
   }

   void FourierDescriptorsExtractor::_getBoundaryPolygon(const Image& image, std::vector<Vec2d>& polygon)
   {
      std::deque<int> contour;
      _getContour(image, contour);
      const int V = image.getWidth() + 1;

      std::vector<Vec2d> local;
      local.reserve(contour.size() + 1);
      for (auto it = contour.rbegin(); it != contour.rend(); ++it)
         local.push_back(Vec2d(*it % V, *it / V));
      local.push_back(local.front());
      _approximatePolygon(local);
      polygon.insert(polygon.end(), local.begin(), local.end());
   }

   void FourierDescriptorsExtractor::_approximatePolygon(std::vector<Vec2d>& P)
   {
      if (P.empty())
         return;
      const double tolerances[2] = {FIRST_PASS_TOLERANCE, SECOND_PASS_TOLERANCE};
      for (double tol : tolerances)
      {
         for (int a = 1; a < (int)P.size() - 2; a++)
         {
            const int n = (int)P.size();
            const int s = a + 1;
            int e = s;
            bool failed = false;
            while (e < n - 1 && !failed)
            {
               e++;
               for (int i = s; i < e && !failed; i++)
                  failed = Algebra::distance2segment(P[i], P[a], P[e]) > tol;
            }
            // Keep the point before the end: the last one whose chord held.
            if (e - 1 - s > 0)
               P.erase(P.begin() + s, P.begin() + (e - 1));
         }
      }
      P.pop_back();
   }

   void FourierDescriptorsExtractor::getDescriptors(const Segment* segment, int count, std::vector<double>& out)
   {
      std::vector<Vec2d> P;
      _getBoundaryPolygon(*segment, P);
      out.clear();

      const int n = (int)P.size();
      std::vector<double> arc(n, 0.0);
      for (int i = 1; i < n; i++)
      {
         Vec2d step;
         step.diff(P[i], P[i - 1]);
         arc[i] = arc[i - 1] + step.norm();
      }
      const double L = arc[n - 1];

      std::vector<double> phi(n, 0.0);
      for (int i = 1; i < n; i++)
      {
         const Vec2d& A = P[i - 1];
         const Vec2d& B = P[i];
         const Vec2d& D = (i + 1 < n) ? P[i + 1] : P[0];
         Vec2d outgoing, incoming;
         outgoing.diff(D, B);
         incoming.diff(B, A);
         double angle = Vec2d::angle(outgoing, incoming);
         // Twice the signed area of A B D: a right turn on the screen
         // (y down) is positive.
         double orientation = A.x * B.y - B.x * A.y + B.x * D.y - B.y * D.x + A.y * D.x - A.x * D.y;
         phi[i] = orientation >= 0 ? angle : -angle;
      }

      for (int k = 1; k <= count; k++)
      {
         double sa = 0, sb = 0;
         for (int i = 1; i < n; i++)
         {
            const double t = 2 * PI * k * arc[i] / L;
            sa += phi[i] * sin(t);
            sb += phi[i] * cos(t);
         }
         out.push_back(-sa / (PI * k));
         out.push_back(sb / (PI * k));
      }
   }

   double FourierDescriptorsExtractor::weightedSquaredDistance(const std::vector<double>& x,
                                                               const std::vector<double>& y)
   {
      const size_t n = x.size() < y.size() ? x.size() : y.size();
      double d = 0;
      for (size_t i = 0; i < n; i++)
      {
         const double diff = x[i] - y[i];
         d += (i % 2 == 0 ? 1.5 : 0.5) * diff * diff;
      }
      return d;
   }
}
