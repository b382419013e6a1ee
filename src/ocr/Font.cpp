/*
 * Font.cpp — glyph tables, their loaders, and nearest-glyph search.
 *
 * Matching is a nearest-neighbour search over the glyphs with the distance
 *    sqrt( sum_k 1.5 (a_k - a'_k)^2 + 0.5 (b_k - b'_k)^2  [+ the holes] )
 * between Zahn–Roskies Fourier descriptors (see FourierDescriptors.cpp).
 * A glyph with a hole count of -1 is compared on its outer contour only;
 * otherwise a segment must have exactly as many holes.
 *
 * Loaders: the three built-in fonts from constant tables (FontTables.h), a
 * text file of descriptors (harmonic count, then per glyph "c holes", the
 * outer descriptors and one line per hole), or a picture of the alphabet
 * whose 64 black components in raster order are A-Z, a-z, 0-9 with the dots
 * of i and j met just before their stems.
 */
#include "ocr/Font.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "core/Exception.h"
#include "io/ImageFiles.h"
#include "io/Scanner.h"
#include "ocr/FontTables.h"
#include "shape/FourierDescriptors.h"
#include "segmentation/Segmentator.h"

namespace zelka
{
   namespace
   {
      // Slots for character codes 0 to 254. Code 255 has none, so the file loader refuses it and
      // the candidate search skips it.
      const int MAPPING_SIZE = 255;
      const int BUILT_IN_HARMONICS = 25;
      const int IMAGE_FONT_COMPONENTS = 64;
      // Far more than any glyph outline can use; it bounds the work of every
      // later feature computation with this font.  At least one harmonic, so
      // that each hole costs text and a short file cannot declare millions.
      const int MAX_FILE_HARMONICS = 1000;
      // Starting bound for the searches over candidates and capitals. A hole mismatch scores the
      // largest double, far above this, so it can never win.
      const double NO_MATCH = 1e10;

      // Descriptors can only be compared when both sides have the same number of harmonics, so
      // callers pass the font's own _count. The features are initialised on the segment before
      // they are read from it.
      const SymbolFeatures& featuresOf(const Segment* segment, int count)
      {
         segment->initFeatures(count);
         return segment->getFeatures();
      }

      // The font text format read as with formatted input: every
      // whitespace directive skips any run of whitespace, newlines included.
      class FontTextReader
      {
      public:
         // Keeps a reference to the text and the bare path pointer, so both must outlive the
         // reader.
         FontTextReader(const std::string& text, const char* path)
            : _text(text), _pos(0), _path(path)
         {
         }

         // Skips trailing whitespace first, so that a newline at the end of the file is not taken
         // for the start of another glyph.
         bool atEnd()
         {
            _skipSpace();
            return _pos >= _text.size();
         }

         int readInt(const char* what)
         {
            _skipSpace();
            const char* begin = _text.c_str() + _pos;
            char* end = nullptr;
            errno = 0;
            long v = strtol(begin, &end, 10);
            // ERANGE catches what overflows a long. The explicit limits catch what fits a 64-bit
            // long but not an int, such as 3000000000, which the cast below would otherwise
            // change.
            if (end == begin || errno == ERANGE || v < std::numeric_limits<int>::min() ||
                v > std::numeric_limits<int>::max())
               _fail(what);
            _pos += end - begin;
            return (int)v;
         }

         double readDouble(const char* what)
         {
            _skipSpace();
            const char* begin = _text.c_str() + _pos;
            char* end = nullptr;
            double v = strtod(begin, &end);
            if (end == begin)
               _fail(what);
            _pos += end - begin;
            return v;
         }

         // Takes exactly one character after any whitespace, so a digit can be a glyph: in "0 1"
         // the glyph is '0' and the 1 is left for the hole count. Whitespace itself can never be a
         // glyph.
         char readChar(const char* what)
         {
            _skipSpace();
            if (_pos >= _text.size())
               _fail(what);
            return _text[_pos++];
         }

         [[noreturn]] void fail(const char* what) { _fail(what); }

      private:
         void _skipSpace()
         {
            while (_pos < _text.size() && isspace((unsigned char)_text[_pos]))
               _pos++;
         }

         [[noreturn]] void _fail(const char* what)
         {
            throw IOException("Malformed font file %s: %s", _path, what);
         }

         const std::string& _text;
         size_t _pos;
         const char* _path;
      };
   }

   Font::Font(int fontId) : _count(BUILT_IN_HARMONICS)
   {
      switch (fontId)
      {
      case 0:
         _loadArial();
         break;
      case 1:
         _loadArialBold();
         break;
      case 2:
         _loadSerif();
         break;
      default:
         throw LogicException("Undefinded built in font specified: %d", fontId);
      }
   }

