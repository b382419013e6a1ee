/*
 * Molecule.cpp — the molecule record's life cycle.  Label mapping and
 * aromatic rings live in their own file.
 */
#include "chem/Molecule.h"

namespace zelka
{
   Molecule::Molecule()
   {
   }

   Molecule::~Molecule()
   {
      clear();
   }

   void Molecule::clear()
   {
      _mappedLabels.clear();
      _labels.clear();
      _skeleton.clear();
      _bondLength = 0.0;
   }
}
