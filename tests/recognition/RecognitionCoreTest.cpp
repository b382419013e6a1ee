// The recognition core as a function of its picture and parameters: the same
// result with or without a session and on any thread, measured figures and
// diagnostics that describe the drawing, parameters that take effect, and a
// result that owns everything it points to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zelka.h"

#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "chem/LabelText.h"
#include "chem/Molecule.h"
#include "core/Log.h"
#include "io/ImageFiles.h"
#include "image/Filters.h"
#include "image/Resample.h"
#include "image/Thinning.h"
#include "io/Output.h"
#include "molfile/MolfileSaver.h"
#include "recognition/Recognition.h"
#include "segmentation/Segment.h"

using namespace zelka;

namespace
{
   Image load(const char* name)
   {
      Image image;
      ImageFiles::loadImageFromFile(image, (std::string(ZELKA_SOURCE_DIR) + "/examples/" + name).c_str());
      return image;
   }

   std::unique_ptr<RecognitionResult> run(const Image& image, const RecognitionParams& params = RecognitionParams())
   {
      Log quiet;
      quiet.setPrinter(nullptr);
      return recognize(image, params, quiet);
   }

   // The molfile of a molecule without its header's date line.
   std::string molfileOf(const Molecule& mol, LabelMode mode)
   {
      std::string text;
      ArrayOutput out(text);
      MolfileSaver(out, mode).saveMolecule(mol);
      const size_t first = text.find('\n'), second = text.find('\n', first + 1);
      return text.substr(0, first) + text.substr(second);
   }

   // What two results must share to be the same reading.
   std::string describe(const RecognitionResult& r)
   {
      const Skeleton& s = r.molecule.getSkeleton();
      std::string out = std::to_string(s.getVerticesCount()) + " atoms, " + std::to_string(s.getEdgesCount()) +
                        " bonds, " + std::to_string(r.molecule.getLabels().size()) + " labels, bond length " +
                        std::to_string(r.molecule.getBondLength());
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(s.getGraph()); ei != eend; ++ei)
      {
         const Vec2d a = s.getVertexPos(s.getBondBegin(*ei)), b = s.getVertexPos(s.getBondEnd(*ei));
         out += " [" + std::to_string(a.x) + "," + std::to_string(a.y) + "-" + std::to_string(b.x) + "," +
                std::to_string(b.y) + ":" + std::to_string((int)s.getBondType(*ei)) + "]";
      }
      return out;
   }
}

TEST(RecognitionCore, SameResultOnAnyThreadWithoutASession)
{
   const Image image = load("toluene-cf3.png");
   const std::string here = describe(*run(image));
   std::string there;
   std::thread([&] { there = describe(*run(image)); }).join();
   EXPECT_EQ(there, here);
   EXPECT_EQ(describe(*run(image)), here) << "a second run on the same thread";
}

TEST(RecognitionCore, MeasuresTheDrawingAndWhatItLeftUnexplained)
{
   const Image image = load("toluene-cf3.png");
   std::unique_ptr<RecognitionResult> r = run(image);
   const Measurements& m = r->measured;
   EXPECT_GT(m.drawingWidth, 0);
   EXPECT_LE(m.drawingWidth, image.getWidth());
   EXPECT_GT(m.drawingHeight, 0);
   // An anti-aliased rendering: standard cuts it at its own level, within
   // the bounds that keep faint lines whole and the paper out.
   EXPECT_GE(m.binarizationLevel, RecognitionParams().minInkLevel);
   EXPECT_LE(m.binarizationLevel, RecognitionParams().maxInkLevel);
   EXPECT_GT(m.bondLength, 15.0);
   EXPECT_LT(m.bondLength, 120.0);
   EXPECT_DOUBLE_EQ(r->molecule.getBondLength(), m.bondLength);
   EXPECT_GT(m.strokeWidth, 0.8);
   EXPECT_LT(m.strokeWidth, 6.0);
   EXPECT_GT(m.capitalHeight, 5);
   EXPECT_GT(m.symbols, 0);
   EXPECT_GT(m.graphics, 0);

}

TEST(RecognitionCore, DiagnosticsCountWhatTheReadingLeftOpen)
{
   const struct
   {
      const char* picture;
      int fragments, freeBondEnds, unmappedLabels;
   } cases[] = {
      {"cyclohexane.png", 1, 0, 0},
      // A chain's two ends are bare line ends (methyl groups).
      {"hexene.png", 1, 2, 0},
      // The CF3 label sits on the ring's one open end.
      {"toluene-cf3.png", 1, 0, 0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.picture);
      const Diagnostics d = run(load(c.picture))->diagnostics;
      EXPECT_EQ(d.fragments, c.fragments);
      EXPECT_EQ(d.freeBondEnds, c.freeBondEnds);
      EXPECT_EQ(d.unmappedLabels, c.unmappedLabels);
      EXPECT_EQ(d.unreadableLabels, 0);
      EXPECT_EQ(d.valenceViolations, 0);
   }
}

