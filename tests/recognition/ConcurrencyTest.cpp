// Sessions on different threads must not disturb each other: many threads
// recognizing different drawings at once give exactly the molfiles one
// thread gives (the date line aside).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MolfileStamp.h"
#include "zelka.h"

namespace
{
   const char* const DRAWINGS[] = {"benzene", "biphenyl", "ethynylcyclohexane", "cyclohexane", "cyclohexene", "decalin",
                                   "isobutane", "methylcyclopentane", "naphthalene", "propene", "spiro"};
   const int COUNT = sizeof(DRAWINGS) / sizeof(DRAWINGS[0]);

   // On the calling thread's current session.
   std::string recognize(const std::string& name)
   {
      std::string path = std::string(ZELKA_TEST_DATA_DIR) + "/recognition/" + name + ".png";
      if (!zelkaLoadPngImageFromFile(path.c_str()) || !zelkaRecognize())
         return std::string("failed: ") + zelkaGetLastError();
      char* text = nullptr;
      int length = 0;
      if (!zelkaSaveMolToBuffer(&text, &length))
         return std::string("failed: ") + zelkaGetLastError();
      std::string s = zelka_test::withoutStamp(text);
      zelkaFreeBuffer(text);
      return s;
   }
}

TEST(Concurrency, ThreadsGiveTheSingleThreadedMolfiles)
{
   std::vector<std::string> expected(COUNT);
   std::thread([&] {
      uint64_t id = zelkaAllocSessionId();
      zelkaSetSessionId(id);
      zelkaDisableLog();
      for (int i = 0; i < COUNT; i++)
         expected[i] = recognize(DRAWINGS[i]);
      zelkaReleaseSessionId(id);
   }).join();
   for (int i = 0; i < COUNT; i++)
      ASSERT_EQ(expected[i].rfind("failed", 0), std::string::npos) << expected[i];

   const int THREADS = 8, ROUNDS = 6;
   std::atomic<int> mismatches(0);
   std::vector<std::string> firstMismatch(THREADS);
   std::vector<std::thread> threads;
   for (int t = 0; t < THREADS; t++)
      threads.emplace_back([&, t] {
         uint64_t id = zelkaAllocSessionId();
         zelkaSetSessionId(id);
         zelkaDisableLog();
         // Each thread walks the drawings from its own starting point, so
         // different drawings are in flight at the same moment.
         for (int r = 0; r < ROUNDS; r++)
            for (int k = 0; k < COUNT; k++)
            {
               int i = (k + t * 3) % COUNT;
               std::string got = recognize(DRAWINGS[i]);
               if (got != expected[i] && mismatches++ == 0)
                  firstMismatch[t] = std::string(DRAWINGS[i]) + ":\n" + got;
            }
         zelkaReleaseSessionId(id);
      });
   for (std::thread& th : threads)
      th.join();
   EXPECT_EQ(mismatches.load(), 0);
   for (const std::string& m : firstMismatch)
      if (!m.empty())
         ADD_FAILURE() << m;
}
