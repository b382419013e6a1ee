/*
 * HostSessionFixture.h — a session of its own for each test of the C
 * interface, allocated, made current and with its log silenced the way a
 * host would, and released at the end.
 */
#ifndef ZELKA_TESTS_HOST_SESSION_FIXTURE_H
#define ZELKA_TESTS_HOST_SESSION_FIXTURE_H

#include <cstdint>

#include <gtest/gtest.h>

#include "zelka.h"

namespace zelka_test
{
   class HostSessionTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         _id = zelkaAllocSessionId();
         zelkaSetSessionId(_id);
         zelkaDisableLog();
      }

      void TearDown() override { zelkaReleaseSessionId(_id); }

      // The session's id; a test that releases it early allocates another
      // here so that TearDown releases that one.
      std::uint64_t _id = 0;
   };
}

#endif
