// Critical sections of the native build: recursive POSIX mutexes placed in
// the caller's storage.
#include "base/os/oscritsect.h"

#include <pthread.h>

#include <new>
#include <unordered_map>

#include "base/os/oserr.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(CCritSect::m_storage));
static_assert(alignof(pthread_mutex_t) <= 8);

namespace {

pthread_mutex_t* Mutex(CCritSect* section) {
    return reinterpret_cast<pthread_mutex_t*>(section->m_storage);
}

// How often this thread has entered each section it holds.
thread_local std::unordered_map<const pthread_mutex_t*, unsigned> t_depth;

}  // namespace

void CritSectInit(CCritSect* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(new (section->m_storage) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
    ASSERT(result == 0);
}

void CritSectDelete(CCritSect* section) {
    pthread_mutex_destroy(Mutex(section));
}

void CritSectEnter(CCritSect* section) {
    pthread_mutex_lock(Mutex(section));
    ++t_depth[Mutex(section)];
}

void CritSectLeave(CCritSect* section) {
    auto found = t_depth.find(Mutex(section));
    if (found != t_depth.end() && !--found->second)
        t_depth.erase(found);
    pthread_mutex_unlock(Mutex(section));
}

bool CritSectIsHeld(CCritSect* section) {
    const auto found = t_depth.find(Mutex(section));
    return found != t_depth.end() && found->second > 0;
}
