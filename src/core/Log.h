/*
 * Log.h — the per-session stage log.
 *
 * Lines are "[<seconds since reset>]   <message>" and, for timed lines, the
 * seconds since the newest open mark in parentheses; the timed line pops that
 * mark.  Lines are handed to the host's printer, one NUL-terminated string
 * ending in a line feed per call; a null printer silences the log but marks
 * keep working.
 */
#ifndef ZELKA_API_LOG_H
#define ZELKA_API_LOG_H

#include <deque>

namespace zelka
{
   class Log
   {
   public:
      typedef void (*Printer)(const char* text);

      Log();
      ~Log();

      void setPrinter(Printer printer) { _printer = printer; }
      static void stdout_printer(const char* text);

      void reset();
      void mark();
      void print(bool timed, const char* format, ...)
#if defined(__GNUC__)
         __attribute__((format(printf, 3, 4)))
#endif
         ;

   private:
      static unsigned long long _getTime();
      static double _toSeconds(unsigned long long us);

      std::deque<unsigned long long> _marks;
      Printer _printer;
      unsigned long long _startTime;
   };
}

#endif
