/*
 * LabelLogic.cpp — reading a label into atoms.
 *
 * A small state machine over the label's segments in reading order.  The
 * size and height of a segment relative to its line's baseline decide what
 * it can be:
 *   - taller than the capital height times CapHeightErr: an element letter
 *     (or a capital-size second letter such as the l of Cl);
 *   - small with its bottom on the baseline: the small second letter of an
 *     element (the a of Na);
 *   - small with its middle above half the capital height: a superscript,
 *     a charge after a letter (digits, then + or -), an isotope mass before
 *     one (13CH3);
 *   - small with its middle below that level: a subscript count (CH3).
 * The font then recognises the segment only among the characters that the
 * state allows next: capitals without D and J for a new element, the
 * chemically possible second letters after a capital, digits for charges,
 * counts and isotopes.  This keeps the glyph matcher from confusing shapes
 * that cannot occur there (an l after C, never an I).
 */
#include "ocr/LabelLogic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include "core/Exception.h"
#include "segmentation/ImageUtils.h"

namespace zelka
{
   namespace
   {
      const char* const CAPITALS = "ABCEFGHIKLMNOPQRSTUVWYZX";
      const char* const ALL_SECOND_LETTERS = "abcdeghiklmnoprstuyz";
      const char* const FIRST_CHARGE_DIGITS = "123456789";
      const char* const CHARGE_DIGITS = "0123456789";

      // Second letters that can follow each capital A..Z (null: none).
      const char* const SECOND_LETTERS[26] = {
         "lcmsur",   // A
         "aehkrnz",  // B
         "aoldrsef", // C
         "by",       // D
         "turs",     // E
         "er",       // F
         "aed",      // G
         "efgso",    // H
         nullptr,    // I
         nullptr,    // J
         "r",        // K
         "iau",      // L
         "egnotd",   // M
         "aeibdop",  // N
         "s",        // O
         "hdtormu",  // P
         nullptr,    // Q
         "bhuena",   // R
         "iecbnrg",  // S
         "ilaechmb", // T
         nullptr,    // U
         nullptr,    // V
         nullptr,    // W
         "e",        // X
         "b",        // Y
         "nr",       // Z
      };

      // Positions in CAPITALS of letters that cannot follow a given capital
      // as its second letter in capital size (CI and AI are Cl and Al).
      const size_t CAPITAL_I = 7;
      const size_t CAPITAL_K = 8;

      // The glyphs 1..9 of the built-in and picture fonts (0 is index 52).
      const int DIGIT_ONE_INDEX = 53;
      const int DIGIT_END_INDEX = 62;

      // The classifier's score above which its bracket is believed.
      const double BRACKET_SCORE = 0.6;
      // ... and of a bracket among its first two answers for a symbol
      // that only a bracket is shaped like.
      const double TALL_BRACKET_SCORE = 0.2;
      // ... and a letter after a closing bracket taken for its repeat.
      const double REPEAT_SCORE = 0.5;
      // ... and a digit after R taken for the R-group number.
      const double R_NUMBER_SCORE = 0.5;
      // ... or, below that, a digit within these odds of the best other
      // answer and at least this score.
      const double R_DIGIT_ODDS = 10.0;
      const double R_DIGIT_MIN_SCORE = 0.02;
      // A prime: at most this share of the capital height high and wide,
      // its foot at least this share above the baseline, and read as one
      // of the PRIME_SHAPES with at least this score together.
      const double PRIME_MAX_HEIGHT = 0.55;
      const double PRIME_MAX_WIDTH = 0.3;
      const double PRIME_MIN_RAISE = 0.4;
      const double PRIME_SCORE = 0.5;
      // What a short upright stroke is taken for: the prime itself, and
      // the letters, digit and brackets of one stroke.
      const char* const PRIME_SHAPES = "'lI1()[]J";
      // The least geometric mean of a word's letter scores.
      const double WORD_SCORE = 0.5;
      // Small letters that reach the capital height, and those that hang
      // below the baseline (any height).
      const char* const ASCENDERS = "bdfhklt";
      const char* const DESCENDERS = "gjpqy";
      // Letters that count a bracket's repeats.
      const char* const REPEAT_LETTERS = "mnpqrstxyz";

