/*
 * FormatName.h — file names from printf-style formats, shared by the file
 * streams.
 */
#ifndef ZELKA_IO_FORMAT_NAME_H
#define ZELKA_IO_FORMAT_NAME_H

#include <cstdarg>
#include <string>

namespace zelka
{
   // The formatted text, of any length: a file name cut to a fixed buffer
   // would open (or create) a different file.  Empty on a format error.
   std::string formatName(const char* format, va_list args);
}

#endif
