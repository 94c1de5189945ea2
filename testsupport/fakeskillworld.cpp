// The recording fake of the skill windows' world (fakeskillworld.h).
#include "testsupport/fakeskillworld.h"

#include "game/ui/game/controls/gmctlskimage_int.h"
#include "game/ui/game/gmskworld.h"

namespace vhtest {

namespace {

// The one state behind both tables below. Their lambdas capture nothing and get no context
// argument, so they have to reach it by name.
FakeSkillWorldState s_fakeSkillWorld;

void FakeSkillRecord(const char* name, std::vector<uint32_t> words) {
    s_fakeSkillWorld.calls.push_back({name, std::move(words)});
}

// Looks up without inserting, so a mere question never adds a slot to the state a test may
// inspect. A slot nobody set gives null, which the callers turn into 0 or false.
FakeSkillSlot* FakeSkillSlotOf(uint32_t agent, uint32_t slot) {
    auto it = s_fakeSkillWorld.slots.find({agent, slot});
    return it == s_fakeSkillWorld.slots.end() ? nullptr : &it->second;
}

// An absent key and a stored 0 give the same answer.
template <typename Map>
uint32_t FakeSkillLookup(const Map& map, uint32_t key) {
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

// The entries are matched to the members of GmSkillWorld by position alone. Keep their order: two
// entries with the same signature could change places and still compile, and then answer each
// other's questions.
const GmSkillWorld s_fakeSkillWorldCalls = {
    [] { return s_fakeSkillWorld.controlled; },
    [](uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
        // Both outputs are written in either case, so an unset slot reads as skill 0, copy 0.
        const FakeSkillSlot* s = FakeSkillSlotOf(agent, slot);
        *skill = s ? s->skill : 0;
        *copy = s ? s->copy : 0;
    },
    [](uint32_t agent, uint32_t slot, uint32_t target, uint32_t modifier) {
        // Using a skill is only recorded. No slot starts recharging or becomes active by it; a
        // test that needs that sets the slot's fields itself.
        FakeSkillRecord("UseSkill", {agent, slot, target, modifier});
        return s_fakeSkillWorld.useResult;
    },
    [](uint32_t rule, uint32_t agent) { return s_fakeSkillWorld.accepted.count({rule, agent}) != 0; },
    [](uint32_t agent) { return s_fakeSkillWorld.heroes.count(agent) != 0; },
    [](uint32_t agent, uint32_t attribute) {
        auto it = s_fakeSkillWorld.attributes.find({agent, attribute});
        return it == s_fakeSkillWorld.attributes.end() ? 0 : it->second;
    },
    [](uint32_t* cursor) {
        // Walks the titles in rising order: lower_bound finds the first one at or above the
        // cursor, which then moves one past it. With titles 3 and 7, a cursor of 0 gives 3 and
        // becomes 4, then gives 7 and becomes 8, and the next call answers -1 with the cursor left
        // at 8.
        auto it = s_fakeSkillWorld.titles.lower_bound(*cursor);
        if (it == s_fakeSkillWorld.titles.end())
            return -1;
        *cursor = it->first + 1;
        return static_cast<int>(it->first);
    },
    [](uint32_t title, uint32_t* track, uint32_t* maxPoints) {
        // For a title not held the outputs stay as the caller left them, so they mean something
        // only after true.
        auto it = s_fakeSkillWorld.titles.find(title);
        if (it == s_fakeSkillWorld.titles.end())
            return false;
        *track = it->second.first;
        *maxPoints = it->second.second;
        return true;
    },
    [](uint32_t track, uint32_t* flags, uint32_t* points) {
        // The key here is the track number the title entry hands out. A test has to fill both maps
        // for a title to lead to its points.
        auto it = s_fakeSkillWorld.tracks.find(track);
        if (it == s_fakeSkillWorld.tracks.end())
            return false;
        *flags = it->second.first;
        *points = it->second.second;
        return true;
    },
    [] { return s_fakeSkillWorld.pvpCharacter; },
    [](uint32_t agent) { return FakeSkillLookup(s_fakeSkillWorld.professions, agent); },
    [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        // This map is separate from professions: an agent in neither map has profession 0 by the
        // entry above but 11 and 11 here.
        const auto it = s_fakeSkillWorld.charProfessions.find(agent);
        *primary = it == s_fakeSkillWorld.charProfessions.end() ? 11u : it->second.first;
        *secondary = it == s_fakeSkillWorld.charProfessions.end() ? 11u : it->second.second;
    },
    [](uint32_t agent, uint32_t slot) {
        const FakeSkillSlot* s = FakeSkillSlotOf(agent, slot);
        return s ? s->adrenaline : 0u;
    },
    [](uint32_t agent, uint32_t slot) {
        const FakeSkillSlot* s = FakeSkillSlotOf(agent, slot);
        return s && s->disabled;
    },
    [](uint32_t agent, uint32_t slot) {
        const FakeSkillSlot* s = FakeSkillSlotOf(agent, slot);
        return s && s->pending;
    },
    [](uint32_t agent, uint32_t slot) {
        const FakeSkillSlot* s = FakeSkillSlotOf(agent, slot);
        return s && s->active;
    },
    [](uint32_t agent, uint32_t slot) {
        const FakeSkillSlot* s = FakeSkillSlotOf(agent, slot);
        return s ? s->rechargeMs : 0u;
    },
    [](uint32_t skill) { return FakeSkillLookup(s_fakeSkillWorld.copies, skill); },
    [](uint32_t skill) { return s_fakeSkillWorld.unlocked.count(skill) != 0; },
    [](uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
        // Recorded before the map is looked at, so a refused change shows up among the calls too.
        // The state starts with mapKind 1, so a test has to set it to 0 before slots change.
        FakeSkillRecord("SetSlot", {agent, slot, skill, copy});
        // The character client's answer: the slot changes in an outpost.
        if (s_fakeSkillWorld.mapKind != 0)
            return 1u;
        // Creates the slot if it is not there yet. Only skill and copy are replaced; adrenaline,
        // recharge and the three flags keep their values.
        FakeSkillSlot& s = s_fakeSkillWorld.slots[{agent, slot}];
        s.skill = skill;
        s.copy = copy;
        return 0u;
    },
    [](uint32_t agent, uint32_t slot1, uint32_t slot2) {
        FakeSkillRecord("SwapSlots", {agent, slot1, slot2});
        // Either lookup may insert an empty slot. The first reference survives the second
        // insertion because a std::map never moves its elements; a container that does would break
        // this. Swapping with an unset slot therefore moves the skill there and leaves 0 behind.
        FakeSkillSlot& a = s_fakeSkillWorld.slots[{agent, slot1}];
        FakeSkillSlot& b = s_fakeSkillWorld.slots[{agent, slot2}];
        std::swap(a.skill, b.skill);
        std::swap(a.copy, b.copy);
        return 0u;
    },
    [](uint32_t agent, uint32_t slot) { FakeSkillRecord("HeroSkillToggle", {agent, slot}); },
    [](uint32_t agent, uint32_t slot, uint32_t target) {
        FakeSkillRecord("HeroUseSkill", {agent, slot, target});
        return 0u;
    },
    [](uint32_t agent, uint32_t slot) {
        FakeSkillRecord("HeroCancelSkill", {agent, slot});
        return 0u;
    },
    [](uint32_t kind, uint32_t agent) { FakeSkillRecord("SendAgentAction", {kind, agent}); },
    [](uint32_t channel, const wchar_t* text) {
        // The text is flattened into the words after the channel, one 16-bit unit per word and
        // without the terminator: channel 2 with "Hi" is recorded as {2, 72, 105}. The text must
        // not be null.
        std::vector<uint32_t> words = {channel};
        for (const wchar_t* w = text; *w; ++w)
            words.push_back(static_cast<uint16_t>(*w));
        FakeSkillRecord("ShowMessage", std::move(words));
    },
    [](uint32_t agent, uint32_t skill) { FakeSkillRecord("SkillBarNotice", {agent, skill}); },
    [](uint32_t agent) {
        // The pointer leads into the string held by the state, so it lasts only until that name is
        // changed or erased or the state is reset.
        auto it = s_fakeSkillWorld.agentNames.find(agent);
        return it == s_fakeSkillWorld.agentNames.end() ? static_cast<const wchar_t*>(nullptr) : it->second.c_str();
    },
    [] { return s_fakeSkillWorld.observer; },
    [] { return s_fakeSkillWorld.mapKind; },
    [] { return s_fakeSkillWorld.mapId; },
    [] { return s_fakeSkillWorld.pvpMap; },
    [] { return s_fakeSkillWorld.restrictedMap; },
    [] { return s_fakeSkillWorld.pvmMask; },
    [] { return s_fakeSkillWorld.pvpMask; },
    [](uint32_t agent) { return s_fakeSkillWorld.valid.count(agent) != 0; },
    [] { return s_fakeSkillWorld.selected; },
    [] { return s_fakeSkillWorld.autoTarget; },
    [](uint32_t agent) {
        // Recorded and also applied, so later questions see the new selection. Selecting 0 makes
        // the combined answer below fall back to autoTarget.
        FakeSkillRecord("SetSelectedAgent", {agent});
        s_fakeSkillWorld.selected = agent;
    },
    [] { return s_fakeSkillWorld.selected ? s_fakeSkillWorld.selected : s_fakeSkillWorld.autoTarget; },
    [](uint32_t agent) { return s_fakeSkillWorld.charViews.count(agent) ? 219u : s_fakeSkillWorld.valid.count(agent) ? 512u : 0u; },
    [](uint32_t pref) { return FakeSkillLookup(s_fakeSkillWorld.prefFlags, pref); },
    [](uint32_t pref) { return FakeSkillLookup(s_fakeSkillWorld.prefValues, pref); },
    [](uint32_t key) { return s_fakeSkillWorld.keysDown.count(key) != 0; },
};

// The skill images of the skill windows: the controlled character, no
// target, no weapon; icon files as the state says.
const SkillImageWorld s_fakeSkillImageWorld = {
    [] { return s_fakeSkillWorld.controlled; },
    [] { return 0u; },
    [](uint32_t agent) { return s_fakeSkillWorld.valid.count(agent) != 0; },
    [](uint32_t) { return 7u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return s_fakeSkillWorld.observer; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return SKILL_IMAGE_NO_WEAPON; },
    [] { return false; },
    [](uint32_t) { return s_fakeSkillWorld.iconFilesExist; },
    [] { return 0x8000u; },
    [](uint32_t) { return static_cast<const wchar_t*>(nullptr); },
    FrameDefProc,
};

}  // namespace

FakeSkillWorldState& FakeSkillWorld() {
    return s_fakeSkillWorld;
}

// Assigns in place, so a reference from FakeSkillWorld stays good, while pointers to its elements
// do not. Recorded calls go as well.
void FakeSkillWorldReset() {
    s_fakeSkillWorld = FakeSkillWorldState();
}

// The swap leaves the recorded list empty, so each call is handed out once; the rest of the state
// stays as it is.
std::vector<FakeSkillCall> FakeSkillWorldTakeCalls() {
    std::vector<FakeSkillCall> calls;
    calls.swap(s_fakeSkillWorld.calls);
    return calls;
}

}  // namespace vhtest

// Defines the same global function as the program's binding, so a test program can link only one
// of the two.
const GmSkillWorld* IGmSkillWorld() {
    return &vhtest::s_fakeSkillWorldCalls;
}

const SkillImageWorld* ISkillImageWorld() {
    return &vhtest::s_fakeSkillImageWorld;
}
