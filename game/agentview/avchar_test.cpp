// The character view against the recording fake: creation over the stored
// record, death at creation, the stored record after the view, water, fade
// and the overhead bar; the action queue with its triggers and the effects
// that wait for them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avsound_int.h"
#include "game/agentview/avtestview.h"
#include "testsupport/avcharfake.h"
#include "testsupport/logcapture.h"

namespace {

// The agent sounds go to the character views' record.
void RecordSound(const char* line) {
    // The text goes in as an argument of "%s", so a percent sign inside a recorded line is not
    // read as a format.
    AvCharStandInRecord("%s", line);
}

constexpr uint32_t AVCHAR_TEST_MONSTER = 0x20000001;
constexpr uint32_t AVCHAR_TEST_PLAYER = 0x30000002;
constexpr float AVCHAR_TEST_FRAME = 1.0f / 60;

// Shared fixture: SetUp registers the two classes, then hands every test an empty call record.
// Fakes and views are driven directly, and nothing moves until a test calls AvUpdate or RunUntil.
class AvCharTest : public avtest::AvFixture {
protected:
    void SetUp() override {
        // The third number is the class level: the level test reads 17 back when nothing is stored
        // for the agent.
        fake.classes[AVCHAR_TEST_MONSTER] = AvCharClass{0, 0, 17, 4};
        fake.classes[AVCHAR_TEST_PLAYER] = AvCharClass{0, 0, 20, 1};
        // The projectile models of the casts below.
        charFake.effectFiles[99] = 0x1D699;
        charFake.effectFiles[3] = 0x1D603;
        // The class tables are filled before the base setup, and the record is cleared after it,
        // so lines written during setup never count in a test.
        AvFixture::SetUp();
        AvCharStandInReset();
        AvSoundSetRecorder(RecordSound);
    }
    void TearDown() override {
        // The recorder goes first, so sounds played while the base fixture tears down are no
        // longer recorded.
        AvSoundSetRecorder(nullptr);
        AvFixture::TearDown();
        AvCharRecordCalls(false);
    }