      // Small letters whose capital differs only in size.
      bool sameShapeAsCapital(char c)
      {
         switch (c)
         {
         case 'o': case 'c': case 's': case 'i': case 'p': case 'u': case 'w': case 'v':
            return true;
         default:
            return false;
         }
      }

      bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
      bool isLower(char c) { return c >= 'a' && c <= 'z'; }
      bool isDigit(char c) { return c >= '0' && c <= '9'; }

      // A segment without pixels has no outline to match.
      bool readable(const Segment* s)
      {
         return s->getFeatures().recognizable && s->getWidth() > 0 && s->getHeight() > 0;
      }

      // Whether the bracket atoms from `first` on close in order and all.
      bool bracketsPair(const std::vector<Atom>& atoms, size_t first)
      {
         int depth = 0;
         for (size_t i = first; i < atoms.size() && depth >= 0; i++)
            depth += atoms[i].label[0] == '(' ? 1 : atoms[i].label[0] == ')' ? -1 : 0;
         return depth == 0;
      }

      // value * 10 + digit, held at INT_MAX instead of overflowing when a
      // long run of noise reads as digits.
      void appendDigit(int& value, int digit)
      {
         if (value > (INT_MAX - digit) / 10)
            value = INT_MAX;
         else
            value = value * 10 + digit;
      }
   }

   LabelLogic::LabelLogic(const Font& font, int capHeight, double capHeightError, double sameLineEps)
      : LabelLogic(&font, nullptr, capHeight, capHeightError, sameLineEps)
   {
   }

   LabelLogic::LabelLogic(const GlyphClassifier& classifier, int capHeight, double capHeightError,
                          double sameLineEps)
      : LabelLogic(nullptr, &classifier, capHeight, capHeightError, sameLineEps)
   {
   }

   LabelLogic::LabelLogic(const Font* font, const GlyphClassifier* classifier, int capHeight, double capHeightError,
                          double sameLineEps)
      : _capHeight(capHeight),
        _sameLineEps(sameLineEps),
        _font(font),
        _classifier(classifier),
        _capHeightErr(capHeightError),
        _atoms(nullptr),
        _cur(nullptr),
        _freshAtom(false),
        _superscriptSeen(false),
        _chargeSignSeen(false),
        _letterLast(false)
   {
   }

   void LabelLogic::setSuperatom(Superatom* superatom)
   {
      _readings.clear();
      _atoms = &superatom->atoms;
      _newAtom();
      _freshAtom = true;
      _superscriptSeen = false;
      _chargeSignSeen = false;
      _letterLast = false;
   }

   void LabelLogic::_newAtom()
   {
      _rNumber = false;
      _atoms->push_back(Atom());
      _cur = &_atoms->back();
   }

   void LabelLogic::_postProcess()
   {
      if (_cur->label[0] == 0)
      {
         _cur->label[0] = '?';
         _cur->label[1] = 0;
      }
      if (!_chargeSignSeen)
         _cur->charge = 0;
   }

   bool LabelLogic::_isCapitalSize(const Segment* segment) const
   {
      return segment->getHeight() > _capHeight * _capHeightErr;
   }

   void LabelLogic::_predict(const Segment* segment, std::string& candidates)
   {
      candidates = CAPITALS;
      const char first = _cur->label[0];
      if (first == 0 || _cur->label[1] != 0)
         return;

      if (first == 'C' || first == 'A')
         candidates.erase(CAPITAL_I, 1);
      else if (first == 'E')
         candidates.erase(CAPITAL_K, 1);

      if (!_isCapitalSize(segment))
         candidates.clear();

      if (first == '?')
      {
         candidates = ALL_SECOND_LETTERS;
         return;
      }
      if (isUpper(first) && SECOND_LETTERS[first - 'A'] != nullptr)
         candidates += SECOND_LETTERS[first - 'A'];
   }

