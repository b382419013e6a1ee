/*
 * SessionManager.cpp — sessions, the per-thread current session and the lock.
 *
 * Statics are created in this order when the library is loaded: the manager,
 * the lock, the thread slot holding each thread's current id, the thread
 * slot holding each thread's current ZelkaSession*.  They are destroyed in
 * the reverse order, so the manager's destructor can still use the slots.
 */
#include "api/SessionManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/Exception.h"
#include "api/Session.h"
#include "api/SessionState.h"

namespace zelka
{
   // TLS / Lock ------------------------------------------------------------

   void TLS::createSlot(Slot& slot, void (*destructor)(void*))
   {
      // The key is created in a local pthread_key_t and copied to the slot only on success, so a
      // failed call leaves the caller's slot as it was.
      pthread_key_t key;
      if (pthread_key_create(&key, destructor) != 0)
         throw OutOfMemoryException("Cannot create TLS key");
      slot = (Slot)key;
   }

   void TLS::deleteSlot(Slot& slot)
   {
      if (pthread_key_delete((pthread_key_t)slot) != 0)
         throw Exception("Cannot delete TLS key");
   }

   void* TLS::getData(Slot& slot)
   {
      return pthread_getspecific((pthread_key_t)slot);
   }

   void TLS::setData(Slot& slot, void* value)
   {
      // The value is stored for the calling thread only; other threads keep their own value under
      // the same key.
      if (pthread_setspecific((pthread_key_t)slot, value) != 0)
         throw OutOfMemoryException("Cannot set data to TLS");
   }

   Lock::Lock()
   {
      pthread_mutex_init(&_mutex, nullptr);
   }

   Lock::~Lock()
   {
      pthread_mutex_destroy(&_mutex);
   }

   void Lock::lock()
   {
      pthread_mutex_lock(&_mutex);
   }

   void Lock::unlock()
   {
      pthread_mutex_unlock(&_mutex);
   }

   namespace
   {
      // Holds the lock for a scope. The release sits in the destructor, so the table is also
      // unlocked when an allocation or TLS::setData throws halfway through a change.
      class LockGuard
      {
      public:
         explicit LockGuard(Lock& l) : _l(l) { _l.lock(); }
         ~LockGuard() { _l.unlock(); }
      private:
         Lock& _l;
      };

      // The per-thread id holder is freed when its thread ends, so threads
      // that come and go do not leak it.
      void freeIdHolder(void* p)
      {
         // POSIX calls this at thread exit only when the slot's value is not null, which is why
         // the slot is cleared once a holder has been deleted elsewhere.
         delete static_cast<uint64_t*>(p);
      }
   }

   // Process statics, in construction order.
   struct SessionStatics
   {
      SessionManager instance;
      Lock lock;
      TLS::Slot curSID;
      TLS::Slot gSession;

      // Only curSID gets a destructor. The gSession slot merely points at a session owned by the
      // manager's table, so a thread that ends must not delete it.
      SessionStatics()
      {
         TLS::createSlot(curSID, &freeIdHolder);
         TLS::createSlot(gSession);
      }

      // Runs before the members are destroyed, so the table is still usable. Sessions nobody
      // released are deleted here; ids that were allocated but never made current hold null, which
      // delete ignores.
      ~SessionStatics()
      {
         for (auto& kv : instance._sessions)
            delete kv.second;
         instance._sessions.clear();
         instance._freeSids.clear();
         // Deleting a key does not run its destructor, so the unloading thread's holder is freed
         // by hand, and the slot is then cleared so that freeIdHolder cannot free it again.
         uint64_t* holder = static_cast<uint64_t*>(TLS::getData(curSID));
         delete holder;
         pthread_setspecific((pthread_key_t)curSID, nullptr);
         pthread_setspecific((pthread_key_t)gSession, nullptr);
         pthread_key_delete((pthread_key_t)gSession);
         pthread_key_delete((pthread_key_t)curSID);
      }
   };

   namespace
   {
      SessionStatics& statics()
      {
         // Constructed on first use, which happens at load time through the
         // initializer below, and destroyed at unload.
         static SessionStatics s;
         return s;
      }

      struct LoadTimeInit
      {
         LoadTimeInit() { statics(); }
      } loadTimeInit;
   }

   // ZelkaSession ------------------------------------------------------------

   ZelkaSession::ZelkaSession()
   {
   }

