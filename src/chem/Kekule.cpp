/*
 * Kekule.cpp — the double bonds of each aromatic system as a maximum
 * matching of its bonds (Edmonds' blossom algorithm), steered towards
 * leaving the right atoms without one.
 *
 * Boost's matching (max_cardinality_matching.hpp) finds matchings as large,
 * but which of several equally valid forms it reaches depends on its own
 * search: even started as this one starts, it writes another form for about
 * one fused ring system in seven.  Written molfiles would change under
 * those who stored them, so the search stays our own.
 */
#include "chem/Kekule.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "chem/Elements.h"

namespace zelka
{
   namespace
   {
      // Maximum matching in a general graph: Edmonds' blossom algorithm,
      // one augmenting path at a time, grown breadth first from an exposed
      // root with odd cycles (blossoms) contracted to their base.
      class Matching
      {
      public:
         explicit Matching(int n)
            : mate(n, -1), _adj(n), _parent(n), _base(n), _used(n), _blossom(n), _blocked(n, false)
         {
         }

         void addEdge(int u, int v)
         {
            _adj[u].push_back(v);
            _adj[v].push_back(u);
         }

         // Augments along a path from the exposed vertex `root` that
         // passes no blocked vertex; returns the path's other end, or -1
         // when there is none (the matching is then unchanged).
         int augment(int root)
         {
            int end = _findPath(root);
            for (int v = end; v != -1;)
            {
               int pv = _parent[v], next = mate[pv];
               mate[v] = pv;
               mate[pv] = v;
               v = next;
            }
            return end;
         }

         void block(int v, bool blocked) { _blocked[v] = blocked; }

         std::vector<int> mate;

      private:
         int _lca(int a, int b)
         {
            std::vector<bool> seen(mate.size(), false);
            for (;;)
            {
               a = _base[a];
               seen[a] = true;
               if (mate[a] == -1)
                  break;
               a = _parent[mate[a]];
            }
            for (;;)
            {
               b = _base[b];
               if (seen[b])
                  return b;
               b = _parent[mate[b]];
            }
         }

         void _markPath(int v, int b, int child)
         {
            while (_base[v] != b)
            {
               _blossom[_base[v]] = _blossom[_base[mate[v]]] = true;
               _parent[v] = child;
               child = mate[v];
               v = _parent[mate[v]];
            }
         }

         int _findPath(int root)
         {
            int n = (int)mate.size();
            std::fill(_used.begin(), _used.end(), false);
            std::fill(_parent.begin(), _parent.end(), -1);
            for (int i = 0; i < n; i++)
               _base[i] = i;
            _used[root] = true;
            std::vector<int> queue(1, root);
            for (size_t q = 0; q < queue.size(); q++)
            {
               int v = queue[q];
               for (int to : _adj[v])
               {
                  if (_blocked[to] || _base[v] == _base[to] || mate[v] == to)
                     continue;
                  if (to == root || (mate[to] != -1 && _parent[mate[to]] != -1))
                  {
                     int b = _lca(v, to);
                     std::fill(_blossom.begin(), _blossom.end(), false);
                     _markPath(v, b, to);
                     _markPath(to, b, v);
                     for (int i = 0; i < n; i++)
                        if (_blossom[_base[i]])
                        {
                           _base[i] = b;
                           if (!_used[i])
                           {
                              _used[i] = true;
                              queue.push_back(i);
                           }
                        }
                  }
                  else if (_parent[to] == -1)
                  {
                     _parent[to] = v;
                     if (mate[to] == -1)
                        return to;
                     _used[mate[to]] = true;
                     queue.push_back(mate[to]);
                  }
               }
            }
            return -1;
         }

         std::vector<std::vector<int>> _adj;
         std::vector<int> _parent, _base;
         std::vector<bool> _used, _blossom, _blocked;
      };

      // A maximum matching of one system that leaves exposed the atoms of
      // the smallest weight: the covered atoms of the matchings of the
      // greatest size are the bases of a matroid (the matching matroid), so
      // a greedy start and exchanges of one exposed atom for one covered
      // atom of smaller weight (an even alternating path between the two)
      // reach the heaviest.  Systems of more atoms than a drawing holds get
      // the greedy start only.
      void bestMatching(Matching& m, const std::vector<int>& weight)
      {
         int n = (int)weight.size();
         std::vector<int> byWeight(n);
         for (int i = 0; i < n; i++)
            byWeight[i] = i;
         std::stable_sort(byWeight.begin(), byWeight.end(), [&](int a, int b) { return weight[a] > weight[b]; });
         for (int v : byWeight)
            if (m.mate[v] == -1)
               m.augment(v);
         if (n > 64)
            return;
         for (bool changed = true; changed;)
         {
            changed = false;
            for (size_t i = 0; i < byWeight.size() && !changed; i++)
            {
               int v = byWeight[i];
               if (m.mate[v] != -1)
                  continue;
               for (size_t j = byWeight.size(); j-- > 0 && !changed;)
               {
                  int u = byWeight[j];
                  if (weight[u] >= weight[v])
                     break;
                  if (m.mate[u] == -1)
                     continue;
                  // Exchange: free u's partner and look for a path from v
                  // to it that avoids u.
                  std::vector<int> saved = m.mate;
                  int partner = m.mate[u];
                  m.mate[u] = m.mate[partner] = -1;
                  m.block(u, true);
                  int end = m.augment(v);
                  m.block(u, false);
                  if (end == partner)
                     changed = true;
                  else
                     m.mate = saved;
               }
            }
         }
      }

