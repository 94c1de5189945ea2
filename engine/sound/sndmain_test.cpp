/*
 * Drives the sound front through its calls with recording devices, a clock moved by hand and a
 * faked decode thread start in place of the real ones. The fixture installs these as hooks and
 * resets the module before and after each test, since the front keeps its state in globals. Tests
 * set options, mostly start the front and step frames, then compare the operations the devices
 * recorded, the values read back or the log lines. Expected numbers for ramps and load steps come
 * from tables in an included file.
 */
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/recsnddev.h"
#include "testsupport/vh_test.h"

namespace {

struct SndVolumeCase {
    float volume;
    int32_t millibels;
};
struct SndNameKeyCase {
    const char* name;
    uint32_t key;
};
// The row types stand before the include, whose tables use them. Here used and budget are voice
// counts, and factor is the load factor expected after the step.
struct SndLoadCase {
    uint32_t used;
    uint32_t budget;
    uint32_t elapsedMs;
    float factor;
};
#include "engine/sound/snd_vectors.inc"

// At file level because the hook lambdas capture nothing and so cannot reach members of the
// fixture.
uint32_t s_now;
unsigned s_decodeStarts;
bool s_decodeStartResult;
struct Report {
    std::string description, vendor;
    uint32_t voices2d, voices3d, eax;
    unsigned calls;
} s_report;

// Holds the fake devices and the hook table. The front keeps a pointer to the table, so TearDown
// takes it away before these members are destroyed.
class SndFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Well above 0, so that the first update after a start is past the listener period, which
        // counts from 0.
        s_now = 5000;
        s_decodeStarts = 0;
        s_decodeStartResult = true;
        s_report = Report();
        hooks.fmodDevice = &fmod;
        hooks.dsDevice = &ds;
        hooks.timeGetMs = [] { return s_now; };
        hooks.report = [](const char* description, const char* vendor, uint32_t voices2d,
                          uint32_t voices3d, uint32_t eax) {
            // The old count is read before the assignment replaces the struct, so calls goes on
            // counting while the other fields show the last report.
            s_report = {description, vendor, voices2d, voices3d, eax, s_report.calls + 1};
        };
        hooks.decodeThreadStart = [] {
            ++s_decodeStarts;
            return s_decodeStartResult;
        };
        SndSetTestHooks(&hooks);
        ISndReset();
        ISndSoundsSetExtraVoiceCounts(0, 0);
    }
    void TearDown() override {
        // The reset runs while the hooks and devices still exist, because Shutdown calls into
        // whichever device is current.
        ISndReset();
        ISndSoundsSetExtraVoiceCounts(0, 0);
        SndSetTestHooks(nullptr);
    }
    // One frame: the clock moves on by ms, then the update.
    static void Frame(uint32_t ms) {
        s_now += ms;
        SndUpdate();
    }
    vhtest::CRecordingSndDevice fmod{"Kit Device"};
    vhtest::CRecordingSndDevice ds{"DirectSound Device"};
    SndTestHooks hooks{};
};

TEST_F(SndFrontTest, KindFourIsTheNullDeviceWithoutADecodeThread) {
    SndSetDeviceKind(SND_DEVICE_NULL);
    SndInit(0);
    EXPECT_TRUE(SndIsOff());
    EXPECT_EQ(SndGetDevice(), SndGetNullDevice());
    EXPECT_EQ(s_decodeStarts, 0u);
    EXPECT_EQ(s_report.calls, 0u);
    EXPECT_TRUE(fmod.Ops().empty());
    EXPECT_TRUE(ds.Ops().empty());
}

