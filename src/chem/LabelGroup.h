/*
 * LabelGroup.h — a label of several atoms (CH3, COOH, OMe, Ph) as the small
 * graph it stands for: what the abbreviation table holds, what a condensed
 * formula is read into, and what the expanding molfile modes write.
 */
#ifndef ZELKA_CHEM_LABEL_GROUP_H
#define ZELKA_CHEM_LABEL_GROUP_H

#include <string>
#include <vector>

namespace zelka
{
   // One atom of a group.  `symbol` is an element symbol, "R#" for an
   // R-group (number in `rgroup`, 0 when none was written) or "A", the
   // any-atom query that stands for a capital that is no element (the M of
   // a cut-off "OM").  `hydrogens` counts the H the label writes on the
   // atom (2 for the C of CH2OH); they are not written as atoms, but they
   // decide whether the atom can take a double bond in an aromatic ring.
   struct GroupAtom
   {
      std::string symbol;
      int charge = 0;
      int isotope = 0;
      int rgroup = 0;
      int hydrogens = 0;
   };

   // A bond between two atoms of the group, by index; order 1, 2 or 3 (4,
   // aromatic, only where the Kekulé assignment takes whole molecules).
   struct GroupBond
   {
      int begin = 0;
      int end = 0;
      int order = 1;
   };

   // `root` is the first atom of the reading, the label's attachment atom;
   // attachments[k] is the atom that takes the k-th bond reaching the label
   // from outside (in the order the caller gave the outside bonds;
   // attachments[0] is the root).  `rings` lists the atoms of each ring in
   // ring order (from abbreviations such as Ph), for laying them out.
   struct LabelGroup
   {
      std::vector<GroupAtom> atoms;
      std::vector<GroupBond> bonds;
      int root = 0;
      std::vector<int> attachments;
      std::vector<std::vector<int>> rings;
      // The label was read right to left (H3CO, HOOC, F3C, MeO).
      bool reversed = false;
   };
}

#endif
