/*
 * LabelChemistry.cpp — second readings of labels that the bonds reject.
 */
#include "recognition/LabelChemistry.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "chem/Abbreviations.h"
#include "chem/CondensedFormula.h"
#include "chem/Elements.h"
#include "chem/LabelText.h"
#include "chem/LoneLabels.h"

namespace zelka
{
   namespace
   {
      // Answers a glyph's shape makes easy to take for each other.
      const char* const CONFUSIONS[] = {"HN", "BR", "EF", "OD0", "lI1", "S5"};

      std::string partnersOf(char c)
      {
         std::string out;
         for (const char* set : CONFUSIONS)
            if (std::string(set).find(c) != std::string::npos)
               for (const char* p = set; *p; p++)
                  if (*p != c)
                     out += *p;
         return out;
      }

      // Answers taken only below the winner by at most this much, unless the
      // shapes are confusion partners.
      const double MIN_ALTERNATIVE_SCORE = 0.01;
      const size_t TOP_ALTERNATIVES = 3;
      // Makes a confusion partner outside the top answers rank after them.
      const double PARTNER_PENALTY = 1.0;
      // A leading symbol is a multiplier when some digit 2..MAX_MULTIPLIER
      // scores at least this and no letter more than this many times as
      // much (the place of a first capital admits letters only, so that a
      // clear 2 or 3 is read as the Z or S it looks most like).
      const char MAX_MULTIPLIER = '4';
      const double MULTIPLIER_MIN_SCORE = 0.02;
      const double MULTIPLIER_ODDS = 10.0;

      // Letters chemists draw for a variable group (besides R and its
      // numbers, which the formula reader takes as an R-group).
      bool isLoneVariable(const std::string& text)
      {
         static const char* const VARIABLES[] = {"X", "Z", "Q", "A", "L", "G", "Ar"};
         for (const char* v : VARIABLES)
            if (text == v)
               return true;
         return false;
      }

      int outsideOrder(BondType t)
      {
         return t == BT_DOUBLE ? 2 : t == BT_TRIPLE ? 3 : 1;
      }

      struct Reading
      {
         int misfit;
         double loss;
      };

      // Worse misfit ranks later; an unreadable one last of all.  A reading
      // the valence table cannot judge is never preferred to another.
      bool better(const Reading& a, const Reading& b)
      {
         if (a.misfit == UNJUDGED)
            return false;
         const int ka = a.misfit < 0 ? 1 << 20 : a.misfit, kb = b.misfit < 0 ? 1 << 20 : b.misfit;
         return ka != kb ? ka < kb : a.loss < b.loss;
      }

      // The text of a lone label as read, its bare hydrogen kept.
      const Superatom& textOf(const Label& label)
      {
         return label.asRead.atoms.empty() ? label.superatom : label.asRead;
      }

      // How many copies of a salt `label` reads as after reading it again.
      int readAsSalt(Label& label, LabelLogic& reader)
      {
         label.superatom.atoms.clear();
         label.asRead.atoms.clear();
         reader.recognizeLabel(label);
         Superatom fragment;
         return LoneLabels::copies(textOf(label), fragment);
      }

      int readAndScore(Label& label, LabelLogic& reader, const std::vector<int>& orders)
      {
         label.superatom.atoms.clear();
         reader.recognizeLabel(label);
         return labelMisfit(label.superatom, orders);
      }

      // One atom of an element with this charge and these bonds.
      int elementMisfit(const std::string& symbol, int charge, const std::vector<int>& orders)
      {
         if (Elements::exceedsValence(symbol, charge, orders))
            return -1;
         const int valence = Elements::defaultValence(symbol, charge);
         if (valence < 0)
            return UNJUDGED;
         int used = 0;
         for (int o : orders)
            used += o;
         return valence > used ? valence - used : 0;
      }
   }

   int labelMisfit(const Superatom& superatom, const std::vector<int>& outsideOrders)
   {
      // One atom with a count (the N3 of an azide) is a group, judged by
      // its text as the molfile writer takes it.
      if (superatom.atoms.size() == 1 && superatom.atoms[0].count > 1)
         return labelMisfit(LabelText::display(superatom), outsideOrders);
      if (superatom.atoms.size() == 1)
      {
         const Atom& a = superatom.atoms[0];
         std::string symbol(1, a.label[0]);
         if (a.label[1])
            symbol += a.label[1];
         if (a.label[0] != 'R' && Elements::isElement(symbol) && !isLoneVariable(symbol))
            return elementMisfit(symbol, a.charge, outsideOrders);
      }
      return labelMisfit(LabelText::spell(superatom), outsideOrders);
   }

