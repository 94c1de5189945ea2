// The map windows' rules: ports, factions and how locations are shown, over
// fixture rows.
#include <map>
#include <string>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "testsupport/vh_test.h"

namespace {

// Fixture rows: every map not listed is an empty row of world 0.
std::map<uint32_t, MissionClientData> s_helperRows;
// Port map of each chapter, refilled by SetUp and read through HelperPort.
uint32_t s_helperPorts[CHAPTERS];

// Does not return null: an unlisted id gets the shared empty row. Pointers to listed rows stay
// valid while others are added, because std::map does not move its elements.
const MissionClientData* HelperRow(uint32_t mapId) {
    static const MissionClientData empty{};
    auto it = s_helperRows.find(mapId);
    return it == s_helperRows.end() ? &empty : &it->second;
}

uint32_t HelperPort(uint32_t chapter) {
    return s_helperPorts[chapter];
}

// Replaces any earlier row of the same id with a fresh one. The defaults describe a location that
// has a map point and no successor (MISSIONS); the returned reference lets a test change further
// fields.
MissionClientData& HelperAddRow(uint32_t mapId, uint32_t world, uint32_t type = 0, uint32_t flags = 0) {
    MissionClientData& row = s_helperRows[mapId];
    row = MissionClientData{};
    row.region = world;
    row.type = type;
    row.flags = flags;
    row.successor = MISSIONS;
    row.markerX = 100;
    row.markerY = 200;
    return row;
}

class MapHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows are global, so those of the previous test must go first.
        s_helperRows.clear();
        // Chapter ports: 0 -> 10, 1 -> 11, 2 -> 12, 3 -> 13, 4 none, 5 -> 15.
        const uint32_t ports[CHAPTERS] = {10, 11, 12, 13, MISSIONS, 15};
        std::copy(ports, ports + CHAPTERS, s_helperPorts);
        for (uint32_t id : {10u, 11u, 12u, 13u, 15u})
            HelperAddRow(id, 1);
        // Replaces the world 1 row that the loop has just added for map 13. Together with the
        // extra map's row below, this gives world 4 both a port and map 857.
        HelperAddRow(13, 4);  // chapter 3's port lies in world 4
        HelperAddRow(MAP_PORT_EXTRA, 4);
        state.row = HelperRow;
        state.chapterPort = HelperPort;
        state.unlocked = words;
        // 32 words hold bits for maps 0 to 1023, enough for map 857, which is bit 25 of word 26.
        state.unlockedWords = 32;
    }
    // Only sets bits; a test that needs others locked again clears the words itself.
    void Unlock(std::initializer_list<uint32_t> ids) {
        for (uint32_t id : ids)
            words[id / 32] |= 1u << (id % 32);
    }
    // Runs the rule on the fixture's state and copies the result into a vector, so that order and
    // length are compared together.
    std::vector<uint32_t> Ports(uint32_t sourceWorld) {
        TArray<uint32_t> list;
        list.Add(999);  // the list is emptied first
        MapGetPortListFor(state, sourceWorld, &list);
        return std::vector<uint32_t>(list.Ptr(), list.Ptr() + list.Count());
    }

    uint32_t words[32] = {};
    MapRuleState state;
};

