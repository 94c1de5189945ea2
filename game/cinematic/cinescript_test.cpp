// The cinematic script: parsing, the camera timelines against the blend
// reference of tools/content/gen_cine_scripts.py, groups, repeats and the end.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <memory>

#include "game/cinematic/cinescript.h"
#include "base/rtl/log.h"
#include "game/cinematic/cinetesthost.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/cinematic/cine_scripts.inc"

// Feeds byte scripts to CineScript and checks what it parsed, which camera it yields and which
// calls it makes on a CineTestHost. Parsing happens in the constructor, so a test can look at
// Actions() straight after Load. To play, a test calls Start, which runs Begin and then
// StartGroup(0), and moves time on with Advance, whose argument is a step and not an absolute
// time. Results come back through GetCamera or as text lines in host.calls.
constexpr float DEG = 3.14159265358979f / 180;

struct ScriptTest : ::testing::Test {
    CineTestHost host;
    // Declared after host, so it is destroyed first: its destructor still calls the host to undo
    // fades and unregister the sound script.
    std::unique_ptr<CineScript> script;

    template <size_t N>
    void Load(const uint8_t (&bytes)[N]) {
        script = std::make_unique<CineScript>(&host, bytes, N);
    }
    void Start() {
        script->Begin();
        script->StartGroup(0);
    }
    // GetCamera fills four values; a caller names just the ones it wants besides the eye. The
    // field of view comes back in radians, hence the division by DEG in the checks.
    CineVec3 Eye(float* fov = nullptr, uint32_t* flags = nullptr) {
        CineVec3 eye, look;
        float f;
        uint32_t fl = 0;
        script->GetCamera(&eye, &look, &f, &fl);
        if (fov)
            *fov = f;
        if (flags)
            *flags = fl;
        return eye;
    }
};

TEST_F(ScriptTest, BlockBytesOnlyWithANonZeroVersion) {
    for (bool withBlocks : {false, true}) {
        vhtest::LogCapture log;
        if (withBlocks)
            Load(kCine_version1);
        else
            Load(kCine_version0);
        EXPECT_FALSE(script->ParseFailed());
        ASSERT_EQ(script->Actions().size(), 2u);
        EXPECT_EQ(script->Actions()[1].kind, 25);
        EXPECT_NEAR(script->Actions()[1].time, 1.0, 1e-9);
        EXPECT_EQ(script->Actions()[0].block, withBlocks ? 3 : 0);
    }
}

TEST_F(ScriptTest, FieldOfViewBelowThirtyDegreesGivesSeventyFive) {
    Load(kCine_version0);
    Start();
    float fov;
    script->Advance(0.01);
    Eye(&fov);
    EXPECT_NEAR(fov / DEG, 75, 1e-3);   // 20 degrees
    script->Advance(1.0);
    Eye(&fov);
    EXPECT_NEAR(fov / DEG, 90, 1e-3);
}

TEST_F(ScriptTest, AngleKeysBlendAsTheReference) {
    for (const CineBlendCase& c : kCineBlendCases) {
        SCOPED_TRACE(c.blend);
        script = std::make_unique<CineScript>(&host, c.script, c.size);
        Start();
        double time = 0;
        for (const auto& row : c.expect) {
            // Rows hold absolute times and Advance takes a step, so rows at 0.5 and 0.75 would
            // advance by 0.5 and then 0.25. The rows must be in rising time order.
            script->Advance(row[0] - time);
            time = row[0];
            CineVec3 eye = Eye();
            // Back from the eye to the angle: distance, yaw (compared on the
            // circle) and pitch.
            float dx = eye.x - 0, dy = eye.y - 0, dz = eye.z - 50;
            float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_NEAR(d, row[1], 0.02f) << "t=" << row[0];
            float yaw = std::atan2(dy, dx);
            // remainder brings the difference into plus or minus half a turn: 3.1 against -3.1
            // differs by 6.2, which becomes about -0.083 and not a false failure at the seam.
            float diff = std::remainder(yaw - row[2], 2 * 3.14159265f);
            EXPECT_NEAR(diff, 0, 1e-3f) << "t=" << row[0];
            EXPECT_NEAR(std::asin(-dz / d), row[3], 1e-3f) << "t=" << row[0];
        }
    }
}

TEST_F(ScriptTest, RepeatRunsItsBlockFourTimesWithoutSoundsAndKeys) {
    Load(kCine_repeat);
    Start();
    // Six seconds in small steps give the repeats time to run out. The text then counts every run
    // of the block, while the sound is played just once.
    for (int i = 0; i < 60; ++i)
        script->Advance(0.1);
    EXPECT_EQ(host.Count("ShowText again"), 4u);
    EXPECT_EQ(host.Count("SoundPlay 77"), 1u);
    EXPECT_FALSE(script->EventsPending());
}

