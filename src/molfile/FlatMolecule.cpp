/*
 * FlatMolecule.cpp — flattening a recognized molecule for each label mode.
 *
 * Every skeleton vertex is an atom and every edge a bond, numbered in the
 * graph's list order.  Labelled vertices stand at their label's centre
 * unless the label has two lines or is an atom of a salt's text.
 *
 * The text mode writes a labelled vertex as the label's text: one atom
 * gives its symbol (with its charge and isotope), several atoms are spelled
 * out as one group text such as "CH3" or "CH3O\S1-".
 *
 * With the label mode "expand" or "sgroups" a label of several atoms (or an
 * abbreviation such as Me or Ph) is its real atoms and bonds instead
 * (chem/CondensedFormula.h): the vertex becomes the label's attachment
 * atom, at the same place and number, and the label's other atoms and bonds
 * follow after the skeleton's, so the skeleton keeps its numbering.
 * "sgroups" adds one superatom S-group per expanded label with the label
 * text as its name and the skeleton bonds into it as its crossing bonds.  A
 * label that cannot be expanded becomes the any-atom query "A", an R-group
 * "R#" (a primed one, R' or R1'', is a one-atom group named by its text,
 * so that "sgroups" keeps the prime).  So does, in these two modes, every
 * atom whose bonds exceed what its element can carry (Elements::exceedsValence): an H with two bonds or
 * a carbon with five comes from a misread drawing, and the query marks the
 * atom unknown instead of stating impossible chemistry that toolkits refuse
 * to read.  These two modes also write every aromatic system as a Kekulé
 * structure (chem/Kekule.h), so that no toolkit has to guess where a drawn
 * ring's hydrogens are: a five-ring whose N has no H drawn reads as a
 * pyrrole.
 */
#include "molfile/FlatMolecule.h"

#include <cctype>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "chem/Abbreviations.h"
#include "chem/CondensedFormula.h"
#include "chem/Elements.h"
#include "chem/GroupLayout.h"
#include "chem/Kekule.h"
#include "chem/LabelGroup.h"
#include "chem/LabelText.h"
#include "chem/Molecule.h"

namespace zelka
{
   namespace
   {
      // Pixels per file unit: the molecule's bond length.  An unmeasured,
      // zero or meaningless one would turn every coordinate into inf or
      // NaN; the pixel coordinates are the sound fallback.
      double fileScale(const Molecule& mol)
      {
         double scale = mol.getBondLength();
         if (!(scale > 0) || scale != scale)
            scale = 1.0;
         return scale;
      }

      // The bond order field of the molfile: wedges are single bonds,
      // aromatic bonds 4.
      int writtenOrder(BondType type)
      {
         return (type == BT_SINGLE_UP || type == BT_SINGLE_DOWN || type == BT_SINGLE_EITHER) ? 1 : (int)type;
      }

      // The bond's CFG field: a wedge up is 1, a hashed wedge down 3, a wavy
      // line 2.
      int stereoField(BondType type)
      {
         return type == BT_SINGLE_UP ? 1 : type == BT_SINGLE_DOWN ? 3 : type == BT_SINGLE_EITHER ? 2 : 0;
      }

      // Where a vertex is written, in file units: a labelled vertex stands
      // at its label's centre unless the label has two lines or is one atom
      // of a salt's text (its atoms share the text); y points up.
      Vec2d writtenPos(const Skeleton& skel, Vertex v, const Label* label, double scale)
      {
         double x, y;
         if (label != nullptr && label->secondBaseline == -1 && !label->saltText)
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

      bool isRGroup(const Atom& a)
      {
         return a.label[0] == 'R' && a.label[1] == 0;
      }

      const Label* labelOf(const Molecule& mol, Vertex v)
      {
         auto it = mol.getMappedLabels().find(v);
         return it == mol.getMappedLabels().end() ? nullptr : it->second;
      }

      FlatMolecule textMode(const Molecule& mol)
      {
         const Skeleton& skel = mol.getSkeleton();
         const SkeletonGraph& g = skel.getGraph();
         double scale = fileScale(mol);
         FlatMolecule flat;
         flat.wholeAtomLines = true;
         std::map<Vertex, int> index;
         for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
         {
            Vertex v = *vp.first;
            index[v] = (int)flat.atoms.size();
            const Label* label = labelOf(mol, v);
            FlatAtom a;
            a.symbol = label == nullptr ? "C" : LabelText::spell(label->superatom);
            a.pos = writtenPos(skel, v, label, scale);
            if (label != nullptr && label->superatom.atoms.size() == 1)
            {
               const Atom& atom = label->superatom.atoms[0];
               // An R-group keeps its number where an atom keeps its
               // charge; Rb, Ru, Rh and the other elements spelt with an R
               // keep theirs.
               if (!isRGroup(atom))
                  a.charge = atom.charge;
               a.isotope = atom.isotope;
            }
            flat.atoms.push_back(a);
         }
         for (auto ep = boost::edges(g); ep.first != ep.second; ++ep.first)
         {
            FlatBond b;
            BondType type = skel.getBondType(*ep.first);
            b.begin = index[skel.getBondBegin(*ep.first)];
            b.end = index[skel.getBondEnd(*ep.first)];
            b.order = writtenOrder(type);
            b.cfg = stereoField(type);
            flat.bonds.push_back(b);
         }
         return flat;
      }

      // The letter that counts a label's repeats when the label is one
      // bracketed part with it ("(CH2)n"), or NUL.
      char repeatLetter(const Superatom& sa)
      {
         const std::vector<Atom>& atoms = sa.atoms;
         if (atoms.size() < 3 || atoms.front().label[0] != '(' || atoms.back().label[0] != ')' ||
             !std::islower((unsigned char)atoms.back().label[1]))
            return 0;
         int depth = 0;
         for (std::size_t i = 0; i + 1 < atoms.size(); i++)
         {
            depth += atoms[i].label[0] == '(' ? 1 : atoms[i].label[0] == ')' ? -1 : 0;
            if (depth == 0)
               return 0;
         }
         return atoms.back().label[1];
      }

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
         std::vector<Edge> outside;  // in the order the group's attachments follow
         std::vector<int> atoms;     // atom index of each group atom
      };

