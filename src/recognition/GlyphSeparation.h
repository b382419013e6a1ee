/*
 * GlyphSeparation.h — text found by classification, not by size alone.
 *
 * The separator sorts components into symbols and graphics by their size
 * and shape.  Afterwards every component of a plausible letter size asks
 * the glyph classifier: a graphics piece beside a symbol that it reads
 * confidently as one of the capitals that bonds do not draw (A B E F H K
 * N P R S; a zigzag is a W, a corner an L or V) or, when asked, as a
 * bracket becomes a symbol (the N of NH that the size test lost, the tall
 * thin brackets of (CH3)2), and so does one far from every symbol that it
 * reads as such a capital of the capitals' size, a symbol it takes confidently for a
 * bond piece, wedge or ring fragment goes back to the graphics.
 */
#ifndef ZELKA_RECOGNITION_GLYPH_SEPARATION_H
#define ZELKA_RECOGNITION_GLYPH_SEPARATION_H

#include "ocr/GlyphClassifier.h"
#include "segmentation/Segment.h"
#include "segmentation/SegmentStore.h"

namespace zelka
{
   struct GlyphSeparationParams
   {
      // Least score of the verdict that moves a component.
      double minScore = 0.95;
      // A graphics piece is asked when its height is within these shares
      // of the capital height, and it is no wider than maxWidth of it.
      double minHeight = 0.7;
      double maxHeight = 1.3;
      double maxWidth = 1.5;
      // ... and no farther from a symbol than maxGap of it (any distance
      // when there is no symbol at all).
      double maxGap = 1.0;
      // A capital whose lower case has its shape (S s, K k) is told from
      // it by size alone, which the network is not shown: a piece at least
      // caseMinHeight capital heights high counts both cases' scores for
      // the capital.
      double caseMinHeight = 0.9;
      // Without a capital height from the separator: pieces of at least
      // this many pixels that read with at least fallbackScore as one of
      // the capitals that bonds do not draw (A B E F H K N P R S) give it,
      // by their median height.
      int fallbackMinHeight = 8;
      double fallbackScore = 0.97;
      // ... and so do they when every symbol reads as a digit (a lone
      // label's subscript set the height) and their median height is above
      // maxHeight of the one given.
      bool digitsMeasureAgain = true;
      // ... and when none does, given a bond length from a first reading
      // (0: none), pieces bondMinHeight..bondMaxHeight of it high that
      // read with at least bondScore as one of those capitals or O (a
      // lone label of a small clip) give it, and become symbols.
      double bondLength = 0;
      double bondMinHeight = 0.2;
      double bondMaxHeight = 0.45;
      double bondScore = 0.8;
      // Whether brackets move to the symbols as those capitals do, up to
      // bracketMaxHeight capital heights high.
      bool brackets = false;
      double bracketMaxHeight = 1.6;
      // ... and, taller than the capitals and thin (tallAndThin), with a
      // bracket among the first two answers at this score.
      double tallBracketScore = 0.2;
      // The second letter of an element or a two-letter abbreviation (the
      // r of Br, the l of Cl, the t of Et) is too short, or too like a
      // line, for the tests above.  A graphics piece
      // becomes a symbol when it reads as a lower-case letter with at least
      // secondLetterScore, stands on a symbol's baseline (bottoms within
      // secondLetterBaseline capital heights) at most secondLetterGap of
      // them to its right, no higher than the symbol, and one of the
      // symbol's first three answers spells an element with it (or, with
      // secondLetterAbbreviations, an abbreviation: Abbreviations::
      // isAbbreviation).
      bool secondLetterAbbreviations = true;
      double secondLetterScore = 0.8;
      // ... or, the l of Cl, when its answers l, I and 1 together make at
      // least secondLetterStrokeScore (one upright stroke alone reads as
      // any of them, or as a bond).
      double secondLetterStrokeScore = 0.5;
      double secondLetterMinHeight = 0.4;
      double secondLetterGap = 0.4;
      double secondLetterBaseline = 0.15;
      // A subscript digit (the 3 of CH3 or H3C, the 2 of OC2H5) thin or
      // broken enough for the size test to leave to the bonds: a graphics
      // piece at most subscriptMaxHeight capital heights high that reads as
      // a digit 1-9 with at least subscriptScore, at most secondLetterGap of
      // them beside a letter (after it or before it), its top below the
      // letter's middle and its bottom at most subscriptDrop below the
      // letter's.
      double subscriptScore = 0.8;
      double subscriptMaxHeight = 0.85;
      double subscriptDrop = 0.5;
      // A capital the size test lost far from every other symbol (the N of
      // an amine or a ring whose neighbours are all bonds) moves when it reads as one of the capitals that bonds do not draw with at
      // least loneScore, and its box is a capital's: height within
      // loneMinHeight..loneMaxHeight, width within loneMinWidth..
      // loneMaxWidth of the capital height.
      double loneScore = 0.7;
      double loneMinHeight = 0.8;
      double loneMaxHeight = 1.2;
      double loneMinWidth = 0.4;
      double loneMaxWidth = 1.2;
      // An R-group's number set small in the R's lower half (the 1 of R1,
      // a thin stroke, its foot not reaching below the R's as a subscript
      // test wants) is taken for a line piece: a graphics piece of the
      // second letter's height becomes a symbol when it reads as a digit
      // with at least rNumberScore, stands at most secondLetterGap capital
      // heights right of a symbol that reads as R with at least that
      // score, its bottom below the R's middle and its top below the R's
      // top.
      double rNumberScore = 0.8;
      // A charge drawn small at a letter's upper right (the + of N+, the -
      // of O-) is too small for any test above: a graphics piece whose
      // longer side is within the chargeMinSize..chargeMaxSize share of the
      // capital height becomes a symbol when it reads + or - with at least
      // chargeScore, stands at most secondLetterGap capital heights right of
      // a letter, and its middle is above the letter's middle but within it.
      double chargeScore = 0.9;
      double chargeMinSize = 0.25;
      double chargeMaxSize = 0.7;
      // A minus is told by its shape alone (ImageUtils::testSmallMinus) at
      // the same place: drawn small (a bar of two pixels beside a capital
      // of 16, 8 x 2 beside one of 25) the network takes it for noise.
      bool smallMinus = true;
   };

