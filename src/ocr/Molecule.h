/*
 * Molecule.h — the result of a recognition and the records that carry it.
 *
 *   Atom       one element entry of a label (CH3 holds C, and H with count 3)
 *   Superatom  the atoms read from one label, in reading order
 *   Label      one text label: its symbol segments, rectangle, baselines
 *   Molecule   the skeleton graph plus the labels and which vertex has which
 *
 * Labels hold non-owning Segment pointers; the pipeline owns the segments
 * and they are only valid during the recognition that made them.
 */
#ifndef ZELKA_OCR_MOLECULE_H
#define ZELKA_OCR_MOLECULE_H

#include <deque>
#include <map>
#include <vector>

#include "image/Vec2d.h"
#include "skeleton/Skeleton.h"

namespace zelka
{
   class Segment;

   struct Atom
   {
      // [0]: first letter, upper case, or '?' when unreadable; [1]: second
      // letter, lower case, or 0.
      char label[2] = {0, 0};
      int charge = 0;
      int isotope = 0;
      // The subscript (3 of CH3); 0 when there is none.
      int count = 0;
   };

   struct Superatom
   {
      std::vector<Atom> atoms;
   };

   struct Label
   {
      std::vector<Segment*> symbols;
      Rectangle rect;
      int baseline = 0;
      int secondBaseline = -1;
      int firstLineCount = -1;
      Superatom superatom;
   };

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

      void clear();

      // Attaches each label, in deque order, to the free bond end (a vertex
      // with one bond) nearest to it within 0.33 average bond lengths of its
      // rectangle; several such ends are joined into one new vertex at the
      // meeting point of their bond lines.  Labels without a near free end
      // stay unmapped.  Needs a current session only when joining ends
      // would repeat an existing bond (addBond then reads "DebugSession").
      void mapLabels();
      // Marks as aromatic the bonds of the ring walked around each centre
      // (picture coordinates), starting at the vertex nearest to it.  An
      // empty list or a skeleton without vertices changes nothing.
      void aromatize(const std::vector<Vec2d>& centres);

   private:
      Skeleton _skeleton;
      ChemMapping _mappedLabels;
      std::deque<Label> _labels;
   };
}

#endif
