/*
 * SessionManager.h — the process-wide table of numbered sessions.
 *
 * Ids are unsigned 64-bit numbers handed out 0, 1, 2, ...; released ids are
 * reused first-in first-out before the counter advances, and an id that
 * setSID registered on its own is skipped by the counter.  One mutex guards
 * the table; everything else about a session is used by one thread at a time
 * and takes no lock.
 */
#ifndef ZELKA_API_SESSION_MANAGER_H
#define ZELKA_API_SESSION_MANAGER_H

#include <cstdint>
#include <deque>
#include <map>
#include <pthread.h>

#include "core/Log.h"
#include "api/RecognitionSettings.h"

namespace zelka
{
   struct SessionState;

   // Static helpers around POSIX thread-specific keys.
   class TLS
   {
   public:
      typedef unsigned long Slot;
      // OutOfMemoryException "Cannot create TLS key".
      static void createSlot(Slot& slot, void (*destructor)(void*) = nullptr);
      // Exception "Cannot delete TLS key".
      static void deleteSlot(Slot& slot);
      static void* getData(Slot& slot);
      // OutOfMemoryException "Cannot set data to TLS".
      static void setData(Slot& slot, void* value);
   };

   class Lock
   {
   public:
      Lock();
      ~Lock();
      Lock(const Lock&) = delete;
      Lock& operator=(const Lock&) = delete;
      void lock();
      void unlock();

   private:
      pthread_mutex_t _mutex;
   };

   struct ZelkaSession
   {
      RecognitionSettings settings;
      Log log;
      // Owned; the C interface creates it and destroys it before release.
      SessionState* state = nullptr;

      ZelkaSession();
      ~ZelkaSession();
   };

   class SessionManager
   {
   public:
      static SessionManager* getInstance();

      uint64_t allocSID();
      void setSID(uint64_t id);
      uint64_t getSID();
      void releaseSID(uint64_t id);

      // The calling thread's current session, or null.
      static ZelkaSession* current();
      // The session registered under id, or null (not allocated, or never
      // made current).
      ZelkaSession* find(uint64_t id);

      ~SessionManager();

   private:
      SessionManager();
      uint64_t _allocLocked();
      void _setLocked(uint64_t id);

      uint64_t _nextSid;
      std::deque<uint64_t> _freeSids;
      std::map<uint64_t, ZelkaSession*> _sessions;

      friend struct SessionStatics;
   };
}

#endif