TEST(RecognitionCore, ParametersTakeEffect)
{
   const Image image = load("ethanol.png");
   RecognitionParams params;
   params.binarizationLevel = 0;  // nothing is darker than black: no ink
   params.binarizationLevelGiven = true;
   std::unique_ptr<RecognitionResult> blank = run(image, params);
   EXPECT_EQ(blank->molecule.getSkeleton().getVerticesCount(), 0u);
   EXPECT_EQ(blank->measured.drawingWidth, 0);
   EXPECT_EQ(blank->measured.bondLength, 0.0);
   EXPECT_EQ(blank->diagnostics.fragments, 0);

   std::unique_ptr<RecognitionResult> inked = run(image);
   EXPECT_GT(inked->molecule.getSkeleton().getVerticesCount(), 0u);
}

// The labels point at the symbol pictures they were read from; the result
// keeps those alive for as long as it lives (the sanitizer build reports a
// read of freed memory otherwise).
TEST(RecognitionCore, LabelsPointAtLiveSymbols)
{
   std::unique_ptr<RecognitionResult> r = run(load("toluene-cf3.png"));
   ASSERT_FALSE(r->molecule.getLabels().empty());
   long ink = 0;
   for (const Label& label : r->molecule.getLabels())
   {
      ASSERT_FALSE(label.symbols.empty());
      for (const Segment* s : label.symbols)
         for (int i = 0; i < s->getWidth() * s->getHeight(); i++)
            ink += (*s)[i] == 0;
   }
   EXPECT_GT(ink, 0);
}

// A molecule carries its own scale: written again after other drawings
// (with other bond lengths) were recognized, its molfile is the same.
TEST(RecognitionCore, AMoleculeSavedAfterLaterRecognitionsIsUnchanged)
{
   std::unique_ptr<RecognitionResult> first = run(load("toluene-cf3.png"));
   const std::string text = molfileOf(first->molecule, LM_TEXT);
   const std::string expanded = molfileOf(first->molecule, LM_EXPAND);
   std::unique_ptr<RecognitionResult> other = run(load("naphthalene-kekule.png"));
   std::unique_ptr<RecognitionResult> third = run(load("ethanol.png"));
   ASSERT_NE(other->molecule.getBondLength(), first->molecule.getBondLength());
   EXPECT_EQ(molfileOf(first->molecule, LM_TEXT), text);
   EXPECT_EQ(molfileOf(first->molecule, LM_EXPAND), expanded);

   // Nor does a session's published bond length (what the writer once
   // scaled by) move it.
   const uint64_t id = zelkaAllocSessionId();
   zelkaSetSessionId(id);
   getSettings().set<double>("AvgBondLength", other->molecule.getBondLength());
   EXPECT_EQ(molfileOf(first->molecule, LM_TEXT), text);
   zelkaReleaseSessionId(id);
}

namespace
{
   // The structure of a reading: atoms and the sorted bond orders.
   std::string structure(const RecognitionResult& r)
   {
      const Skeleton& s = r.molecule.getSkeleton();
      std::vector<int> orders;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(s.getGraph()); ei != eend; ++ei)
         orders.push_back((int)s.getBondType(*ei));
      std::sort(orders.begin(), orders.end());
      std::string out = std::to_string(s.getVerticesCount()) + " atoms, bonds";
      for (int o : orders)
         out += " " + std::to_string(o);
      return out + ", " + std::to_string(r.molecule.getLabels().size()) + " labels";
   }
}

namespace
{
   // The drawing redrawn with its bonds `bond` pixels long and its strokes
   // `stroke` pixels wide: resampled, cut, thinned to one-pixel lines and
   // each line pixel stamped with a disc of that diameter.
   Image redrawn(const Image& original, double scale, int stroke)
   {
      Image lines;
      resample(original, lines, scale);
      Binarizer(lines, 200).apply();
      ThinFilter2(lines).apply();
      Image out;
      out.emptyCopy(lines);
      out.fillWhite();
      const int w = lines.getWidth(), h = lines.getHeight();
      // Pixel centres within stroke / 2 of the line pixel's centre; an even
      // stroke is centred half a pixel off.
      const double r = stroke / 2.0, c = stroke % 2 == 0 ? 0.5 : 0.0;
      const int reach = (int)std::ceil(r);
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
            if (lines.getByte(x, y) == 0)
               for (int dy = -reach; dy <= reach; dy++)
                  for (int dx = -reach; dx <= reach; dx++)
                     if (std::hypot(dx - c, dy - c) < r + 1e-9 && x + dx >= 0 && y + dy >= 0 && x + dx < w &&
                         y + dy < h)
                        out.getByte(x + dx, y + dy) = 0;
      return out;
   }
}

