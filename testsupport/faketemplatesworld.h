// A recording fake of what the template rules and controls ask of the game
// (game/ui/game/templates/templatesworld.h): a test program links
// vh_faketemplatesworld in place of the program's binding, sets the state
// below and reads the requests the rules made. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/account/accountcli.h"

namespace vhtest {

// One request: its name and words ("Create" {inventory, item, count,
// upgrades x3, colour, slot, mode}).
struct FakeTemplatesCall {
    std::string name;
    std::vector<uint32_t> words;
    bool operator==(const FakeTemplatesCall& other) const { return name == other.name && words == other.words; }
};

struct FakeTemplatesAgent {
    uint32_t primary = 11;
    uint32_t secondary = 11;
    uint32_t unlocked = 0;
    std::vector<std::pair<uint32_t, uint32_t>> attribs;  // {attribute, rank} in the client's order
    uint32_t bar[8] = {};
    std::wstring name;  // coded; empty: none
    uint32_t inventory = 0;
    bool hero = false;
};

struct FakeTemplatesItem {
    uint32_t flags = 0;
    uint32_t pvpIndex = 0;
};

struct FakeTemplatesWorldState {
    uint32_t controlled = 0;
    bool pvpCharacter = false;
    std::map<uint32_t, FakeTemplatesAgent> agents;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> equipped;  // (inventory, slot) -> item
    std::map<uint32_t, FakeTemplatesItem> items;
    bool observer = false;
    uint32_t mapKind = 0;
    uint32_t mapId = 877;
    uint32_t mapFlags = 0;
    uint32_t mapType = 0;
    uint32_t pvmMask = 0xFFFFFFFF;
    uint32_t pvpMask = 0xFFFFFFFF;
    bool partyLocked = false;
    // Equipment specs that arrived, by inventory; a request is recorded as
    // "SpecRequest" {inventory}.
    std::map<uint32_t, std::vector<AccountTemplateItem>> equipSpecs;
    std::vector<FakeTemplatesCall> calls;
};

// The state (Reset puts it back to the defaults above).
FakeTemplatesWorldState& FakeTemplatesWorld();
void FakeTemplatesWorldReset();

}  // namespace vhtest
