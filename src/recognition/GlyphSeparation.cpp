/*
 * GlyphSeparation.cpp — moving components the classifier is sure of.
 */
#include "recognition/GlyphSeparation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelka
{
   namespace
   {
      // Capitals whose shape no bond piece, zigzag or ring corner draws.
      const char* const DISTINCT_CAPITALS = "ABEFHKNPRS";

      // Whether s stands within `gap` pixels of one of the symbols, both
      // ways: a letter the size test lost is the neighbour of one it kept.
      bool besideASymbol(const Segment* s, const SegmentDeque& symbols, double gap)
      {
         for (const Segment* o : symbols)
         {
            const double dx = std::max(0, std::max(o->getX() - (s->getX() + s->getWidth()),
                                                   s->getX() - (o->getX() + o->getWidth())));
            const double dy = std::max(0, std::max(o->getY() - (s->getY() + s->getHeight()),
                                                   s->getY() - (o->getY() + o->getHeight())));
            if (dx <= gap && dy <= gap)
               return true;
         }
         return false;
      }

      GlyphScore verdict(const GlyphClassifier& classifier, const Segment& s)
      {
         const std::vector<GlyphScore> all = classifier.classify(s);
         return all.empty() ? GlyphScore{0, 0.0} : all[0];
      }
   }

   GlyphSeparationCounts separateByGlyphs(SegmentDeque& symbols, SegmentDeque& graphics, int capHeight,
                                          const GlyphClassifier& classifier, const GlyphSeparationParams& params)
   {
      GlyphSeparationCounts counts;
      if (capHeight <= 0)
      {
         std::vector<int> heights;
         for (const Segment* s : graphics)
         {
            if (s->getHeight() < params.fallbackMinHeight || s->getWidth() > 1.5 * s->getHeight() ||
                s->getWidth() * 4 < s->getHeight())
               continue;
            const GlyphScore v = verdict(classifier, *s);
            if (v.symbol != 0 && std::strchr(DISTINCT_CAPITALS, v.symbol) != nullptr && v.score >= params.fallbackScore)
               heights.push_back(s->getHeight());
         }
         if (heights.empty())
            return counts;
         std::sort(heights.begin(), heights.end());
         capHeight = heights[heights.size() / 2];
      }
      counts.capHeight = capHeight;
      const bool alone = symbols.empty();
      SegmentDeque keptSymbols, keptGraphics, toSymbols, toGraphics;
      for (Segment* s : graphics)
      {
         const bool sized = s->getHeight() >= params.minHeight * capHeight &&
                            s->getHeight() <= params.maxHeight * capHeight &&
                            s->getWidth() <= params.maxWidth * capHeight &&
                            (alone || besideASymbol(s, symbols, params.maxGap * capHeight));
         const GlyphScore v = sized ? verdict(classifier, *s) : GlyphScore{0, 0.0};
         if (sized && v.symbol != 0 && std::strchr(DISTINCT_CAPITALS, v.symbol) != nullptr &&
             v.score >= params.minScore)
            toSymbols.push_back(s);
         else
            keptGraphics.push_back(s);
      }
      for (Segment* s : symbols)
      {
         const GlyphScore v = verdict(classifier, *s);
         if (v.symbol != 0 && !glyph::isText(v.symbol) && v.score >= params.minScore)
            toGraphics.push_back(s);
         else
            keptSymbols.push_back(s);
      }
      counts.toSymbols = (int)toSymbols.size();
      counts.toGraphics = (int)toGraphics.size();
      keptSymbols.insert(keptSymbols.end(), toSymbols.begin(), toSymbols.end());
      keptGraphics.insert(keptGraphics.end(), toGraphics.begin(), toGraphics.end());
      symbols.swap(keptSymbols);
      graphics.swap(keptGraphics);
      return counts;
   }
}