// The scripts' random numbers start from the seed SndInit is given, and
// from a fresh one for seed 0.
TEST_F(SndFrontTest, TheSeedReachesTheScriptsRandomNumbers) {
    CRandom expected;
    // Before any start the generator holds the seed 1 from ResetState.
    expected.Seed(1);
    EXPECT_EQ(SndGetRandom()->Range(0, 1000000), expected.Range(0, 1000000));
    SndSetDeviceKind(SND_DEVICE_NULL);
    // Repeated starts without a shut-down pass SndInit's assertion here because the null kind
    // leaves the null device current.
    for (uint32_t seed : {7u, 12345u}) {
        SndInit(seed);
        expected.Seed(seed);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(SndGetRandom()->Range(0, 1000000), expected.Range(0, 1000000)) << seed;
    }
    SndInit(0);
    const uint32_t first = SndGetRandom()->Range(0, 1000000);
    SndInit(0);
    EXPECT_NE(SndGetRandom()->Range(0, 1000000), first);
}

TEST_F(SndFrontTest, KindThreeIsTheMuteDevice) {
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(0);
    // The mute device counts as a device, so it gets a decode thread and a report even though it
    // has no voices.
    EXPECT_FALSE(SndIsOff());
    EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
    EXPECT_EQ(s_decodeStarts, 1u);
    EXPECT_EQ(s_report.calls, 1u);
    EXPECT_EQ(s_report.description, "Unknown Device");
    EXPECT_EQ(s_report.vendor, "Unknown Vendor");
    EXPECT_EQ(s_report.voices2d + s_report.voices3d + s_report.eax, 0u);
    EXPECT_FALSE(SndHasEax());
    EXPECT_FALSE(SndHasManyVoices());
}

// Kind 0: the kit without hardware 3-D, DirectSound with it; the device
// hears the stereo switch before its start, then (software 3-D) the reset
// reverb environment and the distances.
TEST_F(SndFrontTest, KindZeroChoosesByHardware3d) {
    SndInit(7);
    EXPECT_EQ(SndGetDevice(), &fmod);
    // SetEnvironment comes from Update3dMode, which resets the environment in software mode, and
    // the last entry from SetRolloff. The listener itself is not passed on until the first
    // SndUpdate.
    EXPECT_EQ(fmod.Ops(), (std::vector<std::string>{"SetForceStereo", "Init", "SetEnvironment",
                                                    "SetListener3dFactors"}));
    EXPECT_EQ(fmod.Calls()[2].args, "-10000");
    EXPECT_EQ(fmod.Calls()[3].args, "1, 0.3, 100, 1080");
    EXPECT_EQ(s_report.description, "Kit Device");
    EXPECT_TRUE(ds.Ops().empty());
    SndShutdown();
    EXPECT_EQ(fmod.Ops().back(), "Shutdown");

    // With sound off the switch is just stored and no device restarts; SndInit then finds a
    // hardware mode and takes DirectSound.
    SndSetHardware3d(true);
    SndInit(7);
    EXPECT_EQ(SndGetDevice(), &ds);
    EXPECT_EQ(ds.Count("Init"), 1u);
    EXPECT_EQ(fmod.Count("Init"), 1u);
    EXPECT_EQ(SndGet3dMode(), 1u);  // fewer than 28 hardware 2-D voices
}

TEST_F(SndFrontTest, ExplicitKindsAndMissingDevices) {
    SndSetDeviceKind(SND_DEVICE_DSOUND);
    SndInit(0);
    EXPECT_EQ(SndGetDevice(), &ds);
    SndShutdown();
    SndSetDeviceKind(SND_DEVICE_FMOD);
    SndSetHardware3d(true);
    SndInit(0);
    // An explicit kind is followed by SndInit even when the hardware switch would point to
    // DirectSound.
    EXPECT_EQ(SndGetDevice(), &fmod);
    SndShutdown();
    // Without the kit's module the null device takes its place and refuses.
    hooks.fmodDevice = nullptr;
    vhtest::LogCapture capture;
    SndInit(0);
    EXPECT_TRUE(SndIsOff());
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Sound failed to init"), 1u);
}

