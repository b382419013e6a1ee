/*
 * Recognition.cpp — the recognition pipeline (order in Recognition.h).
 *
 * Each stage takes what it needs as arguments and hands back what it
 * measured; the segment queues are owned here and emptied on every way out.
 */
#include "recognition/Recognition.h"
#include "recognition/GlyphSeparation.h"
#include "recognition/Brackets.h"
#include "recognition/LabelChemistry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chem/Abbreviations.h"
#include "chem/StereoCenters.h"
#include "core/Exception.h"
#include "image/Filters.h"
#include "image/Resample.h"
#include "ocr/Font.h"
#include "ocr/FontSelection.h"
#include "ocr/GlyphClassifier.h"
#include "ocr/LabelCombiner.h"
#include "ocr/LabelLogic.h"
#include "segmentation/ImageUtils.h"
#include "segmentation/Segmentator.h"
#include "segmentation/Separator.h"
#include "segmentation/SymbolSplitter.h"
#include "skeleton/GraphExtractor.h"
#include "skeleton/HashedWedges.h"
#include "skeleton/SolidWedges.h"
#include "skeleton/WavyBonds.h"
#include "skeleton/WedgeProfile.h"
#include "vectorization/GraphicsDetector.h"

namespace zelka
{
   namespace
   {
      void drawSegments(const SegmentDeque& segs, const Image& like, const char* name, DebugSink& debug)
      {
         Image canvas;
         canvas.emptyCopy(like);
         for (const Segment* s : segs)
            ImageUtils::putSegment(canvas, *s, true);
         debug.picture(name, canvas);
      }
   }

   namespace
   {
      // Resampling bounds: a quarter to four times, and no working picture
      // beyond 16 megapixels, so that a hostile picture stays bounded.
      const double MIN_SCALE = 0.25;
      const double MAX_SCALE = 4.0;
      const double MAX_WORKING_PIXELS = 16e6;
      // Enlarging is for small drawings; a picture already larger than this
      // is not made larger than it.
      const double MAX_ENLARGED_PIXELS = 4e6;
      // A first reading with more atoms than any drawing has is noise, not
      // a drawing at the wrong size: reading it again would only cost.
      const std::size_t MAX_ATOMS_TO_RESCALE = 1000;
      // Ten times the most atoms any picture of the benchmark sets reads
      // to, misreadings included (under two thousand): a graph beyond it is
      // noise, and the stages after it (the wedge-end search measures every
      // vertex against every loose wedge end) would cost seconds for it.
      const std::size_t MAX_DRAWING_ATOMS = 20000;
      // Letter-sized pieces: many times more than any drawing carries (the
      // pictures of the benchmark sets hold fewer than two hundred) is
      // text or noise, and reading each of them would cost seconds.
      const std::size_t MAX_DRAWING_SYMBOLS = 5000;
      // A resampled bilevel picture is grey only along stroke edges; half
      // way between ink and paper keeps each stroke as wide as it was.
      const int RESAMPLED_INK_LEVEL = 128;
      // Strokes narrower than this are hairlines (resampledInkLevel).
      const double HAIRLINE_WIDTH = 2.0;
      // A picture whose strokes have a grey fringe (anti-aliased renderings,
      // blurred scans) rather than two levels: more than this share of its
      // ink-side pixels is grey.  A bilevel picture has none; the renderings
      // of the benchmark sets have a tenth and more.
      const double GREY_PICTURE_SHARE = 0.05;
      // A drawing beside the largest smaller than this share of the bond
      // length both ways is a speck, not a counter-ion (a capital is about
      // half a bond length high).
      const double COMPANION_MIN_SIZE = 0.25;
      // A second molecule has at least this many bonds (fewer: an arrow, a
      // stray line, letters read as strokes) and bonds within this factor
      // of the main drawing's.
      const std::size_t COMPANION_MIN_BONDS = 3;
      const double COMPANION_SCALE = 1.5;
      // ... and a drawing at least this share of a bond length both ways,
      // where a line of text is a capital high.
      const double COMPANION_MIN_EXTENT = 0.8;
      // Share of the companion's box, each way, that what is kept of it
      // must span: the rest of its ink would be left unexplained.
      const double COMPANION_COVER = 0.6;
      // A drawing further away is kept only as salt text on the drawing's
      // line (RecognitionParams::saltTextAnywhere): no more than this many
      // bond lengths high and wide (a text line is a capital high; "2 HCl"
      // is about three bonds wide) ...
      const double FAR_TEXT_MAX_HEIGHT = 1.0;
      const double FAR_TEXT_MAX_WIDTH = 5.0;
      // ... and, where the drawing has labels, as high as they are within
      // these factors of their median height (a caption or a footnote is
      // set in another size).
      const double FAR_TEXT_MIN_SCALE = 0.6;
      const double FAR_TEXT_MAX_SCALE = 1.8;
      // A bracket's strokes read as bonds end within this many bond
      // lengths of its box.
      const double BRACKET_MARGIN = 0.1;
   }

   namespace
   {
      const GlyphNet& glyphNet()
      {
         static const GlyphNet net;
         return net;
      }

      // The names of the abbreviation table, for the label reader to read
      // whole (Boc, Ts, TBS), letters only.
      const std::vector<std::string>& abbreviationNames()
      {
         static const std::vector<std::string> names = []
         {
            std::vector<std::string> out;
            for (const auto& entry : Abbreviations::table())
            {
               bool letters = Abbreviations::isAbbreviation(entry.first);
               for (char c : entry.first)
                  letters = letters && std::isalpha((unsigned char)c);
               if (letters)
                  out.push_back(entry.first);
            }
            return out;
         }();
         return names;
      }

      // How surely a piece is one upright stroke of a letter (l, I, 1).
      double strokeScore(const Segment& segment)
      {
         return glyphNet().strokeScore(segment);
      }

      // The network's surest reading of a piece of ink as a character.
      double characterScore(const Segment& segment)
      {
         for (const GlyphScore& g : glyphNet().classify(segment))
            if (glyph::isText(g.symbol))
               return g.score;
         return 0;
      }
   }

   // The stages are named functions (not lambdas or anonymous ones) so that
   // profiles and instruction counts can be read per stage.
   namespace stages
   {
      bool isGrey(const Image& picture)
      {
         return Binarizer::greyShare(picture) > GREY_PICTURE_SHARE;
      }

      // Whether the separator's capital height is a bond stroke's: set by
      // upright strokes alone and too tall for letters beside bonds of this
      // length (none known: never).
      bool strokeCapitalHeight(const Measurements& m, double bondLength, const RecognitionParams& params)
      {
         return m.separatorStrokesOnly && bondLength > 0 && params.maxCapitalToBond > 0 &&
                m.separatorCapitalHeight > params.maxCapitalToBond * bondLength;
      }

      bool onlyStrokes(const SegmentDeque& symbols)
      {
         if (symbols.empty())
            return false;
         for (const Segment* s : symbols)
            if (s->getWidth() * 4 >= s->getHeight())
               return false;
         return true;
      }

