/*
 * Scanner.cpp — token readers and the two scanner implementations.
 */
#include "io/Scanner.h"
#include "io/FormatName.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Exception.h"

namespace zelka
{
   namespace
   {
      // lookNext() gives signed values; the ctype functions want unsigned.
      bool isDigit(int c) { return c >= '0' && c <= '9'; }
      // Negative values, meaning the end mark -1 and bytes from 0x80 up, are never spaces,
      // whatever the locale says.
      bool isSpace(int c) { return c >= 0 && isspace((unsigned char)c); }
   }

   unsigned char Scanner::readByte()
   {
      unsigned char c;
      read(1, &c);
      return c;
   }

   // Takes everything from the current position to the end. An unlimited buffer has length -1, so
   // n is negative there and the result is empty.
   void Scanner::readAll(std::string& out)
   {
      int n = length() - tell();
      out.clear();
      if (n <= 0)
         return;
      out.resize(n);
      read(n, &out[0]);
   }

   char Scanner::readChar()
   {
      char c;
      read(1, &c);
      return c;
   }

   void Scanner::readCharsFix(int n, char* buffer)
   {
      read(n, buffer);
   }

   // The binary readers copy bytes straight into the variable, so values are taken in the byte
   // order of the machine.
   unsigned short Scanner::readBinaryWord()
   {
      unsigned short v;
      read(sizeof(v), &v);
      return v;
   }

   unsigned int Scanner::readBinaryDword()
   {
      unsigned int v;
      read(sizeof(v), &v);
      return v;
   }

   int Scanner::readBinaryInt()
   {
      int v;
      read(sizeof(v), &v);
      return v;
   }

   float Scanner::readBinaryFloat()
   {
      float v;
      read(sizeof(v), &v);
      return v;
   }

   // Values below 128 take one byte. Otherwise the low seven bits of the first byte are the high
   // part and a second byte follows: 0x81 0x05 gives (1 << 8) | 5 = 261. The largest value is
   // 32767.
   int Scanner::readPackedShort()
   {
      unsigned char b = readByte();
      if (b < 128)
         return b;
      return ((b - 128) << 8) | readByte();
   }

   // Returns true only if a line end was found; a last line without one is consumed but gives
   // false.
   bool Scanner::skipString()
   {
      if (isEOF())
         return false;
      int c;
      do
      {
         if (isEOF())
            return false;
         c = readByte();
      } while (c != '\n' && c != '\r');
      if (!isEOF())
      {
         int next = lookNext();
         // Two different end characters in a row make one line end, so "\r\n" is taken whole,
         // while "\n\n" is two ends and the second stays for the next call.
         if ((c == '\n' && next == '\r') || (c == '\r' && next == '\n'))
            readByte();
      }
      return true;
   }

   // True when nothing follows the first line end: "abc\n" is a single line, "abc\ndef" is not.
   // The position is put back afterwards.
   bool Scanner::isSingleLine(Scanner& s)
   {
      int pos = s.tell();
      s.skipString();
      bool result = s.isEOF();
      s.seek(pos, 0);
      return result;
   }

   void Scanner::skipSpace()
   {
      int c;
      while ((c = lookNext()) != -1 && isSpace(c))
         readByte();
   }

   int Scanner::readUnsigned()
   {
      int result = 0;
      bool any = false;
      while (!isEOF())
      {
         int c = readByte();
         if (!isDigit(c))
         {
            // The byte that ends the number is given back, so after "12," the next read sees the
            // comma.
            seek(-1, 1);
            break;
         }
         result = result * 10 + (c - '0');
         any = true;
      }
      if (!any)
         throw IOException("readUnsigned(): no digits");
      return result;
   }

   namespace
   {
      // Token bound: numbers in our text formats are short; a longer run of
      // digits is cut rather than overrunning the buffer.
      const int MAX_TOKEN = 64;

      // An empty token or a lone sign holds no number for sscanf and ends in the exception.
      int parsedInt(const char* buf)
      {
         int result;
         if (sscanf(buf, "%d", &result) < 1)
            throw IOException("readInt(): error parsing %s", buf);
         return result;
      }
   }

   // The first byte is consumed whatever it is, but kept only if it is a sign or digit, so " 12"
   // gives 12. The byte after the digits is only looked at and stays unread.
   int Scanner::readInt()
   {
      char buf[MAX_TOKEN + 1];
      int n = 0;
      int c = readByte();
      if (c == '+' || c == '-' || isDigit(c))
         buf[n++] = (char)c;
      while (lookNext() != -1 && isDigit(lookNext()))
      {
         c = readByte();
         if (n < MAX_TOKEN)
            buf[n++] = (char)c;
      }
      buf[n] = 0;
      return parsedInt(buf);
   }

