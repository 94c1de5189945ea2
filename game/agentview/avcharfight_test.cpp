// Fighting, status and attachments of the character views against the
// recording fakes: the attack swing's timing, skill activations,
// projectiles and hits; death, resurrection, knock-downs and poses; link
// objects, effect models waiting for their files, emotes, the voice and
// footsteps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avsound_int.h"
#include "game/agentview/avtestview.h"
#include "game/const/consteffect.h"
#include "testsupport/avcharfake.h"
#include "testsupport/logcapture.h"

namespace {

// The agent sounds go to the character views' record.
void RecordFightSound(const char* line) {
    // The line goes in as an argument and not as the format, so a percent sign in a sound's line
    // is recorded as it stands.
    AvCharStandInRecord("%s", line);
}

constexpr uint32_t AVFIGHT_MONSTER = 0x20000001;
constexpr uint32_t AVFIGHT_PLAYER = 0x30000002;
constexpr float AVFIGHT_FRAME = 1.0f / 64;  // exact in binary: the clock adds up without drift
constexpr uint32_t AVFIGHT_MSG_STATUS = 0x10000009;
constexpr uint32_t AVFIGHT_MSG_SKILL = 0x10000027;

class AvCharFightTest : public avtest::AvFixture {
protected:
    // The classes and the model switch are in place before the base sets up. The record is emptied
    // after it, so a test starts without lines from the setup, and only then are the sounds routed
    // into it.
    void SetUp() override {
        fake.classes[AVFIGHT_MONSTER] = AvCharClass{0, 0, 17, 4};
        fake.classes[AVFIGHT_PLAYER] = AvCharClass{0, 0, 20, 1};
        fake.charModels = true;
        AvCharAnimStandInClear();
        AvFixture::SetUp();
        AvCharStandInReset();
        AvSoundSetRecorder(RecordFightSound);
    }
    // The sound recorder goes first, so sounds caused while the base tears down no longer reach
    // the record.
    void TearDown() override {
        AvSoundSetRecorder(nullptr);
        AvFixture::TearDown();
        AvCharAnimStandInClear();
    }

