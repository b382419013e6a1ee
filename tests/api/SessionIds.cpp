// Runs in a process of its own: ids are handed out process-wide.
#include <gtest/gtest.h>

#include "api/SessionManager.h"

using namespace zelka;

TEST(SessionIds, HandedOutAndReusedInOrder)
{
   SessionManager* m = SessionManager::getInstance();
   EXPECT_EQ(m->allocSID(), 0u);
   EXPECT_EQ(m->allocSID(), 1u);
   EXPECT_EQ(m->allocSID(), 2u);
   m->releaseSID(1);
   m->releaseSID(0);
   EXPECT_EQ(m->allocSID(), 1u);
   EXPECT_EQ(m->allocSID(), 0u);
   EXPECT_EQ(m->allocSID(), 3u);

   // An id registered by setSID on its own is skipped by the counter.
   m->setSID(5);
   EXPECT_EQ(m->allocSID(), 4u);
   EXPECT_EQ(m->allocSID(), 6u);
   m->releaseSID(5);
   EXPECT_EQ(m->allocSID(), 5u);
   EXPECT_EQ(m->allocSID(), 7u);
}