   // Unlike readInt(), this consumes the byte that ends the number: after "12,34" yields 12, the
   // next read starts at the 3.
   int Scanner::readInt1()
   {
      char buf[MAX_TOKEN + 1];
      int n = 0;
      while (!isEOF())
      {
         int c = readByte();
         if (!(isDigit(c) || c == '+' || c == '-'))
            break;
         if (n < MAX_TOKEN)
            buf[n++] = (char)c;
      }
      buf[n] = 0;
      return parsedInt(buf);
   }

   // Leaves the parsing to tryReadDouble() and turns its failure into an exception that quotes the
   // offending token.
   double Scanner::readDouble()
   {
      double result;
      int start = tell();
      if (!tryReadDouble(result))
      {
         // Consume what tryReadDouble gave back, as the plain reader does.
         char buf[MAX_TOKEN + 1];
         int n = 0;
         seek(start, 0);
         while (!isEOF())
         {
            int c = readByte();
            if (!(isDigit(c) || c == '+' || c == '-' || c == '.'))
               break;
            if (n < MAX_TOKEN)
               buf[n++] = (char)c;
         }
         buf[n] = 0;
         throw IOException("readDouble(): error parsing %s", buf);
      }
      return result;
   }

   // On success the byte after the number is consumed too. Exponents are not part of a token:
   // "1e5" gives 1 and leaves the position at the 5. On failure the position returns to where it
   // was.
   bool Scanner::tryReadDouble(double& out)
   {
      int start = tell();
      char buf[MAX_TOKEN + 1];
      int n = 0;
      while (!isEOF())
      {
         int c = readByte();
         if (!(isDigit(c) || c == '+' || c == '-' || c == '.'))
            break;
         if (n < MAX_TOKEN)
            buf[n++] = (char)c;
      }
      buf[n] = 0;
      if (sscanf(buf, "%lf", &out) < 1)
      {
         seek(start, 0);
         return false;
      }
      return true;
   }

   // The line end, "\n", "\r" or "\r\n", is consumed but not stored. With `zero` set a zero byte
   // is appended and counts in out.size().
   void Scanner::readString(std::string& out, bool zero)
   {
      out.clear();
      while (!isEOF())
      {
         int c = readByte();
         if (c == '\n')
            break;
         if (c == '\r')
         {
            if (!isEOF() && lookNext() == '\n')
               readByte();
            break;
         }
         out.push_back((char)c);
      }
      if (zero)
         out.push_back(0);
   }

   // The delimiter stays unread, and a zero byte is always appended, so out.size() is one more
   // than the word's length.
   void Scanner::readWord(std::string& out, const char* delimiters)
   {
      out.clear();
      while (!isEOF())
      {
         int c = lookNext();
         // strchr also finds the terminator of `delimiters`, so with a given set a zero byte in
         // the data ends the word too.
         if (delimiters == nullptr ? isSpace(c) != 0 : strchr(delimiters, c) != nullptr)
            break;
         out.push_back((char)readByte());
      }
      out.push_back(0);
   }

   // FileScanner -----------------------------------------------------------

   FileScanner::FileScanner(const char* format, ...) : _file(nullptr), _length(0)
   {
      va_list args;
      va_start(args, format);
      const std::string path = formatName(format, args);
      va_end(args);
      const char* name = path.c_str();
      _file = fopen(name, "rb");
      if (_file == nullptr)
         throw FileNotFoundException("can't open file %s", name);
      // A directory opens on Linux but cannot be read; treat it as unreadable.
      if (fseek(_file, 0, SEEK_END) != 0)
      {
         // The destructor does not run for a constructor that throws, so the file must be closed
         // here.
         fclose(_file);
         _file = nullptr;
         throw FileNotFoundException("can't open file %s", name);
      }
      long len = ftell(_file);
      fseek(_file, 0, SEEK_SET);
      // Positions and lengths are int throughout, so a file longer than 0x7fffffff bytes is
      // refused.
      if (len < 0 || len > 0x7fffffffL)
      {
         fclose(_file);
         _file = nullptr;
         throw FileNotFoundException("can't open file %s", name);
      }
      _length = (int)len;
   }

   FileScanner::~FileScanner()
   {
      if (_file)
         fclose(_file);
   }

