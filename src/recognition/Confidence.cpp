#include "recognition/Confidence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "chem/Abbreviations.h"
#include "chem/Elements.h"
#include "chem/LabelText.h"
#include "core/Constants.h"
#include "ocr/GlyphClassifier.h"
#include "recognition/LabelChemistry.h"
#include "recognition/ConfidenceWeights.h"

namespace zelka
{
   namespace
   {
      const char* const FEATURE_NAMES[CF_COUNT] = {
         "empty",          "log_atoms",    "unmapped_labels", "unreadable_labels", "free_end_share",
         "valence_violations", "extra_fragments", "small_fragments", "bond_spread", "short_bonds",
         "sharp_angles",   "ring_bonds_5_6", "odd_ring_bonds", "aromatic_share", "hetero_share",
         "odd_elements",   "resampled",    "label_valence", "high_degree",
         "left_out_parts", "glyph_doubt", "rgroup_labels", "reread_labels", "unread_glyphs",
         "label_misfit", "near_atoms", "isotopes", "stereo_bonds", "weakest_glyph", "charges"};

      // Ring perception is quadratic in the bonds; beyond this many the
      // ring figures stay 0 rather than cost more than the reading did.
      const std::size_t MAX_BONDS_FOR_RINGS = 3000;
      // Rings larger than this are not looked for: a path that long round
      // a bond is a macrocycle or no ring of the drawing at all.
      const int MAX_RING = 12;
      // Two bonds of one atom closer than this are a misread (drawn bonds
      // meet at 60 degrees and more, wedge and label clutter aside).
      const double SHARP_ANGLE = 35.0 * PI / 180.0;
      // Two atoms without a bond this close (in median bond lengths) are
      // one atom the reading split: a corner whose lines did not meet, a
      // line end stopped short of its label.
      const double NEAR_ATOMS = 0.3;

      bool commonElement(const char* s)
      {
         static const char* const common[] = {"C", "N", "O", "S", "P", "F", "Cl", "Br", "I", "H",
                                              "B", "Si", "Na", "K", "Li", "Se", "D"};
         for (const char* c : common)
            if (std::strncmp(s, c, 2) == 0)
               return true;
         return false;
      }

      // Per atom of a label, whether its letters belong to an abbreviation
      // the label text spells (Me, Boc, TBS).
      std::vector<bool> abbreviatedAtoms(const Superatom& superatom)
      {
         std::string text;
         std::vector<size_t> atomOf;
         for (size_t i = 0; i < superatom.atoms.size(); i++)
            for (int k = 0; k < 2 && superatom.atoms[i].label[k] != 0; k++)
            {
               text += superatom.atoms[i].label[k];
               atomOf.push_back(i);
            }
         std::vector<bool> named(superatom.atoms.size(), false);
         for (size_t i = 0; i < text.size();)
         {
            const char* name = Abbreviations::spelledAt(text, i);
            if (name == nullptr || !Abbreviations::isAbbreviation(name))
            {
               i++;
               continue;
            }
            const size_t end = std::min(text.size(), i + std::strlen(name));
            for (; i < end; i++)
               named[atomOf[i]] = true;
         }
         return named;
      }

      // Pairs of atoms closer than NEAR_ATOMS median bonds with no bond
      // between them, swept in order of x.
      int nearAtomPairs(const SkeletonGraph& g, std::vector<double> lengths)
      {
         std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
         const double reach = NEAR_ATOMS * lengths[lengths.size() / 2];
         std::vector<std::pair<Vec2d, Vertex> > atoms;
         boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
            atoms.emplace_back(boost::get(boost::vertex_pos, g, *vi), *vi);
         std::sort(atoms.begin(), atoms.end(),
                   [](const std::pair<Vec2d, Vertex>& a, const std::pair<Vec2d, Vertex>& b) { return a.first.x < b.first.x; });
         int pairs = 0;
         for (std::size_t i = 0; i < atoms.size(); i++)
            for (std::size_t j = i + 1; j < atoms.size() && atoms[j].first.x - atoms[i].first.x < reach; j++)
               if (Vec2d::distance(atoms[i].first, atoms[j].first) < reach &&
                   !boost::edge(atoms[i].second, atoms[j].second, g).second)
                  pairs++;
         return pairs;
      }

