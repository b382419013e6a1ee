/*
 * FuzzSession.h — one silent session per fuzzing process, and the checks
 * every target makes after each call of the C interface.
 */
#ifndef ZELKA_FUZZ_SESSION_H
#define ZELKA_FUZZ_SESSION_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelka.h"

namespace zelka_fuzz
{
   // Makes a session current on the calling thread once; the log stays
   // quiet so that the fuzzer's own output is readable.
   inline void ensureSession()
   {
      static bool ready = false;
      if (ready)
         return;
      zelkaSetSessionId(zelkaAllocSessionId());
      zelkaDisableLog();
      ready = true;
   }

   // A failed call must leave a readable, non-empty last-error text.
   inline void checkFailure(int rc, const char* call)
   {
      if (rc == 1)
         return;
      const char* text = zelkaGetLastError();
      if (rc != 0 || text == nullptr || text[0] == 0 || strcmp(text, "No error") == 0)
      {
         fprintf(stderr, "%s returned %d with last error \"%s\"\n", call, rc, text ? text : "(null)");
         abort();
      }
   }

   // Recognizes the loaded picture and fetches the molfile; a successful
   // save must give the text it promises.
   inline void recognizeAndSave()
   {
      int rc = zelkaRecognize();
      checkFailure(rc, "zelkaRecognize");
      if (rc != 1)
         return;
      char* text = nullptr;
      int length = 0;
      rc = zelkaSaveMolToBuffer(&text, &length);
      checkFailure(rc, "zelkaSaveMolToBuffer");
      if (rc != 1)
         return;
      if (text == nullptr || length < 1 || strlen(text) + 1 != (size_t)length ||
          strstr(text, "M  END") == nullptr)
      {
         fprintf(stderr, "zelkaSaveMolToBuffer gave a malformed buffer (length %d)\n", length);
         abort();
      }
      zelkaFreeBuffer(text);
   }
}

#endif
