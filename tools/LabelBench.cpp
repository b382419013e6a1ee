/*
 * LabelBench.cpp — how often atom labels are read right, per label text.
 *
 * Runs the whole recognition (configuration 0 of the chosen profile, one
 * core per picture) over every picture of a benchmark folder and compares
 * the multiset of label texts it read in a picture with the multiset of
 * label texts of its reference molfile.  A label counts as read when its
 * text was found anywhere in the picture, attached to a bond or not.
 *
 * Label texts are spelt as the molfile writer spells them: a label of one
 * atom is its symbol (followed by " CHG=%d" / " MASS=%d" when it has a
 * charge / isotope), several atoms are concatenated with counts and \S
 * superscripts for isotopes and charges (CH3, CF3, \S13CH3, CH3O\S1-).
 *
 * Reference texts:
 *   SET/ideal/NAME.mol (V3000, one atom per drawn label with its text, as
 *       in the synthetic set): every atom that is not a plain C;
 *   SET/mol/NAME.mol (V2000 with SUP abbreviation groups): each SUP
 *       group's text, and every atom outside the groups that is not a
 *       plain C.
 *
 * A molfile that spells a drawn group atom by atom (the nitro group of a
 * picture's "NO2" as an N and two O, no SUP group for it) is met by the
 * group's atoms: a found label of several atoms that matches no reference
 * text counts as its atoms other than C and H (NO2 -> N, O, O; OCH3 -> O),
 * as its formula expands (uncharged when the group has no net charge).  The ideal V3000 molfiles spell every label, so
 * there found labels count only whole.
 *
 * Two rates are printed per text: exact (the same text, or the same text
 * written the other way round: CH3 for H3C, OCH3 for H3CO; a label is
 * mirrored by the side its bond comes from, and the reference of the
 * synthetic set spells some labels by that side rather than as drawn,
 * while the scorer reads both spellings as the same atoms), and heavy-atom
 * equivalent (the same non-hydrogen atoms with counts and the same charge,
 * in any order: CH3 = H3C = C, OC2H5 = C2H5O), since the reader drops the
 * hydrogens of two-atom labels (OH -> O, CH3 -> C) as the chemistry allows.
 *
 * Usage:
 *   label_bench SET_DIR [--every K] [--half even|odd] [--profile P] [--jobs J]
 *                       [--top N] [--show-misses M] [--verbose NAME]
 *       --every K   every K-th picture by sorted name (default 1)
 *       --half H    only the even- or odd-numbered pictures by sorted name
 *       --profile P standard (default) or classic
 *       --jobs J    threads (default 3)
 *       --top N     rows of the per-text table (default 20)
 *       --show-misses M  list the reference and found texts of the first
 *                   M pictures where a reference label was not found
 *       --verbose NAME  one picture, with every label and its symbols
 *       --debug DIR  with --verbose: the stages' pictures into DIR (the
 *                   symbols and graphics as separated, the graph)
 *       --per-picture FILE  writes "NAME LABELS EXACT_HITS" per picture
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Exception.h"
#include "core/Log.h"
#include "image/Image.h"
#include "io/DebugDirectory.h"
#include "io/ImageFiles.h"
#include "recognition/Recognition.h"
#include "chem/CondensedFormula.h"
#include "chem/Molecule.h"
#include "segmentation/Segment.h"

using namespace zelka;
namespace fs = std::filesystem;

namespace
{
   typedef std::map<std::string, int> TextCounts;

   // --- label texts, spelt as the molfile writer spells them -------------

   std::string atomSymbol(const Atom& a)
   {
      std::string s(1, a.label[0]);
      if (a.label[1])
         s += a.label[1];
      return s;
   }

   std::string labelText(const Superatom& sa)
   {
      char buf[64];
      // One atom with a count (N3) is written as a group, its count kept.
      if (sa.atoms.size() == 1 && sa.atoms[0].count <= 1)
      {
         const Atom& a = sa.atoms[0];
         std::string s = atomSymbol(a);
         if (a.label[0] == 'R' && a.label[1] == 0 && a.charge > 0)
            s += std::to_string(a.charge);
         else if (a.charge != 0 && a.label[0] != 'R')
         {
            snprintf(buf, sizeof(buf), " CHG=%d", a.charge);
            s += buf;
         }
         if (a.isotope > 0)
         {
            snprintf(buf, sizeof(buf), " MASS=%d", a.isotope);
            s += buf;
         }
         return s;
      }
      std::string s;
      for (const Atom& a : sa.atoms)
      {
         if (a.isotope > 0)
         {
            snprintf(buf, sizeof(buf), "\\S%d", a.isotope);
            s += buf;
         }
         s += atomSymbol(a);
         if (a.count > 1)
            s += std::to_string(a.count);
         if (a.label[0] == 'R' && a.label[1] == 0 && a.charge != 0)
            snprintf(buf, sizeof(buf), "\\S%d", a.charge);
         else if (a.charge > 0)
            snprintf(buf, sizeof(buf), "\\S%d+", a.charge);
         else if (a.charge < 0)
            snprintf(buf, sizeof(buf), "\\S%d-", -a.charge);
         else
            buf[0] = 0;
         s += buf;
      }
      return s;
   }

   // The same label written the other way round, as a chemist mirrors it
   // by the side its bond comes from: CH3 <-> H3C, OCH3 <-> H3CO,
   // OC2H5 <-> H5C2O.  Each heavy item keeps its hydrogens, written after
   // it reading forwards and before it reading backwards (a text that
   // begins with H is read backwards).  Texts with charges, isotopes or
   // anything but letters and counts are their own mirror.
   std::string mirrored(const std::string& text)
   {
      struct Item
      {
         std::string unit, hydrogens;
      };
      std::vector<std::string> tokens;
      for (size_t i = 0; i < text.size();)
      {
         if (!isupper((unsigned char)text[i]))
            return text;
         size_t j = i + 1;
         while (j < text.size() && islower((unsigned char)text[j]))
            j++;
         while (j < text.size() && isdigit((unsigned char)text[j]))
            j++;
         tokens.push_back(text.substr(i, j - i));
         i = j;
      }
      auto hydrogen = [](const std::string& t) { return t[0] == 'H' && (t.size() == 1 || isdigit((unsigned char)t[1])); };
      const bool backwards = !tokens.empty() && hydrogen(tokens[0]);
      std::vector<Item> items;
      std::string pending; // hydrogens waiting for the next heavy item (backwards)
      for (const std::string& t : tokens)
      {
         if (!hydrogen(t))
         {
            items.push_back({t, backwards ? pending : ""});
            pending.clear();
         }
         else if (backwards)
            pending += t;
         else if (items.empty() || !items.back().hydrogens.empty())
            return text;
         else
            items.back().hydrogens = t;
      }
      if (!pending.empty() || items.empty())
         return text;
      std::string out;
      for (auto it = items.rbegin(); it != items.rend(); ++it)
         out += backwards ? it->unit + it->hydrogens : it->hydrogens + it->unit;
      return out;
   }

   // The key under which a text and its mirror count as one exact text.
   std::string exactKey(const std::string& text)
   {
      return std::min(text, mirrored(text));
   }

   // Heavy atoms with counts and the total charge, "C1F3;0"; texts that do
   // not parse as element groups (Et, Me, ?) stay as they are.
   std::string equivalenceKey(const std::string& text)
   {
      std::map<std::string, int> heavy;
      int charge = 0;
      std::string body = text;
      const size_t chg = body.find(" CHG=");
      if (chg != std::string::npos)
         charge = atoi(body.c_str() + chg + 5);
      const size_t cut = body.find(' ');
      if (cut != std::string::npos)
         body = body.substr(0, cut);
      size_t i = 0;
      while (i < body.size())
      {
         if (body.compare(i, 2, "\\S") == 0)
         {
            // Isotope before an element or charge after one.
            i += 2;
            int n = 0;
            while (i < body.size() && isdigit((unsigned char)body[i]))
               n = n * 10 + (body[i++] - '0');
            if (i < body.size() && (body[i] == '+' || body[i] == '-'))
               charge += body[i++] == '+' ? n : -n;
            continue;
         }
         if (!isupper((unsigned char)body[i]))
            return text;
         std::string el(1, body[i++]);
         if (i < body.size() && islower((unsigned char)body[i]))
            el += body[i++];
         int n = 0;
         while (i < body.size() && isdigit((unsigned char)body[i]))
            n = n * 10 + (body[i++] - '0');
         if (n == 0)
            n = 1;
         static const std::set<std::string> elements = {
            "H",  "B",  "C",  "N",  "O",  "F",  "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "K",  "Ca",
            "Fe", "Cu", "Zn", "Br", "Sn", "I",  "Li", "Se", "Pt", "Pd", "Ag", "Au", "Hg", "Cs", "Ti"};
         if (!elements.count(el))
            return text;
         if (el != "H")
            heavy[el] += n;
      }
      if (heavy.empty())
         return text; // a lone H is itself
      std::string key;
      for (const auto& e : heavy)
         key += e.first + std::to_string(e.second);
      return key + ";" + std::to_string(charge);
   }

   // The atoms other than C and H of a label of several atoms, spelt as a
   // one-atom label ("N", "O CHG=-1"); empty when the text does not expand
   // or is one atom.
   std::vector<std::string> groupAtomTexts(const std::string& text)
   {
      std::vector<std::string> out;
      if (text.find(' ') != std::string::npos)
         return out; // one atom with a charge or isotope
      LabelGroup g;
      if (!CondensedFormula::expand(text, std::vector<int>(1, 1), BS_UNKNOWN, g) || g.atoms.size() < 2)
         return out;
      // A group without net charge is spelt uncharged, as molfiles draw
      // the nitro group (N with two double bonds), not as the formula
      // reader's N+ and O-.
      int net = 0;
      for (const GroupAtom& a : g.atoms)
         net += a.charge;
      for (GroupAtom a : g.atoms)
      {
         if (net == 0)
            a.charge = 0;
         if (a.symbol == "C" && a.charge == 0 && a.isotope == 0)
            continue;
         if (a.symbol == "H" || a.symbol == "R#" || a.symbol == "A")
            continue;
         std::string t = a.symbol;
         if (a.charge != 0)
            t += " CHG=" + std::to_string(a.charge);
         if (a.isotope > 0)
            t += " MASS=" + std::to_string(a.isotope);
         out.push_back(t);
      }
      return out;
   }

   // Found labels that match no reference text replaced by their atoms
   // (see the head of the file).
   TextCounts splitUnmatchedGroups(const TextCounts& found, const TextCounts& reference)
   {
      TextCounts out;
      for (const auto& f : found)
      {
         auto r = reference.find(f.first);
         const int matched = r == reference.end() ? 0 : std::min(r->second, f.second);
         const std::vector<std::string> atoms = groupAtomTexts(f.first);
         if (matched == f.second || atoms.empty())
         {
            out[f.first] += f.second;
            continue;
         }
         if (matched > 0)
            out[f.first] += matched;
         for (const std::string& a : atoms)
            out[a] += f.second - matched;
      }
      return out;
   }

   // --- reference texts ---------------------------------------------------

   bool readLines(const fs::path& p, std::vector<std::string>& lines)
   {
      std::ifstream in(p);
      if (!in)
         return false;
      std::string line;
      while (std::getline(in, line))
      {
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         lines.push_back(line);
      }
      return true;
   }

   // V3000: "M  V30 i SYM x y z map [CHG=c] [MASS=m] ..."
   bool idealTexts(const fs::path& p, TextCounts& out)
   {
      std::vector<std::string> lines;
      if (!readLines(p, lines))
         return false;
      bool inAtoms = false;
      for (const std::string& l : lines)
      {
         if (l.find("M  V30 BEGIN ATOM") == 0)
            inAtoms = true;
         else if (l.find("M  V30 END ATOM") == 0)
            inAtoms = false;
         else if (inAtoms)
         {
            std::istringstream is(l.substr(6));
            std::string idx, sym, x, y, z, map, field, extra;
            is >> idx >> sym >> x >> y >> z >> map;
            while (is >> field)
               if (field.find("CHG=") == 0 || field.find("MASS=") == 0)
                  extra += " " + field;
            if (sym != "C" || !extra.empty())
               out[sym + extra]++;
         }
      }
      return true;
   }

   // V2000 with SUP groups.
   bool supTexts(const fs::path& p, TextCounts& out)
   {
      std::vector<std::string> lines;
      if (!readLines(p, lines) || lines.size() < 4)
         return false;
      const int natoms = atoi(lines[3].substr(0, 3).c_str());
      if (natoms <= 0 || (int)lines.size() < 4 + natoms)
         return false;
      std::vector<std::string> sym(natoms);
      std::vector<int> charge(natoms, 0), mass(natoms, 0);
      for (int i = 0; i < natoms; i++)
      {
         const std::string& l = lines[4 + i];
         std::istringstream is(l.size() > 30 ? l.substr(30) : "");
         is >> sym[i];
         // Old-style charge code in the atom block: 1 +3, 2 +2, 3 +1, 5 -1, 6 -2, 7 -3.
         if (l.size() >= 39)
         {
            const int code = atoi(l.substr(36, 3).c_str());
            if (code >= 1 && code <= 7 && code != 4)
               charge[i] = 4 - code;
         }
      }
      std::map<int, std::string> groupType, groupText;
      std::map<int, std::vector<int> > groupAtoms;
      // Any "M  CHG" line supersedes the atom block's charges.
      for (const std::string& l : lines)
         if (l.compare(0, 6, "M  CHG") == 0)
            std::fill(charge.begin(), charge.end(), 0);
      for (const std::string& l : lines)
      {
         std::istringstream is(l.size() > 6 ? l.substr(6) : "");
         if (l.compare(0, 6, "M  CHG") == 0 || l.compare(0, 6, "M  ISO") == 0)
         {
            int n, a, v;
            is >> n;
            for (int k = 0; k < n && (is >> a >> v); k++)
               if (a >= 1 && a <= natoms)
                  (l[3] == 'C' ? charge : mass)[a - 1] = v;
         }
         else if (l.compare(0, 6, "M  STY") == 0)
         {
            int n, g;
            std::string t;
            is >> n;
            for (int k = 0; k < n && (is >> g >> t); k++)
               groupType[g] = t;
         }
         else if (l.compare(0, 6, "M  SAL") == 0)
         {
            int g, n, a;
            is >> g >> n;
            for (int k = 0; k < n && (is >> a); k++)
               groupAtoms[g].push_back(a - 1);
         }
         else if (l.compare(0, 6, "M  SMT") == 0)
         {
            int g;
            is >> g;
            std::string t;
            std::getline(is, t);
            t.erase(0, t.find_first_not_of(' '));
            groupText[g] = t;
         }
      }
      std::vector<bool> grouped(natoms, false);
      for (const auto& g : groupType)
         if (g.second == "SUP")
         {
            for (int a : groupAtoms[g.first])
               if (a >= 0 && a < natoms)
                  grouped[a] = true;
            out[groupText[g.first]]++;
         }
      for (int i = 0; i < natoms; i++)
      {
         if (grouped[i])
            continue;
         std::string extra;
         if (charge[i] != 0)
            extra += " CHG=" + std::to_string(charge[i]);
         if (mass[i] > 0)
            extra += " MASS=" + std::to_string(mass[i]);
         if (sym[i] != "C" || !extra.empty())
            out[sym[i] + extra]++;
      }
      return true;
   }

   // --- the recognition -------------------------------------------------

   // Label texts found in the picture by the whole recognition of the given
   // profile (configuration 0, one core); throws what it throws.  verbose:
   // print every label with its symbols.
   void readLabels(const fs::path& picture, Profile profile, TextCounts& out, bool verbose = false,
                   DebugSink* debug = nullptr)
   {
      RecognitionParams params;
      params.profile = profile;
      Image image;
      ImageFiles::loadImageFromFile(image, picture.string().c_str());
      Log log;
      log.setPrinter(nullptr);
      std::unique_ptr<RecognitionResult> r = recognize(image, params, log, debug);
      if (verbose)
         printf("capital height %d, bond length %.1f, scale %.2f, %d symbols, %zu labels\n",
                r->measured.capitalHeight, r->measured.bondLength, r->measured.scale, r->measured.symbols,
                r->molecule.getLabels().size());
      for (const Label& l : r->molecule.getLabels())
      {
         out[labelText(l.superatom)]++;
         if (verbose)
         {
            printf("  label \"%s\" at (%d, %d) %dx%d, baseline %d, second %d, first line %d:",
                   labelText(l.superatom).c_str(), l.rect.x, l.rect.y, l.rect.width, l.rect.height, l.baseline,
                   l.secondBaseline, l.firstLineCount);
            for (const Segment* s : l.symbols)
               printf(" [%d,%d %dx%d]", s->getX(), s->getY(), s->getWidth(), s->getHeight());
            printf("\n");
         }
      }
   }

   struct Result
   {
      TextCounts ideal, found;
      bool ok = false;
      std::string error;
   };

   void printTable(const char* title, const std::map<std::string, std::pair<int, int> >& rows, int top)
   {
      std::vector<std::pair<std::string, std::pair<int, int> > > v(rows.begin(), rows.end());
      std::stable_sort(v.begin(), v.end(),
                       [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
      printf("\n%s\n", title);
      printf("  %-22s %8s %8s %8s\n", "text", "labels", "read", "rate");
      int total = 0, read = 0;
      for (const auto& r : v)
      {
         total += r.second.first;
         read += r.second.second;
      }
      for (int i = 0; i < (int)v.size() && i < top; i++)
         printf("  %-22s %8d %8d %7.1f%%\n", v[i].first.c_str(), v[i].second.first, v[i].second.second,
                100.0 * v[i].second.second / v[i].second.first);
      printf("  %-22s %8d %8d %7.1f%%\n", "(all)", total, read, total ? 100.0 * read / total : 0.0);
   }
}

namespace
{
   int usage(const char* program)
   {
      fprintf(stderr,
              "usage: %s SET_DIR [--every K] [--half even|odd] [--profile standard|classic] [--jobs J] [--top N]"
              " [--show-misses M] [--verbose NAME [--debug DIR]] [--per-picture FILE]\n",
              program);
      return 2;
   }
}

int main(int argc, char** argv)
{
   if (argc < 2 || argv[1][0] == '-')
      return usage(argv[0]);
   const fs::path set = argv[1];
   Profile profile = Profile::Standard;
   int every = 1, jobs = 3, top = 20, showMisses = 0, half = -1;
   const char* verboseName = nullptr;
   const char* perPicture = nullptr;
   const char* debugDir = nullptr;
   // Every option takes a value; a word it does not know is a mistake, not
   // something to skip.
   for (int i = 2; i < argc; i += 2)
   {
      if (i + 1 >= argc)
         return usage(argv[0]);
      const char* value = argv[i + 1];
      if (!strcmp(argv[i], "--every"))
         every = std::max(1, atoi(value));
      else if (!strcmp(argv[i], "--jobs"))
         jobs = std::max(1, atoi(value));
      else if (!strcmp(argv[i], "--top"))
         top = std::max(1, atoi(value));
      else if (!strcmp(argv[i], "--show-misses"))
         showMisses = std::max(0, atoi(value));
      else if (!strcmp(argv[i], "--per-picture"))
         perPicture = value;
      else if (!strcmp(argv[i], "--profile") && (!strcmp(value, "classic") || !strcmp(value, "standard")))
         profile = !strcmp(value, "classic") ? Profile::Classic : Profile::Standard;
      else if (!strcmp(argv[i], "--half") && (!strcmp(value, "even") || !strcmp(value, "odd")))
         half = !strcmp(value, "even") ? 0 : 1;
      else if (!strcmp(argv[i], "--verbose"))
         verboseName = value;
      else if (!strcmp(argv[i], "--debug"))
         debugDir = value;
      else
         return usage(argv[0]);
   }
   if (!fs::is_directory(set / "images"))
   {
      fprintf(stderr, "%s: %s has no images folder\n", argv[0], set.string().c_str());
      return 1;
   }
   if (verboseName != nullptr)
   {
      // One picture, with the labels it gave.
      TextCounts found;
      std::unique_ptr<DebugDirectory> debug;
      if (debugDir != nullptr)
      {
         fs::create_directories(debugDir);
         debug.reset(new DebugDirectory(debugDir));
      }
      readLabels(set / "images" / (std::string(verboseName) + ".png"), profile, found, true, debug.get());
      return 0;
   }
   const bool v3000 = fs::is_directory(set / "ideal");
   const fs::path truthDir = set / (v3000 ? "ideal" : "mol");
   std::vector<fs::path> pictures;
   for (const auto& e : fs::directory_iterator(set / "images"))
      if (e.path().extension() == ".png" && fs::exists(truthDir / (e.path().stem().string() + ".mol")))
         pictures.push_back(e.path());
   std::sort(pictures.begin(), pictures.end());
   std::vector<fs::path> chosen;
   // --half takes the even- or odd-numbered pictures by sorted name.
   for (size_t i = 0; i < pictures.size(); i += every)
      if (half < 0 || (int)(i % 2) == half)
         chosen.push_back(pictures[i]);

   std::vector<Result> results(chosen.size());
   std::atomic<size_t> next(0);
   const auto start = std::chrono::steady_clock::now();
   std::vector<std::thread> threads;
   for (int t = 0; t < jobs; t++)
      threads.emplace_back([&]()
      {
         for (size_t i; (i = next++) < chosen.size();)
         {
            Result& r = results[i];
            const fs::path mol = truthDir / (chosen[i].stem().string() + ".mol");
            if (!(v3000 ? idealTexts(mol, r.ideal) : supTexts(mol, r.ideal)))
            {
               r.error = "unreadable reference";
               continue;
            }
            try
            {
               readLabels(chosen[i], profile, r.found);
               if (!v3000)
                  r.found = splitUnmatchedGroups(r.found, r.ideal);
               r.ok = true;
            }
            catch (const std::exception& e)
            {
               r.error = e.what();
            }
         }
      });
   for (std::thread& t : threads)
      t.join();
   const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

   std::map<std::string, std::pair<int, int> > exact, equivalent;
   TextCounts extra;
   int failed = 0, pictureHits = 0, labelled = 0;
   FILE* perPictureOut = perPicture ? fopen(perPicture, "w") : nullptr;
   for (size_t i = 0; i < results.size(); i++)
   {
      const Result& r = results[i];
      if (!r.ok)
      {
         failed++;
         fprintf(stderr, "%s: %s\n", chosen[i].filename().string().c_str(), r.error.c_str());
      }
      TextCounts ideqv, foeqv, foexact;
      for (const auto& t : r.ideal)
         ideqv[equivalenceKey(t.first)] += t.second;
      for (const auto& t : r.found)
      {
         foeqv[equivalenceKey(t.first)] += t.second;
         foexact[exactKey(t.first)] += t.second;
      }
      TextCounts exactLeft = foexact;
      bool all = true;
      int pictureLabels = 0, pictureExact = 0;
      for (const auto& t : r.ideal)
      {
         auto f = exactLeft.find(exactKey(t.first));
         const int hit = f == exactLeft.end() ? 0 : std::min(f->second, t.second);
         if (hit > 0)
            f->second -= hit;
         pictureLabels += t.second;
         pictureExact += hit;
         exact[t.first].first += t.second;
         exact[t.first].second += hit;
         // Equivalent hits of this text: its share of the hits of its key.
         const std::string key = equivalenceKey(t.first);
         auto fe = foeqv.find(key);
         const int avail = fe == foeqv.end() ? 0 : fe->second;
         const int ehit = std::min(avail, t.second);
         if (fe != foeqv.end())
            fe->second -= ehit;
         equivalent[t.first].first += t.second;
         equivalent[t.first].second += ehit;
         all = all && ehit == t.second;
      }
      for (const auto& t : r.found)
      {
         auto id = r.ideal.find(t.first);
         const int surplus = t.second - (id == r.ideal.end() ? 0 : id->second);
         if (surplus > 0)
            extra[t.first] += surplus;
      }
      if (perPictureOut)
         fprintf(perPictureOut, "%s %d %d\n", chosen[i].stem().string().c_str(), pictureLabels, pictureExact);
      if (!r.ideal.empty())
      {
         labelled++;
         pictureHits += all;
      }
      if (!all && showMisses > 0)
      {
         showMisses--;
         printf("%s\n  reference:", chosen[i].filename().string().c_str());
         for (const auto& t : r.ideal)
            printf(" %s x%d,", t.first.c_str(), t.second);
         printf("\n  found:    ");
         for (const auto& t : r.found)
            printf(" %s x%d,", t.first.c_str(), t.second);
         printf("\n");
      }
   }

   if (perPictureOut)
      fclose(perPictureOut);
   printf("label_bench over %s (%s profile%s): %zu pictures (every %d), %d failed, %.1f s with %d threads\n",
          set.filename().string().c_str(), profile == Profile::Classic ? "classic" : "standard",
          half < 0 ? "" : half == 0 ? ", even half" : ", odd half", chosen.size(), every, failed, seconds, jobs);
   printTable("Exact label text (reference text found among the picture's labels):", exact, top);
   printTable("Heavy-atom equivalent (same non-H atoms and charge, any order):", equivalent, top);
   printf("\nPictures whose every reference label was found (equivalent): %d of %d\n", pictureHits, labelled);

   std::vector<std::pair<std::string, int> > ex(extra.begin(), extra.end());
   std::stable_sort(ex.begin(), ex.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
   printf("\nMost frequent texts found beyond the reference (misreadings and non-labels):\n");
   for (int i = 0; i < (int)ex.size() && i < top; i++)
      printf("  %-22s %8d\n", ex[i].first.c_str(), ex[i].second);
   return 0;
}
