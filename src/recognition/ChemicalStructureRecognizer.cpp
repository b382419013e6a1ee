/*
 * ChemicalStructureRecognizer.cpp — the recognition pipeline.
 *
 * Pre-filter and binarize; segment with a wide window to find the drawing
 * and crop to the largest one; segment again into 8-connected components;
 * take hashed wedges out of them; separate symbols from graphics (estimating
 * the capital-letter height); cut apart capitals whose ink touches; choose
 * a font and group the symbols into labels; take ring circles out of the
 * graphics; vectorize the graphics into the skeleton graph, which repairs
 * itself and finds double and triple bonds; find solid wedges; read the
 * labels and attach them to bond ends; make ring bonds aromatic; orient the
 * wedges at their stereo centres; drop vertices left without bonds.
 * Each stage writes a timed log line.  The segment queues are owned here and
 * emptied on every way out.
 */
#include "recognition/ChemicalStructureRecognizer.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "image/Filters.h"
#include "segmentation/ImageUtils.h"
#include "io/ImageFiles.h"
#include "ocr/Font.h"
#include "ocr/FontSelection.h"
#include "ocr/LabelCombiner.h"
#include "ocr/LabelLogic.h"
#include "chem/Molecule.h"
#include "chem/StereoCenters.h"
#include "segmentation/Segmentator.h"
#include "segmentation/Separator.h"
#include "segmentation/SymbolSplitter.h"
#include "skeleton/HashedWedges.h"
#include "skeleton/SolidWedges.h"
#include "vectorization/GraphicsDetector.h"
#include "skeleton/GraphExtractor.h"

#include <cstring>
#include <vector>

namespace zelka
{
   namespace
   {
      // Owns the segments of one queue for the length of a recognition.
      class OwnedSegments
      {
      public:
         ~OwnedSegments() { reset(); }
         void reset()
         {
            for (Segment* s : queue)
               delete s;
            queue.clear();
         }
         SegmentDeque queue;
      };

      void saveDebugPicture(const Image& img, const char* path)
      {
         ImageFiles::saveImageToFile(img, path);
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

      void drawSegments(const SegmentDeque& segs, const Image& like, const char* path)
      {
         Image canvas;
         canvas.emptyCopy(like);
         for (const Segment* s : segs)
            ImageUtils::putSegment(canvas, *s, true);
         saveDebugPicture(canvas, path);
      }
   }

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

   void ChemicalStructureRecognizer::image2mol(const Image& image, Molecule& mol)
   {
      setImage(image);
      recognize(mol);
   }

   void ChemicalStructureRecognizer::recognize(Molecule& mol)
   {
      try
      {
         _recognize(mol);
      }
      catch (const Exception& e)
      {
         throw NoResultException("caused by: %s", e.what());
      }
   }

   void ChemicalStructureRecognizer::_processFilter()
   {
      const char* filter = getSettings()["Filter"].stringValue;
      if (filter != nullptr && strcmp(filter, "blur") == 0)
      {
         Convolver c(_image);
         c.initGauss();
         c.apply();
      }
      if (filter != nullptr && strcmp(filter, "sharp") == 0)
      {
         Convolver c(_image);
         c.initSharp();
         c.apply();
      }
      Binarizer b(_image, getSettings()["BinarizationLvl"].intValue);
      b.apply();
   }

   void ChemicalStructureRecognizer::_selectFont(const SegmentDeque& symbols)
   {
      _font = selectFont(symbols);
   }