   char LabelLogic::_choose(const Segment* segment, const std::string& candidates)
   {
      if (_classifier == nullptr)
         return _font->findBest(segment, candidates);
      char c = 0;
      for (const auto& f : _forced)
         if (f.first == segment && candidates.find(f.second) != std::string::npos)
            c = f.second;
      if (c == 0)
         c = _classifier->best(*segment, candidates);
      _readings.push_back(SymbolReading{segment, candidates, c});
      return c;
   }

   void LabelLogic::force(const Segment* segment, char c)
   {
      _forced.emplace_back(segment, c);
   }

   char LabelLogic::_bracket(const Segment* segment) const
   {
      if (_classifier == nullptr || !_readBrackets || segment->getWidth() <= 0 || segment->getHeight() <= 0)
         return 0;
      const std::vector<GlyphScore> all = _classifier->classify(*segment);
      auto kind = [](char c) { return c == '(' || c == '[' ? '(' : c == ')' || c == ']' ? ')' : 0; };
      // Only a clear verdict: a bracket taken for a letter costs one atom,
      // a letter taken for a bracket the label.
      if (!all.empty() && all[0].score >= BRACKET_SCORE && kind(all[0].symbol) != 0)
         return kind(all[0].symbol);
      // Taller than the capitals and thin, a bracket among the first
      // answers is one: no letter or digit has that shape.
      if (!tallAndThin(*segment, _capHeight))
         return 0;
      for (size_t i = 0; i < all.size() && i < 2; i++)
         if (kind(all[i].symbol) != 0 && all[i].score >= TALL_BRACKET_SCORE)
            return kind(all[i].symbol);
      return 0;
   }

   bool LabelLogic::_rGroupNumberFollows() const
   {
      return _classifier != nullptr && _cur != nullptr && _cur->label[0] == 'R' && _cur->label[1] == 0 &&
             _cur->count == 0 && !_superscriptSeen && (_chargeSignSeen ? _rNumber : true);
   }

   bool LabelLogic::_readsAsDigit(const Segment* segment) const
   {
      if (!readable(segment))
         return false;
      const std::vector<GlyphScore> all = _classifier->classify(*segment);
      if (all.empty())
         return false;
      if (isDigit(all[0].symbol) && all[0].score >= R_NUMBER_SCORE)
         return true;
      // After a bare R a number is far likelier than a letter: a digit the
      // classifier ranks close behind a look-alike letter (1 and I, 2 and
      // Z, 5 and S) is the digit.
      double digit = 0, other = 0;
      for (const GlyphScore& g : all)
         (isDigit(g.symbol) ? digit : other) = std::max(isDigit(g.symbol) ? digit : other, g.score);
      return digit >= R_DIGIT_MIN_SCORE && digit * R_DIGIT_ODDS >= other;
   }

   char LabelLogic::_repeatLetter(const Segment* segment) const
   {
      if (_classifier == nullptr || _cur == nullptr || _cur->label[0] != ')' || _cur->label[1] != 0 ||
          _cur->count != 0 || !readable(segment))
         return 0;
      const std::vector<GlyphScore> all = _classifier->classify(*segment);
      if (all.empty() || all[0].score < REPEAT_SCORE || std::strchr(REPEAT_LETTERS, all[0].symbol) == nullptr)
         return 0;
      return all[0].symbol;
   }

   bool LabelLogic::_isPrime(const Segment* segment, int baseline) const
   {
      if (_classifier == nullptr || _cur == nullptr || _cur->label[0] != 'R' || _cur->label[1] != 0 ||
          _cur->count != 0 || _superscriptSeen || !readable(segment))
         return false;
      if (segment->getHeight() > PRIME_MAX_HEIGHT * _capHeight || segment->getWidth() > PRIME_MAX_WIDTH * _capHeight ||
          segment->getY() + segment->getHeight() > baseline - PRIME_MIN_RAISE * _capHeight ||
          segment->getY() < baseline - 1.3 * _capHeight)
         return false;
      return _classifier->scoreAmong(*segment, PRIME_SHAPES) >= PRIME_SCORE;
   }

