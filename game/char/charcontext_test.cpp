// The character client's context: creation, the reset between game-server
// connections and the tables that grow to ids from server messages.
#include <cmath>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_int.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "engine/sound/snd.h"
#include "testsupport/logcapture.h"
#include "testsupport/recsnddev.h"
#include "testsupport/vh_test.h"

namespace {

// A sound behind a handle that tells when its last reference went.
struct TestSound : CHandleObject {
    // Counts itself in the caller's counter and out again in the destructor, so a counter back at
    // 0 proves the object was freed.
    explicit TestSound(int* alive) : m_alive(alive) { ++*m_alive; }
    ~TestSound() override { --*m_alive; }
    // Borrowed from the test; the counter must outlive the object.
    int* m_alive;
};

// Gives each test its own property context, and with it a character client context that no earlier
// test has filled.
class CharContextTest : public ::testing::Test {
protected:
    // The earlier context is remembered before the new one is made current, since
    // ICharCliGetContext looks only in the current one.
    void SetUp() override {
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    // The test's context is destroyed while it is still current, and only then is the earlier one
    // put back.
    void TearDown() override {
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }
    static CharCliContext* Context() { return ICharCliGetContext(); }

    // The counts of every member array, in member order.
    static std::vector<unsigned> Counts(const CharCliContext* c) {
        // Returned as one vector so that two contexts compare in a single check; the position of a
        // difference tells which array it is. The first and last mission sets stand for all five.
        return {c->accumMessageText.Count(), c->accumDialogText.Count(),
                c->accumIntList[0].Count(),  c->accumIntList[1].Count(),
                c->accumMapInitData.Count(), c->accumCompletionEntries.Count(),
                c->accumScoreList.Count(),   c->agentPools.Count(),
                c->agentDisplays.Count(),    c->infoLines.Count(),
                c->questDoneBits.Count(),    c->challengeSortArray.Count(),
                c->preloadFiles.Count(),     c->textEntries.Count(),
                c->henchmanAgents.Count(),   c->mapBits.Count(),
                c->agentCounters.Count(),    c->missionBits[0].Count(),
                c->missionBits[4].Count(),   c->mapSounds.Count(),
                c->agentExtras.Count(),      c->markers.Count(),
                c->monsters.Count(),         c->players.Count(),
                c->titles.Count(),           c->titleTracks.Count(),
                c->locationBits.Count()};
    }
    // The words outside the arrays, in member order.
    static std::vector<uint32_t> Words(const CharCliContext* c) {
        // Pointers and the player name are reduced to set or not set, because two contexts with
        // equal state still hold different addresses.
        std::vector<uint32_t> words = {c->acctNameData != nullptr,
                                       c->accumMapInitDims[0],
                                       c->accumMapInitDims[1],
                                       c->accumMapInitOffset,
                                       c->activeQuest,
                                       c->clientFlags,
                                       c->mapDims[0],
                                       c->mapDims[1],
                                       c->pendingFloatParam,
                                       c->pendingStat,
                                       c->playerId,
                                       c->playerControlledChar != nullptr,
                                       c->partyFormationFlag,
                                       c->characterValue,
                                       !c->playerName.IsEmpty(),
                                       c->agentLastValue64,
                                       c->playerTeamToken,
                                       c->visFlags,
                                       c->effectCount,
                                       c->effectMode};
        // The lengths here and below are written out by hand, so they must follow the sizes of the
        // member arrays.
        words.insert(words.end(), c->pendingEffect, c->pendingEffect + 5);
        for (const auto& pair : c->stat)
            words.insert(words.end(), pair, pair + 2);
        words.insert(words.end(), c->statExtra, c->statExtra + 4);
        return words;
    }
    // The sign is checked because isinf also accepts negative infinity. A point such as {1, 2, 3,
    // 0} fails at the first test.
    static bool Unset(const CharPoint& p) {
        return std::isinf(p.x) && p.x > 0 && std::isinf(p.y) && p.y > 0 && !p.plane && !p.reserved;
    }

    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

// The factory lookup shows that creating the property context also ran CharCliContextCreate, which
// does the registration.
TEST_F(CharContextTest, CreationRegistersTheCharacterFactory) {
    EXPECT_NE(IAgentGetContext()->def[1].classFactoryFunc, nullptr);
    EXPECT_TRUE(Unset(Context()->objectivePoint));
    EXPECT_TRUE(Unset(Context()->lastSentPoint));
}

// The factory's object joins charObjects and leaves it, freed, when its
// agent goes; the controlled character's pointer goes with it.
TEST_F(CharContextTest, CharacterObjectsFollowTheirAgents) {
    // The factory is taken from the agent table and called directly, so the test needs no real
    // agents.
    AgentClassFactoryFunc factory = IAgentGetContext()->def[1].classFactoryFunc;
    ASSERT_NE(factory, nullptr);
    AgentNotifyFunc notify[2] = {};
    void* objects[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        float radius[3] = {};
        uint32_t mask[3] = {};
        // Makes agents 10 and 11, both with user value 7. The 8 goes to the parameter the factory
        // ignores.
        factory(10 + i, 7, 8, &notify[i], &objects[i], radius, mask);
        ASSERT_NE(notify[i], nullptr);
        ASSERT_NE(objects[i], nullptr);
    }
    const CharCliChar* first = static_cast<const CharCliChar*>(objects[0]);
    EXPECT_EQ(first->m_agent, 10u);
    EXPECT_EQ(first->m_class, 7u);
    // The first object is still the head after the second was made, so new objects join at the end
    // of the list.
    EXPECT_EQ(Context()->charObjects.Head(), first);
    Context()->playerControlledChar = static_cast<CharCliChar*>(objects[0]);
    // Measured once both objects exist, so the drop checked below can only come from the destroy
    // notification.
    const size_t before = MemGetBytesInUse();
    // Built by hand in place of the agent layer: it names agent 10 and carries that agent's
    // object, which the callback is to free.
    AgentNotification destroy = {NOTIFY_DESTROY, 10, 1, objects[0], 0, 0, nullptr, 0};
    notify[0](&destroy);
    EXPECT_LT(MemGetBytesInUse(), before);
    EXPECT_EQ(Context()->playerControlledChar, nullptr);
    EXPECT_EQ(Context()->charObjects.Head(), objects[1]);
    // With no successor, the second object is the only one left in the list.
    EXPECT_EQ(Context()->charObjects.Next(static_cast<CharCliChar*>(objects[1])), nullptr);
    // The other one is freed with the context.
}

// The second context is never put in the property slot. The reset therefore acts on the fixture's
// context alone, and the fresh one serves as an untouched baseline that must be destroyed by hand.
TEST_F(CharContextTest, ResetRightAfterCreationEqualsANewContext) {
    CharCliContext* fresh = static_cast<CharCliContext*>(CharCliContextCreate());
    CharCliContextReset();
    EXPECT_EQ(Counts(Context()), Counts(fresh));
    EXPECT_EQ(Words(Context()), Words(fresh));
    EXPECT_TRUE(Unset(Context()->objectivePoint));
    EXPECT_TRUE(Unset(Context()->lastSentPoint));
    CharCliContextDestroy(fresh);
    CharCliContextDestroy(nullptr);  // ignored
}

// Fills both kinds of state with values that differ from the cleared ones, resets once, then
// checks each kind apart.
TEST_F(CharContextTest, ResetEmptiesTheConnectionStateAndKeepsTheRest) {
    CharCliContext* c = Context();
    // Per-connection state.
    c->acctNameData = new CharAcctNameData{};
    // The context owns this record from the assignment on; the reset deletes it, so the test does
    // not.
    c->acctNameData->name.Set(L"Account");
    c->accumMessageText.Add(L'x');
    c->accumIntList[1].Add(7);
    c->accumMapInitData.Add(1);
    c->accumMapInitDims[0] = 32;
    c->accumMapInitOffset = 1;
    // Growing to id 12 makes the table reach index 12 and returns that record. It is written at
    // once, since a later growth may move the storage.
    CharTableGrowTo(&c->agentPools, 12, CHAR_AGENT_ID_MAX)->status = 3;
    c->agentDisplays.Add(CharAgentDisplay{5, 1, CHAR_CLASS_PLAYER_BASE + 1});
    c->objectivePoint = CharPoint{1, 2, 3, 0};
    c->lastSentPoint = CharPoint{4, 5, 6, 0};
    c->activeQuest = 9;
    c->challengeSortArray.Add(CharQuest{});
    c->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    // A high index on purpose: a clear that reached only the first elements would leave this one
    // set. The same goes for stat[14][1] below.
    c->pendingEffect[4] = 1;
    c->playerId = 3;
    c->playerName.Set(L"Player");
    c->stat[14][1] = 5;
    c->visFlags = 0x80;
    CharTableGrowTo(&c->players, 2, CHAR_PLAYER_ID_MAX)->charName.Set(L"Name");
    CharTableGrowTo(&c->agentExtras, 40, CHAR_AGENT_ID_MAX)->nameOverride.Set(L"Other");
    CharTableGrowTo(&c->titles, 3, CHAR_TITLE_ID_MAX)->name.Set(L"Title");
    c->effectCount = 2;
    // What outlives the connection.
    c->mapBits.SetBits(100, 1, 1);
    c->mapDims[0] = 64;
    c->questDoneBits.SetBits(7, 1, 1);
    // Each mission set gets a different bit, 3 to 7, so a mix-up between the sets would show.
    for (unsigned i = 0; i < 5; ++i)
        c->missionBits[i].SetBits(3 + i, 1, 1);
    CharTableGrowTo(&c->titleTracks, 4, CHAR_TRACK_ID_MAX)->tier = 2;
    c->locationBits.SetBits(40, 1, 1);

    CharCliContextReset();

    // The pointer taken before the reset is still good, because the context is cleared in place
    // and not replaced.
    EXPECT_EQ(c->acctNameData, nullptr);
    EXPECT_EQ(c->accumMessageText.Count(), 0u);
    EXPECT_EQ(c->accumIntList[1].Count(), 0u);
    EXPECT_EQ(c->accumMapInitData.Count(), 0u);
    EXPECT_EQ(c->accumMapInitDims[0], 0u);
    EXPECT_EQ(c->accumMapInitOffset, 0u);
    EXPECT_EQ(c->agentPools.Count(), 0u);
    EXPECT_EQ(c->agentDisplays.Count(), 0u);
    EXPECT_TRUE(Unset(c->objectivePoint));
    EXPECT_TRUE(Unset(c->lastSentPoint));
    EXPECT_EQ(c->activeQuest, 0u);
    EXPECT_EQ(c->challengeSortArray.Count(), 0u);
    EXPECT_EQ(c->clientFlags, 0u);
    EXPECT_EQ(c->pendingEffect[4], 0u);
    EXPECT_EQ(c->playerId, 0u);
    EXPECT_TRUE(c->playerName.IsEmpty());
    EXPECT_EQ(c->stat[14][1], 0u);
    EXPECT_EQ(c->visFlags, 0u);
    EXPECT_EQ(c->players.Count(), 0u);
    EXPECT_EQ(c->agentExtras.Count(), 0u);
    EXPECT_EQ(c->titles.Count(), 0u);
    EXPECT_EQ(c->effectCount, 0u);

    EXPECT_TRUE(c->mapBits.GetBit(100));
    EXPECT_EQ(c->mapDims[0], 64u);
    EXPECT_TRUE(c->questDoneBits.GetBit(7));
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_TRUE(c->missionBits[i].GetBit(3 + i)) << i;
    // Id 4 gave five records, 0 to 4. The assertion ends the test before record 4 is read from a
    // shorter table.
    ASSERT_EQ(c->titleTracks.Count(), 5u);
    EXPECT_EQ(c->titleTracks[4].tier, 2u);
    EXPECT_TRUE(c->locationBits.GetBit(40));
}

TEST_F(CharContextTest, ResetStopsTheMapSoundsWithAFade) {
    // Must exist before the first SndPlay, so that the plays and the stops all reach the recorder.
    vhtest::SndCallRecorder sound;
    for (int i = 0; i < 3; ++i)
        Context()->mapSounds.Add(SndPlay(L"map sound", SND_TYPE_BACKGROUND));
    CharCliContextReset();
    // The recorded text includes the fade, so this also pins CHAR_MAP_SOUND_FADE_MS to 500.
    EXPECT_EQ(sound.Count(L"SndStop(500)"), 3u);
    unsigned stops = 0;
    // Counts every line that begins with SndStop(, whatever its fade. Three here and three with
    // 500 above mean that no sound was stopped twice or with another fade.
    for (const std::wstring& line : sound.Lines())
        stops += line.rfind(L"SndStop(", 0) == 0;
    EXPECT_EQ(stops, 3u);
    EXPECT_EQ(Context()->mapSounds.Count(), 0u);
}

// Sounds the context still holds when it goes are closed without a stop.
TEST_F(CharContextTest, DestructionClosesTheMapSounds) {
    int alive = 0;
    // A context of its own, because the fixture's is destroyed only after the test body, too late
    // to check the counter.
    CharCliContext* other = static_cast<CharCliContext*>(CharCliContextCreate());
    // The counter goes to 1 here. The handle is the only reference, so closing it must bring the
    // counter back to 0.
    other->mapSounds.Add(HandleCreate<HSound>(new TestSound(&alive), "HSound", 0));
    CharCliContextDestroy(other);
    EXPECT_EQ(alive, 0);
}

// Ids come from server messages, so a refused one must return null and leave both the table and
// the memory use unchanged.
TEST_F(CharContextTest, TablesGrowToServerIdsOnlyBelowTheirCeiling) {
    CharCliContext* c = Context();
    struct Case {
        uint32_t id;
        bool grows;
    };
    // The ceiling itself is still accepted. For 0xFFFFFFFF, id + 1 wraps to 0, so a check made on
    // the needed count instead of the id would let it through. The accepted ids come first, so the
    // refused ones meet a filled table.
    const Case cases[] = {{0, true}, {CHAR_AGENT_ID_MAX, true}, {CHAR_AGENT_ID_MAX + 1, false},
                          {0x7FFFFFFF, false}, {0xFFFFFFFF, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Taken anew for each case, because the accepted ids before it have already grown the
        // table.
        const size_t before = MemGetBytesInUse();
        const unsigned count = c->agentExtras.Count();
        CharAgentExtra* extra = CharTableGrowTo(&c->agentExtras, k.id, CHAR_AGENT_ID_MAX);
        EXPECT_EQ(extra != nullptr, k.grows);
        if (!k.grows) {
            EXPECT_EQ(c->agentExtras.Count(), count);
            EXPECT_EQ(MemGetBytesInUse(), before);
        }
    }
    // New records start empty, also where the array reuses its storage.
    c->agentExtras[7].value0 = 5;
    // Keeps records 0 to 2. Growing to id 9 then makes 3 to 9 again, including 7, whose old value
    // 5 must not come back.
    c->agentExtras.Truncate(3);
    CharAgentExtra* again = CharTableGrowTo(&c->agentExtras, 9, CHAR_AGENT_ID_MAX);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(c->agentExtras[7].value0, 0u);
    EXPECT_TRUE(c->agentExtras[7].nameOverride.IsEmpty());
    // Here the table starts empty, so this checks a first growth, where the record for id 20 must
    // begin with status 0.
    CharAgentPools* pools = CharTableGrowTo(&c->agentPools, 20, CHAR_AGENT_ID_MAX);
    ASSERT_NE(pools, nullptr);
    EXPECT_EQ(pools->status, 0u);
}

}  // namespace
