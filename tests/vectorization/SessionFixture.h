/*
 * SessionFixture.h — a current session for the length of one test.
 *
 * The vectorizer reads "DebugSession" and writes log lines, so every test
 * that runs it needs a session on its thread.  Log lines are kept in
 * `logLines` instead of being printed.
 */
#ifndef ZELKA_TESTS_VECTORIZATION_SESSION_FIXTURE_H
#define ZELKA_TESTS_VECTORIZATION_SESSION_FIXTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "api/SessionManager.h"

namespace zelka_test
{
   inline std::vector<std::string>& logLines()
   {
      static std::vector<std::string> lines;
      return lines;
   }

   inline void keepLogLine(const char* text)
   {
      logLines().push_back(text);
   }

   class SessionTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         zelka::SessionManager* m = zelka::SessionManager::getInstance();
         _sid = m->allocSID();
         m->setSID(_sid);
         zelka::SessionManager::current()->log.setPrinter(keepLogLine);
         logLines().clear();
      }

      void TearDown() override
      {
         zelka::SessionManager::getInstance()->releaseSID(_sid);
      }

   private:
      uint64_t _sid = 0;
   };
}

#endif
