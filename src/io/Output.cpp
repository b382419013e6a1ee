/*
 * Output.cpp — the output stream implementations.
 */
#include "io/Output.h"
#include "io/FormatName.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Exception.h"

namespace zelka
{
   // Formats in two passes: first into a 256-byte stack buffer, then, when the result doesn't fit,
   // into a string sized from the first pass. A name of 255 characters still fits the buffer; one
   // of 256 takes the second pass. A formatting error gives an empty string.
   std::string formatName(const char* format, va_list args)
   {
      va_list copy;
      // The first vsnprintf uses up the list it is given, so it gets a copy and args stays unread
      // for the second pass.
      va_copy(copy, args);
      char small[256];
      const int n = vsnprintf(small, sizeof(small), format, copy);
      va_end(copy);
      if (n < 0)
         return std::string();
      if (n < (int)sizeof(small))
         return std::string(small, (size_t)n);
      // The extra byte holds the terminator vsnprintf writes; the resize below drops it from the
      // name.
      std::string name((size_t)n + 1, '\0');
      vsnprintf(&name[0], name.size(), format, args);
      name.resize((size_t)n);
      return name;
   }

   void Output::writeString(const char* text)
   {
      write(text, (int)strlen(text));
   }

   void Output::writeString(const std::string& text)
   {
      // Up to the first zero byte, like the C-string form.
      writeString(text.c_str());
   }

   void Output::writeStringCR(const char* text)
   {
      writeString(text);
      writeCR();
   }

   // The terminator is sent as well: "ab" is written as three bytes.
   void Output::writeStringZ(const char* text)
   {
      write(text, (int)strlen(text) + 1);
   }

   void Output::printf(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      vprintf(format, args);
      va_end(args);
   }

   void Output::vprintf(const char* format, va_list args)
   {
      char buf[1024];
      int n = vsnprintf(buf, sizeof(buf), format, args);
      if (n < 0)
         return;
      // vsnprintf returns the length the whole text would have had, not what it stored, so a
      // result of 2000 must be cut to 1023 before it serves as a byte count.
      if (n > (int)sizeof(buf) - 1)
         n = sizeof(buf) - 1;
      write(buf, n);
   }

   FileOutput::FileOutput() : _file(nullptr)
   {
   }

   FileOutput::FileOutput(const char* format, ...) : _file(nullptr)
   {
      va_list args;
      va_start(args, format);
      const std::string path = formatName(format, args);
      va_end(args);
      const char* name = path.c_str();
      _file = fopen(name, "wb");
      if (_file == nullptr)
         throw FileNotFoundException("%s", name);
   }

   FileOutput::~FileOutput()
   {
      if (_file)
         fclose(_file);
   }

   void FileOutput::reopen(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      const std::string path = formatName(format, args);
      va_end(args);
      const char* name = path.c_str();
      if (_file)
         fclose(_file);
      // When this fails _file is null and the object counts as unopened: write(), seek() and
      // tell() throw LogicException until a reopen() succeeds.
      _file = fopen(name, "wb");
      if (_file == nullptr)
         throw FileNotFoundException("can't open file %s", name);
   }

   void FileOutput::write(const void* data, int length)
   {
      if (_file == nullptr)
         throw LogicException("FileOutput isn't opened");
      if (length <= 0)
         return;
      // The block goes out as one item, so a result of 1 means stdio took all of it; a failure of
      // the buffered rest can still surface in close().
      if (fwrite(data, length, 1, _file) != 1)
         throw IOException("file writing error");
   }

   void FileOutput::seek(int offset, int from)
   {
      if (_file == nullptr)
         throw LogicException("FileOutput isn't opened");
      fseek(_file, offset, from);
   }

   int FileOutput::tell()
   {
      if (_file == nullptr)
         throw LogicException("FileOutput isn't opened");
      return (int)ftell(_file);
   }

   void FileOutput::flush()
   {
      if (_file)
         fflush(_file);
   }

   void FileOutput::close()
   {
      if (_file == nullptr)
         return;
      FILE* f = _file;
      // Cleared before fclose, so that after the throw below neither the destructor nor a second
      // close() touches the released stream.
      _file = nullptr;
      if (fclose(f) != 0)
         throw IOException("file writing error");
   }

   // Only a reference is kept, so the target must outlive this object; its earlier content is
   // dropped.
   ArrayOutput::ArrayOutput(std::string& target) : _buf(target)
   {
      _buf.clear();
   }

   void ArrayOutput::write(const void* data, int length)
   {
      if (length <= 0)
         return;
      _buf.append((const char*)data, (size_t)length);
   }

   void ArrayOutput::seek(int, int)
   {
      throw Exception("no seek in Array Output");
   }

   int ArrayOutput::tell()
   {
      return (int)_buf.size();
   }

   StandardOutput::StandardOutput() : _count(0)
   {
   }

   void StandardOutput::write(const void* data, int length)
   {
      if (length <= 0)
         return;
      if (fwrite(data, length, 1, stdout) != 1)
         throw IOException("error writing in standard output");
      // Reached only after a complete write, so tell() leaves out blocks that failed.
      _count += length;
   }

   void StandardOutput::seek(int, int)
   {
      throw LogicException("no seek in standard output");
   }

   int StandardOutput::tell()
   {
      return _count;
   }
}
