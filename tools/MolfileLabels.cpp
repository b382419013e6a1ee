/*
 * MolfileLabels.cpp — rewrites text-mode molfiles in another label mode.
 *
 *   molfile_labels MODE IN.mol [OUT.mol]         one file (OUT defaults to stdout)
 *   molfile_labels MODE -O DIR IN.mol...         DIR/NAME.mol for each input
 *   molfile_labels --table                       the built-in abbreviations
 *                                                and whole labels, NAME SMILES
 *
 * MODE is text, expand or sgroups.  The input is a V3000 molfile as zelka's
 * text mode writes it: each atom symbol is an element or the whole text of a
 * label ("CH3", "H3CO", "CH3O\S1-"), with CHG= and MASS= on single atoms.
 * The file is read back into a Molecule (one vertex per atom, at its
 * coordinates; one label per atom that is not a plain carbon) and written by
 * the library's own molfile writer in MODE, so a folder of ideal or
 * recognized molfiles exercises the label expansion on real label texts.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/Exception.h"
#include "api/SessionManager.h"
#include "io/Output.h"
#include "chem/Abbreviations.h"
#include "chem/LabelText.h"
#include "chem/Molecule.h"
#include "molfile/LabelMode.h"
#include "molfile/MolfileSaver.h"

using namespace zelka;

namespace
{
   // V3000 lines with their "-" continuations joined, without "M  V30 ".
   std::vector<std::string> v30Bodies(std::istream& in)
   {
      std::vector<std::string> bodies;
      std::string pending;
      for (std::string line; std::getline(in, line);)
      {
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         if (line.compare(0, 7, "M  V30 ") != 0)
            continue;
         std::string body = line.substr(7);
         if (!body.empty() && body.back() == '-')
         {
            pending += body.substr(0, body.size() - 1);
            continue;
         }
         bodies.push_back(pending + body);
         pending.clear();
      }
      return bodies;
   }

   std::map<std::string, std::string> properties(std::istringstream& fields)
   {
      std::map<std::string, std::string> props;
      for (std::string f; fields >> f;)
      {
         size_t eq = f.find('=');
         if (eq != std::string::npos)
            props[f.substr(0, eq)] = f.substr(eq + 1);
      }
      return props;
   }

   // Reads the molfile into `mol`; false with a message when it is not one.
   bool readMolfile(const std::string& path, Molecule& mol, std::string& error)
   {
      std::ifstream in(path);
      if (!in)
      {
         error = "cannot open " + path;
         return false;
      }
      std::vector<std::string> bodies = v30Bodies(in);
      std::map<std::string, Vertex> vertices;
      std::vector<std::pair<Vertex, Atom>> single;
      std::vector<std::pair<Vertex, std::string>> groups;
      Skeleton& skel = mol.getSkeleton();
      enum
      {
         NONE,
         ATOMS,
         BONDS
      } block = NONE;
      for (const std::string& body : bodies)
      {
         if (body.compare(0, 10, "BEGIN ATOM") == 0)
            block = ATOMS;
         else if (body.compare(0, 10, "BEGIN BOND") == 0)
            block = BONDS;
         else if (body.compare(0, 4, "END ") == 0 || body.compare(0, 5, "BEGIN") == 0)
            block = NONE;
         else if (block == ATOMS)
         {
            std::istringstream fields(body);
            std::string index, symbol;
            double x, y, z;
            int map;
            if (!(fields >> index >> symbol >> x >> y >> z >> map))
            {
               error = "bad atom line: " + body;
               return false;
            }
            std::map<std::string, std::string> props = properties(fields);
            Vertex v = skel.addVertex(Vec2d(x, -y));
            vertices[index] = v;
            int charge = atoi(props["CHG"].c_str()), mass = atoi(props["MASS"].c_str());
            if (symbol == "C" && charge == 0 && mass == 0)
               continue;
            Superatom sa = LabelText::parse(symbol);
            if (sa.atoms.size() == 1 && LabelText::spell(sa) == symbol)
            {
               // A primed R spells its number itself (R\S1'): no CHG.
               if (sa.atoms[0].primes == 0)
                  sa.atoms[0].charge = charge;
               sa.atoms[0].isotope = mass;
               single.push_back(std::make_pair(v, sa.atoms[0]));
            }
            else
               groups.push_back(std::make_pair(v, symbol));
         }
         else if (block == BONDS)
         {
            std::istringstream fields(body);
            std::string index, a, b;
            int type;
            if (!(fields >> index >> type >> a >> b) || !vertices.count(a) || !vertices.count(b))
            {
               error = "bad bond line: " + body;
               return false;
            }
            std::map<std::string, std::string> props = properties(fields);
            BondType t = (BondType)type;
            if (type == 1 && props["CFG"] == "1")
               t = BT_SINGLE_UP;
            else if (type == 1 && props["CFG"] == "3")
               t = BT_SINGLE_DOWN;
            skel.addBond(vertices[a], vertices[b], t);
         }
      }
      // The labels stand at their vertices (a second baseline says so), so
      // the coordinates come back as they were read.
      for (const auto& s : single)
      {
         mol.getLabels().push_back(Label());
         mol.getLabels().back().superatom.atoms.assign(1, s.second);
      }
      for (const auto& gr : groups)
      {
         mol.getLabels().push_back(Label());
         mol.getLabels().back().superatom = LabelText::parse(gr.second);
      }
      size_t k = 0;
      for (const auto& s : single)
         mol.getMappedLabels()[s.first] = &mol.getLabels()[k++];
      for (const auto& gr : groups)
         mol.getMappedLabels()[gr.first] = &mol.getLabels()[k++];
      for (Label& l : mol.getLabels())
         l.secondBaseline = 0;
      // The coordinates are in bond lengths already.
      mol.setBondLength(1.0);
      return true;
   }

   bool convert(const std::string& in, const std::string& out, LabelMode mode)
   {
      Molecule mol;
      std::string error;
      if (!readMolfile(in, mol, error))
      {
         fprintf(stderr, "molfile_labels: %s: %s\n", in.c_str(), error.c_str());
         return false;
      }
      try
      {
         if (out.empty())
         {
            std::string text;
            ArrayOutput o(text);
            MolfileSaver(o, mode).saveMolecule(mol);
            fputs(text.c_str(), stdout);
         }
         else
         {
            FileOutput o("%s", out.c_str());
            MolfileSaver(o, mode).saveMolecule(mol);
            o.close();
         }
      }
      catch (const Exception& e)
      {
         fprintf(stderr, "molfile_labels: %s: %s\n", in.c_str(), e.what());
         return false;
      }
      return true;
   }

   std::string baseName(const std::string& path)
   {
      size_t slash = path.find_last_of('/');
      return slash == std::string::npos ? path : path.substr(slash + 1);
   }
}

int main(int argc, char** argv)
{
   if (argc == 2 && strcmp(argv[1], "--table") == 0)
   {
      for (const auto& entry : Abbreviations::table())
         printf("%s %s\n", entry.first.c_str(), entry.second.c_str());
      return 0;
   }
   if (argc < 3)
   {
      fprintf(stderr, "usage: molfile_labels MODE IN.mol [OUT.mol]\n"
                      "       molfile_labels MODE -O DIR IN.mol...\n"
                      "       molfile_labels --table\n"
                      "MODE: text, expand or sgroups\n");
      return 2;
   }
   LabelMode mode = LM_TEXT;
   try
   {
      mode = parseLabelMode(argv[1]);
   }
   catch (const Exception& e)
   {
      fprintf(stderr, "molfile_labels: %s\n", e.what());
      return 2;
   }
   // The writer needs no session, but building the skeleton of a file
   // that repeats a bond reports it through the session's log.
   uint64_t id = SessionManager::getInstance()->allocSID();
   SessionManager::getInstance()->setSID(id);

   int failed = 0;
   if (strcmp(argv[2], "-O") == 0)
   {
      if (argc < 4)
      {
         fprintf(stderr, "molfile_labels: -O needs a directory\n");
         return 2;
      }
      std::string dir = argv[3];
      if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
      {
         fprintf(stderr, "molfile_labels: cannot create %s\n", dir.c_str());
         return 1;
      }
      for (int i = 4; i < argc; i++)
         failed += !convert(argv[i], dir + "/" + baseName(argv[i]), mode);
   }
   else
      failed += !convert(argv[2], argc > 3 ? argv[3] : "", mode);
   SessionManager::getInstance()->releaseSID(id);
   return failed ? 1 : 0;
}