   void ChemicalStructureRecognizer::_recognize(Molecule& mol)
   {
      Log& log = getLog();
      RecognitionSettings& settings = getSettings();
      log.reset();
      mol.clear();

      log.mark();
      log.print(false, "Let the recognition begin");

      log.mark();
      _processFilter();
      log.print(true, "Image processing");

      OwnedSegments segments, symbols, graphics;

      log.mark();
      Segmentator::segmentate(_image, segments.queue, settings["SuperSegWndSize"].intValue, 0);
      log.print(true, "Super segmentation");

      if (segments.queue.empty())
      {
         log.print(false, "Image is empty");
         return;
      }

      Segment* largest = nullptr;
      long long bestArea = 0;
      for (Segment* s : segments.queue)
      {
         long long area = (long long)s->getWidth() * s->getHeight();
         if (area > bestArea)
         {
            bestArea = area;
            largest = s;
         }
      }
      if (largest == nullptr)
         throw NullPointerException();

      Image working;
      working.copy(*largest);
      settings.set<int>("imgHeight", working.getHeight());
      settings.set<int>("imgWidth", working.getWidth());
      const bool debug = settings["DebugSession"].boolValue;
      if (debug)
         saveDebugPicture(working, "output/real_img.png");
      segments.reset();

      log.mark();
      Segmentator::segmentate(working, segments.queue, 3, 0);
      log.print(true, "Normal segmentation");

      // Hashed wedges are taken from the components before the separation:
      // their strokes would otherwise pass for symbols or tiny bonds.
      log.mark();
      HashedWedges(segments.queue, working, log).fetch(mol.getSkeleton());
      log.print(true, "Fetching single-down bonds");

      {
         Separator separator(segments.queue, working);
         log.mark();
         separator.firstSeparation(symbols.queue, graphics.queue);
         log.print(true, "Symbols/Graphics elements separation");
      }
      // The separator distributed every segment; none is left to free twice.
      segments.queue.clear();
      log.print(false, "Symbols: %i, Graphics: %i", (int)symbols.queue.size(), (int)graphics.queue.size());

      if (debug)
      {
         drawSegments(symbols.queue, working, "output/letters.png");
         drawSegments(graphics.queue, working, "output/graphics.png");
      }

      log.mark();
      if (symbols.queue.empty())
         log.print(true, "No symbols found in image");
      else
      {
         // Letters set so close that their ink joins (serif NH) would be
         // read as one glyph.
         SymbolSplitter::splitTouching(symbols.queue, settings["CapitalHeight"].intValue,
                                       settings["CapHeightErr"].doubleValue);
         log.mark();
         _selectFont(symbols.queue);
         log.print(true, "Selecting font");

         LabelCombiner combiner(symbols.queue, graphics.queue, settings["CapitalHeight"].intValue, *_font);
         combiner.extractLabels(mol.getLabels());
         if (debug)
            drawSegments(symbols.queue, working, "output/letters2.png");
         log.print(true, "Found %d superatoms", (int)mol.getLabels().size());
      }

      std::vector<Vec2d> ringCentres;
      log.mark();
      GraphicsDetector().extractRingsCenters(graphics.queue, ringCentres);
      log.print(true, "Extracting aromatic rings");
      log.print(false, "Found %i rings", (int)ringCentres.size());

      // Hashed wedges already in the skeleton set the scale when the
      // graphics hold no line at all (graph extraction then publishes
      // nothing): the later stages and the molfile must not read a missing
      // value, or one left by an earlier picture.
      if (mol.getSkeleton().getEdgesCount() > 0)
         settings.set<double>("AvgBondLength", mol.getSkeleton().getAvgBondLength());

      log.mark();
      GraphExtractor::extract(graphics.queue, mol.getSkeleton());
      log.print(true, "Extracting molecular graph");

      log.mark();
      // The skeleton's average is the "AvgBondLength" published for it, by
      // modifyGraph or above for hashed wedges alone; unused without bonds.
      SolidWedges(working, log, settings["DebugSession"].boolValue)
         .fetch(mol.getSkeleton(), mol.getSkeleton().getAvgBondLength());
      log.print(true, "Fetching single-up bonds");

      if (!symbols.queue.empty())
      {
         log.mark();
         LabelLogic reader(*_font, settings["CapHeightErr"].doubleValue);
         for (Label& label : mol.getLabels())
            reader.recognizeLabel(label);
         log.print(true, "Label recognizing");
         mol.mapLabels();
      }

      mol.aromatize(ringCentres);

      log.mark();
      fixStereoCenters(mol);
      log.print(true, "Fixing stereo bonds directions");

      dropLoneVertices(mol);

      log.print(false, "Compound recognized with #%i config", settings["CfgNumber"].intValue + 1);

      symbols.reset();
      graphics.reset();
      log.print(true, "Recognition finished");
   }
}
