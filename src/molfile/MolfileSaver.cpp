/*
 * MolfileSaver.cpp — the V3000 connection table.
 *
 * Every skeleton vertex is an atom and every edge a bond, numbered from 1
 * in the graph's list order.  A vertex with a recognized label is written
 * with the label's text: one atom gives its symbol (with CHG= and MASS=
 * fields), several atoms are spelled out as one group text such as "CH3" or
 * "CH3O\S1-" with isotopes and charges as \S superscripts.  Labelled
 * vertices stand at their label's centre unless the label has two lines.
 *
 * With the label mode "expand" or "sgroups" a label of several atoms (or an
 * abbreviation such as Me or Ph) is written as its real atoms and bonds
 * instead (chem/CondensedFormula.h): the vertex becomes the label's
 * attachment atom, at the same place and number, and the label's other
 * atoms and bonds follow after the skeleton's, so the skeleton keeps its
 * numbering.  "sgroups" adds one superatom S-group (SUP) per expanded label
 * with the label text as its name and the skeleton bonds into it as its
 * crossing bonds.  A label that cannot be expanded becomes the any-atom
 * query "A", an R-group "R#".  So does, in these two modes, every atom
 * whose bonds exceed what its element can carry (Elements::
 * exceedsValence): an H with two bonds or a carbon with five comes from a
 * misread drawing, and the query marks the atom unknown instead of
 * stating impossible chemistry that toolkits refuse to read.  These two
 * modes also write every aromatic system as a Kekulé structure, its double
 * bonds a maximum matching (Edmonds' blossom algorithm) of the aromatic
 * bonds, so that no toolkit has to guess where a drawn ring's hydrogens
 * are: a five-ring whose N has no H drawn reads as a pyrrole.
 */
#include "molfile/MolfileSaver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>
#include <string>

#include "core/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "io/Output.h"
#include "chem/Molecule.h"
#include "chem/Abbreviations.h"
#include "chem/CondensedFormula.h"
#include "chem/Elements.h"
#include "chem/GroupLayout.h"
#include "chem/LabelText.h"
#include "molfile/LabelMode.h"

namespace zelka
{
   namespace
   {
      // The label mode of the current session.  Without a session the text
      // mode goes on and reports the missing session where it always has.
      LabelMode currentLabelMode()
      {
         const char* name = nullptr;
         try
         {
            RecognitionSettings& settings = getSettings();
            if (settings.has("LabelMode"))
               name = settings["LabelMode"].stringValue;
         }
         catch (const LogicException&)
         {
            return LM_TEXT;
         }
         return name == nullptr ? LM_TEXT : parseLabelMode(name);
      }

      double averageBondLength()
      {
         double scale = 1.0;
         try
         {
            scale = getSettings()["AvgBondLength"].doubleValue;
         }
         catch (const InvalidNameException&)
         {
            scale = 1.0;
         }
         // A zero or meaningless average would turn every coordinate into
         // inf or NaN; the pixel coordinates are the sound fallback.
         if (!(scale > 0) || scale != scale)
            scale = 1.0;
         return scale;
      }

      // The bond order field of the molfile: wedges are single bonds,
      // aromatic bonds 4.
      int writtenOrder(BondType type)
      {
         return (type == BT_SINGLE_UP || type == BT_SINGLE_DOWN) ? 1 : (int)type;
      }

      // The bond's CFG field: a wedge up is 1, a hashed wedge down 3.
      const char* stereoField(BondType type)
      {
         return type == BT_SINGLE_UP ? " CFG=1" : type == BT_SINGLE_DOWN ? " CFG=3" : "";
      }

      // Where a vertex is written, in file units: a labelled vertex stands
      // at its label's centre unless the label has two lines; y points up.
      Vec2d writtenPos(const Skeleton& skel, Vertex v, const Label* label, double scale)
      {
         double x, y;
         if (label != nullptr && label->secondBaseline == -1)
         {
            x = label->rect.x + label->rect.width / 2;
            y = label->rect.y + label->rect.height / 2;
         }
         else
         {
            Vec2d pos = skel.getVertexPos(v);
            x = pos.x;
            y = pos.y;
         }
         return Vec2d(x / scale, -y / scale);
      }