   void LabelLogic::_addRGroupDigit(Segment* segment)
   {
      // R1, R12: the number names the group (kept where the R-group
      // number lives, the charge), it counts nothing.
      if (!_rNumber)
         _cur->charge = 0;
      const char c = _choose(segment, CHARGE_DIGITS);
      if (isDigit(c))
         appendDigit(_cur->charge, c - '0');
      _rNumber = true;
      _chargeSignSeen = true;
      _letterLast = false;
   }

   int LabelLogic::_readDigit(Segment* segment)
   {
      if (!readable(segment))
         return 0;
      const char c = _classifier != nullptr ? _choose(segment, FIRST_CHARGE_DIGITS)
                                            : _font->findBest(segment, DIGIT_ONE_INDEX, DIGIT_END_INDEX);
      return isDigit(c) ? c - '0' : 0;
   }

   void LabelLogic::_addPlus()
   {
      if (_cur->charge == 0)
         _cur->charge = 1;
      _chargeSignSeen = true;
   }

   void LabelLogic::_addMinus()
   {
      if (_cur->charge == 0)
         _cur->charge = 1;
      _cur->charge = -_cur->charge;
      _chargeSignSeen = true;
   }

   void LabelLogic::process(Segment* segment, int baseline)
   {
      if (_atoms == nullptr)
         throw LogicException("No superatom to read into");

      const double sameLineEps = _sameLineEps;
      const int h = segment->getHeight();
      const int bottom = segment->getY() + h;
      std::string candidates;

      if (_isPrime(segment, baseline))
      {
         _cur->primes++;
         _letterLast = false;
         return;
      }
      if (_isCapitalSize(segment) && _rGroupNumberFollows() && _readsAsDigit(segment))
      {
         _addRGroupDigit(segment);
         return;
      }
      if (_isCapitalSize(segment))
      {
         const char bracket = readable(segment) ? _bracket(segment) : 0;
         if (bracket != 0)
         {
            // A bracket is an atom of its own that no letter joins.
            if (_cur->label[0] != 0)
            {
               _postProcess();
               _newAtom();
            }
            _cur->label[0] = bracket;
            _freshAtom = false;
            _letterLast = false;
            _chargeSignSeen = false;
            _superscriptSeen = false;
            return;
         }
         _predict(segment, candidates);
         char c = readable(segment) ? _choose(segment, candidates) : '?';
         if (sameShapeAsCapital(c))
            c = (char)(c - 'a' + 'A');
         // Anything but a letter (no candidate, a font whose glyph answers
         // with another character) counts as unreadable.
         if (!isUpper(c) && !isLower(c))
            c = '?';

         if (isLower(c))
         {
            if (!_letterLast)
               throw LabelException("Unexpected symbol position");
            _cur->label[1] = c;
            return;
         }

         if (_freshAtom)
         {
            _freshAtom = false;
            _cur->label[0] = c;
         }
         else
         {
            // Superscript digits without a sign belong to the next element
            // as its mass number.
            const int carried = (_superscriptSeen && !_chargeSignSeen) ? _cur->charge : 0;
            _postProcess();
            _newAtom();
            _cur->isotope = carried;
            _cur->label[0] = c;
         }
         _letterLast = true;
         _chargeSignSeen = false;
         _superscriptSeen = false;
         return;
      }

      if (bottom >= baseline - _capHeight * sameLineEps && bottom <= baseline + _capHeight * sameLineEps)
      {
         if (_rGroupNumberFollows() && _readsAsDigit(segment))
         {
            _addRGroupDigit(segment);
            return;
         }
         if (const char letter = _repeatLetter(segment))
         {
            _cur->label[1] = letter;
            return;
         }
         if (!_letterLast)
            throw LabelException("Unexpected symbol position");
         _predict(segment, candidates);
         _cur->label[1] = readable(segment) ? _choose(segment, candidates) : '?';
         _letterLast = false;
         return;
      }

      const int middle = (int)(bottom - h / 2.0);
      const double halfLine = baseline - 0.5 * _capHeight;
      if (middle < halfLine)
      {
         if (_rGroupNumberFollows() && _readsAsDigit(segment))
         {
            _addRGroupDigit(segment);
            return;
         }
         _superscriptSeen = true;
         if (_chargeSignSeen)
         {
            // A complete charge precedes: this number starts the next atom.
            _postProcess();
            _newAtom();
            _chargeSignSeen = false;
            _freshAtom = true;
         }
         if (_cur->label[0] != 0)
         {
            if (ImageUtils::testPlus(*segment))
               _addPlus();
            else if (ImageUtils::testMinus(*segment, _capHeight))
               _addMinus();
            else if (_classifier != nullptr && ImageUtils::testSmallMinus(*segment, _capHeight))
               _addMinus();
            else
            {
               std::string digits = _cur->charge != 0 ? CHARGE_DIGITS : FIRST_CHARGE_DIGITS;
               if (_classifier != nullptr)
                  digits += "+-";
               const char c = readable(segment) ? _choose(segment, digits) : 0;
               if (c == '-')
                  _addMinus();
               else if (c == '+')
                  _addPlus();
               else if (isDigit(c))
                  appendDigit(_cur->charge, c - '0');
            }
         }
         else
            appendDigit(_cur->isotope, _readDigit(segment));
      }
      else if (middle > halfLine)
      {
         if (_cur->label[0] == 0)
            throw LabelException("Unexpected symbol position");
         if (_rGroupNumberFollows())
            _addRGroupDigit(segment);
         else if (const char letter = _repeatLetter(segment))
            _cur->label[1] = letter;
         else
            appendDigit(_cur->count, _readDigit(segment));
      }
      else
         throw LabelException("Unexpected symbol position");
      _letterLast = false;
   }

