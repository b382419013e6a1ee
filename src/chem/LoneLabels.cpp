/*
 * LoneLabels.cpp — which unattached labels are fragments, and adding them
 * to the molecule.
 *
 * The label reader writes a leading number as the first atom's isotope, so
 * "2HCl" arrives as an H of mass 2: no salt has an isotope label, and a
 * small leading number there is the multiplier.
 */
#include "chem/LoneLabels.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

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
   }

   int LoneLabels::copies(const Superatom& text, Superatom& fragment)
   {
      fragment = text;
      if (text.atoms.empty() || text.atoms.size() > 2)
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
}
