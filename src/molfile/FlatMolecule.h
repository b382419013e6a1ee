/*
 * FlatMolecule.h — a molecule as a molfile states it: numbered atoms with
 * their fields, bonds between them, superatom S-groups.  Each label mode
 * flattens a recognized Molecule into one (FlatMolecule::of), and
 * MolfileSaver writes any of them the same way, so the modes differ only
 * in what they state, never in how it is written.
 */
#ifndef ZELKA_MOLFILE_FLAT_MOLECULE_H
#define ZELKA_MOLFILE_FLAT_MOLECULE_H

#include <string>
#include <vector>

#include "core/Vec2d.h"
#include "molfile/LabelMode.h"

namespace zelka
{
   class Molecule;

   struct FlatAtom
   {
      // An element, a label's spelling (text mode), "A" (any atom) or "R#".
      std::string symbol;
      // File units: pixels divided by the bond length, y pointing up.
      Vec2d pos;
      int charge = 0;   // CHG=, written when not 0
      int isotope = 0;  // MASS=, written when positive
      int rgroup = 0;   // RGROUPS=(1 n), written when positive
   };

   struct FlatBond
   {
      int begin = 0;  // atom indexes
      int end = 0;
      int order = 1;  // 1, 2, 3, or 4 for aromatic
      // CFG=: 1 a wedge up (from begin), 3 a hashed wedge down, 2 a double
      // bond whose cis/trans form was not drawn; 0 none.
      int cfg = 0;
   };

   // A superatom (SUP) S-group: the atoms of one expanded label, the bonds
   // that cross into it and the label's text as its name.
   struct FlatSgroup
   {
      std::vector<int> atoms;          // atom indexes, ascending
      std::vector<int> crossingBonds;  // bond indexes
      std::string label;
   };

   struct FlatMolecule
   {
      std::vector<FlatAtom> atoms;
      std::vector<FlatBond> bonds;
      std::vector<FlatSgroup> superatoms;
      // Repeat units (SRU S-groups, head to tail): the atoms of a label
      // between two bonds bracketed with a letter for its count ((CH2)n),
      // the two bonds that cross into it, the letter as the label.
      std::vector<FlatSgroup> repeats;
      // Atom lines are written whole however long, never continued: the
      // text mode has always written its label spellings so.
      bool wholeAtomLines = false;

      // Every skeleton vertex is an atom and every edge a bond, numbered in
      // the graph's list order, with coordinates divided by the molecule's
      // bond length (1 when it is not positive).  Text mode: a labelled
      // vertex is one atom spelling its label (LabelText::spell), standing
      // at the label's centre unless the label has two lines or is an
      // atom of a salt's text (Label::saltText).  Expand: a
      // label of several atoms becomes its atoms and bonds after the
      // skeleton's; a label that cannot be expanded, and any atom whose
      // bonds exceed its element, becomes the query "A"; aromatic systems
      // are written as Kekulé structures; a label between two bonds that
      // is one bracket with a letter for its count ((CH2)n) is its part
      // read once inside a repeat unit.  Sgroups: expand, plus one superatom S-group per
      // expanded label.
      static FlatMolecule of(const Molecule& mol, LabelMode mode);
   };
}

#endif
