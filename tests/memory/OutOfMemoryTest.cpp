// Running out of memory at any point of a recognition is a failure like any
// other: zelkaRecognize returns 0 with "OutOfMemoryException", frees what
// it had made (the sanitizer build's leak check sees every byte), and the
// session recognizes the next time as if nothing had happened.
//
// This program replaces the global operator new with one that fails the
// N-th allocation of the calling thread, and walks N over every allocation
// one recognition of a small labelled drawing makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "HostSessionFixture.h"
#include "MolfileStamp.h"
#include "zelka.h"

namespace
{
   // Allocations left before one fails; negative: none fails.
   thread_local long t_countdown = -1;
   thread_local long t_allocations = 0;

   void* allocate(std::size_t n)
   {
      t_allocations++;
      if (t_countdown >= 0 && t_countdown-- == 0)
         throw std::bad_alloc();
      if (void* p = std::malloc(n ? n : 1))
         return p;
      throw std::bad_alloc();
   }
}

// Every form the library and the standard library may call, so that each
// allocation and its release meet in the same pair.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
   try
   {
      return allocate(n);
   }
   catch (const std::bad_alloc&)
   {
      return nullptr;
   }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace
{
   class OutOfMemory : public zelka_test::HostSessionTest
   {
   protected:
      void SetUp() override
      {
         HostSessionTest::SetUp();
         const std::string path = std::string(ZELKA_SOURCE_DIR) + "/examples/acetic-acid.png";
         ASSERT_EQ(zelkaLoadPngImageFromFile(path.c_str()), 1) << zelkaGetLastError();
      }

      static std::string molfile()
      {
         char* text = nullptr;
         int length = 0;
         if (!zelkaSaveMolToBuffer(&text, &length))
            return std::string("save failed: ") + zelkaGetLastError();
         std::string out(text);
         zelkaFreeBuffer(text);
         // A walk over every allocation outlasts a minute.
         return zelka_test::withoutStamp(out);
      }
   };
}

TEST_F(OutOfMemory, EveryAllocationOfARecognitionMayFail)
{
   ASSERT_EQ(zelkaRecognize(), 1) << zelkaGetLastError();
   const std::string expected = molfile();
   ASSERT_NE(expected.find("M  V30 COUNTS 4 3"), std::string::npos) << expected;

   t_allocations = 0;
   ASSERT_EQ(zelkaRecognize(), 1);
   const long total = t_allocations;
   ASSERT_GT(total, 100);

   long failures = 0;
   for (long k = 0; k < total; k++)
   {
      t_countdown = k;
      const int ok = zelkaRecognize();
      t_countdown = -1;
      if (ok)
         continue;  // the failed allocation was one whose loss is handled
      failures++;
      ASSERT_STREQ(zelkaGetLastError(), "OutOfMemoryException: not enough memory") << "allocation " << k;
      // Nothing half-made is left to save.
      ASSERT_NE(molfile().find("M  V30 COUNTS 0 0"), std::string::npos) << "allocation " << k;
      ASSERT_EQ(zelkaRecognize(), 1) << "allocation " << k << ": " << zelkaGetLastError();
      ASSERT_EQ(molfile(), expected) << "allocation " << k;
   }
   // Nearly every allocation is on the recognition's own path.
   EXPECT_GT(failures, total / 2);
   RecordProperty("allocations", (int)total);
   RecordProperty("failures", (int)failures);
}