   int labelMisfit(const std::string& text, const std::vector<int>& outsideOrders)
   {
      if (text.empty() || text.find('?') != std::string::npos)
         return -1;
      // A variable drawn alone (X, Q, Ar, L) stands for a group on single
      // bonds; a double bond makes it a misread letter (Q for O).
      if (isLoneVariable(text))
      {
         for (int o : outsideOrders)
            if (o != 1)
               return -1;
         return outsideOrders.size() <= 2 ? 0 : -1;
      }
      // A lone element is its own judge (the formula reader wants a group).
      if (Elements::isElement(text) && !Abbreviations::isAbbreviation(text))
         return elementMisfit(text, 0, outsideOrders);
      LabelGroup g;
      if (!CondensedFormula::expand(text, outsideOrders, BS_UNKNOWN, g))
         return -1;
      std::vector<std::vector<int> > orders(g.atoms.size());
      for (const GroupBond& b : g.bonds)
      {
         orders[b.begin].push_back(b.order);
         orders[b.end].push_back(b.order);
      }
      for (size_t k = 0; k < outsideOrders.size(); k++)
      {
         const int a = k < g.attachments.size() ? g.attachments[k] : g.root;
         if (a >= 0 && a < (int)orders.size())
            orders[a].push_back(outsideOrders[k]);
      }
      // A group named by an abbreviation is what its table says, hydrogens
      // and all: nothing is left to judge once it expands.
      for (size_t i = 0; i < text.size(); i++)
         if (Abbreviations::spelledAt(text, i) != nullptr)
            return 0;
      int free = 0;
      for (size_t i = 0; i < g.atoms.size(); i++)
      {
         const GroupAtom& a = g.atoms[i];
         if (a.symbol == "A")
            return -1;
         std::vector<int> all = orders[i];
         for (int h = 0; h < a.hydrogens; h++)
            all.push_back(1);
         // An R-group is one substituent: the formula reader gave it its
         // one single bond.
         if (a.symbol == "R#")
            continue;
         if (Elements::exceedsValence(a.symbol, a.charge, all))
            return -1;
         const int valence = Elements::defaultValence(a.symbol, a.charge);
         if (valence < 0)
            return UNJUDGED;
         int used = 0;
         for (int o : all)
            used += o;
         if (valence > used)
            free += valence - used;
      }
      // A bare boron ending a label (NHB, OB): chemists write BH2, B(OH)2
      // or BF3, so that B is an R misread, whatever multiple bond the
      // formula reader finds for it.
      if (text.size() > 1 && text.back() == 'B')
         free += 2;
      return free;
   }

