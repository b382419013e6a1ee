/*
 * Elements.h — what the chemistry code knows of the elements: their
 * symbols and how many bonds each may make.
 *
 *   isElement        a symbol of the periodic table
 *   labelCapacity    the bonds an atom takes while a label is read into
 *                    atoms (generous: S and P at their highest valence)
 *   exceedsValence   whether a written atom states impossible chemistry
 *   defaultValence   the smallest valence a written atom may have
 */
#ifndef ZELKA_CHEM_ELEMENTS_H
#define ZELKA_CHEM_ELEMENTS_H

#include <string>
#include <vector>

namespace zelka
{
   class Elements
   {
   public:
      // True for a symbol of the periodic table (H to Og).
      static bool isElement(const std::string& symbol);

      // The most bonds (hydrogens included) an atom of this element and
      // charge makes while a label is built; "R#" takes 1, the query "A"
      // 4 like a carbon, an element without an entry 4.
      static int labelCapacity(const std::string& symbol, int charge);
      // Elements whose valence grows in steps of two (S, P, Cl ...): left
      // over valence between two such atoms is no multiple bond.
      static bool isHypervalent(const std::string& symbol);

      // True when an atom of this element and charge, with bonds of these
      // molfile orders (1, 2, 3, and 4 for aromatic), has more bonds than
      // the element can carry: the drawing was misread (an H with two
      // bonds, a carbon with five).  Aromatic bonds count 1.5 and the sum
      // is rounded the way RDKit rounds it, so that what passes here reads
      // in RDKit.  Elements outside the table in Elements.cpp, "A" and "R#"
      // never exceed.
      static bool exceedsValence(const std::string& symbol, int charge, const std::vector<int>& bondOrders);
      // The smallest valence the same table gives the element with this
      // charge (4 for C, 3 for N, 4 for N+, 2 for S), or -1 for an element
      // or charge the table does not judge: whether an aromatic atom can
      // take a double bond in a Kekulé structure.
      static int defaultValence(const std::string& symbol, int charge);
   };
}

#endif
