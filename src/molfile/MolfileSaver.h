/*
 * MolfileSaver.h — writes a Molecule as MDL molfile V3000 text.
 */
#ifndef ZELKA_RECOGNITION_MOLFILE_SAVER_H
#define ZELKA_RECOGNITION_MOLFILE_SAVER_H

#include <string>

namespace zelka
{
   class Molecule;
   class Output;

   class MolfileSaver
   {
   public:
      explicit MolfileSaver(Output& out);
      // Header, connection table and "M  END"; every line ends in a line
      // feed.  Coordinates are scaled by the session's "AvgBondLength"
      // (1.0 when it is not set) with y flipped upwards.  The session's
      // "LabelMode" ("text" when missing, "expand" or "sgroups") says how a
      // label of several atoms is written (see molfile/LabelMode.h);
      // in the text mode the label is one atom spelling the group.
      void saveMolecule(const Molecule& mol);

   private:
      void _writeHeader();
      void _writeCtab();
      void _writeExpandedCtab(bool sgroups);
      // One "M  V30 " line, continued with "-" past 80 characters.
      void _writeV30(const std::string& body);

      const Molecule* _mol;
      Output* _out;
   };
}

#endif