   int rereadByChemistry(Molecule& mol, LabelLogic& reader, const GlyphClassifier& classifier)
   {
      const Skeleton& skeleton = mol.getSkeleton();
      const SkeletonGraph& g = skeleton.getGraph();
      // The outside bonds of each attached label, leftmost neighbour first.
      std::map<Label*, std::vector<std::pair<Vec2d, int> > > bonds;
      // Labels at the free end of a chain: one plain single bond, to an
      // atom without a label.
      std::set<const Label*> chainEnds;
      for (const auto& entry : mol.getMappedLabels())
      {
         std::vector<std::pair<Vec2d, int> >& list = bonds[entry.second];
         boost::graph_traits<SkeletonGraph>::out_edge_iterator ei, eend;
         for (boost::tie(ei, eend) = boost::out_edges(entry.first, g); ei != eend; ++ei)
         {
            const Vertex other = skeleton.getBondBegin(*ei) == entry.first ? skeleton.getBondEnd(*ei)
                                                                            : skeleton.getBondBegin(*ei);
            list.emplace_back(skeleton.getVertexPos(other), outsideOrder(skeleton.getBondType(*ei)));
            if (boost::out_degree(entry.first, g) == 1 && skeleton.getBondType(*ei) == BT_SINGLE &&
                mol.getMappedLabels().count(other) == 0)
               chainEnds.insert(entry.second);
         }
      }
      int changed = 0;
      for (auto& entry : bonds)
      {
         Label& label = *entry.first;
         std::vector<std::pair<Vec2d, int> >& list = entry.second;
         std::stable_sort(list.begin(), list.end(), [](const std::pair<Vec2d, int>& a, const std::pair<Vec2d, int>& b) {
            return a.first.x < b.first.x || (a.first.x == b.first.x && a.first.y < b.first.y);
         });
         std::vector<int> orders;
         for (const auto& b : list)
            orders.push_back(b.second);

         reader.clearForced();
         reader.setDropBareHydrogen(false);
         Reading first{readAndScore(label, reader, orders), 0.0};
         if (first.misfit == 0 || first.misfit == UNJUDGED)
         {
            reader.setDropBareHydrogen(true);
            readAndScore(label, reader, orders);
            continue;
         }
         const std::vector<LabelLogic::SymbolReading> symbols = reader.readings();
         Reading best = first;
         const Segment* bestSegment = nullptr;
         char bestChar = 0;
         for (const LabelLogic::SymbolReading& s : symbols)
         {
            const std::vector<GlyphScore> all = classifier.classify(*s.segment);
            auto scoreOf = [&](char c) {
               for (const GlyphScore& a : all)
                  if (a.symbol == c)
                     return a.score;
               return 0.0;
            };
            const double chosen = scoreOf(s.chosen);
            std::map<char, double> alternatives;
            // A reading that the bonds allow but leave unsaturated (an N
            // with two bonds, its H not drawn) only gives way to a shape
            // partner; one they do not allow at all to any close answer.
            if (first.misfit < 0)
               for (const GlyphScore& a : classifier.ranked(*s.segment, s.candidates, TOP_ALTERNATIVES + 1))
                  if (a.symbol != s.chosen && a.score >= MIN_ALTERNATIVE_SCORE)
                     alternatives[a.symbol] = chosen - a.score;
            for (char p : partnersOf(s.chosen))
               if (s.candidates.find(p) != std::string::npos && alternatives.count(p) == 0)
                  alternatives[p] = chosen - scoreOf(p) + PARTNER_PENALTY;
            for (const auto& alt : alternatives)
            {
               reader.clearForced();
               reader.force(s.segment, alt.first);
               const Reading r{readAndScore(label, reader, orders), alt.second};
               if (first.misfit > 0 && r.misfit != 0)
                  continue;
               // A hydrogen drawn alone at a chain's free end is rarely
               // meant (explicit hydrogens stand on stereocentres, by a
               // wedge): an N there whose hydrogens are not written is
               // not made one.
               if (chainEnds.count(&label) != 0 && LabelText::spell(label.superatom) == "H")
                  continue;
               if (better(r, best))
               {
                  best = r;
                  bestSegment = s.segment;
                  bestChar = alt.first;
               }
            }
         }
         reader.clearForced();
         if (bestSegment != nullptr)
         {
            reader.force(bestSegment, bestChar);
            changed++;
         }
         reader.setDropBareHydrogen(true);
         readAndScore(label, reader, orders);
         reader.clearForced();
      }
      return changed;
   }
}

namespace zelka
{
   int rereadSaltText(Molecule& mol, LabelLogic& reader, const GlyphClassifier& classifier)
   {
      std::unordered_set<const Label*> attached;
      for (const auto& entry : mol.getMappedLabels())
         attached.insert(entry.second);
      int changed = 0;
      for (Label& label : mol.getLabels())
      {
         Superatom fragment;
         if (attached.count(&label) != 0 || label.symbols.size() < 2 ||
             LoneLabels::copies(textOf(label), fragment) > 0)
            continue;
         reader.clearForced();

         // A multiplier read as a letter: what follows must be one salt.
         const std::vector<GlyphScore> all = classifier.classify(*label.symbols[0]);
         char digit = 0;
         double digitScore = 0, letterScore = 0;
         for (const GlyphScore& g : all)
         {
            if (g.symbol >= '2' && g.symbol <= MAX_MULTIPLIER)
            {
               if (g.score > digitScore)
               {
                  digitScore = g.score;
                  digit = g.symbol;
               }
            }
            else
               letterScore = std::max(letterScore, g.score);
         }
         if (digit != 0 && digitScore >= MULTIPLIER_MIN_SCORE && digitScore * MULTIPLIER_ODDS >= letterScore)
         {
            Label rest = label;
            rest.symbols.erase(rest.symbols.begin());
            if (rest.firstLineCount > 0)
               rest.firstLineCount--;
            if (readAsSalt(rest, reader) == 1)
            {
               // The multiplier lives in the first atom's isotope, as the
               // reader writes a leading number, of the text as read.
               label.superatom = rest.superatom;
               label.asRead = textOf(rest);
               label.asRead.atoms[0].isotope = digit - '0';
               changed++;
            }
         }
      }
      return changed;
   }
}