// The same drawings at other sizes, their bonds from about 15 to 200 pixels:
// standard measures the drawing, reads it again at its working size where
// it is off, and finds the same molecule, with its figures in the picture's
// own pixels.
TEST(RecognitionCore, DrawingsOfAnySizeGiveTheSameMolecule)
{
   for (const char* name : {"cyclohexane.png", "naphthalene-kekule.png", "methylcyclopentane.png", "hexene.png"})
   {
      const Image original = load(name);
      std::unique_ptr<RecognitionResult> reference = run(original);
      const std::string expected = structure(*reference);
      const double bond = reference->measured.bondLength;
      for (double scale : {0.4, 0.55, 0.7, 2.0, 3.0, 4.0})
      {
         SCOPED_TRACE(std::string(name) + " at " + std::to_string(scale));
         Image scaled;
         resample(original, scaled, scale);
         std::unique_ptr<RecognitionResult> r = run(scaled);
         EXPECT_EQ(structure(*r), expected);
         EXPECT_NEAR(r->measured.bondLength, bond * scale, 0.25 * bond * scale);
      }
   }
}

// The same drawings redrawn with strokes from 1 to 8 pixels, each at bonds
// it is drawn with: hairlines on long bonds, heavy strokes on bonds long
// enough to keep a double bond's gap open.
TEST(RecognitionCore, DrawingsOfAnyStrokeGiveTheSameMolecule)
{
   struct Case
   {
      double bond;
      int stroke;
   };
   const Case cases[] = {{30, 1}, {60, 1}, {120, 1}, {200, 1}, {40, 2}, {90, 2}, {50, 3}, {100, 3},
                         {70, 4}, {150, 4}, {90, 6}, {160, 6}, {120, 8}, {200, 8}};
   for (const char* name : {"cyclohexane.png", "naphthalene-kekule.png", "methylcyclopentane.png", "hexene.png"})
   {
      const Image original = load(name);
      std::unique_ptr<RecognitionResult> reference = run(original);
      const std::string expected = structure(*reference);
      const double bond = reference->measured.bondLength;
      for (const Case& c : cases)
      {
         SCOPED_TRACE(std::string(name) + ": bond " + std::to_string(c.bond) + ", stroke " +
                      std::to_string(c.stroke));
         const Image picture = redrawn(original, c.bond / bond, c.stroke);

         std::unique_ptr<RecognitionResult> r = run(picture);
         EXPECT_EQ(structure(*r), expected);
         EXPECT_NEAR(r->measured.bondLength, c.bond, 0.25 * c.bond);
      }
   }
}

// A picture beyond the working size is read shrunk from the start, and
// shrunk further when its bonds are long: the molecule is the one drawn,
// its positions and figures in the picture's own pixels.
TEST(RecognitionCore, HugePicturesAreReadAtTheWorkingSize)
{
   const Image original = load("naphthalene-kekule.png");
   std::unique_ptr<RecognitionResult> reference = run(original);
   const double bond = reference->measured.bondLength;
   const double k = 3.0;
   Image large;
   resample(original, large, k);
   Image huge;
   huge.init(5000, 4000);
   huge.fillWhite();
   const int x0 = 3000, y0 = 2500;
   for (int y = 0; y < large.getHeight(); y++)
      for (int x = 0; x < large.getWidth(); x++)
         huge.getByte(x0 + x, y0 + y) = large.getByte(x, y);
   large.clear();
   static std::string told;
   told.clear();
   Log log;
   log.setPrinter([](const char* text) { told += text; });
   std::unique_ptr<RecognitionResult> r = recognize(huge, RecognitionParams(), log);
   // Never read at its own size: the first reading is of the shrunk picture.
   EXPECT_EQ(told.find("Bond length"), std::string::npos) << told;
   EXPECT_NE(told.find("Picture of 20 megapixels"), std::string::npos) << told;
   EXPECT_EQ(structure(*r), structure(*reference));
   EXPECT_LT(r->measured.scale, 0.8);
   EXPECT_NEAR(r->measured.bondLength, k * bond, 0.2 * k * bond);
   // The drawing's box and its atoms (kept relative to the box) where the
   // reference's are, three times as far out.
   EXPECT_NEAR(r->measured.drawingX, x0 + k * reference->measured.drawingX, 0.2 * bond * k);
   EXPECT_NEAR(r->measured.drawingY, y0 + k * reference->measured.drawingY, 0.2 * bond * k);
   EXPECT_NEAR(r->measured.drawingWidth, k * reference->measured.drawingWidth, 0.2 * bond * k);
   const Skeleton& s = r->molecule.getSkeleton();
   const Skeleton& ref = reference->molecule.getSkeleton();
   boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend, ri, rend;
   for (boost::tie(vi, vend) = boost::vertices(s.getGraph()); vi != vend; ++vi)
   {
      const Vec2d p = s.getVertexPos(*vi);
      double nearest = 1e18;
      for (boost::tie(ri, rend) = boost::vertices(ref.getGraph()); ri != rend; ++ri)
      {
         Vec2d q = ref.getVertexPos(*ri);
         q.scale(k);
         nearest = std::min(nearest, Vec2d::distance(p, q));
      }
      EXPECT_LT(nearest, 0.2 * bond * k) << "atom at " << p.x << "," << p.y;
   }
}

