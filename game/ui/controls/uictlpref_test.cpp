// The flag preferences the toolkit reads, for its test programs: the real
// store brings the graphics layer and the game's data with it.
#include <map>

#include "engine/frame/frame.h"
#include "game/pref/prapi.h"

namespace uictltest {
void PrefFakeReset();
}  // namespace uictltest

namespace {
std::map<uint32_t, uint32_t> s_flags;
}  // namespace

void uictltest::PrefFakeReset() {
    s_flags.clear();
}

uint32_t PrefGetFlag(uint32_t pref) {
    const auto found = s_flags.find(pref);
    return found == s_flags.end() ? 0 : found->second;
}

void PrefSetFlag(uint32_t pref, uint32_t value) {
    const bool changed = (PrefGetFlag(pref) != 0) != (value != 0);
    s_flags[pref] = value;
    if (changed) {
        PrefMsgChange change = {pref, value};
        FrameBroadcastMessage(PREF_MSG_FLAG, &change, nullptr);
    }
}
