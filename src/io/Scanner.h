/*
 * Scanner.h — byte sources with text-token and small-number readers.
 *
 *   Scanner        abstract: positioned read / skip / seek primitives
 *   FileScanner    a file opened "rb", length measured at open
 *   BufferScanner  a memory block it does not own; length -1 = unlimited
 */
#ifndef ZELKA_IO_SCANNER_H
#define ZELKA_IO_SCANNER_H

#include <cstdio>
#include <string>

namespace zelka
{
   class Scanner
   {
   public:
      virtual ~Scanner() {}

      virtual void read(int length, void* buffer) = 0;
      virtual void skip(int n) = 0;
      virtual bool isEOF() = 0;
      // Next byte as a signed char value, or -1 at the end; not consumed.
      virtual int lookNext() = 0;
      virtual void seek(int offset, int from) = 0;
      virtual int length() = 0;
      virtual int tell() = 0;
      virtual unsigned char readByte();
      virtual void readAll(std::string& out);

      char readChar();
      void readCharsFix(int n, char* buffer);
      unsigned short readBinaryWord();
      unsigned int readBinaryDword();
      int readBinaryInt();
      float readBinaryFloat();
      int readPackedShort();

      bool skipString();
      static bool isSingleLine(Scanner& s);
      void skipSpace();
      int readUnsigned();
      int readInt();
      int readInt1();
      double readDouble();
      bool tryReadDouble(double& out);
      void readString(std::string& out, bool zero);
      void readWord(std::string& out, const char* delimiters);
   };

   class FileScanner : public Scanner
   {
   public:
      // FileNotFoundException "can't open file %s".
      explicit FileScanner(const char* format, ...);
      ~FileScanner() override;

      FileScanner(const FileScanner&) = delete;
      FileScanner& operator=(const FileScanner&) = delete;

      void read(int length, void* buffer) override;
      void skip(int n) override;
      bool isEOF() override;
      int lookNext() override;
      void seek(int offset, int from) override;
      int length() override;
      int tell() override;

   private:
      FILE* _file;
      int _length;
   };

   class BufferScanner : public Scanner
   {
   public:
      BufferScanner(const char* data, int length);
      BufferScanner(const unsigned char* data, int length);
      explicit BufferScanner(const char* text);
      explicit BufferScanner(const std::string& s);

      void read(int length, void* buffer) override;
      void skip(int n) override;
      bool isEOF() override;
      int lookNext() override;
      void seek(int offset, int from) override;
      int length() override;
      int tell() override;
      unsigned char readByte() override;

      const char* curptr() const { return _data + _offset; }

   private:
      void _init(const char* data, int length);

      const char* _data;
      int _size;
      int _offset;
   };
}

#endif