    // Creates a view and returns it. A nonzero player selects the player call. EXPECT_NE does not
    // stop the test, so a failed creation still hands null to the caller.
    CAgentChar* Make(uint32_t agent, uint32_t classId = AVCHAR_TEST_MONSTER, uint32_t player = 0) {
        // Agents stand 100 units apart by id: agent 7 at x 700, agent 8 at x 800, which is also
        // where the casts below aim.
        fake.agents[agent].point = {{100.0f * (float)agent, 0}, 0, 0};
        if (player)
            AvCreateCharViewEx(agent, classId, player);
        else
            AvCreateCharView(agent, classId);
        CAgentChar* view = AvCharFind(agent);
        EXPECT_NE(view, nullptr);
        return view;
    }
    // Frames of the agent views until the trigger clock passes t.
    void RunUntil(double t) {
        // The clock is read before each frame, so the run ends on the first frame at or past t,
        // less than one frame (about 0.017 s) late. The time is absolute: a t already passed runs
        // no frame.
        while (AvTriggerGetClock() < t)
            AvUpdate(AVCHAR_TEST_FRAME);
    }
    // The floating numbers shown over an agent (UI message 0x1000000F).
    std::vector<vhtest::AvFakeEnv::Broadcast> Numbers(uint32_t agent) const {
        // The agent is word 0 of the message, so an empty message is ruled out before that word is
        // read.
        std::vector<vhtest::AvFakeEnv::Broadcast> out;
        for (const auto& b : fake.broadcasts)
            if (b.msgId == AV_MSG_NUMBER && !b.words.empty() && b.words[0] == agent)
                out.push_back(b);
        return out;
    }
    std::vector<vhtest::AvFakeEnv::Broadcast> Posts(uint32_t msgId) const {
        std::vector<vhtest::AvFakeEnv::Broadcast> out;
        for (const auto& b : fake.broadcasts)
            if (b.msgId == msgId)
                out.push_back(b);
        return out;
    }
    // Counts whole lines that are equal; lines with changing numbers at the end need
    // RecordedPrefix.
    size_t Recorded(const std::string& line) const {
        const auto& calls = AvCharStandInCalls();
        return (size_t)std::count(calls.begin(), calls.end(), line);
    }
    size_t RecordedPrefix(const std::string& prefix) const {
        size_t n = 0;
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix test; its bool adds 0 or 1.
        for (const std::string& l : AvCharStandInCalls())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

    // Built from the address of the base fixture's fake, which exists by then because base members
    // are constructed before those of the derived class.
    vhtest::AvCharFakeEnv charFake{&fake};
};

// ---------------------------------------------------------------------------
// The view and its stored record.

TEST_F(AvCharTest, AViewStartsFromTheStoredRecord) {
    // All of these setters run before a view exists, so the values can reach the view through the
    // stored record alone.
    AvCharSetProfessions(7, 3, 5);
    AvCharSetLevel(7, 12);
    AvCharSetTeam(7, 4);
    AvCharSetStatMax(7, AV_CHAR_STAT_HEALTH, 480);
    AvCharSetStatValue(7, AV_CHAR_STAT_HEALTH, 0.5f, 0.0f);
    AvCharSetFlagsQuiet(7, 0x4000);
    CAgentChar* view = Make(7);
    const IAgentView::CCharData& d = view->m_dataVisible;
    EXPECT_EQ(d.primary, 3);
    EXPECT_EQ(d.secondary, 5);
    EXPECT_EQ(d.level, 12) << "the stored level, not the class record's";
    EXPECT_EQ(d.teamColor, 4);
    EXPECT_EQ(d.health.maximum, 480u);
    EXPECT_EQ(d.health.value, 0.5f);
    EXPECT_EQ(d.statusFlags, 0x4000u);
    uint32_t primary = 0, secondary = 0;
    AvGetCharProfessions(7, &primary, &secondary);
    // Both professions are checked in one number: 3 * 10 + 5 = 35, so swapped values would give 53
    // and fail.
    EXPECT_EQ(primary * 10 + secondary, 35u);
    EXPECT_EQ(AvGetCharLevel(7), 12);
}

TEST_F(AvCharTest, AnUnknownLevelTakesTheClassLevelAndKeepsIt) {
    Make(7);
    EXPECT_EQ(AvGetCharLevel(7), 17);
    EXPECT_EQ(CharDataGetLevel(7), 17) << "the stored record keeps the class level";
    EXPECT_TRUE(AvHasView(7));
    // Without a class record the level stays unknown.
    Make(8, 0x20000055);
    EXPECT_EQ(AvGetCharLevel(8), AV_CHAR_LEVEL_UNKNOWN);
}

TEST_F(AvCharTest, ACharacterCreatedDeadIsDeadFromTheFirstFrame) {
    for (bool dead : {false, true}) {
        SCOPED_TRACE(dead);
        // Each pass uses its own agent, so the dead one does not inherit the view or the stored
        // record of the living one.
        const uint32_t agent = dead ? 8 : 7;
        // Half health with a rate of 0.1 a second: one second later the living agent has 0.6 and
        // the dead one still 0.5.
        AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 0.5f, 0.1f);
        if (dead)
            AvCharSetFlags(agent, AV_CHAR_STATUS_DEAD);
        // Clears the lines of the setup above, so the count of idle animations below covers the
        // creation alone.
        AvCharStandInReset();
        CAgentChar* view = Make(agent);
        EXPECT_EQ(view->IsDead(), dead);
        EXPECT_EQ((view->m_flags & AV_FLAG_GROUND_ALIGNED) != 0, dead);
        EXPECT_EQ(view->m_animation, dead ? 61u : 2u) << "no idle for the dead";
        EXPECT_EQ(Recorded("Anim " + std::to_string(agent) + " 2"), dead ? 0u : 1u);
        AvUpdate(1.0f);
        EXPECT_NEAR(view->m_dataVisible.health.value, dead ? 0.5f : 0.6f, 1e-5f)
            << "the statistics of the dead do not advance";
        AvCharStat stat;
        AvGetCharStat(agent, &stat);
        // For the living this is an upper bound: the comparison holds for any fill up to 0.6. For
        // the dead the fill must be exactly 0 although the value underneath is still 0.5.
        EXPECT_EQ(stat.fill, dead ? 0.0f : std::min(0.6f, stat.fill));
    }
}

TEST_F(AvCharTest, OnlyAPartyMembersRecordOutlivesItsView) {
    fake.mapKind = 1;
    fake.partyAgents = {7};
    // Both agents get the same values, so a difference after the views are destroyed comes from
    // party membership alone.
    for (uint32_t agent : {7u, 8u}) {
        Make(agent);
        AvCharSetLevel(agent, 30);
        AvCharSetSitPose(agent, 3);
        AvCharSetGuild(agent, 9);
    }
    EXPECT_TRUE(AvCharFind(7)->m_charFlags & AV_CHAR_PARTY);
    EXPECT_FALSE(AvCharFind(8)->m_charFlags & AV_CHAR_PARTY);
    AvDestroyCharView(7);
    AvDestroyCharView(8);
    const IAgentView::CCharData* member = CharDataFind(7);
    const IAgentView::CCharData* other = CharDataFind(8);
    // Stops here on null, since the lines below dereference both records.
    ASSERT_TRUE(member && other);
    EXPECT_EQ(member->level, 30);
    EXPECT_EQ(member->guildId, 9);
    EXPECT_EQ(other->level, AV_CHAR_LEVEL_UNKNOWN);
    EXPECT_EQ(other->guildId, 0);
    EXPECT_EQ(other->sitPose, 3) << "the sit pose stays";
    EXPECT_FALSE(AvHasView(8));
}

TEST_F(AvCharTest, WaterFlagsFollowTheDepth) {
    fake.waterLevel = -1;  // the ground is a unit below the altitude
    CAgentChar* view = Make(7);
    AvSetPlayerAgent(7);
    struct Step {
        // Altitude for the step, which is also the depth: the ground is one lower and the water
        // level is -1, so the two cancel. At 30 the position is 29, and 29 - (-1) = 30.
        float z;
        bool inWater, deep;
        const char* recorded;  // a record line the step adds (none when null)
    };
    // The steps run in order, each from the state the one before left. A depth of 24 is in water
    // but not deep, 24.5 is deep, and going from 30 to 10 drops the deep flag without leaving the
    // water.
    const Step steps[] = {
        {-10, false, false, nullptr}, {30, true, true, "WaterEnter 7 1"}, {10, true, false, nullptr},
        {-5, false, false, "WakeRelease 7"}, {24, true, false, "WaterEnter 7 1"}, {24.5f, true, true, nullptr},
    };
    float x = 700;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.z);
        fake.altitude = s.z;
        // The agent also moves by one unit each step (701, 702 and so on), so no frame sees it
        // standing on its old point.
        fake.agents[7].point.position.x = (x += 1);
        // An index is kept rather than an iterator, because the record grows during the update and
        // may move its storage.
        const size_t before = AvCharStandInCalls().size();
        AvUpdate(AVCHAR_TEST_FRAME);
        EXPECT_EQ(view->m_position.z - fake.waterLevel, s.z);
        EXPECT_EQ((view->m_charFlags & AV_CHAR_IN_WATER) != 0, s.inWater);
        EXPECT_EQ((view->m_charFlags & AV_CHAR_DEEP_WATER) != 0, s.deep);
        const std::vector<std::string> added(AvCharStandInCalls().begin() + (long)before,
                                             AvCharStandInCalls().end());
        if (s.recorded) {
            EXPECT_NE(std::find(added.begin(), added.end(), s.recorded), added.end());
        }
        // The wake is released once on the step that leaves the water and on no other. The null
        // test comes first because a std::string cannot be built from a null pointer.
        EXPECT_EQ(std::count(added.begin(), added.end(), "WakeRelease 7"),
                  s.recorded && std::string(s.recorded) == "WakeRelease 7" ? 1 : 0);
    }
}

