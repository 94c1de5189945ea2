// The situation music with scripted character views (a character view that
// answers the two measurement kinds as the test says): the danger
// measurement, the combat state machine with the keyed parameters it
// writes (seen through the sound front's call lines), the music check
// callback, the animation categories and the area pair.
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmusic.h"
#include "game/agentview/avtestview.h"
#include "game/const/consteffect.h"

namespace {

constexpr uint32_t AVMT_HOSTILE_KIND = 129032;
constexpr uint32_t AVMT_PARTY_KIND = 129409;
constexpr uint32_t AVMT_CLASS = 0x20000001;
constexpr uint32_t AVMT_CALLBACK_KEY = 0x4F262824;

// A character view whose answers to the two kinds the test sets.
class MusicChar : public CAgentChar {
public:
    MusicChar(uint32_t agent, bool hostile, bool counted)
        : CAgentChar(agent, AVMT_CLASS, hostile ? 3 : 1, 0), m_hostile(hostile), m_counted(counted) {}
    bool Query(uint32_t kind, uint32_t* priority) override {
        if (priority)
            *priority = 0;
        return (kind == AVMT_HOSTILE_KIND && m_hostile) || (kind == AVMT_PARTY_KIND && m_counted);
    }
    bool m_hostile;
    bool m_counted;
};

std::vector<std::wstring> s_avmtLines;

class AvMusicTest : public avtest::AvFixture {
protected:
    void SetUp() override {
        s_avmtLines.clear();
        m_hooks.call = [](const wchar_t* text) { s_avmtLines.push_back(text); };
        SndSetTestHooks(&m_hooks);
        ISndReset();
        fake.classes[AVMT_CLASS] = AvCharClass{0, 0, 20, 1};
        AvFixture::SetUp();
        const MathVec3 eye = {0, 0, 0}, target = {1, 0, 0};
        AvSetViewRay(&eye, &target);
        s_avmtLines.clear();
    }
    void TearDown() override {
        AvFixture::TearDown();
        ISndReset();
        SndSetTestHooks(nullptr);
    }
    void Restart() {
        AvShutdown();
        AvInit();
    }

    // A character of a level at (x, 0): hostile (found by the threat kind),
    // or a party member (found by the party kind, with the party flag unless
    // counted is false).
    MusicChar* AddChar(uint32_t agent, float x, uint8_t level, bool hostile, uint32_t flags = 0) {
        fake.agents[agent].point = {{x, 0}, 0, 0};
        auto* view = new MusicChar(agent, hostile, !hostile);
        EXPECT_EQ(AvManagerAddView(view), view);
        view->m_position = {x, 0, 0};
        view->m_dataVisible.level = level;
        view->m_charFlags |= flags;
        return view;
    }
    void AddParty(uint32_t first, std::vector<uint8_t> levels) {
        for (uint8_t level : levels)
            AddChar(first++, -100, level, false, AV_CHAR_PARTY);
    }
    void Remove(uint32_t agent) { AvManagerDestroyView(AvManagerFindView(agent)); }
    // The lines of the next update.
    std::vector<std::wstring> Update(float dt) {
        s_avmtLines.clear();
        AvMusicUpdate(dt);
        return s_avmtLines;
    }
    static std::wstring Param(uint32_t key, int32_t value) {
        wchar_t text[64];
        swprintf(text, 64, L"SndSetParam(%#x, %d)", key, value);
        return text;
    }
    static std::wstring Pair(int32_t a, int32_t b) {
        return L"SndSetParamPair(" + std::to_wstring(a) + L", " + std::to_wstring(b) + L")";
    }