      // The size of the smallest ring through edge u-v (0: none within
      // MAX_RING), by a breadth-first walk from u to v without that edge.
      int smallestRing(const SkeletonGraph& g, Vertex u, Vertex v)
      {
         std::unordered_map<Vertex, int> depth;
         std::deque<Vertex> queue;
         depth[u] = 0;
         queue.push_back(u);
         while (!queue.empty())
         {
            const Vertex w = queue.front();
            queue.pop_front();
            const int d = depth[w];
            if (d + 1 >= MAX_RING)
               break;
            boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, aend;
            for (boost::tie(ai, aend) = boost::adjacent_vertices(w, g); ai != aend; ++ai)
            {
               if (w == u && *ai == v)
                  continue;
               if (*ai == v)
                  return d + 2;
               if (depth.emplace(*ai, d + 1).second)
                  queue.push_back(*ai);
            }
         }
         return 0;
      }
   }

   const char* confidenceFeatureName(std::size_t feature)
   {
      return feature < CF_COUNT ? FEATURE_NAMES[feature] : "";
   }

   ConfidenceFeatures confidenceFeatures(const RecognitionResult& result)
   {
      ConfidenceFeatures f;
      f.fill(0.0);
      const Molecule& mol = result.molecule;
      const Skeleton& skeleton = mol.getSkeleton();
      const SkeletonGraph& g = skeleton.getGraph();
      const Diagnostics& d = result.diagnostics;
      const double atoms = (double)skeleton.getVerticesCount();
      const double bonds = (double)skeleton.getEdgesCount();

      f[CF_EMPTY] = atoms == 0 ? 1.0 : 0.0;
      f[CF_LOG_ATOMS] = std::log1p(atoms);
      f[CF_UNMAPPED_LABELS] = d.unmappedLabels;
      f[CF_UNREADABLE_LABELS] = d.unreadableLabels;
      f[CF_FREE_END_SHARE] = atoms > 0 ? d.freeBondEnds / atoms : 0.0;
      f[CF_VALENCE_VIOLATIONS] = d.valenceViolations;
      // Fragments kept on purpose (a salt, a molecule beside the drawing)
      // are no sign of a broken reading.
      f[CF_EXTRA_FRAGMENTS] = std::max(0, d.fragments - 1 - d.keptFragments);
      f[CF_RESAMPLED] = result.measured.scale != 1.0 ? 1.0 : 0.0;
      f[CF_LEFT_OUT_PARTS] = d.leftOutParts;
      f[CF_REREAD_LABELS] = d.rereadLabels;
      if (atoms == 0)
         return f;

      // A glyph the network cannot tell from another (a merged "Br", a
      // subscript read as a letter) makes its label's reading a guess.
      {
         const GlyphNet net;
         for (const Label& label : mol.getLabels())
            for (const Segment* s : label.symbols)
            {
               const std::vector<GlyphScore> scores = net.classify(*s);
               const double doubt = 1.0 - (scores.empty() ? 0.0 : scores[0].score);
               f[CF_GLYPH_DOUBT] += doubt;
               // One unsure letter decides a label (Si or Sn) as much as
               // many slightly unsure ones.
               f[CF_WEAKEST_GLYPH] = std::max(f[CF_WEAKEST_GLYPH], doubt);
            }
      }

      // Small pieces count only beside a larger one; a salt label's lone
      // atom is a small piece on purpose.
      if (d.largestFragment > 2)
      {
         int lone = 0;
         for (const auto& entry : mol.getMappedLabels())
            lone += skeleton.getDegree(entry.first) == 0 ? 1 : 0;
         f[CF_SMALL_FRAGMENTS] = std::max(0, d.smallFragments - lone);
      }

      // Bond lengths and kinds.
      std::vector<double> lengths;
      int aromatic = 0, stereo = 0;
      boost::graph_traits<SkeletonGraph>::edge_iterator ei, eend;
      for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
      {
         const Vec2d a = boost::get(boost::vertex_pos, g, boost::source(*ei, g));
         const Vec2d b = boost::get(boost::vertex_pos, g, boost::target(*ei, g));
         lengths.push_back(Vec2d::distance(a, b));
         const BondType t = skeleton.getBondType(*ei);
         if (t == BT_AROMATIC)
            aromatic++;
         // Stereo is a figure of its own: a wedge read at the wrong end, or
         // one the drawing's conventions do not mean, spoils a reading whose
         // graph is right.
         if (t == BT_SINGLE_UP || t == BT_SINGLE_DOWN || t == BT_SINGLE_EITHER)
            stereo++;
      }
      // The first wedge is the risk; a sugar's six are not six times it.
      f[CF_STEREO_BONDS] = std::log1p(stereo);
      if (!lengths.empty())
      {
         double mean = 0;
         for (double l : lengths)
            mean += l;
         mean /= lengths.size();
         double var = 0;
         for (double l : lengths)
         {
            var += (l - mean) * (l - mean);
            if (l < 0.5 * mean)
               f[CF_SHORT_BONDS] += 1.0;
         }
         f[CF_BOND_SPREAD] = mean > 0 ? std::sqrt(var / lengths.size()) / mean : 0.0;
         f[CF_AROMATIC_SHARE] = aromatic / bonds;
         f[CF_NEAR_ATOMS] = nearAtomPairs(g, lengths);
      }

      // Sharp angles between the bonds of each atom.
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
      {
         const Vec2d p = boost::get(boost::vertex_pos, g, *vi);
         std::vector<double> dirs;
         boost::graph_traits<SkeletonGraph>::adjacency_iterator ai, aend;
         for (boost::tie(ai, aend) = boost::adjacent_vertices(*vi, g); ai != aend; ++ai)
         {
            const Vec2d q = boost::get(boost::vertex_pos, g, *ai);
            dirs.push_back(std::atan2(q.y - p.y, q.x - p.x));
         }
         for (std::size_t i = 0; i < dirs.size(); i++)
            for (std::size_t j = i + 1; j < dirs.size(); j++)
            {
               double a = std::fabs(dirs[i] - dirs[j]);
               if (a > PI)
                  a = 2 * PI - a;
               if (a < SHARP_ANGLE)
                  f[CF_SHARP_ANGLES] += 1.0;
            }
      }

      // Rings.
      if (skeleton.getEdgesCount() <= MAX_BONDS_FOR_RINGS)
      {
         int ringBonds = 0, usual = 0;
         for (boost::tie(ei, eend) = boost::edges(g); ei != eend; ++ei)
         {
            const int ring = smallestRing(g, boost::source(*ei, g), boost::target(*ei, g));
            if (ring == 0)
               continue;
            ringBonds++;
            if (ring == 5 || ring == 6)
               usual++;
            else if (ring < 5 || ring > 8)
               f[CF_ODD_RING_BONDS] += 1.0;
         }
         f[CF_RING_BONDS_5_6] = ringBonds > 0 ? (double)usual / ringBonds : 0.0;
      }

      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         if (skeleton.getDegree(*vi) >= 5)
            f[CF_HIGH_DEGREE] += 1.0;

      // Labels.
      for (const auto& entry : mol.getMappedLabels())
      {
         f[CF_HETERO_SHARE] += 1.0;
         // A glyph the reading spells no character for (the 5 of C2H5 read
         // as C2H) is text it left out.
         f[CF_UNREAD_GLYPHS] += std::max(0.0, (double)entry.second->symbols.size() -
                                                   (double)LabelText::display(entry.second->superatom).size());
         {
            // As the chemistry check judged it, leftmost neighbour first;
            // a label on an aromatic bond has no order to judge by.
            std::vector<std::pair<Vec2d, int> > outside;
            bool aromaticBond = false;
            boost::graph_traits<SkeletonGraph>::out_edge_iterator oi, oend;
            for (boost::tie(oi, oend) = boost::out_edges(entry.first, g); oi != oend; ++oi)
            {
               const BondType t = skeleton.getBondType(*oi);
               aromaticBond = aromaticBond || t == BT_AROMATIC;
               const Vertex other = boost::source(*oi, g) == entry.first ? boost::target(*oi, g) : boost::source(*oi, g);
               outside.emplace_back(boost::get(boost::vertex_pos, g, other),
                                    t == BT_DOUBLE ? 2 : t == BT_TRIPLE ? 3 : 1);
            }
            std::stable_sort(outside.begin(), outside.end(),
                             [](const std::pair<Vec2d, int>& a, const std::pair<Vec2d, int>& b) {
                                return a.first.x < b.first.x || (a.first.x == b.first.x && a.first.y < b.first.y);
                             });
            std::vector<int> orders;
            for (const auto& o : outside)
               orders.push_back(o.second);
            const int misfit = aromaticBond ? 0 : labelMisfit(entry.second->superatom, orders);
            if (misfit > 0 && misfit != UNJUDGED)
               f[CF_LABEL_MISFIT] += 1.0;
         }
         const Atom* heavy = nullptr;
         int heavyAtoms = 0, hydrogens = 0;
         // Standard reads names of the abbreviation table whole (Boc, Ts):
         // their letters are no odd elements.
         const std::vector<bool> named = result.profile == Profile::Standard
                                            ? abbreviatedAtoms(entry.second->superatom)
                                            : std::vector<bool>(entry.second->superatom.atoms.size(), false);
         size_t index = 0;
         for (const Atom& atom : entry.second->superatom.atoms)
         {
            if (atom.label[0] == 'R' && atom.label[1] == 0)
               f[CF_RGROUP_LABELS] += 1.0;
            // Drawn isotopes are rare; a compound number or a count run
            // into the next letter is read as one often.
            if (atom.isotope != 0)
               f[CF_ISOTOPES] += 1.0;
            if (atom.charge != 0)
               f[CF_CHARGES] += 1.0;
            if (atom.label[0] != '?' && !commonElement(atom.label) && !named[index])
               f[CF_ODD_ELEMENTS] += 1.0;
            index++;
            if (std::strncmp(atom.label, "H", 2) == 0)
               hydrogens += std::max(1, atom.count);
            else
            {
               heavy = &atom;
               heavyAtoms += std::max(1, atom.count);
            }
         }
         // A label of one heavy atom carries the bonds drawn to it and its
         // hydrogens; a bare H carries its bonds alone.
         std::string symbol;
         if (heavyAtoms == 1)
            symbol.assign(heavy->label, strnlen(heavy->label, 2));
         else if (heavyAtoms == 0 && hydrogens == 1)
            symbol = "H", hydrogens = 0;
         if (symbol.empty())
            continue;
         std::vector<int> orders(hydrogens, 1);
         boost::graph_traits<SkeletonGraph>::out_edge_iterator ei2, eend2;
         for (boost::tie(ei2, eend2) = boost::out_edges(entry.first, g); ei2 != eend2; ++ei2)
         {
            const BondType t = skeleton.getBondType(*ei2);
            orders.push_back(t == BT_DOUBLE || t == BT_TRIPLE || t == BT_AROMATIC ? (int)t : 1);
         }
         if (Elements::exceedsValence(symbol, heavyAtoms == 1 ? heavy->charge : 0, orders))
            f[CF_LABEL_VALENCE] += 1.0;
      }
      f[CF_HETERO_SHARE] /= atoms;
      return f;
   }

