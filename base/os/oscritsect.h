// Critical sections: the locks of the base runtime and the platform layer.
//
// A section is caller-owned storage; CritSectInit prepares it and
// CritSectDelete releases it. Sections are recursive: the owning thread may
// enter again and must leave as often as it entered.
#pragma once

#include <cstdint>

// Opaque storage, large and aligned enough for the operating system's
// critical section on either architecture (checked where it is implemented).
struct CCritSect {
    alignas(8) unsigned char m_storage[48];
};

void CritSectInit(CCritSect* section);
// The same for a lock that two threads take often and hold briefly (a queue
// one thread posts to while another drains it): a thread that finds it held
// first retries up to spinCount times before it waits in the kernel, which
// would cost both threads far more than the short locked section.
void CritSectInitSpin(CCritSect* section, uint32_t spinCount);
void CritSectDelete(CCritSect* section);
void CritSectEnter(CCritSect* section);
void CritSectLeave(CCritSect* section);
// Whether the calling thread holds the section (entered it more often than it
// left it). For assertions of "the caller holds the lock"; another thread's
// answer may change at any moment.
bool CritSectIsHeld(CCritSect* section);

// A section that a static initializer creates and exit-time destruction
// deletes: the locks of modules whose state is static.
struct CStaticCritSect {
    CStaticCritSect() { CritSectInit(&section); }
    ~CStaticCritSect() { CritSectDelete(&section); }
    CStaticCritSect(const CStaticCritSect&) = delete;
    CStaticCritSect& operator=(const CStaticCritSect&) = delete;
    CCritSect section;
};

// Holds a section for the lifetime of a scope.
class CCritSectLock {
public:
    explicit CCritSectLock(CCritSect* section) : m_section(section) { CritSectEnter(m_section); }
    ~CCritSectLock() { CritSectLeave(m_section); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;

private:
    CCritSect* m_section;
};
