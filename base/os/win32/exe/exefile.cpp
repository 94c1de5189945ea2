// The asynchronous-file slots of the exe table. Files plug into the workers'
// request queue (exe_int.h); until they do, every file slot but the wait is a
// fatal "Not implemented".
#include "base/os/err.h"
#include "base/os/win32/exe/exe_int.h"

namespace {

[[noreturn]] void NotImplemented(int line) {
    ErrReportAssertion("Not implemented", __FILE__, line);
}

}  // namespace

ExeFile* IExeFileOpen(const wchar_t*, FileNotifyProc, uint32_t*, uint32_t, uint32_t, uint32_t,
                      uint64_t*, uint64_t*) {
    NotImplemented(__LINE__);
}

ExeFile* IExeFileOpenEx(const wchar_t*, FileNotifyProc, uint32_t*, uint32_t, uint32_t, uint32_t,
                        uint32_t, uint32_t, uint64_t*, uint64_t*) {
    NotImplemented(__LINE__);
}

void IExeFileClose(ExeFile*, uint64_t) {
    NotImplemented(__LINE__);
}

uint32_t IExeFileRead(ExeFile*, void*, uint64_t, uint32_t, uint32_t, uint32_t) {
    NotImplemented(__LINE__);
}

uint32_t IExeFileWrite(ExeFile*, const void*, uint64_t, uint32_t, uint32_t, uint32_t) {
    NotImplemented(__LINE__);
}

uint32_t IExeFileFlush(ExeFile*, uint32_t, uint64_t, uint32_t) {
    NotImplemented(__LINE__);
}

uint32_t IExeFileQueueNotify(ExeFile*, uint32_t, uint32_t) {
    NotImplemented(__LINE__);
}

void IExeFileSetTime(ExeFile*, uint64_t) {
    NotImplemented(__LINE__);
}
