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
 * instead (recognition/LabelExpansion.h): the vertex becomes the label's
 * attachment atom, at the same place and number, and the label's other
 * atoms and bonds follow after the skeleton's, so the skeleton keeps its
 * numbering.  "sgroups" adds one superatom S-group (SUP) per expanded label
 * with the label text as its name and the skeleton bonds into it as its
 * crossing bonds.  A label that cannot be expanded becomes the any-atom
 * query "A", an R-group "R#".  So does, in these two modes, every atom
 * whose bonds exceed what its element can carry (LabelExpansion::
 * exceedsValence): an H with two bonds or a carbon with five comes from a
 * misread drawing, and the query marks the atom unknown instead of
 * stating impossible chemistry that toolkits refuse to read.
 */
#include "recognition/MolfileSaver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>
#include <string>

#include "api/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "io/Output.h"
#include "ocr/Molecule.h"
#include "recognition/LabelExpansion.h"

namespace zelka
{
   namespace
   {
      std::string groupText(const Superatom& sa)
      {
         return LabelExpansion::labelText(sa);
      }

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
         return name == nullptr ? LM_TEXT : LabelExpansion::parseMode(name);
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
            _out->writeString(groupText(label->superatom));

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
         _out->printf(" %lf %lf 0 0", x / scale, -y / scale);

