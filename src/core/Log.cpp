/*
 * Log.cpp — timed log lines.
 */
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/time.h>


namespace zelka
{
   namespace
   {
      // Each piece is cut at 1023 bytes, as the line's parts always were.
      void append(std::string& line, const char* format, ...)
      {
         char buf[1024];
         va_list args;
         va_start(args, format);
         int n = vsnprintf(buf, sizeof(buf), format, args);
         va_end(args);
         // vsnprintf returns the length the full text would have had, or a negative value on an
         // encoding error, which drops the piece. A 1500-character text gives n = 1500, although
         // buf holds 1023.
         if (n < 0)
            return;
         if (n > (int)sizeof(buf) - 1)
            n = sizeof(buf) - 1;
         line.append(buf, (size_t)n);
      }
   }

   Log::Log() : _printer(&Log::stdout_printer), _startTime(_getTime())
   {
   }

   Log::~Log()
   {
   }

   void Log::stdout_printer(const char* text)
   {
      fputs(text, stdout);
   }

   // Moves only the origin of the line times; open marks hold absolute times and stay valid.
   void Log::reset()
   {
      _startTime = _getTime();
   }

   void Log::mark()
   {
      _marks.push_back(_getTime());
   }

   void Log::print(bool timed, const char* format, ...)
   {
      // Read once before formatting, so both figures on the line refer to the same instant.
      unsigned long long now = _getTime();
      char message[1024];
      va_list args;
      va_start(args, format);
      vsnprintf(message, sizeof(message), format, args);
      va_end(args);

      std::string line;
      append(line, "[%lf]   %s", _toSeconds(now - _startTime), message);
      // Marks nest like a stack: the innermost stage closes first. An untimed line leaves them
      // alone, and a timed line without an open mark simply lacks the parentheses.
      if (timed && !_marks.empty())
      {
         unsigned long long m = _marks.back();
         _marks.pop_back();
         append(line, " (%lf)", _toSeconds(now - m));
      }
      line += '\n';
      if (_printer)
         _printer(line.c_str());
   }

   unsigned long long Log::_getTime()
   {
      timeval tv;
      gettimeofday(&tv, nullptr);
      return (unsigned long long)tv.tv_sec * 1000000ULL + (unsigned long long)tv.tv_usec;
   }

   double Log::_toSeconds(unsigned long long us)
   {
      return us / 1000000.0;
   }
}
