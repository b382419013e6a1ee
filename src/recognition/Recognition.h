/*
 * Recognition.h — one picture in, one molecule out.
 *
 * `recognize` is a function of its picture and its parameters only: it
 * reads no session, keeps nothing between calls and may run on many threads
 * at once.  Its result holds the molecule with its own bond length (the
 * molfile's coordinate scale), what the recognition measured of the drawing
 * and what it left unexplained, which is what a caller needs to judge a
 * reading or to compare several readings of one picture.
 *
 * The stages, in order: pre-filter and binarize; segment with a wide window
 * to find the drawing and crop to the largest one (standard reads the
 * drawings beside it on their own afterwards); segment again into
 * 8-connected components; take hashed wedges out of them; separate symbols
 * from graphics (estimating the capital height); cut apart capitals whose
 * ink touches; choose a font and group the symbols into labels; take ring
 * circles out of the graphics; vectorize the graphics into the skeleton
 * graph, which repairs itself and finds double and triple bonds; find solid
 * wedges (standard also by the widths of their ink, which show the narrow
 * end, as growing strokes show a hashed wedge's); read the labels and
 * attach them to bond ends; make ring bonds aromatic; orient the wedges at
 * their stereo centres, keeping a drawn narrow end in standard; drop
 * vertices left without bonds.  Each stage writes a timed log line.
 */
#ifndef ZELKA_RECOGNITION_RECOGNITION_H
#define ZELKA_RECOGNITION_RECOGNITION_H

#include <memory>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "core/Log.h"
#include "image/DebugSink.h"
#include "image/Image.h"
#include "segmentation/SegmentStore.h"

namespace zelka
{
   // Which recognition runs.  Classic is the algorithm of the first
   // versions, kept exactly for those whose results depend on it; standard
   // is where improvements land.  The two give the same results until they
   // do.
   enum class Profile
   {
      Classic,
      Standard
   };