    // The agent number gives the place: agent 7 stands at x 700 and agent 8 at x 800, which the
    // expected footprint line relies on. A failed EXPECT_NE does not stop the test, so the callers
    // would go on with a null view.
    CAgentChar* Make(uint32_t agent, uint32_t classId = AVFIGHT_MONSTER, uint32_t player = 0) {
        fake.agents[agent].point = {{100.0f * (float)agent, 0}, 0, 0};
        if (player)
            AvCreateCharViewEx(agent, classId, player);
        else
            AvCreateCharView(agent, classId);
        CAgentChar* view = AvCharFind(agent);
        EXPECT_NE(view, nullptr);
        return view;
    }
    // One frame: the update, then the models collected (the views drawn,
    // the ghosts that ended let go).
    void Frame() {
        // Tests that look only at actions and triggers call AvUpdate alone. Those that need ended
        // ghosts released, or drawing to happen, go through the whole frame.
        AvUpdate(AVFIGHT_FRAME);
        TArray<HGrModel> list;
        uint32_t first = 0, count = 0;
        AvCollectModels(AVFIGHT_FRAME, &list, &first, &count);
        // Each collected entry holds a reference that the receiver has to give back. The fake's
        // count is lowered by hand in place of a renderer.
        for (unsigned i = 0; i < list.Count(); ++i)
            fake.grRefs[list[i]]--;
    }
    // The time is absolute, not a duration, and the clock stops on the first frame at or after it:
    // 0.70 ends at 45/64 = 0.703. The small tolerance keeps a time that falls exactly on a frame
    // from costing another one. Pick times at least a frame away from the event under test.
    void RunUntil(double t) {
        while (AvTriggerGetClock() < t - 1e-6)
            Frame();
    }
    // The pending triggers of a view: kind and seconds from now, by time.
    std::vector<std::pair<uint32_t, float>> Triggers(CAgentChar* view) const {
        // A trigger that has fired can still be in the list, so those are left out. The sort is
        // stable: triggers due at the same moment keep their order in the list.
        std::vector<std::pair<uint32_t, float>> out;
        const double now = AvTriggerGetClock();
        for (IAgentView::CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (!t->m_fired)
                out.push_back({t->m_type, (float)(t->GetTime() - now)});
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return out;
    }
    // Gives the soonest pending trigger of the kind, or -1 when there is none. With two of a kind
    // the later one stays hidden, so tests that care also check the size of Triggers.
    float TriggerIn(CAgentChar* view, uint32_t kind) const {
        for (const auto& t : Triggers(view))
            if (t.first == kind)
                return t.second;
        return -1;
    }
    // Compares whole lines, so every argument has to match. RecordedPrefix is for lines whose tail
    // does not matter.
    size_t Recorded(const std::string& line) const {
        const auto& calls = AvCharStandInCalls();
        return (size_t)std::count(calls.begin(), calls.end(), line);
    }
    size_t RecordedPrefix(const std::string& prefix) const {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test that does not scan the rest.
        for (const std::string& l : AvCharStandInCalls())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    size_t Calls(const std::string& line) const {
        return (size_t)std::count(fake.calls.begin(), fake.calls.end(), line);
    }
    // Returns copies in the order of posting, so the result stays valid while further frames add
    // broadcasts.
    std::vector<vhtest::AvFakeEnv::Broadcast> Posts(uint32_t msgId) const {
        std::vector<vhtest::AvFakeEnv::Broadcast> out;
        for (const auto& b : fake.broadcasts)
            if (b.msgId == msgId)
                out.push_back(b);
        return out;
    }
    // Message words carry floats as their bits: 0x3F800000 gives 1.0. Copying the bytes avoids
    // reading the word through a float pointer, which the aliasing rules forbid.
    static float F(uint32_t word) {
        float v;
        memcpy(&v, &word, sizeof(v));
        return v;
    }
    // A path here is two wide characters, and the third element stays zero as the terminator. The
    // length is passed explicitly, so the string has two characters whatever they are.
    static std::wstring Path(uint32_t fileId) {
        wchar_t path[3] = {};
        FileIdToPath(fileId, path);
        return std::wstring(path, 2);
    }

    // Built on the base fixture's fake, which exists by then because base classes are constructed
    // before members.
    vhtest::AvCharFakeEnv charFake{&fake};
};

// ---------------------------------------------------------------------------
// Attacks.

TEST_F(AvCharFightTest, AnAttackLandsItsHitWhenTheIntervalSays) {
    // The field key1 is the moment of event key 1 inside the sequence, in seconds at its own
    // speed. The triggers are listed by time, as Triggers returns them.
    struct Case {
        const char* name;
        bool marked;
        float key1;
        std::vector<std::pair<uint32_t, float>> triggers;
        std::string played;
    };
    const Case cases[] = {
        // Interval 2.0 s, modifier 1.0: the end is half the duration; the
        // sequence of 2 s with its key 1 at 2 s plays in 1 s.
        {"unmarked", false, 2.0f, {{18, 0.9f}, {8, 0.95f}, {6, 1.0f}}, "AnimSeq 7 41 41 1"},
        // Marked: 2.5 s at ratio 0.4 ends at the same moment; the reaction
        // follows 0.3 x 2.5 s later with its sound 0.05 s before.
        {"marked", true, 1.0f, {{18, 0.9f}, {8, 0.95f}, {6, 1.0f}, {18, 1.7f}, {7, 1.75f}},
         "AnimSeq 7 42 42 2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sequence length and the key's time together give the expected play time. Unmarked,
        // the key at 2.0 s has to land at 1.0 s, so the 2.0 s sequence is halved to 1.0 s. Marked,
        // the key is already at 1.0 s and the 2.5 s stay as they are.
        AvCharAnimStandInSet(c.marked ? 42 : 41, c.marked ? 2.5f : 2.0f, {{1, c.key1}});
        CAgentChar* view = Make(7);
        Make(8);
        AvCharSetAttackSpeed(7, 2.0f, 1.0f);
        if (c.marked)
            AvCharMarkNextAttack(7);
        AvCharStandInReset();
        AvCharPostAttack(7, 8, 0);
        // One update starts the queued attack. Its triggers count from the clock after that
        // update, which is the same moment Triggers subtracts, so the full times show up with no
        // frame taken off.
        AvUpdate(AVFIGHT_FRAME);
        const auto got = Triggers(view);
        // An assertion that ends the test, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(got.size(), c.triggers.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.triggers[i].first) << i;
            EXPECT_NEAR(got[i].second, c.triggers[i].second, 1e-4f) << i;
        }
        EXPECT_EQ(Recorded(c.played), 1u) << "key 1 lands on the end";
        EXPECT_TRUE(view->m_animState & AV_CHAR_STATE_BLOCKED) << "the queue waits for the end";
        // Both views go, so the next case makes them anew under the same numbers and no trigger of
        // this swing is left in its list.
        AvDestroyCharView(7);
        AvDestroyCharView(8);
    }
}

TEST_F(AvCharFightTest, AnEarlyKeyPlaysTheReadyPoseFirst) {
    // The hit is due at 2.0 x 1.0 / 2 = 1.0 s but the key comes at 0.3 s. The sequence is not
    // slowed down to fit: it starts 1.0 - 0.3 = 0.7 s late and the ready pose fills the wait.
    AvCharAnimStandInSet(41, 1.2f, {{1, 0.3f}});
    AvCharAnimStandInSet(35, 1.0f, {});
    CAgentChar* view = Make(7);
    AvCharSetAttackSpeed(7, 2.0f, 1.0f);
    AvCharPostAttack(7, 0, 0);
    Frame();
    EXPECT_EQ(Recorded("AnimSeq 7 35 35 0"), 1u) << "the ready pose";
    EXPECT_EQ(view->m_animation, 35u);
    EXPECT_NEAR(TriggerIn(view, 4), 0.7f, 1e-4f);
    // The attack began on the first frame, at 0.0156 s, so the change is due at 0.7156 s. This
    // stops at 0.703 s, still before it, and the next run stops at 0.734 s, just after it.
    RunUntil(0.70);
    EXPECT_EQ(view->m_animation, 35u);
    RunUntil(0.73);
    EXPECT_EQ(Recorded("AnimSeq 7 41 41 0"), 1u) << "the attack at its own speed: key 1 at 1.0 s";
    EXPECT_EQ(view->m_animation, 41u);
}

// Without a speed the swing counts as interval 1.0 and modifier 1.0, so the hit comes at half of
// that, 0.5 s. The stored interval stays 0, which is checked further down.
TEST_F(AvCharFightTest, AnAttackBeforeAnySpeedTakesOneSecondAndLogsOnce) {
    vhtest::LogCapture log;
    AvCharAnimStandInSet(41, 1.0f, {{1, 1.0f}});
    CAgentChar* view = Make(7);
    AvCharPostAttack(7, 0, 0);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_NEAR(TriggerIn(view, 6), 0.5f, 1e-4f) << "interval and modifier 1.0";
    RunUntil(1.0);
    // The second attack comes after the first has run its course and also has no speed. The count
    // of one below shows that the message is not repeated.
    AvCharPostAttack(7, 0, 0);
    RunUntil(2.0);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Character view 7: attack before its attack speed"), 1u);
    // A zero or no number from the server is refused, not fatal; so is a
    // knock-down time that is no number.
    AvCharSetAttackSpeed(7, 0.0f, 1.0f);
    AvCharSetAttackSpeed(7, 2.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(log.Count(LOG_WARNING, L"Attack speed 0 x 1 of agent 7 refused"), 1u);
    // The text stops before the second number because the printed form of a NaN differs between C
    // libraries.
    EXPECT_EQ(log.Count(LOG_WARNING, L"Attack speed 2 x "), 1u);
    // A refused pair leaves the fields as they were. Neither the zero nor the 2.0 that came with
    // the NaN has been stored.
    EXPECT_EQ(view->m_attackInterval, 0.0f);
    AvCharPostEffect19(7, std::numeric_limits<float>::quiet_NaN());
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Character view 7: knock-down of "), 1u);
    // The refused knock-down has set no get-up trigger; -1 is the answer for none.
    EXPECT_EQ(TriggerIn(view, 19), -1.0f);
    // A valid pair is still taken after the refusals, and both values are stored unchanged.
    AvCharSetAttackSpeed(7, 3.0f, 0.5f);
    EXPECT_EQ(view->m_attackInterval, 3.0f);
    EXPECT_EQ(view->m_attackModifier, 0.5f);
}

// The stance belongs to the one attacked and starts with the swing, not with the hit: it is there
// after one frame, while the hit of a 1.0 s interval comes at 0.5 s.
TEST_F(AvCharFightTest, ACombatStanceLastsFourSecondsAfterTheLastBlow) {
    CAgentChar* view = Make(7);
    Make(8);
    AvCharSetAttackSpeed(8, 1.0f, 1.0f);
    EXPECT_EQ(view->m_animation, 2u);
    AvCharPostAttack(8, 7, 0);
    Frame();
    EXPECT_TRUE(view->m_charFlags & AV_CHAR_COMBAT);
    EXPECT_EQ(view->m_animation, 3u) << "the plain idle turns into the combat idle";
    RunUntil(2.0);
    // Posted at 2.0 s, this swing starts one frame later and holds the stance until about 6.02 s.
    // Without it the stance would have ended near 4.02 s, so the check at 5.9 s proves the
    // renewal.
    AvCharPostAttack(8, 7, 0);
    RunUntil(5.9);
    EXPECT_TRUE(view->m_charFlags & AV_CHAR_COMBAT) << "renewed at 2 s";
    RunUntil(6.1);
    EXPECT_FALSE(view->m_charFlags & AV_CHAR_COMBAT);
    EXPECT_EQ(view->m_animation, 2u);
}

// The ground is at z 50 and smaller values are higher. A hand at 60 lies below it, so the start is
// lifted to 49, one unit above the ground, while a hand at 10 is kept. The target's height comes
// from the ground as well: 50 - 24 = 26.
TEST_F(AvCharFightTest, AProjectileFliesFromAboveTheGroundToAboveTheTarget) {
    charFake.effectFiles[300] = 0x1D600;
    fake.altitude = 50;  // z grows downwards
    CAgentChar* view = Make(7);
    struct Case {
        const char* name;
        MathVec3 hand;
        float startZ;
    };
    const Case cases[] = {
        {"under the ground", {700, 0, 60}, 49},
        {"above it", {700, 0, 10}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hand's place is an action point looked up by its key, so each case can move the hand
        // without another model.
        charFake.actionPoints[0x5F19EA9B] = c.hand;
        AvCharStandInReset();
        const AvMapPoint target = {1000, 200, 0};
        AvCharPostCast(7, &target, 1.5f, 300, 9);
        Frame();
        Frame();
        char line[160];
        snprintf(line, sizeof line, "ProjLaunch 0x1D600 700 0 %.4g -> 1000 200 26 1.5 0", (double)c.startZ);
        EXPECT_EQ(Recorded(line), 1u) << (AvCharStandInCalls().empty() ? "" : AvCharStandInCalls().back());
        // The tolerance is a little more than one frame of 0.0156 s, so a flight that began a
        // frame before this reading still passes.
        EXPECT_NEAR(TriggerIn(view, 14), 1.5f, 0.02f) << "the impact after the flight";
        // Runs past the impact. Otherwise TriggerIn would find this flight's trigger in the next
        // case, since it returns the soonest.
        RunUntil(AvTriggerGetClock() + 1.6);
    }
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
}

// Everything about the blow is posted at once, before the swing begins, yet the target must not
// show damage or death until the impact at half the interval, 0.5 s after the swing starts.
TEST_F(AvCharFightTest, AFatalHitSoundsButDoesNotFlinch) {
    AvCharAnimStandInSet(41, 1.0f, {{1, 1.0f}});
    AvCharAnimStandInSet(53, 1.0f, {});
    struct Case {
        const char* name;
        bool fatal;
    };
    for (const Case& c : {Case{"fatal", true}, Case{"survived", false}}) {
        SCOPED_TRACE(c.name);
        Make(7);
        CAgentChar* target = Make(8);
        AvCharSetStatMax(8, AV_CHAR_STAT_HEALTH, 400);
        AvCharSetAttackSpeed(7, 1.0f, 1.0f);
        // The order counts: the attack first, then the action that follows it in the attacker's
        // queue, then the health change and the dead flag that wait for the hit.
        AvCharPostAttack(7, 8, 0);
        AvCharPostAction0(7);
        AvCharChangeHealth(8, 7, -0.25f, 0, 0);
        if (c.fatal)
            AvCharSetFlagsQuiet(8, AV_CHAR_STATUS_DEAD);
        AvCharStandInReset();
        fake.Clear();
        // The second case starts at a later clock, so the times are taken relative to this one.
        // The swing starts one frame after it and hits at t0 + 0.516, between the two stops at
        // 0.45 and 0.6.
        const double t0 = AvTriggerGetClock();
        Frame();
        RunUntil(t0 + 0.45);
        // The flag is already posted for the agent; m_dataVisible is what the view shows, and that
        // lags behind until the hit.
        EXPECT_FALSE(target->m_dataVisible.statusFlags & AV_CHAR_STATUS_DEAD) << "not before the impact";
        RunUntil(t0 + 0.6);
        EXPECT_EQ(RecordedPrefix("SoundHit "), 1u);
        std::string all;
        for (const std::string& l : AvCharStandInCalls())
            all += l + "; ";
        EXPECT_EQ(RecordedPrefix("Flinch 8"), c.fatal ? 0u : 1u) << all;
        EXPECT_EQ(fake.Count("ModelPlayBlend"), c.fatal ? 0u : 1u);
        EXPECT_EQ((target->m_dataVisible.statusFlags & AV_CHAR_STATUS_DEAD) != 0, c.fatal) << "dead after it";
        RunUntil(AvTriggerGetClock() + 1.0);
        EXPECT_EQ(target->IsDead(), c.fatal);
        AvDestroyCharView(7);
        AvDestroyCharView(8);
        // The posted state is kept per agent and outlives the view. Without this reset the dead
        // flag of the first case would be there when agent 8 is made again.
        AvCharResetStored(8);
    }
}

// The release is timed backwards from the activation: its key is at 0.5 s, so it starts at 2.0 -
// 0.5 = 1.5 s and the key falls on the end.
TEST_F(AvCharFightTest, ASkillActivationCastsThenReleasesOnItsKey) {
    AvCharSkill skill{};
    skill.type = 5;
    skill.activation = 2.0f;
    skill.useEffect = AV_CHAR_EFFECT_NONE;
    // All slots are set to none and the first is then given an effect, so exactly one preload call
    // is expected.
    for (uint32_t& p : skill.preload)
        p = AV_CHAR_EFFECT_NONE;
    skill.preload[0] = 301;
    charFake.effectFiles[301] = 0x1D601;
    charFake.skills[77] = skill;
    AvCharAnimStandInSet(37, 1.0f, {});
    AvCharAnimStandInSet(49, 1.0f, {{1, 0.5f}});
    CAgentChar* view = Make(7);
    Make(8);
    AvCharPostAction25(7, 8, 77);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(Recorded("AnimSeq 7 37 37 0"), 1u) << "casting at another target";
    EXPECT_NEAR(TriggerIn(view, 5), 1.5f, 1e-4f) << "the release so that its key falls on 2 s";
    EXPECT_NEAR(TriggerIn(view, 6), 2.0f, 1e-4f);
    EXPECT_EQ(Calls("ModelPreload 0x1D601 ready"), 1u) << "the further effects preloaded";
    const auto posts = Posts(AVFIGHT_MSG_SKILL);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].words[1], 77u);
    // The times travel as float bits among the integer words, after the agent and the skill
    // number.
    EXPECT_EQ(F(posts[0].words[2]), 2.0f);
    EXPECT_EQ(F(posts[0].words[3]), 2.0f);
    // Stops at 1.531 s, just past the release, which is due at 1.516 s because the activation
    // began one frame in.
    RunUntil(1.52);
    EXPECT_EQ(Recorded("AnimSeq 7 49 49 0"), 1u);
    // The override of action 24 holds for the next activation only.
    AvCharPostAction24(7, 0.05f);
    // Posted while the first activation is still running, so it waits in the queue until that ends
    // at about 2.02 s. The last post by 2.6 s is therefore the second activation.
    AvCharPostAction25(7, 0, 77);
    RunUntil(2.6);
    EXPECT_EQ(F(Posts(AVFIGHT_MSG_SKILL).back().words[2]), 0.05f);
}

// ---------------------------------------------------------------------------
// Status, death and resurrection.

TEST_F(AvCharFightTest, AKnockDownScalesItsFallAndGetUp) {
    // The fall of 0.8 s and the get-up of 0.7 s need 1.5 s together. A knock-down of 1.0 s is
    // shorter, so both shrink by 1.0 / 1.5: the fall to 0.533 s and the get-up to 0.467 s.
    AvCharAnimStandInSet(56, 0.8f, {});
    AvCharAnimStandInSet(58, 0.7f, {});
    CAgentChar* view = Make(7);
    AvCharPostEffect19(7, 1.0f);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(Recorded("AnimSeq 7 56 56 0.5333"), 1u) << "0.8 / 1.5";
    EXPECT_NEAR(TriggerIn(view, 19), 0.5333f, 1e-3f);
    // A knock-down while lying only moves the get-up.
    AvCharPostEffect19(7, 3.0f);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(RecordedPrefix("AnimSeq 7 56"), 1u);
    // One trigger, not two: the pending get-up was moved to a new time. Three seconds leave room
    // for the whole get-up, so it keeps its 0.7 s and starts at 2.3 s.
    ASSERT_EQ(Triggers(view).size(), 1u);
    EXPECT_NEAR(TriggerIn(view, 19), 3.0f - 0.7f, 1e-3f);
    // The second knock-down took effect at 0.031 s, which puts the get-up at 2.331 s. This stops
    // at 2.328 s, one frame short of it.
    RunUntil(2.32);
    EXPECT_EQ(RecordedPrefix("AnimSeq 7 58"), 0u);
    RunUntil(2.36);
    EXPECT_EQ(Recorded("AnimSeq 7 58 58 0.7"), 1u);

    // The first knock-down's own get-up after 1.0 - 0.467 s.
    CAgentChar* other = Make(8);
    AvCharPostEffect19(8, 1.0f);
    // The clock is well past zero here, so the times are relative. The get-up is due one frame
    // plus 0.533 s after the start, at 0.549 s, between the stops at 0.531 and 0.5625.
    const double start = AvTriggerGetClock();
    RunUntil(start + 0.53);
    EXPECT_EQ(RecordedPrefix("AnimSeq 8 58"), 0u);
    RunUntil(start + 0.56);
    EXPECT_EQ(Recorded("AnimSeq 8 58 58 0.4667"), 1u);
    EXPECT_EQ(other->m_animation, 58u);
}

TEST_F(AvCharFightTest, StatusChangesPlayTheirPosesAndPostOnlyShownBits) {
    struct Case {
        uint32_t from, to;
        const char* played;
        bool posted;
    };
    const Case cases[] = {
        {0, 0x2000, "AnimSeq 7 10 -1 0", true},
        {0x2000, 0, "AnimSeq 7 11 -1 0", true},
        {0, 0x4000, "AnimSeq 7 8 -1 0", true},
        {0, 0x1000, "AnimSeq 7 14 -1 0", false},
        {0, 0x40000000, "Bundle 7 0x4000", false},
        {0, 0x1, nullptr, false},
        {0, 0x80000000, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // The old flags are set before the view exists, so it is created in that state and the
        // change under test is the first one it sees.
        AvCharSetFlagsQuiet(7, c.from);
        CAgentChar* view = Make(7);
        // Drops what the creation recorded, since a view made with a pose flag plays that pose at
        // once.
        AvCharStandInReset();
        fake.Clear();
        AvCharSetFlagsQuiet(7, c.to);
        AvUpdate(AVFIGHT_FRAME);
        if (c.played) {
            EXPECT_EQ(Recorded(c.played), 1u);
        }
        const auto posts = Posts(AVFIGHT_MSG_STATUS);
        // Only the bits of this mask are announced. Going from 0 to 0x80000000 leaves a changed
        // bit and makes one post; going from 0 to 0x1 leaves nothing and makes none.
        const uint32_t changed = (c.from ^ c.to) & 0x80008892;
        ASSERT_EQ(posts.size(), changed ? 1u : 0u);
        if (changed) {
            // The words are the agent, the new flags cut down to the shown bits, and the shown
            // bits that changed.
            EXPECT_EQ(posts[0].words, (std::vector<uint32_t>{7, c.to & 0x80008892, changed}));
        }
        // The view itself keeps the full flags, including bits that are not announced.
        EXPECT_EQ(view->m_dataVisible.statusFlags, c.to);
        AvDestroyCharView(7);
        AvCharResetStored(7);
    }
}

TEST_F(AvCharFightTest, AViewCreatedSittingStaysQuietWhenTheSittingBitGoes) {
    // The pose and the flag are stored before there is a view, and Make picks both up. A pose
    // number outside the table gives sequence -1 instead of failing.
    AvCharSetSitPose(7, 9);  // past the table: the plain sitting
    AvCharSetFlagsQuiet(7, 0x1000);
    CAgentChar* view = Make(7);
    EXPECT_TRUE(view->m_charFlags & AV_CHAR_SITTING);
    EXPECT_EQ(Recorded("AnimSeq 7 16 -1 0"), 1u);
    AvCharStandInReset();
    AvCharSetFlagsQuiet(7, 0);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(RecordedPrefix("AnimSeq 7"), 0u) << "nothing plays";
    // A pose in the table plays its sequence.
    AvCharAnimStandInSetSequenceId(0x592F606E, 90);
    AvCharSetSitPose(8, 3);
    AvCharSetFlagsQuiet(8, 0x1000);
    Make(8);
    EXPECT_EQ(Recorded("AnimSeq 8 16 90 0"), 1u);
}

TEST_F(AvCharFightTest, DeathCompletesBeforeAnyLaterActionAndResurrectionUndoesIt) {
    AvCharAnimStandInSet(62, 2.0f, {});
    fake.classes[AVFIGHT_MONSTER].flags = 0;
    // The item's type 2 matches the m_offItemType set on the view below. The second entry of the
    // weapons is the off hand, which is hand 1 in the recorded lines.
    charFake.items[501] = {0x1D700, 2};
    fake.weapons[7] = {0, 501};
    CAgentChar* view = Make(7);
    view->m_offItemType = 2;
    // The health reaches zero before the dead flag, and the emote is posted last, so it is the
    // later action that has to meet a view already dead.
    AvCharSetStatValue(7, AV_CHAR_STAT_HEALTH, 0.0f, 0.0f);
    AvCharSetFlagsQuiet(7, AV_CHAR_STATUS_DEAD);
    AvCharPostAction5(7, 0x1234, 0, 0);  // an emote the model lacks: the idle
    AvCharStandInReset();
    AvUpdate(AVFIGHT_FRAME);
    // The effect set the death pending; the pump completes it: the later
    // action runs in its flush, already dead, before the dying animation.
    const auto& calls = AvCharStandInCalls();
    // These iterators point into the live record, so they are compared before anything else runs
    // that could add lines and invalidate them.
    const auto action = std::find(calls.begin(), calls.end(), "Anim 7 61");
    const auto dying = std::find(calls.begin(), calls.end(), "AnimSeq 7 62 62 0");
    ASSERT_NE(dying, calls.end());
    ASSERT_NE(action, calls.end()) << "the emote saw the dead";
    EXPECT_LT(action - calls.begin(), dying - calls.begin());
    EXPECT_EQ(Recorded("ClearHand 7 1"), 1u) << "a non-player empties its hands";
    EXPECT_TRUE(view->IsDead());
    EXPECT_TRUE(view->m_flags & AV_FLAG_GROUND_ALIGNED);
    EXPECT_FALSE(view->m_charFlags & AV_CHAR_DEATH_PENDING);

    vhtest::LogCapture log;
    AvCharSetStatValue(7, AV_CHAR_STAT_HEALTH, 0.5f, 0.0f);
    // Written straight into the view so that it shows health at the moment of resurrection, which
    // is the state the log line is about.
    view->m_dataVisible.health.value = view->m_dataVisible.health.shown = 0.5f;
    AvCharSetFlagsQuiet(7, 0);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Health non-zero on resurrect"), 1u) << "logged, and it goes on";
    EXPECT_FALSE(view->IsDead());
    EXPECT_FALSE(view->m_flags & AV_FLAG_GROUND_ALIGNED);
    EXPECT_EQ(Recorded("AnimSeq 7 34 -1 0"), 1u);
    EXPECT_EQ(Recorded("ShadowFadeOut 7 0"), 1u);
    EXPECT_EQ(Recorded("Equip 7 1 501"), 1u) << "the off hand taken again";
    // An off-hand item the item client does not know is logged, not shown.
    fake.weapons[7] = {0, 502};
    // The view has to die and rise once more, because the off hand is taken again on resurrection
    // and that is where the unknown item is met.
    AvCharSetFlagsQuiet(7, AV_CHAR_STATUS_DEAD);
    Frame();
    Frame();
    AvCharSetFlagsQuiet(7, 0);
    Frame();
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"(AgentId=7) equipped unreported item #502"), 1u);
    EXPECT_EQ(Recorded("Equip 7 1 502"), 0u);
}

TEST_F(AvCharFightTest, AGlowTakesItsRowsColour) {
    vhtest::LogCapture log;
    CAgentChar* view = Make(7);
    // The expected colour is read from the table, so the test holds when the row changes. The
    // lowest byte is the first component, and each byte is divided by 255.
    const uint32_t color = ConstGlowGet(3)->color;
    char line[96];
    snprintf(line, sizeof line, "ModelSetParam m1 0 %g %g %g 1", (double)((float)(color & 0xFF) / 255.0f),
             (double)((float)((color >> 8) & 0xFF) / 255.0f), (double)((float)((color >> 16) & 0xFF) / 255.0f));
    AvCharSetGlow(7, 3);
    EXPECT_EQ(Calls("ModelAddEffect m1 10"), 1u);
    EXPECT_EQ(Calls(line), 1u);
    EXPECT_EQ(view->m_charFlags & 0xC00, 0xC00u);
    // The number of rows is itself the first index past the end. The call is refused with a
    // warning and adds no second effect.
    AvCharSetGlow(7, CONST_GLOWS);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Character view 7: glow 11 past the table"), 1u);
    EXPECT_EQ(fake.Count("ModelAddEffect"), 1u);
}

// ---------------------------------------------------------------------------
// Link objects and effect models.

TEST_F(AvCharFightTest, LinkObjectsOfAKindAndKey) {
    // Flag 1 makes the pair of kind and key unique: a second add finds the first and does nothing.
    // Without it the same add makes a second object.
    CAgentChar* view = Make(7);
    const std::wstring file = Path(0x1D800);
    for (uint32_t flags : {1u, 0u}) {
        SCOPED_TRACE(flags);
        AvCharLinkAdd(view, 6, 4, file.c_str(), 1.0f, flags);
        AvCharLinkAdd(view, 6, 4, file.c_str(), 1.0f, flags);
        EXPECT_EQ(AvCharLinkCount(view, 6), flags ? 1u : 2u);
        AvCharLinkRemoveAll(view, AV_CHAR_LINK_ANY);
    }
    // Two models in both hands for kind 5; an unloaded file is skipped
    // unless flag 2 loads it now.
    fake.Clear();
    // Flags 3 combine the unique add with loading now. Kind 5 is one link object that holds two
    // models, one at each of the two link points checked here.
    AvCharLinkAdd(view, 5, 0, file.c_str(), 1.0f, 3);
    EXPECT_EQ(fake.Count("ModelLink m1 0x932B878"), 1u);
    EXPECT_EQ(fake.Count("ModelLink m1 0x5F19EA9B"), 1u);
    charFake.notReady.insert(0x1D801);
    AvCharLinkAdd(view, 9, 0, Path(0x1D801).c_str(), 1.0f, 1);
    EXPECT_EQ(AvCharLinkCount(view, 9), 0u);
    AvCharLinkAdd(view, 9, 0, Path(0x1D801).c_str(), 1.0f, 2);
    EXPECT_EQ(AvCharLinkCount(view, 9), 1u);
    // Two models of kind 5 and one of kind 9. The skipped add opened nothing, and the objects
    // removed in the loop have let theirs go.
    EXPECT_EQ(charFake.modelsOpen, 3);
    AvDestroyCharView(7);
    EXPECT_EQ(charFake.modelsOpen, 0) << "the view's end lets every linked model go";
    // The view is gone and its pointer must not be used any more, so the count is asked with null.
    EXPECT_EQ(AvCharLinkCount(nullptr, 0), 0u);
}

// Removing an object whose model fades out only starts the fade. The object stays in the list and
// is counted until trigger 21 takes it away, here after 0.5 s.
TEST_F(AvCharFightTest, AFadingLinkObjectGoesWhenItsTriggerFires) {
    CAgentChar* view = Make(7);
    charFake.fadeOut[0x1D802] = 0.5f;
    AvCharLinkAdd(view, 4, 2, Path(0x1D802).c_str(), 1.0f, 1);
    fake.Clear();
    AvCharLinkRemove(view, 4, 2, false);
    EXPECT_EQ(AvCharLinkCount(view, 4), 1u) << "fading";
    EXPECT_NEAR(TriggerIn(view, 21), 0.5f, 1e-4f);
    AvCharLinkRemove(view, 4, 2, false);
    EXPECT_EQ(Triggers(view).size(), 1u) << "asking again does nothing";
    // Flag 1 would refuse a second object of the same kind and key, but one that is on its way out
    // does not stand in the way of its replacement.
    AvCharLinkAdd(view, 4, 2, Path(0x1D802).c_str(), 1.0f, 1);
    EXPECT_EQ(AvCharLinkCount(view, 4), 2u) << "a fading one does not count as present";
    RunUntil(0.52);
    EXPECT_EQ(AvCharLinkCount(view, 4), 1u);
    EXPECT_EQ(fake.Count("ModelUnlink"), 2u);
}

// An effect whose file is not there yet waits as a record on the view. The frames ask again, and
// the first one that finds the file loaded creates the model and frees the record.
TEST_F(AvCharFightTest, PendingEffectModelsStartOnTheFrameTheirFileLoads) {
    CAgentChar* view = Make(7);
    charFake.notReady.insert(0x1D803);
    charFake.linkKeys[0x1D803] = 0x1234;
    AvCharPlayEffectModel(view, Path(0x1D803).c_str(), 0);
    EXPECT_EQ(AvCharPendingCount(view), 1u);
    Frame();
    Frame();
    EXPECT_EQ(fake.Count("ModelCreate"), 0u);
    charFake.notReady.clear();
    fake.Clear();
    Frame();
    EXPECT_EQ(AvCharPendingCount(view), 0u);
    EXPECT_EQ(fake.Count("ModelCreate m"), 1u);
    EXPECT_EQ(fake.Count("ModelLink m1 0x1234"), 1u) << "linked at its own default point";
    // Without a link key it becomes a ghost on the agent that follows it
    // when its effect flags say so.
    charFake.effectFlags[0x1D804] = 0x10;
    AvCharStandInReset();
    // This file is ready, so the model starts within the call and no frame is needed before the
    // checks.
    AvCharPlayEffectModel(view, Path(0x1D804).c_str(), 0);
    EXPECT_EQ(RecordedPrefix("Ghost g"), 1u);
    EXPECT_EQ(RecordedPrefix("GhostFollow"), 1u);
}

TEST_F(AvCharFightTest, ThePendingLimitDropsTheViewsOldest) {
    vhtest::LogCapture log;
    CAgentChar* view = Make(7);
    CAgentChar* other = Make(8);
    charFake.notReady.insert(0x1E900);
    AvCharPlayEffectModel(other, Path(0x1E900).c_str(), 0);
    // The loop runs one past the limit, so the last add has to push out the first, file 0x1E000,
    // which is 122880 in the log's decimal form.
    for (uint32_t i = 0; i <= AV_CHAR_PENDING_MAX; ++i) {
        charFake.notReady.insert(0x1E000 + i);
        AvCharPlayEffectModel(view, Path(0x1E000 + i).c_str(), 0);
    }
    EXPECT_EQ(AvCharPendingCount(view), AV_CHAR_PENDING_MAX);
    EXPECT_EQ(AvCharPendingCount(other), 1u) << "another view's wait is not its to drop";
    EXPECT_EQ(log.Count(LOG_WARNING, L"Effect model 122880 of agent 7 dropped"), 1u) << "the oldest, 0x1E000";
    charFake.notReady.clear();
    Frame();
    EXPECT_EQ(AvCharPendingCount(nullptr), 0u);
    // The full limit of the one view plus the single wait of the other: each record that was kept
    // started exactly once.
    EXPECT_EQ(fake.Count("ModelCreate"), AV_CHAR_PENDING_MAX + 1);
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                            [](const std::string& c) {
                                // The spaces around the number make it match as a whole argument
                                // and not as part of a longer one.
                                return c.rfind("ModelCreate ", 0) == 0 && c.find(" 0x1E000 ") != std::string::npos;
                            }),
              0) << "the dropped one never loads";
    // The view keeps its own count beside the list of records, and it has to come back to zero
    // with it.
    EXPECT_EQ(view->m_pendingCount, 0u);
    // Records of a view that goes are freed unstarted.
    charFake.notReady.insert(0x1E800);
    AvCharPlayEffectModel(view, Path(0x1E800).c_str(), 0);
    AvDestroyCharView(7);
    EXPECT_EQ(AvCharPendingCount(nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Emotes and level effects.

TEST_F(AvCharFightTest, LevelEffectsPickTheirTableRow) {
    struct Case {
        uint32_t code;
        uint32_t level;
        uint32_t file;  // 0: none
    };
    // Code 7 has a file even at level 0, where 6 and 8 have none. Its levels 15 and 100 give the
    // same file: the last row serves everything above it.
    const Case cases[] = {
        {6, 0, 0},        {6, 1, 0x1D4F0},  {6, 5, 0x1D4F1},
        {7, 0, 0x1D4F2},  {7, 6, 0x1D4F3},  {7, 12, 0x1D4F5}, {7, 15, 0x1D4F6}, {7, 100, 0x1D4F6},
        {8, 0, 0},        {8, 5, 0x1D504},  {8, 40, 0x1D50B},
    };
    CAgentChar* view = Make(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.level));
        fake.Clear();
        if (c.code == 6)
            AvCharPostAction6(7, 0, c.level);
        else if (c.code == 7)
            AvCharPostAction7(7, 0x5001, c.level);
        else
            AvCharPostAction8(7, 0x5001, c.level);
        AvUpdate(AVFIGHT_FRAME);
        // Counts both the models created and those with the expected file, so a wrong file and an
        // extra model each fail. For a row without a file both have to be zero.
        size_t made = 0, right = 0;
        for (const std::string& call : fake.calls) {
            if (call.rfind("ModelCreate ", 0) != 0)
                continue;
            ++made;
            char id[16];
            snprintf(id, sizeof id, " 0x%X ", c.file);
            right += call.find(id) != std::string::npos;
        }
        EXPECT_EQ(made, c.file ? 1u : 0u);
        EXPECT_EQ(right, c.file ? 1u : 0u);
    }
    // The view is reused for all rows, so these actions must leave its queue again instead of
    // piling up.
    EXPECT_EQ(view->m_actionQueue.Head(), nullptr);
}

TEST_F(AvCharFightTest, ADanceRegistersOneEffectThatTheNextEmoteEnds) {
    AvCharAnimStandInSetSequenceId(0x43394F1D, 95);
    // The profession is stored before the view is made.
    AvCharSetProfessions(7, 7, 0);
    CAgentChar* view = Make(7);
    AvCharPostAction5(7, 0x43394F1D, 0, 0x2);
    AvUpdate(AVFIGHT_FRAME);
    // The space matters: the lines of GhostRelease and GhostFollow do not begin with this prefix,
    // so only the creation is counted.
    EXPECT_EQ(RecordedPrefix("Ghost g"), 1u);
    EXPECT_EQ(AvGhostCount(), 1u) << "it dances for ever";
    EXPECT_TRUE(view->m_charFlags & AV_CHAR_EMOTE_MODEL);
    EXPECT_EQ(Recorded("AnimSeq 7 12 95 0"), 1u);
    // Continuing keeps it; a new emote ends it.
    AvCharPostAction5(7, 0x43394F1D, 0, 0x2 | 0x8);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(RecordedPrefix("Ghost g"), 1u);
    // The model has no sequence for this emote, and still the dance's ghost is released: the
    // arrival of a new emote ends it, not the playing of one.
    AvCharPostAction5(7, 0x5002, 0, 0);
    AvUpdate(AVFIGHT_FRAME);
    EXPECT_EQ(RecordedPrefix("GhostRelease"), 1u);
    EXPECT_EQ(AvGhostCount(), 0u);
}

// ---------------------------------------------------------------------------
// Voice and footsteps.

TEST_F(AvCharFightTest, AVoiceWhileAnotherPlaysIsIgnored) {
    CAgentChar* view = Make(7, AVFIGHT_PLAYER, 5);
    // The flags work out as 0x10041 without 0x40 = 0x10001, and with 0x2000 added 0x12001.
    AvCharPlayVoice(7, Path(0x1D900).c_str(), 0x10041);
    EXPECT_EQ(fake.Count("SndPlay3d s1 0x1D900 0x12001"), 1u) << "0x40 cleared, 0x2000 for a player";
    EXPECT_EQ(fake.Count("ModelBlendSequence m1 0x339EC012 1 0"), 1u) << "the mouth moves";
    AvCharPlayVoice(7, Path(0x1D901).c_str(), 0x1);
    EXPECT_EQ(fake.Count("SndPlay3d"), 1u);
    Frame();
    EXPECT_EQ(fake.Count("ModelSequenceSpeed m1 0x339EC012 0.5"), 1u) << "the level drives the mouth";
    // The fake now reports the sound as finished. The next frame notices, stops the mouth and lets
    // the voice go, after which a new one is accepted.
    charFake.playing.clear();
    Frame();
    EXPECT_EQ(fake.Count("ModelStopSequence m1 0x339EC012"), 1u);
    EXPECT_EQ(view->m_voice, nullptr);
    AvCharPlayVoice(7, Path(0x1D901).c_str(), 0x1);
    EXPECT_EQ(fake.Count("SndPlay3d s2 0x1D901 0x2001"), 1u);
    // The second voice is still playing here, so the view's end has to close it.
    AvDestroyCharView(7);
    EXPECT_EQ(charFake.soundsOpen, 0);
}

TEST_F(AvCharFightTest, FootstepsReportWaterAndTheGround) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t map;
        uint32_t surface;
        std::string step;
    };
    // Surface 20 stays the same in the water rows while the recorded ground becomes 8, 9 or 5:
    // water overrides the surface, and map 677 has a number of its own.
    const Case cases[] = {
        {"shallow water", AV_CHAR_IN_WATER, 0, 20, "SoundFootstep 1 4 8 0"},
        {"deep water", AV_CHAR_IN_WATER | AV_CHAR_DEEP_WATER, 0, 20, "SoundFootstep 1 4 9 0"},
        {"water on map 677", AV_CHAR_IN_WATER, 677, 20, "SoundFootstep 1 4 5 0"},
        {"no surface on plane 0", 0, 0, 0, "SoundFootstep 1 4 1 0"},
    };
    CAgentChar* view = Make(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both water bits are cleared before the case's own are set, since the one view serves all
        // the cases and would otherwise stay in deep water.
        view->m_charFlags = (view->m_charFlags & ~(AV_CHAR_IN_WATER | AV_CHAR_DEEP_WATER)) | c.flags;
        charFake.mapId = c.map;
        charFake.surface = c.surface;
        AvCharStandInReset();
        AvCharFootstep(view, 1);
        EXPECT_EQ(Recorded(c.step), 1u) << (AvCharStandInCalls().empty() ? "" : AvCharStandInCalls()[0]);
        EXPECT_EQ(RecordedPrefix("SoundBody 0 "), 1u);
        std::string all;
        for (const std::string& l : AvCharStandInCalls())
            all += l + "; ";
        char print[80];
        // The height is taken from the view itself, so the line does not depend on where the
        // ground put it.
        snprintf(print, sizeof print, "Footprint 0 700 0 %.4g 1 3", (double)view->m_position.z);
        EXPECT_EQ(Recorded(print), 1u) << "right foot of the second kind: " << all;
    }
}

