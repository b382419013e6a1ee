/*
 * ChemicalStructureRecognizer.h — the driver that turns one picture into a
 * molecule.
 */
#ifndef ZELKA_RECOGNITION_CHEMICAL_STRUCTURE_RECOGNIZER_H
#define ZELKA_RECOGNITION_CHEMICAL_STRUCTURE_RECOGNIZER_H

#include "image/Image.h"

namespace zelka
{
   class ChemicalStructureRecognizer
   {
   public:
      ChemicalStructureRecognizer();
      ~ChemicalStructureRecognizer();

      // Copies the picture; recognition never modifies the caller's.
      void setImage(const Image& image);
      const Image& getImage() const { return _image; }

   private:
      Image _image;
   };
}

#endif
