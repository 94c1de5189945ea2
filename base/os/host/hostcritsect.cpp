// Critical sections of the native build: recursive POSIX mutexes placed in
// the caller's storage.
#include "base/os/oscritsect.h"

#include <pthread.h>

#include <new>

#include "base/os/oserr.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(CCritSect::m_storage));
static_assert(alignof(pthread_mutex_t) <= 8);

namespace {

pthread_mutex_t* Mutex(CCritSect* section) {
    return reinterpret_cast<pthread_mutex_t*>(section->m_storage);
}

// The sections this thread holds and how often it entered each. Plain
// arrays: they must outlive every static destructor that still takes a lock.
constexpr unsigned MAX_HELD = 32;
struct Held {
    const pthread_mutex_t* mutex;
    unsigned depth;
};
thread_local Held t_held[MAX_HELD];
thread_local unsigned t_heldCount;

Held* FindHeld(const pthread_mutex_t* mutex) {
    for (unsigned i = 0; i < t_heldCount; ++i) {
        if (t_held[i].mutex == mutex)
            return &t_held[i];
    }
    return nullptr;
}

}  // namespace

void CritSectInit(CCritSect* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(new (section->m_storage) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
    ASSERT(result == 0);
}

// The native build's mutexes need no spin count.
void CritSectInitSpin(CCritSect* section, uint32_t) {
    CritSectInit(section);
}

void CritSectDelete(CCritSect* section) {
    pthread_mutex_destroy(Mutex(section));
}

void CritSectEnter(CCritSect* section) {
    pthread_mutex_lock(Mutex(section));
    if (Held* held = FindHeld(Mutex(section))) {
        ++held->depth;
        return;
    }
    ASSERT(t_heldCount < MAX_HELD);
    t_held[t_heldCount++] = {Mutex(section), 1};
}

void CritSectLeave(CCritSect* section) {
    if (Held* held = FindHeld(Mutex(section))) {
        if (!--held->depth)
            *held = t_held[--t_heldCount];
    }
    pthread_mutex_unlock(Mutex(section));
}

bool CritSectIsHeld(CCritSect* section) {
    return FindHeld(Mutex(section)) != nullptr;
}
