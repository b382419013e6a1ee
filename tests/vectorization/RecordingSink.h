/*
 * RecordingSink.h — a debug sink that keeps a copy of every picture it is
 * shown, in the order shown, for the tests to look at.
 */
#ifndef ZELKA_TESTS_RECORDING_SINK_H
#define ZELKA_TESTS_RECORDING_SINK_H

#include <memory>
#include <string>
#include <vector>

#include "image/DebugSink.h"
#include "image/Image.h"

namespace zelka_test
{
   class RecordingSink : public zelka::DebugSink
   {
   public:
      void picture(const char* name, const zelka::Image& image) override
      {
         names.push_back(name);
         pictures.emplace_back(new zelka::Image());
         pictures.back()->copy(image);
      }

      // The copy of the last picture shown under `name` (null for none).
      const zelka::Image* last(const std::string& name) const
      {
         for (size_t i = names.size(); i-- > 0;)
            if (names[i] == name)
               return pictures[i].get();
         return nullptr;
      }

      std::vector<std::string> names;
      std::vector<std::unique_ptr<zelka::Image> > pictures;
   };
}

#endif