TEST_F(AvCharTest, FadesJumpWithoutTimeAndNeverOvershoot) {
    CAgentChar* view = Make(7);
    EXPECT_EQ(AvCharFadeTo(7, 0.5f, 0), 1u);
    EXPECT_EQ(view->m_opacity, 0.5f) << "at once";
    // The limit is the opacity on a scale to 255: 0.5 gives 127.5, cut to 127, and the full
    // opacity further down gives 255.
    EXPECT_EQ(view->m_fadeLimit, 127);
    EXPECT_TRUE(view->m_flags & AV_FLAG_SCRIPTED_FADE);
    AvCharFadeTo(7, 0.2f, 1000);
    float last = view->m_opacity;
    // Ninety frames are 1.5 s. The opacity may only fall or stay from frame to frame, and at the
    // end it must equal the target exactly, not merely come near it.
    for (int i = 0; i < 90; ++i) {
        AvUpdate(AVCHAR_TEST_FRAME);
        EXPECT_LE(view->m_opacity, last);
        EXPECT_GE(view->m_opacity, 0.2f) << "never below the target";
        last = view->m_opacity;
    }
    EXPECT_EQ(view->m_opacity, 0.2f);
    AvCharFadeTo(7, 1.0f, 0);
    EXPECT_EQ(view->m_fadeLimit, 255);
    EXPECT_FALSE(view->m_flags & AV_FLAG_SCRIPTED_FADE);
    EXPECT_EQ(AvCharFadeTo(99, 0.5f, 0), 0u) << "no view";
}

