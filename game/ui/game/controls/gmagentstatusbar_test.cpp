// The health and energy bars' values against known answers worked out apart
// from the client code (tools/refs/gen_agentstatus_vectors.py).
#include "game/ui/game/gmagentstatusbar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#define GM_AGENT_BAR_TEST_NAN std::numeric_limits<float>::quiet_NaN()
#include "game/ui/game/gmagentstatusbar_vectors.inc"
#undef GM_AGENT_BAR_TEST_NAN

namespace {

void ExpectBar(const GmAgentBarValues& got, const GmAgentBarValues& want) {
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.hasNumber, want.hasNumber);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.lowMax, want.lowMax);
    EXPECT_EQ(got.pips, want.pips);
    EXPECT_EQ(got.colorId, want.colorId);
    EXPECT_EQ(got.skin, want.skin);
}

TEST(GmAgentBar, RecordsGiveTheReferenceValues) {
    for (const GmAgentBarCase& c : GM_AGENT_BAR_CASES) {
        SCOPED_TRACE(c.name);
        const GmAgentBarLook look = c.energy ? GmAgentEnergyLook(c.withNumber)
                                             : GmAgentHealthLook(c.stat.flags, c.teamColored,
                                                                 c.teamColor, c.withNumber);
        const GmAgentBarValues got = GmAgentBarCompute(c.stat, look);
        ExpectBar(got, c.want);
        EXPECT_LE(got.value, got.lowMax);
    }
}

TEST(GmAgentBar, EmptyBarsCarryOnlyTheirSkin) {
    static_assert(sizeof(GM_AGENT_BAR_EMPTY) / sizeof(GM_AGENT_BAR_EMPTY[0]) ==
                  sizeof(GM_AGENT_BAR_EMPTY_SKINS) / sizeof(GM_AGENT_BAR_EMPTY_SKINS[0]));
    for (size_t i = 0; i < sizeof(GM_AGENT_BAR_EMPTY_SKINS) / sizeof(GM_AGENT_BAR_EMPTY_SKINS[0]); ++i) {
        SCOPED_TRACE(GM_AGENT_BAR_EMPTY_SKINS[i]);
        ExpectBar(GmAgentBarEmpty(GM_AGENT_BAR_EMPTY_SKINS[i]), GM_AGENT_BAR_EMPTY[i]);
    }
}

// A pip divisor that is not positive gives no pips rather than an endless or
// undefined count.
TEST(GmAgentBar, UnsoundDivisorsGiveNoPips) {
    const AgentStat stat{0.5f, 480, 0.01f, 1.0f, 0};
    for (float divisor : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(divisor);
        GmAgentBarLook look = GmAgentHealthLook(0, false, 0, true);
        look.pipDivisor = divisor;
        const GmAgentBarValues got = GmAgentBarCompute(stat, look);
        EXPECT_EQ(got.pips, 0);
        EXPECT_EQ(got.number, 240u);
    }
}

}  // namespace

namespace {

// First match wins; the selected colour only with the highlight style.
TEST(GmAgentStatus, NameColoursByState) {
    const struct {
        uint32_t bits;
        bool highlight;
        uint32_t color;
    } cases[] = {
        {0, true, 0xFFFFFFFF},
        {GM_AGENT_STATUS_INACTIVE | GM_AGENT_STATUS_DEAD | GM_AGENT_STATUS_SELECTED, true, 0xFF808080},
        {GM_AGENT_STATUS_DEAD | GM_AGENT_STATUS_VIEW_GONE | GM_AGENT_STATUS_SELECTED, true, 0xFFA0A0A0},
        {GM_AGENT_STATUS_VIEW_GONE | GM_AGENT_STATUS_SELECTED, true, 0xFFC0C0C0},
        {GM_AGENT_STATUS_SELECTED | GM_AGENT_STATUS_HOVERED, true, 0xFFFFEB46},
        {GM_AGENT_STATUS_SELECTED, false, 0xFFFFFFFF},
        {GM_AGENT_STATUS_HOVERED, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits << " " << c.highlight);
        EXPECT_EQ(GmAgentStatusNameColor(c.bits, c.highlight), c.color);
    }
}

// In an outpost selecting another agent keeps a party member's mark; in an
// explorable map it clears; a control without an agent is never selected by
// a selection of nobody.
TEST(GmAgentStatus, TheSelectedMarkAfterASelectionChange) {
    const struct {
        uint32_t agent, manual;
        bool outpost, before, after;
    } cases[] = {
        {7, 7, false, false, true}, {7, 7, true, false, true},  {7, 9, true, true, true},
        {7, 9, false, true, false}, {7, 0, true, true, true},   {7, 0, false, true, false},
        {0, 0, false, true, false}, {0, 0, true, false, false}, {7, 9, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.agent << " " << c.manual << " " << c.outpost << " " << c.before);
        EXPECT_EQ(GmAgentStatusSelectedAfter(c.agent, c.manual, c.outpost, c.before), c.after);
    }
}

}  // namespace

namespace {

// Which bar a control draws by what it knows: inactive bars are empty with
// skin 2 whatever the record; with a view the record; without one a full
// health bar (full-bar style) or empty bars of skin 8.
TEST(GmAgentStatus, BarsByTheControlsState) {
    const AgentStat dead{0.0f, 480, 0.0f, 1.0f, 0x10};
    const AgentStat half{0.5f, 480, 0.01f, 1.0f, 0x40};
    const struct {
        const char* name;
        GmAgentBarSource source;
        GmAgentBarValues health, energy;
    } cases[] = {
        {"inactive", {true, true, half, false, 0, true, true},
         {0, false, 0, 2048, 0, 8, 2}, {0, false, 0, 2048, 0, 8, 2}},
        {"with a view", {false, true, half, false, 0, false, true},
         {1024, true, 240, 2048, 2, 8, 7}, {1024, true, 240, 2048, 15, 8, 3}},
        {"dead", {false, true, dead, false, 0, false, true},
         {0, true, 0, 2048, 0, 8, 5}, {0, true, 0, 2048, 0, 8, 3}},
        {"team colour", {false, true, half, true, 4, false, false},
         {1024, false, 0, 2048, 0, 4, 5}, {1024, false, 0, 2048, 0, 8, 3}},
        {"no view, full style", {false, false, half, false, 0, true, true},
         {2048, true, 1, 2048, 0, 8, 5}, {0, false, 0, 2048, 0, 8, 8}},
        {"no view", {false, false, half, false, 0, false, true},
         {0, false, 0, 2048, 0, 8, 8}, {0, false, 0, 2048, 0, 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("health");
            ExpectBar(GmAgentHealthBar(c.source), c.health);
        }
        {
            SCOPED_TRACE("energy");
            ExpectBar(GmAgentEnergyBar(c.source), c.energy);
        }
    }
}

}  // namespace
