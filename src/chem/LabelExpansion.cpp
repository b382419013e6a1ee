/*
 * LabelExpansion.cpp — multi-atom labels as atoms and bonds.
 *
 * A label such as CH3O, COOH, H5C2O or CO2Me is read as a condensed formula:
 *   1. Tokens, left to right: element symbols with their subscript counts,
 *      hydrogens, abbreviations from a table (Me, Et, Ph, tBu, Boc, Ts ...,
 *      each a small SMILES whose first atom is the attachment atom),
 *      isotopes and charges in the "\S" superscript spelling of the text
 *      mode.  A few labels that a formula cannot express (NO2, CN, N3, NCO,
 *      NCS) come whole from a second table.  A capital that is no element
 *      becomes the any-atom query "A", bonded like a carbon; a '?' (a glyph
 *      the reader could not read) makes the whole label unreadable.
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
 *
 * exceedsValence tells the writer which atoms of a misread drawing state
 * impossible chemistry (an H with two bonds, a carbon with five, an O with
 * three): the sum of bond orders against a small table of valences per
 * element and charge, aromatic bonds counted the way RDKit counts them.
 */
#include "chem/LabelExpansion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "core/Exception.h"
#include "io/Output.h"

namespace zelka
{
   namespace
   {
      const char* const ELEMENTS[] = {
         "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
         "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
         "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
         "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
         "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
         "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No",
         "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

      // Abbreviations: SMILES (Kekulé, no aromatic atoms) whose first atom
      // takes the bond to the rest of the label.  Pr, Ac and Ts are element
      // symbols too; in a structure drawing they are the groups.
      struct Abbreviation
      {
         const char* name;
         const char* smiles;
      };
      const Abbreviation ABBREVIATIONS[] = {
         {"Me", "C"},
         {"Et", "CC"},
         {"Pr", "CCC"},
         {"nPr", "CCC"},
         {"iPr", "C(C)C"},
         {"Bu", "CCCC"},
         {"nBu", "CCCC"},
         {"iBu", "CC(C)C"},
         {"sBu", "C(C)CC"},
         {"tBu", "C(C)(C)C"},
         {"Ph", "C1=CC=CC=C1"},
         {"Bn", "CC1=CC=CC=C1"},
         {"Bz", "C(=O)C1=CC=CC=C1"},
         {"Ac", "C(C)=O"},
         {"Boc", "C(=O)OC(C)(C)C"},
         {"Cbz", "C(=O)OCC1=CC=CC=C1"},
         {"Ts", "S(=O)(=O)C1=CC=C(C)C=C1"},
         {"Tos", "S(=O)(=O)C1=CC=C(C)C=C1"},
         {"Ms", "S(=O)(=O)C"},
         {"Tf", "S(=O)(=O)C(F)(F)F"},
         {"TMS", "[Si](C)(C)C"},
         {"TBS", "[Si](C)(C)C(C)(C)C"},
         {"TBDMS", "[Si](C)(C)C(C)(C)C"},
         {"Cy", "C1CCCCC1"},
         {"Piv", "C(=O)C(C)(C)C"},
      };

      // Whole labels with one outside bond that a formula reading gets wrong.
      const Abbreviation FIXED_LABELS[] = {
         {"NO2", "[N+](=O)[O-]"}, {"O2N", "[N+](=O)[O-]"}, {"CN", "C#N"},   {"NC", "C#N"},
         {"N3", "N=[N+]=[N-]"},   {"NCO", "N=C=O"},        {"NCS", "N=C=S"},
      };

      bool contains(const char* const* list, size_t n, const std::string& s)
      {
         for (size_t i = 0; i < n; i++)
            if (s == list[i])
               return true;
         return false;
      }

      bool isPseudo(const std::string& symbol)
      {
         return symbol == "R#" || symbol == "A";
      }

      // The most bonds a neutral or charged atom makes while a label is
      // built (hydrogens included).
      int capacity(const std::string& sym, int charge)
      {
         static const std::map<std::string, int> neutral = {
            {"H", 1},  {"B", 3},  {"C", 4},  {"N", 3},  {"O", 2},  {"F", 1},  {"Si", 4}, {"P", 5},  {"S", 6},
            {"Cl", 1}, {"Br", 1}, {"I", 1},  {"Se", 6}, {"Te", 6}, {"As", 5}, {"Sb", 5}, {"Ge", 4}, {"Sn", 4},
            {"Li", 1}, {"Na", 1}, {"K", 1},  {"Mg", 2}, {"Al", 3}, {"Zn", 2}, {"Cu", 2}, {"Hg", 2}, {"R#", 1}, {"A", 4}};
         auto it = neutral.find(sym);
         int v = it == neutral.end() ? 4 : it->second;
         if (charge == 0)
            return v;
         if (sym == "N" || sym == "P" || sym == "As")
            return std::max(0, 3 + charge);
         if (sym == "O" || sym == "S" || sym == "Se")
            return std::max(0, 2 + charge);
         if (sym == "C")
            return 3;
         if (sym == "B")
            return charge < 0 ? 4 : 2;
         return std::max(0, v - std::abs(charge));
      }

      // The valences an atom may have in a written molfile, per element
      // and charge, smallest first.  Only elements that misread drawings
      // turn into impossible atoms are here, each with its neutral state
      // and the charges whose valence is certain (an ion carries what the
      // neutral atom of its electron count carries: N+ like C, O- like F,
      // P- like S); any other element or charge is never judged.
      //
      //   element      charge 0    +1     -1
      //   H            1           0      -
      //   Li, Na, K    1           0      -
      //   B            3           -      4 (BF4-)
      //   C            4           3      3
      //   Si           4           -      -
      //   N            3           4      2
      //   O            2           3      1
      //   F, Cl, Br    1           -      0
      //   P            3, 5        4      2, 4, 6 (PF6-)
      //   S            2, 4, 6     3, 5   -
      //   I            1, 3, 5     -      -
      //
      // Every entry is at most what RDKit 2022.09 (Debian's) allows, so an
      // atom that passes here reads there: that is why Cl and Br keep 1
      // and I stops at 5 (ClF3, ClO4- and IF7 exist, but RDKit refuses
      // them, and in a recognized drawing they are misreadings).
      struct Valences
      {
         const char* symbol;
         int charge;
         std::vector<int> valences;
      };
      const Valences VALENCES[] = {
         {"H", 0, {1}},        {"H", 1, {0}},        {"Li", 0, {1}},     {"Li", 1, {0}},     {"Na", 0, {1}},
         {"Na", 1, {0}},       {"K", 0, {1}},        {"K", 1, {0}},      {"B", 0, {3}},      {"B", -1, {4}},
         {"C", 0, {4}},        {"C", 1, {3}},        {"C", -1, {3}},     {"Si", 0, {4}},     {"N", 0, {3}},
         {"N", 1, {4}},        {"N", -1, {2}},       {"O", 0, {2}},      {"O", 1, {3}},      {"O", -1, {1}},
         {"F", 0, {1}},        {"F", -1, {0}},       {"Cl", 0, {1}},     {"Cl", -1, {0}},    {"Br", 0, {1}},
         {"Br", -1, {0}},      {"P", 0, {3, 5}},     {"P", 1, {4}},      {"P", -1, {2, 4, 6}},
         {"S", 0, {2, 4, 6}},  {"S", 1, {3, 5}},     {"I", 0, {1, 3, 5}},
         // Other main-group elements, uncharged: a misread letter (an "Ar"
         // or "Sn" read from a label) drawn with bonds it cannot carry.
         {"He", 0, {0}},       {"Ne", 0, {0}},       {"Ar", 0, {0}},     {"Kr", 0, {0}},     {"Rn", 0, {0}},
         {"Xe", 0, {0, 2, 4, 6}}, {"Be", 0, {2}},    {"Al", 0, {3, 6}},  {"Ga", 0, {3}},     {"In", 0, {3}},
         {"Tl", 0, {3}},       {"Ge", 0, {4}},       {"Sn", 0, {2, 4}},  {"Pb", 0, {2, 4}},  {"As", 0, {3, 5, 7}},
         {"Sb", 0, {3, 5, 7}}, {"Bi", 0, {3, 5, 7}}, {"Se", 0, {2, 4, 6}}, {"Te", 0, {2, 4, 6}},
         {"Po", 0, {2, 4, 6}}, {"At", 0, {1, 3, 5}}, {"Rb", 0, {1}},     {"Cs", 0, {1}},     {"Fr", 0, {1}},
      };

      // The table's entry for this element and charge, or null.
      const Valences* valencesOf(const std::string& symbol, int charge)
      {
         for (const Valences& v : VALENCES)
            if (symbol == v.symbol && charge == v.charge)
               return &v;
         return nullptr;
      }

      bool hypervalent(const std::string& sym)
      {
         static const std::set<std::string> h = {"S", "P", "Se", "Te", "As", "Cl", "Br", "I"};
         return h.count(sym) != 0;
      }

      int readNumber(const std::string& s, size_t& i, bool& present)
      {
         int n = 0;
         present = false;
         while (i < s.size() && isdigit((unsigned char)s[i]) && n < 100000)
         {
            n = 10 * n + (s[i] - '0');
            i++;
            present = true;
         }
         return n;
      }

      // ---------------------------------------------------------------
      // Small SMILES reader for the tables: atoms B C N O P S F Cl Br I,
      // bracket atoms with a charge ([N+], [O-], [Si]), bonds - = #,
      // branches and one-digit ring closures.  The tables are constants, so
      // a malformed entry is a programming error.
      // ---------------------------------------------------------------
      LabelGroup parseSmiles(const char* smiles)
      {
         LabelGroup f;
         std::vector<int> branches;
         std::map<int, int> openRings;
         std::vector<std::pair<int, int>> closures;
         int prev = -1;
         int order = 1;
         const std::string s = smiles;
         for (size_t i = 0; i < s.size();)
         {
            char c = s[i];
            if (c == '(')
            {
               branches.push_back(prev);
               i++;
            }
            else if (c == ')')
            {
               if (branches.empty())
                  throw LogicException("Malformed group SMILES %s", smiles);
               prev = branches.back();
               branches.pop_back();
               i++;
            }
            else if (c == '-' || c == '=' || c == '#')
            {
               order = c == '-' ? 1 : c == '=' ? 2 : 3;
               i++;
            }
            else if (isdigit((unsigned char)c))
            {
               int d = c - '0';
               auto it = openRings.find(d);
               if (it == openRings.end())
                  openRings[d] = prev;
               else
               {
                  f.bonds.push_back(GroupBond{it->second, prev, order});
                  closures.push_back(std::make_pair(it->second, prev));
                  openRings.erase(it);
               }
               order = 1;
               i++;
            }
            else
            {
               GroupAtom a;
               if (c == '[')
               {
                  size_t close = s.find(']', i);
                  if (close == std::string::npos)
                     throw LogicException("Malformed group SMILES %s", smiles);
                  std::string body = s.substr(i + 1, close - i - 1);
                  size_t k = 0;
                  while (k < body.size() && isalpha((unsigned char)body[k]))
                     k++;
                  a.symbol = body.substr(0, k);
                  for (; k < body.size(); k++)
                     a.charge += body[k] == '+' ? 1 : body[k] == '-' ? -1 : 0;
                  i = close + 1;
               }
               else if (s.compare(i, 2, "Cl") == 0 || s.compare(i, 2, "Br") == 0)
               {
                  a.symbol = s.substr(i, 2);
                  i += 2;
               }
               else if (strchr("BCNOPSFI", c) != nullptr)
               {
                  a.symbol = std::string(1, c);
                  i++;
               }
               else
                  throw LogicException("Malformed group SMILES %s", smiles);
               f.atoms.push_back(a);
               int idx = (int)f.atoms.size() - 1;
               if (prev >= 0)
                  f.bonds.push_back(GroupBond{prev, idx, order});
               order = 1;
               prev = idx;
            }
         }
         if (!branches.empty() || !openRings.empty() || f.atoms.empty())
            throw LogicException("Malformed group SMILES %s", smiles);
         // Each ring closure closes the shortest path between its two atoms.
         for (size_t r = 0; r < closures.size(); r++)
         {
            int from = closures[r].first, to = closures[r].second;
            std::vector<int> parent(f.atoms.size(), -2);
            std::vector<int> queue(1, from);
            parent[from] = -1;
            for (size_t q = 0; q < queue.size(); q++)
               for (const GroupBond& b : f.bonds)
               {
                  int u = queue[q];
                  bool closing = (b.begin == from && b.end == to) || (b.begin == to && b.end == from);
                  if (closing || (b.begin != u && b.end != u))
                     continue;
                  int w = b.begin == u ? b.end : b.begin;
                  if (parent[w] == -2)
                  {
                     parent[w] = u;
                     queue.push_back(w);
                  }
               }
            std::vector<int> ring;
            for (int v = to; v >= 0; v = parent[v])
               ring.push_back(v);
            std::reverse(ring.begin(), ring.end());
            f.rings.push_back(ring);
         }
         f.root = 0;
         return f;
      }

      // Both tables as graphs, built once (thread-safe static
      // initialisation: sessions on several threads write molfiles at once).
      const LabelGroup& abbreviationGroup(const std::string& name)
      {
         static const std::map<std::string, LabelGroup> groups = [] {
            std::map<std::string, LabelGroup> m;
            for (const Abbreviation& a : ABBREVIATIONS)
               m[a.name] = parseSmiles(a.smiles);
            for (const Abbreviation& a : FIXED_LABELS)
               m[a.name] = parseSmiles(a.smiles);
            return m;
         }();
         auto it = groups.find(name);
         if (it == groups.end())
            throw LogicException("No group named %s", name.c_str());
         return it->second;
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

      // The abbreviation spelled at position i, longest first.
      const char* abbreviationAt(const std::string& s, size_t i)
      {
         const char* best = nullptr;
         for (const Abbreviation& a : ABBREVIATIONS)
            if (s.compare(i, strlen(a.name), a.name) == 0 && (best == nullptr || strlen(a.name) > strlen(best)))
               best = a.name;
         return best;
      }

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
               int n = readNumber(s, i, present);
               if (present && (n < 1 || n > 20))
                  return false;
               std::vector<Token> part(tokens.begin() + (long)start, tokens.end());
               for (int k = 1; present && k < n; k++)
                  tokens.insert(tokens.end(), part.begin(), part.end());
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
               int n = readNumber(s, i, present);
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
               int n = readNumber(s, j, present);
               i = j;
               if (!addCharge(tokens, (present ? n : signs) * (c == '+' ? 1 : -1)))
                  return false;
               continue;
            }
            Token t;
            std::string two = s.substr(i, 2);
            bool twoLetter = two.size() == 2 && islower((unsigned char)two[1]) && LabelExpansion::isElement(two);
            const char* abbreviation = abbreviationAt(s, i);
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
               t.symbol = two;
               i += 2;
            }
            else if (c == 'R')
            {
               t.symbol = "R#";
               i++;
            }
            else if (isupper((unsigned char)c) && LabelExpansion::isElement(std::string(1, c)))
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
            int n = readNumber(s, i, present);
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
               const LabelGroup& a = abbreviationGroup(u.symbol);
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
            free.push_back(capacity(u.symbol, u.charge) - u.hydrogens);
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
               if (b.order >= 3 || free[b.begin] <= 0 || free[b.end] <= 0 || hypervalent(s1) ||
                   hypervalent(s2) || isPseudo(s1) || isPseudo(s2))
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

