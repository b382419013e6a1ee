/*
 * MolfileSaver.cpp — the V3000 text of a flattened molecule.
 *
 * Whatever the label mode, the molecule is first flattened into numbered
 * atoms, bonds and S-groups (molfile/FlatMolecule.h) and then written here
 * in one pass: the modes differ in what the file states, never in how.
 */
#include "molfile/MolfileSaver.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "io/Output.h"

namespace zelka
{
   namespace
   {
      // A V3000 value, quoted when it holds anything but letters, digits
      // and signs.
      std::string v30Value(const std::string& text)
      {
         // A value ending in '-' would read as a line continued ("L-",
         // "CH3O-"): quoted, it reads as written.
         bool plain = !text.empty() && text.back() != '-';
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

   MolfileSaver::MolfileSaver(Output& out, LabelMode mode) : _out(&out), _mode(mode)
   {
   }

   void MolfileSaver::setComment(const std::string& comment)
   {
      _comment = comment.substr(0, std::min(comment.find_first_of("\r\n"), (size_t)80));
   }

   void MolfileSaver::saveMolecule(const Molecule& mol)
   {
      saveFlat(FlatMolecule::of(mol, _mode));
   }

   void MolfileSaver::saveFlat(const FlatMolecule& flat)
   {
      _writeHeader();
      _writeCtab(flat);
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
      _out->writeStringCR(_comment.c_str());
      _out->printf("%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d V3000\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
   }

   void MolfileSaver::_writeCtab(const FlatMolecule& flat)
   {
      _out->writeStringCR("M  V30 BEGIN CTAB");
      _out->printf("M  V30 COUNTS %d %d %d 0 0\n", (int)flat.atoms.size(), (int)flat.bonds.size(),
                   (int)(flat.superatoms.size() + flat.repeats.size()));

      _out->writeStringCR("M  V30 BEGIN ATOM");
      for (size_t i = 0; i < flat.atoms.size(); i++)
      {
         const FlatAtom& a = flat.atoms[i];
         std::string body;
         ArrayOutput line(body);
         line.printf("%d ", (int)i + 1);
         line.writeString(a.symbol);
         line.printf(" %lf %lf 0 0", a.pos.x, a.pos.y);
         if (a.charge != 0)
            line.printf(" CHG=%d", a.charge);
         if (a.isotope > 0)
            line.printf(" MASS=%d", a.isotope);
         if (a.rgroup > 0)
            line.printf(" RGROUPS=(1 %d)", a.rgroup);
         if (flat.wholeAtomLines)
         {
            _out->writeString("M  V30 ");
            _out->writeString(body);
            _out->writeCR();
         }
         else
            _writeV30(body);
      }
      _out->writeStringCR("M  V30 END ATOM");

      _out->writeStringCR("M  V30 BEGIN BOND");
      for (size_t k = 0; k < flat.bonds.size(); k++)
      {
         const FlatBond& b = flat.bonds[k];
         _out->printf("M  V30 %d %d %d %d", (int)k + 1, b.order, b.begin + 1, b.end + 1);
         if (b.cfg != 0)
            _out->printf(" CFG=%d", b.cfg);
         _out->writeCR();
      }
      _out->writeStringCR("M  V30 END BOND");

      if (!flat.superatoms.empty() || !flat.repeats.empty())
      {
         _out->writeStringCR("M  V30 BEGIN SGROUP");
         for (size_t k = 0; k < flat.superatoms.size() + flat.repeats.size(); k++)
         {
            const bool repeat = k >= flat.superatoms.size();
            const FlatSgroup& s = repeat ? flat.repeats[k - flat.superatoms.size()] : flat.superatoms[k];
            std::string body;
            ArrayOutput line(body);
            line.printf("%d %s 0 ATOMS=(%d", (int)k + 1, repeat ? "SRU" : "SUP", (int)s.atoms.size());
            for (int a : s.atoms)
               line.printf(" %d", a + 1);
            line.writeString(")");
            if (!s.crossingBonds.empty())
            {
               line.printf(" XBONDS=(%d", (int)s.crossingBonds.size());
               for (int b : s.crossingBonds)
                  line.printf(" %d", b + 1);
               line.writeString(")");
            }
            line.printf(" LABEL=%s", v30Value(s.label).c_str());
            if (repeat)
               line.writeString(" CONNECT=HT");
            _writeV30(body);
         }
         _out->writeStringCR("M  V30 END SGROUP");
      }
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
}
