/*
 * GlyphSeparation.cpp — moving components the classifier is sure of.
 */
#include "recognition/GlyphSeparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "chem/Abbreviations.h"
#include "chem/Elements.h"
#include "segmentation/ImageUtils.h"

namespace zelka
{
   namespace
   {
      // Capitals whose shape no bond piece, zigzag or ring corner draws.
      const char* const DISTINCT_CAPITALS = "ABEFHKNPRS";

      // Whether s stands within `gap` pixels of one of the symbols, both
      // ways: a letter the size test lost is the neighbour of one it kept.
      bool besideASymbol(const Segment* s, const SegmentDeque& symbols, double gap)
      {
         // Both gaps are measured between the bounding boxes, not the ink. With no symbols the
         // answer is false, which is why separateByGlyphs passes over this test when it has none.
         for (const Segment* o : symbols)
         {
            // The gap is 0 where the columns overlap or touch. For a symbol spanning x 10 to 18
            // and a piece starting at 21, the first difference is 3 and the second is negative, so
            // dx is 3.
            const double dx = std::max(0, std::max(o->getX() - (s->getX() + s->getWidth()),
                                                   s->getX() - (o->getX() + o->getWidth())));
            const double dy = std::max(0, std::max(o->getY() - (s->getY() + s->getHeight()),
                                                   s->getY() - (o->getY() + o->getHeight())));
            // Each axis is held to the gap on its own, so the reach is a box around the symbol and
            // a diagonal neighbour may be farther off than `gap` in a straight line.
            if (dx <= gap && dy <= gap)
               return true;
         }
         return false;
      }

      bool isLower(char c) { return c >= 'a' && c <= 'z'; }
      bool isLetter(char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); }

      // The classifier's first answer, or symbol 0 with score 0 when it has none. Callers compare
      // the symbol with 0 before they use strchr, because strchr also finds the zero that ends the
      // string and would count "no answer" as a match.
      GlyphScore verdict(const GlyphClassifier& classifier, const Segment& s)
      {
         const std::vector<GlyphScore> all = classifier.classify(s);
         return all.empty() ? GlyphScore{0, 0.0} : all[0];
      }

      // The best character reading (letters only when `letter`), score 0
      // when none.
      GlyphScore bestText(const GlyphClassifier& classifier, const Segment& s, bool letter)
      {
         // The answers are taken in the order the classifier gives them, and the first one of the
         // wanted kind wins even when an answer of another kind stands before it.
         for (const GlyphScore& g : classifier.classify(s))
            if (letter ? isLetter(g.symbol) : glyph::isText(g.symbol))
               return g;
         return GlyphScore{0, 0.0};
      }

      // The first answer, as its capital with both cases' scores together
      // when the two cases share one shape (see
      // GlyphSeparationParams::caseMinHeight): S s, O o, C c ...
      GlyphScore eitherCase(const std::vector<GlyphScore>& answers)
      {
         if (answers.empty())
            return GlyphScore{0, 0.0};
         // Only letters in this list have their two cases added up. With S at 0.45 and s at 0.40
         // the result is S at 0.85, while a first answer of R is returned as it is.
         const char* const alike = "CKOSVWXZ";
         const char first = answers[0].symbol;
         const char capital = isLower(first) ? (char)(first - 'a' + 'A') : first;
         // The test for 0 has to come first, since strchr would find a zero symbol at the end of
         // the list.
         if (capital == 0 || std::strchr(alike, capital) == nullptr)
            return answers[0];
         GlyphScore both{capital, 0.0};
         for (const GlyphScore& g : answers)
            if (g.symbol == capital || g.symbol == capital - 'A' + 'a')
               both.score += g.score;
         return both;
      }

      // The first answer, both cases together for a piece that stands at
      // the capitals' height (`capitalHigh`); score 0 when there is none.
      GlyphScore firstAnswer(const std::vector<GlyphScore>& answers, bool capitalHigh)
      {
         // Below the capitals' height the case still tells something, so the first answer keeps
         // its own case and its own score.
         if (capitalHigh)
            return eitherCase(answers);
         return answers.empty() ? GlyphScore{0, 0.0} : answers[0];
      }

      // Whether piece s ends the element symbol that one of `symbols` begins
      // (see GlyphSeparationParams::secondLetterScore).
      bool secondLetterOfAnElement(const Segment* s, char letter, const SegmentDeque& symbols,
                                   const GlyphClassifier& classifier, int capHeight,
                                   const GlyphSeparationParams& params)
      {
         // The tolerance is at least two pixels, because a share of a small capital height would
         // round away to less than the jitter of a scanned baseline.
         const double baseline = std::max(2.0, params.secondLetterBaseline * capHeight);
         const int bottom = s->getY() + s->getHeight();
         for (const Segment* o : symbols)
         {
            // A gap of -1 lets the two boxes share one column. The piece must stand to the right
            // of the capital, end near the same baseline and not rise above the capital's top by
            // more than the tolerance.
            const int gap = s->getX() - (o->getX() + o->getWidth());
            const int obottom = o->getY() + o->getHeight();
            if (gap < -1 || gap > params.secondLetterGap * capHeight || std::abs(bottom - obottom) > baseline ||
                s->getY() + baseline < o->getY() || o->getHeight() < params.minHeight * capHeight)
               continue;
            // The classifier is asked about the neighbour only after the geometry has matched. Its
            // first three answers are tried, so a C ranked second behind G still makes Cl with a
            // following l.
            const std::vector<GlyphScore> answers = classifier.classify(*o);
            for (size_t k = 0; k < answers.size() && k < 3; k++)
               if (answers[k].symbol >= 'A' && answers[k].symbol <= 'Z' &&
                   (Elements::isElement(std::string(1, answers[k].symbol) + letter) ||
                    (params.secondLetterAbbreviations &&
                     Abbreviations::isAbbreviation(std::string(1, answers[k].symbol) + letter))))
                  return true;
         }
         return false;
      }

