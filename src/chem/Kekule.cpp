/*
 * Kekule.cpp — the double bonds of each aromatic system as a maximum
 * matching of its bonds (Edmonds' blossom algorithm, Boost's), steered
 * towards leaving the right atoms without one.
 */
#include "chem/Kekule.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include "chem/Elements.h"

namespace zelka
{
   namespace
   {
      typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> Graph;
      typedef boost::graph_traits<Graph>::vertex_descriptor GraphVertex;

      // Boost's matching starts from the mates it is given: its own start
      // (edmonds_maximum_cardinality_matching's) would pick other, equally
      // valid double bonds than the files have always had.
      template <typename G, typename MateMap> struct GivenMatching
      {
         static void find_matching(const G&, MateMap) {}
      };

      // Grows `mate` (-1: exposed) into a maximum matching of the graph
      // without the `removed` vertices, which `mate` must leave exposed:
      // Edmonds' blossom algorithm as Boost has it.
      void augmentToMaximum(const std::vector<std::vector<int>>& adj, const std::vector<bool>& removed,
                            std::vector<int>& mate)
      {
         int n = (int)adj.size();
         Graph g(n);
         for (int u = 0; u < n; u++)
            for (int v : adj[u])
               if (u < v && !removed[u] && !removed[v])
                  boost::add_edge(u, v, g);
         const GraphVertex none = boost::graph_traits<Graph>::null_vertex();
         std::vector<GraphVertex> mates(n);
         for (int u = 0; u < n; u++)
            mates[u] = mate[u] == -1 ? none : (GraphVertex)mate[u];
         boost::matching<Graph, GraphVertex*, boost::property_map<Graph, boost::vertex_index_t>::type,
                         boost::edmonds_augmenting_path_finder, GivenMatching, boost::no_matching_verifier>(
            g, mates.data(), boost::get(boost::vertex_index, g));
         for (int u = 0; u < n; u++)
            mate[u] = mates[u] == none ? -1 : (int)mates[u];
      }

      int coveredCount(const std::vector<int>& mate)
      {
         return (int)std::count_if(mate.begin(), mate.end(), [](int m) { return m != -1; });
      }

      // A maximum matching of one system (`adj`: each vertex's neighbours)
      // that leaves exposed the atoms of the smallest weight: the covered
      // atoms of the matchings of the greatest size are the bases of a
      // matroid (the matching matroid), so a start and exchanges of one
      // exposed atom for one covered atom of smaller weight (an even
      // alternating path between the two) reach the heaviest.  The start
      // pairs the heaviest atoms with a free neighbour first, so that the
      // exchanges seldom have anything to do.  Systems of more atoms than
      // a drawing holds get the start only.
      std::vector<int> bestMatching(const std::vector<std::vector<int>>& adj, const std::vector<int>& weight)
      {
         int n = (int)weight.size();
         std::vector<int> byWeight(n);
         for (int i = 0; i < n; i++)
            byWeight[i] = i;
         std::stable_sort(byWeight.begin(), byWeight.end(), [&](int a, int b) { return weight[a] > weight[b]; });
         std::vector<int> mate(n, -1);
         for (int v : byWeight)
            for (size_t k = 0; k < adj[v].size() && mate[v] == -1; k++)
               if (mate[adj[v][k]] == -1)
               {
                  mate[v] = adj[v][k];
                  mate[adj[v][k]] = v;
               }
         augmentToMaximum(adj, std::vector<bool>(n, false), mate);
         if (n > 64)
            return mate;
         for (bool changed = true; changed;)
         {
            changed = false;
            for (size_t i = 0; i < byWeight.size() && !changed; i++)
            {
               int v = byWeight[i];
               if (mate[v] != -1)
                  continue;
               for (size_t j = byWeight.size(); j-- > 0 && !changed;)
               {
                  int u = byWeight[j];
                  if (weight[u] >= weight[v])
                     break;
                  if (mate[u] == -1)
                     continue;
                  // Exchange: free u's partner.  A path from v to it that
                  // avoids u exists when the graph without u and without
                  // the other exposed atoms then has a larger matching.
                  std::vector<int> trial = mate;
                  int partner = trial[u];
                  trial[u] = trial[partner] = -1;
                  std::vector<bool> removed(n, false);
                  removed[u] = true;
                  for (int x = 0; x < n; x++)
                     removed[x] = removed[x] || (mate[x] == -1 && x != v);
                  int before = coveredCount(trial);
                  augmentToMaximum(adj, removed, trial);
                  if (coveredCount(trial) > before)
                  {
                     mate = trial;
                     changed = true;
                  }
               }
            }
         }
         return mate;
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
         std::vector<std::vector<int>> localAdj(members.size());
         std::vector<int> w(members.size());
         for (size_t i = 0; i < members.size(); i++)
         {
            w[i] = weight[members[i]];
            for (int o : adj[members[i]])
               if (local[o] > (int)i)
               {
                  localAdj[i].push_back(local[o]);
                  localAdj[local[o]].push_back((int)i);
               }
         }
         std::vector<int> mate = bestMatching(localAdj, w);
         for (size_t i = 0; i < members.size(); i++)
            if (mate[i] != -1)
               partner[members[i]] = members[mate[i]];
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