TEST_F(AvCharTest, TheBarRebuildsOnlyOnARealChange) {
    CAgentChar* view = Make(7);
    struct Step {
        float shown;
        uint32_t hover;
        float bar;
        uint32_t builds;
    };
    // A new fraction is compared with the one last built, not the one last shown: 0.503 is 0.003
    // from the built 0.5 and is ignored, while 0.506 is 0.006 from it and rebuilds, though it is
    // 0.003 from the step before.
    const Step steps[] = {
        {1.0f, 0, 1.0f, 0},        // full health: nothing
        {0.5f, 0, 0.5f, 1},        {0.503f, 0, 0.5f, 1},     {0.506f, 0, 0.506f, 2},
        {0.004f, 0, 0.004f, 3},    {0.0f, 0, 0.0f, 4},       // exactly 0 though the step is small
        {1.0f, 0, 0.0f, 4},        // full again, not hovered: the bar stays
        {1.0f, AV_FLAG_HOVERED, 1.0f, 5}, {1.0f, AV_FLAG_SELECTED, 1.0f, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shown);
        // Replaces just the hover and selection bits, so the view's other flags carry over from
        // step to step.
        view->m_flags = (view->m_flags & ~(AV_FLAG_HOVERED | AV_FLAG_SELECTED)) | s.hover;
        AvCharSetStatShown(7, AV_CHAR_STAT_HEALTH, s.shown);
        AvUpdate(AVCHAR_TEST_FRAME);
        EXPECT_FLOAT_EQ(view->m_barFraction, s.bar);
        EXPECT_EQ(view->m_barBuilds, s.builds);
    }
}

TEST_F(AvCharTest, ScalesFromClassDataAreLimited) {
    vhtest::LogCapture log;
    // Below the lower limit, as 25 further down is above the upper one; the scale has to end up
    // between 0.05 and 20 in both cases.
    fake.classScale[AVCHAR_TEST_MONSTER] = 0.03f;  // a look byte of 3 percent
    CAgentChar* view = Make(7);
    EXPECT_GT(view->m_scale, 0.05f);
    EXPECT_LT(view->m_scale, 20.0f);
    fake.classScale[0x20000009] = 25.0f;
    AvCharTransform(7, 0x20000009);
    EXPECT_LT(view->m_scale, 20.0f);
    // One warning comes from the creation with 0.03 and one from the transformation with 25.
    EXPECT_EQ(log.Count(LOG_WARNING, L"Character view 7: class"), 2u);
    AvCharUntransform(7);
    EXPECT_EQ(view->m_transformId, 0u);
    // After creation, transformation and the way back a single composite is open, so the change of
    // class left no extra one behind.
    EXPECT_EQ(fake.compositesOpen, 1);
}

// ---------------------------------------------------------------------------
// Actions, triggers and the effects that wait for them.

TEST_F(AvCharTest, ACastJoinsTheAttacksEndAndLaunchesWhenItEnds) {
    CAgentChar* view = Make(7);
    Make(8);
    AvCharSetAttackSpeed(7, 1.0f, 1.0f);
    const AvMapPoint target = {800, 0, 0};
    AvCharPostAttack(7, 8, 0);
    AvCharPostAction0(7);
    AvCharPostCast(7, &target, 0.5f, 99, 5);
    // Posting only queues the actions; this frame runs the queue and attaches both to their
    // triggers.
    AvUpdate(AVCHAR_TEST_FRAME);
    // Kind 6 is the end of the attack and kind 8 its impact. The cast has wait flags 1 and goes to
    // kind 6, the attack's action 0 has flags 5 and goes to kind 8.
    IAgentView::CTrigger* end = view->FindPendingTrigger(6);
    IAgentView::CTrigger* impact = view->FindPendingTrigger(8);
    ASSERT_TRUE(end && impact);
    ASSERT_NE(end->m_actions.Head(), nullptr);
    EXPECT_EQ(end->m_actions.Head()->code, 11u) << "the cast waits on the attack's end";
    EXPECT_EQ(impact->m_actions.Head()->code, 0u);
    EXPECT_TRUE(view->m_animState & AV_CHAR_STATE_BLOCKED);
    RunUntil(0.46);
    EXPECT_EQ(RecordedPrefix("ProjLaunch 0x1D699 "), 0u) << "not at the impact";
    RunUntil(0.52);
    EXPECT_EQ(RecordedPrefix("ProjLaunch 0x1D699 "), 1u);
    EXPECT_FALSE(view->m_animState & AV_CHAR_STATE_BLOCKED);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
    // Empty again because both actions were freed at the end trigger, which takes them out of the
    // global sequence too.
    EXPECT_EQ(AvCharSequenceCount(), 0u);
}