TEST_F(ScriptTest, GroupZeroHoldsTheCameraUntilItsFirstKeyGroupOneRestartsTime) {
    Load(kCine_groups);
    Start();
    CineVec3 start = Eye();
    script->Advance(2.9);
    CineVec3 held = Eye();
    EXPECT_FLOAT_EQ(held.x, start.x);   // no key yet: the view it began with
    EXPECT_FLOAT_EQ(held.y, start.y);
    script->Advance(0.2);
    CineVec3 key = Eye();
    EXPECT_NEAR(key.x, 0, 1e-2);        // yaw 90
    EXPECT_GT(key.y, 200);
    script->StartGroup(1);
    EXPECT_EQ(script->Time(), 0);
    script->Advance(0.01);
    CineVec3 one = Eye();
    EXPECT_LT(one.y, -700);            // group 1's key at yaw -90, distance 900
    script->Advance(2.0);
    EXPECT_EQ(host.Count("ShowText one"), 1u);
    EXPECT_EQ(host.Count("ShowText zero"), 0u);   // group 0's events go on at their times
    script->StartGroup(7);                         // no such group: nothing
}

TEST_F(ScriptTest, WaitKeepsTheScriptAliveAfterAnEarlierEnd) {
    Load(kCine_wait);
    Start();
    script->Advance(1.0);
    script->RequestEnd();
    double t = 1.0;
    // Steps of 0.25 are exact in binary, so t adds up without drift, 16 steps from 1.0 to 5.0. The
    // bound of 10 makes a script that never drains fail the check below and not hang.
    while (script->EventsPending() && t < 10) {
        script->Advance(0.25);
        t += 0.25;
    }
    EXPECT_NEAR(t, 5.0, 1e-6);
}

// Timed events run by time, ties in the order they were scheduled, however
// the script's statements and a later group interleave their times.
TEST_F(ScriptTest, EventsRunByTimeAndTiesInSchedulingOrder) {
    struct Statement {
        uint8_t group;
        uint32_t ms;
    };
    // The repeated times make the ties: 500 ms is used by statements 0, 2 and 7, so their calls
    // must come out in just that order.
    const std::vector<Statement> statements = {
        {0, 500}, {0, 200}, {0, 500}, {0, 0},   {0, 200}, {0, 900}, {0, 100}, {0, 500},
        {0, 900}, {0, 300}, {0, 300}, {2, 100}, {2, 0},   {2, 400}, {2, 100}, {2, 250},
    };
    // A leading version 0 means that no statement carries a block byte, so each is seven bytes:
    // kind, group, four of time and the argument.
    std::vector<uint8_t> bytes{0};
    for (size_t i = 0; i < statements.size(); ++i) {
        const uint32_t ms = statements[i].ms;
        // MapSetTerrainUpdate: its argument names the statement.
        bytes.insert(bytes.end(), {89, statements[i].group, (uint8_t)ms, (uint8_t)(ms >> 8), 0, 0,
                                   (uint8_t)i});
    }
    // With 0.05 the events spread over many Advance calls; with 2.0 all of a group's events fall
    // due within one, so the order inside a single call is tested too.
    for (double step : {0.05, 2.0}) {
        SCOPED_TRACE(step);
        host.calls.clear();
        script = std::make_unique<CineScript>(&host, bytes.data(), bytes.size());
        Start();
        // Group 2 starts at 0.25 s (or later): its events land among group 0's.
        struct Due {
            double time;
            size_t index;
        };
        std::vector<Due> expected;
        // An empty expected list keeps the loop going until group 2 has started. With a step of
        // 2.0, group 0 is done after the first pass and EventsPending alone would end the loop too
        // early.
        for (double t = 0; script->EventsPending() || expected.empty(); t += step) {
            if (expected.empty() && t >= 0.25) {
                script->StartGroup(2);
                const double start = script->Time();
                for (size_t i = 0; i < statements.size(); ++i)
                    expected.push_back({statements[i].ms / 1000.0 + (statements[i].group ? start : 0), i});
            }
            script->Advance(step);
            ASSERT_LT(t, 10.0);
        }
        // Group 0's events that ran before group 2 began are no later than
        // its start: the whole order is a stable sort by time.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Due& a, const Due& b) { return a.time < b.time; });
        std::vector<std::string> want, got;
        for (const Due& d : expected)
            want.push_back("MapSetTerrainUpdate " + std::to_string(d.index));
        for (const std::string& c : host.calls)
            if (c.rfind("MapSetTerrainUpdate", 0) == 0)
                got.push_back(c);
        EXPECT_EQ(got, want);
    }
}

TEST_F(ScriptTest, BadStatementsAreSkippedAndAnUnknownKindEndsTheParse) {
    vhtest::LogCapture log;
    Load(kCine_invalid);
    EXPECT_TRUE(script->ParseFailed());
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid cinematic script received"), 1u);
    ASSERT_EQ(script->Actions().size(), 2u);
    EXPECT_EQ(script->Actions()[0].kind, 13);
    EXPECT_EQ(script->Actions()[1].kind, 34);
    // A failed parse does not stop playback: the two statements that were kept still run.
    Start();
    script->Advance(0.1);
    EXPECT_EQ(host.Count("SoundSetTypeScale 4 1 100"), 1u);
    EXPECT_EQ(host.Count("ShowText kept"), 1u);
}

