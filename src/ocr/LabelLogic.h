/*
 * LabelLogic.h — reads the symbols of a label into element atoms with
 * their charges, isotopes and counts (CH3, NH2+, 13CH3 ...).
 */
#ifndef ZELKA_OCR_LABEL_LOGIC_H
#define ZELKA_OCR_LABEL_LOGIC_H

#include <string>
#include <vector>

#include "ocr/Font.h"
#include "ocr/GlyphClassifier.h"
#include "ocr/Label.h"
#include "segmentation/Segment.h"

namespace zelka
{
   class LabelLogic
   {
   public:
      // capHeight: the capital height the label combiner measured;
      // capHeightError: a segment taller than capHeight * capHeightError is
      // a capital-size letter ("CapHeightErr"); sameLineEps: how far, as a
      // share of the capital height, a letter's bottom may be from the
      // baseline and still stand on it ("SameLineEps").  The font must
      // outlive the reader.
      LabelLogic(const Font& font, int capHeight, double capHeightError, double sameLineEps = 0.08);
      // The same reader asking a glyph classifier (which must outlive it)
      // instead of a font.  It reads the same places with the same
      // candidates, and besides: a superscript may read as + or - by the
      // classifier; with setReadBrackets, a capital-size symbol that the
      // classifier sees as a bracket (over all its classes) becomes an atom
      // "(" or ")" of its own, whose subscript is the bracket's multiplier
      // ("(CH3)2"); digits
      // after a bare R, in any size and place, number it (R1, R12: the
      // number goes where R-group numbers live, the atom's charge).
      LabelLogic(const GlyphClassifier& classifier, int capHeight, double capHeightError,
                 double sameLineEps = 0.08);

      // Reads the label's symbols, in their order, into label.superatom
      // (appending to what it holds).  Symbols of the first line are read
      // against `baseline`, those from firstLineCount on against
      // `secondBaseline`.  A symbol that cannot be placed or traced (any
      // OCRException) closes the current atom and is skipped; what was read
      // before it stays.  When exactly two atoms result and one of them is
      // a bare H (no second letter, charge and isotope 0, any count), it
      // is dropped: OH, HO and NH2 read as O, O and N; label.asRead then
      // keeps both (H2O is water, O alone is no salt).
      void recognizeLabel(Label& label);

      // Starts reading into `superatom` (not owned): appends a fresh atom.
      void setSuperatom(Superatom* superatom);

      // Reads one segment against the baseline (y of the line's bottom) of
      // its line.  Reads "SameLineEps" on every call.  LabelException
      // "Unexpected symbol position" for a segment that fits no place (a
      // small letter with no letter before it, a subscript before any
      // letter, a middle exactly at half a capital above the baseline);
      // LogicException "No superatom to read into" before setSuperatom.
      void process(Segment* segment, int baseline);

      // With a classifier: what each symbol read since setSuperatom was
      // read as and among which candidates, in reading order (symbols read
      // by the font or as signs and brackets are not listed).
      struct SymbolReading
      {
         const Segment* segment;
         std::string candidates;
         char chosen;
      };
      const std::vector<SymbolReading>& readings() const { return _readings; }
      // Makes later readings of `segment` take `c` wherever `c` is among
      // the candidates of its place (a second look that chemistry asked
      // for); clearForced undoes every such choice.
      void force(const Segment* segment, char c);
      void clearForced() { _forced.clear(); }
      // Whether a classifier's bracket becomes an atom "(" or ")" (off by
      // default).  A label whose brackets do not pair (one cut between a
      // bracket's halves, "(C" and "CH3)2", which no formula reader takes)
      // is read again with its brackets as letters.
      void setReadBrackets(bool read) { _readBrackets = read; }
      // Whether recognizeLabel drops the bare H of a two-atom label (on
      // unless turned off: chemistry judges a reading with its hydrogens).
      void setDropBareHydrogen(bool drop) { _dropBareHydrogen = drop; }
      // Whether that drop spares the hydrogens of a carbon that carries two
      // or more (off by default): a drawn CH3, H3C or CH2 is then written
      // as the label it is, as CF3 is, while OH and NH still become O and N.
      void setKeepCarbonHydrogens(bool keep) { _keepCarbonHydrogens = keep; }
      // With a classifier: names that are read whole wherever their letters
      // stand on one line in fitting sizes and the classifier gives them
      // (a letter and its same-shape capital together, o/O, c/C) a
      // geometric mean of at least 0.5, the longest first; the element
      // spelling rules would refuse most of them (Boc, Ts, Cy, Fmoc).  The
      // run becomes the atoms of the name as the label text spells it (a
      // capital with one small letter, a further small letter an atom of
      // its own), and what follows reads as after a letter that takes no
      // second one (the 2 of Boc2N counts the group).
      void setWords(std::vector<std::string> words) { _words = std::move(words); }

   private:
      friend struct LabelLogicTestAccess;

      // Exactly one of font and classifier is given.
      LabelLogic(const Font* font, const GlyphClassifier* classifier, int capHeight, double capHeightError,
                 double sameLineEps);

      void _predict(const Segment* segment, std::string& candidates);
      // The best of the candidates by the font or the classifier; NUL
      // when none.
      char _choose(const Segment* segment, const std::string& candidates);
      // A bracket by the classifier ('(' or ')'), or NUL.
      char _bracket(const Segment* segment) const;
      // With a classifier: the current atom is a bare R, which a digit
      // numbers (R1, R12), in whatever size and place it is written.
      bool _rGroupNumberFollows() const;
      bool _readsAsDigit(const Segment* segment) const;
      void _addRGroupDigit(Segment* segment);
      // With a classifier, after an R (and its number): a prime, told by
      // size and place (a short thin stroke high beside the R, where a
      // digit of the number would stand taller) and read as ' or as one
      // of the strokes it resembles (l, I, 1, a bracket): R', R'', R1'.
      bool _isPrime(const Segment* segment, int baseline) const;
      // With a classifier, after a closing bracket: the small letter that
      // counts the bracket's repeats ((CH2)n, (CH2)m), or NUL.
      char _repeatLetter(const Segment* segment) const;
      void _postProcess();
      void _newAtom();
      // The longest word spelled by label.symbols from `first` on, or
      // null; `count` gets its length in symbols.
      const std::string* _wordAt(const Label& label, size_t first, size_t& count);
      void _addWord(const std::string& word);
      // One pass of recognizeLabel, before the bare H is dropped.
      void _readSymbols(Label& label);

      bool _isCapitalSize(const Segment* segment) const;
      // A digit 1-9 by the font's glyph indices 53-61; 0 when the segment is
      // unreadable or the font answers with anything but a digit.
      int _readDigit(Segment* segment);
      void _addPlus();
      void _addMinus();

      int _capHeight;
      double _sameLineEps;
      // Exactly one of the two is set.
      const Font* _font;
      const GlyphClassifier* _classifier;
      double _capHeightErr;
      std::vector<Atom>* _atoms;
      Atom* _cur;
      bool _freshAtom;
      bool _superscriptSeen;
      bool _chargeSignSeen;
      bool _letterLast;
      std::vector<SymbolReading> _readings;
      bool _dropBareHydrogen = true;
      bool _keepCarbonHydrogens = false;
      bool _readBrackets = false;
      bool _rNumber = false;
      std::vector<std::pair<const Segment*, char> > _forced;
      std::vector<std::string> _words;
   };
}

#endif