// Every call works while sound is off: setters keep their values, plays
// return handles without sounds.
void ExpectCallsWorkWhileOff() {
    EXPECT_TRUE(SndIsOff());
    SndSetParam(0x1234, 5);
    EXPECT_EQ(SndGetParam(0x1234), 5);
    SndSetQuality(3);
    EXPECT_EQ(SndGetQuality(), 3);
    SndSetTypeVolume(SND_TYPE_UI, 0.5f);
    // Half volume is 2000 * log10(0.5), cut to -602, and the type's scale adds 0.
    EXPECT_EQ(SndGetTypeOffset(SND_TYPE_UI), -602);
    HSound sound = SndPlay(L"Click", SND_TYPE_UI);
    // The handle is real although nothing plays, so it has to be closed further down.
    ASSERT_TRUE(sound);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_FALSE(SndSetPosition(sound, std::vector<float>{1, 2, 3}.data()));
    EXPECT_EQ(SndGetLevel(sound), 0.0f);
    SndStop(sound, 100);
    HandleClose(sound);
    EXPECT_EQ(SndPlay(L"Click", SND_FLAG_NO_HANDLE), nullptr);
    SndStopAll(500);
    SndUpdate();
    EXPECT_TRUE(SndIsOff());
}

TEST_F(SndFrontTest, ARefusedStartLeavesSoundOff) {
    fmod.initResult = false;
    vhtest::LogCapture capture;
    SndInit(0);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Sound failed to init"), 1u);
    // Init refuses, so the reverb and distance calls do not follow; the last two entries are
    // Shutdown's.
    EXPECT_EQ(fmod.Ops(), (std::vector<std::string>{"SetForceStereo", "Init", "ClearFailed", "Shutdown"}));
    EXPECT_EQ(s_decodeStarts, 0u);
    ExpectCallsWorkWhileOff();

    // A decode thread that does not start.
    ISndReset();
    fmod.initResult = true;
    // Now the device starts and the thread does not, which leads through the second failure branch
    // of SndInit.
    s_decodeStartResult = false;
    SndInit(0);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Sound decode thread failed to init"), 1u);
    EXPECT_TRUE(SndIsOff());
}

TEST_F(SndFrontTest, AFailedDeviceTurnsSoundOff) {
    SndInit(0);
    Frame(16);
    EXPECT_FALSE(SndIsOff());
    fmod.failed = true;
    vhtest::LogCapture capture;
    Frame(16);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"A serious sound error occurred, turning off sound."), 1u);
    const std::vector<std::string> ops = fmod.Ops();
    ASSERT_GE(ops.size(), 3u);
    // SndUpdate sees the failure right after the device's Update and shuts down in the same frame.
    EXPECT_EQ(std::vector<std::string>(ops.end() - 3, ops.end()),
              (std::vector<std::string>{"Update", "ClearFailed", "Shutdown"}));
    ExpectCallsWorkWhileOff();
}

TEST_F(SndFrontTest, QualityClampsAndSetsItsRow) {
    SndSetQuality(7);
    EXPECT_EQ(SndGetQuality(), 4);
    EXPECT_EQ(SndGetPreset().voiceBudget, 92u);
    // Without hardware 3-D the voice limit is simply the preset's budget.
    EXPECT_EQ(SndGetMaxVoices(), 92u);
    SndSetQuality(-1);
    EXPECT_EQ(SndGetQuality(), 0);
    EXPECT_EQ(SndGetPreset().typeRampMs, 80u);
    EXPECT_EQ(SndGetMaxVoices(), 28u);
    SndSetQuality(0);
    EXPECT_EQ(SndGetQuality(), 0);
}

TEST_F(SndFrontTest, SmallMovesAndTurnsKeepTheListener) {
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(0);  // the origin, facing +y; quality 2: 24 units, 12 degrees
    float position[3], front[3];
    const float back[3] = {0, -1, 0};
    const float origin[3] = {0, 0, 0};
    // The dot with +y is -1 and its absolute value 1, so neither limit is passed.
    SndSetListener(origin, back);
    ISndGetListener(position, front);
    EXPECT_EQ(front[1], 1.0f);  // a reversal is no turn
    const float near[3] = {24, 0, 0};
    // The square of 24 equals the limit, and equal still counts as small. One unit more gives 625
    // against 576, and then the reversed front is taken along with the position.
    SndSetListener(near, back);
    ISndGetListener(position, front);
    EXPECT_EQ(position[0], 0.0f);
    const float far[3] = {25, 0, 0};
    SndSetListener(far, back);
    ISndGetListener(position, front);
    EXPECT_EQ(position[0], 25.0f);
    EXPECT_EQ(front[1], -1.0f);
    // 13 degrees is a turn.
    const float turned[3] = {0.224951f, -0.97437f, 0};
    // The position stays, so the turn alone decides: the dot is 0.974 in size, below the cosine of
    // 12 degrees, 0.978.
    SndSetListener(far, turned);
    ISndGetListener(position, front);
    EXPECT_EQ(front[0], 0.224951f);
}

