/*
 * DebugDirectory.h — a debug sink that writes each picture as a PNG file
 * into one folder (which must exist).
 */
#ifndef ZELKA_IO_DEBUG_DIRECTORY_H
#define ZELKA_IO_DEBUG_DIRECTORY_H

#include <string>

#include "image/DebugSink.h"

namespace zelka
{
   class DebugDirectory : public DebugSink
   {
   public:
      explicit DebugDirectory(const std::string& folder) : _folder(folder) {}
      // Writes FOLDER/NAME; a file that cannot be written throws the PNG
      // writer's exception, as a failed debug picture always has.
      void picture(const char* name, const Image& image) override;

   private:
      std::string _folder;
   };
}

#endif
