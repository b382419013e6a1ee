/*
 * Kekule.h — aromatic bonds as single and double bonds, so that no toolkit
 * reading a written molecule has to guess where a drawn ring's hydrogens
 * are.
 */
#ifndef ZELKA_CHEM_KEKULE_H
#define ZELKA_CHEM_KEKULE_H

#include <vector>

#include "chem/LabelGroup.h"

namespace zelka
{
   class Kekule
   {
   public:
      // Rewrites the aromatic bonds (order 4) between `atoms` (indexed by
      // the bonds' ends) as single and double bonds; the other bonds stay.
      // An atom may take a double bond when one more bond stays within its
      // element's valence (Elements::defaultValence; aromatic bonds
      // counting 1, the label's hydrogens counted): a pyridine N or a ring
      // carbon can, a furan O, a thiophene S, an N with three bonds or the
      // N of an NH label cannot.  Query atoms ("A", "R#") may take one or
      // not.  Each aromatic system gets a maximum matching of its bonds
      // between such atoms as its double bonds; where none covers them all
      // (a pyrrole N drawn without its H, a ring of five carbons) the atoms
      // left over are, by preference, two-connected neutral N (read as NH),
      // two-connected carbons (CH2), and only then other atoms.  An
      // aromatic bond on no cycle of aromatic bonds takes a double bond only
      // between atoms the rings leave without one.  No atom exceeds the
      // valence table, so a toolkit reads the result without guessing
      // hydrogens; a system that has a Kekulé structure is the same
      // aromatic system to it.
      static void assign(const std::vector<GroupAtom>& atoms, std::vector<GroupBond>& bonds);
   };
}

#endif
