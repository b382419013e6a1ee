/*
 * SessionFixture.h — a session of its own, current on the test thread, for
 * the length of one test (tests of the stages, which read settings and
 * write log lines through the current session).
 *
 *   SessionTest          allocates the session, makes it current, releases
 *                        it at the end; settings() is its settings
 *   LogKeepingSessionTest  the same, with the log lines kept in logLines()
 *                        instead of printed
 *
 * Tests of the C interface use HostSessionFixture.h instead.
 */
#ifndef ZELKA_TESTS_SESSION_FIXTURE_H
#define ZELKA_TESTS_SESSION_FIXTURE_H

#include <cstdint>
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
      }

      void TearDown() override
      {
         zelka::SessionManager::getInstance()->releaseSID(_sid);
      }

      static zelka::RecognitionSettings& settings() { return zelka::getSettings(); }

      // The session's id; a test that releases it early allocates another
      // here so that TearDown releases that one.
      std::uint64_t _sid = 0;
   };

   class LogKeepingSessionTest : public SessionTest
   {
   protected:
      void SetUp() override
      {
         SessionTest::SetUp();
         zelka::SessionManager::current()->log.setPrinter(keepLogLine);
         logLines().clear();
      }
   };
}

#endif
