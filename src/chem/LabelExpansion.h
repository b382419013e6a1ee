/*
 * LabelExpansion.h — turning a multi-atom label (CH3, COOH, H3CO, OMe, NO2,
 * Ph ...) into the atoms and bonds it stands for.
 *
 * The molfile writer has three ways of writing a label of several atoms:
 *   text     one atom whose symbol spells the whole group ("CH3O\S1-"); the
 *            default, readable by drawing programs but refused by toolkits;
 *   expand   the group's real atoms and bonds, bonded to the skeleton through
 *            the label's attachment atom;
 *   sgroups  the same atoms plus one superatom S-group per label, so that a
 *            drawing program still shows the abbreviation.
 * The session setting "LabelMode" (a string) chooses; "text" when missing.
 */
#ifndef ZELKA_RECOGNITION_LABEL_EXPANSION_H
#define ZELKA_RECOGNITION_LABEL_EXPANSION_H

#include <string>
#include <vector>

#include "core/Vec2d.h"
#include "chem/Molecule.h"

namespace zelka
{
   enum LabelMode
   {
      LM_TEXT,
      LM_EXPAND,
      LM_SGROUPS
   };

   // One atom of an expanded group.  `symbol` is an element symbol, "R#" for
   // an R-group (number in `rgroup`, 0 when none was written) or "A", the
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

   struct GroupBond
   {
      int begin = 0;
      int end = 0;
      int order = 1;
   };

   // A label as a small graph.  `root` is the first atom of the reading, the
   // label's attachment atom; attachments[k] is the atom that takes the k-th
   // bond reaching the label from outside (in the order the caller gave the
   // outside bonds; attachments[0] is the root).  `rings` lists the atoms of
   // each ring in ring order (from abbreviations such as Ph), for laying
   // them out.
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

   // Which side the bond into a one-bond label comes from, when known.
   enum BondSide
   {
      BS_UNKNOWN,
      BS_LEFT,
      BS_RIGHT
   };

   class LabelExpansion
   {
   public:
      // "text", "expand" or "sgroups"; LogicException "Invalid label mode
      // '%s' (expected text, expand or sgroups)" otherwise.
      static LabelMode parseMode(const char* name);
      static const char* modeName(LabelMode mode);

      // The label as the text mode writes it: one atom gives its symbol;
      // several are spelled with isotopes as "\S13" before a symbol, counts
      // above 1 after it and charges as "\S1-" / "\S2+" (R-group numbers as
      // "\S2").  An empty superatom gives "".
      static std::string labelText(const Superatom& superatom);
      // The same label for display (S-group names): superscripts written
      // plainly, "CH3O-", "13CH3", "NH4+".
      static std::string displayText(const Superatom& superatom);
      // Reads the text written by labelText back into atoms (for reading the
      // text mode's molfiles); each letter run that starts with a capital,
      // '?' or a lower-case letter opens an atom.  Text it cannot read gives
      // one atom '?'.
      static Superatom parseLabelText(const std::string& text);

      // True for a symbol of the periodic table (H to Og).
      static bool isElement(const std::string& symbol);
      // True when the text names a group of the abbreviation table (Me, Et,
      // Ph, tBu, Boc, Ts ...).
      static bool isAbbreviation(const std::string& text);

      // Expands label text (as labelText writes it, or an abbreviation) given
      // the orders of the bonds that reach it from outside (1, 2 or 3; the
      // first one goes to the root).  Several readings are tried: left to
      // right, and right to left when the text starts with H, when the bond
      // comes from the right or when the forward reading is impossible; the
      // one that leaves the least valence unexplained wins.  Returns false
      // when no reading fits (unknown text, '?', too many bonds), leaving
      // `group` empty.
      static bool expand(const std::string& text, const std::vector<int>& outsideOrders, BondSide side,
                         LabelGroup& group);

      // True when an atom of this element and charge, with bonds of these
      // molfile orders (1, 2, 3, and 4 for aromatic), has more bonds than
      // the element can carry: the drawing was misread (an H with two
      // bonds, a carbon with five).  Aromatic bonds count 1.5 and the sum
      // is rounded the way RDKit rounds it, so that what passes here reads
      // in RDKit.  Elements outside the table in LabelExpansion.cpp, "A"
      // and "R#" never exceed.
      static bool exceedsValence(const std::string& symbol, int charge, const std::vector<int>& bondOrders);
      // The smallest valence the same table gives the element with this
      // charge (4 for C, 3 for N, 4 for N+, 2 for S), or -1 for an element
      // or charge the table does not judge: whether an aromatic atom can
      // take a double bond in a Kekulé structure.
      static int defaultValence(const std::string& symbol, int charge);

      // Positions for the group's atoms: the root at `rootPos`, the others
      // `bondLength` apart, growing in the direction `away` (a unit vector
      // pointing from the skeleton into the label); rings as regular
      // polygons, branches fanned out, chains zig-zag.
      static std::vector<Vec2d> layout(const LabelGroup& group, const Vec2d& rootPos, const Vec2d& away,
                                       double bondLength);
   };
}

#endif
