/*
 * ChemicalStructureRecognizer.cpp — the recognition driver.
 */
#include "recognition/ChemicalStructureRecognizer.h"

namespace zelka
{
   ChemicalStructureRecognizer::ChemicalStructureRecognizer()
   {
   }

   ChemicalStructureRecognizer::~ChemicalStructureRecognizer()
   {
   }

   void ChemicalStructureRecognizer::setImage(const Image& image)
   {
      _image.copy(image);
   }
}
