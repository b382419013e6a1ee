/*
 * Abbreviations.cpp — the abbreviation tables and the small SMILES reader
 * that turns their entries into groups.
 *
 * Each entry is a SMILES string (Kekulé, no aromatic atoms) because that is
 * the shortest exact way to write a group; the strings are read once, on
 * first use, into LabelGroups with their rings recorded for the layout.
 */
#include "chem/Abbreviations.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "chem/Elements.h"
#include "core/Exception.h"

namespace zelka
{
   namespace
   {
      // Abbreviations: SMILES (Kekulé, no aromatic atoms) whose first atom
      // takes the bond to the rest of the label.  Pr, Ac and Ts are element
      // symbols too; in a structure drawing they are the groups.
      struct Abbreviation
      {
         // Matched exactly, case included, so "Ac" and "AC" are different names.
         const char* name;
         const char* smiles;
      };
      // Lookups do not depend on the order of the entries, since they match a whole name or take
      // the longest one that fits; only table() shows the order.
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
         // Protecting groups.
         {"Fmoc", "C(=O)OCC1C2=CC=CC=C2C2=CC=CC=C12"},
         {"Alloc", "C(=O)OCC=C"},
         {"Troc", "C(=O)OCC(Cl)(Cl)Cl"},
         {"TES", "[Si](CC)(CC)CC"},
         {"TIPS", "[Si](C(C)C)(C(C)C)C(C)C"},
         {"TBDPS", "[Si](C1=CC=CC=C1)(C1=CC=CC=C1)C(C)(C)C"},
         {"Tr", "C(C1=CC=CC=C1)(C1=CC=CC=C1)C1=CC=CC=C1"},
         {"Trt", "C(C1=CC=CC=C1)(C1=CC=CC=C1)C1=CC=CC=C1"},
         {"PMB", "CC1=CC=C(OC)C=C1"},
         {"MOM", "COC"},
         {"MEM", "COCCOC"},
         {"SEM", "COCC[Si](C)(C)C"},
         {"THP", "C1CCCCO1"},
         {"Ns", "S(=O)(=O)C1=CC=CC=C1[N+](=O)[O-]"},
         {"Bs", "S(=O)(=O)C1=CC=CC=C1"},
         // Rings and aryls.
         {"cPr", "C1CC1"},
         {"Tol", "C1=CC=C(C)C=C1"},
         {"PMP", "C1=CC=C(OC)C=C1"},
         {"Mes", "C1=C(C)C=C(C)C=C1C"},
         {"Ad", "C12CC3CC(CC(C3)C1)C2"},
      };

      // Whole labels with one outside bond that a formula reading gets wrong.
      const Abbreviation FIXED_LABELS[] = {
         {"NO2", "[N+](=O)[O-]"}, {"O2N", "[N+](=O)[O-]"}, {"CN", "C#N"},    {"NC", "C#N"},
         {"N3", "N=[N+]=[N-]"},   {"NCO", "N=C=O"},        {"NCS", "N=C=S"}, {"SCN", "SC#N"},
      };

