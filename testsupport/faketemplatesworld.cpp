// The recording fake of the template rules' world (faketemplatesworld.h).
#include "testsupport/faketemplatesworld.h"

#include "game/ui/game/templates/templatesworld.h"

namespace vhtest {

namespace {

// Shared by the lambdas below, which capture nothing and so reach it by name.
FakeTemplatesWorldState s_fakeTemplatesWorld;

// Null for an agent the test never described. The entries below turn that into their own default:
// 11 for a profession, null for a name, otherwise 0 or false.
const FakeTemplatesAgent* FakeTemplatesAgentOf(uint32_t agent) {
    auto it = s_fakeTemplatesWorld.agents.find(agent);
    return it == s_fakeTemplatesWorld.agents.end() ? nullptr : &it->second;
}

void FakeTemplatesRecord(const char* name, std::vector<uint32_t> words) {
    s_fakeTemplatesWorld.calls.push_back({name, std::move(words)});
}

// Matched to the members of TemplatesWorld by position. Many entries share a signature, so a
// misplaced one could still compile and answer the wrong question.
const TemplatesWorld s_fakeTemplatesWorldCalls = {
    [] { return s_fakeTemplatesWorld.controlled; },
    [] { return s_fakeTemplatesWorld.pvpCharacter; },
    [](uint32_t agent) {
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a && a->hero;
    },
    [](uint32_t agent) {
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a ? a->primary : 11u;
    },
    [](uint32_t agent) {
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a ? a->secondary : 11u;
    },
    [](uint32_t agent) {
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a ? a->unlocked : 0u;
    },
    [](uint32_t agent, uint32_t* cursor, uint32_t* attrib, uint32_t* rank) {
        // The cursor is an index the caller starts at 0. With two attributes it gives them at 0
        // and 1, then answers false at 2 and leaves the outputs alone.
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        if (!a || *cursor >= a->attribs.size())
            return false;
        *attrib = a->attribs[*cursor].first;
        *rank = a->attribs[*cursor].second;
        ++*cursor;
        return true;
    },
    [](uint32_t agent, uint32_t slot) {
        // Slot numbers from 8 up answer 0 instead of indexing the bar.
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a && slot < 8 ? a->bar[slot] : 0u;
    },
    [](uint32_t agent) -> const wchar_t* {
        // An empty name is answered as null. Otherwise the pointer leads into the state and lasts
        // until the name changes or the state is reset.
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a && !a->name.empty() ? a->name.c_str() : nullptr;
    },
    [](uint32_t agent, uint32_t profession) { FakeTemplatesRecord("Secondary", {agent, profession}); },
    [](uint32_t agent, uint32_t count, const uint32_t* attribs, const uint32_t* ranks) {
        // Attributes and ranks are interleaved after the count: agent 5 with attributes {1, 2} and
        // ranks {9, 10} is recorded as {5, 2, 1, 9, 2, 10}.
        std::vector<uint32_t> words = {agent, count};
        for (uint32_t i = 0; i < count; ++i) {
            words.push_back(attribs[i]);
            words.push_back(ranks[i]);
        }
        FakeTemplatesRecord("Attributes", std::move(words));
    },
    [](uint32_t agent, uint32_t count, const uint32_t* skills) {
        // Unlike the attributes, no count is recorded; the number of skills is the number of words
        // less one.
        std::vector<uint32_t> words = {agent};
        words.insert(words.end(), skills, skills + count);
        FakeTemplatesRecord("Skills", std::move(words));
    },
    [](uint32_t agent) {
        const FakeTemplatesAgent* a = FakeTemplatesAgentOf(agent);
        return a ? a->inventory : 0u;
    },
    [](uint32_t inventory, uint32_t slot) {
        // Keyed by the inventory number from the entry above, not by the agent.
        auto it = s_fakeTemplatesWorld.equipped.find({inventory, slot});
        return it == s_fakeTemplatesWorld.equipped.end() ? 0u : it->second;
    },
    [](uint32_t item) {
        auto it = s_fakeTemplatesWorld.items.find(item);
        return it == s_fakeTemplatesWorld.items.end() ? 0u : it->second.flags;
    },
    [](uint32_t item) {
        auto it = s_fakeTemplatesWorld.items.find(item);
        return it == s_fakeTemplatesWorld.items.end() ? 0u : it->second.pvpIndex;
    },
    [](uint32_t inventory, uint32_t pvpItem, uint32_t count, const uint32_t* upgrades, uint32_t color,
       uint32_t slot, uint32_t mode) {
        // The record has nine words whatever the count, so colour, slot and mode stand at fixed
        // places 6, 7 and 8. With a count of 1 the second and third upgrades are recorded as 0;
        // beyond three, only the count word shows that there were more.
        std::vector<uint32_t> words = {inventory, pvpItem, count};
        for (uint32_t i = 0; i < 3; ++i)
            words.push_back(i < count ? upgrades[i] : 0);
        words.insert(words.end(), {color, slot, mode});
        FakeTemplatesRecord("Create", std::move(words));
    },
    [](uint32_t inventory) { FakeTemplatesRecord("SpecRequest", {inventory}); },
    [](uint32_t inventory, uint32_t* count, AccountTemplateItem* items) {
        // Does not depend on an earlier SpecRequest, which is only recorded: the answer is there
        // as soon as the test stores it. No entry gives false with the outputs untouched, while an
        // empty entry gives true and a count of 0.
        auto it = s_fakeTemplatesWorld.equipSpecs.find(inventory);
        if (it == s_fakeTemplatesWorld.equipSpecs.end())
            return false;
        uint32_t n = 0;
        for (const AccountTemplateItem& item : it->second) {
            // Stops at the item limit so that a longer list in the state cannot write past a
            // caller's array of that size; the rest is dropped.
            if (n == ACCOUNT_TEMPLATE_ITEMS)
                break;
            items[n++] = item;
        }
        *count = n;
        return true;
    },
    [] { return s_fakeTemplatesWorld.observer; },
    [] { return s_fakeTemplatesWorld.mapKind; },
    [] { return s_fakeTemplatesWorld.mapId; },
    [] { return s_fakeTemplatesWorld.mapFlags; },
    [] { return s_fakeTemplatesWorld.mapType; },
    [] { return s_fakeTemplatesWorld.pvmMask; },
    [] { return s_fakeTemplatesWorld.pvpMask; },
    [] { return s_fakeTemplatesWorld.partyLocked; },
};

}  // namespace

FakeTemplatesWorldState& FakeTemplatesWorld() {
    return s_fakeTemplatesWorld;
}

// Assigns in place: references to the state stay good, but name pointers handed out before do not.
void FakeTemplatesWorldReset() {
    s_fakeTemplatesWorld = FakeTemplatesWorldState();
}

}  // namespace vhtest

// Takes the place of the program's own definition at link time, so only one of them can be linked.
const TemplatesWorld* ITemplatesWorld() {
    return &vhtest::s_fakeTemplatesWorldCalls;
}
