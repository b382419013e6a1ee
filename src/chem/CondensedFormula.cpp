/*
 * CondensedFormula.cpp — multi-atom labels as atoms and bonds.
 *
 * A label such as CH3O, COOH, H5C2O or CO2Me is read as a condensed formula:
 *   1. Tokens, left to right: element symbols with their subscript counts,
 *      hydrogens, abbreviations from a table (Me, Et, Ph, tBu, Boc, Ts ...,
 *      chem/Abbreviations.h), isotopes and charges in the "\S" superscript
 *      spelling of the text mode.  A few labels that a formula cannot
 *      express (NO2, CN, N3, NCO, NCS) come whole from a second table.  A
 *      capital that is no element (and Ar, the aryl variable) becomes the
 *      any-atom query "A", bonded like a carbon; a '?' (a glyph the reader could not read) makes the
 *      whole label unreadable.
 *   2. Units: each heavy atom is one unit (O2 and F3 are two and three);
 *      hydrogens belong to the heavy atom before them, or, in a label
 *      written right to left, to the one after them (H3CO, HOOC).
 *   3. A greedy tree: the first unit is the root and takes the bond from
 *      outside; each further unit is bonded to the most recent unit that
 *      still has free valence.  A hydrogen-free O or S takes a double bond
 *      when its parent has room (COOH = C(=O)O, CHO = C=O, SO2 = S(=O)=O);
 *      valence left over between two bonded atoms then raises their bond
 *      (CN = C#N inside CH2CN).  Further outside bonds (a label between two
 *      bonds, CONH) go to the last atom that still has room, else the root.
 * Readings left to right and right to left, with both hydrogen conventions,
 * are tried; among those that fit, the one that leaves the least valence of
 * C, N, O and B unexplained wins, in an order of preference that favours
 * right to left when the text starts with H or the bond comes from the
 * right.  This is the usual reading of condensed formulas in drawings, as a
 * chemist would parse them; nothing here depends on a toolkit.
 */
#include "chem/CondensedFormula.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "chem/Abbreviations.h"
#include "chem/Elements.h"
#include "chem/LabelText.h"

namespace zelka
{
   namespace
   {
      bool isPseudo(const std::string& symbol)
      {
         return symbol == "R#" || symbol == "A";
      }

      // ---------------------------------------------------------------
      // Tokens
      // ---------------------------------------------------------------
      struct Token
      {
         enum Kind
         {
            ELEMENT,
            HYDROGEN,
            GROUP
         };
         Kind kind = ELEMENT;
         std::string symbol;
         int count = 1;
         int isotope = 0;
         int charge = 0;
         int rgroup = 0;
         // Written "=" before it: a double bond to the atom it hangs on.
         bool doubleBefore = false;
      };

      bool addCharge(std::vector<Token>& tokens, int charge)
      {
         for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
            if (it->kind != Token::HYDROGEN)
            {
               it->charge += charge;
               return true;
            }
         return false;
      }

