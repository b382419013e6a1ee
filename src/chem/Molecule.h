/*
 * Molecule.h — the result of a recognition: the skeleton graph plus the
 * labels (ocr/Label.h) and which vertex has which.
 */
#ifndef ZELKA_CHEM_MOLECULE_H
#define ZELKA_CHEM_MOLECULE_H

#include <deque>
#include <map>
#include <vector>

#include "chem/LabelGroup.h"
#include "core/Vec2d.h"
#include "ocr/Label.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class Molecule
   {
   public:
      typedef std::map<Vertex, Label*> ChemMapping;

      Molecule();
      ~Molecule();

      Molecule(const Molecule&) = delete;
      Molecule& operator=(const Molecule&) = delete;

      Skeleton& getSkeleton() { return _skeleton; }
      const Skeleton& getSkeleton() const { return _skeleton; }

      std::deque<Label>& getLabels() { return _labels; }
      const std::deque<Label>& getLabels() const { return _labels; }

      ChemMapping& getMappedLabels() { return _mappedLabels; }
      const ChemMapping& getMappedLabels() const { return _mappedLabels; }

      // The drawing's bond length in pixels as measured by this molecule's
      // own recognition: the molfile divides coordinates by it, so a saved
      // molecule never depends on what was recognized after it.  0 when
      // nothing was measured (the writer then keeps pixel coordinates).
      double getBondLength() const { return _bondLength; }
      void setBondLength(double length) { _bondLength = length; }

      // Empties the skeleton and the labels and forgets the bond length.
      void clear();

      // Attaches each label, in deque order, to the free bond end (a vertex
      // with one bond) nearest to it within 0.33 average bond lengths of its
      // rectangle; several such ends are joined into one new vertex at the
      // meeting point of their bond lines.  Labels without a near free end
      // stay unmapped.  With `throughVertices` (the standard profile) a
      // vertex of several bonds inside the label's rectangle (a ring corner
      // drawn into an O; of two bonds only where they make a corner, not
      // nearly folded or in line), or within 0.25 average bond lengths
      // when all its bonds end free (the point of an SO2's V), is the
      // label's too: its bonds move to the label's vertex, which then
      // stands at the label's centre.  Needs a current session only when
      // joining ends would repeat an existing bond (addBond then reads
      // "DebugSession").
      void mapLabels(bool throughVertices = false);
      // Every label no bond end took that is a molecule of its own (a salt,
      // water, an ion: LoneLabels::copies, judged by Label::asRead where the
      // reader dropped a bare hydrogen) and has no more glyphs than its
      // text has characters, and one more, becomes that many vertices
      // without bonds, each carrying a label of one copy: the label loses
      // its multiplier and each further copy is a new label a bond length
      // to the right.  An acid of several heavy atoms (LoneLabels::group)
      // becomes its atoms and bonds instead, each atom a label of its
      // element marked Label::saltText.  Returns the vertices added.
      int addLoneLabelFragments();
      // Bonds drawn across each other are a crossing, not an atom (lengths
      // in median bond lengths): a vertex of four single bonds that pair up
      // into two straight lines (within 15 degrees), one of them at most
      // 1.6 long, with no free end among its neighbours, becomes those two
      // bonds; two free single-bond ends facing
      // each other (within 15 degrees) across a gap of at most 0.6 through
      // which a bond passes, their line at most 1.6 long, become one bond.
      // Vertices within 0.33 of a label are left to it.  Returns the
      // crossings resolved.
      int resolveCrossings();
      // Marks as aromatic the bonds of the ring walked around each centre
      // (picture coordinates), starting at the vertex nearest to it.  An
      // empty list or a skeleton without vertices changes nothing.
      void aromatize(const std::vector<Vec2d>& centres);

   private:
      // The atoms and bonds of `copies` copies of `acid`, read from
      // `label`, which becomes the first copy's first atom.
      int addSaltAtoms(Label& label, const LabelGroup& acid, int copies);

      Skeleton _skeleton;
      ChemMapping _mappedLabels;
      std::deque<Label> _labels;
      double _bondLength = 0.0;
   };
}

#endif
