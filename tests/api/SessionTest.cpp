/*
 * Checks that the current session belongs to a thread: setSID picks it, and getSettings and getLog
 * then reach that session's data. Most cases run in a thread of their own, so they start without a
 * session and leave none behind in the test runner's thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/Exception.h"
#include "core/Log.h"
#include "api/RecognitionSettings.h"
#include "api/Session.h"
#include "api/SessionManager.h"

using namespace zelka;

TEST(Session, AccessorsNeedACurrentSession)
{
   std::thread([] {
      EXPECT_THROW(getSettings(), LogicException);
      try { getLog(); FAIL(); }
      catch (const LogicException& e) { EXPECT_STREQ(e.what(), "LogicException: Using getLog() without started session"); }
   }).join();
}

// The threads run one after the other, so a leak would show: had b shared a's settings, seenB
// would be 1, not the default 0. A session outlives the thread that used it, hence the later
// release.
TEST(Session, ThreadsSeeTheirOwnSettings)
{
   SessionManager* m = SessionManager::getInstance();
   uint64_t a = m->allocSID(), b = m->allocSID();
   int seenA = -1, seenB = -1;
   std::thread ta([&] { m->setSID(a); getSettings().initConfig(1); seenA = getSettings()["CfgNumber"].intValue; });
   ta.join();
   std::thread tb([&] { m->setSID(b); seenB = getSettings()["CfgNumber"].intValue; });
   tb.join();
   EXPECT_EQ(seenA, 1);
   EXPECT_EQ(seenB, 0);
   std::thread([&] { m->setSID(a); m->releaseSID(a); }).join();
   std::thread([&] { m->setSID(b); m->releaseSID(b); }).join();
}

TEST(Session, SettingTwiceKeepsTheSessionAndReleaseClearsIt)
{
   std::thread([] {
      SessionManager* m = SessionManager::getInstance();
      uint64_t id = m->allocSID();
      m->setSID(id);
      getSettings().set<int>("CapitalHeight", 17);
      // Choosing the current id again must not rebuild its settings, or the 17 would be lost.
      m->setSID(id);
      EXPECT_EQ(getSettings()["CapitalHeight"].intValue, 17);
      EXPECT_EQ(m->getSID(), id);
      m->releaseSID(id);
      EXPECT_THROW(getLog(), LogicException);
   }).join();
}

TEST(Session, ReleasingAnUnallocatedIdOnlyWarns)
{
   testing::internal::CaptureStderr();
   SessionManager::getInstance()->releaseSID(4242424242ull);
   EXPECT_EQ(testing::internal::GetCapturedStderr(), "Trying to release unallocated session 4242424242\n");
}

TEST(Session, GetSidWithoutSessionAllocatesOne)
{
   std::thread([] {
      SessionManager* m = SessionManager::getInstance();
      uint64_t id = m->getSID();
      EXPECT_NO_THROW(getSettings());
      // The id allocated by the first call has become current, so asking again allocates nothing.
      EXPECT_EQ(m->getSID(), id);
      m->releaseSID(id);
   }).join();
}