      // A parenthesised part with a count ("(CH3)3", "(CH2)2") is the
      // same tokens written that many times: the tree built from them
      // hangs a one-bond group (CH3, OMe) on the atom before it each time
      // and chains a two-bond one (CH2), which is how such labels are
      // read.  "=" asks for a double bond ("C(=O)OH").
      bool tokenize(const std::string& s, std::vector<Token>& tokens)
      {
         int isotope = 0;
         bool present = false;
         bool pendingDouble = false;
         std::vector<size_t> open;
         for (size_t i = 0; i < s.size();)
         {
            char c = s[i];
            if (c == ' ')
            {
               i++;
               continue;
            }
            if (c == '(')
            {
               open.push_back(tokens.size());
               i++;
               continue;
            }
            if (c == ')')
            {
               if (open.empty() || open.back() == tokens.size() || pendingDouble)
                  return false;
               size_t start = open.back();
               open.pop_back();
               i++;
               int n = LabelText::readNumber(s, i, present);
               if (present && (n < 1 || n > 20))
                  return false;
               // A letter counts repeats the label does not state
               // ((CH2)n): the part is read once, the repeat is the
               // molfile's S-group.
               if (!present && i < s.size() && std::islower((unsigned char)s[i]))
                  i++;
               std::vector<Token> part(tokens.begin() + (long)start, tokens.end());
               for (int k = 1; present && k < n; k++)
                  tokens.insert(tokens.end(), part.begin(), part.end());
               continue;
            }
            // The primes of a variable (R', R1'') name it apart from the
            // plain R; the atom is the same R-group.
            if (c == '\'' && !tokens.empty() && tokens.back().symbol == "R#")
            {
               i++;
               continue;
            }
            if (c == '=')
            {
               if (pendingDouble)
                  return false;
               pendingDouble = true;
               i++;
               continue;
            }
            if (c == '\\' && i + 1 < s.size() && s[i + 1] == 'S')
            {
               i += 2;
               int n = LabelText::readNumber(s, i, present);
               if (i < s.size() && (s[i] == '+' || s[i] == '-'))
               {
                  int q = (present ? n : 1) * (s[i] == '+' ? 1 : -1);
                  i++;
                  if (!addCharge(tokens, q))
                     return false;
               }
               else if (present && !tokens.empty() && tokens.back().symbol == "R#")
                  tokens.back().rgroup = n;
               else if (present)
                  isotope = n;
               continue;
            }
            if (c == '+' || c == '-')
            {
               size_t j = i;
               while (j < s.size() && s[j] == c)
                  j++;
               int signs = (int)(j - i);
               int n = LabelText::readNumber(s, j, present);
               i = j;
               if (!addCharge(tokens, (present ? n : signs) * (c == '+' ? 1 : -1)))
                  return false;
               continue;
            }
            Token t;
            std::string two = s.substr(i, 2);
            bool twoLetter = two.size() == 2 && islower((unsigned char)two[1]) && Elements::isElement(two);
            const char* abbreviation = Abbreviations::spelledAt(s, i);
            if (c == 'H' && !twoLetter)
            {
               t.kind = Token::HYDROGEN;
               t.symbol = "H";
               i++;
            }
            else if (abbreviation != nullptr)
            {
               t.kind = Token::GROUP;
               t.symbol = abbreviation;
               i += strlen(abbreviation);
            }
            else if (twoLetter)
            {
               // Ar with a bond is the aryl variable: argon bonds nothing.
               t.symbol = two == "Ar" ? "A" : two;
               i += 2;
            }
            else if (c == 'R')
            {
               t.symbol = "R#";
               i++;
            }
            else if (isupper((unsigned char)c) && Elements::isElement(std::string(1, c)))
            {
               t.symbol = std::string(1, c);
               i++;
            }
            else if (isupper((unsigned char)c))
            {
               // A capital that is no element (the M of a cut-off OMe, an
               // X): an any-atom query, bonded like a carbon, so the rest
               // of the label still counts.
               t.symbol = "A";
               i++;
            }
            else
               return false;
            int n = LabelText::readNumber(s, i, present);
            if (present)
            {
               if (n < 1 || n > 20)
                  return false;
               t.count = n;
            }
            if (t.kind == Token::ELEMENT)
            {
               t.isotope = isotope;
               isotope = 0;
            }
            if (pendingDouble)
            {
               // A hydrogen cannot take it, nor a count of atoms.
               if (t.kind == Token::HYDROGEN || t.count > 1 || tokens.empty())
                  return false;
               t.doubleBefore = true;
               pendingDouble = false;
            }
            tokens.push_back(t);
         }
         return !tokens.empty() && open.empty() && !pendingDouble;
      }

      // ---------------------------------------------------------------
      // Units and the greedy tree
      // ---------------------------------------------------------------
      struct Unit
      {
         bool group = false;
         std::string symbol;  // element, "R#", or the abbreviation's name
         int hydrogens = 0;
         int charge = 0;
         int isotope = 0;
         int rgroup = 0;
         int copies = 1;  // the count of the token it came from (O2, F3)
         bool doubleBefore = false;
      };

      void giveHydrogens(std::vector<Unit>& units, std::pair<int, int> range, int h, bool toFirst)
      {
         int n = range.second - range.first + 1;
         int each = h / n;
         for (int k = range.first; k <= range.second; k++)
            units[k].hydrogens += each;
         units[toFirst ? range.first : range.second].hydrogens += h - each * n;
      }

