/*
 * RNGBuilder.cpp — relative neighbourhood graph without a distance matrix.
 *
 * Method: the RNG is a subgraph of the Yao graph (Yao, 1982): split the
 * directions around a point u into six 60-degree cones; if v lies in a cone
 * of u and some w in the same cone is strictly nearer to u, then w is also
 * strictly nearer to v than u is (the angle at u is at most 60 degrees), so
 * w blocks (u, v).  Only the nearest points of each cone can therefore be
 * relative neighbours of u.  The steps:
 *
 *  1. Points at one position are merged: they are neighbours of each other
 *     and share the neighbours of the position (a point at u's place is at
 *     distance d(u, v) from v, never strictly nearer).
 *  2. A 2-d tree with tight boxes over the distinct positions.
 *  3. For each position u a best-first search (nearest first) over the tree
 *     collects candidates cone by cone.  A cone is closed once it holds a
 *     point w far enough from u to certify the rest (below); tree boxes that
 *     lie outside every open cone are skipped, so empty cones of points on
 *     the hull or on a line cost O(log n) rather than a scan of the set.
 *  4. Every candidate pair is decided by the very rule of the definition on
 *     the computed distances: a search of the tree for a w with
 *     d(u, w) < d(u, v) and d(v, w) < d(u, v).
 *
 * Exactness.  The geometric argument holds for real numbers; the rule is
 * evaluated on rounded distances.  A point v of a cone is dropped from the
 * candidates only when a w of the same cone has
 *     d(u, w) * (1 + kTieWindow) < d(u, v)  and  d(u, w) >= kScaleRatio * d(u, v)
 * (and d(u, w) >= kMinCertifier, above the range where squares underflow).
 * Then the exact |vw|^2 <= |uv|^2 - |uw| (|uv| cos-slack - |uw|) stays below
 * |uv|^2 by about |uv|^2 * kTieWindow * kScaleRatio = 1e-12 |uv|^2, far more
 * than the few ulps of rounding in the distances and in the cone angles, so
 * the computed d(v, w) < d(u, v) and w blocks (u, v) under the rounded rule
 * too.  Ties and near ties (within 1e-6) all stay candidates, and points
 * very much nearer to u than v is (a near-duplicate of u, which the rounded
 * rule may not let block) never drop anything.  Coordinates that are not
 * finite or beyond 1e150 (where squares overflow) are decided pair by pair
 * by the definition instead.
 *
 * Cost: O(n log n) for ordinary sets, including grids, lines and clusters;
 * only clusters of distinct points much closer together than a millionth of
 * the set's extent make the cone searches walk the whole cluster.  The
 * output itself is quadratic in the number of points sharing one position.
 */
#include "ocr/RNGBuilder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/Constants.h"

namespace zelka
{
   namespace
   {
      const double kTieWindow = 1e-6;
      const double kScaleRatio = 1e-6;
      const double kMinCertifier = 1e-140;
      const double kMaxCoordinate = 1e150;
      // Relative slack of the pruning tests (rounding of box distances).
      const double kSlack = 1e-12;
      const int kLeafSize = 8;
      const int kCones = 6;

      struct Box
      {
         double minX, minY, maxX, maxY;

         double distance(const Vec2d& p) const
         {
            const double dx = std::max(0.0, std::max(minX - p.x, p.x - maxX));
            const double dy = std::max(0.0, std::max(minY - p.y, p.y - maxY));
            return std::sqrt(dx * dx + dy * dy);
         }
      };

      // 2-d tree over distinct positions; each node keeps the tight box of
      // its points, so empty space never needs visiting.
      class KdTree
      {
      public:
         struct Node
         {
            Box box;
            int begin, end;  // range of `order`
            int left, right; // children, -1 for a leaf
         };

         KdTree(const std::vector<Vec2d>& points) : _points(points)
         {
            order.resize(points.size());
            for (size_t i = 0; i < order.size(); i++)
               order[i] = (int)i;
            nodes.reserve(2 * (points.size() / kLeafSize + 1));
            _build(0, (int)order.size());
         }

         std::vector<int> order;
         std::vector<Node> nodes;

      private:
         const std::vector<Vec2d>& _points;

