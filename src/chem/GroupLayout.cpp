/*
 * GroupLayout.cpp — a depth-first growth from the root: each atom fans its
 * unplaced neighbours out ahead of it, the biggest branch straight on, and
 * the first atom of a ring reached places the whole ring as a polygon.
 */
#include "chem/GroupLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Constants.h"

namespace zelka
{
   namespace
   {
      // Turns an atom-and-bond graph into 2D positions by recursion from the root. place()
      // normalises its arguments and builds one Layout per call, and run() pins the root and
      // starts _grow. _grow either fans out an atom's unplaced neighbours and recurses into them,
      // or hands an untouched ring to _placeRing, which calls _grow again for each ring atom. Both
      // share _pos, _placed and _ringPlaced; the flags are only ever set, which ends the recursion
      // and means an instance serves a single run.
      class Layout
      {
      public:
         Layout(const LabelGroup& g, double length)
            : _g(g), _length(length), _pos(g.atoms.size()), _placed(g.atoms.size(), false),
              _ringPlaced(g.rings.size(), false), _neighbours(g.atoms.size())
         {
            // Bond order plays no part here. Two bonds between the same pair list the neighbour
            // twice, which _grow filters out.
            for (const GroupBond& b : g.bonds)
            {
               _neighbours[b.begin].push_back(b.end);
               _neighbours[b.end].push_back(b.begin);
            }
         }

         // `away` must have unit length, since steps are scaled by _length alone; place() sees to
         // that.
         std::vector<Vec2d> run(const Vec2d& rootPos, const Vec2d& away)
         {
            // With no atoms, indexing _pos by the root below would be out of range.
            if (_g.atoms.empty())
               return _pos;
            _away = away;
            _pos[_g.root] = rootPos;
            _placed[_g.root] = true;
            _grow(_g.root, away, 1);
            // Atoms unreachable from the root (not made by expand) stay
            // beside it rather than on top of each other.
            for (size_t k = 0; k < _pos.size(); k++)
               if (!_placed[k])
                  _pos[k] = Vec2d(rootPos.x + away.x * _length * (double)(k + 1),
                                  rootPos.y + away.y * _length * (double)(k + 1));
            return _pos;
         }

      private:
         static Vec2d _rotated(const Vec2d& d, double angle)
         {
            double c = std::cos(angle), s = std::sin(angle);
            return Vec2d(d.x * c - d.y * s, d.x * s + d.y * c);
         }

         // An atom shared by two rings reports the one listed first.
         int _ringOf(int atom) const
         {
            for (size_t r = 0; r < _g.rings.size(); r++)
               if (std::find(_g.rings[r].begin(), _g.rings[r].end(), atom) != _g.rings[r].end())
                  return (int)r;
            return -1;
         }

