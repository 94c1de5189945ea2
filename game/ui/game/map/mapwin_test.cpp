// When the whole map counts as explored.
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/map/mapwin.h"
#include "testsupport/vh_test.h"

namespace {

TEST(MapWinFullyExplored, ObservingOrAGameMapWithItsOwnImageAndTheFlag) {
    // All fields are zero, so this row has neither the image nor the flag.
    MissionClientData plain{};
    MissionClientData both{};
    both.extraFileId = 4711;
    // The extra bit 0x4 keeps flags non-zero in imageOnly below, so that case fails if the rule
    // tests for non-zero flags instead of the bit 0x40000.
    both.flags = 0x40000 | 0x4;
    MissionClientData imageOnly = both;
    imageOnly.flags = 0x4;
    MissionClientData flagOnly = both;
    flagOnly.extraFileId = 0;
    struct Case {
        const char* what;
        bool observing;
        uint32_t kind;
        const MissionClientData* row;
        bool explored;
    };
    // The two observing rows would give false without the observer, through the null row and the
    // outpost kind, so they prove that observing is decided first.
    const Case cases[] = {
        {"observing without a map", true, MISSION_CLI_MAP_NONE, nullptr, true},
        {"observing an outpost", true, MISSION_CLI_MAP_OUTPOST, &plain, true},
        {"no map", false, MISSION_CLI_MAP_GAME, nullptr, false},
        {"game map, image and flag", false, MISSION_CLI_MAP_GAME, &both, true},
        {"outpost, image and flag", false, MISSION_CLI_MAP_OUTPOST, &both, false},
        {"game map, image only", false, MISSION_CLI_MAP_GAME, &imageOnly, false},
        {"game map, flag only", false, MISSION_CLI_MAP_GAME, &flagOnly, false},
        {"game map, neither", false, MISSION_CLI_MAP_GAME, &plain, false},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the case's text tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(MapWinIsFullyExploredFor(c.observing, c.kind, c.row), c.explored) << c.what;
}

}  // namespace