    SndTestHooks m_hooks{};
};

const std::wstring AVMT_COMBAT_ON = L"SndSetParam(0x8f249bb0, 1)";
const std::wstring AVMT_COMBAT_OFF = L"SndSetParam(0x8f249bb0, 0)";

// ---------------------------------------------------------------------------
// The danger.

TEST_F(AvMusicTest, DangerIsThreatOverPartyStrength) {
    struct Hostile {
        uint8_t level;
        float x;
        bool boss;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> party;
        bool partyFlag;
        std::vector<Hostile> hostiles;
        float danger;
        bool boss;
    };
    const Case cases[] = {
        {"far third", {20, 20}, true, {{20, 1500, false}}, 6.0f / 40, false},
        {"near", {20, 20}, true, {{20, 1000, false}}, 0.5f, false},
        {"at 1200 still near", {20, 20}, true, {{20, 1200, false}}, 0.5f, false},
        {"beyond 2400", {20, 20}, true, {{20, 2401, false}}, 0.0f, false},
        {"far boss", {20, 20}, true, {{10, 2000, true}}, 13.0f / 40, true},
        {"near boss", {20, 20}, true, {{10, 500, true}}, 1.0f, true},
        {"no party flag", {20, 20}, false, {{1, 500, false}}, 1.0f, false},
        {"no party at all", {}, true, {{1, 2300, false}, {3, 100, false}}, 3.0f, false},
        {"party of level 1", {1}, true, {{3, 100, false}}, 3.0f, false},
        {"several", {10, 20, 30}, true, {{30, 100, false}, {30, 1300, false}, {5, 2000, true}}, 46.0f / 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        SndSetParamPair(2, 0);  // combat music plays: the end writes the boss flag
        uint32_t agent = 1;
        for (uint8_t level : c.party)
            AddChar(agent++, -100, level, false, c.partyFlag ? (uint32_t)AV_CHAR_PARTY : 0u);
        for (const Hostile& h : c.hostiles)
            AddChar(agent++, h.x, h.level, true, h.boss ? (uint32_t)AV_CHAR_GLOW : 0u);
        const auto lines = Update(1.0f);
        EXPECT_FLOAT_EQ(AvMusicGetDanger(), c.danger);
        EXPECT_EQ(lines.front(), Param(0xCCBDD8BD, c.boss ? 1 : 0));
        EXPECT_EQ(lines[1], Param(0x44F40CE5, c.danger >= 1.5f ? 1 : 0));
    }
}

// Once a second: a change between measurements is seen at the next one.
TEST_F(AvMusicTest, DangerIsMeasuredOnceASecond) {
    AddParty(1, {20, 20});
    AddChar(5, 1000, 20, true);
    Update(0.5f);
    EXPECT_EQ(AvMusicGetDanger(), 0.0f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 0.5f);
    AddChar(6, 1000, 20, true);
    Update(0.9f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 0.5f);
    Update(0.1f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 1.0f);
}

// A view of another kind that the base query lets through counts nothing.
TEST_F(AvMusicTest, OtherViewsCollectedByTheKindsCountNothing) {
    AddParty(1, {20, 20});
    Add(9, 500, 0)->accepts = AVMT_HOSTILE_KIND | AVMT_PARTY_KIND;
    Update(1.0f);
    EXPECT_EQ(AvMusicGetDanger(), 0.0f);
}

// ---------------------------------------------------------------------------
// Combat.

TEST_F(AvMusicTest, AnOutpostNeverStartsCombat) {
    for (uint32_t mapKind : {0u, 1u}) {
        SCOPED_TRACE(mapKind);
        fake.mapKind = mapKind;
        Restart();
        AddParty(1, {20, 20});
        AddChar(5, 500, 20, true);
        AvManagerAlertAdd();
        AvMusicResetCombatClock();
        for (int i = 0; i < 12; ++i)
            Update(0.25f);
        EXPECT_EQ(AvMusicGetDanger(), mapKind ? 0.5f : 0.0f);
        EXPECT_EQ(AvMusicGetCombat(), mapKind);
        EXPECT_EQ(SndGetParamDefault(), mapKind ? 2 : 0);
        AvManagerAlertRelease();
    }
}

// Combat starts only with an alert party, damage shown within 30 s and D
// of at least 0.5.
TEST_F(AvMusicTest, CombatStartsOnAlertRecentDamageAndDanger) {
    struct Case {
        const char* what;
        float x;
        bool alert;
        bool damage;
        bool starts;
    };
    const Case cases[] = {
        {"all three", 1000, true, true, true},      {"far: D 0.15", 1500, true, true, false},
        {"not alert", 1000, false, true, false},    {"no damage shown", 1000, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        SndSetParamPair(0, 0);
        AddParty(1, {20, 20});
        AddChar(5, c.x, 20, true);
        if (c.alert)
            AvManagerAlertAdd();
        if (c.damage)
            AvMusicResetCombatClock();
        const auto lines = Update(1.0f);
        if (c.starts)
            EXPECT_EQ(lines, (std::vector<std::wstring>{Param(0xCCBDD8BD, 0), Param(0x44F40CE5, 0), Pair(2, 0),
                                                        AVMT_COMBAT_ON}));
        else
            EXPECT_EQ(lines, (std::vector<std::wstring>{AVMT_COMBAT_OFF}));
        EXPECT_EQ(AvMusicGetCombat(), c.starts ? 1u : 0u);
        if (c.alert)
            AvManagerAlertRelease();
    }
}

// Calm danger ends combat after 5 s; the music switches back once.
TEST_F(AvMusicTest, CombatEndsWhenTheDangerIsGone) {
    AddParty(1, {20, 20});
    AddChar(5, 1000, 20, true);
    AvManagerAlertAdd();
    AvMusicResetCombatClock();
    Update(1.0f);
    ASSERT_EQ(AvMusicGetCombat(), 1u);
    EXPECT_EQ(Update(1.0f), (std::vector<std::wstring>{AVMT_COMBAT_ON})) << "the combat music already plays";
    Remove(5);
    EXPECT_EQ(Update(1.0f), (std::vector<std::wstring>{AVMT_COMBAT_ON})) << "3 s: not yet calm long enough";
    EXPECT_EQ(AvMusicGetDanger(), 0.0f);
    Update(1.0f);
    EXPECT_EQ(Update(1.0f), (std::vector<std::wstring>{Param(0xCCBDD8BD, 0), Param(0x44F40CE5, 0), Pair(0, 0),
                                                       AVMT_COMBAT_OFF}));
    EXPECT_FLOAT_EQ(AvMusicGetCombatClock(), 5.0f);
    EXPECT_EQ(Update(1.0f), (std::vector<std::wstring>{AVMT_COMBAT_OFF}));
    AvManagerAlertRelease();
}

// A boss keeps combat up until the party calms down and 30 s pass; the end
// reports the boss and the high danger.
TEST_F(AvMusicTest, CombatEndsWithTheAlertAndReportsTheBoss) {
    AddParty(1, {20, 20});
    AddChar(5, 500, 20, true, AV_CHAR_GLOW);
    AvManagerAlertAdd();
    AvMusicResetCombatClock();
    Update(1.0f);
    ASSERT_EQ(AvMusicGetCombat(), 1u);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 2.0f);
    AvManagerAlertRelease();
    for (int second = 2; second < 30; ++second)
        ASSERT_EQ(Update(1.0f), (std::vector<std::wstring>{AVMT_COMBAT_ON})) << second;
    EXPECT_EQ(Update(1.0f), (std::vector<std::wstring>{Param(0xCCBDD8BD, 1), Param(0x44F40CE5, 1), Pair(0, 0),
                                                       AVMT_COMBAT_OFF}));
}

// The music script's check ends combat music at a danger of 0.2 or less.
TEST_F(AvMusicTest, TheMusicCheckEndsCalmCombat) {
    AddParty(1, {20, 20});
    MusicChar* hostile = AddChar(5, 1000, 20, true);
    AvManagerAlertAdd();
    AvMusicResetCombatClock();
    Update(1.0f);
    ASSERT_EQ(AvMusicGetCombat(), 1u);
    s_avmtLines.clear();
    SndRunScriptCallback(AVMT_CALLBACK_KEY);
    EXPECT_EQ(AvMusicGetCombat(), 1u) << "D 0.5";
    hostile->m_position.x = 1500;  // D 0.15: above the end of step 3, below the check's
    Update(1.0f);
    EXPECT_EQ(AvMusicGetCombat(), 1u);
    s_avmtLines.clear();
    SndRunScriptCallback(AVMT_CALLBACK_KEY);
    EXPECT_EQ(AvMusicGetCombat(), 0u);
    EXPECT_EQ(s_avmtLines, (std::vector<std::wstring>{Pair(0, 0)}));
    AvManagerAlertRelease();
    // Gone with the module.
    AvShutdown();
    s_avmtLines.clear();
    SndRunScriptCallback(AVMT_CALLBACK_KEY);
    EXPECT_TRUE(s_avmtLines.empty());
    AvInit();
}

// ---------------------------------------------------------------------------
// Animation categories.

TEST_F(AvMusicTest, CategoriesKeepFourNearbyCharactersEach) {
    constexpr uint32_t SEQ_CAT3 = 0x36B83630, SEQ_CAT4 = 0x31D95054, SEQ_CAT0 = 0x363540B9;
    uint32_t agents[8];
    const auto list = [&](uint32_t category) {
        const uint32_t n = AvMusicCategoryAgents(category, agents, 8);
        return std::vector<uint32_t>(agents, agents + n);
    };
    const MathVec3 near = {1799, 0, 0}, far = {1801, 0, 0};
    // Exploring: nothing is noted.
    AvMusicNoteAnimation(1, &near, SEQ_CAT3);
    EXPECT_TRUE(list(3).empty());

    SndSetParamPair(1, 0);
    for (uint32_t agent = 1; agent <= 5; ++agent)
        AvMusicNoteAnimation(agent, &near, SEQ_CAT3);
    EXPECT_EQ(list(3), (std::vector<uint32_t>{2, 3, 4, 5})) << "the fifth pushes out the oldest";
    AvMusicNoteAnimation(6, &far, SEQ_CAT3);
    AvMusicNoteAnimation(7, &near, 0x12345678);
    EXPECT_EQ(list(3), (std::vector<uint32_t>{2, 3, 4, 5})) << "too far, or no category";
    AvMusicNoteAnimation(3, &near, SEQ_CAT4);
    EXPECT_EQ(list(3), (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(list(4), (std::vector<uint32_t>{3}));
    AvMusicForgetAgent(4);
    AvMusicForgetAgent(99);
    EXPECT_EQ(list(3), (std::vector<uint32_t>{2, 5}));

    // Entries last 12 s of the category clock.
    Update(6.0f);
    AvMusicNoteAnimation(8, &near, SEQ_CAT0);
    Update(5.9f);
    EXPECT_EQ(list(3).size(), 2u);
    Update(0.1f);
    EXPECT_TRUE(list(3).empty());
    EXPECT_TRUE(list(4).empty());
    EXPECT_EQ(list(0), (std::vector<uint32_t>{8}));

    // Mode 0 keeps categories 0 and 1, but drops everything when 2 to 6
    // hold any.
    SndSetParamPair(0, 0);
    Update(0.1f);
    EXPECT_EQ(list(0), (std::vector<uint32_t>{8}));
    SndSetParamPair(3, 0);
    AvMusicNoteAnimation(9, &near, SEQ_CAT4);
    SndSetParamPair(0, 0);
    Update(0.1f);
    EXPECT_TRUE(list(0).empty());
    EXPECT_TRUE(list(4).empty());
}

// Every category can fill at once: the pool holds them all.
TEST_F(AvMusicTest, ThePoolHoldsEveryCategoryFull) {
    const uint32_t sequences[] = {0x363540B9, 0x303BDCAA, 0x31939CBB, 0x36B83630, 0x31D95054, 0xBD7C136B, 0x9D210D0E};
    const MathVec3 near = {10, 0, 0};
    SndSetParamPair(3, 0);
    uint32_t agent = 1;
    for (uint32_t round = 0; round < 6; ++round)
        for (uint32_t seq : sequences)
            AvMusicNoteAnimation(agent++, &near, seq);
    AvMusicNoteAnimation(agent++, &near, 0x43394F1D);  // category 2's second sequence
    uint32_t agents[4];
    for (uint32_t category = 0; category < 7; ++category)
        EXPECT_EQ(AvMusicCategoryAgents(category, agents, 4), 4u) << category;
    EXPECT_EQ(agents[3], 42u) << "category 6's newest";
}

// ---------------------------------------------------------------------------
// The area and the measurement's memory.

TEST_F(AvMusicTest, TheAreaBecomesTheParameterPair) {
    // The rule table's pairs: mode 4 for areas 0 to 21, area 22 the pair
    // {0, 0}.
    for (uint32_t area = 0; area < 23; ++area) {
        uint32_t mode, track;
        ConstMusicGetPair(area, &mode, &track);
        EXPECT_EQ(mode, area < 22 ? 4u : 0u) << area;
        s_avmtLines.clear();
        AvMusicSetArea(area);
        EXPECT_EQ(s_avmtLines, (std::vector<std::wstring>{Pair((int32_t)mode, (int32_t)track)})) << area;
        EXPECT_EQ(SndGetParamDefault(), (int32_t)mode);
    }
    for (uint32_t area : {23u, 24u, 0xFFFFu, 0xFFFFFFFFu}) {
        s_avmtLines.clear();
        AvMusicSetArea(area);
        EXPECT_TRUE(s_avmtLines.empty()) << area;
    }
}

TEST_F(AvMusicTest, NoAllocationAfterTheFirstMeasurement) {
    AddParty(1, {20, 20, 20, 20, 20, 20, 20, 20});
    for (uint32_t agent = 10; agent < 210; ++agent)
        AddChar(agent, 100.0f + 10.0f * (float)agent, 5, true);
    m_hooks.call = nullptr;
    AvMusicUpdate(1.0f);
    const size_t before = MemGetBytesInUse();
    MemTakePeakBytesInUse();
    for (int i = 0; i < 5; ++i)
        AvMusicUpdate(1.0f);
    EXPECT_EQ(MemTakePeakBytesInUse(), before);
    EXPECT_EQ(MemGetBytesInUse(), before);
    EXPECT_GT(AvMusicGetDanger(), 0.0f);
}

}  // namespace