      // ---------------------------------------------------------------
      // Small SMILES reader for the tables: atoms B C N O P S F Cl Br I,
      // bracket atoms with a charge ([N+], [O-], [Si]), bonds - = #,
      // branches and one-digit ring closures.  The tables are constants, so
      // a malformed entry is a programming error.
      // ---------------------------------------------------------------
      LabelGroup parseSmiles(const char* smiles)
      {
         // Reads the string once from left to right, with prev as the atom the next one binds to
         // and order as the pending bond order. For "C(=O)C", atom 0 is read, '(' saves it, '='
         // sets order 2, O becomes atom 1 with a double bond to 0, ')' returns to atom 0, and the
         // last C becomes atom 2 with a single bond to 0. The rings are worked out afterwards,
         // when all bonds are known.
         LabelGroup f;
         std::vector<int> branches;
         std::map<int, int> openRings;
         std::vector<std::pair<int, int>> closures;
         // No atom read yet, so the first atom gets no bond.
         int prev = -1;
         int order = 1;
         const std::string s = smiles;
         for (size_t i = 0; i < s.size();)
         {
            char c = s[i];
            if (c == '(')
            {
               // The branch point is stacked, so branches may nest; the matching ')' makes it the
               // current atom again.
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
               // Kept until the next atom or ring digit uses it and sets the order back to 1.
               order = c == '-' ? 1 : c == '=' ? 2 : 3;
               i++;
            }
            else if (isdigit((unsigned char)c))
            {
               // The first sight of a digit remembers the current atom; the second bonds that atom
               // to the current one, with the order written before the closing digit. The digit is
               // then free again: the Fmoc entry uses 2 for two rings in turn, and its final "12"
               // closes ring 1 and then ring 2.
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
                  // Brackets are read in a fixed sequence. "[13CH3]" gives isotope 13, symbol C
                  // and 3 hydrogens; "[O-]" gives symbol O and charge -1.
                  size_t close = s.find(']', i);
                  if (close == std::string::npos)
                     throw LogicException("Malformed group SMILES %s", smiles);
                  // [isotope] symbol [H count] [charges]
                  std::string body = s.substr(i + 1, close - i - 1);
                  size_t k = 0;
                  bool present = false;
                  while (k < body.size() && isdigit((unsigned char)body[k]))
                  {
                     a.isotope = a.isotope * 10 + (body[k] - '0');
                     present = true;
                     // Checked after each digit, so a long run of digits is refused long before
                     // the int could overflow.
                     if (a.isotope > 999)
                        throw LogicException("Malformed group SMILES %s", smiles);
                     k++;
                  }
                  if (k < body.size() && isupper((unsigned char)body[k]))
                  {
                     a.symbol = body.substr(k, 1);
                     k++;
                     // The lower-case letter is taken only when both letters together name an
                     // element, as in "[Si]". Otherwise it is left over and the charge loop below
                     // refuses it.
                     if (k < body.size() && islower((unsigned char)body[k]) &&
                         Elements::isElement(a.symbol + body[k]))
                        a.symbol += body[k++];
                  }
                  if (!Elements::isElement(a.symbol))
                     throw LogicException("Malformed group SMILES %s", smiles);
                  if (k < body.size() && body[k] == 'H')
                  {
                     // A bare H stands for one hydrogen; a single digit after it replaces that
                     // count.
                     k++;
                     a.hydrogens = 1;
                     if (k < body.size() && isdigit((unsigned char)body[k]))
                        a.hydrogens = body[k++] - '0';
                  }
                  for (; k < body.size(); k++)
                  {
                     // Signs add up and a digit multiplies what they gave: "++" and "+2" both end
                     // at 2, "-2" at -2. A digit with no sign before it is refused, as is any
                     // other character.
                     if (body[k] == '+' || body[k] == '-')
                        a.charge += body[k] == '+' ? 1 : -1;
                     else if (isdigit((unsigned char)body[k]) && a.charge != 0)
                        a.charge *= body[k] - '0';
                     else
                        throw LogicException("Malformed group SMILES %s", smiles);
                  }
                  (void)present;
                  i = close + 1;
               }
               else if (s.compare(i, 2, "Cl") == 0 || s.compare(i, 2, "Br") == 0)
               {
                  // The two-letter symbols are tried before the single letters; otherwise "Cl"
                  // would be read as carbon followed by a stray 'l', and "Br" as boron.
                  a.symbol = s.substr(i, 2);
                  i += 2;
               }
               else if (strchr("BCNOPSFI", c) != nullptr)
               {
                  // Only capitals are in the list, so lower-case aromatic atoms end in the
                  // exception below.
                  a.symbol = std::string(1, c);
                  i++;
               }
               else
                  throw LogicException("Malformed group SMILES %s", smiles);
               f.atoms.push_back(a);
               int idx = (int)f.atoms.size() - 1;
               // Atoms are numbered in reading order, so this bond runs from the earlier atom to
               // the later one.
               if (prev >= 0)
                  f.bonds.push_back(GroupBond{prev, idx, order});
               order = 1;
               prev = idx;
            }
         }
         // An unclosed branch, an unpaired ring digit and an empty string are all refused here, so
         // a returned group has at least its root atom.
         if (!branches.empty() || !openRings.empty() || f.atoms.empty())
            throw LogicException("Malformed group SMILES %s", smiles);
         // Each ring closure closes the shortest path between its two atoms.
         for (size_t r = 0; r < closures.size(); r++)
         {
            // A breadth-first search from one end of the closure to the other. In parent, -2 marks
            // an atom not reached yet and -1 the start. Bonds have no weight, so the first path to
            // reach an atom is a shortest one.
            int from = closures[r].first, to = closures[r].second;
            std::vector<int> parent(f.atoms.size(), -2);
            std::vector<int> queue(1, from);
            parent[from] = -1;
            for (size_t q = 0; q < queue.size(); q++)
               for (const GroupBond& b : f.bonds)
               {
                  int u = queue[q];
                  // The closing bond itself is left out; with it, the path would be just its two
                  // ends. Bonds of other closures stay usable, which keeps the rings of a fused
                  // system small.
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
            // Walks back from the far end until the start's parent of -1 stops it, then reverses.
            // For "C1CC1" the closure joins atoms 0 and 2, the walk gives 2, 1, 0, and the ring is
            // stored as 0, 1, 2. The ring's last and first atoms are joined by the closing bond.
            for (int v = to; v >= 0; v = parent[v])
               ring.push_back(v);
            std::reverse(ring.begin(), ring.end());
            f.rings.push_back(ring);
         }
         // The first atom written is the one that takes the bond to the rest of the label.
         f.root = 0;
         return f;
      }