      struct SiteBond
      {
         GroupBond bond;  // between atom indexes
         int cfg;
         // A ring bond of an abbreviation or an aromatic bond: a double
         // bond there has no cis/trans form to mark.
         bool ring;
      };

      int outsideOrder(BondType type)
      {
         return type == BT_DOUBLE ? 2 : type == BT_TRIPLE ? 3 : 1;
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

      FlatAtom flatAtom(const GroupAtom& a, const Vec2d& pos)
      {
         FlatAtom f;
         f.symbol = a.symbol;
         f.pos = pos;
         f.charge = a.charge;
         f.isotope = a.isotope;
         f.rgroup = a.symbol == "R#" ? a.rgroup : 0;
         return f;
      }

      FlatMolecule expandedMode(const Molecule& mol, bool sgroups)
      {
         const Skeleton& skel = mol.getSkeleton();
         const SkeletonGraph& g = skel.getGraph();
         double scale = fileScale(mol);

         std::vector<Site> sites;
         std::map<Vertex, int> siteOf;
         for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
         {
            Vertex v = *vp.first;
            Site site;
            site.vertex = v;
            site.label = labelOf(mol, v);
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
            // One atom with a count (the N3 of an azide) is a group: its
            // spelling as one atom would drop the count.
            const bool counted = sa.atoms.size() == 1 && sa.atoms[0].count > 1;
            const std::string text = counted ? LabelText::display(sa) : LabelText::spell(sa);
            if (sa.atoms.size() == 1 && !counted)
            {
               // A primed R (R', R1'') keeps its text as the name of a
               // one-atom group, like X: the R-group atom alone cannot.
               if (isRGroup(sa.atoms[0]) && sa.atoms[0].primes == 0)
               {
                  site.kind = Site::RGROUP;
                  continue;
               }
               // A bonded Ar is the aryl variable, written as a labelled
               // query atom like X.
               const bool aryl = text == "Ar" && boost::out_degree(v, g) > 0;
               if (Elements::isElement(text) && !Abbreviations::isAbbreviation(text) && !aryl)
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
         // bonds, a carbon with five: recognition went wrong there) is
         // written as the any-atom query, like a label that cannot be
         // expanded, so that the file states no impossible chemistry; a
         // label with such an atom becomes one query atom.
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

         // Atom indexes: the skeleton's atoms first, in vertex order, then
         // the other atoms of each expanded label.
         int n = (int)sites.size();
         for (size_t i = 0; i < sites.size(); i++)
         {
            Site& site = sites[i];
            if (site.kind != Site::GROUP)
               continue;
            site.atoms.assign(site.group.atoms.size(), 0);
            for (size_t k = 0; k < site.group.atoms.size(); k++)
               site.atoms[k] = (int)k == site.group.root ? (int)i : n++;
         }

         std::vector<SiteBond> bonds;
         std::vector<std::vector<int>> crossing(sites.size());
         for (auto ep = boost::edges(g); ep.first != ep.second; ++ep.first)
         {
            Edge e = *ep.first;
            int ends[2];
            Vertex vs[2] = {skel.getBondBegin(e), skel.getBondEnd(e)};
            for (int k = 0; k < 2; k++)
            {
               int si = siteOf[vs[k]];
               const Site& site = sites[si];
               ends[k] = si;
               if (site.kind == Site::GROUP)
               {
                  ends[k] = site.atoms[attachmentOf(site, e)];
                  crossing[si].push_back((int)bonds.size());
               }
            }
            BondType type = skel.getBondType(e);
            bonds.push_back(SiteBond{GroupBond{ends[0], ends[1], writtenOrder(type)}, stereoField(type), false});
         }
         // Atoms of expanded groups of more than one atom: double bonds
         // there have no drawn geometry.
         std::vector<bool> inGroup(n, false);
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
               bonds.push_back(SiteBond{GroupBond{site.atoms[b.begin], site.atoms[b.end], b.order}, 0, ring});
            }
            if (site.group.atoms.size() > 1)
               for (int a : site.atoms)
                  inGroup[a] = true;
         }
         // Every written atom by its index.
         std::vector<GroupAtom> atoms(n);
         for (size_t i = 0; i < sites.size(); i++)
         {
            const Site& site = sites[i];
            if (site.kind == Site::GROUP)
               for (size_t j = 0; j < site.group.atoms.size(); j++)
                  atoms[site.atoms[j]] = site.group.atoms[j];
            else
               atoms[i] = siteAtom(site);
         }

         std::vector<GroupBond> kekule;
         for (SiteBond& b : bonds)
         {
            kekule.push_back(b.bond);
            // Ring bonds: their double bonds have no cis/trans to mark.
            b.ring = b.ring || b.bond.order == 4;
         }
         Kekule::assign(atoms, kekule);
         for (size_t k = 0; k < bonds.size(); k++)
            bonds[k].bond.order = kekule[k].order;

         std::vector<int> degree(n, 0);
         for (const SiteBond& b : bonds)
         {
            degree[b.bond.begin]++;
            degree[b.bond.end]++;
         }
         for (SiteBond& b : bonds)
            if (b.bond.order == 2 && !b.ring && (inGroup[b.bond.begin] || inGroup[b.bond.end]) &&
                degree[b.bond.begin] >= 2 && degree[b.bond.end] >= 2)
               b.cfg = 2;

         FlatMolecule flat;
         flat.atoms.resize(n);
         for (size_t i = 0; i < sites.size(); i++)
         {
            const Site& site = sites[i];
            flat.atoms[i] = flatAtom(siteAtom(site), site.pos);
            if (site.kind != Site::GROUP)
               continue;
            // Grow the label away from the skeleton bonds into it.
            Vec2d away(0, 0);
            for (const Edge& e : site.outside)
            {
               const Vec2d& p = neighbourPos(e, site.vertex);
               away.add(Vec2d(site.pos.x - p.x, site.pos.y - p.y));
            }
            if (away.x * away.x + away.y * away.y < 1e-18)
               away = Vec2d(site.group.reversed ? -1 : 1, 0);
            std::vector<Vec2d> layout = GroupLayout::place(site.group, site.pos, away, bondLength);
            for (size_t k = 0; k < site.group.atoms.size(); k++)
               if ((int)k != site.group.root)
                  flat.atoms[site.atoms[k]] = flatAtom(site.group.atoms[k], layout[k]);
         }
         for (const SiteBond& b : bonds)
         {
            FlatBond f;
            f.begin = b.bond.begin;
            f.end = b.bond.end;
            f.order = b.bond.order;
            f.cfg = b.cfg;
            flat.bonds.push_back(f);
         }
         for (size_t i = 0; i < sites.size(); i++)
         {
            const Site& site = sites[i];
            // Head to tail: a unit with a bond on each side.
            const char letter = site.kind == Site::GROUP ? repeatLetter(site.label->superatom) : 0;
            if (letter == 0 || crossing[i].size() != 2)
               continue;
            FlatSgroup s;
            s.atoms = site.atoms;
            std::sort(s.atoms.begin(), s.atoms.end());
            s.crossingBonds = crossing[i];
            s.label = std::string(1, letter);
            flat.repeats.push_back(s);
         }
         if (sgroups)
            for (size_t i = 0; i < sites.size(); i++)
            {
               const Site& site = sites[i];
               if (site.kind != Site::GROUP)
                  continue;
               FlatSgroup s;
               s.atoms = site.atoms;
               std::sort(s.atoms.begin(), s.atoms.end());
               s.crossingBonds = crossing[i];
               s.label = LabelText::display(site.label->superatom);
               flat.superatoms.push_back(s);
            }
         return flat;
      }
   }

   FlatMolecule FlatMolecule::of(const Molecule& mol, LabelMode mode)
   {
      return mode == LM_TEXT ? textMode(mol) : expandedMode(mol, mode == LM_SGROUPS);
   }
}