   namespace
   {
      double logistic(double bias, const double* weights, const ConfidenceFeatures& features)
      {
         // A reading of nothing is never the drawing's structure, however
         // few empty readings the fit saw (none gives the figure no weight).
         if (features[CF_EMPTY] > 0)
            return 0.0;
         double z = bias;
         for (std::size_t i = 0; i < CF_COUNT; i++)
            z += weights[i] * features[i];
         return 1.0 / (1.0 + std::exp(-z));
      }
   }

   double confidence(const ConfidenceFeatures& features)
   {
      return logistic(CONFIDENCE_BIAS, CONFIDENCE_WEIGHTS, features);
   }

   double confidence(const RecognitionResult& result)
   {
      return confidence(confidenceFeatures(result));
   }

   double judgedConfidence(const ConfidenceFeatures& features)
   {
      return logistic(JUDGED_BIAS, JUDGED_WEIGHTS, features);
   }

   double judgedConfidence(const RecognitionResult& result)
   {
      return judgedConfidence(confidenceFeatures(result));
   }

   std::uint64_t readingSignature(const RecognitionResult& result)
   {
      const Molecule& mol = result.molecule;
      const Skeleton& skeleton = mol.getSkeleton();
      const SkeletonGraph& g = skeleton.getGraph();
      auto mix = [](std::uint64_t h, std::uint64_t v) {
         h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
         return h * 0xff51afd7ed558ccdULL;
      };
      std::unordered_map<Vertex, std::uint64_t> code;
      boost::graph_traits<SkeletonGraph>::vertex_iterator vi, vend;
      for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
      {
         const auto label = mol.getMappedLabels().find(*vi);
         const std::string text = label == mol.getMappedLabels().end() ? "C" : LabelText::spell(label->second->superatom);
         code[*vi] = std::hash<std::string>()(text);
      }
      // A wedge's narrow end, as the bond was stored: the edges walked
      // from an atom all start at that atom.
      std::unordered_map<const void*, Vertex> narrowEnd;
      boost::graph_traits<SkeletonGraph>::edge_iterator gi, gend;
      for (boost::tie(gi, gend) = boost::edges(g); gi != gend; ++gi)
         narrowEnd[gi->get_property()] = skeleton.getBondBegin(*gi);
      // Each round folds in the neighbours' codes with the bonds to them;
      // three rounds tell apart what a misread label or bond changes.
      for (int round = 0; round < 3; round++)
      {
         std::unordered_map<Vertex, std::uint64_t> next;
         for (boost::tie(vi, vend) = boost::vertices(g); vi != vend; ++vi)
         {
            std::vector<std::uint64_t> around;
            boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, eend;
            for (boost::tie(ei, eend) = boost::out_edges(*vi, g); ei != eend; ++ei)
            {
               const BondType t = skeleton.getBondType(*ei);
               const bool wedge = t == BT_SINGLE_UP || t == BT_SINGLE_DOWN || t == BT_SINGLE_EITHER;
               const Vertex other = boost::source(*ei, g) == *vi ? boost::target(*ei, g) : boost::source(*ei, g);
               const std::uint64_t kind =
                  (std::uint64_t)t * 4 + (wedge ? (narrowEnd[ei->get_property()] == *vi ? 1 : 2) : 0);
               around.push_back(mix(kind, code[other]));
            }
            std::sort(around.begin(), around.end());
            std::uint64_t h = code[*vi];
            for (std::uint64_t a : around)
               h = mix(h, a);
            next[*vi] = h;
         }
         code.swap(next);
      }
      std::vector<std::uint64_t> all;
      for (const auto& entry : code)
         all.push_back(entry.second);
      std::sort(all.begin(), all.end());
      std::uint64_t h = mix(0, all.size());
      for (std::uint64_t a : all)
         h = mix(h, a);
      return h;
   }

   double reportedConfidence(double kept, double first, bool variantsRead, int agreeing)
   {
      // Confidences are compared as log-odds, kept away from 0 and 1.
      auto logit = [](double p) {
         p = std::min(1.0 - 1e-6, std::max(1e-6, p));
         return std::log(p / (1.0 - p));
      };
      const double z = REPORTED_BIAS + REPORTED_WEIGHTS[0] * logit(kept) + REPORTED_WEIGHTS[1] * logit(first) +
                       REPORTED_WEIGHTS[2] * (variantsRead ? 1.0 : 0.0) + REPORTED_WEIGHTS[3] * agreeing;
      return 1.0 / (1.0 + std::exp(-z));
   }
}

static_assert(sizeof(zelka::CONFIDENCE_WEIGHTS) / sizeof(zelka::CONFIDENCE_WEIGHTS[0]) == zelka::CF_COUNT,
              "one weight per confidence feature: refit with tools/fit_confidence.py");
static_assert(sizeof(zelka::JUDGED_WEIGHTS) / sizeof(zelka::JUDGED_WEIGHTS[0]) == zelka::CF_COUNT,
              "one judged weight per confidence feature: refit with tools/fit_confidence.py");