      // hBefore: hydrogens go to the heavy atom after them (HOOC, H3C).
      bool makeUnits(const std::vector<Token>& tokens, bool hBefore, std::vector<Unit>& units)
      {
         units.clear();
         std::vector<std::pair<int, int>> elementRanges;
         int pendingH = 0;
         bool lastWasElement = false;
         for (const Token& t : tokens)
         {
            if (t.kind == Token::HYDROGEN)
            {
               if (!hBefore && lastWasElement)
                  giveHydrogens(units, elementRanges.back(), t.count, false);
               else
                  pendingH += t.count;
               lastWasElement = false;
               continue;
            }
            int first = (int)units.size();
            for (int k = 0; k < t.count; k++)
            {
               Unit u;
               u.group = t.kind == Token::GROUP;
               u.symbol = t.symbol;
               u.copies = t.count;
               u.rgroup = t.rgroup;
               u.doubleBefore = t.doubleBefore;
               if (k == 0)
                  u.isotope = t.isotope;
               if (k == t.count - 1)
                  u.charge = t.charge;
               units.push_back(u);
            }
            if (t.kind == Token::ELEMENT)
            {
               std::pair<int, int> range(first, (int)units.size() - 1);
               elementRanges.push_back(range);
               if (pendingH > 0)
                  giveHydrogens(units, range, pendingH, true);
               pendingH = 0;
               lastWasElement = true;
            }
            else
               lastWasElement = false;
         }
         if (pendingH > 0)
         {
            if (elementRanges.empty())
               return false;
            giveHydrogens(units, elementRanges.back(), pendingH, false);
         }
         return !units.empty();
      }

      struct Reading
      {
         LabelGroup group;
         int leftover = 0;
      };

      bool build(const std::vector<Unit>& units, const std::vector<int>& ext, Reading& out)
      {
         LabelGroup& g = out.group;
         g = LabelGroup();
         std::vector<int> free;
         auto addUnit = [&](const Unit& u) -> int {
            if (u.group)
            {
               const LabelGroup& a = Abbreviations::group(u.symbol);
               int offset = (int)g.atoms.size();
               for (const GroupAtom& atom : a.atoms)
               {
                  g.atoms.push_back(atom);
                  free.push_back(0);
               }
               for (const GroupBond& b : a.bonds)
                  g.bonds.push_back(GroupBond{b.begin + offset, b.end + offset, b.order});
               for (const std::vector<int>& ring : a.rings)
               {
                  std::vector<int> shifted;
                  for (int r : ring)
                     shifted.push_back(r + offset);
                  g.rings.push_back(shifted);
               }
               int attach = offset + a.root;
               free[attach] = 1;
               return attach;
            }
            GroupAtom atom;
            atom.symbol = u.symbol;
            atom.charge = u.charge;
            atom.isotope = u.isotope;
            atom.rgroup = u.rgroup;
            atom.hydrogens = u.hydrogens;
            g.atoms.push_back(atom);
            free.push_back(Elements::labelCapacity(u.symbol, u.charge) - u.hydrogens);
            return (int)g.atoms.size() - 1;
         };

         int root = addUnit(units[0]);
         if (!ext.empty())
            free[root] -= ext[0];
         if (free[root] < 0)
            return false;
         std::vector<int> order(1, root);
         for (size_t k = 1; k < units.size(); k++)
         {
            const Unit& u = units[k];
            int i = addUnit(u);
            int parent = -1;
            for (auto it = order.rbegin(); it != order.rend(); ++it)
               if (free[*it] > 0)
               {
                  parent = *it;
                  break;
               }
            if (parent < 0)
               return false;
            int bondOrder = 1;
            const std::string& ps = g.atoms[parent].symbol;
            bool chalcogen = !u.group && (u.symbol == "O" || u.symbol == "S" || u.symbol == "Se");
            if (chalcogen && u.hydrogens == 0 && u.charge == 0 && ps != "O" && ps != "F" && ps != "Cl" &&
                ps != "Br" && ps != "I" && free[parent] >= 2 &&
                (k + 1 == units.size() || free[parent] >= 3 || u.copies > 1))
               bondOrder = 2;
            if (u.doubleBefore)
               bondOrder = 2;
            g.bonds.push_back(GroupBond{parent, i, bondOrder});
            if (free[parent] < bondOrder)
               return false;
            free[parent] -= bondOrder;
            free[i] -= bondOrder;
            if (free[i] < 0)
               return false;
            order.push_back(i);
         }

         g.root = root;
         g.attachments.clear();
         if (!ext.empty())
            g.attachments.push_back(root);
         for (size_t k = 1; k < ext.size(); k++)
         {
            int at = root;
            for (auto it = order.rbegin(); it != order.rend(); ++it)
               if (*it != root && free[*it] >= ext[k] &&
                   std::find(g.attachments.begin(), g.attachments.end(), *it) == g.attachments.end())
               {
                  at = *it;
                  break;
               }
            free[at] -= ext[k];
            if (free[at] < 0)
               return false;
            g.attachments.push_back(at);
         }

         // Valence left between two bonded atoms raises their bond, bonds
         // to terminal atoms first (CH2CN, CH=CH2).
         std::vector<int> degree(g.atoms.size(), 0);
         for (const GroupBond& b : g.bonds)
         {
            degree[b.begin]++;
            degree[b.end]++;
         }
         std::vector<size_t> byDegree(g.bonds.size());
         for (size_t k = 0; k < byDegree.size(); k++)
            byDegree[k] = k;
         std::stable_sort(byDegree.begin(), byDegree.end(), [&](size_t a, size_t b) {
            return std::min(degree[g.bonds[a].begin], degree[g.bonds[a].end]) <
                   std::min(degree[g.bonds[b].begin], degree[g.bonds[b].end]);
         });
         for (bool changed = true; changed;)
         {
            changed = false;
            for (size_t k : byDegree)
            {
               GroupBond& b = g.bonds[k];
               const std::string& s1 = g.atoms[b.begin].symbol;
               const std::string& s2 = g.atoms[b.end].symbol;
               if (b.order >= 3 || free[b.begin] <= 0 || free[b.end] <= 0 || Elements::isHypervalent(s1) ||
                   Elements::isHypervalent(s2) || isPseudo(s1) || isPseudo(s2))
                  continue;
               b.order++;
               free[b.begin]--;
               free[b.end]--;
               changed = true;
            }
         }

         out.leftover = 0;
         for (size_t k = 0; k < g.atoms.size(); k++)
         {
            const GroupAtom& a = g.atoms[k];
            if (a.charge == 0 && free[k] > 0 &&
                (a.symbol == "C" || a.symbol == "N" || a.symbol == "O" || a.symbol == "B"))
               out.leftover += free[k];
         }
         return true;
      }
   }