      // The level ink is cut at: the caller's, classic's stored one, or in
      // standard for a grey picture its own split of its grey histogram,
      // kept within bounds so that a picture of little ink is not cut in
      // its paper.  A bilevel picture cuts the same at any level.
      int inkLevel(const Image& image, const RecognitionParams& params)
      {
         if (params.profile != Profile::Standard || params.binarizationLevelGiven || params.maxInkLevel <= 0 ||
             !isGrey(image))
            return params.binarizationLevel;
         return std::max(params.minInkLevel, std::min(params.maxInkLevel, Binarizer::otsuLevel(image)));
      }

      // The configured pre-filter, if any.
      void filter(Image& image, const RecognitionParams& params)
      {
         const char* filter = params.filter.c_str();
         if (strcmp(filter, "blur") == 0)
         {
            Convolver c(image);
            c.initGauss();
            c.apply();
         }
         if (strcmp(filter, "sharp") == 0)
         {
            Convolver c(image);
            c.initSharp();
            c.apply();
         }
      }

      // Filters and binarizes; returns the level the ink was cut at.
      int preprocess(Image& image, const RecognitionParams& params)
      {
         filter(image, params);
         const int level = inkLevel(image, params);
         Binarizer b(image, level);
         b.apply();
         return level;
      }

      // Twice the ink area over the number of ink-to-paper pixel edges: a
      // stroke of width w and length L has area wL and 2L such edges along
      // its sides, so the ratio is w whatever the drawing's size.
      double measureStrokeWidth(const Image& image)
      {
         const int w = image.getWidth(), h = image.getHeight();
         const unsigned char* d = image.data();
         long long ink = 0, edges = 0;
         for (int y = 0; y < h; y++)
         {
            const unsigned char* row = d + (long long)y * w;
            const unsigned char* above = y > 0 ? row - w : nullptr;
            const unsigned char* below = y + 1 < h ? row + w : nullptr;
            for (int x = 0; x < w; x++)
            {
               // Most of a drawing is paper: pass it eight pixels at a time.
               if (x + 8 <= w)
               {
                  std::uint64_t eight;
                  memcpy(&eight, row + x, sizeof eight);
                  if (eight == ~(std::uint64_t)0)
                  {
                     x += 7;
                     continue;
                  }
               }
               if (row[x] != 0)
                  continue;
               ink++;
               edges += (x == 0 || row[x - 1] != 0) + (x + 1 == w || row[x + 1] != 0) +
                        (above == nullptr || above[x] != 0) + (below == nullptr || below[x] != 0);
            }
         }
         return edges == 0 ? 0.0 : 2.0 * (double)ink / (double)edges;
      }

      // A vertex without bonds is no atom of the drawing: a speck or a
      // comma vectorized into a piece shorter than the vertex-joining
      // distance collapses into one, and it would come out as a lone
      // methane.  Labels only map to bond ends, so such a vertex never
      // carries one; the test keeps any that did.
      void dropLoneVertices(Molecule& mol)
      {
         Skeleton& skeleton = mol.getSkeleton();
         std::vector<Vertex> lone;
         boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(skeleton.getGraph()); vi != vend; ++vi)
            if (skeleton.getDegree(*vi) == 0 && mol.getMappedLabels().count(*vi) == 0)
               lone.push_back(*vi);
         for (Vertex v : lone)
            skeleton.removeVertex(v);
      }

      Diagnostics diagnose(const Molecule& mol)
      {
         Diagnostics d;
         const Skeleton& skeleton = mol.getSkeleton();
         const SkeletonGraph& g = skeleton.getGraph();
         const Molecule::ChemMapping& mapped = mol.getMappedLabels();

         for (const auto& entry : mapped)
            for (const Atom& atom : entry.second->superatom.atoms)
               if (atom.label[0] == '?')
               {
                  d.unreadableLabels++;
                  break;
               }
         std::unordered_set<const Label*> attached;
         for (const auto& entry : mapped)
            attached.insert(entry.second);
         for (const Label& label : mol.getLabels())
            d.unmappedLabels += attached.count(&label) ? 0 : 1;

         std::unordered_map<Vertex, int> component;
         std::vector<int> sizes;
         boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         {
            const Vertex v = *vi;
            const bool labelled = mapped.count(v) != 0;
            if (skeleton.getDegree(v) == 1 && !labelled)
               d.freeBondEnds++;
            if (!labelled)
            {
               int orders = 0;
               boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, eend;
               for (boost::tie(ei, eend) = boost::out_edges(v, g); ei != eend; ++ei)
               {
                  const BondType t = skeleton.getBondType(*ei);
                  orders += (t == BT_DOUBLE || t == BT_TRIPLE) ? (int)t : 1;
               }
               if (orders > 4)
                  d.valenceViolations++;
            }
            if (component.count(v) != 0)
               continue;
            // A new piece: walk it.
            d.fragments++;
            if (skeleton.getDegree(v) == 0 && labelled)
               d.keptFragments++;
            std::vector<Vertex> stack(1, v);
            component[v] = d.fragments;
            sizes.push_back(0);
            while (!stack.empty())
            {
               const Vertex u = stack.back();
               stack.pop_back();
               sizes.back()++;
               boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, aend;
               for (boost::tie(ai, aend) = boost::adjacent_vertices(u, g); ai != aend; ++ai)
                  if (component.emplace(*ai, d.fragments).second)
                     stack.push_back(*ai);
            }
         }
         for (int size : sizes)
         {
            d.largestFragment = std::max(d.largestFragment, size);
            d.smallFragments += size <= 2 ? 1 : 0;
         }
         return d;
      }

      // The boxes of the wide-window segments of one reading, in its
      // picture's pixels: the largest (the drawing read) and the others.
      struct DrawingParts
      {
         Rectangle main;
         std::unique_ptr<Segment> mainSegment;
         std::vector<std::unique_ptr<Segment> > others;
      };