   const std::string* LabelLogic::_wordAt(const Label& label, size_t first, size_t& count)
   {
      count = 0;
      if (_classifier == nullptr || _words.empty())
         return nullptr;
      auto lineOf = [&](size_t i) { return label.firstLineCount < 0 || (int)i < label.firstLineCount ? 0 : 1; };
      const int baseline = lineOf(first) == 0 ? label.baseline : label.secondBaseline;
      // Letter scores per symbol, a small letter of the same shape as its
      // capital counted with it; asked once and only as far as a word
      // reaches.
      std::vector<std::map<char, double> > scores;
      std::vector<double> top;
      auto fold = [](char c) { return sameShapeAsCapital(c) ? (char)(c - 'a' + 'A') : c; };
      auto scoreOf = [&](size_t k, char c, bool& isTop)
      {
         while (scores.size() <= k)
         {
            std::map<char, double> m;
            double t = 0;
            for (const GlyphScore& g : _classifier->classify(*label.symbols[first + scores.size()]))
               if (isUpper(g.symbol) || isLower(g.symbol))
                  t = std::max(t, m[fold(g.symbol)] += g.score);
            scores.push_back(std::move(m));
            top.push_back(t);
         }
         auto it = scores[k].find(fold(c));
         const double p = it == scores[k].end() ? 0.0 : it->second;
         isTop = p > 0 && p >= top[k];
         return p;
      };
      auto fits = [&](const Segment* s, char c)
      {
         if (!readable(s))
            return false;
         const bool capital = _isCapitalSize(s);
         const int bottom = s->getY() + s->getHeight();
         const bool onBaseline = bottom >= baseline - _capHeight * _sameLineEps &&
                                 bottom <= baseline + _capHeight * _sameLineEps;
         if (isUpper(c) || std::strchr(ASCENDERS, c) != nullptr)
            return capital;
         if (std::strchr(DESCENDERS, c) != nullptr)
            return true;
         return isLower(c) && (sameShapeAsCapital(c) || !capital) && (capital || onBaseline);
      };
      const std::string* best = nullptr;
      for (const std::string& w : _words)
      {
         if (w.empty() || first + w.size() > label.symbols.size() || (best != nullptr && w.size() <= best->size()))
            continue;
         bool ok = true;
         double logSum = 0;
         // A longer name may be a near miss in one letter; a two-letter one
         // must be the classifier's first answer throughout (Bn is no Br).
         int missesLeft = w.size() >= 3 ? 1 : 0;
         for (size_t k = 0; k < w.size() && ok; k++)
         {
            const Segment* s = label.symbols[first + k];
            ok = lineOf(first + k) == lineOf(first) && fits(s, w[k]);
            if (ok)
            {
               bool isTop = false;
               const double p = scoreOf(k, w[k], isTop);
               ok = p > 0 && (isTop || missesLeft-- > 0);
               logSum += ok ? std::log(p) : 0;
            }
         }
         if (ok && std::exp(logSum / w.size()) >= WORD_SCORE)
            best = &w;
      }
      if (best != nullptr)
         count = best->size();
      return best;
   }