      // Whether piece s stands where a subscript of one of the letters
      // among `symbols` does (see GlyphSeparationParams::subscriptScore).
      bool subscriptOfALetter(const Segment* s, const SegmentDeque& symbols, const GlyphClassifier& classifier,
                              int capHeight, const GlyphSeparationParams& params, bool superscript = false)
      {
         // The height limit comes first because it depends on the piece alone and spares the walk
         // over the symbols.
         if (s->getHeight() > params.subscriptMaxHeight * capHeight)
            return false;
         const int bottom = s->getY() + s->getHeight();
         for (const Segment* o : symbols)
         {
            // After the letter (CH3) or before it (H3C: the 3 before the C).
            const int after = s->getX() - (o->getX() + o->getWidth());
            const int before = o->getX() - (s->getX() + s->getWidth());
            const double gap = params.secondLetterGap * capHeight;
            if (!((after >= -1 && after <= gap) || (before >= -1 && before <= gap)))
               continue;
            // For a letter from y 100 to 120, a subscript has its top at 110 or lower on the page
            // and its bottom at 120 or up to subscriptDrop below. A superscript has its bottom
            // between 105 and 115 and its top no more than subscriptDrop above 100.
            const int obottom = o->getY() + o->getHeight();
            if (o->getHeight() < params.minHeight * capHeight || o->getHeight() > params.maxHeight * capHeight)
               continue;
            // A superscript (the 3 of R3, a charge's number) after the
            // letter only, its bottom in the letter's upper three quarters
            // and its top at most subscriptDrop above the letter's.
            if (superscript ? (after < -1 || after > gap || bottom > o->getY() + 0.75 * o->getHeight() ||
                               bottom < o->getY() + 0.25 * o->getHeight() ||
                               s->getY() < o->getY() - params.subscriptDrop * capHeight)
                            : (bottom < obottom || bottom > obottom + params.subscriptDrop * capHeight ||
                               s->getY() < o->getY() + o->getHeight() / 2.0))
               continue;
            // Any letter as the first answer will do, whatever its score. The certainty asked for
            // is that of the digit, which the caller has tested already.
            if (isLetter(verdict(classifier, *o).symbol))
               return true;
         }
         return false;
      }

      // Whether piece s is the number of an R among `symbols` (see
      // GlyphSeparationParams::rNumberScore).
      bool numberOfAnR(const Segment* s, const SegmentDeque& symbols, const GlyphClassifier& classifier,
                       int capHeight, const GlyphSeparationParams& params)
      {
         // The digit may hang at any height in the lower part of the R. For an R from y 100 to
         // 120, a digit from 102 to 115 passes, one ending at 110 does not, and neither does one
         // starting above 100. The looser place is made up for by the score asked of the R itself.
         const int bottom = s->getY() + s->getHeight();
         for (const Segment* o : symbols)
         {
            const int gap = s->getX() - (o->getX() + o->getWidth());
            if (gap < -1 || gap > params.secondLetterGap * capHeight || o->getHeight() < params.minHeight * capHeight ||
                bottom <= o->getY() + o->getHeight() / 2.0 || s->getY() < o->getY())
               continue;
            const GlyphScore v = verdict(classifier, *o);
            if (v.symbol == 'R' && v.score >= params.rNumberScore)
               return true;
         }
         return false;
      }

      // Whether piece s is a charge at the upper right of one of the
      // letters among `symbols` (see GlyphSeparationParams::chargeScore).
      bool chargeOfALetter(const Segment* s, const SegmentDeque& symbols, const GlyphClassifier& classifier,
                           int capHeight, const GlyphSeparationParams& params)
      {
         // The charge is placed by its middle, since a minus has next to no height of its own. For
         // a letter from y 100 to 120 the middle must lie from 100 up to but not including 110.
         const double middle = s->getY() + s->getHeight() / 2.0;
         for (const Segment* o : symbols)
         {
            const int gap = s->getX() - (o->getX() + o->getWidth());
            if (gap < -1 || gap > params.secondLetterGap * capHeight || o->getHeight() < params.minHeight * capHeight ||
                middle >= o->getY() + o->getHeight() / 2.0 || middle < o->getY())
               continue;
            if (isLetter(verdict(classifier, *o).symbol))
               return true;
         }
         return false;
      }

