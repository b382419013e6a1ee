/*
 * FontSelection.cpp — picks the built-in font that fits a drawing's letters.
 *
 * Both candidate fonts measure every roughly upright symbol against their
 * capital letters; the font with the smaller total distance wins.  Wide
 * symbols (ratio above 1.15) are left out: they are mostly letter pairs or
 * bond fragments and would favour neither face reliably.
 */
#include "ocr/FontSelection.h"

namespace zelka
{
   namespace
   {
      const int SERIF_FONT = 2;
      const int ARIAL_FONT = 0;
      const double MAX_RATIO = 1.15;
      const int CAPITALS_END = 26;
   }

   boost::shared_ptr<Font> selectFont(const std::deque<Segment*>& symbols)
   {
      boost::shared_ptr<Font> serif(new Font(SERIF_FONT));
      boost::shared_ptr<Font> arial(new Font(ARIAL_FONT));
      double sumSerif = 0, sumArial = 0;
      for (const Segment* s : symbols)
      {
         if (s->getHeight() <= 0 || (double)s->getWidth() / s->getHeight() > MAX_RATIO)
            continue;
         double d = 0;
         serif->findBest(s, 0, CAPITALS_END, &d);
         sumSerif += d;
         arial->findBest(s, 0, CAPITALS_END, &d);
         sumArial += d;
      }
      return sumSerif > sumArial ? arial : serif;
   }
}