TEST_F(AvCharTest, DamageShowsOnlyWhenTheBlowLandsAndADeathMakesItFatal) {
    fake.missionPlayer = 5;
    CAgentChar* attacker = Make(7, AVCHAR_TEST_PLAYER, 5);  // the own character
    CAgentChar* target = Make(8);
    Make(9);
    AvCharSetStatMax(8, AV_CHAR_STAT_HEALTH, 400);
    AvCharSetAttackSpeed(7, 1.0f, 1.0f);
    // The order of the posts matters: an effect joins the action posted last, so the damage and
    // the death below hang on this attack until its end trigger releases them.
    AvCharPostAttack(7, 8, 0);
    AvCharPostAction0(7);
    AvCharChangeHealth(8, 7, -0.25f, 0, 0);
    AvCharSetFlagsQuiet(8, AV_CHAR_STATUS_DEAD);
    AvCharPostAttack(9, 8, 0);  // clears the last posted action
    AvCharPostEffect4(8, 1);    // free, but behind the attached ones
    EXPECT_EQ(CharDataFind(8)->health.shown, 0.0f) << "the stored record has the news at once";
    // The impact trigger plays a hit reaction only for a drawn attacker, so without this flag no
    // hit sound would be recorded at the impact.
    attacker->m_flags |= AV_FLAG_DRAWN;
    RunUntil(0.4);
    EXPECT_FLOAT_EQ(target->m_dataVisible.health.shown, 1.0f) << "no bar change before the impact";
    EXPECT_FALSE(target->IsDead());
    // The damage is still at the head of the queue and holds back what was queued behind it, the
    // free effect included.
    EXPECT_EQ(target->m_effectQueue.Head()->code, 2u);
    RunUntil(0.46);
    EXPECT_EQ(RecordedPrefix("SoundHit "), 1u);
    EXPECT_EQ(RecordedPrefix("Flinch "), 0u) << "the hit is fatal";
    EXPECT_EQ(Numbers(8).size(), 0u) << "no number before the blow lands";
    RunUntil(0.6);
    ASSERT_EQ(Numbers(8).size(), 1u);
    // Word 10 carries a signed amount in an unsigned word: -0.25 of a maximum of 400 is -100.
    EXPECT_EQ((int32_t)Numbers(8)[0].words[10], -100) << "a quarter of 400";
    EXPECT_TRUE(target->IsDead());
    EXPECT_EQ(target->m_effectQueue.Head(), nullptr) << "the free effect ran after them";
    EXPECT_EQ(RecordedPrefix("SoundHit "), 1u) << "the reaction played once, at the impact";
}

TEST_F(AvCharTest, ACongestedQueueLogsOnceAndGoesOn) {
    vhtest::LogCapture log;
    CAgentChar* view = Make(7);
    AvCharSetAttackSpeed(7, 100.0f, 1.0f);  // the impact is 50 s away
    // With the impact so far away, nothing but the congestion rule can free the queue within the 8
    // seconds of this test.
    AvCharPostAttack(7, 8, 0);
    AvCharPostAction0(7);
    AvCharPostAction15(7);
    // The waiting action is about 5.9 s old here, just under the limit of 6 s, so the view stays
    // blocked and silent.
    RunUntil(5.9);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ActionChar queue congestion"), 0u);
    EXPECT_EQ(Recorded("Action 15 7"), 0u);
    RunUntil(8.0);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ActionChar queue congestion"), 1u);
    EXPECT_EQ(Recorded("Action 15 7"), 1u) << "the queue went on";
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
}

// The callback is a plain function pointer and cannot capture a local, so the count lives here and
// the test resets it.
int s_avCharTestCallbacks;

void AvCharTestCallback(void* param) {
    // Besides counting, the callback stores through its parameter how many actions are still in
    // the sequence. Its own entry is freed before the call and is not counted.
    ++s_avCharTestCallbacks;
    *static_cast<uint32_t*>(param) = AvCharSequenceCount();
}

TEST_F(AvCharTest, ACallbackWaitsForEveryEarlierAction) {
    Make(7);
    CAgentChar* other = Make(8);
    // A starting value the callback is not expected to store, so a call that never happened shows
    // up as 99.
    uint32_t seen = 99;
    s_avCharTestCallbacks = 0;
    AvRunAfterActions(AvCharTestCallback, &seen);
    EXPECT_EQ(s_avCharTestCallbacks, 1) << "nothing queued: at once";
    AvCharSetAttackSpeed(8, 1.0f, 1.0f);
    AvCharPostAttack(8, 7, 0);
    AvCharPostAction0(8);
    AvRunAfterActions(AvCharTestCallback, &seen);
    AvCharPostAction15(7);  // posted after it: not waited for
    EXPECT_EQ(s_avCharTestCallbacks, 1);
    // View 7 finishes its action in this frame. The action of view 8 is set aside for its trigger
    // but stays in the global sequence, ahead of the callback.
    AvUpdate(AVCHAR_TEST_FRAME);
    EXPECT_EQ(s_avCharTestCallbacks, 1) << "the other view's wait is still queued";
    EXPECT_NE(other->m_actionSidelineQueue.Head(), nullptr);
    RunUntil(0.7);
    EXPECT_EQ(s_avCharTestCallbacks, 2);
    EXPECT_EQ(seen, 0u) << "ran when every action before it had gone";
}