// Read again at another size, the labels' boxes come back to the picture's
// pixels with the atoms: each attached label still sits at its atom.
TEST(RecognitionCore, ResampledReadingsKeepLabelsAtTheirAtoms)
{
   Image scaled;
   resample(load("toluene-cf3.png"), scaled, 2.5);
   std::unique_ptr<RecognitionResult> r = run(scaled);
   ASSERT_NE(r->measured.scale, 1.0) << "the drawing must have been read resampled";
   const Skeleton& s = r->molecule.getSkeleton();
   ASSERT_FALSE(r->molecule.getMappedLabels().empty());
   for (const auto& entry : r->molecule.getMappedLabels())
   {
      const Rectangle& box = entry.second->rect;
      const Vec2d atom = s.getVertexPos(entry.first);
      const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
      EXPECT_LT(std::hypot(atom.x - cx, atom.y - cy), r->measured.bondLength)
         << "label box at " << cx << "," << cy << ", atom at " << atom.x << "," << atom.y;
   }
}

namespace
{
   // Every atom as its label (empty for carbon) and its bond orders, sorted:
   // the molecule read, whatever the order of its atoms.
   std::string atomsAndBonds(const RecognitionResult& r)
   {
      const Skeleton& s = r.molecule.getSkeleton();
      const SkeletonGraph& g = s.getGraph();
      std::vector<std::string> atoms;
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
      {
         auto it = r.molecule.getMappedLabels().find(*vi);
         std::string atom = it == r.molecule.getMappedLabels().end() ? "C" : LabelText::display(it->second->superatom);
         std::vector<int> orders;
         boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, eend;
         for (boost::tie(ei, eend) = boost::out_edges(*vi, g); ei != eend; ++ei)
            orders.push_back((int)s.getBondType(*ei));
         std::sort(orders.begin(), orders.end());
         for (int o : orders)
            atom += " " + std::to_string(o);
         atoms.push_back(atom);
      }
      std::sort(atoms.begin(), atoms.end());
      std::string out;
      for (const std::string& a : atoms)
         out += "[" + a + "]";
      return out;
   }
}

// One drawing (4-aminocyclohex-1-ene-1-carboxylic acid) with the second
// lines of its double bonds set close, as usual and wide (0.08, 0.15 and
// 0.35 of the bond as the renderer offsets them; the wide ones lie 0.45 of
// the mean line apart, beyond the fixed share of 0.4) and its labels small
// and large beside the bonds.  The double-bond test takes its distance
// from the drawing's own pairs, so each reads as the one molecule drawn,
// and the gap it measured grows with the drawn one.
TEST(RecognitionCore, DoubleBondGapsAndLabelSizesOfAnyDrawingReadTheSame)
{
   const std::string expected = "[C 1 1][C 1 1][C 1 1][C 1 1 1][C 1 1 2][C 1 1 2][C 1 2][N 1][O 1][O 2]";
   double usualGap = 0;
   for (const char* name :
        {"gap-narrow-font-small.png", "gap-usual-font-large.png", "gap-wide-font-small.png", "gap-wide-font-large.png"})
   {
      SCOPED_TRACE(name);
      Image picture;
      ImageFiles::loadImageFromFile(picture, (std::string(ZELKA_TEST_DATA_DIR) + "/recognition/gaps/" + name).c_str());
      std::unique_ptr<RecognitionResult> r = run(picture);
      EXPECT_EQ(atomsAndBonds(*r), expected) << molfileOf(r->molecule, LM_TEXT);
      const double share = r->measured.doubleBondGap / r->measured.bondLength;
      if (std::string(name).find("usual") != std::string::npos)
         usualGap = share;
      if (std::string(name).find("wide") != std::string::npos)
      {
         EXPECT_GT(share, 0.3);
         EXPECT_GT(share, 1.5 * usualGap);
      }
   }
   EXPECT_GT(usualGap, 0.1);
}
