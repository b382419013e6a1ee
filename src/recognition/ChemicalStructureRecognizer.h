/*
 * ChemicalStructureRecognizer.h — the driver that turns one picture into a
 * molecule by running every stage in a fixed order.
 */
#ifndef ZELKA_RECOGNITION_CHEMICAL_STRUCTURE_RECOGNIZER_H
#define ZELKA_RECOGNITION_CHEMICAL_STRUCTURE_RECOGNIZER_H

#include <boost/shared_ptr.hpp>

#include "image/Image.h"
#include "segmentation/Segment.h"

namespace zelka
{
   class Font;
   class Molecule;

   class ChemicalStructureRecognizer
   {
   public:
      ChemicalStructureRecognizer();
      ~ChemicalStructureRecognizer();

      ChemicalStructureRecognizer(const ChemicalStructureRecognizer&) = delete;
      ChemicalStructureRecognizer& operator=(const ChemicalStructureRecognizer&) = delete;

      // Copies the picture; recognition never modifies the caller's.
      void setImage(const Image& image);
      const Image& getImage() const { return _image; }

      // Runs the pipeline on the picture given to setImage and leaves the
      // result in `mol` (cleared first).  Every failure is rethrown as one
      // NoResultException quoting the inner error.  A picture without ink
      // is not a failure: `mol` stays empty.
      void recognize(Molecule& mol);
      void image2mol(const Image& image, Molecule& mol);

   private:
      void _processFilter();
      void _selectFont(const SegmentDeque& symbols);
      void _recognize(Molecule& mol);

      boost::shared_ptr<Font> _font;
      Image _image;
   };
}

#endif
