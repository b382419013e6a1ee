/*
 * SessionState.h — what the C interface keeps per session: the host's
 * picture, the last result, the molfile text, the last error, host data,
 * the host's abbreviations.
 */
#ifndef ZELKA_API_SESSION_STATE_H
#define ZELKA_API_SESSION_STATE_H

#include <memory>
#include <string>
#include <vector>

#include "image/Image.h"
#include "chem/Abbreviations.h"
#include "chem/Molecule.h"
#include "api/ResultGeometry.h"
#include "recognition/Pages.h"
#include "recognition/Recognition.h"

namespace zelka
{
   struct SessionState
   {
      Image image;
      // Pictures in the file the picture came from (zelkaGetImagePageCount).
      int imagePages = 0;
      // The last recognition's result; an empty molecule before the first
      // and after a failed one.
      std::unique_ptr<RecognitionResult> result{new RecognitionResult()};
      // The result's geometry in the picture's pixels, made on first demand
      // after each recognition.
      std::unique_ptr<ResultGeometry> geometry;
      // Whether zelkaRecognize reads every drawing of the picture
      // (zelkaSetFindAllStructures).
      bool findAll = false;
      // Whether a recognition has succeeded since the last picture load
      // or failure: the structures below mean something only then.
      bool recognized = false;
      // The structures of the last recognition.  The selected one's result
      // lives in `result` (its slot here is empty) so that every function
      // of the result acts on it.
      std::vector<PageStructure> structures;
      int selected = 0;
      std::string molfileText;
      std::string errorText = "No error";
      void* hostData = nullptr;
      // The host's abbreviations, consulted before the built-in table
      // whenever a molfile is written.
      AbbreviationDictionary abbreviations;
   };
}

#endif