TEST_F(ScriptTest, TruncatedAndEmptyScriptsKeepWhatWasRead) {
    vhtest::LogCapture log;
    Load(kCine_truncated);
    EXPECT_TRUE(script->ParseFailed());
    EXPECT_EQ(script->Actions().size(), 1u);
    script = std::make_unique<CineScript>(&host, nullptr, 0);
    EXPECT_EQ(script->Actions().size(), 0u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid cinematic script received"), 2u);
    Start();
    script->Advance(1);
    float fov;
    CineVec3 eye = Eye(&fov);
    // With no key the eye is the host's viewEye, but the field of view is not the host's: its 1.0,
    // read as radians, would be about 57.3 degrees and not 75.
    EXPECT_FLOAT_EQ(eye.x, 100);
    EXPECT_NEAR(fov / DEG, 75, 1e-3);
}

TEST_F(ScriptTest, SceneResolvesTokensAndCharactersAndUndoesThemOnDestroy) {
    Load(kCine_scene);
    script->AddCharacter(7, 1234, L"Ada");
    // Agent 99 is not in host.agents, so the host finds no position for it, yet the destructor
    // must still restore its fade.
    script->AddCharacter(9, 99, L"Gone");
    script->AddCharacter(7, 1234, L"Ada");   // replaces: still one token
    host.agents[1234] = {5, 6, 7};
    Start();
    script->Advance(0.6);
    CineVec3 eye, look;
    float fov;
    uint32_t flags = 0;
    script->GetCamera(&eye, &look, &fov, &flags);
    EXPECT_FLOAT_EQ(look.x, 10);   // position token 2
    EXPECT_FLOAT_EQ(look.z, 30);
    EXPECT_EQ(host.Count("ShowSay Ada Hello 10000"), 1u);
    script->Advance(3);
    EXPECT_EQ(host.Count("Broadcast 0x1000007c 0.5 0xff000000 7"), 1u);
    // Cleared so that the counts below cover the destructor alone.
    host.calls.clear();
    script.reset();
    EXPECT_EQ(host.Count("CharFadeTo 1234 1 0"), 1u);
    EXPECT_EQ(host.Count("CharFadeTo 99 1 0"), 1u);
    EXPECT_EQ(host.Count("SoundUnregisterScript"), 1u);
    EXPECT_EQ(host.Count("PostFadeOut 0"), 1u);
}

TEST(CineAngle, DegreesWrapIntoPlusMinusPi) {
    // 270 comes back as -90 degrees, and 540 must give plus pi, not minus pi. For -32768, adding
    // 91 turns (32760) leaves -8 degrees, so the wrap has to work over many turns.
    struct {
        float degrees, radians;
    } cases[] = {{0, 0}, {90, 1.5707964f}, {-90, -1.5707964f}, {270, -1.5707964f}, {-270, 1.5707964f},
                 {360, 0}, {540, 3.1415927f}, {-32768, CineDegreesToAngle(-32768 + 91 * 360)}};
    for (auto& c : cases)
        EXPECT_NEAR(CineDegreesToAngle(c.degrees), c.radians, 1e-4) << c.degrees;
}

TEST(CineBlend, FlagsFromTheBlendByte) {
    // In this table each non-zero byte sets 0x20. Bit 0x02 adds its flag next to 0x08 (0x0A gives
    // 0x23), but changes nothing next to 0x04: 0x04 and 0x06 both give 0x24.
    struct {
        uint32_t byte;
        bool angle;
        uint32_t flags;
    } cases[] = {{0, true, 0},        {0x08, true, 0x21}, {0x0A, true, 0x23}, {0x10, true, 0x28},
                 {0x04, true, 0x24},  {0x06, true, 0x24}, {0x18, false, 0x28}, {0x02, false, 0x20}};
    for (auto& c : cases)
        EXPECT_EQ(CineBlendFlags(c.byte, c.angle), c.flags) << c.byte;
}

}  // namespace

namespace {

// Two Repeats of one block re-insert each other: without a bound the queue
// doubles with every run.
TEST(CineRepeat, NestedRepeatsAreBounded) {
    vhtest::LogCapture log;
    CineTestHost host;
    host.record = false;
    // Version 1, then two eight-byte Repeat statements, both due at time zero and ending in the
    // argument 255. With no delay to wait for, the whole chain must be worked off in the single
    // Advance below.
    const uint8_t bytes[] = {1, 90, 1, 0, 0, 0, 0, 0, 255, 90, 1, 0, 0, 0, 0, 0, 255};
    CineScript script(&host, bytes, sizeof bytes);
    script.Begin();
    script.StartGroup(0);
    script.Advance(0.1);
    EXPECT_FALSE(script.EventsPending());
    EXPECT_GE(log.Count(LOG_DIAGNOSTIC, L"Cinematic Repeat dropped"), 1u);
}

}  // namespace
