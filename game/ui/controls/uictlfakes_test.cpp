// What the toolkit calls of the preference store and the text encoder, for
// its test program: the real ones bring the graphics layer, the game's data
// and the text system with them.
#include <map>
#include <string>

#include "game/pref/prapi.h"
#include "game/ui/controls/uictl_test.h"

namespace {
std::map<uint32_t, uint32_t> s_flags;
std::map<uint32_t, std::wstring> s_encoded;
}  // namespace

// A coded string whose literal names the text id ("#42").
const CodedString* TextEncodeId(uint32_t textId) {
    std::wstring& coded = s_encoded[textId];
    if (coded.empty())
        coded = ctltest::Coded(L"#" + std::to_wstring(textId));
    return coded.c_str();
}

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