// How many listener passes reach the device over 400 ms of 16 ms frames
// after one, the listener set every frame.
unsigned PassesOver400Ms(vhtest::CRecordingSndDevice* device) {
    device->ClearCalls();
    const float origin[3] = {0, 0, 0}, front[3] = {0, 1, 0};
    // Runs 25 frames, t from 0 to 384. The listener is set in each one because a pass clears the
    // moved mark, and a device other than FMOD waits for it.
    for (uint32_t t = 0; t < 400; t += 16) {
        SndSetListener(origin, front);
        s_now += 16;
        SndUpdate();
    }
    return device->Count("UpdateListener");
}

TEST_F(SndFrontTest, ListenerPassesByThreeDMode) {
    // The passes follow from the period and the 16 ms frame: 100 ms is reached at frames 7, 14 and
    // 21, which makes 3, and a period of 0 gives one in each of the 25. With hardware 3-D,
    // voices2d decides between modes 0 and 1 at the limit of 28.
    const struct {
        uint32_t kind;
        int32_t quality;
        bool hardware3d;
        uint32_t voices2d;
        uint32_t mode;
        unsigned passes;
    } cases[] = {
        // The kit passes at every update.
        {SND_DEVICE_FMOD, 2, false, 0, 2, 25},
        // Software 3-D: the software period (100 ms at quality 2).
        {SND_DEVICE_DSOUND, 2, false, 0, 2, 3},
        {SND_DEVICE_DSOUND, 4, false, 0, 2, 12},
        // Hardware 3-D: the hardware period (0 at quality 2, 100 at 0).
        {SND_DEVICE_DSOUND, 2, true, 32, 0, 25},
        {SND_DEVICE_DSOUND, 2, true, 8, 1, 25},
        {SND_DEVICE_DSOUND, 0, true, 32, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.quality << " " << c.hardware3d);
        ISndReset();
        ds.voices2d = c.voices2d;
        SndSetDeviceKind(c.kind);
        SndSetQuality(c.quality);
        SndSetHardware3d(c.hardware3d);
        SndInit(0);
        // Uses up the pass that is due after a start, so that the count begins at a known point.
        Frame(0);
        EXPECT_EQ(SndGet3dMode(), c.mode);
        EXPECT_EQ(PassesOver400Ms(c.kind == SND_DEVICE_FMOD ? &fmod : &ds), c.passes);
    }
}

// Below quality 2 a mark that comes before the software period is dropped.
TEST_F(SndFrontTest, LowQualityDropsAnEarlyListenerMark) {
    const float origin[3] = {0, 0, 0}, front[3] = {0, 1, 0};
    for (int32_t quality : {1, 2}) {
        ISndReset();
        SndSetDeviceKind(SND_DEVICE_DSOUND);
        SndSetQuality(quality);
        SndInit(0);
        Frame(0);  // the start's pass
        ds.ClearCalls();
        // Marks the listener dirty long before the period is over. At the next frame quality 1
        // clears the mark and waits, while quality 2 keeps it and passes at once.
        SndSetRolloff(1, 0.3f, 100, 1080);
        SndSetListener(origin, front);
        Frame(16);
        EXPECT_EQ(ds.Count("UpdateListener"), quality == 1 ? 0u : 1u) << quality;
    }
}