      void run(const Image& picture, const RecognitionParams& params, Log& log, DebugSink* debug,
               RecognitionResult& result, DrawingParts* parts = nullptr, bool whole = false)
      {
         Molecule& mol = result.molecule;
         Measurements& measured = result.measured;
         result.profile = params.profile;
         log.reset();

         log.mark();
         log.print(false, "Let the recognition begin");

         Image image;
         image.copy(picture);
         log.mark();
         measured.binarizationLevel = preprocess(image, params);
         log.print(true, "Image processing");

         // Every segment belongs to the store; the queues only point at them.
         SegmentStore store;
         SegmentDeque segments, symbols, graphics;
         std::vector<std::unique_ptr<Segment> > found;
         int rereadLabels = 0;

         log.mark();
         Segmentator::segmentate(image, found, params.superSegWndSize, 0);
         log.print(true, "Super segmentation");

         if (found.empty())
         {
            log.print(false, "Image is empty");
            return;
         }

         const Segment* largest = nullptr;
         long long bestArea = 0;
         for (const std::unique_ptr<Segment>& s : found)
         {
            long long area = (long long)s->getWidth() * s->getHeight();
            if (area > bestArea)
            {
               bestArea = area;
               largest = s.get();
            }
         }
         if (largest == nullptr)
            throw NullPointerException();

         Image working;
         // A canvas made of chosen drawings is read whole.
         if (whole)
            working.copy(image);
         else
            working.copy(*largest);
         measured.drawingWidth = working.getWidth();
         measured.drawingHeight = working.getHeight();
         measured.drawingX = largest->getX();
         measured.drawingY = largest->getY();
         measured.strokeWidth = measureStrokeWidth(working);
         if (debug)
            debug->picture("real_img.png", working);
         if (parts != nullptr)
         {
            parts->main = largest->getRectangle();
            parts->others.clear();
            for (std::unique_ptr<Segment>& s : found)
               if (s.get() == largest)
                  parts->mainSegment = std::move(s);
               else
                  parts->others.push_back(std::move(s));
         }
         found.clear();
         image.clear();

         log.mark();
         Segmentator::segmentate(working, found, 3, 0);
         store.addAll(found, segments);
         log.print(true, "Normal segmentation");

         // Wedges whose ink showed their narrow end (standard only).
         DrawnWedges drawnWedges;
         // Hashed wedges are taken from the components before the separation:
         // their strokes would otherwise pass for symbols or tiny bonds.
         log.mark();
         {
            HashedWedges hashed(segments, working, log);
            hashed.setOrientByStrokeLength(params.profile == Profile::Standard, &drawnWedges);
            hashed.fetch(mol.getSkeleton());
         }
         log.print(true, "Fetching single-down bonds");

         {
            SeparatorParams sp;
            sp.minSymRatio = params.minSymRatio;
            sp.maxSymRatio = params.maxSymRatio;
            sp.suspSegDensity = params.suspSegDensity;
            sp.relativeTolerances = params.profile == Profile::Standard && params.relativeLetterTolerances;
            Separator separator(segments, working, sp);
            log.mark();
            measured.separatorCapitalHeight = separator.firstSeparation(symbols, graphics);
            log.print(true, "Symbols/Graphics elements separation");
         }
         // The separator distributed every segment.
         segments.clear();
         measured.separatorStrokesOnly = onlyStrokes(symbols);
         if (params.profile == Profile::Standard && params.glyphNet && params.glyphSeparation &&
             strokeCapitalHeight(measured, params.firstBondLength, params))
         {
            // An upright bond's stroke, among few letters, set the height
            // and sent the letters to the graphics: all go back there.
            log.print(false, "Capital height %d from a bond stroke (bond length %.1f px): measured again",
                      measured.separatorCapitalHeight, params.firstBondLength);
            graphics.insert(graphics.end(), symbols.begin(), symbols.end());
            symbols.clear();
            measured.separatorCapitalHeight = -1;
         }
         log.print(false, "Symbols: %i, Graphics: %i", (int)symbols.size(), (int)graphics.size());
         if (params.profile == Profile::Standard && symbols.size() > MAX_DRAWING_SYMBOLS)
            throw OCRException("The picture is not a line drawing: %d letter-sized pieces", (int)symbols.size());
         if (params.profile == Profile::Standard && params.glyphNet && params.glyphSeparation)
         {
            log.mark();
            GlyphSeparationParams separation;
            separation.brackets = params.readBrackets;
            separation.bondLength = params.firstBondLength;
            const GlyphSeparationCounts moved =
               separateByGlyphs(symbols, graphics, measured.separatorCapitalHeight, glyphNet(), separation);
            measured.separatorCapitalHeight = std::max(measured.separatorCapitalHeight, moved.capHeight);
            const int stacked =
               splitStackedCapitals(symbols, graphics, measured.separatorCapitalHeight, glyphNet(), store);
            // The stages after the separator take the symbols by height.
            std::stable_sort(symbols.begin(), symbols.end(),
                             [](const Segment* a, const Segment* b) { return a->getHeight() < b->getHeight(); });
            log.print(true, "Classified text: %d pieces to symbols, %d to graphics, %d stacked capitals cut",
                      moved.toSymbols, moved.toGraphics, stacked);
         }
         if (params.profile == Profile::Standard && params.glyphNet && params.glyphJoin)
         {
            log.mark();
            const int joined = joinBrokenGlyphs(symbols, measured.separatorCapitalHeight, glyphNet(), store) +
                               joinSplinters(symbols, graphics, measured.separatorCapitalHeight, glyphNet(), store);
            if (joined > 0)
               std::stable_sort(symbols.begin(), symbols.end(),
                                [](const Segment* a, const Segment* b) { return a->getHeight() < b->getHeight(); });
            log.print(true, "Broken characters joined: %d", joined);
         }

         if (debug)
         {
            drawSegments(symbols, working, "letters.png", *debug);
            drawSegments(graphics, working, "graphics.png", *debug);
         }

         boost::shared_ptr<Font> font;
         log.mark();
         if (symbols.empty())
            log.print(true, "No symbols found in image");
         else
         {
            // Letters set so close that their ink joins (serif NH) would be
            // read as one glyph.
            if (params.profile == Profile::Standard && params.glyphNet && params.glyphSplitScore > 0 &&
                params.glyphStrokeSplitScore > 0)
               SymbolSplitter::splitTouching(symbols, measured.separatorCapitalHeight, params.capHeightErr, store,
                                             characterScore, params.glyphSplitScore, strokeScore,
                                             params.glyphStrokeSplitScore, params.glyphStrokeSplitWhole);
            else if (params.profile == Profile::Standard && params.glyphNet && params.glyphSplitScore > 0)
               SymbolSplitter::splitTouching(symbols, measured.separatorCapitalHeight, params.capHeightErr, store,
                                             characterScore, params.glyphSplitScore);
            else
               SymbolSplitter::splitTouching(symbols, measured.separatorCapitalHeight, params.capHeightErr,
                                             store);
            log.mark();
            font = selectFont(symbols);
            log.print(true, "Selecting font");

            LabelCombinerParams lp;
            lp.capHeightErr = params.capHeightErr;
            lp.maxSymRatio = params.maxSymRatio;
            lp.minSymRatio = params.minSymRatio;
            lp.imageWidth = working.getWidth();
            lp.imageHeight = working.getHeight();
            lp.debug = debug;
            lp.bracketsOffBaseline = params.profile == Profile::Standard && params.glyphNet && params.readBrackets;
            LabelCombiner combiner(symbols, graphics, *font, lp);
            measured.capitalHeight = combiner.getCapitalHeight();
            combiner.extractLabels(mol.getLabels());
            if (debug)
               drawSegments(symbols, working, "letters2.png", *debug);
            log.print(true, "Found %d superatoms", (int)mol.getLabels().size());
         }
         measured.symbols = (int)symbols.size();
         measured.graphics = (int)graphics.size();

         std::vector<Vec2d> ringCentres;
         // Kept for standard's second look should the circles turn out to be
         // the whole drawing.
         const SegmentDeque graphicsBeforeRings =
            params.profile == Profile::Standard ? graphics : SegmentDeque();
         log.mark();
         GraphicsDetector(&log, debug, params.binarizationLevel).extractRingsCenters(graphics, ringCentres);
         log.print(true, "Extracting aromatic rings");
         log.print(false, "Found %i rings", (int)ringCentres.size());
         measured.ringCircles = (int)ringCentres.size();

         // Hashed wedges already in the skeleton set the scale when the
         // graphics hold no line at all.
         Skeleton& skeleton = mol.getSkeleton();
         if (skeleton.getEdgesCount() > 0)
            measured.bondLength = skeleton.getAvgBondLength();

         SkeletonParams kp;
         kp.parLinesEps = params.parLinesEps;
         kp.addVertexEps = params.addVertexEps;
         kp.duplicatesMakeDouble = params.profile == Profile::Standard;
         kp.triplesShareMiddleLine = params.profile == Profile::Standard;
         kp.wavyLines = params.profile == Profile::Standard;
         kp.stubShare = params.profile == Profile::Standard ? params.stubShare : 0.0;
         kp.newEndJoinShare = params.profile == Profile::Standard ? params.newEndJoinShare : 0.0;
         kp.outlineWedgeShare = params.profile == Profile::Standard ? params.outlineWedgeShare : 0.0;
         if (params.profile == Profile::Standard)
         {
            kp.strokeWidth = measured.strokeWidth;
            kp.calibrateGaps = params.calibrateGaps;
            kp.relativeJoin = params.joinByStroke;
         }
         kp.log = &log;
         kp.debug = debug != nullptr;
         skeleton.setParams(kp);
         log.mark();
         GraphExtractor::extract(graphics, skeleton, &measured.bondLength, &log, debug);
         // A ring circle stands inside a ring of bonds.  When nothing but
         // "circles" was left (a lone hexagon of some sizes has a circle's
         // outline), they were the drawing: standard takes them back as
         // lines.
         if (params.profile == Profile::Standard && skeleton.getEdgesCount() == 0 && !ringCentres.empty())
         {
            log.print(false, "No bonds beside %i ring circles: reading them as lines", (int)ringCentres.size());
            ringCentres.clear();
            measured.ringCircles = 0;
            graphics = graphicsBeforeRings;
            GraphExtractor::extract(graphics, skeleton, &measured.bondLength, &log, debug);
         }
         log.print(true, "Extracting molecular graph");
         mol.setBondLength(measured.bondLength);
         measured.doubleBondGap = skeleton.getDoubleBondGap();
         if (kp.calibrateGaps)
            log.print(false, "Double-bond gap %.1f px: lines pair within %.1f px", measured.doubleBondGap,
                      skeleton.getDoubleBondGapLimit());

         if (params.profile == Profile::Standard && skeleton.getVerticesCount() > MAX_DRAWING_ATOMS)
            throw OCRException("The picture is not a line drawing: its graph has %d vertices",
                               (int)skeleton.getVerticesCount());

         if (params.profile == Profile::Standard && params.wedgeJoinShare > 0)
         {
            std::vector<Rectangle> labelBoxes;
            for (const Label& label : mol.getLabels())
               labelBoxes.push_back(label.rect);
            const int joined = HashedWedges::joinLooseEnds(skeleton, measured.bondLength, params.wedgeJoinShare,
                                                           labelBoxes, &drawnWedges);
            log.print(false, "Hashed wedge ends joined: %d", joined);
         }

         // The pieces of a wavy line pulled the measured bond length down;
         // measured again once they are one bond, it sets the working scale.
         if (params.profile == Profile::Standard && WavyBonds::fetch(skeleton, measured.bondLength, log) > 0)
         {
            skeleton.recalcAvgBondLength();
            measured.bondLength = skeleton.getAvgBondLength();
            mol.setBondLength(measured.bondLength);
         }

         log.mark();
         SolidWedges(working, log, debug != nullptr).fetch(skeleton, measured.bondLength);
         if (params.profile == Profile::Standard)
            WedgeProfile(working)
               .fetch(skeleton, measured.strokeWidth, measured.bondLength, log, &drawnWedges);
         log.print(true, "Fetching single-up bonds");

         // Bonds drawn across each other, before the labels take the free
         // ends near them.
         if (params.profile == Profile::Standard)
            mol.resolveCrossings();

         if (!symbols.empty())
         {
            log.mark();
            const GlyphNet& net = glyphNet();
            std::unique_ptr<LabelLogic> reader;
            if (params.profile == Profile::Standard && params.glyphNet)
            {
               reader.reset(new LabelLogic(net, measured.capitalHeight, params.capHeightErr, params.sameLineEps));
               if (params.readAbbreviations)
                  reader->setWords(abbreviationNames());
               reader->setReadBrackets(params.readBrackets);
               reader->setKeepCarbonHydrogens(params.keepCarbonHydrogens);
            }
            else
               reader.reset(new LabelLogic(*font, measured.capitalHeight, params.capHeightErr, params.sameLineEps));
            for (Label& label : mol.getLabels())
               reader->recognizeLabel(label);
            log.print(true, "Label recognizing");
            mol.mapLabels(params.profile == Profile::Standard);
            if (params.profile == Profile::Standard && params.glyphNet && params.labelChemistry)
            {
               log.mark();
               const int changed = rereadByChemistry(mol, *reader, net);
               rereadLabels = changed;
               log.print(true, "Labels read again for their bonds: %d", changed);
            }
            if (params.profile == Profile::Standard && params.glyphNet && params.labelChemistry)
               rereadSaltText(mol, *reader, net);
            if (params.profile == Profile::Standard)
               mol.addLoneLabelFragments();
         }

         mol.aromatize(ringCentres);

         log.mark();
         if (params.profile == Profile::Standard)
            fixStereoCenters(mol, WideEndRule::Keep, drawnWedges);
         else
            fixStereoCenters(mol);
         log.print(true, "Fixing stereo bonds directions");

         dropLoneVertices(mol);
         result.diagnostics = stages::diagnose(mol);
         result.diagnostics.rereadLabels = rereadLabels;

         log.print(false, "Compound recognized with #%i config", params.configNumber + 1);

         // The result keeps the symbols its labels point at, and no more.
         std::unordered_set<const Segment*> read;
         for (const Label& label : mol.getLabels())
            read.insert(label.symbols.begin(), label.symbols.end());
         symbols.clear();
         graphics.clear();
         store.keepOnly(read);
         result.symbols = std::move(store);
         log.print(true, "Recognition finished");
      }
   }

   namespace stages
   {
      // The drawing's bond length as the bonds of a reading tell it: the
      // length three quarters of them stay below.  A reading at the wrong
      // size breaks letters and junctions into many short pieces that drag
      // the mean down (a third of it and less on small anti-aliased
      // drawings) while most of the drawn bonds still come out whole.
      double typicalBondLength(const Skeleton& skeleton)
      {
         const SkeletonGraph& g = skeleton.getGraph();
         std::vector<double> lengths;
         boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
         for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
            lengths.push_back(Vec2d::distance(skeleton.getVertexPos(boost::source(*ei, g)),
                                              skeleton.getVertexPos(boost::target(*ei, g))));
         if (lengths.empty())
            return 0.0;
         const std::size_t at = lengths.size() * 3 / 4;
         std::nth_element(lengths.begin(), lengths.begin() + at, lengths.end());
         return lengths[at];
      }

      // The scale that brings the drawing to where the stages work, or 1
      // when it is there already.  Enlarging goes by the mean bond length:
      // a small drawing read as it is breaks into short pieces, and a low
      // mean is the sign of it.  Shrinking goes by the typical bond and by
      // the stroke: a thick stroke leaves stubs that pull the mean down
      // while the bonds stay long, and strokes thicker than the stages'
      // working width swallow the gaps of multiple bonds even where the
      // bonds are of a working length.
      double workingScale(const RecognitionParams& params, bool grey, double mean, double typical, double stroke,
                          int width, int height)
      {
         if (params.profile != Profile::Standard || !(mean > 0) || !(typical > 0))
            return 1.0;
         double s;
         const double enlargeBelow =
            grey && params.minBondLength > 0 ? std::max(params.minBondLength, params.minGreyBondLength)
                                             : params.minBondLength;
         if (mean < enlargeBelow && params.enlargeToBondLength > 0)
            s = params.enlargeToBondLength / mean;
         else if (params.maxBondLength > 0 && params.shrinkToBondLength > 0 &&
                  (typical > params.maxBondLength || (params.maxStrokeWidth > 0 && stroke > params.maxStrokeWidth)))
         {
            s = params.shrinkToBondLength / typical;
            if (params.maxStrokeWidth > 0 && stroke > 0)
               s = std::min(s, params.maxStrokeWidth / stroke);
            s = std::max(s, params.minShrunkBondLength / typical);
            if (s >= 1)
               return 1.0;
         }
         else
            return 1.0;
         s = std::max(MIN_SCALE, std::min(MAX_SCALE, s));
         const double pixels = (double)width * height * s * s;
         const double cap = s > 1 ? std::max(MAX_ENLARGED_PIXELS, (double)width * height) : MAX_WORKING_PIXELS;
         if (pixels > cap)
            s *= std::sqrt(cap / pixels);
         return std::fabs(s - 1.0) < 0.05 ? 1.0 : s;
      }

      // Positions and sizes of a reading of the resampled picture, back in
      // the picture's own pixels.
      void mapBack(RecognitionResult& r, double scale)
      {
         const double k = 1.0 / scale;
         Skeleton& skeleton = r.molecule.getSkeleton();
         SkeletonGraph& g = skeleton.getGraph();
         boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         {
            Vec2d p = boost::get(boost::vertex_pos, g, *vi);
            p.scale(k);
            boost::put(boost::vertex_pos, g, *vi, p);
         }
         r.molecule.setBondLength(r.molecule.getBondLength() * k);
         auto back = [k](int v) { return (int)std::lround(v * k); };
         for (Label& label : r.molecule.getLabels())
         {
            label.rect = Rectangle(back(label.rect.x), back(label.rect.y), back(label.rect.width),
                                   back(label.rect.height));
            label.baseline = back(label.baseline);
            if (label.secondBaseline >= 0)
               label.secondBaseline = back(label.secondBaseline);
         }
         Measurements& m = r.measured;
         m.drawingWidth = (int)std::lround(m.drawingWidth * k);
         m.drawingHeight = (int)std::lround(m.drawingHeight * k);
         m.drawingX *= k;
         m.drawingY *= k;
         m.bondLength *= k;
         m.strokeWidth *= k;
         m.doubleBondGap *= k;
         m.capitalHeight = (int)std::lround(m.capitalHeight * k);
         if (m.separatorCapitalHeight > 0)
            m.separatorCapitalHeight = (int)std::lround(m.separatorCapitalHeight * k);
         m.scale = scale;
      }
   }

   namespace stages
   {
      // One connected piece of a skeleton: its vertices.
      std::vector<std::vector<Vertex> > pieces(const Skeleton& skeleton)
      {
         const SkeletonGraph& g = skeleton.getGraph();
         std::unordered_set<Vertex> seen;
         std::vector<std::vector<Vertex> > out;
         boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         {
            if (!seen.insert(*vi).second)
               continue;
            std::vector<Vertex> piece(1, *vi);
            for (std::size_t k = 0; k < piece.size(); k++)
            {
               boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, aend;
               for (boost::tie(ai, aend) = boost::adjacent_vertices(piece[k], g); ai != aend; ++ai)
                  if (seen.insert(*ai).second)
                     piece.push_back(*ai);
            }
            out.push_back(piece);
         }
         return out;
      }

      bool inside(const Rectangle& box, const Vec2d& p)
      {
         return p.x >= box.x && p.y >= box.y && p.x <= box.x + box.width && p.y <= box.y + box.height;
      }

      bool inside(const Rectangle& box, const Rectangle& r)
      {
         return r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width &&
                r.y + r.height <= box.y + box.height;
      }

      // The pieces of `part` that lie within `box` when they make a
      // fragment of a molecule whose bonds are `bond` pixels long
      // (RecognitionParams::companionReach); none when anything read there
      // is left unexplained or a piece reaches out of the box.
      // With `textOnly`, only lone labels (salt text) are kept.
      std::vector<Vertex> fragmentIn(const RecognitionResult& part, const Rectangle& box, double bond,
                                     bool textOnly)
      {
         const Molecule& mol = part.molecule;
         const Skeleton& skeleton = mol.getSkeleton();
         std::unordered_set<const Label*> attached;
         for (const auto& entry : mol.getMappedLabels())
            attached.insert(entry.second);
         for (const Label& label : mol.getLabels())
            if (inside(box, label.rect) && attached.count(&label) == 0)
               return std::vector<Vertex>();
         // A copy of a multiplied salt stands a bond length beside the
         // text it was read from: it is in where that text is.
         auto within = [&](Vertex v) {
            if (inside(box, skeleton.getVertexPos(v)))
               return true;
            auto it = mol.getMappedLabels().find(v);
            if (it == mol.getMappedLabels().end() || it->second->symbols.empty())
               return false;
            const Segment& first = *it->second->symbols[0];
            return inside(box, Vec2d(first.getX() + first.getWidth() / 2.0, first.getY() + first.getHeight() / 2.0));
         };
         std::vector<Vertex> kept;
         for (const std::vector<Vertex>& piece : pieces(skeleton))
         {
            int in = 0;
            for (Vertex v : piece)
               in += within(v) ? 1 : 0;
            if (in == 0)
               continue;
            if (in < (int)piece.size())
               return std::vector<Vertex>();
            for (Vertex v : piece)
            {
               auto it = mol.getMappedLabels().find(v);
               if (it != mol.getMappedLabels().end())
                  for (const Atom& a : it->second->superatom.atoms)
                     if (a.label[0] == '?')
                        return std::vector<Vertex>();
            }
            kept.insert(kept.end(), piece.begin(), piece.end());
         }
         // Each piece with bonds is a molecule of its own: three bonds or
         // more at the drawing's scale (letters read as strokes give one or
         // two short ones).
         std::size_t bonds = 0;
         for (const std::vector<Vertex>& piece : pieces(skeleton))
         {
            if (piece.empty() || std::find(kept.begin(), kept.end(), piece[0]) == kept.end())
               continue;
            // An acid written as text (H2SO4) has bonds, but no drawn ones.
            auto mapped = mol.getMappedLabels().find(piece[0]);
            if (mapped != mol.getMappedLabels().end() && mapped->second->saltText)
               continue;
            std::size_t n = 0;
            double length = 0;
            for (Vertex v : piece)
            {
               boost::graph_traits<SkeletonGraph>::out_edge_iterator oi, oe;
               for (boost::tie(oi, oe) = boost::out_edges(v, skeleton.getGraph()); oi != oe; ++oi)
               {
                  n++;
                  length += Vec2d::distance(skeleton.getVertexPos(v),
                                            skeleton.getVertexPos(boost::target(*oi, skeleton.getGraph())));
               }
            }
            // Each bond was met from both ends.
            n /= 2;
            length /= 2;
            bonds += n;
            if (n == 0)
               continue;
            if (textOnly)
               return std::vector<Vertex>();
            const double ratio = length / (double)n / bond;
            if (n < COMPANION_MIN_BONDS || !(ratio >= 1.0 / COMPANION_SCALE) || !(ratio <= COMPANION_SCALE))
               return std::vector<Vertex>();
         }
         // What is kept must explain the drawing: span most of its box
         // (the I of "structure I:" does not).
         double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
         auto cover = [&](double ax, double ay, double bx, double by) {
            x0 = std::min(x0, ax);
            y0 = std::min(y0, ay);
            x1 = std::max(x1, bx);
            y1 = std::max(y1, by);
         };
         for (Vertex v : kept)
         {
            const Vec2d p = skeleton.getVertexPos(v);
            cover(p.x, p.y, p.x, p.y);
            auto it = mol.getMappedLabels().find(v);
            if (it != mol.getMappedLabels().end())
            {
               const Rectangle& r = it->second->rect;
               cover(r.x, r.y, r.x + r.width, r.y + r.height);
            }
         }
         if (kept.empty() || x1 - x0 < COMPANION_COVER * box.width || y1 - y0 < COMPANION_COVER * box.height)
            return std::vector<Vertex>();
         // A molecule is no line of text: its drawing is more than a
         // capital high and wide.
         if (bonds > 0 && std::min(box.width, box.height) < COMPANION_MIN_EXTENT * bond)
            return std::vector<Vertex>();
         return kept;
      }

      // Copies `vertices` of `from`, the bonds between them and their labels
      // into `into`, moved by `offset`.  `from` and `into` may be one
      // molecule: the bonds are gathered before any is added.
      void copyPieces(Molecule& into, const Molecule& from, const std::vector<Vertex>& vertices, const Vec2d& offset)
      {
         Skeleton& skeleton = into.getSkeleton();
         const Skeleton& other = from.getSkeleton();
         std::unordered_set<Vertex> copied(vertices.begin(), vertices.end());
         struct Bond
         {
            Vertex begin, end;
            BondType type;
         };
         std::vector<Bond> bonds;
         boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
         for (boost::tie(ei, eend) = boost::edges(other.getGraph()); ei != eend; ++ei)
            if (copied.count(other.getBondBegin(*ei)))
               bonds.push_back(Bond{other.getBondBegin(*ei), other.getBondEnd(*ei), other.getBondType(*ei)});
         std::unordered_map<Vertex, Vertex> vertexOf;
         for (Vertex v : vertices)
         {
            Vec2d p = other.getVertexPos(v);
            p.add(offset);
            vertexOf[v] = skeleton.addVertex(p);
         }
         for (const Bond& b : bonds)
            skeleton.addBond(vertexOf[b.begin], vertexOf[b.end], b.type);
         std::unordered_map<const Label*, Label*> labelOf;
         const int dx = (int)std::lround(offset.x), dy = (int)std::lround(offset.y);
         for (Vertex v : vertices)
         {
            auto it = from.getMappedLabels().find(v);
            if (it == from.getMappedLabels().end())
               continue;
            const Label* label = it->second;
            if (labelOf.count(label) == 0)
            {
               Label moved = *label;
               moved.rect.x += dx;
               moved.rect.y += dy;
               moved.baseline += dy;
               if (moved.secondBaseline >= 0)
                  moved.secondBaseline += dy;
               into.getLabels().push_back(moved);
               labelOf[label] = &into.getLabels().back();
            }
            into.getMappedLabels()[vertexOf[v]] = labelOf[label];
         }
      }

      // Copies the given vertices of `part`, the bonds between them and
      // their labels into `into`, moved by `offset`; the labels' symbols
      // go with them.
      void merge(RecognitionResult& into, RecognitionResult& part, const std::vector<Vertex>& vertices,
                 const Vec2d& offset)
      {
         copyPieces(into.molecule, part.molecule, vertices, offset);
         into.symbols.absorb(part.symbols);
      }

      // Reads each drawing beside the largest one (see
      // RecognitionParams::companionReach) together with the largest, so
      // that its letters are read in the drawing's font, and adds what lies
      // in its box when that is a fragment.  The main reading itself stays
      // as it was.  Everything is in the pixels of the reading `r` came
      // from, before any mapping back.
      // Square brackets drawn round a drawing are no bonds: the pieces of
      // the molecule read from their strokes go.  With a number at the
      // closing one's foot ("[ ... ]2") the pieces between them are that
      // many molecules: copies go beside them (a salt of two molecules of
      // one part).  The molecule's frame is the largest drawing's.
      // Returns the pieces added.
      int readBrackets(RecognitionResult& r, const DrawingParts& parts, double reach, Log& log)
      {
         const double bond = r.measured.bondLength;
         std::vector<const Segment*> drawings(1, parts.mainSegment.get());
         for (const std::unique_ptr<Segment>& s : parts.others)
            if (Rectangle::distance(s->getRectangle(), parts.main) <= reach * bond)
               drawings.push_back(s.get());
         const std::vector<BracketPair> pairs = findBracketPairs(drawings, bond, glyphNet());
         Molecule& mol = r.molecule;
         Skeleton& skeleton = mol.getSkeleton();
         auto within = [&](const Rectangle& box, double margin) {
            const double x0 = box.x - parts.main.x - margin, y0 = box.y - parts.main.y - margin;
            const double x1 = x0 + box.width + 2 * margin, y1 = y0 + box.height + 2 * margin;
            return [=, &skeleton](Vertex v) {
               const Vec2d p = skeleton.getVertexPos(v);
               return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
            };
         };
         int added = 0;
         for (const BracketPair& pair : pairs)
         {
            // A bracket's strokes, its corners a stroke's width off.
            const auto inOpening = within(pair.opening, BRACKET_MARGIN * bond);
            const auto inClosing = within(pair.closing, BRACKET_MARGIN * bond);
            for (const std::vector<Vertex>& piece : pieces(skeleton))
               if (std::all_of(piece.begin(), piece.end(), inOpening) ||
                   std::all_of(piece.begin(), piece.end(), inClosing))
               {
                  for (Vertex v : piece)
                     mol.getMappedLabels().erase(v);
                  for (Vertex v : piece)
                     skeleton.removeVertex(v);
               }
            if (pair.copies < 2)
               continue;
            const auto inside = within(pair.inside, 0);
            std::vector<Vertex> held;
            int heldPieces = 0;
            for (const std::vector<Vertex>& piece : pieces(skeleton))
               if (std::all_of(piece.begin(), piece.end(), inside))
               {
                  held.insert(held.end(), piece.begin(), piece.end());
                  heldPieces++;
               }
            if (held.empty())
               continue;
            for (int k = 1; k < pair.copies; k++)
            {
               // Each copy a bracket's width further right: no two atoms
               // of the file share a place.
               copyPieces(mol, mol, held, Vec2d(k * (pair.inside.width + bond), 0));
               added += heldPieces;
            }
            log.print(false, "Drawing at (%i, %i) between brackets taken %i times", pair.inside.x, pair.inside.y,
                      pair.copies);
         }
         return added;
      }

      void addCompanions(RecognitionResult& r, DrawingParts& parts, const RecognitionParams& params, Log& log)
      {
         const double bond = r.measured.bondLength;
         if (params.profile != Profile::Standard || !(params.companionReach > 0) || !(bond > 0) ||
             parts.mainSegment == nullptr)
            return;
         RecognitionParams again = params;
         again.filter = "none";
         again.binarizationLevel = RESAMPLED_INK_LEVEL;
         again.binarizationLevelGiven = true;
         // Near the drawing or near a companion kept already; each drawing
         // is read once.
         std::vector<Rectangle> keptBoxes(1, parts.main);
         // The height of the drawing's letters: salt text far away must be
         // set in their size.
         std::vector<int> heights;
         for (const Label& label : r.molecule.getLabels())
            heights.push_back(label.rect.height);
         double letters = 0;
         if (!heights.empty())
         {
            std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
            letters = heights[heights.size() / 2];
         }
         auto saltTextLine = [&](const Rectangle& box) {
            if (!params.saltTextAnywhere)
               return false;
            const double middle = box.y + box.height / 2.0;
            if (middle < parts.main.y || middle > parts.main.y + parts.main.height)
               return false;
            if (box.height > FAR_TEXT_MAX_HEIGHT * bond || box.width > FAR_TEXT_MAX_WIDTH * bond)
               return false;
            return !(letters > 0) ||
                   (box.height >= FAR_TEXT_MIN_SCALE * letters && box.height <= FAR_TEXT_MAX_SCALE * letters);
         };
         std::vector<bool> tried(parts.others.size(), false), merged(parts.others.size(), false);
         int kept = 0, keptPieces = 0;
         for (bool grew = true; grew;)
         {
            grew = false;
            for (std::size_t k = 0; k < parts.others.size(); k++)
            {
               const Segment& s = *parts.others[k];
               const Rectangle box = s.getRectangle();
               if (tried[k] || std::max(box.width, box.height) < COMPANION_MIN_SIZE * bond)
                  continue;
               bool near = false;
               for (const Rectangle& b : keptBoxes)
                  near = near || Rectangle::distance(box, b) <= params.companionReach * bond;
               // Further out, a drawing on the largest one's line is read
               // too: the acid of a salt drawn as a structure, beyond a dot.
               if (!near && params.companionLineReach > params.companionReach)
               {
                  const double middle = box.y + box.height / 2.0;
                  near = middle >= parts.main.y && middle <= parts.main.y + parts.main.height &&
                         Rectangle::distance(box, parts.main) <= params.companionLineReach * bond;
               }
               const bool textOnly = !near && saltTextLine(box);
               if (!near && !textOnly)
                  continue;
               tried[k] = true;

               const Segment& m = *parts.mainSegment;
               const int x0 = std::min(m.getX(), s.getX()), y0 = std::min(m.getY(), s.getY());
               const int x1 = std::max(m.getX() + m.getWidth(), s.getX() + s.getWidth());
               const int y1 = std::max(m.getY() + m.getHeight(), s.getY() + s.getHeight());
               Image canvas;
               canvas.init(x1 - x0, y1 - y0);
               canvas.fillWhite();
               for (const Segment* piece : {&m, &s})
               {
                  Segment shifted;
                  shifted.copy(*piece);
                  shifted.getX() -= x0;
                  shifted.getY() -= y0;
                  ImageUtils::putSegment(canvas, shifted, true);
               }
               RecognitionResult part;
               run(canvas, again, log, nullptr, part, nullptr, true);
               const Rectangle inCanvas(box.x - x0, box.y - y0, box.width, box.height);
               const std::vector<Vertex> fragment = fragmentIn(part, inCanvas, bond, textOnly);
               if (fragment.empty())
                  continue;
               merged[k] = true;
               log.print(false, "Keeping the drawing at (%i, %i) beside the largest", box.x, box.y);
               merge(r, part, fragment, Vec2d(x0 - parts.main.x, y0 - parts.main.y));
               keptBoxes.push_back(box);
               kept++;
               // Its pieces with bonds (lone atoms are counted as such).
               std::unordered_set<Vertex> in(fragment.begin(), fragment.end());
               for (const std::vector<Vertex>& piece : pieces(part.molecule.getSkeleton()))
                  if (in.count(piece[0]) && piece.size() > 1)
                     keptPieces++;
               grew = true;
            }
         }
         const int repeated = params.glyphNet ? readBrackets(r, parts, params.companionLineReach, log) : 0;
         int leftOut = 0;
         for (std::size_t k = 0; k < parts.others.size(); k++)
         {
            const Rectangle box = parts.others[k]->getRectangle();
            if (!merged[k] && std::max(box.width, box.height) >= COMPANION_MIN_SIZE * bond)
               leftOut++;
         }
         if (kept > 0 || repeated > 0)
         {
            const Diagnostics before = r.diagnostics;
            r.diagnostics = stages::diagnose(r.molecule);
            r.diagnostics.rereadLabels = before.rereadLabels;
            r.diagnostics.companions = kept;
            r.diagnostics.keptFragments += keptPieces + repeated;
         }
         r.diagnostics.leftOutParts = leftOut;
      }
   }

   namespace stages
   {
      // The level that cuts a resampled bilevel picture: half way between
      // ink and paper keeps a stroke as wide as it was, in proportion.  A
      // hairline (strokes under two pixels) is the exception: its diagonal
      // steps touch only at their corners, which enlarged come out half
      // grey, and shrunk it covers only part of its pixels; there the cut
      // moves towards the paper, so that it neither breaks at every step
      // nor vanishes.  Wider strokes shrunk below a pixel are let go: they
      // are frames and rules drawn round a page's text, not bonds.
      int resampledInkLevel(double strokeWidth, double scale)
      {
         if (!(strokeWidth > 0) || strokeWidth >= HAIRLINE_WIDTH)
            return RESAMPLED_INK_LEVEL;
         const double covered = std::min(strokeWidth * scale, strokeWidth / 2);
         if (covered >= 1)
            return RESAMPLED_INK_LEVEL;
         return (int)std::lround(255 - (255 - RESAMPLED_INK_LEVEL) * covered);
      }

      // Reads `picture` resampled by `scale`, positions mapped back to its
      // pixels.  A bilevel picture: the ink as a reading at its own size
      // would see it, resampled, so that strokes keep their width in
      // proportion, and cut again (resampledInkLevel).  A grey
      // one: the grey picture itself, resampled, then cut at `level` (its
      // own level when negative); binarized first, its fattened fringe would
      // be enlarged with it into jagged strokes that swallow the gaps of
      // double bonds.
      // `bondLength` is a first reading's, in the picture's pixels (0 for
      // none).
      std::unique_ptr<RecognitionResult> readAt(const Image& picture, const RecognitionParams& params, bool grey,
                                                int level, double scale, double bondLength, Log& log,
                                                DebugSink* debug)
      {
         Image ink;
         ink.copy(picture);
         int cut = RESAMPLED_INK_LEVEL;
         if (grey)
         {
            filter(ink, params);
            if (level < 0)
               level = inkLevel(ink, params);
            cut = level;
         }
         else
         {
            const int own = preprocess(ink, params);
            if (level < 0)
               level = own;
            cut = resampledInkLevel(measureStrokeWidth(ink), scale);
         }
         Image working;
         resample(ink, working, scale);
         ink.clear();
         RecognitionParams again = params;
         again.filter = "none";
         again.binarizationLevel = cut;
         again.binarizationLevelGiven = true;
         if (bondLength > 0)
            again.firstBondLength = bondLength * scale;
         // The window that finds the drawing bridges the gaps between its
         // parts (the outer lines of a multiple bond, a label off its bond):
         // enlarged, the gaps widen with the picture.
         if (scale > 1)
            again.superSegWndSize = (int)std::lround(params.superSegWndSize * scale);
         std::unique_ptr<RecognitionResult> r(new RecognitionResult());
         DrawingParts parts;
         run(working, again, log, debug, *r, &parts);
         addCompanions(*r, parts, again, log);
         r->measured.binarizationLevel = level;
         mapBack(*r, scale);
         return r;
      }
   }

   std::unique_ptr<RecognitionResult> recognize(const Image& picture, const RecognitionParams& params, Log& log,
                                                DebugSink* debug)
   {
      try
      {
         const bool grey = stages::isGrey(picture);
         const double pixels = (double)picture.getWidth() * picture.getHeight();
         // A picture beyond the working size is read shrunk to it from the
         // start (no drawing needs more pixels, and every stage costs by
         // them), then shrunk further if its bonds say so.
         if (params.profile == Profile::Standard && pixels > MAX_WORKING_PIXELS)
         {
            const double first = std::sqrt(MAX_WORKING_PIXELS / pixels);
            log.print(false, "Picture of %.0f megapixels: reading it at scale %.3f", pixels / 1e6, first);
            std::unique_ptr<RecognitionResult> r =
               stages::readAt(picture, params, grey, -1, first, 0, log, debug);
            if (r->molecule.getSkeleton().getVerticesCount() > MAX_ATOMS_TO_RESCALE)
               return r;
            // Its figures, in the shrunk picture's pixels.
            const double k = first;
            const double further = stages::workingScale(
               params, grey, r->measured.bondLength * k, stages::typicalBondLength(r->molecule.getSkeleton()) * k,
               r->measured.strokeWidth * k, (int)std::lround(picture.getWidth() * k),
               (int)std::lround(picture.getHeight() * k));
            if (!(further < 1))
               return r;
            log.print(false, "Reading again at scale %.3f", first * further);
            return stages::readAt(picture, params, grey, r->measured.binarizationLevel, first * further,
                                  stages::typicalBondLength(r->molecule.getSkeleton()), log, debug);
         }

         std::unique_ptr<RecognitionResult> result(new RecognitionResult());
         stages::DrawingParts parts;
         stages::run(picture, params, log, debug, *result, &parts);
         if (result->molecule.getSkeleton().getVerticesCount() > MAX_ATOMS_TO_RESCALE)
            return result;
         const double typical = stages::typicalBondLength(result->molecule.getSkeleton());
         const double scale = stages::workingScale(params, grey, result->measured.bondLength, typical,
                                                   result->measured.strokeWidth, picture.getWidth(),
                                                   picture.getHeight());
         if (scale == 1.0)
         {
            // No letters to measure a capital height by (a small clip whose
            // only label is one N): read again knowing the bond length,
            // which tells a label's size (standard with the glyph network).
            // So is one whose capital height is a bond stroke's.
            if (params.profile == Profile::Standard && params.glyphNet && params.glyphSeparation &&
                params.firstBondLength <= 0 && typical > 0 &&
                (result->measured.separatorCapitalHeight <= 0 ||
                 stages::strokeCapitalHeight(result->measured, typical, params)))
            {
               RecognitionParams again = params;
               again.firstBondLength = typical;
               std::unique_ptr<RecognitionResult> second(new RecognitionResult());
               stages::DrawingParts secondParts;
               stages::run(picture, again, log, debug, *second, &secondParts);
               if (!second->molecule.getLabels().empty())
               {
                  log.print(false, "No capital height: read again with the bond length %.1f px", typical);
                  stages::addCompanions(*second, secondParts, again, log);
                  return second;
               }
            }
            stages::addCompanions(*result, parts, params, log);
            return result;
         }
         parts = stages::DrawingParts();
         log.print(false, "Bond length %.1f px: reading again at scale %.3f", typical, scale);
         return stages::readAt(picture, params, grey, result->measured.binarizationLevel, scale, typical, log, debug);
      }
      catch (const Exception& e)
      {
         throw NoResultException("caused by: %s", e.what());
      }
   }

   Diagnostics diagnose(const Molecule& molecule)
   {
      return stages::diagnose(molecule);
   }
}
