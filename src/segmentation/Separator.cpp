/*
 * Separator.cpp — symbol and graphics separation.
 *
 * Characters of one drawing share a height, bonds do not.  The segments are
 * sorted by height and cut into runs of neighbours whose heights differ by at
 * most "SegmentVerEps"; each run is scored by how many of its members look
 * like characters (solid upright blocks, or boxes of letter proportions that
 * are not a straight slanted stroke) and how many like lines.  The best run
 * gives the cap height as the interquartile mean of its heights; among runs
 * nearly as symbol-rich, the one with the denser characters wins.
 *
 * Then every segment within "SymHeightErr" of the cap height is examined by
 * shape: wide ones must be dense and not slanted strokes, narrow ones must not
 * have a narrow twin beside them (a vertical double bond) and must not
 * continue a symbol vertically; the rest must not be a slanted stroke.
 * Everything else is graphics.
 */
#include "segmentation/Separator.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "image/ImageUtils.h"
#include "segmentation/Segmentator.h"

namespace zelka
{
   Separator::Separator(std::deque<Segment*>& segments, const Image& image)
      : _segments(segments), _image(image)
   {
      RecognitionSettings& settings = getSettings();
      // Equal heights keep their input order, so results do not depend on
      // the sort implementation.
      std::stable_sort(_segments.begin(), _segments.end(), _segmentsComparator);
      settings.set<int>("SegmentVerEps", 4);
      settings.set<int>("SymHeightErr", 6);
      settings.set<int>("DoubleBondDist", 20);
   }

   bool Separator::_segmentsComparator(const Segment* a, const Segment* b)
   {
      return a->getHeight() < b->getHeight();
   }

   int Separator::interquartileMean(const int* h, int n)
   {
      if (n <= 0)
         return -1;
      if (n == 1)
         return h[0];
      const int lo = n / 4;
      int hi = 3 * n / 4;
      if (n % 4 == 0)
         hi--;
      const double edgeWeight = 1.0 - 0.25 * (n % 4);
      double s = 0;
      for (int i = lo + 1; i < hi; i++)
         s += h[i];
      s += edgeWeight * (h[lo] + h[hi]);
      return (int)((double)((int)s * 2) / n);
   }

