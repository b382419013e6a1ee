/*
 * MolfileSaver.cpp — the V3000 connection table.
 *
 * Every skeleton vertex is an atom and every edge a bond, numbered from 1
 * in the graph's list order.  A vertex with a recognized label is written
 * with the label's text: one atom gives its symbol (with CHG= and MASS=
 * fields), several atoms are spelled out as one group text such as "CH3" or
 * "CH3O\S1-" with isotopes and charges as \S superscripts.  Labelled
 * vertices stand at their label's centre unless the label has two lines.
 */
#include "recognition/MolfileSaver.h"

#include <ctime>
#include <map>
#include <string>

#include "api/Exception.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "io/Output.h"
#include "ocr/Molecule.h"

namespace zelka
{
   namespace
   {
      std::string atomSymbol(const Atom& a)
      {
         std::string s;
         if (a.label[0])
         {
            s += a.label[0];
            if (a.label[1])
               s += a.label[1];
         }
         return s;
      }

      std::string groupText(const Superatom& sa)
      {
         if (sa.atoms.size() == 1)
            return atomSymbol(sa.atoms[0]);
         std::string text;
         ArrayOutput out(text);
         for (const Atom& a : sa.atoms)
         {
            if (a.isotope > 0)
               out.printf("\\S%d", a.isotope);
            out.writeString(atomSymbol(a));
            if (a.count > 1)
               out.printf("%d", a.count);
            bool rGroup = a.label[0] == 'R' && a.label[1] == 0;
            if (rGroup && a.charge != 0)
               out.printf("\\S%d", a.charge);
            else if (a.charge > 0)
               out.printf("\\S%d+", a.charge);
            else if (a.charge < 0)
               out.printf("\\S%d-", -a.charge);
         }
         return text;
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
}