      // Whether s, far from every symbol, is a capital of the capitals'
      // size that reads as one of the DISTINCT_CAPITALS with at least
      // loneScore (see GlyphSeparationParams::loneScore).
      bool loneCapital(const Segment& s, int capHeight, const GlyphClassifier& classifier,
                       const GlyphSeparationParams& params)
      {
         // This has its own size limits because it is asked about pieces that failed the caller's
         // size and distance test, so nothing is known yet about their box.
         if (s.getHeight() < params.loneMinHeight * capHeight || s.getHeight() > params.loneMaxHeight * capHeight ||
             s.getWidth() > params.loneMaxWidth * capHeight || s.getWidth() < params.loneMinWidth * capHeight)
            return false;
         // Of the distinct capitals only K and S share their shape with their small letter, so
         // adding the cases together can raise the score of these two alone.
         const GlyphScore v = firstAnswer(classifier.classify(s), s.getHeight() >= params.caseMinHeight * capHeight);
         return v.symbol != 0 && std::strchr(DISTINCT_CAPITALS, v.symbol) != nullptr && v.score >= params.loneScore;
      }

      // Draws the ink of both segments into a new one that spans both boxes and belongs to the
      // caller; a and b stay as they are. Only ink (value 0) is copied: were white copied too, the
      // second segment would wipe out ink of the first where their boxes overlap.
      std::unique_ptr<Segment> unite(const Segment& a, const Segment& b)
      {
         const int x0 = std::min(a.getX(), b.getX()), y0 = std::min(a.getY(), b.getY());
         const int x1 = std::max(a.getX() + a.getWidth(), b.getX() + b.getWidth());
         const int y1 = std::max(a.getY() + a.getHeight(), b.getY() + b.getHeight());
         std::unique_ptr<Segment> u(new Segment());
         u->init(x1 - x0, y1 - y0);
         u->fillWhite();
         for (const Segment* s : {&a, &b})
            for (int y = 0; y < s->getHeight(); y++)
               for (int x = 0; x < s->getWidth(); x++)
                  if ((*s)[y * s->getWidth() + x] == 0)
                     (*u)[(y + s->getY() - y0) * u->getWidth() + x + s->getX() - x0] = 0;
         u->getX() = x0;
         u->getY() = y0;
         return u;
      }
   }

   // Works in a fixed order: settle the capital height, move graphics that read as capitals or
   // brackets, then the small pieces that depend on a letter, and last send symbols that surely
   // are no text back to the graphics. Segments only change lists here; none is created or
   // destroyed. If no capital height can be found, both lists keep their contents.
   GlyphSeparationCounts separateByGlyphs(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight,
                                          const GlyphClassifier& classifier, const GlyphSeparationParams& params)
   {
      GlyphSeparationCounts counts;
      // Graphics pieces that read surely as capitals bonds do not draw.
      auto capitalHeights = [&]() {
         // The minimum height is in pixels here, as there may be no capital height yet to scale
         // by. The width must lie between a quarter and one and a half times the height: 5 to 30
         // pixels for a piece 20 high.
         std::vector<int> heights;
         for (const Segment* s : graphics)
         {
            if (s->getHeight() < params.fallbackMinHeight || s->getWidth() > 1.5 * s->getHeight() ||
                s->getWidth() * 4 < s->getHeight())
               continue;
            const GlyphScore v = verdict(classifier, *s);
            if (v.symbol != 0 && std::strchr(DISTINCT_CAPITALS, v.symbol) != nullptr && v.score >= params.fallbackScore)
               heights.push_back(s->getHeight());
         }
         return heights;
      };
      // Symbols that are all digits (the 2 of a lone NH2) measure a
      // subscript, not the capitals: sure capitals in the graphics too tall
      // to join them give the height instead.
      if (capHeight > 0 && params.digitsMeasureAgain && !symbols.empty() &&
          std::all_of(symbols.begin(), symbols.end(), [&](const Segment* s) {
             const GlyphScore v = verdict(classifier, *s);
             return v.symbol >= '0' && v.symbol <= '9';
          }))
      {
         std::vector<int> heights = capitalHeights();
         if (!heights.empty())
         {
            // The middle element serves as the median, the upper one for an even count: heights 12
            // and 20 give 20.
            std::sort(heights.begin(), heights.end());
            // The height is replaced only when the capitals would fail the size test below. If
            // they fit under maxHeight times the old height, the digits' measure is good enough to
            // let them in.
            if (heights[heights.size() / 2] > params.maxHeight * capHeight)
               capHeight = heights[heights.size() / 2];
         }
      }
      if (capHeight <= 0)
      {
         // With no measured height the sure capitals among the graphics supply it. Only when there
         // are none is the bond length used as a yardstick.
         std::vector<int> heights = capitalHeights();
         if (heights.empty() && params.bondLength > 0)
         {
            SegmentDeque letters, rest;
            for (Segment* s : graphics)
            {
               // The bond length bounds the height from both sides here. That check on size is
               // what lets O be accepted in this pass, a shape that is left out of the distinct
               // capitals because a ring could be taken for it.
               const bool sized = s->getHeight() >= params.fallbackMinHeight &&
                                  s->getHeight() >= params.bondMinHeight * params.bondLength &&
                                  s->getHeight() <= params.bondMaxHeight * params.bondLength &&
                                  s->getWidth() <= 1.5 * s->getHeight() && s->getWidth() * 4 >= s->getHeight();
               const GlyphScore v = sized ? verdict(classifier, *s) : GlyphScore{0, 0.0};
               if (v.symbol != 0 && (v.symbol == 'O' || std::strchr(DISTINCT_CAPITALS, v.symbol) != nullptr) &&
                   v.score >= params.bondScore)
               {
                  letters.push_back(s);
                  heights.push_back(s->getHeight());
               }
               else
                  rest.push_back(s);
            }
            // Letters of their own: the moves below judge the others by them.
            counts.toSymbols += (int)letters.size();
            // The letters are added before `alone` is worked out, so the pieces that follow must
            // stand near them instead of being accepted anywhere.
            symbols.insert(symbols.end(), letters.begin(), letters.end());
            graphics.swap(rest);
         }
         // No height means that no letter was moved either, so the graphics hold the same pieces
         // in the same order as before.
         if (heights.empty())
            return counts;
         std::sort(heights.begin(), heights.end());
         capHeight = heights[heights.size() / 2];
      }
      counts.capHeight = capHeight;
      // Without symbols there is nothing to stand beside, and the distance test would refuse every
      // piece. It is waived then, and the size and the reading decide alone.
      const bool alone = symbols.empty();
      SegmentDeque keptSymbols, keptGraphics, toSymbols, toGraphics, rest;
      for (Segment* s : graphics)
      {
         // Brackets reach above and below the letters they hold.
         const double tallest = std::max(params.maxHeight, params.brackets ? params.bracketMaxHeight : 0.0);
         // The upper limit is the larger one when brackets are wanted, so a piece that passes may
         // still be too tall for a letter. The capital test below checks maxHeight again for that
         // reason.
         const bool sized = s->getHeight() >= params.minHeight * capHeight &&
                            s->getHeight() <= tallest * capHeight &&
                            s->getWidth() <= params.maxWidth * capHeight &&
                            (alone || besideASymbol(s, symbols, params.maxGap * capHeight));
         // Pieces of the wrong size or place are not classified at this point. Their empty answer
         // gives symbol 0, which makes each of the bracket and capital tests false.
         const std::vector<GlyphScore> all = sized ? classifier.classify(*s) : std::vector<GlyphScore>();
         const GlyphScore v = all.empty() ? GlyphScore{0, 0.0} : all[0];
         auto isBracket = [](char c) { return c != 0 && std::strchr("()[]", c) != nullptr; };
         // A piece taller than the capitals and thin has a bracket's shape
         // and no letter's: a bracket among its first two answers will do.
         const bool tallBracket = params.brackets && tallAndThin(*s, capHeight) &&
                                  ((all.size() > 0 && isBracket(all[0].symbol) && all[0].score >= params.tallBracketScore) ||
                                   (all.size() > 1 && isBracket(all[1].symbol) && all[1].score >= params.tallBracketScore));
         const bool bracket = params.brackets && isBracket(v.symbol);
         // Brackets are judged by the plain first answer v, capitals by c, in which both cases of
         // a letter count together once the piece is high enough.
         const GlyphScore c = firstAnswer(all, s->getHeight() >= params.caseMinHeight * capHeight);
         const bool capital = c.symbol != 0 && std::strchr(DISTINCT_CAPITALS, c.symbol) != nullptr &&
                              s->getHeight() <= params.maxHeight * capHeight;
         if (sized && (tallBracket || (bracket && v.score >= params.minScore) || (capital && c.score >= params.minScore)))
            toSymbols.push_back(s);
         else if (!sized && !alone && loneCapital(*s, capHeight, classifier, params))
            toSymbols.push_back(s);
         else
            rest.push_back(s);
      }
      // The pieces that belong to a letter (its second letter, subscript,
      // charge or number) are judged against the letters just found too: the
      // N of a small N+ may itself have been left to the graphics.
      SegmentDeque letters = symbols;
      // The list is fixed before the loop below, which adds to toSymbols but not to `letters`. A
      // small piece accepted there therefore never vouches for another, and the outcome does not
      // depend on the order of the pieces.
      letters.insert(letters.end(), toSymbols.begin(), toSymbols.end());
      const bool none = letters.empty();
      for (Segment* s : rest)
      {
         // The minus is tested by its shape first, without a reading, since a short bar has little
         // for the classifier to go by. It still has to stand where a letter's charge would.
         if (!none && params.smallMinus && ImageUtils::testSmallMinus(*s, capHeight) &&
             chargeOfALetter(s, letters, classifier, capHeight, params))
            toSymbols.push_back(s);
         else if (!none && std::max(s->getWidth(), s->getHeight()) >= params.chargeMinSize * capHeight &&
                  std::max(s->getWidth(), s->getHeight()) <= params.chargeMaxSize * capHeight &&
                  chargeOfALetter(s, letters, classifier, capHeight, params))
         {
            // A piece of charge size in the place of a charge is settled in this branch. If it
            // reads as neither a sign nor a sure digit it stays with the graphics, and the tests
            // for second letters and subscripts below are not tried on it.
            const GlyphScore w = verdict(classifier, *s);
            if ((w.symbol == '+' || w.symbol == '-') && w.score >= params.chargeScore)
               toSymbols.push_back(s);
            else if (w.symbol >= '1' && w.symbol <= '9' && w.score >= params.subscriptScore)
               toSymbols.push_back(s);
            else
               keptGraphics.push_back(s);
         }
         else if (!none && s->getHeight() >= params.secondLetterMinHeight * capHeight &&
                  s->getHeight() <= params.maxHeight * capHeight && s->getWidth() <= capHeight)
         {
            // One reading serves the three tests that follow, each of which needs both a sure
            // symbol and a letter in the right place. The stroke test comes last, as it goes by
            // strokeScore and not by the first answer.
            const GlyphScore w = verdict(classifier, *s);
            if (isLower(w.symbol) && w.score >= params.secondLetterScore &&
                secondLetterOfAnElement(s, w.symbol, letters, classifier, capHeight, params))
               toSymbols.push_back(s);
            else if (w.symbol >= '1' && w.symbol <= '9' && w.score >= params.subscriptScore &&
                     (subscriptOfALetter(s, letters, classifier, capHeight, params) ||
                      subscriptOfALetter(s, letters, classifier, capHeight, params, true)))
               toSymbols.push_back(s);
            else if (w.symbol >= '0' && w.symbol <= '9' && w.score >= params.rNumberScore &&
                     numberOfAnR(s, letters, classifier, capHeight, params))
               toSymbols.push_back(s);
            // One upright stroke is shared out among l, I and 1 (the network
            // cannot tell them apart alone): together they count for the l
            // of Cl.
            else if (classifier.strokeScore(*s) >= params.secondLetterStrokeScore &&
                     secondLetterOfAnElement(s, 'l', letters, classifier, capHeight, params))
               toSymbols.push_back(s);
            else
               keptGraphics.push_back(s);
         }
         else
            keptGraphics.push_back(s);
      }
      // Only the symbols present before the two passes are tested, not the pieces just moved, so
      // no piece can travel both ways through these loops.
      for (Segment* s : symbols)
      {
         const GlyphScore v = verdict(classifier, *s);
         // A symbol without an answer stays where it is: only a sure reading as something other
         // than text moves it.
         if (v.symbol != 0 && !glyph::isText(v.symbol) && v.score >= params.minScore)
            toGraphics.push_back(s);
         else
            keptSymbols.push_back(s);
      }
      // This adds to the count because letters found by means of the bond length were counted
      // earlier.
      counts.toSymbols += (int)toSymbols.size();
      counts.toGraphics = (int)toGraphics.size();
      keptSymbols.insert(keptSymbols.end(), toSymbols.begin(), toSymbols.end());
      keptGraphics.insert(keptGraphics.end(), toGraphics.begin(), toGraphics.end());
      // The lists are exchanged only now, as the loops above walk over the old ones.
      symbols.swap(keptSymbols);
      graphics.swap(keptGraphics);
      return counts;
   }
}

