// The preference store before it exists: every preference reads 0 or the
// empty string, and nothing is stored. The loads and writes are logged
// ("Stand-in: ..."); the reads are not.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/pref/pref.h"

namespace {

const wchar_t EMPTY[PREF_STRING_CHARS] = {};
bool s_loaded;

}  // namespace

void PrefLoad() {
    LogMsgA(LOG_VERBOSE, "Stand-in: PrefLoad()");
    s_loaded = true;
}

void PrefFlushLocal() {
    LogMsgA(LOG_VERBOSE, "Stand-in: PrefFlushLocal()");
}

uint32_t PrefGetEnum(uint32_t) {
    ASSERT(s_loaded);
    return 0;
}

uint32_t PrefGetFlag(uint32_t) {
    ASSERT(s_loaded);
    return 0;
}

uint32_t PrefGetValue(uint32_t) {
    ASSERT(s_loaded);
    return 0;
}

const wchar_t* PrefGetString(uint32_t) {
    ASSERT(s_loaded);
    return EMPTY;
}
