// The skill list's fake world: preferences and remembered open states in
// maps, changes broadcast to the frames.
#include "testsupport/fakesklistworld.h"

#include "engine/frame/frame.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"

namespace vhtest {

// Built on the first call, so it is ready whichever code asks first.
FakeSkillListWorldState& FakeSkillListWorld() {
    static FakeSkillListWorldState state;
    return state;
}

// Nothing is broadcast here, so frames that still exist are not told that their preferences and
// open states went back to the defaults.
void FakeSkillListWorldReset() {
    FakeSkillListWorld() = FakeSkillListWorldState{};
}

void FakeSkillListSetFlag(uint32_t pref, uint32_t value) {
    // Stored before the broadcast, so a frame that reads the flag while handling the message gets
    // the new value. The message goes out even when the value is unchanged.
    FakeSkillListWorld().flags[pref] = value;
    PrefMsgChange change = {pref, value};
    FrameBroadcastMessage(PREF_MSG_FLAG, &change, nullptr);
}

}  // namespace vhtest

namespace {

uint32_t FakeSkListFlag(uint32_t pref) {
    const auto& flags = vhtest::FakeSkillListWorld().flags;
    const auto it = flags.find(pref);
    return it == flags.end() ? 0 : it->second;
}

uint32_t FakeSkListValue(uint32_t pref) {
    const auto& values = vhtest::FakeSkillListWorld().values;
    const auto it = values.find(pref);
    return it == values.end() ? 0 : it->second;
}

void FakeSkListSetValue(uint32_t pref, uint32_t value) {
    vhtest::FakeSkillListWorld().values[pref] = value;
    // The message lives on this stack frame, so a receiver has to copy what it wants to keep.
    PrefMsgChange change = {pref, value};
    FrameBroadcastMessage(PREF_MSG_VALUE, &change, nullptr);
}

uint32_t FakeSkListExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    const auto& expanded = vhtest::FakeSkillListWorld().expanded;
    const auto it = expanded.find({agent, prefType, sortMethod, groupKey});
    return it == expanded.end() ? 1 : it->second;
}

// A group without an entry counts as open, so its first toggle stores 0 and the second stores 1.
// The new state is stored before the broadcast, and the key is also logged in toggles.
void FakeSkListToggle(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    vhtest::FakeSkillListWorldState& state = vhtest::FakeSkillListWorld();
    state.toggles.push_back({agent, prefType, sortMethod, groupKey});
    const uint32_t open = FakeSkListExpanded(agent, prefType, sortMethod, groupKey) ? 0 : 1;
    state.expanded[{agent, prefType, sortMethod, groupKey}] = open;
    SkillListGroupExpandedMsg msg = {agent, prefType, sortMethod, groupKey, open};
    FrameBroadcastMessage(UI_MSG_SKILL_LIST_GROUP_EXPANDED, &msg, nullptr);
}

// Matched to the members of SkillListWorld by position, so the order matters.
const SkillListWorld s_fakeSkillListWorld = {FakeSkListFlag, FakeSkListValue, FakeSkListSetValue, FakeSkListExpanded,
                                             FakeSkListToggle};

}  // namespace

const SkillListWorld* ISkillListWorld() {
    return &s_fakeSkillListWorld;
}