TEST_F(SndFrontTest, AnInactiveApplicationIsSilentUnlessItHasGlobalFocus) {
    SndPlayParams params{};
    params.flags = SND_TYPE_EFFECT;
    params.volume = -100;
    // Full volume is 0 millibels, so the sound's own -100 is all that remains in the sum.
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    EXPECT_EQ(SndComputeVolume(params), -100);
    SndSetAppActive(false);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        params.flags = type;
        EXPECT_EQ(SndComputeVolume(params), -10000) << type;
    }
    SndSetGlobalFocus(true);
    params.flags = SND_TYPE_EFFECT;
    EXPECT_EQ(SndComputeVolume(params), -100);
    SndSetGlobalFocus(false);
    SndSetAppActive(true);
    EXPECT_EQ(SndComputeVolume(params), -100);
    params.volumeOffset = -20000;
    // -100 and -20000 add up to -20100, which is held at the lower end.
    EXPECT_EQ(SndComputeVolume(params), -10000);
}

TEST_F(SndFrontTest, KeyedParametersAndCallbacks) {
    EXPECT_EQ(SndGetParam(0xDEADBEEF), 0);
    SndSetParam(SND_KEY_ASIO, 1);
    SndSetParamPair(3, 4);
    SndSetRequestParam(33);
    EXPECT_EQ(SndGetParam(SND_KEY_ASIO), 1);
    EXPECT_EQ(SndGetParamDefault(), 3);
    EXPECT_EQ(SndGetParam(SND_KEY_PAIR_B), 4);
    // Reads the request key by its name: the key of this word is SND_KEY_REQUEST.
    EXPECT_EQ(SndGetParam(SndNameKey("mission")), 33);
    // Many keys: the table grows and keeps them all.
    for (uint32_t key = 1; key <= 200; ++key)
        SndSetParam(key * 0x1000, (int32_t)key);
    for (uint32_t key = 1; key <= 200; ++key)
        EXPECT_EQ(SndGetParam(key * 0x1000), (int32_t)key);
    // The start sets its keys to 0 and keeps the others.
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(0);
    EXPECT_EQ(SndGetParam(SND_KEY_ASIO), 1);
    EXPECT_EQ(SndGetParamDefault(), 0);
    EXPECT_EQ(SndGetParam(SND_KEY_REQUEST), 0);
    EXPECT_EQ(SndGetParam(SND_KEY_INIT), 0);

    // Static because the callback lambdas capture nothing; the number to add arrives through the
    // user pointer.
    static int s_runs;
    static int s_five = 5;
    s_runs = 0;
    SndRegisterScriptCallback([](void* user) { s_runs += *(int*)user; }, 77, &s_five);
    SndRunScriptCallback(77);
    SndRunScriptCallback(78);
    EXPECT_EQ(s_runs, 5);
    // The shut-down frees the records (and their users are the caller's).
    SndShutdown();
    SndRunScriptCallback(77);
    EXPECT_EQ(s_runs, 5);
    EXPECT_EQ(SndGetParam(SND_KEY_ASIO), 0);
    static int s_user = 2;
    SndRegisterScriptCallback([](void* user) { s_runs += *(int*)user; }, 77, &s_user);
    SndUnregisterScriptCallback(77);
    SndRunScriptCallback(77);
    EXPECT_EQ(s_runs, 5);
    EXPECT_ASSERTS(SndRegisterScriptCallback(nullptr, 1, nullptr), "function");
}

