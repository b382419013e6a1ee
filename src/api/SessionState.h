/*
 * SessionState.h — what the C interface keeps per session: the host's
 * picture, the last result, the molfile text, the last error, host data.
 */
#ifndef ZELKA_API_SESSION_STATE_H
#define ZELKA_API_SESSION_STATE_H

#include <string>

#include "image/Image.h"
#include "chem/Molecule.h"

namespace zelka
{
   struct SessionState
   {
      Image image;
      Molecule molecule;
      std::string molfileText;
      std::string errorText = "No error";
      void* hostData = nullptr;
   };
}

#endif
