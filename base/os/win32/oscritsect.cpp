/*
 * Keeps a Windows CRITICAL_SECTION in the caller's CCritSect; one of the two init calls must come
 * before any enter, and delete after the last leave.
 */
#include "base/os/oscritsect.h"

#include <windows.h>

// The cast in Native needs room and alignment for the system's type.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(CCritSect));
static_assert(alignof(CRITICAL_SECTION) <= alignof(CCritSect));

static CRITICAL_SECTION* Native(CCritSect* section) {
    return reinterpret_cast<CRITICAL_SECTION*>(section->m_storage);
}

void CritSectInit(CCritSect* section) {
    InitializeCriticalSection(Native(section));
}

void CritSectInitSpin(CCritSect* section, uint32_t spinCount) {
    InitializeCriticalSectionAndSpinCount(Native(section), spinCount);
}

void CritSectDelete(CCritSect* section) {
    DeleteCriticalSection(Native(section));
}

void CritSectEnter(CCritSect* section) {
    EnterCriticalSection(Native(section));
}

void CritSectLeave(CCritSect* section) {
    LeaveCriticalSection(Native(section));
}

// Reads without locking: only the calling thread can make its own id appear or vanish there.
bool CritSectIsHeld(CCritSect* section) {
    // The owner is kept as the thread id in the handle-sized field.
    return Native(section)->OwningThread == (HANDLE)(uintptr_t)GetCurrentThreadId();
}