         int _build(int begin, int end)
         {
            Box b = {_points[order[begin]].x, _points[order[begin]].y, _points[order[begin]].x,
                     _points[order[begin]].y};
            for (int i = begin + 1; i < end; i++)
            {
               const Vec2d& p = _points[order[i]];
               b.minX = std::min(b.minX, p.x);
               b.maxX = std::max(b.maxX, p.x);
               b.minY = std::min(b.minY, p.y);
               b.maxY = std::max(b.maxY, p.y);
            }
            const int id = (int)nodes.size();
            nodes.push_back(Node{b, begin, end, -1, -1});
            if (end - begin <= kLeafSize)
               return id;
            const bool alongX = b.maxX - b.minX >= b.maxY - b.minY;
            const int mid = begin + (end - begin) / 2;
            const std::vector<Vec2d>& pts = _points;
            std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                             [&pts, alongX](int a, int c)
                             { return alongX ? pts[a].x < pts[c].x : pts[a].y < pts[c].y; });
            const int left = _build(begin, mid);
            const int right = _build(mid, end);
            nodes[id].left = left;
            nodes[id].right = right;
            return id;
         }
      };

      // The six cones of directions, [k pi/3, (k+1) pi/3) measured from the x
      // axis towards the y axis.  The upper half (dy > 0, or dy = 0 and
      // dx > 0) holds cones 0 to 2 and the lower half their mirror images
      // 3 to 5, decided by the exact sign of dy, so that the pruning below
      // can test the half-plane borders exactly: points on a horizontal line
      // through u must never keep a cone on the far side of it open.
      int coneOf(double dx, double dy)
      {
         if (dy == 0)
            return dx > 0 ? 0 : 3;
         const bool lower = dy < 0;
         const double a = lower ? std::atan2(-dy, -dx) : std::atan2(dy, dx); // in [0, pi]
         const int c = std::min(2, (int)(a / (PI / 3)));
         return lower ? c + 3 : c;
      }

      // Tests whether a box certainly holds no point whose direction from the
      // apex falls in a cone.  The half-plane borders (dy = 0) and the signs
      // of dx a cone implies are tested exactly; the borders at 60 and 120
      // degrees (and their mirrors) are widened by 1e-9 rad against rounding
      // of atan2, and a box is declared beyond one only by a margin above the
      // rounding of the corner terms.
      class ConeClipper
      {
      public:
         ConeClipper()
         {
            const double widen = 1e-9;
            for (int k = 0; k < 2; k++)
            {
               const double angle = (k + 1) * PI / 3;
               _lowX[k] = std::cos(angle - widen);
               _lowY[k] = std::sin(angle - widen);
               _highX[k] = std::cos(angle + widen);
               _highY[k] = std::sin(angle + widen);
            }
         }

         bool misses(const Box& b, const Vec2d& apex, int c) const
         {
            // Cones 3 to 5 are cones 0 to 2 turned by pi: mirror the box.
            const bool lower = c >= 3;
            const double minX = lower ? apex.x - b.maxX : b.minX - apex.x;
            const double maxX = lower ? apex.x - b.minX : b.maxX - apex.x;
            const double minY = lower ? apex.y - b.maxY : b.minY - apex.y;
            const double maxY = lower ? apex.y - b.minY : b.maxY - apex.y;
            switch (lower ? c - 3 : c)
            {
            case 0: // dy >= 0, dx > 0
               if (maxY < 0 || maxX <= 0)
                  return true;
               return beyond(minX, maxX, minY, maxY, _highX[0], _highY[0], false);
            case 1: // dy > 0
               if (maxY <= 0)
                  return true;
               return beyond(minX, maxX, minY, maxY, _lowX[0], _lowY[0], true) ||
                      beyond(minX, maxX, minY, maxY, _highX[1], _highY[1], false);
            default: // dy > 0, dx < 0
               if (maxY <= 0 || minX >= 0)
                  return true;
               return beyond(minX, maxX, minY, maxY, _lowX[1], _lowY[1], true);
            }
         }

      private:
         double _lowX[2], _lowY[2], _highX[2], _highY[2]; // borders at 60 and 120 degrees, widened

         // Whether every corner lies strictly on the wrong side of the border
         // through the origin with direction (ex, ey): for a lower border the
         // cone is counter-clockwise of it (cross(e, p) >= 0), for an upper
         // border clockwise.
         static bool beyond(double minX, double maxX, double minY, double maxY, double ex, double ey,
                            bool lowerBorder)
         {
            const double xs[2] = {minX, maxX};
            const double ys[2] = {minY, maxY};
            double scale = 0, best = -std::numeric_limits<double>::infinity();
            for (double x : xs)
               for (double y : ys)
               {
                  scale = std::max(scale, std::fabs(x) + std::fabs(y));
                  const double cross = ex * y - ey * x;
                  best = std::max(best, lowerBorder ? cross : -cross);
               }
            return best < -1e-9 * scale;
         }
      };

      struct QueueItem
      {
         double key;
         int item; // node index, or -(point + 1)
         int cone; // of a point
         bool operator>(const QueueItem& o) const { return key > o.key; }
      };

