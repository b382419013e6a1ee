/*
 * MolfileSaver.h — writes a Molecule as MDL molfile V3000 text.
 */
#ifndef ZELKA_RECOGNITION_MOLFILE_SAVER_H
#define ZELKA_RECOGNITION_MOLFILE_SAVER_H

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
      // (1.0 when it is not set) with y flipped upwards.
      void saveMolecule(const Molecule& mol);

   private:
      void _writeHeader();
      void _writeCtab();

      const Molecule* _mol;
      Output* _out;
   };
}

#endif
