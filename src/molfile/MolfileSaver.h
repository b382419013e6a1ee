/*
 * MolfileSaver.h — writes a Molecule as MDL molfile V3000 text.
 */
#ifndef ZELKA_MOLFILE_MOLFILE_SAVER_H
#define ZELKA_MOLFILE_MOLFILE_SAVER_H

#include <string>

#include "molfile/FlatMolecule.h"
#include "molfile/LabelMode.h"

namespace zelka
{
   class Molecule;
   class Output;

   class MolfileSaver
   {
   public:
      // `mode` says how a label of several atoms is written
      // (molfile/LabelMode.h); in the text mode the label is one atom
      // spelling the group.
      explicit MolfileSaver(Output& out, LabelMode mode = LM_TEXT);
      // Header, connection table and "M  END"; every line ends in a line
      // feed.  Coordinates are divided by the molecule's bond length
      // (Molecule::getBondLength; 1.0 when it is not positive) with y
      // flipped upwards.  Needs no session.
      void saveMolecule(const Molecule& mol);
      // The same for a molecule already flattened (FlatMolecule::of).
      void saveFlat(const FlatMolecule& flat);
      // The header's comment line (its third line; empty by default).  Cut
      // at 80 characters and at the first line break, as the format allows
      // one line.
      void setComment(const std::string& comment);

   private:
      void _writeHeader();
      void _writeCtab(const FlatMolecule& flat);
      // One "M  V30 " line, continued with "-" past 80 characters.
      void _writeV30(const std::string& body);

      Output* _out;
      LabelMode _mode;
      std::string _comment;
   };
}

#endif