   int Separator::_estimateCapHeight()
   {
      const int eps = getSettings()["SegmentVerEps"].intValue;
      const int n = (int)_segments.size();
      std::vector<int> heights(n);
      for (int i = 0; i < n; i++)
         heights[i] = _segments[i]->getHeight();

      std::vector<Run> runs;
      for (int start = 0; start < n;)
      {
         int end = start + 1;
         while (end < n && heights[end] - heights[end - 1] <= eps)
            end++;
         runs.push_back(Run(start, end));
         start = end;
      }

      // Longest runs first; the earliest among equal lengths.
      std::vector<int> order(runs.size());
      for (size_t i = 0; i < order.size(); i++)
         order[i] = (int)i;
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
         return runs[a].second - runs[a].first > runs[b].second - runs[b].first;
      });

      struct Candidate
      {
         int run;
         double density;
      };
      std::vector<Counts> counts(runs.size(), Counts(0, 0));
      std::vector<Candidate> candidates;
      for (int r : order)
      {
         double density = 0;
         if (_checkSequence(runs[r], counts[r], density))
            candidates.push_back(Candidate{r, density});
      }
      if (candidates.empty())
         return -1;

      size_t choice = 0;
      for (size_t i = 1; i < candidates.size(); i++)
         if (counts[candidates[i].run].first > counts[candidates[choice].run].first)
            choice = i;
      const int maxSymbols = counts[candidates[choice].run].first;
      // Runs nearly as symbol-rich compete on the density of their symbols.
      for (size_t i = 0; i < candidates.size(); i++)
         if (std::abs(counts[candidates[i].run].first - maxSymbols) <= 1 &&
             candidates[i].density > candidates[choice].density)
            choice = i;

      const Run& run = runs[candidates[choice].run];
      return interquartileMean(heights.data() + run.first, run.second - run.first);
   }

   bool Separator::_checkSequence(Run& run, Counts& counts, double& density)
   {
      RecognitionSettings& settings = getSettings();
      const double minRatio = settings["MinSymRatio"].doubleValue;
      const double maxRatio = settings["MaxSymRatio"].doubleValue;

      if (run.second - run.first == 1 && _segments[run.first]->getDensity() < 0.3)
      {
         counts = Counts(0, 1);
         return false;
      }

      for (int i = run.first; i < run.second; i++)
      {
         Segment& s = *_segments[i];
         // Both tests are made; a segment may count twice.
         if (s.getDensity() > 0.9 && s.getHeight() > s.getWidth() && !_testDoubleBondV(s))
         {
            counts.first++;
            density += s.getDensity();
         }
         const double ratio = s.getRatio();
         if (ratio >= minRatio && ratio <= maxRatio)
         {
            if (ImageUtils::testSlashLine(s, nullptr, 1.0))
               counts.second++;
            else
            {
               counts.first++;
               density += s.getDensity();
            }
         }
      }

      if (counts.first == 0)
         return false;
      density /= counts.first;
      return true;
   }

   bool Separator::_testDoubleBondV(Segment& segment)
   {
      RecognitionSettings& settings = getSettings();
      const double minRatio = settings["MinSymRatio"].doubleValue;
      const int reach = settings["DoubleBondDist"].intValue;

      // The rows of the whole picture that the segment spans.
      const int w = _image.getWidth(), h = segment.getHeight();
      if (w <= 0 || h <= 0)
         return false;
      Image band(w, h);
      for (int y = 0; y < h; y++)
      {
         const int sy = segment.getY() + y;
         if (sy >= 0 && sy < _image.getHeight())
            std::copy(_image.data() + (long)sy * w, _image.data() + (long)(sy + 1) * w,
                      band.data() + (long)y * w);
      }

      // The segment's own box is whitened: only its neighbours remain.
      Segment blank;
      blank.emptyCopy(segment);
      blank.getX() = segment.getX();
      blank.getY() = 0;
      ImageUtils::putSegment(band, blank, false);

      std::vector<int> labels((size_t)w * h, 0);
      for (int i = 0; i < w * h; i++)
      {
         if (band[i] != 0 || labels[i] != 0)
            continue;
         Segment neighbour;
         neighbour.getX() = i % w;
         neighbour.getY() = i / w;
         Segmentator::_walkSegment(band, labels, &neighbour, 3, 0);
         if (neighbour.getRatio() <= minRatio && std::abs(neighbour.getX() - segment.getX()) < reach)
            return true;
      }
      return false;
   }

   bool Separator::_isSuspiciousSymbol(Segment* segment, std::deque<Segment*>& symbols, int capHeight)
   {
      const double half = capHeight * 0.5;
      const int top = segment->getY(), bottom = segment->getY() + segment->getHeight();
      for (const Segment* s : symbols)
      {
         const bool endsAbove = std::abs(s->getY() + s->getHeight() - top) <= half;
         const bool beginsBelow = std::abs(s->getY() - bottom) <= half;
         if ((endsAbove || beginsBelow) && std::abs(s->getX() - segment->getX()) < s->getWidth())
            return false;
      }
      return true;
   }

   void Separator::firstSeparation(std::deque<Segment*>& symbols, std::deque<Segment*>& graphics)
   {
      RecognitionSettings& settings = getSettings();
      const int capHeight = _estimateCapHeight();
      settings.set<int>("CapitalHeight", capHeight);

      if (capHeight == -1)
      {
         graphics.insert(graphics.end(), _segments.begin(), _segments.end());
      }
      else
      {
         const int err = settings["SymHeightErr"].intValue;
         const double minRatio = settings["MinSymRatio"].doubleValue;
         const double maxRatio = settings["MaxSymRatio"].doubleValue;
         const double suspDensity = settings["SuspSegDensity"].doubleValue;

         std::deque<Segment*> suspicious;
         for (Segment* s : _segments)
         {
            const int h = s->getHeight();
            if (h < capHeight - err || h > capHeight + err)
               graphics.push_back(s);
            else if (s->getRatio() > maxRatio)
            {
               if (!ImageUtils::testSlashLine(*s, nullptr, 1.0) && s->getDensity() >= suspDensity)
                  symbols.push_back(s);
               else
                  graphics.push_back(s);
            }
            else if (s->getRatio() < minRatio)
            {
               if (_testDoubleBondV(*s))
                  graphics.push_back(s);
               else
                  suspicious.push_back(s);
            }
            else if (!ImageUtils::testSlashLine(*s, nullptr, 1.3))
               symbols.push_back(s);
            else
               graphics.push_back(s);
         }

         // Accepted ones take part in the tests of the following ones.
         for (Segment* s : suspicious)
         {
            if (_isSuspiciousSymbol(s, symbols, capHeight))
               symbols.push_back(s);
            else
               graphics.push_back(s);
         }
      }

      std::stable_sort(symbols.begin(), symbols.end(), _segmentsComparator);
   }
}