   Font::Font(const char* path, int count) : _count(count)
   {
      // The extension is whatever follows the last dot, compared with case, so "PNG" is refused.
      // The count argument serves picture fonts; a .font file replaces it with its own.
      const char* dot = strrchr(path, '.');
      const std::string extension = dot ? dot + 1 : "";
      if (extension == "png")
         _loadFromImage(path);
      else if (extension == "font")
         _loadFromFile(path);
      else
         throw LogicException("Unsupported font file format: %s", path);
   }

   double Font::_compareDescriptors(const std::vector<double>& glyph, const std::vector<double>& other)
   {
      return FourierDescriptorsExtractor::weightedSquaredDistance(glyph, other);
   }

   // Adds up squared distances, the outline first and then each hole, and takes the root once at
   // the end: an outline at 4 and one hole at 5 give sqrt(9) = 3. Holes are paired by index, so
   // their order in both feature sets matters.
   double Font::_compare(int index, const SymbolFeatures& features) const
   {
      const SymbolFeatures& glyph = _symbols[index].features;
      double d = _compareDescriptors(glyph.descriptors, features.descriptors);
      const int holes = glyph.innerContoursCount;
      if (holes < 0)
         return sqrt(d);
      // Returning here also keeps the loop below within both innerContours lists.
      if (holes != features.innerContoursCount)
         return std::numeric_limits<double>::max();
      for (int j = 0; j < holes; j++)
         d += _compareDescriptors(glyph.innerContours[j], features.innerContours[j]);
      return sqrt(d);
   }

   // Looks only at the glyphs that the candidate characters map to. With no acceptable match it
   // returns 0 and reports NO_MATCH as the error.
   char Font::findBest(const Segment* segment, const std::string& candidates, double* error) const
   {
      const SymbolFeatures& features = featuresOf(segment, _count);
      double best = NO_MATCH;
      char result = 0;
      for (char c : candidates)
      {
         const unsigned char code = (unsigned char)c;
         // The second test matters for a font without glyphs: _mapping is then filled with 0 while
         // _symbols has no element 0.
         if (code >= _mapping.size() || _mapping[code] >= (int)_symbols.size())
            continue;
         const int index = _mapping[code];
         const double d = _compare(index, features);
         // The comparison is strict, so on a tie the earlier candidate stays.
         if (best > d)
         {
            result = _symbols[index].sym;
            best = d;
         }
      }
      if (error)
         *error = best;
      return result;
   }

   // Searches glyph positions from `from` up to but not including `to`, clamped to the glyphs
   // loaded. Positions follow load order; in a picture font 0-25 are A-Z, 26-51 a-z and 52-61 the
   // digits. An empty range returns 0 with the largest double as the error.
   char Font::findBest(const SymbolFeatures& features, int from, int to, double* error) const
   {
      if (from < 0)
         from = 0;
      if (to > (int)_symbols.size())
         to = (int)_symbols.size();
      // Equal to the score of a hole mismatch, so under the strict test below a mismatched glyph
      // is not chosen even when it is the only one in range.
      double best = std::numeric_limits<double>::max();
      char result = 0;
      for (int i = from; i < to; i++)
      {
         const double d = _compare(i, features);
         if (best > d)
         {
            result = _symbols[i].sym;
            best = d;
         }
      }
      if (error)
         *error = best;
      return result;
   }

   char Font::findBest(const Segment* segment, int from, int to, double* error) const
   {
      return findBest(featuresOf(segment, _count), from, to, error);
   }

   // Returns the height of the segment that looks most like a capital letter, leaving out segments
   // below the mean height. The result is 0 when there are no segments or none matches.
   int Font::findCapitalHeight(std::deque<Segment*>& segments) const
   {
      if (segments.empty())
         return 0;
      int sum = 0;
      for (const Segment* s : segments)
         sum += s->getHeight();
      // Integer division rounds down: heights 10 and 11 give a mean of 10, so both may still be
      // chosen.
      const int mean = sum / (int)segments.size();

      // Shared by all segments, so the closest match decides the result and not the tallest
      // segment.
      double best = NO_MATCH;
      int result = 0;
      for (Segment* s : segments)
      {
         s->initFeatures(_count);
         for (size_t i = 0; i < _symbols.size(); i++)
         {
            if (_symbols[i].sym < 'A' || _symbols[i].sym > 'Z')
               continue;
            const double d = _compare((int)i, s->getFeatures());
            // A segment that is too short must not lower `best` either, or it would shut out a
            // taller one with a slightly worse match.
            if (best > d && s->getHeight() >= mean)
            {
               result = s->getHeight();
               best = d;
            }
         }
      }
      return result;
   }

   // Appends the glyph and points its character at it. _mapping must already be sized and the code
   // must lie below MAPPING_SIZE. If a character comes twice, the mapping leads to the later
   // glyph, while the earlier one stays in _symbols and is still met by range searches.
   void Font::_addGlyph(char sym, const SymbolFeatures& features)
   {
      FontItem item;
      item.sym = sym;
      item.features = features;
      _symbols.push_back(item);
      _mapping[(unsigned char)sym] = (int)_symbols.size() - 1;
   }

