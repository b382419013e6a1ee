/*
 * Output.h — byte sinks.
 *
 *   Output          abstract: write / seek / tell plus text and binary helpers
 *   FileOutput      a file opened "wb"
 *   ArrayOutput     appends to a caller's std::string (never fails)
 *   StandardOutput  the process's standard output
 *
 * printf-style helpers cut each formatted piece to 1023 characters.
 */
#ifndef ZELKA_IO_OUTPUT_H
#define ZELKA_IO_OUTPUT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace zelka
{
   class Output
   {
   public:
      virtual ~Output() {}
      virtual void write(const void* data, int length) = 0;
      virtual void seek(int offset, int from) = 0;
      virtual int tell() = 0;

      void writeByte(unsigned char value) { write(&value, 1); }
      void writeChar(char value) { write(&value, 1); }
      void writeBinaryInt(int value) { write(&value, sizeof(value)); }
      void writeDouble(double value) { write(&value, sizeof(value)); }
      void writeCR() { writeByte(10); }
      void writeString(const char* text);
      void writeString(const std::string& text);
      void writeStringCR(const char* text);
      void writeStringZ(const char* text);
      void printf(const char* format, ...)
#if defined(__GNUC__)
         __attribute__((format(printf, 2, 3)))
#endif
         ;
      void vprintf(const char* format, va_list args);
      void skip(int n) { seek(n, 1); }
   };

   class FileOutput : public Output
   {
   public:
      FileOutput();
      // FileNotFoundException with the file name when it cannot be created.
      explicit FileOutput(const char* format, ...);
      ~FileOutput() override;

      FileOutput(const FileOutput&) = delete;
      FileOutput& operator=(const FileOutput&) = delete;

      void reopen(const char* format, ...);
      void write(const void* data, int length) override;
      void seek(int offset, int from) override;
      int tell() override;
      void flush();
      // Closes the file, reporting a failure of the final write-back as
      // IOException "file writing error" instead of losing it silently.
      void close();

   private:
      FILE* _file;
   };

   class ArrayOutput : public Output
   {
   public:
      explicit ArrayOutput(std::string& target);
      void write(const void* data, int length) override;
      void seek(int offset, int from) override;
      int tell() override;

   private:
      std::string& _buf;
   };

   class StandardOutput : public Output
   {
   public:
      StandardOutput();
      void write(const void* data, int length) override;
      void seek(int offset, int from) override;
      int tell() override;

   private:
      int _count;
   };
}

#endif