      void appendCharge(Output& out, int charge, bool superscript)
      {
         if (charge == 0)
            return;
         if (superscript)
            out.printf("\\S%d%c", std::abs(charge), charge > 0 ? '+' : '-');
         else if (std::abs(charge) == 1)
            out.printf("%c", charge > 0 ? '+' : '-');
         else
            out.printf("%d%c", std::abs(charge), charge > 0 ? '+' : '-');
      }

      std::string atomSymbol(const Atom& a)
      {
         std::string s;
         if (a.label[0])
         {
            s += a.label[0];
            if (a.label[1])
               s += a.label[1];
         }
         return s;
      }

      std::string spell(const Superatom& sa, bool superscripts)
      {
         if (sa.atoms.size() == 1 && superscripts)
            return atomSymbol(sa.atoms[0]);
         std::string text;
         ArrayOutput out(text);
         for (const Atom& a : sa.atoms)
         {
            if (a.isotope > 0)
               out.printf(superscripts ? "\\S%d" : "%d", a.isotope);
            out.writeString(atomSymbol(a));
            if (a.count > 1)
               out.printf("%d", a.count);
            bool rGroup = a.label[0] == 'R' && a.label[1] == 0;
            if (rGroup && a.charge != 0)
               out.printf(superscripts ? "\\S%d" : "%d", a.charge);
            else
               appendCharge(out, a.charge, superscripts);
         }
         return text;
      }
   }

