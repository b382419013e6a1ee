/*
 * Constants.h — numeric constants shared by every layer.
 */
#ifndef ZELKA_CORE_CONSTANTS_H
#define ZELKA_CORE_CONSTANTS_H

namespace zelka
{
   // Spelt once here: M_PI is POSIX, not standard C++, and the copies each
   // file kept could drift apart.
   constexpr double PI = 3.14159265358979323846;
}

#endif