// Sound is not started here, so accepted plays give handles without an instance. The flag checks
// still apply, since they run before Play looks at the device.
TEST_F(SndFrontTest, PlayFlagsAndHandles) {
    HSound sound = SndPlay(L"Click", SND_TYPE_UI | SND_FLAG_LOOPING);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleClose(sound);
    const float at[3] = {1, 2, 3};
    sound = SndPlay3d(L"Step", SND_TYPE_EFFECT | SND_FLAG_MOVABLE, at, 0);
    ASSERT_TRUE(sound);
    HandleClose(sound);
    EXPECT_ASSERTS(SndPlay(L"Click", SND_FLAG_3D), "(flags & NOT_ALLOWED) == 0");
    EXPECT_ASSERTS(SndPlay3d(L"Click", SND_FLAG_PAN, at, 0), "(flags & NOT_ALLOWED) == 0");
    EXPECT_ASSERTS(SndPlay(L"Click", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING),
                   "(info.flags & SND_FLAG_LOOPING) == 0");
    EXPECT_ASSERTS(SndPlay(nullptr, 0), "filename");
    EXPECT_ASSERTS(SndIsPlaying(nullptr), "handle");
    sound = SndPlay(L"Click", 0);
    EXPECT_ASSERTS(SndSetVolume(sound, 1.5f), "volume <= SND_MAX_VOLUME");
    EXPECT_ASSERTS(SndSetVolume(sound, -0.5f), "volume >= SND_MIN_VOLUME");
    HandleClose(sound);
}

TEST_F(SndFrontTest, TypeVolumesAndScales) {
    // 2000 * log10(0.8) is -193.8, stored without its fraction.
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        EXPECT_EQ(SndGetTypeOffset(type), -193) << type;
    SndSetTypeVolume(SND_TYPE_MUSIC, 2.0f);
    EXPECT_EQ(SndGetTypeOffset(SND_TYPE_MUSIC), 0);
    EXPECT_FLOAT_EQ(SndGetTypeVolume(SND_TYPE_MUSIC), 1.0f);
    // So small a volume is stored as -10000, the silent end, which reads back as 0.00001 and not
    // as 0.
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.001f);
    EXPECT_FLOAT_EQ(SndGetTypeVolume(SND_TYPE_MUSIC), 1e-5f);
    EXPECT_ASSERTS(SndSetTypeVolume(5, 0.5f), "type < SND_NUM_TYPES");
    EXPECT_ASSERTS(SndSetTypeScale(5, 0.5f, 10), "type < SND_NUM_TYPES");
    EXPECT_ASSERTS(SndSetTypeScale(0, 1.5f, 10), "scale >= 0.0f && scale <= 1.0f");
    // The master volume reaches every type at the next ramp pass.
    SndSetMasterVolume(0.5f);
    // The first update just starts the ramp clock; 40 ms later a pass is due at quality 2.
    Frame(0);
    Frame(40);
    EXPECT_EQ(SndGetTypeOffset(SND_TYPE_EFFECT), -602 - 193);
    // Offsets are not clamped, so the music sum goes below -10000.
    EXPECT_EQ(SndGetTypeOffset(SND_TYPE_MUSIC), -602 - 10000);
}

// A 1,000 ms ramp to 0.25 sampled at every 10 ms update: the type-ramp
// pass runs at each quality's period (tools/refs/gen_snd_vectors.py).
TEST_F(SndFrontTest, TypeRampAtEachQualitysPeriod) {
    for (int32_t quality = 0; quality < 5; ++quality) {
        SCOPED_TRACE(quality);
        ISndReset();
        s_now = 0;
        SndSetQuality(quality);
        // Ramps step in SndUpdate with the null device too, so no fake device is needed.
        SndSetDeviceKind(SND_DEVICE_NULL);
        SndInit(0);
        SndSetTypeScale(SND_TYPE_EFFECT, 0.25f, 1000);
        for (uint32_t frame = 0; frame < SND_RAMP_FRAMES; ++frame) {
            s_now = frame * SND_RAMP_FRAME_MS;
            SndUpdate();
            ASSERT_EQ(SndGetTypeOffset(SND_TYPE_EFFECT), SND_RAMP_OFFSETS[quality][frame])
                << "at " << s_now << " ms";
        }
    }
}