TEST_F(MapHelpersTest, PortListCases) {
    struct Case {
        const char* what;
        bool observer, pvp;
        uint32_t mask;
        std::vector<uint32_t> unlocked;
        uint32_t sourceWorld;
        std::vector<uint32_t> ports;
    };
    const uint32_t extra = MAP_PORT_EXTRA;
    // Bit n of the mask stands for chapter n. In the third case 0x2E has bits 1, 2, 3 and 5;
    // chapter 3's port 13 is not unlocked, which leaves 15, 12 and 11, and chapter 0's port 10
    // follows. In the cases with 0x08 only chapter 3 is played, and its port shares world 4 with
    // map 857.
    const Case cases[] = {
        {"an observer gets nothing", true, false, 0x3E, {10, 11, 12, 13, 15, extra}, 0, {}},
        {"no played chapter's port unlocked: no chapter-0 port either", false, false, 0x3E, {10, extra}, 0, {}},
        {"chapters 5 down to 1, then chapter 0's port", false, false, 0x2E, {11, 12, 15}, 0, {15, 12, 11, 10}},
        {"chapter 0's port needs no unlocked bit", false, false, 0x04, {12}, 0, {12, 10}},
        {"only the played chapters count", false, false, 0x04, {11, 12, 15}, 0, {12, 10}},
        {"bit 0 of the mask is never a chapter", false, false, 0x01, {10, 11}, 0, {}},
        {"a chapter without a port adds nothing", false, false, 0x10, {10, 11}, 0, {}},
        {"PvP-only: chapter 0's port", false, true, 0, {}, 1, {10}},
        {"PvP-only from world 3: nothing", false, true, 0x3E, {10, 11, 12}, 3, {}},
        {"map 857 joins a list that reaches its world", false, false, 0x08, {13, extra}, 0, {13, 10, extra}},
        {"map 857 locked stays out", false, false, 0x08, {13}, 0, {13, 10}},
        {"map 857 without a port of its world stays out", false, false, 0x04, {12, extra}, 0, {12, 10}},
    };
    for (const Case& c : cases) {
        // The words carry over between cases, so each one starts with everything locked.
        std::fill(std::begin(words), std::end(words), 0u);
        for (uint32_t id : c.unlocked)
            words[id / 32] |= 1u << (id % 32);
        state.observer = c.observer;
        state.pvpCharacter = c.pvp;
        state.pvmChapterMask = c.mask;
        EXPECT_EQ(Ports(c.sourceWorld), c.ports) << c.what;
    }
}

TEST_F(MapHelpersTest, PortListWithoutUnlockedBitsYetIsEmpty) {
    state.unlocked = nullptr;
    state.unlockedWords = 0;
    // The mask has chapters 1 to 5 played, so the empty list can only come from the missing bits.
    state.pvmChapterMask = 0x3E;
    EXPECT_TRUE(Ports(0).empty());
}

TEST_F(MapHelpersTest, LocationFactionAndTeamColour) {
    // The row keeps the holding faction in small[1] and the balance threshold in small[0];
    // MAP_FACTION_NONE as holder makes the location contested.
    auto addFaction = [](uint32_t id, uint32_t world, uint32_t faction, uint32_t threshold) {
        MissionClientData& row = HelperAddRow(id, world);
        row.small[1] = faction;
        row.small[0] = threshold;
    };
    addFaction(100, 1, 0, 5);                  // another world
    addFaction(101, 2, 0, 5);                  // held by faction 0
    addFaction(102, 2, 1, 5);                  // held by faction 1
    addFaction(103, 2, MAP_FACTION_NONE, 0);   // contested without threshold
    addFaction(104, 2, MAP_FACTION_NONE, 50);  // contested
    struct Case {
        uint32_t mapId, balance, faction;
    };
    // A held location keeps its faction at balance 0 and at 1000. For the contested map 104 with
    // threshold 50, a balance of 49 gives faction 1, while 50 and 51 give faction 0, so the
    // threshold itself belongs to faction 0. Threshold 0 gives no faction.
    const Case cases[] = {
        {100, 0, MAP_FACTION_NONE}, {101, 0, 0}, {101, 1000, 0}, {102, 0, 1}, {102, 1000, 1},
        {103, 0, MAP_FACTION_NONE}, {104, 49, 1}, {104, 50, 0}, {104, 51, 0},
    };
    for (const Case& c : cases) {
        state.factionBalance = c.balance;
        EXPECT_EQ(MapGetLocationFactionFor(state, c.mapId), c.faction) << c.mapId << " balance " << c.balance;
    }
    EXPECT_EQ(MapFactionTeamColor(0), 1u);
    EXPECT_EQ(MapFactionTeamColor(1), 2u);
    EXPECT_EQ(MapFactionTeamColor(MAP_FACTION_NONE), 5u);
    // Any value other than 0 and 1 gets colour 5, not just MAP_FACTION_NONE.
    EXPECT_EQ(MapFactionTeamColor(3), 5u);
}