TEST_F(AvCharTest, FlushLeavesNothingPending) {
    CAgentChar* view = Make(7);
    Make(8);
    // Ten times the usual attack time keeps the triggers pending, so whatever completes below is
    // the work of Flush.
    AvCharSetAttackSpeed(7, 10.0f, 1.0f);
    const AvMapPoint target = {800, 0, 0};
    AvCharPostAttack(7, 8, 0);
    AvCharPostAction0(7);
    AvCharChangeHealth(8, 7, -0.5f, 0, 0);
    AvCharPostCast(7, &target, 0.5f, 3, 1);
    AvCharPostAction1(7);
    AvCharPostAction12(7, 4, 0);
    // This frame leaves work in two places: attack, cast and action 1 wait on their triggers,
    // while action 12 waits on none of the blocking kinds and stays in the queue.
    AvUpdate(AVCHAR_TEST_FRAME);
    view->Flush();
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(view->m_triggerList.Head(), nullptr);
    EXPECT_FALSE(view->m_animState & AV_CHAR_STATE_BLOCKED);
    EXPECT_EQ(RecordedPrefix("ProjLaunch 0x1D603 "), 1u);
    EXPECT_FLOAT_EQ(AvCharFind(8)->m_dataVisible.health.shown, 0.5f) << "the damage was released";
}

TEST_F(AvCharTest, StoppingAnAttackCancelsTheFirstFreeSwingAndImpact) {
    fake.charModels = true;
    CAgentChar* view = Make(7);
    IAgentView::CTrigger* swing = view->AddTrigger(1.0f, 18, 0, 0);
    IAgentView::CTrigger* held = view->AddTrigger(1.0f, 8, 0, 0);
    view->AddTrigger(1.0f, 8, 0, 0);
    view->AddTrigger(1.2f, 18, 0, 0);
    // Builds by hand what a waiting attack looks like, an action attached to the impact and set
    // aside, but without the blocked state, so the stop below can run.
    IAgentView::ActionChar* waiting = view->QueueAction(0);
    view->AttachAction(held, waiting);
    view->SidelineAction(waiting, false);
    (void)swing;
    // The stop cancels the first trigger of a kind that has no action attached: the swing at 1.0
    // goes, the held impact is passed over and the free one behind it goes.
    AvCharPostAction2(7);
    view->ExecuteActions();
    uint32_t swings = 0, impacts = 0;
    for (IAgentView::CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t)) {
        swings += t->m_type == 18;
        impacts += t->m_type == 8;
    }
    EXPECT_EQ(swings, 1u) << "the first swing went, the second stays";
    EXPECT_EQ(impacts, 1u);
    EXPECT_EQ(view->FindPendingTrigger(8), held) << "the one with an action waits on";
    wchar_t effect[3];
    ASSERT_TRUE(FileIdToPath(0x1D4C4, effect));
    // Added to link group 0, the group the end trigger fades when it releases action 0.
    AvCharLinkAdd(view, 0, 0, effect, 1.0f, 1);
    ASSERT_EQ(AvCharLinkCount(view, 0), 1u);
    // Late enough for the held impact at 1.0 and the end trigger it adds, but before the remaining
    // swing at 1.2.
    RunUntil(1.1);
    EXPECT_EQ(view->FindPendingTrigger(8), nullptr);
    EXPECT_EQ(view->m_actionSidelineQueue.Head(), nullptr) << "the held impact handed its action to the end";
    EXPECT_EQ(AvCharLinkCount(view, 0), 0u) << "the end released action 0: the attack effect went";
}

TEST_F(AvCharTest, ABurstOfSixHundredActionsAllRuns) {
    CAgentChar* view = Make(7);
    for (int i = 0; i < 600; ++i)
        AvCharPostAction15(7);
    AvUpdate(AVCHAR_TEST_FRAME);
    EXPECT_EQ(Recorded("Action 15 7"), 500u) << "one call runs at most 500";
    AvUpdate(AVCHAR_TEST_FRAME);
    EXPECT_EQ(Recorded("Action 15 7"), 600u) << "the rest in the next";
    for (int i = 0; i < 600; ++i)
        AvCharPostAction15(7);
    // Flush repeats its rounds within one call: 500 actions run in the first pass and the other
    // 100 in a later one.
    view->Flush();
    EXPECT_EQ(Recorded("Action 15 7"), 1200u);
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
    // The pool count shows that the actions were given back, not just taken off the view's lists.
    EXPECT_EQ(AvActionsInUse(), 0u);
}