   // Everything a recognition may be tuned by.  The defaults are the first
   // built-in configuration; the session layer fills them from its settings.
   struct RecognitionParams
   {
      Profile profile = Profile::Standard;
      // Whether the caller chose the binarization level and the filter
      // itself: a profile that picks them per picture must then keep them.
      bool binarizationLevelGiven = false;
      bool filterGiven = false;
      // Only named in the log ("Compound recognized with #N config").
      int configNumber = 0;
      // "blur" or "sharp" filter the picture before binarization; anything
      // else leaves it as it is.
      std::string filter = "none";
      // Grey levels below it are ink.  With maxInkLevel above 0, standard
      // cuts each picture at its own Otsu level within [minInkLevel,
      // maxInkLevel] instead, unless the caller gave this level
      // (binarizationLevelGiven); 0 turns that off.  A bilevel picture cuts
      // the same at any level; an anti-aliased one at 200 takes its grey
      // fringe for ink (strokes fatten, inner lines of double bonds fuse
      // with the ring).  The lower bound keeps a faint one-pixel line whole.
      int binarizationLevel = 200;
      int minInkLevel = 150;
      int maxInkLevel = 230;
      // Window of the segmentation that finds the drawing (pixels).
      int superSegWndSize = 40;
      double capHeightErr = 0.85;
      double maxSymRatio = 1.14;
      double minSymRatio = 0.34;
      double suspSegDensity = 0.2;
      double parLinesEps = 0.34;
      // The vertex joining distance until the drawing's bond length is
      // measured; graph extraction always measures it first, so only a
      // skeleton repaired without extraction would use it.
      double addVertexEps = 5.2;
      double sameLineEps = 0.08;
      // Standard profile only: a drawing whose first reading measures its
      // mean bond shorter than minBondLength pixels (minGreyBondLength for
      // an anti-aliased or blurred picture, whose grey fringe takes a larger
      // share of a small drawing's strokes) is read again enlarged so that
      // it measures enlargeToBondLength; one whose typical bond
      // (three quarters of the bonds are shorter) is longer than
      // maxBondLength, or whose strokes are wider than maxStrokeWidth, is
      // shrunk so that the typical bond measures shrinkToBondLength and the
      // stroke at most maxStrokeWidth, the bond not below
      // minShrunkBondLength: the sizes the stages' remaining pixel
      // tolerances were made for (the double-bond test, for one, loosens
      // its gap limit below 85 px).  The scale stays within [0.25, 4] and
      // the working picture within 16 megapixels.  Chosen on the
      // even-numbered half of the benchmark sets; 0 for minBondLength and
      // maxBondLength turns the rescue off.  Classic reads every picture
      // once, as it is.
      double minBondLength = 30;
      double minGreyBondLength = 36;
      double maxBondLength = 85;
      double enlargeToBondLength = 70;
      double shrinkToBondLength = 85;
      double maxStrokeWidth = 5;
      double minShrunkBondLength = 60;
      // Standard profile only: a single bond between two junctions shorter
      // than this share of the average bond length is the stub a thick
      // stroke leaves inside one junction, and collapses (no drawn C-C
      // bond of the benchmark truths is shorter than 0.3 of the average).
      double stubShare = 0.3;
      // Standard profile only: a new end of a double bond made of two loose
      // lines that falls within this share of the average bond length of
      // an existing vertex is that vertex (a C=O drawn off a ring corner
      // whose lines both stop short of it); 0 keeps every new end.
      double newEndJoinShare = 0.2;
      // Standard profile only: a narrow closed triangle whose short side is
      // below this share of the average bond length is a wedge drawn
      // hollow, one solid wedge from its apex; 0 leaves it to the
      // multiple-bond search (which reads its long sides as a double bond).
      double outlineWedgeShare = 0.3;
      // Standard profile only: the double-bond test takes its distance
      // limit from the drawing's own pairs of near-parallel lines instead
      // of a share of the bond chosen by the bond's size in pixels, its
      // least gap from the stroke width, and the uncovered end of a long
      // line beside a short one that stays single from the measured gap
      // (skeleton/MultipleBondChecker.h calibrateGap).
      bool calibrateGaps = true;
      // Standard profile only: the vertex joining distance is at least the
      // measured stroke width and at most 0.2 of the bond (the ends of the
      // lines of one junction lie about a stroke apart once thinned).  It
      // moves thick scanned strokes only, both ways (uob: 11 exact won, 14
      // lost; 8 and 7 of them on the development half).
      bool joinByStroke = true;
      // Standard profile only: the separator's height tolerances grow with
      // the letters past the 20-30 px capitals they were made for.  Off: it
      // lost scanned pictures of large drawings (uob: 42 exact lost, none
      // won, 21 of them on the development half; in the one looked at, the
      // first reading at the picture's own size took bond pieces for
      // letters).
      bool relativeLetterTolerances = false;
      // Standard profile only (recognizeBest in Variants.h): the variants
      // read after the first reading, in order, while the best confidence
      // so far is below confidentEnough.
      std::vector<std::string> variants;
      double confidentEnough = 0.8;
      // The reading kept is the one of highest log-odds of confidence plus
      // this much per other reading (up to maxAgreeing) that states the
      // same structure: variants that agree outvote one that differs.
      double agreementBonus = 0.0;
      int maxAgreeing = 2;
      // Standard profile only: each other drawing within this many bond
      // lengths of the largest one is read on its own and kept as further
      // fragments of the same molecule when it is one: a salt, water or
      // ion written as text (HCl, 2 HCl, Na+), or a molecule of at least
      // three bonds drawn at the same scale (its bonds within a factor of
      // 1.5 of the main drawing's) whose labels all read and attach.
      // Words, arrows, specks and compound numbers are none of these.  0
      // reads the largest drawing alone, as classic always does.
      double companionReach = 2.0;
      // Standard profile only: a drawing further away than companionReach
      // but within this many bond lengths of the largest one, whose middle
      // lies within the largest one's height, is read as such a fragment
      // too (the acid of a salt drawn as a structure, often beyond a dot
      // at the drawing's middle); at most companionReach turns it off.
      double companionLineReach = 6.0;
      // Standard profile only: a drawing further away than companionReach
      // is still kept when it reads as salt text alone ("HCl", "2 HCl",
      // "H2O", "Na+") and lies on the drawing's line at its letters' size,
      // where such text is often written far to the right; long text
      // lines, captions and numbers are none of these.
      bool saltTextAnywhere = true;
      // Standard profile only: a hashed wedge's end that no bond meets is
      // joined to the nearest atom within this share of the bond length
      // (its wide end often stops short of the bond it meets); 0 turns it
      // off.
      double wedgeJoinShare = 0.3;
      // Standard profile only: labels are read by the built-in glyph
      // network instead of the Fourier-descriptor font chosen per picture.
      bool glyphNet = true;
      // With the glyph network: a label whose reading does not fit the
      // bonds it carries is read again among the close answers
      // (recognition/LabelChemistry.h).
      bool labelChemistry = true;
      // With the glyph network: components the network is sure of move
      // between symbols and graphics after the separator
      // (recognition/GlyphSeparation.h).
      bool glyphSeparation = true;
      // ... and, with a bond length known (firstBondLength, or after a
      // first reading), a separator's capital height above this many bond
      // lengths, set by upright strokes alone, is a bond's (capitals stand
      // well under a bond long): it is dropped and the letters measured by
      // the glyph separation's fallback instead.
      double maxCapitalToBond = 0.6;
      // With the glyph network: touching characters are cut where both
      // sides read as characters at least this surely (the thinnest
      // column otherwise); 0 keeps the thinnest-column cut alone.
      double glyphSplitScore = 0.6;
      // Standard profile with the glyph network: a symbol narrower than
      // two letters is cut off an upright stroke touching a letter (the l
      // of ClH touching the H) when the stroke reads as l, I or 1 and the
      // letter as a character with at least glyphStrokeSplitScore, and the
      // whole symbol reads below glyphStrokeSplitWhole; 0 turns it off.
      // Set by the recognition itself when it reads a picture again at
      // another scale: the bond length the first reading measured, in the
      // pixels of the picture read again (0: none).  Without letters
      // enough to measure a capital height, it tells which pieces are
      // letter-sized (GlyphSeparationParams::bondLength).
      double firstBondLength = 0;
      double glyphStrokeSplitScore = 0.5;
      double glyphStrokeSplitWhole = 0.98;
      // With the glyph network: two symbols side by side that read as one
      // letter together and poorly apart are joined
      // (recognition/GlyphSeparation.h).
      bool glyphJoin = true;
      // With the glyph network: the names of the abbreviation table are read
      // whole where the classifier spells them (ocr/LabelLogic.h setWords).
      bool readAbbreviations = true;
      // With the glyph network: brackets become atoms of their own with
      // their multiplier ((CH3)2, (CF2)6H) where they pair in a label
      // (ocr/LabelLogic.h setReadBrackets).
      bool readBrackets = true;
      // Standard profile only (recognizeBest in Variants.h): a reading
      // whose bonds agree on a common offset of a few degrees from the
      // multiples of 30 (a scan fed in turned, recognition/Skew.h) is
      // followed by a reading of the picture turned back by that offset;
      // the more confident one is kept.
      bool straighten = true;
      // With the glyph network: a carbon label keeps the hydrogens it is
      // drawn with (CH3, H3C stay labels as CF3 does; ocr/LabelLogic.h
      // setKeepCarbonHydrogens).
      bool keepCarbonHydrogens = true;
   };

