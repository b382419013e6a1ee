/*
 * Statistics.h — small robust averages over measured pixel sizes.
 */
#ifndef ZELKA_CORE_STATISTICS_H
#define ZELKA_CORE_STATISTICS_H

namespace zelka
{
   namespace statistics
   {
      // The middle half of n >= 2 whole numbers sorted ascending, summed:
      // the values strictly between the quartile positions count whole, the
      // two at the quartile positions by the share of them that lies inside
      // the middle half; the sum truncated.  The interquartile mean is twice
      // this over n (the callers round that quotient their own way).  Every
      // term is a quarter of a whole number, so the sum is exact.
      inline int interquartileSum(const int* v, int n)
      {
         const int lo = n / 4;
         int hi = 3 * n / 4;
         if (n % 4 == 0)
            hi--;
         const double edgeWeight = 1.0 - 0.25 * (n % 4);
         double s = edgeWeight * (v[lo] + v[hi]);
         for (int i = lo + 1; i < hi; i++)
            s += v[i];
         return (int)s;
      }
   }
}

#endif