         if (label != nullptr && label->superatom.atoms.size() == 1)
         {
            const Atom& a = label->superatom.atoms[0];
            if (a.charge != 0 && a.label[0] != 'R')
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
         int written = (type == BT_SINGLE_UP || type == BT_SINGLE_DOWN) ? 1 : (int)type;
         _out->printf("M  V30 %d %d %d %d", ++b, written, numbers[skel.getBondBegin(e)],
                      numbers[skel.getBondEnd(e)]);
         if (type == BT_SINGLE_UP)
            _out->writeString(" CFG=1\n");
         else if (type == BT_SINGLE_DOWN)
            _out->writeString(" CFG=3\n");
         else
            _out->writeCR();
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

      struct OutBond
      {
         int begin, end, order;
         const char* cfg;
         bool ring;
      };

      // The bond order field of the molfile: wedges are single bonds,
      // aromatic bonds 4.
      int writtenOrder(BondType type)
      {
         return (type == BT_SINGLE_UP || type == BT_SINGLE_DOWN) ? 1 : (int)type;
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
         double x, y;
         if (site.label != nullptr && site.label->secondBaseline == -1)
         {
            x = site.label->rect.x + site.label->rect.width / 2;
            y = site.label->rect.y + site.label->rect.height / 2;
         }
         else
         {
            Vec2d p = skel.getVertexPos(v);
            x = p.x;
            y = p.y;
         }
         site.pos = Vec2d(x / scale, -y / scale);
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

      // What each labelled vertex becomes.
      for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
      {
         Vertex v = *vp.first;
         Site& site = sites[siteOf[v]];
         if (site.label == nullptr)
            continue;
         const Superatom& sa = site.label->superatom;
         if (sa.atoms.size() == 1)
         {
            const Atom& a = sa.atoms[0];
            std::string symbol = LabelExpansion::labelText(sa);
            if (a.label[0] == 'R' && a.label[1] == 0)
            {
               site.kind = Site::RGROUP;
               continue;
            }
            if (LabelExpansion::isElement(symbol) && !LabelExpansion::isAbbreviation(symbol))
            {
               site.kind = Site::ELEMENT;
               continue;
            }
         }
         // The outside bonds, the leftmost neighbour first.
         std::vector<std::pair<Edge, Vec2d>> around;
         for (auto op = boost::out_edges(v, g); op.first != op.second; ++op.first)
         {
            Edge e = *op.first;
            Vertex other = skel.getBondBegin(e) == v ? skel.getBondEnd(e) : skel.getBondBegin(e);
            around.push_back(std::make_pair(e, sites[siteOf[other]].pos));
         }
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
         std::string text = LabelExpansion::labelText(sa);
         if (!LabelExpansion::expand(text, orders, side, site.group))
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
            if (LabelExpansion::expand(text, rOrders, side, other) && other.reversed)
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
      for (auto vp = boost::vertices(g); vp.first != vp.second; ++vp.first)
      {
         Vertex v = *vp.first;
         Site& site = sites[siteOf[v]];
         if (site.kind != Site::CARBON && site.kind != Site::ELEMENT && site.kind != Site::GROUP)
            continue;
         std::vector<std::vector<int>> orders(site.kind == Site::GROUP ? site.group.atoms.size() : 1);
         for (auto op = boost::out_edges(v, g); op.first != op.second; ++op.first)
         {
            int k = 0;
            for (size_t j = 0; j < site.outside.size(); j++)
               if (site.outside[j] == *op.first)
                  k = site.group.attachments[j];
            orders[k].push_back(writtenOrder(skel.getBondType(*op.first)));
         }
         for (const GroupBond& b : site.group.bonds)
         {
            orders[b.begin].push_back(b.order);
            orders[b.end].push_back(b.order);
         }
         bool impossible = false;
         for (size_t k = 0; k < orders.size(); k++)
         {
            std::string symbol = "C";
            int charge = 0;
            if (site.kind == Site::GROUP)
            {
               symbol = site.group.atoms[k].symbol;
               charge = site.group.atoms[k].charge;
            }
            else if (site.kind == Site::ELEMENT)
            {
               symbol = LabelExpansion::labelText(site.label->superatom);
               charge = site.label->superatom.atoms[0].charge;
            }
            impossible = impossible || LabelExpansion::exceedsValence(symbol, charge, orders[k]);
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
               for (size_t j = 0; j < site.outside.size(); j++)
                  if (site.outside[j] == e)
                     ends[k] = site.atomNumbers[site.group.attachments[j]];
               xbonds[si].push_back((int)bonds.size() + 1);
            }
         }
         BondType type = skel.getBondType(e);
         int written = writtenOrder(type);
         const char* cfg = type == BT_SINGLE_UP ? " CFG=1" : type == BT_SINGLE_DOWN ? " CFG=3" : "";
         bonds.push_back(OutBond{ends[0], ends[1], written, cfg, false});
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
         int number = (int)i + 1;
         std::string line;
         ArrayOutput out(line);
         switch (site.kind)
         {
         case Site::CARBON:
            out.printf("%d C %lf %lf 0 0", number, site.pos.x, site.pos.y);
            break;
         case Site::ELEMENT:
         {
            const Atom& a = site.label->superatom.atoms[0];
            out.printf("%d %s %lf %lf 0 0", number, LabelExpansion::labelText(site.label->superatom).c_str(),
                       site.pos.x, site.pos.y);
            if (a.charge != 0)
               out.printf(" CHG=%d", a.charge);
            if (a.isotope > 0)
               out.printf(" MASS=%d", a.isotope);
            break;
         }
         case Site::RGROUP:
         {
            GroupAtom r;
            r.symbol = "R#";
            r.rgroup = site.label->superatom.atoms[0].charge;
            line = groupAtomText(r, number, site.pos);
            break;
         }
         case Site::QUERY:
            out.printf("%d A %lf %lf 0 0", number, site.pos.x, site.pos.y);
            break;
         case Site::GROUP:
         {
            // Grow the label away from the skeleton bonds into it.
            Vec2d away(0, 0);
            for (const Edge& e : site.outside)
            {
               Vertex other = skel.getBondBegin(e) == site.vertex ? skel.getBondEnd(e) : skel.getBondBegin(e);
               const Vec2d& p = sites[siteOf[other]].pos;
               away.add(Vec2d(site.pos.x - p.x, site.pos.y - p.y));
            }
            if (away.x * away.x + away.y * away.y < 1e-18)
               away = Vec2d(site.group.reversed ? -1 : 1, 0);
            layouts[i] = LabelExpansion::layout(site.group, site.pos, away, bondLength);
            line = groupAtomText(site.group.atoms[site.group.root], number, site.pos);
            break;
         }
         }
         _writeV30(line);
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
            std::vector<int> atoms = site.atomNumbers;
            std::sort(atoms.begin(), atoms.end());
            out.printf("%d SUP 0 ATOMS=(%d", ++k, (int)atoms.size());
            for (int a : atoms)
               out.printf(" %d", a);
            out.writeString(")");
            if (!xbonds[i].empty())
            {
               out.printf(" XBONDS=(%d", (int)xbonds[i].size());
               for (int b : xbonds[i])
                  out.printf(" %d", b);
               out.writeString(")");
            }
            out.printf(" LABEL=%s", v30Value(LabelExpansion::displayText(site.label->superatom)).c_str());
            _writeV30(line);
         }
         _out->writeStringCR("M  V30 END SGROUP");
      }
      _out->writeStringCR("M  V30 END CTAB");
   }
}