      // A V3000 value, quoted when it holds anything but letters, digits
      // and signs.
      std::string v30Value(const std::string& text)
      {
         bool plain = !text.empty();
         for (char c : text)
            if (!isalnum((unsigned char)c) && c != '+' && c != '-')
               plain = false;
         if (plain)
            return text;
         std::string q = "\"";
         for (char c : text)
         {
            q += c;
            if (c == '"')
               q += '"';
         }
         return q + "\"";
      }
   }

   MolfileSaver::MolfileSaver(Output& out) : _mol(nullptr), _out(&out)
   {
   }

   void MolfileSaver::saveMolecule(const Molecule& mol)
   {
      _mol = &mol;
      _writeHeader();
      _writeCtab();
      _out->writeStringCR("M  END");
   }

   void MolfileSaver::_writeHeader()
   {
      time_t now = time(nullptr);
      struct tm local;
      localtime_r(&now, &local);
      _out->writeCR();
      _out->printf("  -ZELKA- %02d%02d%02d%02d%02d2D\n", local.tm_mon + 1, local.tm_mday,
                   local.tm_year % 100, local.tm_hour, local.tm_min);
      _out->writeCR();
      _out->printf("%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d V3000\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
   }

   void MolfileSaver::_writeCtab()
   {
      LabelMode mode = currentLabelMode();
      if (mode != LM_TEXT)
      {
         _writeExpandedCtab(mode == LM_SGROUPS);
         return;
      }
      const Skeleton& skel = _mol->getSkeleton();
      const Molecule::ChemMapping& labels = _mol->getMappedLabels();

      _out->writeStringCR("M  V30 BEGIN CTAB");
      _out->printf("M  V30 COUNTS %d %d 0 0 0\n", (int)skel.getVerticesCount(), (int)skel.getEdgesCount());
      _out->writeStringCR("M  V30 BEGIN ATOM");

      double scale = averageBondLength();

      std::map<Vertex, int> numbers;
      int n = 0;
      const SkeletonGraph& g = skel.getGraph();
      for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
      {
         Vertex v = *vp.first;
         numbers[v] = ++n;
         auto it = labels.find(v);
         const Label* label = it == labels.end() ? nullptr : it->second;

         _out->printf("M  V30 %d ", n);
         if (label == nullptr)
            _out->writeString("C");
         else
            _out->writeString(LabelText::spell(label->superatom));
         Vec2d pos = writtenPos(skel, v, label, scale);
         _out->printf(" %lf %lf 0 0", pos.x, pos.y);

         if (label != nullptr && label->superatom.atoms.size() == 1)
         {
            const Atom& a = label->superatom.atoms[0];
            // An R-group keeps its number where an atom keeps its charge;
            // Rb, Ru, Rh and the other elements spelt with an R keep theirs.
            if (a.charge != 0 && !(a.label[0] == 'R' && a.label[1] == 0))
               _out->printf(" CHG=%d", a.charge);
            if (a.isotope > 0)
               _out->printf(" MASS=%d", a.isotope);
         }
         _out->writeCR();
      }

      _out->writeStringCR("M  V30 END ATOM");
      _out->writeStringCR("M  V30 BEGIN BOND");
      int b = 0;
      for (auto ep = boost::edges(g); ep.first != ep.second; ++ep.first)
      {
         Edge e = *ep.first;
         BondType type = skel.getBondType(e);
         _out->printf("M  V30 %d %d %d %d%s\n", ++b, writtenOrder(type), numbers[skel.getBondBegin(e)],
                      numbers[skel.getBondEnd(e)], stereoField(type));
      }
      _out->writeStringCR("M  V30 END BOND");
      _out->writeStringCR("M  V30 END CTAB");
   }

   void MolfileSaver::_writeV30(const std::string& body)
   {
      // A line holds at most 80 characters: "M  V30 " and 72 of the body,
      // then "-" when the body goes on in the next line.
      const size_t chunk = 72;
      size_t i = 0;
      while (body.size() - i > chunk + 1)
      {
         _out->printf("M  V30 %s-\n", body.substr(i, chunk).c_str());
         i += chunk;
      }
      _out->printf("M  V30 %s\n", body.substr(i).c_str());
   }

   namespace
   {
      // One skeleton vertex as written in the expanding modes.
      struct Site
      {
         enum Kind
         {
            CARBON,
            ELEMENT,
            GROUP,
            QUERY,
            RGROUP
         };
         Kind kind = CARBON;
         Vertex vertex;
         const Label* label = nullptr;
         Vec2d pos;  // written coordinates
         LabelGroup group;
         std::vector<Edge> outside;     // in the order the group's attachments follow
         std::vector<int> atomNumbers;  // file number of each group atom
      };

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

      struct OutBond
      {
         int begin, end, order;
         const char* cfg;
         bool ring;
      };

      bool pseudoAtom(const std::string& symbol)
      {
         return symbol == "A" || symbol == "R#";
      }

      // Rewrites the aromatic bonds (order 4) as single and double bonds.
      // An atom may take a double bond when one more bond stays within its
      // element's valence (aromatic bonds counting 1, the label's
      // hydrogens counted): a pyridine N or a ring carbon can, a furan O, a
      // thiophene S, an N with three bonds or the N of an NH label cannot.
      // Query atoms may take one or not.  Each aromatic system gets a
      // maximum matching of its bonds between such atoms as its double
      // bonds; where none covers them all (a pyrrole N drawn without its
      // H, a ring of five carbons) the atoms left over are, by preference,
      // two-connected neutral N (read as NH), two-connected carbons (CH2),
      // and only then other atoms.  No atom exceeds the valence table, so
      // a toolkit reads the file without guessing hydrogens; a system
      // that has a Kekulé structure is the same aromatic system to it.
      void kekulize(std::vector<OutBond>& bonds, const std::vector<GroupAtom>& atoms)
      {
         int n = (int)atoms.size();
         std::vector<int> used(n, 0), aromatic(n, 0), degree(n, 0);
         for (const OutBond& b : bonds)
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
            const OutBond& b = bonds[i];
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
         for (OutBond& b : bonds)
            if (b.order == 4)
            {
               b.order = partner[b.begin] == b.end && b.begin != b.end ? 2 : 1;
               // Ring bonds: their double bonds have no cis/trans to mark.
               b.ring = true;
            }
      }

      int outsideOrder(BondType type)
      {
         return type == BT_DOUBLE ? 2 : type == BT_TRIPLE ? 3 : 1;
      }

      std::string groupAtomText(const GroupAtom& a, int number, const Vec2d& pos)
      {
         std::string line;
         ArrayOutput out(line);
         out.printf("%d %s %lf %lf 0 0", number, a.symbol.c_str(), pos.x, pos.y);
         if (a.charge != 0)
            out.printf(" CHG=%d", a.charge);
         if (a.isotope > 0)
            out.printf(" MASS=%d", a.isotope);
         if (a.symbol == "R#" && a.rgroup > 0)
            out.printf(" RGROUPS=(1 %d)", a.rgroup);
         return line;
      }

      // The group atom that takes skeleton bond `e`: the one the expansion
      // gave that outside bond, else the root (a site that is no group has
      // its one atom there).
      int attachmentOf(const Site& site, const Edge& e)
      {
         int k = site.group.root;
         for (size_t j = 0; j < site.outside.size(); j++)
            if (site.outside[j] == e)
               k = site.group.attachments[j];
         return k;
      }

      // The atom written at a site's own number: an expanded group's root,
      // else the site's one atom (an R-group's number is the label atom's
      // charge field).
      GroupAtom siteAtom(const Site& site)
      {
         GroupAtom a;
         switch (site.kind)
         {
         case Site::GROUP:
            return site.group.atoms[site.group.root];
         case Site::ELEMENT:
            a.symbol = LabelText::spell(site.label->superatom);
            a.charge = site.label->superatom.atoms[0].charge;
            a.isotope = site.label->superatom.atoms[0].isotope;
            break;
         case Site::RGROUP:
            a.symbol = "R#";
            a.rgroup = site.label->superatom.atoms[0].charge;
            break;
         case Site::QUERY:
            a.symbol = "A";
            break;
         case Site::CARBON:
            a.symbol = "C";
            break;
         }
         return a;
      }
   }

   void MolfileSaver::_writeExpandedCtab(bool sgroups)
   {
      const Skeleton& skel = _mol->getSkeleton();
      const Molecule::ChemMapping& labels = _mol->getMappedLabels();
      const SkeletonGraph& g = skel.getGraph();
      double scale = averageBondLength();

      std::vector<Site> sites;
      std::map<Vertex, int> siteOf;
      for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
      {
         Vertex v = *vp.first;
         Site site;
         site.vertex = v;
         auto it = labels.find(v);
         site.label = it == labels.end() ? nullptr : it->second;
         site.pos = writtenPos(skel, v, site.label, scale);
         siteOf[v] = (int)sites.size();
         sites.push_back(site);
      }

      double lengthSum = 0;
      int lengthCount = 0;
      for (auto ep = boost::edges(g); ep.first != ep.second; ++ep.first)
      {
         double d = Vec2d::distance(sites[siteOf[skel.getBondBegin(*ep.first)]].pos,
                                    sites[siteOf[skel.getBondEnd(*ep.first)]].pos);
         if (d > 0)
         {
            lengthSum += d;
            lengthCount++;
         }
      }
      double bondLength = lengthCount ? lengthSum / lengthCount : 1.0;
      // Where the neighbour of `v` across skeleton bond `e` is written.
      auto neighbourPos = [&](const Edge& e, Vertex v) -> const Vec2d& {
         Vertex other = skel.getBondBegin(e) == v ? skel.getBondEnd(e) : skel.getBondBegin(e);
         return sites[siteOf[other]].pos;
      };

      // What each labelled vertex becomes.
      for (Site& site : sites)
      {
         Vertex v = site.vertex;
         if (site.label == nullptr)
            continue;
         const Superatom& sa = site.label->superatom;
         const std::string text = LabelText::spell(sa);
         if (sa.atoms.size() == 1)
         {
            const Atom& a = sa.atoms[0];
            if (a.label[0] == 'R' && a.label[1] == 0)
            {
               site.kind = Site::RGROUP;
               continue;
            }
            if (Elements::isElement(text) && !Abbreviations::isAbbreviation(text))
            {
               site.kind = Site::ELEMENT;
               continue;
            }
         }
         // The outside bonds, the leftmost neighbour first.
         std::vector<std::pair<Edge, Vec2d>> around;
         for (auto op = boost::out_edges(v, g); op.first != op.second; ++op.first)
            around.push_back(std::make_pair(*op.first, neighbourPos(*op.first, v)));
         std::stable_sort(around.begin(), around.end(), [](const std::pair<Edge, Vec2d>& a,
                                                           const std::pair<Edge, Vec2d>& b) {
            return a.second.x < b.second.x || (a.second.x == b.second.x && a.second.y < b.second.y);
         });
         std::vector<Edge> edges;
         std::vector<int> orders;
         for (const auto& e : around)
         {
            edges.push_back(e.first);
            orders.push_back(outsideOrder(skel.getBondType(e.first)));
         }
         BondSide side = BS_UNKNOWN;
         if (around.size() == 1)
         {
            double dx = around[0].second.x - site.pos.x, dy = around[0].second.y - site.pos.y;
            if (std::abs(dx) >= 0.5 * std::abs(dy) && dx != 0)
               side = dx > 0 ? BS_RIGHT : BS_LEFT;
         }
         if (!CondensedFormula::expand(text, orders, side, site.group))
         {
            site.kind = Site::QUERY;
            continue;
         }
         // Read right to left, the label's root is at its right end: the
         // rightmost neighbour's bond goes there.
         if (site.group.reversed && edges.size() >= 2)
         {
            std::vector<Edge> rEdges(edges.rbegin(), edges.rend());
            std::vector<int> rOrders(orders.rbegin(), orders.rend());
            LabelGroup other;
            if (CondensedFormula::expand(text, rOrders, side, other) && other.reversed)
            {
               site.group = other;
               edges = rEdges;
            }
         }
         site.kind = Site::GROUP;
         site.outside = edges;
      }

      // An atom with more bonds than its element carries (an H with two
      // bonds, a carbon with five: recognition went wrong there) is written
      // as the any-atom query, like a label that cannot be expanded, so
      // that the file states no impossible chemistry; a label with such an
      // atom becomes one query atom.
      for (Site& site : sites)
      {
         Vertex v = site.vertex;
         if (site.kind != Site::CARBON && site.kind != Site::ELEMENT && site.kind != Site::GROUP)
            continue;
         std::vector<std::vector<int>> orders(site.kind == Site::GROUP ? site.group.atoms.size() : 1);
         for (auto op = boost::out_edges(v, g); op.first != op.second; ++op.first)
            orders[attachmentOf(site, *op.first)].push_back(writtenOrder(skel.getBondType(*op.first)));
         for (const GroupBond& b : site.group.bonds)
         {
            orders[b.begin].push_back(b.order);
            orders[b.end].push_back(b.order);
         }
         bool impossible = false;
         for (size_t k = 0; k < orders.size(); k++)
         {
            const GroupAtom atom = site.kind == Site::GROUP ? site.group.atoms[k] : siteAtom(site);
            // Aromatic bonds are written as single or double bonds, so
            // the atom must also fit with each of them single.
            std::vector<int> kekule = orders[k];
            std::replace(kekule.begin(), kekule.end(), 4, 1);
            impossible = impossible || Elements::exceedsValence(atom.symbol, atom.charge, orders[k]) ||
                         Elements::exceedsValence(atom.symbol, atom.charge, kekule);
         }
         if (impossible)
         {
            site.kind = Site::QUERY;
            site.group = LabelGroup();
            site.outside.clear();
         }
      }

      // Numbers: the skeleton's atoms first, in vertex order, then the
      // other atoms of each expanded label.
      int n = (int)sites.size();
      for (size_t i = 0; i < sites.size(); i++)
      {
         Site& site = sites[i];
         if (site.kind != Site::GROUP)
            continue;
         site.atomNumbers.assign(site.group.atoms.size(), 0);
         for (size_t k = 0; k < site.group.atoms.size(); k++)
            site.atomNumbers[k] = (int)k == site.group.root ? (int)i + 1 : ++n;
      }

      std::vector<OutBond> bonds;
      std::vector<std::vector<int>> xbonds(sites.size());
      for (auto ep = boost::edges(g); ep.first != ep.second; ++ep.first)
      {
         Edge e = *ep.first;
         int ends[2];
         Vertex vs[2] = {skel.getBondBegin(e), skel.getBondEnd(e)};
         for (int k = 0; k < 2; k++)
         {
            int si = siteOf[vs[k]];
            const Site& site = sites[si];
            ends[k] = si + 1;
            if (site.kind == Site::GROUP)
            {
               ends[k] = site.atomNumbers[attachmentOf(site, e)];
               xbonds[si].push_back((int)bonds.size() + 1);
            }
         }
         BondType type = skel.getBondType(e);
         bonds.push_back(OutBond{ends[0], ends[1], writtenOrder(type), stereoField(type), false});
      }
      // Atoms of expanded groups of more than one atom: double bonds there
      // have no drawn geometry.
      std::vector<bool> inGroup(n + 1, false);
      for (const Site& site : sites)
      {
         if (site.kind != Site::GROUP)
            continue;
         for (const GroupBond& b : site.group.bonds)
         {
            bool ring = false;
            for (const std::vector<int>& r : site.group.rings)
               ring = ring || (std::find(r.begin(), r.end(), b.begin) != r.end() &&
                               std::find(r.begin(), r.end(), b.end) != r.end());
            bonds.push_back(OutBond{site.atomNumbers[b.begin], site.atomNumbers[b.end], b.order, "", ring});
         }
         if (site.group.atoms.size() > 1)
            for (int number : site.atomNumbers)
               inGroup[number] = true;
      }
      // Every written atom by its file number (0 is unused).
      std::vector<GroupAtom> atoms(n + 1);
      for (size_t i = 0; i < sites.size(); i++)
      {
         const Site& site = sites[i];
         if (site.kind == Site::GROUP)
            for (size_t j = 0; j < site.group.atoms.size(); j++)
               atoms[site.atomNumbers[j]] = site.group.atoms[j];
         else
            atoms[i + 1] = siteAtom(site);
      }
      kekulize(bonds, atoms);

      std::vector<int> degree(n + 1, 0);
      for (const OutBond& b : bonds)
      {
         degree[b.begin]++;
         degree[b.end]++;
      }
      for (OutBond& b : bonds)
         if (b.order == 2 && !b.ring && (inGroup[b.begin] || inGroup[b.end]) && degree[b.begin] >= 2 &&
             degree[b.end] >= 2)
            b.cfg = " CFG=2";

      int sgroupCount = 0;
      if (sgroups)
         for (const Site& site : sites)
            sgroupCount += site.kind == Site::GROUP;

      _out->writeStringCR("M  V30 BEGIN CTAB");
      _out->printf("M  V30 COUNTS %d %d %d 0 0\n", n, (int)bonds.size(), sgroupCount);
      _out->writeStringCR("M  V30 BEGIN ATOM");
      std::vector<std::vector<Vec2d>> layouts(sites.size());
      for (size_t i = 0; i < sites.size(); i++)
      {
         const Site& site = sites[i];
         if (site.kind == Site::GROUP)
         {
            // Grow the label away from the skeleton bonds into it.
            Vec2d away(0, 0);
            for (const Edge& e : site.outside)
            {
               const Vec2d& p = neighbourPos(e, site.vertex);
               away.add(Vec2d(site.pos.x - p.x, site.pos.y - p.y));
            }
            if (away.x * away.x + away.y * away.y < 1e-18)
               away = Vec2d(site.group.reversed ? -1 : 1, 0);
            layouts[i] = GroupLayout::place(site.group, site.pos, away, bondLength);
         }
         _writeV30(groupAtomText(siteAtom(site), (int)i + 1, site.pos));
      }
      for (size_t i = 0; i < sites.size(); i++)
      {
         const Site& site = sites[i];
         if (site.kind != Site::GROUP)
            continue;
         for (size_t k = 0; k < site.group.atoms.size(); k++)
            if ((int)k != site.group.root)
               _writeV30(groupAtomText(site.group.atoms[k], site.atomNumbers[k], layouts[i][k]));
      }
      _out->writeStringCR("M  V30 END ATOM");
      _out->writeStringCR("M  V30 BEGIN BOND");
      for (size_t k = 0; k < bonds.size(); k++)
      {
         const OutBond& b = bonds[k];
         _out->printf("M  V30 %d %d %d %d%s\n", (int)k + 1, b.order, b.begin, b.end, b.cfg);
      }
      _out->writeStringCR("M  V30 END BOND");

      if (sgroupCount > 0)
      {
         _out->writeStringCR("M  V30 BEGIN SGROUP");
         int k = 0;
         for (size_t i = 0; i < sites.size(); i++)
         {
            const Site& site = sites[i];
            if (site.kind != Site::GROUP)
               continue;
            std::string line;
            ArrayOutput out(line);
            std::vector<int> members = site.atomNumbers;
            std::sort(members.begin(), members.end());
            out.printf("%d SUP 0 ATOMS=(%d", ++k, (int)members.size());
            for (int a : members)
               out.printf(" %d", a);
            out.writeString(")");
            if (!xbonds[i].empty())
            {
               out.printf(" XBONDS=(%d", (int)xbonds[i].size());
               for (int b : xbonds[i])
                  out.printf(" %d", b);
               out.writeString(")");
            }
            out.printf(" LABEL=%s", v30Value(LabelText::display(site.label->superatom)).c_str());
            _writeV30(line);
         }
         _out->writeStringCR("M  V30 END SGROUP");
      }
      _out->writeStringCR("M  V30 END CTAB");
   }
}