   void FileScanner::read(int length, void* buffer)
   {
      if (length < 0)
         throw IOException("FileScanner::read() error");
      if (length == 0)
         return;
      if (fread(buffer, 1, length, _file) != (size_t)length)
         throw IOException("FileScanner::read() error");
   }

   void FileScanner::skip(int n)
   {
      // fseek accepts positions past the end of a file, so the target is compared with the length
      // first; landing exactly on the end is allowed.
      long pos = ftell(_file) + n;
      if (pos > _length || fseek(_file, n, SEEK_CUR) != 0)
         throw IOException("skip() passes after end of file");
   }

   bool FileScanner::isEOF()
   {
      if (_file == nullptr)
         return true;
      // The position is compared because feof() turns true only after a read has already hit the
      // end.
      return ftell(_file) == _length;
   }

   int FileScanner::lookNext()
   {
      int c = fgetc(_file);
      if (c == EOF)
         return -1;
      ungetc(c, _file);
      // Sign extension makes byte 0xFF come back as -1, the same as the end; isEOF() tells them
      // apart.
      return (signed char)c;
   }

   void FileScanner::seek(int offset, int from)
   {
      fseek(_file, offset, from);
   }

   int FileScanner::length()
   {
      return _length;
   }

   int FileScanner::tell()
   {
      return (int)ftell(_file);
   }

   // BufferScanner ---------------------------------------------------------

   BufferScanner::BufferScanner(const char* data, int length)
   {
      _init(data, length);
   }

   BufferScanner::BufferScanner(const unsigned char* data, int length)
   {
      _init((const char*)data, length);
   }

   BufferScanner::BufferScanner(const char* text)
   {
      _init(text, text ? (int)strlen(text) : 0);
   }

   // The scanner points into the string's own storage, so the string must outlive it and stay
   // unchanged.
   BufferScanner::BufferScanner(const std::string& s)
   {
      _init(s.data(), (int)s.size());
   }

   // A length of -1 means an unlimited buffer: the end checks are skipped and the caller must know
   // where the data stops. The bytes are not copied. Null data is accepted with length 0.
   void BufferScanner::_init(const char* data, int length)
   {
      if (length < -1 || (length > 0 && data == nullptr))
         throw IOException("incorrect parameters in BufferScanner constructor");
      _data = data;
      _size = length;
      _offset = 0;
   }

   void BufferScanner::read(int length, void* buffer)
   {
      // Comparing with the remaining size avoids the overflow that _offset + length could run
      // into.
      if (length < 0 || (_size >= 0 && length > _size - _offset))
         throw IOException("BufferScanner::read() error");
      if (length == 0)
         return;
      memcpy(buffer, _data + _offset, length);
      _offset += length;
   }

   void BufferScanner::skip(int n)
   {
      _offset += n;
      if (_size >= 0 && _offset > _size)
         throw IOException("skip() passes after end of buffer");
   }

   bool BufferScanner::isEOF()
   {
      if (_size < 0)
         throw IOException("isEOF() called to unlimited buffer");
      // A skip() that threw leaves _offset beyond _size, which still counts as the end.
      return _offset >= _size;
   }

   int BufferScanner::lookNext()
   {
      if (_size >= 0 && _offset >= _size)
         return -1;
      return (signed char)_data[_offset];
   }

   void BufferScanner::seek(int offset, int from)
   {
      // Computed in 64 bits, so the sum cannot overflow before the range check.
      long long pos;
      if (from == 0)
         pos = offset;
      else if (from == 1)
         pos = (long long)_offset + offset;
      else
      {
         if (_size < 0)
            throw IOException("can not seek from end: buffer is unlimited");
         // Here the offset counts backwards from the end: in a buffer of 10 bytes, seek(4, 2) goes
         // to 6.
         pos = (long long)_size - offset;
      }
      // A position equal to _size is valid and means the end; an unlimited buffer is checked only
      // against negative positions.
      if (pos < 0 || (_size >= 0 && pos > _size))
         throw IOException("size = %d, offset = %d after seek()", _size, (int)pos);
      _offset = (int)pos;
   }

   int BufferScanner::length()
   {
      return _size;
   }

   int BufferScanner::tell()
   {
      return _offset;
   }

   unsigned char BufferScanner::readByte()
   {
      if (_size >= 0 && _offset >= _size)
         throw IOException("readByte(): end of buffer");
      return (unsigned char)_data[_offset++];
   }
}