      // Both tables as graphs, built once (thread-safe static
      // initialisation: molfiles are written on several threads at once).
      const std::map<std::string, LabelGroup>& groups()
      {
         // The two tables share no name, so the second loop replaces nothing. A name added to both
         // would end up with its FIXED_LABELS group.
         static const std::map<std::string, LabelGroup> all = [] {
            std::map<std::string, LabelGroup> m;
            for (const Abbreviation& a : ABBREVIATIONS)
               m[a.name] = parseSmiles(a.smiles);
            for (const Abbreviation& a : FIXED_LABELS)
               m[a.name] = parseSmiles(a.smiles);
            return m;
         }();
         return all;
      }
   }

   namespace
   {
      // The user's dictionary of the thread's current save, if any.
      thread_local const AbbreviationDictionary* userDictionary = nullptr;

      bool isNameChar(char c)
      {
         // The cast matters: a negative char, such as a byte of UTF-8 text, must not be passed to
         // isalnum.
         return isalnum((unsigned char)c) || c == '\'' || c == '_';
      }
   }

   void AbbreviationDictionary::add(const std::string& name, const std::string& smiles)
   {
      // The empty test comes first because name[0] is read next. A digit, ' or _ may follow but
      // not lead.
      if (name.empty() || !isalpha((unsigned char)name[0]))
         throw LogicException("Abbreviation name '%s' does not start with a letter", name.c_str());
      for (char c : name)
         if (!isNameChar(c))
            throw LogicException("Abbreviation name '%s' holds '%c'", name.c_str(), c);
      _groups[name] = parseSmiles(smiles.c_str());
   }

   void AbbreviationDictionary::read(const std::string& text)
   {
      // A full copy taken before the first change, so that entries added or replaced by earlier
      // lines can be undone when a later one fails.
      std::map<std::string, LabelGroup> before = _groups;
      int line = 0;
      size_t start = 0;
      try
      {
         // With <=, a last line without a newline is read like the others. After it start becomes
         // size + 1, which ends the loop. Text that ends in a newline gives one more, empty row,
         // which is skipped.
         while (start <= text.size())
         {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
               end = text.size();
            std::string row = text.substr(start, end - start);
            start = end + 1;
            // Counted before the row is looked at, so blank rows count too and the number in an
            // error is that of the row being read.
            line++;
            const size_t hash = row.find('#');
            if (hash != std::string::npos)
               row.erase(hash);
            std::vector<std::string> words;
            size_t i = 0;
            // Splits at any white space, so tabs and the carriage return of a CRLF line ending
            // separate words as well. The j > i test keeps trailing space from adding an empty
            // word.
            while (i < row.size())
            {
               while (i < row.size() && isspace((unsigned char)row[i]))
                  i++;
               size_t j = i;
               while (j < row.size() && !isspace((unsigned char)row[j]))
                  j++;
               if (j > i)
                  words.push_back(row.substr(i, j - i));
               i = j;
            }
            if (words.empty())
               continue;
            if (words.size() != 2)
               throw LogicException("expected NAME SMILES");
            add(words[0], words[1]);
         }
      }
      catch (const Exception& e)
      {
         // All or nothing: a file with a bad line changes no entry.
         _groups.swap(before);
         // The cause without its own "LogicException: ".
         const char* cause = e.what();
         // The prefix is cut only when it ends in the message's first word, that is, when the
         // first space comes after the start of the match. "LogicException: expected NAME SMILES"
         // becomes "expected NAME SMILES", while a message that mentions "Exception: " further on
         // stays whole. The cause points into e's text, so it is usable only inside this handler.
         const char* named = strstr(cause, "Exception: ");
         if (named != nullptr && strchr(cause, ' ') > named)
            cause = named + strlen("Exception: ");
         throw LogicException("Abbreviations line %d: %s", line, cause);
      }
   }

   const LabelGroup* AbbreviationDictionary::find(const std::string& name) const
   {
      // The result points into the map, so it must not be kept across a change to the dictionary.
      auto it = _groups.find(name);
      return it == _groups.end() ? nullptr : &it->second;
   }

   const char* AbbreviationDictionary::spelledAt(const std::string& text, size_t i) const
   {
      // Every entry is tried, since the map's alphabetical order says nothing about length. i may
      // equal the text's length, which matches nothing, but a larger i makes compare throw
      // std::out_of_range.
      const char* best = nullptr;
      for (const auto& entry : _groups)
         if (text.compare(i, entry.first.size(), entry.first) == 0 &&
             (best == nullptr || entry.first.size() > strlen(best)))
            best = entry.first.c_str();
      return best;
   }

   AbbreviationScope::AbbreviationScope(const AbbreviationDictionary* dictionary) : _previous(userDictionary)
   {
      // An empty dictionary is stored as null, so the lookups need one test only. That is decided
      // here: entries added to it later are not seen by this scope. A nested scope given null
      // hides the outer dictionary until it ends. The dictionary is borrowed and must outlive the
      // scope.
      userDictionary = dictionary != nullptr && !dictionary->empty() ? dictionary : nullptr;
   }

   AbbreviationScope::~AbbreviationScope()
   {
      // Scopes must end on the thread that made them, in reverse order, or the wrong dictionary
      // comes back.
      userDictionary = _previous;
   }

   bool Abbreviations::isAbbreviation(const std::string& text)
   {
      // Any user entry counts, even one named like a whole label: "NO2" gives true here only when
      // the user has defined it.
      if (userDictionary != nullptr && userDictionary->find(text) != nullptr)
         return true;
      for (const Abbreviation& a : ABBREVIATIONS)
         if (text == a.name)
            return true;
      return false;
   }

   const char* Abbreviations::spelledAt(const std::string& s, size_t i)
   {
      // Starts from the user's longest match. A built-in name replaces it only when strictly
      // longer, so a user entry of equal length wins. With no user entry, "TrtO" at 0 first
      // matches "Tr" and then the longer "Trt".
      const char* best = userDictionary != nullptr ? userDictionary->spelledAt(s, i) : nullptr;
      for (const Abbreviation& a : ABBREVIATIONS)
         if (s.compare(i, strlen(a.name), a.name) == 0 && (best == nullptr || strlen(a.name) > strlen(best)))
            best = a.name;
      return best;
   }

   const LabelGroup& Abbreviations::group(const std::string& name)
   {
      // The user's group comes first, which is how it overrides a built-in one. Built-in groups
      // stay valid until the program ends, a user's only while its entry is unchanged.
      if (userDictionary != nullptr)
         if (const LabelGroup* g = userDictionary->find(name))
            return *g;
      auto it = groups().find(name);
      if (it == groups().end())
         throw LogicException("No group named %s", name.c_str());
      return it->second;
   }

   const LabelGroup* Abbreviations::wholeLabel(const std::string& text)
   {
      // A user's entry of the same name is an abbreviation, read as such.
      if (userDictionary != nullptr && userDictionary->find(text) != nullptr)
         return nullptr;
      // Names the user has redefined have already returned above, so group() finds the built-in
      // entry here.
      for (const Abbreviation& a : FIXED_LABELS)
         if (text == a.name)
            return &group(a.name);
      return nullptr;
   }

   std::vector<std::pair<std::string, std::string>> Abbreviations::table()
   {
      // Built from the constant tables alone, so the entries of a user's dictionary do not appear,
      // whatever scope is active.
      std::vector<std::pair<std::string, std::string>> out;
      for (const Abbreviation& a : ABBREVIATIONS)
         out.push_back(std::make_pair(a.name, a.smiles));
      for (const Abbreviation& a : FIXED_LABELS)
         out.push_back(std::make_pair(a.name, a.smiles));
      return out;
   }
}
