/*
 * Exception.h — the library's one exception family.
 *
 * Every failure inside zelka is an object of a class derived from `Exception`.
 * The object carries its message ready-formatted in a fixed buffer, so that
 * building one never allocates and the C boundary can hand the text to the
 * host without knowing the class.  The text always starts with the class's
 * short name: "LogicException: Invalid config number".
 *
 * Formatting: the short name and the caller's format are first joined as text
 * by "%sException: %s", then the joined format is expanded once with the
 * caller's arguments, bounded to 1023 characters.  A '%' in the caller's
 * format is therefore a conversion of that second step.
 */
#ifndef ZELKA_API_EXCEPTION_H
#define ZELKA_API_EXCEPTION_H

#include <cstdarg>
#include <exception>

namespace zelka
{
   class Exception : public std::exception
   {
   public:
      Exception();
      explicit Exception(const char* format, ...);
      virtual ~Exception() noexcept;

      const char* what() const noexcept override;

   protected:
      // Used by derived constructors: the base's default construction has
      // already run; the derived class stores its own name and formats.
      struct NameTag {};
      Exception(NameTag, const char* name);
      void _setDefaultMessage();
      void _prepare(const char* format, va_list args);

      char _message[1024];
      const char* _name;
   };

#define ZELKA_DECLARE_EXCEPTION(Class, Base)                \
   class Class : public Base                                \
   {                                                        \
   public:                                                  \
      Class();                                              \
      explicit Class(const char* format, ...);              \
   protected:                                               \
      Class(NameTag tag, const char* name) : Base(tag, name) {} \
   };

   ZELKA_DECLARE_EXCEPTION(LogicException, Exception)
   ZELKA_DECLARE_EXCEPTION(InvalidNameException, LogicException)
   ZELKA_DECLARE_EXCEPTION(IOException, Exception)
   ZELKA_DECLARE_EXCEPTION(FileNotFoundException, IOException)
   ZELKA_DECLARE_EXCEPTION(OCRException, Exception)
   ZELKA_DECLARE_EXCEPTION(LabelException, OCRException)
   ZELKA_DECLARE_EXCEPTION(NoContourException, OCRException)
   ZELKA_DECLARE_EXCEPTION(NullPointerException, Exception)
   ZELKA_DECLARE_EXCEPTION(NoResultException, Exception)
   ZELKA_DECLARE_EXCEPTION(OutOfBoundsException, Exception)
   ZELKA_DECLARE_EXCEPTION(DivizionByZeroException, Exception)
   ZELKA_DECLARE_EXCEPTION(OutOfMemoryException, Exception)

#undef ZELKA_DECLARE_EXCEPTION
}

#endif