// ---------------------------------------------------------------------------
// A scripted fight.

TEST_F(AvCharFightTest, AScriptedFightPostsInOrderAndLeavesNothingBehind) {
    AvCharAnimStandInSet(41, 1.0f, {{1, 1.0f}});
    AvCharAnimStandInSet(53, 0.5f, {});
    AvCharAnimStandInSet(56, 0.8f, {});
    AvCharAnimStandInSet(58, 0.7f, {});
    AvCharAnimStandInSet(62, 2.0f, {});
    AvCharAnimStandInSetSequenceId(0x5000, 91);
    charFake.effectFiles[300] = 0x1D600;
    AvCharSkill skill{};
    skill.type = 5;
    skill.activation = 1.0f;
    skill.useEffect = 302;
    for (uint32_t& p : skill.preload)
        p = AV_CHAR_EFFECT_NONE;
    charFake.effectFiles[302] = 0x1D602;
    charFake.skills[77] = skill;
    // The mission player is the same number that agent 7 is made with below.
    fake.missionPlayer = 5;
    CAgentChar* a = Make(7, AVFIGHT_PLAYER, 5);
    CAgentChar* b = Make(8);
    b->SetPlayerAgent(true);
    AvCharSetStatMax(8, AV_CHAR_STAT_HEALTH, 500);
    AvCharSetAttackSpeed(7, 2.0f, 1.0f);
    AvCharSetAttackSpeed(8, 2.0f, 1.0f);
    fake.Clear();

    // Posts a whole blow in one go, in the order the views expect: swing, the action after it,
    // damage and, for the last blow, the dead flag. With an interval of 2.0 s the hit lands 1.0 s
    // after the swing starts.
    auto blow = [](uint32_t from, uint32_t to, float damage, bool kill) {
        AvCharPostAttack(from, to, 0);
        AvCharPostAction0(from);
        AvCharChangeHealth(to, from, damage, 0, 0);
        if (kill)
            AvCharSetFlagsQuiet(to, AV_CHAR_STATUS_DEAD);
    };
    const AvMapPoint at = {800, 0, 0};
    blow(7, 8, -0.2f, false);
    RunUntil(2.0);
    blow(8, 7, -0.1f, false);
    AvCharPostCast(7, &at, 0.5f, 300, 1);
    RunUntil(3.0);
    AvCharPostEffect19(8, 1.0f);
    RunUntil(4.0);
    // The swing starts just after 4.0 s and hits just after 5.0 s, so by 6.0 s the death has been
    // shown.
    blow(7, 8, -0.7f, true);
    RunUntil(6.0);
    EXPECT_TRUE(b->IsDead());
    // The health is brought to zero before the dead flag is cleared, since a resurrection with
    // health left is logged as odd.
    AvCharSetStatValue(8, AV_CHAR_STAT_HEALTH, 0.0f, 0.0f);
    AvCharSetFlagsQuiet(8, 0);
    RunUntil(7.0);
    EXPECT_FALSE(b->IsDead());
    AvCharPostAction5(7, 0x5000, 0, 0x1);
    RunUntil(7.5);
    // One link object although it holds two models: the count is of objects.
    EXPECT_EQ(AvCharLinkCount(a, 5), 1u) << "the prop in both hands";
    AvCharPostAction25(7, 0, 77);
    RunUntil(10.0);

    std::vector<std::vector<uint32_t>> posts;
    // Other messages are left out so the order of these three kinds can be compared directly. A
    // row keeps at most three words after the message number; a message without words gives its
    // single value instead.
    for (const auto& p : fake.broadcasts)
        if (p.msgId == AVFIGHT_MSG_STATUS || p.msgId == AVFIGHT_MSG_SKILL || p.msgId == 0x1000008C) {
            std::vector<uint32_t> row = {p.msgId};
            row.insert(row.end(), p.words.begin(), p.words.begin() + std::min<size_t>(p.words.size(), 3));
            if (p.words.empty())
                row.push_back((uint32_t)p.value);
            posts.push_back(row);
        }
    // The death and the rise show as bit 0x10 set and then cleared. The blows that did not kill
    // and the knock-down post none of these messages. The last word is the activation of 1.0 s as
    // float bits.
    const std::vector<std::vector<uint32_t>> expected = {
        {AVFIGHT_MSG_STATUS, 8, 0x10, 0x10},
        {0x1000008C, 8},
        {AVFIGHT_MSG_STATUS, 8, 0, 0x10},
        {AVFIGHT_MSG_SKILL, 7, 77, 0x3F800000},
    };
    EXPECT_EQ(posts, expected);
    EXPECT_EQ(RecordedPrefix("ProjLaunch 0x1D600 "), 1u);
    EXPECT_EQ(RecordedPrefix("AnimSeq 8 56 "), 1u) << "knocked down";
    EXPECT_EQ(RecordedPrefix("AnimSeq 8 62 "), 1u) << "died";
    EXPECT_EQ(RecordedPrefix("AnimSeq 8 34 "), 1u) << "rose";
    // At least one for each of the three blows; the check leaves room for more.
    EXPECT_GE(RecordedPrefix("SoundHit "), 3u);

    // The queues are emptied while the views still exist; after the two destroy calls both
    // pointers are dead.
    a->Flush();
    b->Flush();
    AvDestroyCharView(7);
    AvDestroyCharView(8);
    // One more frame lets go the ghosts that have ended. Every count after it has to be zero, so
    // an action, trigger, effect, model or sound that leaks anywhere in the fight shows up here.
    Frame();
    EXPECT_EQ(AvTriggerCount(), 0u);
    EXPECT_EQ(AvActionsInUse(), 0u);
    EXPECT_EQ(AvEffectsInUse(), 0u);
    EXPECT_EQ(AvGhostCount(), 0u);
    EXPECT_EQ(AvCharLinkCount(nullptr, 0), 0u);
    EXPECT_EQ(AvCharPendingCount(nullptr), 0u);
    EXPECT_EQ(charFake.modelsOpen, 0);
    EXPECT_EQ(charFake.soundsOpen, 0);
}

}  // namespace
