// The preference record decoder over hostile server records: no record may
// make it fail an assertion, read outside the record, invoke undefined
// behaviour or leak. Whatever a record leaves set must write out and read
// back to the same record (the writer's output is a fixed point).
//
// Input: one byte whose bit 0 chooses the location (0 account, 1
// character), then the record.
//
// The store runs with its test seam for the clock, the timers, the
// broadcasts and the senders; the services it names but never calls here
// are the target's stand-ins below.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/const/const.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/pref/prdata.h"
#include "tools/fuzz/fuzz_input.h"

void EventSetTimer(float, EventHandler, uint32_t) {}
void EventKillTimer(EventHandler, uint32_t) {}
bool EventIsPlayback() {
    return false;
}
void FrameBroadcastMessage(uint32_t, void*, void*) {}
void FrameSetKeyRemapTable(uint32_t, const uint32_t*) {}
bool GcApiStoreAccountData(uint32_t, const void*) {
    return true;
}
uint32_t GcApiGetAccountTerritory() {
    return 0;
}
uint32_t GrDeviceGetMetric(GrDevice*, uint32_t) {
    return 0;
}
bool GrDeviceEnumAdapters(int32_t, uint32_t, uint32_t, wchar_t*, uint32_t*, uint32_t*) {
    return false;
}
// The local file is neither read nor written here.
bool FileIdToPath(uint32_t, wchar_t out[3]) {
    out[0] = 0;
    return false;
}
// The local file stays at its defaults (prefresetlocal).
uint32_t ParamGetFlag(uint32_t id) {
    return id == PARAM_FLAG_PREFRESETLOCAL;
}
int OsGetDefaultLanguage() {
    return 0;
}
// Every key bound to itself, as the rule tables' stand-in has it.
const uint32_t* ConstKeyGetDefaultBindings() {
    static uint32_t keys[CONST_KEY_BINDINGS];
    for (uint32_t k = 0; k < CONST_KEY_BINDINGS; ++k)
        keys[k] = k;
    return keys;
}

namespace {

volatile uint32_t g_sink;

const PrefTestHooks HOOKS = {
    []() { return 1000u; },
    [](float, EventHandler, uint32_t) {},
    [](EventHandler, uint32_t) {},
    []() { return false; },
    [](uint32_t msgId, void*) { g_sink = g_sink + msgId; },
    [](uint32_t count, const uint32_t* table) { g_sink = g_sink + table[count - 1]; },
    [](uint32_t bytes, const void*) {
        g_sink = g_sink + bytes;
        return true;
    },
    [](uint32_t bytes, const void*) { g_sink = g_sink + bytes; },
    []() { return 0u; },
};

std::vector<uint8_t> Encode(uint32_t location) {
    TArray<uint8_t> record;
    PrefEncodeRecord(location, &record);
    return std::vector<uint8_t>(record.Ptr(), record.Ptr() + record.Count());
}

void Apply(uint32_t location, const std::vector<uint8_t>& record) {
    const uint32_t bytes = (uint32_t)record.size();
    const void* data = bytes ? record.data() : nullptr;
    if (location == PREF_LOCATION_ACCT)
        PrefSetAccountData(bytes, data);
    else
        PrefSetCharacterData(bytes, data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = [] {
        PrefSetTestHooks(&HOOKS);
        PrefLoad();
        return true;
    }();
    (void)loaded;
    CFuzzInput input(data, size);
    const uint32_t location = (input.Byte() & 1) ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    const std::vector<uint8_t> record = input.Rest();

    PrefResetAccount();
    Apply(location, record);
    const std::vector<uint8_t> first = Encode(location);
    PrefResetAccount();
    Apply(location, first);
    if (Encode(location) != first)
        std::abort();
    return 0;
}
