// A recording fake of what the skill helpers, the skill tooltip and the
// skill bar ask of the game (game/ui/game/gmskworld.h), with a quiet answer
// to what their skill images ask (ISkillImageWorld): a test program links
// vh_fakeskillworld in place of the program's bindings, sets the state
// below and reads the calls the windows made. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vhtest {

struct FakeSkillSlot {
    uint32_t skill = 0;
    uint32_t copy = 0;
    uint32_t adrenaline = 0;
    bool disabled = false;
    bool pending = false;
    bool active = false;
    uint32_t rechargeMs = 0;
};

// One call that changes something or sends something: its name and words.
struct FakeSkillCall {
    std::string name;
    std::vector<uint32_t> words;
    bool operator==(const FakeSkillCall& other) const { return name == other.name && words == other.words; }
};

struct FakeSkillWorldState {
    uint32_t controlled = 0;
    std::map<std::pair<uint32_t, uint32_t>, FakeSkillSlot> slots;  // (agent, slot)
    std::set<uint32_t> heroes;
    // (target rule, agent) pairs the rules accept.
    std::set<std::pair<uint32_t, uint32_t>> accepted;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> attributes;  // (agent, attribute) -> level
    // Titles the player holds: title -> {track, max points}; tracks: track
    // -> {flags, points}.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> titles;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> tracks;
    bool pvpCharacter = false;
    std::map<uint32_t, uint32_t> professions;  // agent -> primary
    // agent -> {primary, secondary} as the character client holds them (11, 11 without one)
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> charProfessions;
    std::map<uint32_t, uint32_t> copies;       // skill -> available copies
    std::set<uint32_t> unlocked;               // skills unlocked for heroes
    uint32_t useResult = 0;
    bool observer = false;
    uint32_t mapKind = 1;
    uint32_t mapId = 0;
    bool pvpMap = false;
    bool restrictedMap = false;
    uint32_t pvmMask = 0;
    uint32_t pvpMask = 0;
    std::set<uint32_t> valid;  // agents with a view
    std::set<uint32_t> charViews;                   // agents whose view is a character view
    std::map<uint32_t, std::wstring> agentNames;    // coded names
    uint32_t selected = 0;
    uint32_t autoTarget = 0;
    std::map<uint32_t, uint32_t> prefFlags;
    std::map<uint32_t, uint32_t> prefValues;
    std::set<uint32_t> keysDown;
    // The skill images' answer whether an icon file is in the archive.
    bool iconFilesExist = false;
    std::vector<FakeSkillCall> calls;
};

// The state the fake answers from; FakeSkillWorldReset empties it.
FakeSkillWorldState& FakeSkillWorld();
void FakeSkillWorldReset();
// The calls made since the last take.
std::vector<FakeSkillCall> FakeSkillWorldTakeCalls();

}  // namespace vhtest