TEST_F(MapHelpersTest, LocationVisibilityCases) {
    const uint32_t T = MAP_LOCATION_TRAVEL, I = MAP_LOCATION_ICON, L = MAP_LOCATION_LABEL;
    struct Case {
        const char* what;
        uint32_t type, flags;
        bool unlocked, atOrigin, quest;
        uint32_t shown;
        bool locked;
    };
    // The flags and the lock are expected separately: a hidden location that is unlocked reports
    // locked as false, and the quest's map can show its label while locked is true. The quest adds
    // only the label, not travel or the icon, and adds nothing for type 17.
    const Case cases[] = {
        {"plain unlocked location", 0, 0, true, false, false, T | I | L, false},
        {"type 2: label only", 2, 0, true, false, false, L, false},
        {"type 14: nothing", 14, 0, true, false, false, 0, false},
        {"type 17: icon only", 17, 0, true, false, false, I, false},
        {"type 18: icon only", 18, 0, true, false, false, I, false},
        {"locked: nothing", 0, 0, false, false, false, 0, true},
        {"never locked", 0, 0x10000, false, false, false, T | I | L, false},
        {"hidden flag", 0, 0x20, true, false, false, 0, false},
        {"an icon without a map point is hidden", 0, 0, true, true, false, 0, false},
        {"a label-only type without a map point shows", 2, 0, true, true, false, L, false},
        {"the quest's map keeps its label when locked", 0, 0, false, false, true, L, true},
        {"the quest's map keeps its label when hidden", 0, 0x20, true, false, true, L, false},
        {"the quest's map of type 17 has no label", 17, 0x20, true, false, true, 0, false},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(words), std::end(words), 0u);
        // The row is rebuilt for every case, which also restores the marker that an earlier case
        // may have cleared.
        MissionClientData& row = HelperAddRow(200, 1, c.type, c.flags);
        // A marker at (0, 0) stands for a location without a map point.
        if (c.atOrigin)
            row.markerX = row.markerY = 0;
        if (c.unlocked)
            Unlock({200});
        // MISSIONS means no active quest, so it cannot match map 200.
        state.questMap = c.quest ? 200 : MISSIONS;
        const MapLocationVisibility v = MapGetLocationVisibilityFor(state, 200);
        EXPECT_EQ(v.flags, c.shown) << c.what;
        EXPECT_EQ(v.locked, c.locked) << c.what;
    }
}

TEST_F(MapHelpersTest, LocationShownThroughItsSuccessor) {
    // Map 300 is of type 0 and stays locked, while its successor 301 is of type 17 and unlocked.
    // An icon alone and no lock can therefore only come from the successor's row and bit.
    HelperAddRow(300, 1, 0, 0x8000000).successor = 301;
    HelperAddRow(301, 1, 17);
    Unlock({301});
    const MapLocationVisibility v = MapGetLocationVisibilityFor(state, 300);
    EXPECT_EQ(v.flags, MAP_LOCATION_ICON);
    EXPECT_FALSE(v.locked);
    // The successor's unlocked bit and quest map decide.
    std::fill(std::begin(words), std::end(words), 0u);
    // The bits are now the other way round: 300 is unlocked and 301 is not, and the location must
    // count as locked.
    Unlock({300});
    EXPECT_TRUE(MapGetLocationVisibilityFor(state, 300).locked);

    // HelperAddRow leaves the successor at MISSIONS, so the flag is set with no map to follow, and
    // the rule must assert.
    HelperAddRow(302, 1, 0, 0x8000000);
    EXPECT_ASSERTS(MapGetLocationVisibilityFor(state, 302), "MISSIONS != testMissionData.successor");
}

TEST_F(MapHelpersTest, PortListArgumentsAreChecked) {
    TArray<uint32_t> list;
    // WORLDS is the first value out of range, the closest one to a valid world.
    EXPECT_ASSERTS(MapGetPortListFor(state, WORLDS, &list), "sourceWorld < WORLDS");
    // The source world is valid here, so only the null list can raise the assert.
    EXPECT_ASSERTS(MapGetPortListFor(state, 0, nullptr), "portList");
}

}  // namespace
