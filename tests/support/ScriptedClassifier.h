/*
 * ScriptedClassifier.h — a glyph classifier whose answers a test writes.
 *
 *   ScriptedClassifier fake;
 *   fake.script[&segment] = {{'N', 0.9}, {'H', 0.1}};
 *
 * A segment without a script gets no answer, as a blank one would.
 */
#ifndef ZELKA_TESTS_SCRIPTED_CLASSIFIER_H
#define ZELKA_TESTS_SCRIPTED_CLASSIFIER_H

#include <map>
#include <vector>

#include "ocr/GlyphClassifier.h"

namespace zelka_test
{
   class ScriptedClassifier : public zelka::GlyphClassifier
   {
   public:
      std::vector<zelka::GlyphScore> classify(const zelka::Segment& segment) const override
      {
         auto it = script.find(&segment);
         return it == script.end() ? std::vector<zelka::GlyphScore>() : it->second;
      }
      std::map<const zelka::Segment*, std::vector<zelka::GlyphScore> > script;
   };
}

#endif
