// The chat's services where the platform's modules are absent (the native
// sanitizer build and its fuzz target): no connections, no windows, no
// other clients, no user data folder and so no dump file; a clock that
// advances a second per call. Tests replace slots with CommSetTestHooks.
#include "base/rtl/log.h"
#include "game/comm/comm_int.h"

namespace {

uint32_t s_clockMs = 0;

const CommServices s_default = {
    [](unsigned, const void*) {},
    [](const wchar_t*) { return (int32_t)0; },
    [](uint32_t, void*) {},
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](wchar_t*, unsigned) {},
    [](const wchar_t*) { return false; },
    [](const wchar_t*) { return (int32_t)-1; },
    [](const wchar_t*) { return false; },
    [](uint32_t, uint32_t) {},
    [] {},
    [](const uint8_t*, wchar_t*, unsigned) { return false; },
    [] { return s_clockMs += 1000; },
    [] { return (uint64_t)s_clockMs * 10000; },
    [](wchar_t* path, unsigned) { path[0] = 0; },
    [](const wchar_t*, int64_t*) { return false; },
    [] { return (int32_t)-1; },
    [](wchar_t* path, unsigned) { path[0] = 0; },
    [] { return L""; },
    [](std::vector<std::wstring>*, const wchar_t*) {},
    [](const CodedString*, TextResultFunc result, void* param) { result(param, L""); },
    [](void (*)(const EventHdr*, const void*)) {},
    [](void (*)(const EventHdr*, const void*)) {},
};

}  // namespace

const CommServices* ICommDefaultServices() {
    return &s_default;
}

bool IChatDumpWrite(const wchar_t*, std::wstring* path) {
    path->clear();
    LogMsgA(LOG_WARNING, "Chat dump: no user data folder in this build");
    return false;
}
