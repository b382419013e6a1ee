/*
 * Font.h — glyph tables with nearest-glyph search.
 *
 * A Font is a list of glyphs, each a character with the SymbolFeatures of
 * its printed shape.  A symbol segment is recognised as the glyph whose
 * features are nearest to its own (weighted squared distance of the
 * Fourier descriptors, plus the holes' descriptors when the glyph counts
 * holes).  Three fonts are built in as constant tables; others are read
 * from a text file of descriptors or learnt from a picture of the alphabet.
 */
#ifndef ZELKA_OCR_FONT_H
#define ZELKA_OCR_FONT_H

#include <deque>
#include <string>
#include <vector>

#include "segmentation/Segment.h"

namespace zelka
{
   class Font
   {
   public:
      struct FontItem
      {
         char sym;
         SymbolFeatures features;
      };

      // Built-in fonts: 0 Arial, 1 Arial Bold, 2 serif.  Each holds 64
      // glyphs of 25 harmonics: A-Z (indices 0-25), a-z (26-51), 0-9
      // (52-61), a plus sign under 'p' (62) and a minus sign under 'm' (63);
      // holes are not compared.  Any other id throws LogicException
      // "Undefinded built in font specified: %d".
      explicit Font(int fontId);

      // Loads by the extension of `path` (case-sensitive): "font" is a text
      // file of descriptors (whose own harmonic count replaces `count`),
      // "png" a picture of the alphabet learnt with `count` harmonics.
      // Anything else throws LogicException "Unsupported font file format: %s".
      // A file that cannot be opened throws FileNotFoundException; a
      // malformed font file (a harmonic count outside 1-1000 included)
      // IOException; a picture that does not hold
      // exactly 64 black components LogicException.
      Font(const char* path, int count);

      // Best glyph among the candidate characters, in order; ties keep the
      // earlier candidate.  Characters without a glyph in this font are
      // compared with glyph 0, like every unmapped entry; code 255, which the
      // mapping does not cover, is skipped.  An empty candidate list gives
      // NUL and error 1e10.  Computes the segment's features with
      // getCount() harmonics when they are missing (the segment caches them).
      char findBest(const Segment* segment, const std::string& candidates, double* error = nullptr) const;
      // Best glyph among the indices from .. to-1, clipped to the glyphs
      // held; an empty range gives NUL and the largest double.
      char findBest(const SymbolFeatures& features, int from, int to, double* error = nullptr) const;
      char findBest(const Segment* segment, int from, int to, double* error = nullptr) const;

      // Height of the segment, at least as high as the mean height of the
      // list, that looks most like a capital letter; 0 when none qualifies.
      // The list must not be empty.
      int findCapitalHeight(std::deque<Segment*>& segments) const;

      int getCount() const { return _count; }

   private:
      friend struct FontTestAccess;

      double _compare(int index, const SymbolFeatures& features) const;
      static double _compareDescriptors(const std::vector<double>& glyph, const std::vector<double>& other);

      void _loadFromFile(const char* path);
      void _loadFromImage(const char* path);
      void _loadArial();
      void _loadArialBold();
      void _loadSerif();
      void _loadTable(const double (*table)[50]);
      void _addGlyph(char sym, const SymbolFeatures& features);

      std::vector<FontItem> _symbols;
      std::vector<int> _mapping;
      int _count;
   };
}

#endif
