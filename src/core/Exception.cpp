/*
 * Exception.cpp — constructors of the exception family.
 *
 * Each class has a default constructor ("<Name>Exception") and a printf-style
 * one ("<Name>Exception: <formatted text>").  Messages live inside the object
 * and are cut to 1023 characters.
 */
#include "core/Exception.h"

#include <cstdio>
#include <cstring>

namespace zelka
{
   Exception::Exception() : _name("")
   {
      _setDefaultMessage();
   }

   // The empty name makes the text start with plain "Exception: ".
   Exception::Exception(const char* format, ...) : _name("")
   {
      va_list args;
      va_start(args, format);
      _prepare(format, args);
      va_end(args);
   }

   // Keeps the pointer, not a copy, so the name must outlive the object; the classes below pass
   // string literals. The derived constructor's body writes the real message afterwards.
   Exception::Exception(NameTag, const char* name) : _name(name)
   {
      // Keeps what() a valid empty string until the derived body has formatted its text.
      _message[0] = 0;
   }

   Exception::~Exception() noexcept
   {
   }

   const char* Exception::what() const noexcept
   {
      return _message;
   }

   void Exception::_setDefaultMessage()
   {
      snprintf(_message, sizeof(_message), "%sException", _name);
   }

   void Exception::_prepare(const char* format, va_list args)
   {
      // The joined format is bounded too: a long caller format is cut rather
      // than overrunning the local buffer.
      char combined[1032];
      // The caller's format goes in as data for %s, so its conversions survive this step and args
      // is first read by the next one. With the name "Logic", "Invalid image size %d x %d" becomes
      // "LogicException: Invalid image size %d x %d".
      snprintf(combined, sizeof(combined), "%sException: %s", _name, format);
      vsnprintf(_message, sizeof(_message), combined, args);
   }

// Each constructor formats in its own body because va_start works only in the function that has
// the ellipsis. Name omits the suffix "Exception", which the formatting adds. It travels up
// through the NameTag constructors, so an InvalidNameException can be caught as a LogicException
// while its text still starts with "InvalidNameException".
#define ZELKA_DEFINE_EXCEPTION(Class, Base, Name)           \
   Class::Class() : Base(NameTag(), Name)                   \
   {                                                        \
      _setDefaultMessage();                                 \
   }                                                        \
   Class::Class(const char* format, ...) : Base(NameTag(), Name) \
   {                                                        \
      va_list args;                                         \
      va_start(args, format);                               \
      _prepare(format, args);                               \
      va_end(args);                                         \
   }

   ZELKA_DEFINE_EXCEPTION(LogicException, Exception, "Logic")
   ZELKA_DEFINE_EXCEPTION(InvalidNameException, LogicException, "InvalidName")
   ZELKA_DEFINE_EXCEPTION(IOException, Exception, "IO")
   ZELKA_DEFINE_EXCEPTION(FileNotFoundException, IOException, "FileNotFound")
   ZELKA_DEFINE_EXCEPTION(OCRException, Exception, "OCR")
   ZELKA_DEFINE_EXCEPTION(LabelException, OCRException, "Label")
   ZELKA_DEFINE_EXCEPTION(NoContourException, OCRException, "NoContour")
   ZELKA_DEFINE_EXCEPTION(NullPointerException, Exception, "NullPointer")
   ZELKA_DEFINE_EXCEPTION(NoResultException, Exception, "NoResult")
   ZELKA_DEFINE_EXCEPTION(OutOfBoundsException, Exception, "OutOfBounds")
   ZELKA_DEFINE_EXCEPTION(DivizionByZeroException, Exception, "DivizionByZero")
   ZELKA_DEFINE_EXCEPTION(OutOfMemoryException, Exception, "OutOfMemory")

#undef ZELKA_DEFINE_EXCEPTION
}
