/*
 * Guards each critical section with a per-thread mask of held ranks, so order checks need no
 * shared state.
 */
#include "net/filecli/fclock.h"

#include "base/os/oserr.h"

static thread_local unsigned t_held;

void FcLockInit(FcLock* lock, unsigned rank) {
    ASSERT(rank < 32);
    CritSectInit(&lock->section);
    lock->rank = rank;
}

void FcLockDelete(FcLock* lock) { CritSectDelete(&lock->section); }

void FcLockEnter(FcLock* lock) {
    // Checked before blocking: holding rank 1 (mask 2) stops rank 0, as 2 >> 0 is nonzero.
    ASSERT_TEXT((t_held >> lock->rank) == 0, "fc lock order");
    CritSectEnter(&lock->section);
    t_held |= 1u << lock->rank;
}

void FcLockLeave(FcLock* lock) {
    ASSERT(t_held & (1u << lock->rank));
    t_held &= ~(1u << lock->rank);
    CritSectLeave(&lock->section);
}

bool FcLockHeld(unsigned rank) { return (t_held >> rank) & 1; }
