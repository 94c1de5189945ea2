// The thread dump of the exe API's named threads: the crash report's writer
// fed with the thread list.
#include <windows.h>

#include "base/os/oserr.h"
#include "base/os/win32/oserr_int.h"
#include "base/os/win32/exe/exe_int.h"

namespace {

constexpr unsigned MAX_DUMP_THREADS = 64;

struct DumpList {
    ErrDumpThread threads[MAX_DUMP_THREADS];
    unsigned count;
};

}  // namespace

void ErrWriteThreadDump() {
    // The caller holds the thread-list lock, so the records stay while the
    // dump reads them (the lock is recursive).
    ASSERT(IThreadListIsLocked());
    static DumpList s_list;  // the watchdog and shutdown are never at once
    s_list.count = 0;
    IThreadForEach(
        [](ThreadRecord* record, void*) {
            if (s_list.count < MAX_DUMP_THREADS)
                s_list.threads[s_list.count++] = {record->name, (HANDLE)record->handle};
        },
        nullptr);
    IErrWriteThreadDump(s_list.threads, s_list.count);
}

void ErrEnableThreadDump() {
    IThreadSetDumpProc(ErrWriteThreadDump);
}