// The load factor follows the voices in use, one step per update, on the
// test clock (the budget-44 steps of the reference: quality 2).
TEST_F(SndFrontTest, LoadFactorStepsOnTheClock) {
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(0);
    Frame(0);
    EXPECT_EQ(SndGetLoadFactor(), 1.0f);
    for (const SndLoadCase& c : SND_LOAD_CASES) {
        // Quality 2 has a budget of 44. The loop covers the rows at the head of the table that
        // have it and ends at the first other one.
        if (c.budget != 44)
            break;
        ISndSoundsSetExtraVoiceCounts(c.used + 2, 2);  // streaming voices do not count
        Frame(c.elapsedMs);
        EXPECT_FLOAT_EQ(SndGetLoadFactor(), c.factor) << c.used << ", " << c.elapsedMs;
        EXPECT_EQ(SndGetStat(0), (int32_t)c.used);
        EXPECT_EQ(SndGetStat(1), 2);
    }
    // More than 200 ms counts as 200.
    ISndSoundsSetExtraVoiceCounts(0, 0);
    const float before = SndGetLoadFactor();
    Frame(5000);
    EXPECT_EQ(SndElapsedMs(), 200u);
    // With no voice in use the factor rises by 0.03 a second, so the capped 200 ms add 0.006.
    EXPECT_FLOAT_EQ(SndGetLoadFactor(), before + 0.03f * 0.2f);
}

// The mute device keeps time through the front: at quality 2 the listener
// passes come every 100 ms, and a sound of two seconds ends after two
// seconds of frames, not six times later.
TEST_F(SndFrontTest, MuteSoundsEndOnTimeThroughListenerPasses) {
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(0);
    Frame(0);
    CSndDevice* device = SndGetDevice();
    const SndWaveFormat format = SndMakePcmFormat(2, 44100);
    // At 44100 frames a second and 4 bytes a frame, 352800 bytes last two seconds.
    SndDevBuffer* buffer = device->CreateSound(0, &format, 352800, nullptr);
    SndPlayParams params{};
    device->PlayBuffer(&params, &format, buffer);
    const float origin[3] = {0, 0, 0}, front[3] = {0, 1, 0};
    uint32_t played = 0;
    // The limit of 20000 ms ends the loop if the buffer does not stop.
    while (device->IsPlaying(buffer) && played < 20000) {
        SndSetListener(origin, front);
        Frame(16);
        played += 16;
    }
    EXPECT_GE(played, 2000u);
    // The end may be noticed up to one listener period and one frame late.
    EXPECT_LE(played, 2000u + 100u + 16u);
    device->ReleaseBuffer(buffer);
}

// A switch the device reads at its start restarts it; a muted client stays
// muted.
TEST_F(SndFrontTest, DeviceSwitchesRestartTheDevice) {
    SndInit(0);
    EXPECT_EQ(SndGetDevice(), &fmod);
    ds.voices2d = 32;
    ds.voices3d = 24;
    SndSetHardware3d(true);
    EXPECT_EQ(SndGetDevice(), &ds);
    EXPECT_EQ(fmod.Ops().back(), "Shutdown");
    // No SetEnvironment this time: Update3dMode resets the environment just in software mode.
    EXPECT_EQ(ds.Ops(), (std::vector<std::string>{"SetForceStereo", "Init", "SetListener3dFactors"}));
    // Mode 0 is decided with the device that was current at the switch.
    ds.ClearCalls();
    SndSetForceStereo(true);
    // The same device is stopped and started again, and hears the new stereo value before Init.
    EXPECT_EQ(ds.Ops(), (std::vector<std::string>{"ClearFailed", "Shutdown", "SetForceStereo", "Init",
                                                  "SetListener3dFactors"}));
    EXPECT_EQ(ds.Calls()[2].args, "1");
    EXPECT_EQ(SndGet3dMode(), 0u);
    // The smaller of 24 3-D channels and the budget of 44.
    EXPECT_EQ(SndGetMaxVoices(), 24u);
    EXPECT_TRUE(SndHasManyVoices());
    // Setting a switch to its value changes nothing.
    ds.ClearCalls();
    SndSetForceStereo(true);
    EXPECT_TRUE(ds.Ops().empty());

    ISndReset();
    fmod.ClearCalls();
    ds.ClearCalls();
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(0);
    SndSetHardware3d(true);
    EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
    // The restart looks at the mute kind first, so a hardware mode does not bring in DirectSound.
    EXPECT_EQ(fmod.Count("Init") + ds.Count("Init"), 0u);
}

}  // namespace