         // Places the atoms around `atom`, entered in direction `dir`.
         void _grow(int atom, const Vec2d& dir, int turn)
         {
            int r = _ringOf(atom);
            if (r >= 0 && !_ringPlaced[r])
            {
               _placeRing(r, atom, dir);
               return;
            }
            // Off a ring, branches bend back towards the label's direction,
            // so long chains and fans do not curl into the skeleton.
            Vec2d base = dir;
            // The new base bisects the entry direction and _away: entering at 30 degrees to _away
            // gives 15, and a lone child turned by -30 then leaves at -15. Exactly opposite
            // directions sum to zero and cannot be normalised, hence the fallback.
            if (r < 0)
            {
               base = Vec2d(dir.x + _away.x, dir.y + _away.y);
               double len = std::sqrt(base.x * base.x + base.y * base.y);
               if (len < 1e-9)
                  base = _away;
               else
                  base.scale(1.0 / len);
            }
            std::vector<int> children;
            for (int n : _neighbours[atom])
               if (!_placed[n] && std::find(children.begin(), children.end(), n) == children.end())
                  children.push_back(n);
            size_t k = children.size();
            // One child turns 30 degrees to the side given by `turn`; two get -60 and 60, three
            // -60, 0 and 60, four -90, -30, 30 and 90.
            std::vector<double> angles;
            for (size_t i = 0; i < k; i++)
            {
               if (k == 1)
                  angles.push_back(turn * PI / 6);
               else if (k <= 3)
                  angles.push_back(-PI / 3 + (2 * PI / 3) * (double)i / (double)(k - 1));
               else
                  angles.push_back(-PI / 2 + PI * (double)i / (double)(k - 1));
            }
            // The biggest branch goes straight ahead, the small ones (the O
            // of S=O, the F of CF3) to the sides.
            std::stable_sort(angles.begin(), angles.end(),
                             [](double a, double b) { return std::abs(a) < std::abs(b) - 1e-12; });
            // Measured before any child is marked placed, because _branchSize treats placed atoms
            // as walls.
            std::vector<size_t> sizes;
            for (int c : children)
               sizes.push_back(_branchSize(c, atom));
            std::vector<size_t> byBranch(k);
            for (size_t i = 0; i < k; i++)
               byBranch[i] = i;
            std::stable_sort(byBranch.begin(), byBranch.end(),
                             [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
            // Pairs the j-th largest branch with the j-th smallest turn. For S(=O)(=O) bearing a
            // tolyl ring the sizes are 1, 1 and 7, so the ring gets 0 degrees and the oxygens -60
            // and 60.
            for (size_t j = 0; j < k; j++)
            {
               size_t i = byBranch[j];
               Vec2d d = _rotated(base, angles[j]);
               int c = children[i];
               _pos[c] = Vec2d(_pos[atom].x + d.x * _length, _pos[atom].y + d.y * _length);
               _placed[c] = true;
            }
            // Recursion waits until all children have positions, so no branch can claim a sibling
            // as its own child. Negating `turn` makes a chain zig-zag.
            for (size_t i = 0; i < k; i++)
            {
               int c = children[i];
               Vec2d d(_pos[c].x - _pos[atom].x, _pos[c].y - _pos[atom].y);
               d.scale(1.0 / _length);
               _grow(c, d, -turn);
            }
         }

         // Atoms not yet placed that `start` reaches without passing `from`.
         size_t _branchSize(int start, int from) const
         {
            std::vector<bool> seen(_placed);
            seen[from] = true;
            seen[start] = true;
            std::vector<int> queue(1, start);
            for (size_t q = 0; q < queue.size(); q++)
               for (int n : _neighbours[queue[q]])
                  if (!seen[n])
                  {
                     seen[n] = true;
                     queue.push_back(n);
                  }
            return queue.size();
         }

         // A regular polygon entered at `atom`, its centre straight ahead.
         void _placeRing(int r, int atom, const Vec2d& dir)
         {
            const std::vector<int>& ring = _g.rings[r];
            // Set before the _grow calls below, which would otherwise re-enter this method for the
            // same ring without end.
            _ringPlaced[r] = true;
            size_t n = ring.size();
            // Circumradius of a polygon with side _length: for six atoms sin(30°) is 0.5, so the
            // radius equals the bond length.
            double radius = _length / (2 * std::sin(PI / (double)n));
            Vec2d centre(_pos[atom].x + dir.x * radius, _pos[atom].y + dir.y * radius);
            size_t start = std::find(ring.begin(), ring.end(), atom) - ring.begin();
            double a0 = std::atan2(_pos[atom].y - centre.y, _pos[atom].x - centre.x);
            for (size_t k = 1; k < n; k++)
            {
               int v = ring[(start + k) % n];
               double a = a0 + 2 * PI * (double)k / (double)n;
               // Atoms already placed, such as those shared with an earlier ring, keep their
               // positions.
               if (!_placed[v])
               {
                  _pos[v] = Vec2d(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
                  _placed[v] = true;
               }
            }
            // Starts at 0 to include the entry atom, whose other branches _grow left unplaced when
            // it returned. Each atom grows outwards from the centre.
            for (size_t k = 0; k < n; k++)
            {
               int v = ring[k];
               Vec2d d(_pos[v].x - centre.x, _pos[v].y - centre.y);
               d.scale(1.0 / radius);
               _grow(v, d, 1);
            }
         }

         // Held by reference, so the group must outlive this object.
         const LabelGroup& _g;
         double _length;
         Vec2d _away;
         std::vector<Vec2d> _pos;
         std::vector<bool> _placed;
         std::vector<bool> _ringPlaced;
         std::vector<std::vector<int>> _neighbours;
      };
   }

   std::vector<Vec2d> GroupLayout::place(const LabelGroup& group, const Vec2d& rootPos, const Vec2d& away,
                                         double bondLength)
   {
      Vec2d dir = away;
      double n = std::sqrt(dir.x * dir.x + dir.y * dir.y);
      // Written as a negated comparison so that a NaN length also falls back to +x; the bond
      // length test below works the same way.
      if (!(n > 1e-9))
         dir = Vec2d(1, 0);
      else
         dir.scale(1.0 / n);
      if (!(bondLength > 0))
         bondLength = 1.0;
      return Layout(group, bondLength).run(rootPos, dir);
   }
}