   void Font::_loadFromFile(const char* path)
   {
      std::string text;
      {
         FileScanner scanner("%s", path);
         scanner.readAll(text);
      }
      FontTextReader in(text, path);

      _mapping.resize(MAPPING_SIZE, 0);
      // Replaces the count given to the constructor, so that segments are later described with as
      // many harmonics as the file's glyphs.
      _count = in.readInt("missing harmonic count");
      if (_count < 0)
         in.fail("negative harmonic count");
      if (_count == 0 || _count > MAX_FILE_HARMONICS)
         in.fail("harmonic count outside 1-1000");
      // Each harmonic has two coefficients, so 25 harmonics mean 50 numbers for the outline and 50
      // more for each hole.
      const int values = 2 * _count;

      while (!in.atEnd())
      {
         const char sym = in.readChar("missing glyph character");
         // Keeps the write to _mapping in _addGlyph within its bounds.
         if ((unsigned char)sym >= MAPPING_SIZE)
            in.fail("glyph character outside codes 0-254");
         SymbolFeatures features;
         features.innerContoursCount = in.readInt("missing hole count");
         // -1 is allowed and means that only the outline is compared; the hole loop below then
         // does not run.
         if (features.innerContoursCount < -1)
            in.fail("negative hole count");
         for (int i = 0; i < values; i++)
            features.descriptors.push_back(in.readDouble("missing descriptor value"));
         for (int j = 0; j < features.innerContoursCount; j++)
         {
            std::vector<double> hole;
            for (int i = 0; i < values; i++)
               hole.push_back(in.readDouble("missing hole descriptor value"));
            features.innerContours.push_back(hole);
         }
         _addGlyph(sym, features);
      }
   }

   void Font::_loadFromImage(const char* path)
   {
      Image img;
      ImageFiles::loadImageFromFile(img, path);

      const int w = img.getWidth(), h = img.getHeight();
      // One label per pixel, 0 while the pixel belongs to no component yet. The scan below starts
      // a component only at a black pixel (value 0) whose label is still 0.
      std::vector<int> labels((size_t)w * h, 0);
      std::vector<std::unique_ptr<Segment> > components;
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
         {
            const size_t i = (size_t)y * w + x;
            if (img[(int)i] != 0 || labels[i] != 0)
               continue;
            // Tested before the walk, so a picture with too many components stops at the 65th
            // instead of being traced to the end.
            if ((int)components.size() == IMAGE_FONT_COMPONENTS)
               throw LogicException("Font image %s holds more than %d black components", path,
                                    IMAGE_FONT_COMPONENTS);
            std::unique_ptr<Segment> seg(new Segment());
            seg->getX() = x;
            seg->getY() = y;
            Segmentator::_walkSegment(img, labels, seg.get(), 3, 0);
            components.push_back(std::move(seg));
         }
      if ((int)components.size() != IMAGE_FONT_COMPONENTS)
         throw LogicException("Font image %s holds %d black components instead of %d", path,
                              (int)components.size(), IMAGE_FONT_COMPONENTS);

      _mapping.resize(MAPPING_SIZE, 0);
      size_t next = 0;
      // `b` counts the 62 characters and `next` the 64 components. At b = 34 ('i') component 34 is
      // skipped and 35 used; at b = 35 ('j') 36 is skipped and 37 used. From 'k' on, `next` runs
      // two ahead, so '9' (b = 61) takes component 63.
      for (int b = 0; b < (int)components.size() - 2; b++)
      {
         // The dots of i and j come before their stems in raster order.
         if (b == 34 || b == 35)
            next++;
         Segment* seg = components[next++].get();
         seg->initFeatures(_count);
         char sym;
         if (b < 26)
            sym = (char)('A' + b);
         else if (b <= 51)
            sym = (char)('a' + (b - 26));
         else
            sym = (char)('0' + (b - 52));
         _addGlyph(sym, seg->getFeatures());
      }
   }

   // Each row holds 50 values, two for each of the BUILT_IN_HARMONICS; the two sizes must change
   // together. Row g belongs to the character GLYPH_ORDER[g], so the tables and that list must
   // keep the same order.
   void Font::_loadTable(const double (*table)[50])
   {
      _count = BUILT_IN_HARMONICS;
      _mapping.resize(MAPPING_SIZE, 0);
      for (int g = 0; g < font_tables::GLYPH_COUNT; g++)
      {
         SymbolFeatures features;
         features.descriptors.assign(table[g], table[g] + font_tables::VALUES);
         // The tables carry outlines only, so built-in glyphs are matched without regard to a
         // segment's holes.
         features.innerContoursCount = -1;
         _addGlyph(font_tables::GLYPH_ORDER[g], features);
      }
   }

   void Font::_loadArial()
   {
      _loadTable(font_tables::ARIAL);
   }

   void Font::_loadArialBold()
   {
      _loadTable(font_tables::ARIAL_BOLD);
   }

   void Font::_loadSerif()
   {
      _loadTable(font_tables::SERIF);
   }
}