// ---------------------------------------------------------------------------
// Health changes as they show.

TEST_F(AvCharTest, NumbersShowForTheOwnCharactersFightsOnly) {
    // The same player number is passed to Make for agent 7, which makes it the own character in
    // the cases below.
    fake.missionPlayer = 5;
    fake.agents[7].allegiance = 1;
    Make(7, AVCHAR_TEST_PLAYER, 5);  // the own character
    Make(8);                         // hostile
    CAgentChar* other = Make(9);
    for (uint32_t agent : {7u, 8u, 9u})
        AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 200);
    AvUpdate(AVCHAR_TEST_FRAME);
    struct Case {
        uint32_t target, source;
        size_t numbers;
        uint32_t color;
        size_t monitor;  // 0x1000000B with the positive amount
    };
    // The own character hits, is hit, and stands aside. Numbers appear in the first two cases, in
    // different colors, and the monitor message comes only when the own character is hit.
    for (const Case& c : {Case{8, 7, 1, 0xFFFFFF00, 0}, Case{7, 8, 1, 0xFFFF8080, 1}, Case{9, 8, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.source << " hits " << c.target);
        // Each case counts its own messages, so those of the previous case are dropped first.
        fake.broadcasts.clear();
        const float before = AvCharFind(c.target)->m_dataVisible.health.shown;
        AvCharChangeHealth(c.target, c.source, -0.25f, 12, 0);
        AvUpdate(AVCHAR_TEST_FRAME);
        const auto numbers = Numbers(c.target);
        ASSERT_EQ(numbers.size(), c.numbers);
        if (c.numbers) {
            EXPECT_EQ(numbers[0].words[1], c.color);
            // A quarter of the maximum of 200 gives -50; the monitor message below carries the
            // same amount as a positive 50.
            EXPECT_EQ((int32_t)numbers[0].words[10], -50);
            EXPECT_EQ(numbers[0].words[9], c.source);
        }
        const auto monitor = Posts(0x1000000B);
        ASSERT_EQ(monitor.size(), c.monitor);
        if (c.monitor) {
            EXPECT_EQ(monitor[0].words, (std::vector<uint32_t>{50, 12}));
        }
        EXPECT_FLOAT_EQ(AvCharFind(c.target)->m_dataVisible.health.shown, before - 0.25f)
            << "the bar moves in every case";
    }
    EXPECT_TRUE(other->m_charFlags & AV_CHAR_HIT_FLASH);
    // Counted from the current clock, because the cases above have already used up some frames.
    RunUntil(AvTriggerGetClock() + 0.2);
    EXPECT_FALSE(other->m_charFlags & AV_CHAR_HIT_FLASH) << "the flash ends after 0.15 s";
}

TEST_F(AvCharTest, EffectsPostTheirMessagesWhenTheyRun) {
    Make(7);
    fake.broadcasts.clear();
    AvCharPostEffect1(7);
    // The message carries the whole word 0x1203, while the view keeps its low byte, 3.
    AvCharSetComboState(7, 0x1203);
    AvCharSetAllegiance(7, 2);
    EXPECT_EQ(AvGetCharKind(7), 3) << "the allegiance changes when its effect runs";
    EXPECT_TRUE(Posts(0x10000072).empty());
    AvUpdate(AVCHAR_TEST_FRAME);
    const auto shake = Posts(0x10000072);
    ASSERT_EQ(shake.size(), 1u);
    float words[2];
    // The first two words hold the bits of floats, so they are copied as bits; a conversion would
    // read them as large integers.
    memcpy(words, shake[0].words.data(), sizeof(words));
    EXPECT_EQ(words[0], 16.0f);
    EXPECT_EQ(words[1], 0.25f);
    EXPECT_EQ(shake[0].words[2], 7u);
    const auto combo = Posts(0x1000000A);
    ASSERT_EQ(combo.size(), 1u);
    EXPECT_EQ(combo[0].words, (std::vector<uint32_t>{7, 0x1203}));
    EXPECT_EQ(AvGetCharComboState(7), 3u) << "the low byte";
    EXPECT_EQ(AvGetCharKind(7), 2);
}

TEST_F(AvCharTest, APositiveDamageIsLoggedAndShowsNothing) {
    vhtest::LogCapture log;
    fake.missionPlayer = 5;
    Make(7, AVCHAR_TEST_PLAYER, 5);
    Make(8);
    fake.broadcasts.clear();
    // The positive amount is accepted when posted and refused when its effect runs, so the warning
    // appears after the frame.
    AvCharChangeHealth(8, 7, 0.25f, 0, 0);
    AvUpdate(AVCHAR_TEST_FRAME);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Character view 8: damage 0.25 is positive"), 1u);
    EXPECT_TRUE(Numbers(8).empty());
}