namespace zelka
{
   namespace
   {
      // Rows [from, to) of s as a segment of its own, cropped to its ink
      // (empty when there is none).
      std::unique_ptr<Segment> rows(const Segment& s, int from, int to)
      {
         // The part is first drawn at the full width of s, so a column keeps its number while
         // copying; only the row is shifted by `from`.
         std::unique_ptr<Segment> part(new Segment());
         part->init(s.getWidth(), to - from);
         part->fillWhite();
         bool ink = false;
         for (int y = from; y < to; y++)
            for (int x = 0; x < s.getWidth(); x++)
               if (s[y * s.getWidth() + x] == 0)
               {
                  (*part)[(y - from) * s.getWidth() + x] = 0;
                  ink = true;
               }
         part->getX() = s.getX();
         part->getY() = s.getY() + from;
         // An empty part is given up before crop(), so cropping is only ever asked of a part that
         // has ink.
         if (!ink)
            return nullptr;
         part->crop();
         return part;
      }
   }

   // Cuts a graphics piece in two where two capitals, one above the other, have grown together,
   // and puts both halves among the symbols. The halves are new segments handed to the store, and
   // the piece they came from drops out of the graphics. The return value counts cuts, so each one
   // stands for two new symbols.
   int splitStackedCapitals(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight,
                            const GlyphClassifier& classifier, SegmentStore& store, const GlyphStackParams& params)
   {
      if (capHeight <= 0)
         return 0;
      auto capital = [&](const Segment& s)
      {
         // With a capital height of 20 a half must be 14 to 26 pixels high. The check for symbol 0
         // guards strchr, which would otherwise find the end of the string.
         const GlyphScore v = verdict(classifier, s);
         return s.getHeight() >= 0.7 * capHeight && s.getHeight() <= 1.3 * capHeight && v.symbol != 0 &&
                std::strchr(DISTINCT_CAPITALS, v.symbol) != nullptr && v.score >= params.minScore;
      };
      SegmentDeque kept;
      int cuts = 0;
      for (Segment* s : graphics)
      {
         const int w = s->getWidth(), h = s->getHeight();
         if (h < params.minHeight * capHeight || h > params.maxHeight * capHeight || w < params.minWidth * capHeight ||
             w > params.maxWidth * capHeight)
         {
            kept.push_back(s);
            continue;
         }
         // The thinnest row of the middle band, the one nearest the middle
         // among equals.
         const int from = (int)std::ceil(h * (0.5 - params.band / 2)), to = (int)(h * (0.5 + params.band / 2));
         // bestInk starts one above the largest possible count, so the first row looked at always
         // replaces it. If the band holds no row, best stays -1 and the piece is kept whole. With
         // h 40 and a band of 0.2, for example, rows 16 to 24 are tried.
         int best = -1, bestInk = w + 1;
         for (int y = from; y <= to && y < h; y++)
         {
            int ink = 0;
            for (int x = 0; x < w; x++)
               ink += (*s)[y * w + x] == 0;
            // Doubling the row avoids halves when h is odd. For h 40 and equal ink in rows 18 and
            // 21 the distances are 4 and 2, so row 21 is taken.
            if (ink < bestInk || (ink == bestInk && std::abs(2 * y - h) < std::abs(2 * best - h)))
            {
               best = y;
               bestInk = ink;
            }
         }
         // The cut row belongs to neither half: the top ends before it and the bottom starts after
         // it, so the ink that joins the two letters is lost with it.
         std::unique_ptr<Segment> top = best > 0 ? rows(*s, 0, best) : nullptr;
         std::unique_ptr<Segment> bottom = best > 0 ? rows(*s, best + 1, h) : nullptr;
         // Both halves must read as capitals, otherwise the piece stays uncut in the graphics and
         // the trial halves are freed by their owners.
         if (!top || !bottom || !capital(*top) || !capital(*bottom))
         {
            kept.push_back(s);
            continue;
         }
         symbols.push_back(store.add(std::move(top)));
         symbols.push_back(store.add(std::move(bottom)));
         cuts++;
      }
      graphics.swap(kept);
      return cuts;
   }