   // What the recognition measured of the drawing, in the picture's pixels.
   struct Measurements
   {
      // Size of the drawing the picture was cropped to (0 x 0 without ink).
      int drawingWidth = 0;
      int drawingHeight = 0;
      // Where that drawing's top-left corner lies in the picture (a
      // fraction of a pixel when the reading was resampled).  Atom
      // positions and label boxes are relative to it: adding it gives the
      // picture's own pixels.
      double drawingX = 0;
      double drawingY = 0;
      // The separator's estimate from segment heights (-1: none found).
      int separatorCapitalHeight = -1;
      // Whether every symbol the separator took was an upright stroke
      // (narrower than a quarter of its height): no letter but I or l, or
      // a bond's line.
      bool separatorStrokesOnly = false;
      // The font's measurement over the symbols, which the label reader
      // takes (0: no symbols).
      int capitalHeight = 0;
      // Mean bond length after repair, before multiple bonds (0: none).
      double bondLength = 0.0;
      // Mean width of the ink's strokes: twice the ink area over the length
      // of its outline (0: no ink).
      double strokeWidth = 0.0;
      // The drawing's typical double-bond gap: the mean distance of one
      // line's ends from the other line, the upper quartile over its pairs
      // of near-parallel lines (0: not measured, or no such pair; standard
      // with calibrateGaps only).
      double doubleBondGap = 0.0;
      int binarizationLevel = 0;
      // How much the picture was resampled for the reading (1: not at all);
      // every figure here, every atom position and every label's box and
      // baselines are in the picture's own pixels all the same (only the
      // labels' symbol pictures stay at the resampled size).
      double scale = 1.0;
      // Degrees the picture was found turned by and read straightened (0:
      // read as it is); positions are the picture's own all the same.
      double skew = 0.0;
      int symbols = 0;
      int graphics = 0;
      int ringCircles = 0;
   };