      class CandidateSearch
      {
      public:
         CandidateSearch(const std::vector<Vec2d>& points, const KdTree& tree)
            : _points(points), _tree(tree)
         {
            _all = tree.nodes[0].box;
         }

         // Appends to `out` the points that may be relative neighbours of u.
         void run(int u, std::vector<int>& out)
         {
            const Vec2d& pu = _points[u];
            const double far = std::max(std::fabs(_all.minX - pu.x), std::fabs(_all.maxX - pu.x));
            const double farY = std::max(std::fabs(_all.minY - pu.y), std::fabs(_all.maxY - pu.y));
            // Farthest any point can be, with room for rounding.
            const double reach = std::sqrt(far * far + farY * farY) * (1 + 1e-9);
            const double closing = std::max(2 * kScaleRatio * reach, kMinCertifier);
            double closedBeyond[kCones];
            for (int c = 0; c < kCones; c++)
            {
               closedBeyond[c] = std::numeric_limits<double>::infinity();
               _seen[c].clear();
            }

            _queue.clear();
            push(0.0, 0, 0);
            while (!_queue.empty())
            {
               std::pop_heap(_queue.begin(), _queue.end(), std::greater<QueueItem>());
               const QueueItem top = _queue.back();
               _queue.pop_back();
               if (top.item < 0)
               {
                  const int v = -top.item - 1;
                  const double b = top.key;
                  const int c = top.cone;
                  if (b > closedBeyond[c])
                     continue;
                  std::vector<double>& seen = _seen[c];
                  if (!certified(seen, b))
                     out.push_back(v);
                  seen.insert(std::upper_bound(seen.begin(), seen.end(), b), b);
                  if (b >= closing)
                     closedBeyond[c] = std::min(closedBeyond[c], b * (1 + kTieWindow));
                  continue;
               }
               const KdTree::Node& node = _tree.nodes[top.item];
               bool wanted = false;
               for (int c = 0; c < kCones && !wanted; c++)
                  wanted = !(top.key > closedBeyond[c] * (1 + kSlack)) && !_clipper.misses(node.box, pu, c);
               if (!wanted)
                  continue;
               if (node.left < 0)
               {
                  for (int i = node.begin; i < node.end; i++)
                  {
                     const int w = _tree.order[i];
                     if (w == u)
                        continue;
                     const Vec2d& pw = _points[w];
                     const double b = Vec2d::distance(pu, pw);
                     const int c = coneOf(pw.x - pu.x, pw.y - pu.y);
                     if (!(b > closedBeyond[c]))
                        push(b, -w - 1, c);
                  }
               }
               else
               {
                  push(_tree.nodes[node.left].box.distance(pu), node.left, 0);
                  push(_tree.nodes[node.right].box.distance(pu), node.right, 0);
               }
            }
         }

      private:
         const std::vector<Vec2d>& _points;
         const KdTree& _tree;
         Box _all;
         ConeClipper _clipper;
         std::vector<QueueItem> _queue;
         std::vector<double> _seen[kCones]; // distances met in each cone, ascending

         void push(double key, int item, int cone)
         {
            _queue.push_back(QueueItem{key, item, cone});
            std::push_heap(_queue.begin(), _queue.end(), std::greater<QueueItem>());
         }

         // Whether a point of the cone at distance b is surely blocked by a
         // nearer point of the same cone (see the note on exactness above).
         static bool certified(const std::vector<double>& seen, double b)
         {
            // The farthest a with a * (1 + window) < b is the best witness.
            std::vector<double>::const_iterator it =
               std::lower_bound(seen.begin(), seen.end(), b / (1 + kTieWindow));
            while (it != seen.begin())
            {
               --it;
               const double a = *it;
               if (a * (1 + kTieWindow) < b)
                  return a >= kScaleRatio * b && a >= kMinCertifier;
            }
            return false;
         }
      };