      bool pseudoAtom(const std::string& symbol)
      {
         return symbol == "A" || symbol == "R#";
      }
   }

   void Kekule::assign(const std::vector<GroupAtom>& atoms, std::vector<GroupBond>& bonds)
   {
      int n = (int)atoms.size();
      std::vector<int> used(n, 0), aromatic(n, 0), degree(n, 0);
      for (const GroupBond& b : bonds)
         for (int a : {b.begin, b.end})
         {
            used[a] += b.order == 4 ? 1 : b.order;
            aromatic[a] += b.order == 4;
            degree[a]++;
         }
      std::vector<bool> canDouble(n, false);
      std::vector<int> weight(n, 0);
      for (int a = 0; a < n; a++)
      {
         if (aromatic[a] == 0)
            continue;
         const GroupAtom& k = atoms[a];
         if (pseudoAtom(k.symbol))
         {
            canDouble[a] = true;
            continue;
         }
         int valence = Elements::defaultValence(k.symbol, k.charge);
         canDouble[a] = valence > 0 && used[a] + k.hydrogens + 1 <= valence;
         bool two = degree[a] == 2 && k.charge == 0;
         weight[a] = two && k.symbol == "N" ? 1 : two && k.symbol == "C" ? 2 : 3;
      }
      // An aromatic bond on no cycle of aromatic bonds (a chain bond
      // misread as aromatic) takes a double bond only between atoms the
      // rings leave without one, so that it never pulls a ring's double
      // bond out of the ring.
      std::vector<std::vector<std::pair<int, size_t>>> aromaticAdj(n);
      for (size_t i = 0; i < bonds.size(); i++)
         if (bonds[i].order == 4 && bonds[i].begin != bonds[i].end)
         {
            aromaticAdj[bonds[i].begin].push_back(std::make_pair(bonds[i].end, i));
            aromaticAdj[bonds[i].end].push_back(std::make_pair(bonds[i].begin, i));
         }
      auto onCycle = [&](size_t i) {
         std::vector<bool> seen(n, false);
         std::vector<int> queue(1, bonds[i].begin);
         seen[bonds[i].begin] = true;
         for (size_t q = 0; q < queue.size(); q++)
            for (const std::pair<int, size_t>& e : aromaticAdj[queue[q]])
               if (e.second != i && !seen[e.first])
               {
                  if (e.first == bonds[i].end)
                     return true;
                  seen[e.first] = true;
                  queue.push_back(e.first);
               }
         return false;
      };
      // The systems: atoms joined by aromatic ring bonds between atoms
      // that can take a double bond.
      std::vector<std::vector<int>> adj(n);
      std::vector<size_t> chains;
      for (size_t i = 0; i < bonds.size(); i++)
      {
         const GroupBond& b = bonds[i];
         if (b.order != 4 || !canDouble[b.begin] || !canDouble[b.end] || b.begin == b.end)
            continue;
         if (!onCycle(i))
            chains.push_back(i);
         else
         {
            adj[b.begin].push_back(b.end);
            adj[b.end].push_back(b.begin);
         }
      }
      std::vector<int> partner(n, -1), system(n, -1);
      for (int start = 0; start < n; start++)
      {
         if (system[start] != -1 || adj[start].empty())
            continue;
         std::vector<int> members(1, start);
         system[start] = start;
         for (size_t q = 0; q < members.size(); q++)
            for (int w : adj[members[q]])
               if (system[w] == -1)
               {
                  system[w] = start;
                  members.push_back(w);
               }
         std::map<int, int> local;
         for (size_t i = 0; i < members.size(); i++)
            local[members[i]] = (int)i;
         Matching m((int)members.size());
         std::vector<int> w(members.size());
         for (size_t i = 0; i < members.size(); i++)
         {
            w[i] = weight[members[i]];
            for (int o : adj[members[i]])
               if (local[o] > (int)i)
                  m.addEdge((int)i, local[o]);
         }
         bestMatching(m, w);
         for (size_t i = 0; i < members.size(); i++)
            if (m.mate[i] != -1)
               partner[members[i]] = members[m.mate[i]];
      }
      for (size_t i : chains)
         if (partner[bonds[i].begin] == -1 && partner[bonds[i].end] == -1)
         {
            partner[bonds[i].begin] = bonds[i].end;
            partner[bonds[i].end] = bonds[i].begin;
         }
      for (GroupBond& b : bonds)
         if (b.order == 4)
            b.order = partner[b.begin] == b.end && b.begin != b.end ? 2 : 1;
   }
}
