// Named threads on the host: a standard thread per ThreadCreate. There is
// no thread list, watchdog or COM here; the priority stays as it is.
#include <cstdint>
#include <thread>

#include "base/os/exe.h"
#include "base/os/oserr.h"
#include "base/rtl/str.h"

struct ThreadRecord {
    ThreadProc body;
    void* param;
    wchar_t name[THREAD_NAME_CHARS];
};

namespace {

struct HostThread {
    ThreadRecord record;
    std::thread thread;
};

}  // namespace

void* ThreadGetParam(const ThreadRecord* record) {
    return record->param;
}

const wchar_t* ThreadGetName(const ThreadRecord* record) {
    return record->name;
}

OsThread ThreadCreate(ThreadProc body, void* param, const wchar_t* name) {
    ASSERT(body);
    ASSERT(name);
    HostThread* host = new HostThread;
    host->record.body = body;
    host->record.param = param;
    StrCopy(host->record.name, name, THREAD_NAME_CHARS);
    host->thread = std::thread([host] { host->record.body(&host->record); });
    return host;
}

void ThreadWaitAndClose(OsThread thread) {
    HostThread* host = static_cast<HostThread*>(thread);
    host->thread.join();
    delete host;
}

bool ThreadComInitialize() {
    return true;
}

void ThreadComUninitialize() {}

void ThreadSetPriorityAboveNormal() {}