      // Whether some point other than u and v is strictly nearer to both than
      // they are to each other.
      bool blocked(const std::vector<Vec2d>& points, const KdTree& tree, int u, int v,
                   std::vector<int>& stack)
      {
         const Vec2d& pu = points[u];
         const Vec2d& pv = points[v];
         const double duv = Vec2d::distance(pu, pv);
         const double reach = duv * (1 + kSlack);
         stack.clear();
         stack.push_back(0);
         while (!stack.empty())
         {
            const KdTree::Node& node = tree.nodes[stack.back()];
            stack.pop_back();
            if (node.left < 0)
            {
               for (int i = node.begin; i < node.end; i++)
               {
                  const int w = tree.order[i];
                  if (w != u && w != v && Vec2d::distance(pu, points[w]) < duv &&
                      Vec2d::distance(pv, points[w]) < duv)
                     return true;
               }
               continue;
            }
            const KdTree::Node& l = tree.nodes[node.left];
            const KdTree::Node& r = tree.nodes[node.right];
            const double lu = l.box.distance(pu), lv = l.box.distance(pv);
            const double ru = r.box.distance(pu), rv = r.box.distance(pv);
            const bool takeL = lu < reach && lv < reach;
            const bool takeR = ru < reach && rv < reach;
            // The more promising child goes on top of the stack.
            if (takeL && takeR)
            {
               const bool leftFirst = lu + lv <= ru + rv;
               stack.push_back(leftFirst ? node.right : node.left);
               stack.push_back(leftFirst ? node.left : node.right);
            }
            else if (takeL)
               stack.push_back(node.left);
            else if (takeR)
               stack.push_back(node.right);
         }
         return false;
      }

      // The definition, pair by pair, for coordinates the fast path cannot
      // vouch for (infinite, not a number, or so large that squares overflow).
      void byDefinition(const std::vector<Vec2d>& p, std::vector<std::pair<size_t, size_t> >& pairs)
      {
         const size_t n = p.size();
         for (size_t u = 0; u < n; u++)
            for (size_t v = u + 1; v < n; v++)
            {
               const double duv = Vec2d::distance(p[u], p[v]);
               bool isBlocked = false;
               for (size_t w = 0; w < n && !isBlocked; w++)
                  isBlocked = w != u && w != v && Vec2d::distance(p[u], p[w]) < duv &&
                              Vec2d::distance(p[v], p[w]) < duv;
               if (!isBlocked)
                  pairs.push_back(std::make_pair(u, v));
            }
      }
   }

   void RNGBuilder::_relativeNeighbours(const std::vector<Vec2d>& points,
                                        std::vector<std::pair<size_t, size_t> >& pairs)
   {
      pairs.clear();
      const size_t n = points.size();
      if (n < 2)
         return;
      for (const Vec2d& p : points)
         if (!(std::fabs(p.x) <= kMaxCoordinate && std::fabs(p.y) <= kMaxCoordinate))
         {
            byDefinition(points, pairs);
            return;
         }

      // Distinct positions; members[k] lists the points at position k in
      // increasing index order.
      std::vector<size_t> byPlace(n);
      for (size_t i = 0; i < n; i++)
         byPlace[i] = i;
      auto before = [&points](size_t a, size_t b)
      { return points[a].x < points[b].x || (points[a].x == points[b].x && points[a].y < points[b].y); };
      std::stable_sort(byPlace.begin(), byPlace.end(), before);
      std::vector<Vec2d> places;
      std::vector<size_t> firstMember; // start of each place's run in byPlace
      for (size_t i = 0; i < n; i++)
         if (i == 0 || before(byPlace[i - 1], byPlace[i]))
         {
            places.push_back(points[byPlace[i]]);
            firstMember.push_back(i);
         }
      firstMember.push_back(n);
      const int m = (int)places.size();

      std::vector<std::pair<int, int> > placePairs;
      if (m > 1)
      {
         const KdTree tree(places);
         CandidateSearch search(places, tree);
         std::vector<int> found;
         for (int u = 0; u < m; u++)
         {
            found.clear();
            search.run(u, found);
            for (int v : found)
               placePairs.push_back(std::make_pair(std::min(u, v), std::max(u, v)));
         }
         std::sort(placePairs.begin(), placePairs.end());
         placePairs.erase(std::unique(placePairs.begin(), placePairs.end()), placePairs.end());
         std::vector<int> stack;
         size_t kept = 0;
         for (const std::pair<int, int>& pp : placePairs)
            if (!blocked(places, tree, pp.first, pp.second, stack))
               placePairs[kept++] = pp;
         placePairs.resize(kept);
      }

      for (const std::pair<int, int>& pp : placePairs)
         for (size_t i = firstMember[pp.first]; i < firstMember[pp.first + 1]; i++)
            for (size_t j = firstMember[pp.second]; j < firstMember[pp.second + 1]; j++)
               pairs.push_back(std::make_pair(std::min(byPlace[i], byPlace[j]), std::max(byPlace[i], byPlace[j])));
      for (int k = 0; k < m; k++)
         for (size_t i = firstMember[k]; i < firstMember[k + 1]; i++)
            for (size_t j = i + 1; j < firstMember[k + 1]; j++)
               pairs.push_back(std::make_pair(std::min(byPlace[i], byPlace[j]), std::max(byPlace[i], byPlace[j])));
      std::sort(pairs.begin(), pairs.end());
   }
}