   namespace
   {
      // A bounding box whose right and lower edges are exclusive, so width and height are plain
      // differences and two boxes that touch have a gap of 0.
      struct Box
      {
         int x0, y0, x1, y1;
         int w() const { return x1 - x0; }
         int h() const { return y1 - y0; }
      };

      Box boxOf(const Segment& s) { return Box{s.getX(), s.getY(), s.getX() + s.getWidth(), s.getY() + s.getHeight()}; }

      Box both(const Box& a, const Box& b)
      {
         return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
      }

      // The larger of the horizontal and the vertical gap, 0 when the boxes touch or overlap. Gaps
      // of 3 across and 5 down give 5.
      double apart(const Box& a, const Box& b)
      {
         return std::max(std::max(0, std::max(a.x0 - b.x1, b.x0 - a.x1)), std::max(0, std::max(a.y0 - b.y1, b.y0 - a.y1)));
      }

   }

   // Joins two neighbouring symbols into one when their union reads better as a letter than either
   // does alone. Symbols are visited from left to right; a union takes the place of its left part,
   // and the right part is marked as gone. The joined segment belongs to the store.
   int joinBrokenGlyphs(SegmentDeque& symbols, int capHeight, const GlyphClassifier& classifier,
                        SegmentStore& store, const GlyphJoinParams& params)
   {
      if (capHeight <= 0 || symbols.size() < 2 || symbols.size() > params.maxSymbols)
         return 0;
      // At least one pixel is allowed, so that a hairline break can still be joined in small
      // print.
      const double gap = std::max(1.0, params.maxGap * capHeight);
      // Never smaller than the ordinary gap, as it decides when the inner loop stops; ordinary
      // pairs are held to the narrower gap further down.
      const double arcGap = std::max(gap, params.arcsGap * capHeight);
      const double maxHeight = params.maxHeight * capHeight;
      // Positions are sorted instead of the symbols, so the score, answer and gone tables can be
      // indexed by a symbol's place, which stays fixed until the end.
      std::vector<size_t> order(symbols.size());
      for (size_t i = 0; i < order.size(); i++)
         order[i] = i;
      std::sort(order.begin(), order.end(),
                [&](size_t a, size_t b) { return symbols[a]->getX() < symbols[b]->getX(); });
      // Scores are asked lazily and once: most symbols have no neighbour
      // this close.
      std::vector<double> score(symbols.size(), -1);
      // A negative score marks a symbol not yet asked about. The value covers digits and other
      // text as well as letters, so a well read digit also counts as whole.
      auto partScore = [&](size_t i)
      {
         if (score[i] < 0)
            score[i] = bestText(classifier, *symbols[i], false).score;
         return score[i];
      };
      // The value 1 marks an answer not asked for yet, because 0 already means that the classifier
      // gave none.
      std::vector<char> top(symbols.size(), 1);
      auto topAnswer = [&](size_t i)
      {
         if (top[i] == 1)
            top[i] = verdict(classifier, *symbols[i]).symbol;
         return top[i];
      };
      auto opening = [&](size_t i) { return topAnswer(i) == '('; };
      auto closing = [&](size_t i) { return topAnswer(i) == ')'; };
      std::vector<bool> gone(symbols.size(), false);
      int joins = 0;
      for (size_t oi = 0; oi < order.size(); oi++)
      {
         const size_t i = order[oi];
         if (gone[i])
            continue;
         for (size_t oj = oi + 1; oj < order.size(); oj++)
         {
            const size_t j = order[oj];
            const Segment* a = symbols[i];
            const Segment* b = symbols[j];
            // Symbols come in order of their left edge, so once one starts beyond the reach all
            // later ones do too. The left symbol is fetched afresh for each pair, so after a join
            // the reach runs from the right edge of the union.
            if (b->getX() > a->getX() + a->getWidth() + arcGap)
               break;
            if (gone[j])
               continue;
            const int top = std::min(a->getY(), b->getY());
            const int bottom = std::max(a->getY() + a->getHeight(), b->getY() + b->getHeight());
            const int overlap = std::min(a->getY() + a->getHeight(), b->getY() + b->getHeight()) -
                                std::max(a->getY(), b->getY());
            // The left symbol starts no later than the right one, so its x is the left edge of the
            // union. For the same reason a union keeps its place in the sorted order.
            const int width = std::max(a->getX() + a->getWidth(), b->getX() + b->getWidth()) - a->getX();
            // The union must have a capital's height and proportions, and the parts must lie
            // beside each other: with a capital height of 20 it is at least 14 high. Parts that do
            // not share rows have an overlap of 0 or less and are refused.
            if (bottom - top > maxHeight || bottom - top < 0.7 * capHeight ||
                overlap < 0.5 * std::min(a->getHeight(), b->getHeight()) || width > params.maxRatio * (bottom - top))
               continue;
            // An O whose thin top and bottom were lost reads as "()", its
            // two arcs further apart than the broken pieces of a stroke.
            const bool arcs = params.arcsGap > 0 && opening(i) && closing(j);
            if (b->getX() > a->getX() + a->getWidth() + gap && !arcs)
               continue;
            // If both parts already read well they are two letters that stand close, not one that
            // broke. A pair of arcs is exempt, since each arc may read well as a bracket.
            if (std::min(partScore(i), partScore(j)) >= params.partScore && !arcs)
               continue;
            std::unique_ptr<Segment> u = unite(*a, *b);
            const GlyphScore v = bestText(classifier, *u, true);
            // Apart from arcs, the union must beat the better of its parts. Parts at 0.40 and 0.55
            // with a union at 0.50 stay apart.
            if (arcs ? (v.symbol != 'O' || v.score < params.arcsScore)
                     : (v.score < params.joinScore || v.score <= std::max(partScore(i), partScore(j))))
               continue;
            symbols[i] = store.add(std::move(u));
            // The union's score replaces that of the left part, so a third piece is joined only if
            // it improves the reading further.
            score[i] = v.score;
            gone[j] = true;
            joins++;
         }
      }
      if (joins > 0)
      {
         SegmentDeque kept;
         for (size_t i = 0; i < symbols.size(); i++)
            if (!gone[i])
               kept.push_back(symbols[i]);
         symbols.swap(kept);
      }
      return joins;
   }

