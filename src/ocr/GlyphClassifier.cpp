/*
 * GlyphClassifier.cpp — the shared choice among candidates and the
 * descriptor matcher behind the interface.
 */
#include "ocr/GlyphClassifier.h"

#include <algorithm>
#include <cstring>

namespace zelka
{
   // Turns a classifier's ranked answers into the decisions callers need. The virtual classify
   // supplies a list sorted best first, and ranked, scoreAmong and, through them, best and
   // strokeScore filter or sum it, so a new matcher has to supply only classify and keep that
   // order. DescriptorClassifier does so by measuring the segment against single font glyphs.
   bool tallAndThin(const Segment& segment, int capHeight)
   {
      // With capHeight 20, a segment 24 high passes the height test (at least 23) and may be 10
      // wide but not 11 (limit 10.8).
      return capHeight > 0 && segment.getHeight() >= 1.15 * capHeight &&
             segment.getWidth() <= 0.45 * segment.getHeight();
   }

   bool glyph::isText(char c)
   {
      return c != 0 && c != BOND && c != WEDGE && c != RING && c != NOISE;
   }

   double GlyphClassifier::scoreAmong(const Segment& segment, const char* symbols) const
   {
      // NUL is excluded first because strchr would match it to the terminator of `symbols`.
      double score = 0;
      for (const GlyphScore& g : classify(segment))
         if (g.symbol != 0 && std::strchr(symbols, g.symbol) != nullptr)
            score += g.score;
      return score;
   }

   double GlyphClassifier::strokeScore(const Segment& segment) const
   {
      return scoreAmong(segment, "lI1");
   }

   std::vector<GlyphScore> GlyphClassifier::ranked(const Segment& segment, const std::string& candidates,
                                                   size_t n) const
   {
      std::vector<GlyphScore> out;
      // The size test below runs only after a push, so n == 0 would never stop the loop.
      if (n == 0 || candidates.empty())
         return out;
      for (const GlyphScore& g : classify(segment))
      {
         if (candidates.find(g.symbol) == std::string::npos)
            continue;
         // A classifier may know one character by several shapes; the
         // first (best) one speaks for it.
         bool seen = false;
         for (const GlyphScore& o : out)
            seen = seen || o.symbol == g.symbol;
         if (seen)
            continue;
         out.push_back(g);
         if (out.size() == n)
            break;
      }
      return out;
   }

   char GlyphClassifier::best(const Segment& segment, const std::string& candidates, double* score) const
   {
      const std::vector<GlyphScore> top = ranked(segment, candidates, 1);
      if (score)
         *score = top.empty() ? 0.0 : top[0].score;
      return top.empty() ? 0 : top[0].symbol;
   }

   std::vector<GlyphScore> DescriptorClassifier::classify(const Segment& segment) const
   {
      std::vector<GlyphScore> out;
      if (segment.getWidth() <= 0 || segment.getHeight() <= 0)
         return out;
      // Glyph 62 is the plus sign and 63 the minus sign, stored under the
      // letters p and m.
      for (int i = 0; i < 64; i++)
      {
         double error = 0;
         // A one-glyph range yields that glyph's own distance; NUL means the font has no glyph at
         // i.
         char c = _font.findBest(&segment, i, i + 1, &error);
         if (c == 0)
            continue;
         // Without this, the plus sign would be confused with the letter p at index 41.
         if (i == 62)
            c = '+';
         else if (i == 63)
            c = '-';
         // Negated so that the smallest distance ranks highest.
         out.push_back(GlyphScore{c, -error});
      }
      std::stable_sort(out.begin(), out.end(),
                       [](const GlyphScore& a, const GlyphScore& b) { return a.score > b.score; });
      return out;
   }
}
