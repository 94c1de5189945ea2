// The file client's locks and their order: the API lock first, then the
// server, writer or dependency lock; a thread never takes the API lock
// while it holds one of the others, and never takes a lock it holds. Each
// thread keeps the set of file-client locks it holds, and every entry checks
// the order (a fatal assertion: breaking it is a fault of this code, not of
// any input), in every build.
#pragma once

#include "base/os/oscritsect.h"

enum : unsigned {
    FC_LOCK_API = 0,     // the file-client API
    FC_LOCK_WRITER = 1,  // the archive writer
};

struct FcLock {
    CCritSect section;
    unsigned rank;
};

void FcLockInit(FcLock* lock, unsigned rank);
void FcLockDelete(FcLock* lock);
// Asserts "fc lock order" when the thread holds this lock or one after it.
void FcLockEnter(FcLock* lock);
void FcLockLeave(FcLock* lock);
// True when the calling thread holds a lock of that rank.
bool FcLockHeld(unsigned rank);

class CFcLockScope {
public:
    explicit CFcLockScope(FcLock* lock) : m_lock(lock) { FcLockEnter(lock); }
    ~CFcLockScope() { FcLockLeave(m_lock); }
    CFcLockScope(const CFcLockScope&) = delete;
    CFcLockScope& operator=(const CFcLockScope&) = delete;

private:
    FcLock* m_lock;
};
