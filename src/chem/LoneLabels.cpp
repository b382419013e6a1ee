/*
 * LoneLabels.cpp — which unattached labels are fragments, and adding them
 * to the molecule.
 *
 * The label reader writes a leading number as the first atom's isotope, so
 * "2HCl" arrives as an H of mass 2: no salt has an isotope label, and a
 * small leading number there is the multiplier.
 */
#include "chem/LoneLabels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "chem/Abbreviations.h"
#include "chem/GroupLayout.h"
#include "chem/LabelText.h"
#include "chem/Molecule.h"

namespace zelka
{
   namespace
   {
      // More copies than this of one counter-ion is a misread number.
      const int MAX_COPIES = 4;

      std::string symbolOf(const Atom& a)
      {
         std::string s(1, a.label[0]);
         if (a.label[1])
            s += a.label[1];
         return s;
      }

      bool isHalogen(const std::string& s)
      {
         return s == "F" || s == "Cl" || s == "Br" || s == "I";
      }

      bool isMetalIon(const std::string& s)
      {
         static const char* const METALS[] = {"Li", "Na", "K", "Rb", "Cs", "Mg", "Ca", "Sr", "Ba", "Zn"};
         for (const char* m : METALS)
            if (s == m)
               return true;
         return false;
      }

      int countOf(const Atom& a)
      {
         return a.count > 0 ? a.count : 1;
      }

      // Acids written as their formula beside a drawing: each spelling as
      // the label reader displays it, and the acid's SMILES.  Their names
      // (TFA, MsOH, TsOH) are left out: beside a drawing they name the salt
      // form without saying how much acid it holds, and the structure files
      // drawn with them leave the acid out.
      struct Acid
      {
         const char* text;
         const char* smiles;
      };
      const Acid ACIDS[] = {
         {"H2SO4", "OS(=O)(=O)O"},
         {"HNO3", "O[N+](=O)[O-]"},
         {"H3PO4", "OP(=O)(O)O"},
         {"CH3SO3H", "CS(=O)(=O)O"},
         {"CF3SO3H", "OS(=O)(=O)C(F)(F)F"},
         {"CF3COOH", "OC(=O)C(F)(F)F"},
         {"CF3CO2H", "OC(=O)C(F)(F)F"},
         {"CH3COOH", "CC(=O)O"},
         {"CH3CO2H", "CC(=O)O"},
         {"HOOCCOOH", "OC(=O)C(=O)O"},
         {"HO2CCO2H", "OC(=O)C(=O)O"},
      };

      // The acids' groups, read once by the abbreviation table's SMILES
      // reader.
      const AbbreviationDictionary& acids()
      {
         static const AbbreviationDictionary table = [] {
            AbbreviationDictionary d;
            for (const Acid& a : ACIDS)
               d.add(a.text, a.smiles);
            return d;
         }();
         return table;
      }
   }

   const LabelGroup* LoneLabels::group(const Superatom& fragment)
   {
      if (fragment.atoms.size() < 2)
         return nullptr;
      for (const Atom& a : fragment.atoms)
         if (a.charge != 0 || a.isotope != 0 || a.label[0] == '?')
            return nullptr;
      return acids().find(LabelText::display(fragment));
   }

   int LoneLabels::copies(const Superatom& text, Superatom& fragment)
   {
      fragment = text;
      if (text.atoms.empty())
         return 0;
      int n = 1;
      Atom& first = fragment.atoms[0];
      if (first.isotope > 0)
      {
         if (first.isotope > MAX_COPIES)
            return 0;
         n = first.isotope;
         first.isotope = 0;
      }
      for (const Atom& a : fragment.atoms)
         if (a.label[0] == '?' || a.isotope != 0)
            return 0;
      if (group(fragment) != nullptr)
         return n;
      if (fragment.atoms.size() > 2)
         return 0;
      const std::vector<Atom>& atoms = fragment.atoms;
      if (atoms.size() == 1)
      {
         const std::string s = symbolOf(atoms[0]);
         const int charge = atoms[0].charge;
         if (countOf(atoms[0]) != 1)
            return 0;
         // A lone uncharged I is as often the compound number 1 written
         // under the drawing; an iodide shows its charge or its H.
         if (isHalogen(s) && (charge == -1 || (charge == 0 && s != "I")))
            return n;
         // A metal beside a drawing is its counter-ion, its charge read or
         // not (a small superscript plus is easily lost).
         if (isMetalIon(s) && charge >= 0 && charge <= 2)
            return n;
         return 0;
      }
      // Two atoms: HX, XH, H2O, OH2, each uncharged.
      const Atom *h = nullptr, *other = nullptr;
      for (const Atom& a : atoms)
      {
         if (a.charge != 0)
            return 0;
         if (symbolOf(a) == "H" && h == nullptr)
            h = &a;
         else
            other = &a;
      }
      if (h == nullptr || other == nullptr || countOf(*other) != 1)
         return 0;
      const std::string s = symbolOf(*other);
      if (isHalogen(s) && countOf(*h) == 1)
         return n;
      if (s == "O" && countOf(*h) == 2)
         return n;
      return 0;
   }