   ZelkaSession::~ZelkaSession()
   {
      // The header only forward-declares SessionState; the include above supplies the full type
      // that delete needs to run its destructor. A null state is fine.
      delete state;
   }

   // SessionManager ------------------------------------------------------------

   SessionManager::SessionManager() : _nextSid(0)
   {
   }

   SessionManager::~SessionManager()
   {
   }

   SessionManager* SessionManager::getInstance()
   {
      return &statics().instance;
   }

   // The caller must hold the lock. With ids 0 and 1 allocated and 2 registered through setSID,
   // the counter stands at 2, steps over it, returns 3 and is left at 4.
   uint64_t SessionManager::_allocLocked()
   {
      uint64_t id;
      if (!_freeSids.empty())
      {
         id = _freeSids.front();
         _freeSids.pop_front();
      }
      else
      {
         while (_sessions.count(_nextSid))
            _nextSid++;
         id = _nextSid++;
      }
      // The null entry reserves the id; the session object itself is made by _setLocked when a
      // thread first selects it.
      _sessions.insert(std::make_pair(id, (ZelkaSession*)nullptr));
      return id;
   }

   uint64_t SessionManager::allocSID()
   {
      LockGuard guard(statics().lock);
      return _allocLocked();
   }

   // The caller must hold the lock. It is separate from setSID because getSID needs it with the
   // lock already taken, and the mutex must not be locked twice by one thread.
   void SessionManager::_setLocked(uint64_t id)
   {
      SessionStatics& s = statics();
      auto it = _sessions.find(id);
      if (it == _sessions.end())
         it = _sessions.insert(std::make_pair(id, (ZelkaSession*)nullptr)).first;

      // A thread allocates its holder once and overwrites it on later switches.
      uint64_t* holder = static_cast<uint64_t*>(TLS::getData(s.curSID));
      if (holder)
         *holder = id;
      else
      {
         holder = new uint64_t(id);
         try
         {
            TLS::setData(s.curSID, holder);
         }
         catch (...)
         {
            // The slot did not take the holder, so nothing else would ever free it.
            delete holder;
            throw;
         }
      }

      // Threads that select the same id share one session object, created by whichever comes
      // first.
      if (it->second == nullptr)
         it->second = new ZelkaSession();
      TLS::setData(s.gSession, it->second);
   }

   void SessionManager::setSID(uint64_t id)
   {
      LockGuard guard(statics().lock);
      _setLocked(id);
   }

   uint64_t SessionManager::getSID()
   {
      SessionStatics& s = statics();
      LockGuard guard(s.lock);
      uint64_t* holder = static_cast<uint64_t*>(TLS::getData(s.curSID));
      if (holder)
         return *holder;
      // First use on this thread: an id is allocated and made current under one hold of the lock,
      // so no other thread can act on the id in between.
      uint64_t id = _allocLocked();
      _setLocked(id);
      return id;
   }

   void SessionManager::releaseSID(uint64_t id)
   {
      SessionStatics& s = statics();
      LockGuard guard(s.lock);
      auto it = _sessions.find(id);
      if (it == _sessions.end())
      {
         // An unknown id is reported on stderr and otherwise ignored; the caller gets no
         // exception.
         fprintf(stderr, "Trying to release unallocated session %" PRIu64 "\n", id);
         return;
      }
      ZelkaSession* session = it->second;
      // Clearing the slot comes first: if it throws, the table and the session are still intact,
      // and afterwards current() on this thread gives null instead of a deleted session.
      TLS::setData(s.gSession, nullptr);
      delete session;
      _sessions.erase(it);
      _freeSids.push_back(id);
   }

   ZelkaSession* SessionManager::current()
   {
      // No lock is needed, since the slot belongs to the calling thread.
      return static_cast<ZelkaSession*>(TLS::getData(statics().gSession));
   }

   ZelkaSession* SessionManager::find(uint64_t id)
   {
      LockGuard guard(statics().lock);
      auto it = _sessions.find(id);
      return it == _sessions.end() ? nullptr : it->second;
   }

   // Accessors -------------------------------------------------------------

   RecognitionSettings& getSettings()
   {
      // A session is never started from here: the thread must have called setSID or getSID first.
      ZelkaSession* s = SessionManager::current();
      if (s == nullptr)
         throw LogicException("Using getSettings() without started session");
      return s->settings;
   }

   Log& getLog()
   {
      ZelkaSession* s = SessionManager::current();
      if (s == nullptr)
         throw LogicException("Using getLog() without started session");
      return s->log;
   }
}