   LabelMode LabelExpansion::parseMode(const char* name)
   {
      if (name == nullptr)
         throw NullPointerException("label mode is null");
      for (LabelMode m : {LM_TEXT, LM_EXPAND, LM_SGROUPS})
         if (strcmp(name, modeName(m)) == 0)
            return m;
      throw LogicException("Invalid label mode '%s' (expected text, expand or sgroups)", name);
   }

   const char* LabelExpansion::modeName(LabelMode mode)
   {
      switch (mode)
      {
      case LM_EXPAND:
         return "expand";
      case LM_SGROUPS:
         return "sgroups";
      default:
         return "text";
      }
   }

   std::string LabelExpansion::labelText(const Superatom& superatom)
   {
      return spell(superatom, true);
   }

   std::string LabelExpansion::displayText(const Superatom& superatom)
   {
      return spell(superatom, false);
   }

   Superatom LabelExpansion::parseLabelText(const std::string& text)
   {
      Superatom sa;
      Atom* cur = nullptr;
      int isotope = 0;
      bool present = false;
      bool bad = false;
      for (size_t i = 0; i < text.size() && !bad;)
      {
         char c = text[i];
         if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'S')
         {
            i += 2;
            int n = readNumber(text, i, present);
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            {
               if (cur == nullptr)
                  bad = true;
               else
                  cur->charge = (present ? n : 1) * (text[i] == '+' ? 1 : -1);
               i++;
            }
            else if (cur != nullptr && cur->label[0] == 'R' && cur->label[1] == 0 && cur->charge == 0)
               cur->charge = n;
            else
               isotope = n;
         }
         else if (isalpha((unsigned char)c) || c == '?')
         {
            sa.atoms.push_back(Atom());
            cur = &sa.atoms.back();
            cur->label[0] = c;
            cur->isotope = isotope;
            isotope = 0;
            i++;
            if (isupper((unsigned char)c) && i < text.size() && islower((unsigned char)text[i]))
               cur->label[1] = text[i++];
         }
         else if (c == '(' || c == ')' || c == '=')
         {
            // Kept as one-character atoms so that the text spells them
            // again; ")3" holds the count of the part.
            sa.atoms.push_back(Atom());
            cur = &sa.atoms.back();
            cur->label[0] = c;
            i++;
         }
         else if (isdigit((unsigned char)c) && cur != nullptr)
            cur->count = readNumber(text, i, present);
         else
            bad = true;
      }
      if (bad || sa.atoms.empty())
      {
         sa.atoms.assign(1, Atom());
         sa.atoms[0].label[0] = '?';
      }
      return sa;
   }

   bool LabelExpansion::isElement(const std::string& symbol)
   {
      return contains(ELEMENTS, sizeof(ELEMENTS) / sizeof(ELEMENTS[0]), symbol);
   }

   bool LabelExpansion::isAbbreviation(const std::string& text)
   {
      for (const Abbreviation& a : ABBREVIATIONS)
         if (text == a.name)
            return true;
      return false;
   }

   bool LabelExpansion::exceedsValence(const std::string& symbol, int charge, const std::vector<int>& bondOrders)
   {
      const Valences* entry = valencesOf(symbol, charge);
      if (entry == nullptr)
         return false;
      const std::vector<int>& allowed = entry->valences;
      double sum = 0;
      bool aromatic = false;
      for (int o : bondOrders)
      {
         aromatic = aromatic || o == 4;
         sum += o == 4 ? 1.5 : o;
      }
      // An aromatic atom above its first valence is taken at the highest
      // allowed valence not above its sum when it lies within 1.5 of it
      // (the three ring bonds of a fused carbon, 4.5, are read as 4); the
      // sum is then rounded with halves upwards.  This is RDKit's reading.
      if (aromatic && sum > allowed.front())
      {
         int lower = allowed.front();
         for (int v : allowed)
         {
            if (v > sum)
               break;
            lower = v;
         }
         if (sum - lower <= 1.5)
            sum = lower;
      }
      return (int)std::round(sum + 0.1) > allowed.back();
   }

   int LabelExpansion::defaultValence(const std::string& symbol, int charge)
   {
      const Valences* entry = valencesOf(symbol, charge);
      return entry == nullptr ? -1 : entry->valences.front();
   }

   bool LabelExpansion::expand(const std::string& text, const std::vector<int>& outsideOrders, BondSide side,
                               LabelGroup& group)
   {
      group = LabelGroup();
      for (int o : outsideOrders)
         if (o < 1 || o > 3)
            return false;
      if (outsideOrders.size() <= 1)
         for (const Abbreviation& a : FIXED_LABELS)
            if (text == a.name)
            {
               // A fixed group is written for one single bond.
               if (!outsideOrders.empty() && outsideOrders[0] != 1)
                  return false;
               group = abbreviationGroup(a.name);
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

   namespace
   {
      class Layout
      {
      public:
         Layout(const LabelGroup& g, double length)
            : _g(g), _length(length), _pos(g.atoms.size()), _placed(g.atoms.size(), false),
              _ringPlaced(g.rings.size(), false), _neighbours(g.atoms.size())
         {
            for (const GroupBond& b : g.bonds)
            {
               _neighbours[b.begin].push_back(b.end);
               _neighbours[b.end].push_back(b.begin);
            }
         }

         std::vector<Vec2d> run(const Vec2d& rootPos, const Vec2d& away)
         {
            if (_g.atoms.empty())
               return _pos;
            _away = away;
            _pos[_g.root] = rootPos;
            _placed[_g.root] = true;
            _grow(_g.root, away, 1);
            // Atoms unreachable from the root (not made by expand) stay
            // beside it rather than on top of each other.
            for (size_t k = 0; k < _pos.size(); k++)
               if (!_placed[k])
                  _pos[k] = Vec2d(rootPos.x + away.x * _length * (double)(k + 1),
                                  rootPos.y + away.y * _length * (double)(k + 1));
            return _pos;
         }

      private:
         static Vec2d _rotated(const Vec2d& d, double angle)
         {
            double c = std::cos(angle), s = std::sin(angle);
            return Vec2d(d.x * c - d.y * s, d.x * s + d.y * c);
         }

         int _ringOf(int atom) const
         {
            for (size_t r = 0; r < _g.rings.size(); r++)
               if (std::find(_g.rings[r].begin(), _g.rings[r].end(), atom) != _g.rings[r].end())
                  return (int)r;
            return -1;
         }

         // Places the atoms around `atom`, entered in direction `dir`.
         void _grow(int atom, const Vec2d& dir, int turn)
         {
            int r = _ringOf(atom);
            if (r >= 0 && !_ringPlaced[r])
            {
               _placeRing(r, atom, dir);
               return;
            }
            // Off a ring, branches bend back towards the label's direction,
            // so long chains and fans do not curl into the skeleton.
            Vec2d base = dir;
            if (r < 0)
            {
               base = Vec2d(dir.x + _away.x, dir.y + _away.y);
               double len = std::sqrt(base.x * base.x + base.y * base.y);
               if (len < 1e-9)
                  base = _away;
               else
                  base.scale(1.0 / len);
            }
            std::vector<int> children;
            for (int n : _neighbours[atom])
               if (!_placed[n] && std::find(children.begin(), children.end(), n) == children.end())
                  children.push_back(n);
            const double pi = 3.14159265358979323846;
            size_t k = children.size();
            std::vector<double> angles;
            for (size_t i = 0; i < k; i++)
            {
               if (k == 1)
                  angles.push_back(turn * pi / 6);
               else if (k <= 3)
                  angles.push_back(-pi / 3 + (2 * pi / 3) * (double)i / (double)(k - 1));
               else
                  angles.push_back(-pi / 2 + pi * (double)i / (double)(k - 1));
            }
            // The biggest branch goes straight ahead, the small ones (the O
            // of S=O, the F of CF3) to the sides.
            std::stable_sort(angles.begin(), angles.end(),
                             [](double a, double b) { return std::abs(a) < std::abs(b) - 1e-12; });
            std::vector<size_t> sizes;
            for (int c : children)
               sizes.push_back(_branchSize(c, atom));
            std::vector<size_t> byBranch(k);
            for (size_t i = 0; i < k; i++)
               byBranch[i] = i;
            std::stable_sort(byBranch.begin(), byBranch.end(),
                             [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
            for (size_t j = 0; j < k; j++)
            {
               size_t i = byBranch[j];
               Vec2d d = _rotated(base, angles[j]);
               int c = children[i];
               _pos[c] = Vec2d(_pos[atom].x + d.x * _length, _pos[atom].y + d.y * _length);
               _placed[c] = true;
            }
            for (size_t i = 0; i < k; i++)
            {
               int c = children[i];
               Vec2d d(_pos[c].x - _pos[atom].x, _pos[c].y - _pos[atom].y);
               d.scale(1.0 / _length);
               _grow(c, d, -turn);
            }
         }

         // Atoms not yet placed that `start` reaches without passing `from`.
         size_t _branchSize(int start, int from) const
         {
            std::vector<bool> seen(_placed);
            seen[from] = true;
            seen[start] = true;
            std::vector<int> queue(1, start);
            for (size_t q = 0; q < queue.size(); q++)
               for (int n : _neighbours[queue[q]])
                  if (!seen[n])
                  {
                     seen[n] = true;
                     queue.push_back(n);
                  }
            return queue.size();
         }

         // A regular polygon entered at `atom`, its centre straight ahead.
         void _placeRing(int r, int atom, const Vec2d& dir)
         {
            const std::vector<int>& ring = _g.rings[r];
            _ringPlaced[r] = true;
            const double pi = 3.14159265358979323846;
            size_t n = ring.size();
            double radius = _length / (2 * std::sin(pi / (double)n));
            Vec2d centre(_pos[atom].x + dir.x * radius, _pos[atom].y + dir.y * radius);
            size_t start = std::find(ring.begin(), ring.end(), atom) - ring.begin();
            double a0 = std::atan2(_pos[atom].y - centre.y, _pos[atom].x - centre.x);
            for (size_t k = 1; k < n; k++)
            {
               int v = ring[(start + k) % n];
               double a = a0 + 2 * pi * (double)k / (double)n;
               if (!_placed[v])
               {
                  _pos[v] = Vec2d(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
                  _placed[v] = true;
               }
            }
            for (size_t k = 0; k < n; k++)
            {
               int v = ring[k];
               Vec2d d(_pos[v].x - centre.x, _pos[v].y - centre.y);
               d.scale(1.0 / radius);
               _grow(v, d, 1);
            }
         }

         const LabelGroup& _g;
         double _length;
         Vec2d _away;
         std::vector<Vec2d> _pos;
         std::vector<bool> _placed;
         std::vector<bool> _ringPlaced;
         std::vector<std::vector<int>> _neighbours;
      };
   }

   std::vector<Vec2d> LabelExpansion::layout(const LabelGroup& group, const Vec2d& rootPos, const Vec2d& away,
                                             double bondLength)
   {
      Vec2d dir = away;
      double n = std::sqrt(dir.x * dir.x + dir.y * dir.y);
      if (!(n > 1e-9))
         dir = Vec2d(1, 0);
      else
         dir.scale(1.0 / n);
      if (!(bondLength > 0))
         bondLength = 1.0;
      return Layout(group, bondLength).run(rootPos, dir);
   }
}