   int Molecule::addLoneLabelFragments()
   {
      std::unordered_set<const Label*> mapped;
      for (const auto& entry : _mappedLabels)
         mapped.insert(entry.second);
      int added = 0;
      // New labels go to the deque's end, which keeps every reference to
      // the labels before them: walk only the ones read from the picture.
      const std::size_t read = _labels.size();
      for (std::size_t i = 0; i < read; i++)
      {
         Label* label = &_labels[i];
         const bool attached = mapped.count(label) != 0;
         Superatom fragment;
         // Salt text is checked as it was read: "H2O" without its H is a
         // lone O, which no salt is.
         const Superatom& text = label->asRead.atoms.empty() ? label->superatom : label->asRead;
         const int n = attached ? 0 : LoneLabels::copies(text, fragment);
         // A label of more glyphs than its text has characters read only a
         // part of them (the I of "structure I:").
         if (n == 0 || label->symbols.size() > LabelText::display(text).size() + 1)
            continue;
         // Copies stand side by side a bond length apart, so that no two
         // atoms of the file share a place: each copy after the first is a
         // label of its own.  The multiplier is no part of the molecule.
         // Written as the bond-less reading (Cl of HCl, O of H2O): its
         // hydrogens are implied.
         if (!label->asRead.atoms.empty())
            fragment = label->superatom;
         label->superatom = fragment;
         if (const LabelGroup* acid = LoneLabels::group(fragment))
         {
            added += addSaltAtoms(*label, *acid, n);
            continue;
         }
         for (int k = 0; k < n; k++)
         {
            Label* copy = label;
            if (k > 0)
            {
               Label one = *label;
               one.rect.x += (int)(k * _bondLength);
               _labels.push_back(one);
               copy = &_labels.back();
            }
            const Vec2d centre(copy->rect.x + copy->rect.width / 2.0, copy->rect.y + copy->rect.height / 2.0);
            _mappedLabels[_skeleton.addVertex(centre)] = copy;
            added++;
         }
      }
      return added;
   }

   int Molecule::addSaltAtoms(Label& label, const LabelGroup& acid, int copies)
   {
      // The text's atoms laid out from its middle, each copy beside the one
      // before; each atom a label of its own element, keeping the text's
      // glyphs so that it is known where the atom was read.
      const double bond = _bondLength > 0 ? _bondLength : 1.0;
      std::vector<Vec2d> offsets = GroupLayout::place(acid, Vec2d(0, 0), Vec2d(1, 0), bond);
      double span = 0;
      for (const Vec2d& p : offsets)
         span = std::max(span, p.x);
      const Vec2d centre(label.rect.x + label.rect.width / 2.0, label.rect.y + label.rect.height / 2.0);
      const Label text = label;
      int added = 0;
      for (int k = 0; k < copies; k++)
      {
         std::vector<Vertex> vertices;
         for (std::size_t i = 0; i < acid.atoms.size(); i++)
         {
            const GroupAtom& g = acid.atoms[i];
            Label* atom = &label;
            if (k > 0 || i > 0)
            {
               _labels.push_back(text);
               atom = &_labels.back();
            }
            Atom a;
            a.label[0] = g.symbol[0];
            a.label[1] = g.symbol.size() > 1 ? g.symbol[1] : 0;
            a.charge = g.charge;
            atom->superatom.atoms.assign(1, a);
            atom->asRead.atoms.clear();
            atom->saltText = true;
            Vec2d p(centre.x + offsets[i].x + k * (span + bond), centre.y + offsets[i].y);
            const Vertex v = _skeleton.addVertex(p);
            _mappedLabels[v] = atom;
            vertices.push_back(v);
            added++;
         }
         for (const GroupBond& b : acid.bonds)
            _skeleton.addBond(vertices[b.begin], vertices[b.end],
                              b.order == 3 ? BT_TRIPLE : b.order == 2 ? BT_DOUBLE : BT_SINGLE);
      }
      return added;
   }
}