   bool CondensedFormula::expand(const std::string& text, const std::vector<int>& outsideOrders, BondSide side,
                                 LabelGroup& group)
   {
      group = LabelGroup();
      for (int o : outsideOrders)
         if (o < 1 || o > 3)
            return false;
      const LabelGroup* whole = outsideOrders.size() <= 1 ? Abbreviations::wholeLabel(text) : nullptr;
      if (whole != nullptr)
      {
         // A whole label is written for one single bond.
         if (!outsideOrders.empty() && outsideOrders[0] != 1)
            return false;
         group = *whole;
         group.attachments.assign(outsideOrders.size(), group.root);
         group.reversed = text == "O2N";
         return true;
      }

      std::vector<Token> tokens;
      if (!tokenize(text, tokens))
         return false;
      bool preferReversed = side == BS_RIGHT || tokens[0].kind == Token::HYDROGEN;
      // A written "=" belongs to the atom before it: left to right only.
      bool written = false;
      for (const Token& t : tokens)
         written = written || t.doubleBefore;
      struct Try
      {
         bool reversed, hBefore;
      };
      const Try forward[] = {{false, false}, {false, true}, {true, true}, {true, false}};
      const Try backward[] = {{true, true}, {true, false}, {false, false}, {false, true}};
      const Try* tries = preferReversed ? backward : forward;

      bool found = false;
      Reading best;
      for (int k = 0; k < 4; k++)
      {
         std::vector<Unit> units;
         if (!makeUnits(tokens, tries[k].hBefore, units))
            continue;
         if (tries[k].reversed && written)
            continue;
         if (tries[k].reversed)
            std::reverse(units.begin(), units.end());
         Reading r;
         if (!build(units, outsideOrders, r))
            continue;
         r.group.reversed = tries[k].reversed;
         if (!found || r.leftover < best.leftover)
         {
            best = r;
            found = true;
         }
      }
      if (found)
         group = best.group;
      return found;
   }
}