// ---------------------------------------------------------------------------
// Statistics and the facade's rows.

TEST_F(AvCharTest, StatisticArithmetic) {
    struct Case {
        float value, delta, result, applied;
    };
    // The cases: 0.2 - 0.5 stops at 0 and applies only -0.2; a value already below 0 is not
    // lowered further; 0.9 + 0.5 stops at 1 and applies 0.1; a rise from -0.1 by 0.05 stays
    // negative.
    for (const Case& c : {Case{0.2f, -0.5f, 0.0f, -0.2f}, Case{-0.1f, -0.5f, -0.1f, 0.0f},
                          Case{0.9f, 0.5f, 1.0f, 0.1f}, Case{-0.1f, 0.05f, -0.05f, 0.05f}}) {
        // No case expects 9, so a call that leaves the output unwritten fails.
        float applied = 9;
        EXPECT_FLOAT_EQ(CharStatAddClamped(c.value, c.delta, &applied), c.result) << c.value << " " << c.delta;
        EXPECT_NEAR(applied, c.applied, 1e-6f);
    }
    // Half of 100 is 50 points. A maximum of 200 adds the 100 new points: 150 / 200 = 0.75. A
    // maximum of 50 takes 50 points away and leaves 0.
    for (const auto& [to, expect] : {std::pair<uint32_t, float>{200, 0.75f}, {50, 0.0f}}) {
        IAgentView::CCharStat stat = {0.2f, 0.1f, 0.5f, 0.5f, 100};
        CharStatSetMaximum(&stat, to);
        EXPECT_FLOAT_EQ(stat.value, expect) << to;
        EXPECT_FLOAT_EQ(stat.shown, expect) << to;
        // The rate keeps its points per second: 0.2 of 100 is 20, which is 0.1 of 200 or 0.4 of
        // 50.
        EXPECT_FLOAT_EQ(stat.valueRate, 0.2f * 100 / (float)to);
        EXPECT_EQ(stat.maximum, to);
    }
}

TEST_F(AvCharTest, HealthAndStatChangesKeepTheirFlagBits) {
    // Health: bit 1 (value 2) keeps the stored health both ways; a stat
    // change without a view keeps it by bit 0, with one it always follows.
    AvCharChangeHealth(7, 0, -0.25f, 0, 2);
    EXPECT_EQ(CharDataFind(7)->health.shown, 1.0f);
    AvCharChangeHealth(7, 0, -0.25f, 0, 1);
    EXPECT_EQ(CharDataFind(7)->health.shown, 0.75f);
    AvCharChangeStat(7, 0, AV_CHAR_STAT_ENERGY, -0.5f, 0, 1);
    EXPECT_EQ(CharDataFind(7)->energy.shown, 1.0f);
    CAgentChar* view = Make(7);
    AvCharChangeStat(7, 0, AV_CHAR_STAT_ENERGY, -0.5f, 0, 1);
    EXPECT_EQ(CharDataFind(7)->energy.shown, 0.5f) << "with a view bit 0 does not keep it";
    AvCharChangeHealth(7, 0, -0.25f, 0, 2);
    // No frame has run since the posts, so the last effect in the queue is the one just made by
    // the health change.
    const IAgentView::EffectChar* effect = view->m_effectQueue.Tail();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->code, 2u);
    // Word 2 holds the applied amount as float bits, and all bits zero is 0.0.
    EXPECT_EQ(effect->words[2], 0u) << "nothing applied with bit 1";
    EXPECT_EQ(CharDataFind(7)->health.shown, 0.75f);
}

TEST_F(AvCharTest, ServerAgentsReachNoAssertion) {
    vhtest::LogCapture log;
    // Agent 0 is refused even when no view is required; agent 5 is refused just until its view
    // exists.
    EXPECT_FALSE(AvCharDispatchAccepts(0, false, "AvCharSetTeam"));
    EXPECT_FALSE(AvCharDispatchAccepts(5, true, "AvCharSetWeaponSlot"));
    EXPECT_EQ(log.Count(LOG_WARNING, L"AvCharSetWeaponSlot: agent 5 has no character view"), 1u);
    Make(5);
    EXPECT_TRUE(AvCharDispatchAccepts(5, true, "AvCharSetWeaponSlot"));
    // Direct program callers keep the assertions.
    EXPECT_ASSERTS(AvCharSetWeaponSlot(6, 0, 1), "agentPtr");
    EXPECT_ASSERTS(AvCharSetTeam(0, 1), "agent");
}

}  // namespace