   struct GlyphSeparationCounts
   {
      int toSymbols = 0;
      int toGraphics = 0;
      // The capital height the moves were judged by: the one given, or the
      // fallback's (-1 when there was none).
      int capHeight = -1;
   };

   // Moves components between the two lists as above (order kept
   // otherwise).  capHeight <= 0 asks for the fallback first; without one,
   // nothing moves.
   GlyphSeparationCounts separateByGlyphs(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight,
                                          const GlyphClassifier& classifier,
                                          const GlyphSeparationParams& params = GlyphSeparationParams());

   struct GlyphStackParams
   {
      // A graphics piece minHeight..maxHeight capital heights high and
      // minWidth..maxWidth wide is two capitals set one over the other and
      // touching (the N over H of a two-line NH): it is cut at its thinnest
      // row within the middle `band` of its height, and the two halves
      // become symbols when each reads with at least minScore as one of the
      // capitals that bonds do not draw (A B E F H K N P R S).
      double minHeight = 1.6;
      double maxHeight = 2.4;
      double minWidth = 0.4;
      double maxWidth = 1.3;
      double band = 0.3;
      double minScore = 0.7;
   };

   // Replaces such pieces of `graphics` by their two halves (new segments
   // that `store` keeps) at the end of `symbols`; returns the number of
   // pieces cut.  capHeight <= 0 changes nothing.
   int splitStackedCapitals(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight,
                            const GlyphClassifier& classifier, SegmentStore& store,
                            const GlyphStackParams& params = GlyphStackParams());

   struct GlyphJoinParams
   {
      // Two symbols are one character broken in two (the thin diagonal of
      // an M lost when the picture was scaled down) when together they read
      // as a letter with at least joinScore while one of them alone reads
      // below partScore.
      double joinScore = 0.8;
      double partScore = 0.6;
      // ... they stand at most maxGap of the capital height apart side by
      // side, and the union is at most maxHeight capital heights high and
      // maxRatio times as wide as high.
      double maxGap = 0.1;
      double maxHeight = 1.3;
      double maxRatio = 1.45;
      // An opening and a closing bracket side by side, at most arcsGap
      // capital heights apart, are the two arcs of a small serif O that lost
      // its thin top and bottom when together they read as O with at least
      // arcsScore, however sure each part: no label holds "()".
      double arcsGap = 0.4;
      double arcsScore = 0.5;
      // A letter whose thin parts were lost at a small size comes in pieces
      // none of which is the whole letter: its two arcs, or its body and a
      // splinter of its top or bottom read as a minus.  Pieces within
      // splinterGap capital heights of each other whose union is a
      // capital's box (0.7 to maxHeight capital heights high, at most
      // splinterRatio times as wide as high) are one letter when the union
      // reads as one with at least splinterScore and either none of them
      // spans most of it (each at most partShare of its width or of its
      // height), or all but one are splinters within the other's columns
      // and the union reads as that piece's own letter.
      // Graphics pieces of at most splinterMaxSize capital heights join as
      // splinters too (a lost thin stroke's bit is too small for a symbol).
      double splinterGap = 0.25;
      double splinterMaxSize = 0.5;
      double splinterRatio = 1.2;
      double splinterScore = 0.9;
      double partShare = 0.65;
      // A union at least caseMinHeight capital heights high counts both
      // cases of a letter whose cases share one shape (O o, S s) together.
      double caseMinHeight = 0.9;
      // No drawing holds more letters; a picture of more is not searched.
      std::size_t maxSymbols = 3000;
   };

   // Replaces such pairs of `symbols` by their union (a new segment that
   // `store` keeps), at the place of the first; returns the number of
   // joins.  capHeight <= 0 changes nothing.
   int joinBrokenGlyphs(SegmentDeque& symbols, int capHeight, const GlyphClassifier& classifier,
                        SegmentStore& store, const GlyphJoinParams& params = GlyphJoinParams());

   // Replaces each group of pieces that is one letter in splinters (see
   // GlyphJoinParams::splinterScore) by its union (a new segment that
   // `store` keeps) among `symbols`; the splinters taken from `graphics`
   // leave it.  Returns the number of unions.  capHeight <= 0 changes
   // nothing.
   int joinSplinters(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight, const GlyphClassifier& classifier,
                     SegmentStore& store, const GlyphJoinParams& params = GlyphJoinParams());
}

#endif