   // Joins a symbol with one or more pieces close to it, small graphics included, when together
   // they read as one letter. It gathers a group by boxes, checks how the pieces share the union,
   // and lets the classifier decide. The union becomes a symbol, and its pieces leave whichever
   // list they were in.
   int joinSplinters(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight, const GlyphClassifier& classifier,
                     SegmentStore& store, const GlyphJoinParams& params)
   {
      if (capHeight <= 0 || symbols.empty() || symbols.size() > params.maxSymbols)
         return 0;
      // The symbols and the graphics small enough to be a splinter.
      std::vector<Segment*> pool(symbols.begin(), symbols.end());
      // Runs parallel to the pool and tells at the end which list a piece came from. Only graphics
      // up to splinterMaxSize enter the pool; the others are never touched.
      std::vector<bool> fromGraphics(pool.size(), false);
      for (Segment* s : graphics)
         if (std::max(s->getWidth(), s->getHeight()) <= params.splinterMaxSize * capHeight)
         {
            pool.push_back(s);
            fromGraphics.push_back(true);
         }
      std::vector<size_t> order(pool.size());
      for (size_t i = 0; i < order.size(); i++)
         order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pool[a]->getX() < pool[b]->getX(); });
      std::vector<bool> gone(pool.size(), false);
      const double gap = params.splinterGap * capHeight;
      const double maxHeight = params.maxHeight * capHeight;
      int joins = 0;
      for (size_t oi = 0; oi < order.size(); oi++)
      {
         const size_t i = order[oi];
         // A group starts from a symbol, so graphics alone never make a letter. Pieces are
         // gathered only from later in the order, which makes the starting symbol the leftmost of
         // its group.
         if (gone[i] || fromGraphics[i])
            continue;
         // The pieces near the first whose union stays a capital's box.
         std::vector<size_t> group(1, i);
         Box box = boxOf(*pool[i]);
         for (size_t oj = oi + 1; oj < order.size(); oj++)
         {
            const size_t j = order[oj];
            const Box b = boxOf(*pool[j]);
            // The reach is measured from the group's box, which widens with each piece taken in.
            // Since the pieces are sorted by their left edge, the first one beyond it ends the
            // search.
            if (b.x0 > box.x1 + gap)
               break;
            if (gone[j])
               continue;
            bool near = false;
            // Nearness is asked of a single member, not of the group's box: a piece may lie inside
            // that box, in an empty corner, and still be far from each member.
            for (size_t k : group)
               near = near || apart(boxOf(*pool[k]), b) <= gap;
            const Box u = both(box, b);
            if (!near || u.h() > maxHeight || u.w() > params.splinterRatio * u.h())
               continue;
            group.push_back(j);
            box = u;
         }
         if (group.size() < 2 || box.h() < 0.7 * capHeight)
            continue;
         // Either no piece is most of the union, or one is and the others
         // are splinters within its columns.
         size_t whole = group.size();
         // The index starts past the end of the group and is meaningful only when exactly one
         // whole piece is counted.
         int wholes = 0;
         for (size_t g = 0; g < group.size(); g++)
         {
            const Box b = boxOf(*pool[group[g]]);
            // A piece counts as whole when it exceeds the share in both directions. Were partShare
            // 0.6 and the union 20 by 30, it would have to be wider than 12 and higher than 18. A
            // long thin stroke passes in one direction only.
            if (b.w() > params.partShare * box.w() && b.h() > params.partShare * box.h())
            {
               whole = g;
               wholes++;
            }
         }
         // Two pieces that each fill most of the union are two overlapping shapes, not the
         // fragments of one letter.
         if (wholes > 1)
            continue;
         if (wholes == 1)
         {
            // The other pieces must stay within the whole one's columns and be low beside it. Were
            // partShare 0.6, a whole 30 high would allow splinters up to 12 high. This keeps a
            // neighbouring letter or subscript from being swallowed.
            const Box w = boxOf(*pool[group[whole]]);
            bool within = true;
            for (size_t g = 0; g < group.size(); g++)
            {
               const Box b = boxOf(*pool[group[g]]);
               within = within &&
                        (g == whole || (b.x0 >= w.x0 && b.x1 <= w.x1 && b.h() <= (1 - params.partShare) * w.h()));
            }
            if (!within)
               continue;
         }
         // The group holds at least two pieces here, as smaller ones were left above. Each further
         // union is complete before it replaces the last, so the old one can be read while the new
         // one is drawn.
         std::unique_ptr<Segment> u = unite(*pool[group[0]], *pool[group[1]]);
         for (size_t g = 2; g < group.size(); g++)
            u = unite(*u, *pool[group[g]]);
         // The first letter answer, both cases together at a capital's height.
         std::vector<GlyphScore> letters;
         for (const GlyphScore& g : classifier.classify(*u))
            if (isLetter(g.symbol))
               letters.push_back(g);
         const GlyphScore v = firstAnswer(letters, box.h() >= params.caseMinHeight * capHeight);
         // Where one piece is most of the letter, splinters may complete it but not turn it into
         // another: a whole that reads as P is not joined if the union reads as R.
         if (v.score < params.splinterScore ||
             (wholes == 1 && eitherCase(classifier.classify(*pool[group[whole]])).symbol != v.symbol))
            continue;
         // Position i always holds a symbol, so the union ends up among the symbols even when its
         // other pieces came from the graphics. The search has moved past i by then, so a union is
         // not joined again in the same call.
         pool[i] = store.add(std::move(u));
         for (size_t g = 1; g < group.size(); g++)
            gone[group[g]] = true;
         joins++;
      }
      if (joins > 0)
      {
         SegmentDeque keptSymbols, keptGraphics;
         for (size_t i = 0; i < pool.size(); i++)
            if (!gone[i] && !fromGraphics[i])
               keptSymbols.push_back(pool[i]);
         // Only the graphics used up in a join are removed. Going through the original list, and
         // not the pool, keeps the pieces that were too large to enter the pool and leaves the
         // order unchanged.
         std::unordered_set<const Segment*> joined;
         for (size_t i = 0; i < pool.size(); i++)
            if (gone[i] && fromGraphics[i])
               joined.insert(pool[i]);
         for (Segment* s : graphics)
            if (!joined.count(s))
               keptGraphics.push_back(s);
         symbols.swap(keptSymbols);
         graphics.swap(keptGraphics);
      }
      // The number of letters made, not of pieces used: a symbol joined with three splinters
      // counts once.
      return joins;
   }
}