   void LabelLogic::_addWord(const std::string& word)
   {
      for (size_t i = 0; i < word.size(); i++)
      {
         if (_freshAtom)
            _freshAtom = false;
         else
         {
            _postProcess();
            _newAtom();
         }
         _cur->label[0] = word[i];
         if (isUpper(word[i]) && i + 1 < word.size() && isLower(word[i + 1]))
            _cur->label[1] = word[++i];
      }
      _letterLast = false;
      _chargeSignSeen = false;
      _superscriptSeen = false;
   }

   void LabelLogic::recognizeLabel(Label& label)
   {
      const size_t before = label.superatom.atoms.size();
      _readSymbols(label);
      // A label cut between a bracket's halves ("(C" and "CH3)2") spells
      // nothing a formula reader takes: its brackets are read as letters.
      if (_readBrackets && !bracketsPair(label.superatom.atoms, before))
      {
         label.superatom.atoms.resize(before);
         _readBrackets = false;
         _readSymbols(label);
         _readBrackets = true;
      }

      std::vector<Atom>& atoms = label.superatom.atoms;
      if (atoms.size() == 2 && _dropBareHydrogen)
      {
         auto bareHydrogen = [](const Atom& a)
         { return a.label[0] == 'H' && a.label[1] == 0 && a.charge == 0 && a.isotope == 0; };
         auto spared = [&](const Atom& h, const Atom& other)
         {
            return _keepCarbonHydrogens && h.count >= 2 && other.label[0] == 'C' && other.label[1] == 0;
         };
         const bool dropFirst = bareHydrogen(atoms[0]) && !spared(atoms[0], atoms[1]);
         const bool dropSecond = !dropFirst && bareHydrogen(atoms[1]) && !spared(atoms[1], atoms[0]);
         label.asRead.atoms.clear();
         if (dropFirst || dropSecond)
            label.asRead = label.superatom;
         if (dropFirst)
            atoms.erase(atoms.begin());
         else if (dropSecond)
            atoms.erase(atoms.begin() + 1);
      }
      else
         label.asRead.atoms.clear();
      _cur = _atoms->empty() ? nullptr : &_atoms->back();
   }

   void LabelLogic::_readSymbols(Label& label)
   {
      setSuperatom(&label.superatom);
      for (size_t i = 0; i < label.symbols.size(); i++)
      {
         const bool firstLine = label.firstLineCount < 0 || (int)i < label.firstLineCount;
         size_t count = 0;
         if (const std::string* word = _wordAt(label, i, count))
         {
            _addWord(*word);
            i += count - 1;
            continue;
         }
         try
         {
            process(label.symbols[i], firstLine ? label.baseline : label.secondBaseline);
         }
         catch (const OCRException&)
         {
            _postProcess();
         }
      }
      _postProcess();
   }
}