   // What the reading left unexplained: few of these in a plausible one.
   struct Diagnostics
   {
      // Labels read from the picture but attached to no atom.
      int unmappedLabels = 0;
      // Attached labels holding a character that could not be read ('?').
      int unreadableLabels = 0;
      // Atoms with one bond and no label (a line end that is a methyl or a
      // break in the drawing).
      int freeBondEnds = 0;
      // Unlabelled (carbon) atoms whose bonds add up to more than four
      // (aromatic bonds count one).
      int valenceViolations = 0;
      // Connected pieces of the molecule.
      int fragments = 0;
      // Drawings beside the largest one kept as fragments of their own.
      int companions = 0;
      // Pieces that are fragments on purpose, no sign of a broken reading:
      // a salt label's lone atom, a molecule read beside the drawing.
      int keptFragments = 0;
      // Atoms of the largest piece, and the pieces of one or two atoms.
      int largestFragment = 0;
      int smallFragments = 0;
      // Drawings of the picture large enough to be kept beside the largest
      // but not kept (too far, or read as nothing): ink the reading leaves
      // unexplained, often a salt or a second molecule.
      int leftOutParts = 0;
      // Labels whose first reading the bonds did not allow, read again as
      // another text (LabelChemistry.h).
      int rereadLabels = 0;
   };

   struct RecognitionResult
   {
      // The symbol pictures the molecule's labels point at; declared first
      // so that the labels go before them.
      SegmentStore symbols;
      Molecule molecule;
      Measurements measured;
      Diagnostics diagnostics;
      // Filled by recognizeBest (Variants.h): the estimated probability that
      // the structure is exactly right, and which variant read it.
      double confidence = 0.0;
      std::string variant;
      // The profile that read it.
      Profile profile = Profile::Classic;
   };

   // Recognizes the drawing in `picture` (8-bit grey, ink dark; never
   // changed).  Every failure is thrown as one NoResultException quoting
   // the inner error.  A picture without ink is not a failure: the
   // molecule is empty.  Stage lines go to `log`; with a debug sink the
   // stages show it their intermediate pictures.
   std::unique_ptr<RecognitionResult> recognize(const Image& picture, const RecognitionParams& params, Log& log,
                                                DebugSink* debug = nullptr);

   // The diagnostics of a reading, counted on its molecule (recognize fills
   // them; a molecule built otherwise gets them here).
   Diagnostics diagnose(const Molecule& molecule);
}

#endif
