/*
 * Runs small script programs, taken from a table of ready-made file images, and checks what their
 * runs return, where they stop and what they ask of the sound system. One group of tests works a
 * context by hand: its fixture installs a recording host, builds the code from an image, makes a
 * context over it and compares the host's records after SndScriptRun. The other group goes through
 * the whole sound system, where time advances frame by frame and the queue decides when a script
 * runs. In the first group a context must be deleted while the recording host is still installed,
 * since deletion stops its sounds through the host.
 */
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// One ready-made script file image. It stands ahead of the include below because the table in
// there, which Vector searches, is made of this type.
struct SndScriptVector {
    const char* name;
    const uint8_t* data;
    size_t bytes;
};

#include "engine/sound/snd_script_vectors.inc"

// Finds a program by exact name. The function must return a reference, so an unknown name records
// a test failure and hands back the first program instead of stopping; results that follow such a
// failure belong to the wrong program.
const SndScriptVector& Vector(const std::string& name) {
    for (const SndScriptVector& v : SND_SCRIPT_VECTORS)
        if (name == v.name)
            return v;
    ADD_FAILURE() << "no program " << name;
    return SND_SCRIPT_VECTORS[0];
}

// Cuts each character down to one char so that names can go into the trace. That keeps ASCII names
// intact; wider characters would lose their upper bits.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

// Records what the script asks for; children and music live until the test
// ends them; random draws come from a scripted sequence.
class RecordingHost final : public ISndScriptHost {
public:
    // The requests in call order, joined by "; ", so one string comparison checks what was asked,
    // with which values and in which order. Queries such as IsPlaying and GetLevel leave no entry.
    std::string trace;
    // Parameters of sounds and music cues alike, in call order. MusicPlay adds an entry here but
    // none to envelopes, so the two lists share their indexes only while no music cue was played.
    std::vector<SndPlayParams> plays;
    std::vector<SndEnvelopes> envelopes;
    // Handles that still count as playing, sounds and music in one set. Stop only writes to the
    // trace; a handle leaves through Close, MusicClose, EndAll or a direct erase in a test.
    std::set<uintptr_t> live;
    std::deque<int32_t> draws;
    // Starts at 1 because the value is cast to a handle and 0 would read as a failed play. Handles
    // count up in play order, so a test can name the first three sounds as 1, 2 and 3.
    uintptr_t nextHandle = 1;
    // One value for all keys: SetParam overwrites it whatever its key, and GetParam returns it
    // whatever key it is asked for.
    int32_t param = 0;
    int32_t musicType = -1;  // category key whose sound type is music

    void Add(const std::string& line) {
        if (!trace.empty())
            trace += "; ";
        trace += line;
    }
    HSound Play(const wchar_t* name, const SndPlayParams& params,
                const SndEnvelopes* env) override {
        Add("play " + Narrow(name));
        plays.push_back(params);
        // A play without envelopes stores an empty set, which keeps one entry for each Play call.
        envelopes.push_back(env ? *env : SndEnvelopes());
        live.insert(nextHandle);
        return reinterpret_cast<HSound>(nextHandle++);
    }
    bool IsPlaying(HSound child) override { return live.count(reinterpret_cast<uintptr_t>(child)); }
    void Stop(HSound, uint32_t fadeMs) override { Add("stop " + std::to_string(fadeMs)); }
    void Close(HSound child) override {
        Add("close");
        live.erase(reinterpret_cast<uintptr_t>(child));
    }
    void SetPosition(HSound, const float*) override { Add("position"); }
    void SetVolume(HSound, float) override { Add("volume"); }
    float GetLevel(HSound) override { return 0.5f; }
    void* MusicPlay(const wchar_t* name, const SndPlayParams& params, int32_t b, int32_t c,
                    int32_t d) override {
        Add("music " + Narrow(name) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
            std::to_string(d));
        plays.push_back(params);
        live.insert(nextHandle);
        return reinterpret_cast<void*>(nextHandle++);
    }
    bool MusicIsPlaying(void* music) override { return live.count(reinterpret_cast<uintptr_t>(music)); }
    void MusicClose(void* music) override {
        Add("music close");
        live.erase(reinterpret_cast<uintptr_t>(music));
    }
    void MusicSetVolume(void*, float) override {}
    void MusicStop() override { Add("music stop"); }
    void MusicStopFade(uint32_t ms) override { Add("music fade " + std::to_string(ms)); }
    uint32_t MusicGetMask() override { return 0x5; }
    int32_t GetParamDefault() override { return 3; }
    void SetParamPair(int32_t a, int32_t b) override {
        Add("pair " + std::to_string(a) + " " + std::to_string(b));
    }
    void SetParam(uint32_t key, int32_t value) override {
        Add("set " + std::to_string(key) + " " + std::to_string(value));
        param = value;
    }
    int32_t GetParam(uint32_t) override { return param; }
    void RunCallback(uint32_t key) override { Add("callback " + std::to_string(key)); }
    void SetTypeScale(uint32_t type, float scale, uint32_t ms) override {
        char text[64];
        snprintf(text, sizeof(text), "typescale %u %.2f %u", type, (double)scale, ms);
        Add(text);
    }
    void SetEnvironmentScale(float scale, uint32_t ms) override {
        char text[64];
        snprintf(text, sizeof(text), "envscale %.2f %u", (double)scale, ms);
        Add(text);
    }
    int32_t CategorySoundType(uint32_t key) override {
        // Type 3 makes the script start a music cue instead of a sound, as MusicCues checks; other
        // keys get type 1. The key is compared as signed, so the default -1 would match only key
        // 0xFFFFFFFF.
        return (int32_t)key == musicType ? 3 : 1;
    }
    int32_t Category3dMode(uint32_t) override { return 0; }
    int32_t Random(int32_t lo, int32_t hi) override {
        Add("random " + std::to_string(lo) + " " + std::to_string(hi));
        // A draw beyond the scripted ones fails the test but still returns lo, a value inside the
        // range, so the script can run on. A scripted draw outside lo..hi also fails, yet is
        // returned as it is.
        EXPECT_FALSE(draws.empty()) << "no draw left";
        if (draws.empty())
            return lo;
        const int32_t r = draws.front();
        draws.pop_front();
        EXPECT_TRUE(r >= lo && r <= hi) << r;
        return r;
    }
    // Ends the sounds as if they had played out: nothing goes into the trace and the context is
    // not told, so its next run has to find out by asking IsPlaying or MusicIsPlaying.
    void EndAll() {
        live.clear();
    }
};

class SndScriptTest : public ::testing::Test {
public:
    // Installed by address in SetUp. Tests that start over assign a new RecordingHost to this
    // member, which clears the records and restarts the handles at 1 while the installed pointer
    // stays valid.
    RecordingHost host;
    SndScriptCode* code = nullptr;
    SndScriptContext* context = nullptr;

    void SetUp() override { SndScriptSetHost(&host); }
    void TearDown() override {
        // The context goes first, while the recording host can still take its calls; the handles
        // are plain counters that mean nothing to the product's host. A test that loads nothing
        // arrives here with both pointers null.
        SndScriptContextDelete(context);
        SndScriptCodeRelease(code);
        SndScriptSetHost(nullptr);
    }
    // Builds code and context from a named program and keeps both for TearDown. It overwrites the
    // two members without freeing them, so a test that loads again must first delete the context,
    // release the code and set both to null. The default path has no directory, so file names
    // reach the host as the script holds them.
    SndScriptContext* Load(const std::string& name, const wchar_t* path = L"t.script",
                           uint32_t flags = 0) {
        const SndScriptVector& v = Vector(name);
        code = SndScriptCodeFromImage(path, v.data, (uint32_t)v.bytes);
        if (!code) {
            ADD_FAILURE() << name << " did not load";
            return nullptr;
        }
        const float position[3] = {1, 2, 3};
        context = SndScriptContextCreate(code, position, 10.0f, flags);
        return context;
    }
};

struct RunCase {
    const char* program;
    // Handed out by the host in order. With {1, 250, 2, 100} the ambience program draws 1 from
    // 0..2 and plays b.wav, draws 250 from 100..400 and returns that as its wait, then on the
    // second run draws 2 for c.wav and waits 100.
    std::vector<int32_t> draws;
    std::vector<uint32_t> runs;  // results of successive runs
    std::string trace;
    // The "not checked" mark is -2 because -1 is a real result, the program counter of an ended
    // script.
    int32_t pcAfterFirst;        // -2: not checked
    uint32_t stepsFirst;         // 0: not checked
    int reg;                     // -1: none
    int32_t regValue;
};

// Programs with their run results, trace and a register or program counter.
TEST_F(SndScriptTest, ProgramsRunAsTheInstructionTableSays) {
    // A row checks one register, so a program with several results appears once for each. In the
    // first other123 row the draw gives the excluded 2 and the second draw moves it on by 1 to 3;
    // in other122 the same step passes the top of 1..2 and wraps round to 1. Drawing 3 at once
    // needs no second draw.
    const RunCase cases[] = {
        // Waits 250 ms, then resumes after the wait and meets the end.
        {"wait250", {}, {250, 0}, "", 6, 2, -1, 0},
        // A jump to itself: ended after 499 instructions.
        {"loop", {}, {0}, "", -1, 499, -1, 0},
        {"op48", {}, {0}, "", -1, 1, -1, 0},
        {"truncated", {}, {0}, "", -1, 1, -1, 0},
        // A draw of the excluded 2 moves on by a second draw.
        {"other123", {2, 1}, {10}, "random 1 3; random 1 1", -2, 0, 5, 3},
        {"other122", {2, 1}, {10}, "random 1 2; random 1 1", -2, 0, 5, 1},
        {"other123", {3}, {10}, "random 1 3", -2, 0, 5, 3},
        // Popping an empty stack gives its bottom slot.
        {"emptypop", {}, {10}, "", -2, 0, 1, 14},
        // The 33rd push (10) is dropped: the wait pops 32.
        {"overflow", {}, {32}, "", -2, 0, 2, 32},
        {"reg32", {}, {10, 0}, "", -2, 0, 3, 9},
        {"reg32", {}, {10, 0}, "", -2, 0, 4, 9},
        // Waits outside 1..300000 end the script; the run returns 1.
        {"wait0", {}, {1, 0}, "", -1, 2, -1, 0},
        {"wait300001", {}, {1, 0}, "", -1, 2, -1, 0},
        {"wait300000", {}, {300000, 0}, "", 6, 2, -1, 0},
        // Indexes past the names play nothing.
        {"badindex", {}, {100}, "play c.wav", -1, 0, -1, 0},
        {"typescale", {}, {0}, "typescale 1 1.00 100; typescale 2 0.25 200", -1, 0, -1, 0},
        {"locals", {}, {10}, "set 99 11", -2, 0, 1, 42},
        {"locals", {}, {10}, "set 99 11", -2, 0, 2, 0},
        {"locals", {}, {10}, "set 99 11", -2, 0, 3, 11},
        {"arith", {}, {10}, "", -2, 0, 1, 2},
        {"arith", {}, {10}, "", -2, 0, 2, 0},
        {"arith", {}, {10}, "", -2, 0, 3, 1},
        {"arith", {}, {10}, "", -2, 0, 4, 1},
        {"arith", {}, {10}, "", -2, 0, 5, 1},
        {"branches", {}, {10}, "", -2, 0, 1, 0},
        {"branches", {}, {10}, "", -2, 0, 2, 0},
        {"branches", {}, {10}, "", -2, 0, 3, 333},
        {"music", {}, {500}, "music b.wav 11 12 13", -2, 0, -1, 0},
        {"ambience", {1, 250, 2, 100}, {250, 100},
         "random 0 2; play b.wav; random 100 400; random 0 2; play c.wav; random 100 400", -2, 0,
         -1, 0},
    };
    for (const RunCase& t : cases) {
        SCOPED_TRACE(t.program);
        // Must follow the deletion of the previous row's context, which still writes its stops and
        // closes to the host; the new row then starts with an empty trace.
        host = RecordingHost();
        host.draws.assign(t.draws.begin(), t.draws.end());
        SndScriptContext* c = Load(t.program);
        ASSERT_TRUE(c);
        for (size_t i = 0; i < t.runs.size(); ++i) {
            EXPECT_EQ(SndScriptRun(c), t.runs[i]) << "run " << i;
            // Program counter and step count describe the first run alone: later runs move the
            // counter on and replace the count.
            if (i == 0 && t.pcAfterFirst != -2) {
                EXPECT_EQ(c->pc, t.pcAfterFirst);
            }
            if (i == 0 && t.stepsFirst) {
                EXPECT_EQ(ISndScriptLastSteps(), t.stepsFirst);
            }
        }
        if (t.reg >= 0) {
            EXPECT_EQ(c->registers[t.reg], t.regValue);
        }
        // Drops everything from the first "; close" on, so the rows need not spell out closes.
        // Without one, find gives npos and substr keeps the whole trace.
        EXPECT_EQ(host.trace.substr(0, host.trace.find("; close")), t.trace);
        // Together with the failure for a missing draw in Random, this pins the exact number of
        // draws.
        EXPECT_TRUE(host.draws.empty());
        SndScriptContextDelete(context);
        // Cleared at once, so that a failed load in the next row leaves TearDown nothing to delete
        // a second time.
        context = nullptr;
        SndScriptCodeRelease(code);
        code = nullptr;
    }
}

TEST_F(SndScriptTest, StackBoundaries) {
    SndScriptContext* c = Load("overflow");
    EXPECT_EQ(SndScriptRun(c), 32u);
    // The wait popped the 32 from the last slot, index 31. That leaves 31 entries, and the new top
    // at index 30 holds 31, the value pushed just before.
    EXPECT_EQ(c->count, SND_SCRIPT_STACK - 1);
    EXPECT_EQ(c->stack[SND_SCRIPT_STACK - 2], 31);
}

// A script waits for its sounds: 27 holds at 500 until the child ended,
// then goes on.
TEST_F(SndScriptTest, WaitForSoundsHoldsWhileChildrenLive) {
    SndScriptContext* c = Load("waitsounds");
    EXPECT_EQ(SndScriptRun(c), 500u);
    // The held script must not move: the second run returns 500 again with the same program
    // counter, so the wait is tried afresh on each run.
    const int32_t held = c->pc;
    EXPECT_EQ(SndScriptRun(c), 500u);
    EXPECT_EQ(c->pc, held);
    host.EndAll();
    EXPECT_EQ(SndScriptRun(c), 5u);
    EXPECT_TRUE(c->children.empty());
}

// An ended script returns 100 while any of its three sounds plays, then 0.
TEST_F(SndScriptTest, EndedScriptKeepsItsSoundsUntilTheyEnd) {
    SndScriptContext* c = Load("three");
    EXPECT_EQ(SndScriptRun(c), 100u);
    EXPECT_EQ(c->children.size(), 3u);
    // The handles are 1 to 3 because the new host counts from 1. Ending sounds 1 and 2 still
    // leaves one alive, so the run returns 100; after sound 3 it returns 0.
    for (uintptr_t handle = 1; handle <= 3; ++handle) {
        host.live.erase(handle);
        EXPECT_EQ(SndScriptRun(c), handle < 3 ? 100u : 0u) << handle;
    }
    EXPECT_TRUE(c->children.empty());
}

// 17 with 1 after a pan adds nothing; the next play starts from the base
// flags, where 17 with 2 adds the movable 3-D flags.
TEST_F(SndScriptTest, ModeAfterPanAddsNothing) {
    // SND_FLAG_LOOPING is passed in but is missing from both expected values: a script's own
    // looping flag does not reach the sounds it plays, while the important flag does. The flags
    // are compared whole, so one extra bit fails the test.
    SndScriptContext* c = Load("panmode", L"C:\\snd\\t.script", SND_FLAG_IMPORTANT | SND_FLAG_LOOPING);
    SndScriptRun(c);
    ASSERT_EQ(host.plays.size(), 2u);
    EXPECT_EQ(host.plays[0].flags, SND_FLAG_IMPORTANT | SND_TYPE_EFFECT | SND_FLAG_PAN);
    EXPECT_FLOAT_EQ(host.plays[0].pan, 0.5f);
    EXPECT_EQ(host.plays[1].flags, SND_FLAG_IMPORTANT | SND_TYPE_EFFECT | SND_FLAG_3D |
                                       SND_FLAG_DISTANCE | SND_FLAG_MOVABLE);
    // The movable 3-D sound takes the position the context was created with, {1, 2, 3} in Load.
    EXPECT_EQ(host.plays[1].position[2], 3.0f);
}

// Envelope keys: one earlier than the last is dropped, an out-of-range value
// takes the low end, a first key after 0 gets a key at 0 before it.
TEST_F(SndScriptTest, EnvelopeKeys) {
    SndScriptContext* c = Load("envelope");
    SndScriptRun(c);
    ASSERT_EQ(host.envelopes.size(), 1u);
    const auto& keys = host.envelopes[0].volume.keys;
    // Three keys remain since the early one is gone, and -10000 at 800 ms is the low end that
    // replaced the out-of-range value.
    ASSERT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys[0].value, -1000);
    EXPECT_EQ(keys[0].timeMs, 0u);
    EXPECT_EQ(keys[1].value, -2000);
    EXPECT_EQ(keys[1].timeMs, 500u);
    EXPECT_EQ(keys[2].value, -10000);
    EXPECT_EQ(keys[2].timeMs, 800u);
    EXPECT_TRUE(host.plays[0].flags & SND_FLAG_VOLUME_ENV);
    EXPECT_TRUE(host.plays[0].flags & SND_FLAG_KEEP_VOLUME);

    SndScriptContextDelete(context);
    context = nullptr;
    SndScriptCodeRelease(code);
    code = nullptr;
    host = RecordingHost();
    c = Load("firstkey");
    SndScriptRun(c);
    ASSERT_EQ(host.envelopes.size(), 1u);
    const auto& pitch = host.envelopes[0].pitch.keys;
    // The program sets a single pitch key, 1.5 at 300 ms. The added key at 0 repeats its value, so
    // the pitch is 1.5 from the start and does not slide towards it.
    ASSERT_EQ(pitch.Count(), 2u);
    EXPECT_EQ(pitch[0].timeMs, 0u);
    EXPECT_FLOAT_EQ(pitch[0].value, 1.5f);
    EXPECT_EQ(pitch[1].timeMs, 300u);
    EXPECT_FLOAT_EQ(pitch[1].value, 1.5f);
}

// Values outside their ranges take the low end; loops and timed plays.
TEST_F(SndScriptTest, RangesAndLoops) {
    SndScriptContext* c = Load("ranges");
    SndScriptRun(c);
    ASSERT_EQ(host.plays.size(), 1u);
    EXPECT_FLOAT_EQ(host.plays[0].pan, -1.0f);
    EXPECT_FLOAT_EQ(host.plays[0].pitch, 0.2f);
    EXPECT_EQ(host.plays[0].volumeOffset, -10000);
    EXPECT_EQ(host.plays[0].flags & (SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_KEEP_VOLUME),
              SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_KEEP_VOLUME);

    // The same program runs with two sets of base flags. Its looping play loops only when the
    // script is not unowned; its timed play keeps its 1500 ms and never loops in either case.
    for (const uint32_t base : {0u, SND_FLAG_UNOWNED}) {
        SCOPED_TRACE(base);
        SndScriptContextDelete(context);
        context = nullptr;
        SndScriptCodeRelease(code);
        code = nullptr;
        host = RecordingHost();
        c = Load("loops", L"C:\\snd\\t.script", base);
        SndScriptRun(c);
        ASSERT_EQ(host.plays.size(), 2u);
        EXPECT_EQ((host.plays[0].flags & SND_FLAG_LOOPING) != 0, base == 0);
        EXPECT_FALSE(host.plays[0].flags & SND_FLAG_TIMED);
        EXPECT_TRUE(host.plays[1].flags & SND_FLAG_TIMED);
        EXPECT_FALSE(host.plays[1].flags & SND_FLAG_LOOPING);
        EXPECT_EQ(host.plays[1].durationMs, 1500u);
    }
}

// A type of 5 or more changes nothing, a scale is clamped to 0..1; one log
// line per script.
TEST_F(SndScriptTest, TypeScaleOutsideItsRangeIsIgnoredWithOneLogLine) {
    // Made before the script loads and runs, so that it sees every line logged from here on.
    vhtest::LogCapture log;
    SndScriptContext* c = Load("typescale");
    SndScriptRun(c);
    EXPECT_EQ(host.trace, "typescale 1 1.00 100; typescale 2 0.25 200");
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound script: type scale"), 1u);
}

// The script's directory joins names of a script from a disk path; an
// archive id path has none.
TEST_F(SndScriptTest, NamesJoinTheBaseDirectory) {
    SndScriptContext* c = Load("dir", L"C:\\data\\snd\\walk.script");
    SndScriptRun(c);
    EXPECT_EQ(host.trace, "play C:\\data\\snd\\steps\\gravel.wav");

#ifndef VH_SND_HOST_FILES  // the host build has no archive id paths
    SndScriptContextDelete(context);
    context = nullptr;
    SndScriptCodeRelease(code);
    code = nullptr;
    host = RecordingHost();
    wchar_t idPath[3];
    ASSERT_TRUE(FileIdToPath(0x1234, idPath));
    c = Load("dir", idPath);
    SndScriptRun(c);
    EXPECT_EQ(host.trace, "play steps\\gravel.wav");
#endif
}

// A play of the music type is a music cue without the plug-in; 26 passes
// its request values.
TEST_F(SndScriptTest, MusicCues) {
    // 77 is the category key the program plays with. It has to be set before the run, when the
    // script asks for the category's sound type.
    host.musicType = 77;
    SndScriptContext* c = Load("musictype");
    EXPECT_EQ(SndScriptRun(c), 100u);
    // The request values are 0 0 0 because an ordinary play has none to give. The live cue keeps
    // the ended script at 100 just as a sound would, until EndAll.
    EXPECT_EQ(host.trace, "music c.wav 0 0 0");
    ASSERT_EQ(host.plays.size(), 1u);
    EXPECT_EQ(host.plays[0].flags & SND_TYPE_MASK, SND_TYPE_MUSIC);
    EXPECT_TRUE(host.plays[0].flags & SND_FLAG_NO_PLUGIN);
    host.EndAll();
    EXPECT_EQ(SndScriptRun(c), 0u);
}

TEST_F(SndScriptTest, EnvironmentSignal) {
    SndScriptContext* c = Load("signal");
    // -1 stands for no environment and is what a context reports before its script has set one.
    EXPECT_EQ(SndScriptGetEnvironment(c), -1);
    SndScriptRun(c);
    EXPECT_EQ(SndScriptGetEnvironment(c), 4);
    // Taking the signal clears it, so one signal is reported once; the environment number is read
    // separately.
    EXPECT_TRUE(SndScriptTakeSignal(c));
    EXPECT_FALSE(SndScriptTakeSignal(c));
}

// Stop and reset close every child; reset starts the program over.
TEST_F(SndScriptTest, StopAndReset) {
    SndScriptContext* c = Load("three");
    SndScriptRun(c);
    // Each of the three sounds reports 0.5 and so does the script, so levels are not added up.
    EXPECT_FLOAT_EQ(SndScriptGetLevel(c), 0.5f);
    // Written by hand so that the reset has a register to clear.
    c->registers[4] = 9;
    SndScriptResetContext(c);
    EXPECT_EQ(c->pc, 0);
    EXPECT_EQ(c->registers[4], 0);
    EXPECT_TRUE(c->children.empty());
    EXPECT_TRUE(host.live.empty());
    // Plays the three sounds a second time, which shows that the reset program is runnable. The
    // trace is then emptied so that it holds only what the stop does.
    SndScriptRun(c);
    host.trace.clear();
    SndScriptStopContext(c, 300);
    EXPECT_EQ(host.trace, "stop 300; close; stop 300; close; stop 300; close");
    EXPECT_EQ(c->pc, -1);
    // The stop closed the sounds as well as ending the program, so the run returns 0 at once and
    // not the 100 of a script whose sounds play on.
    EXPECT_EQ(SndScriptRun(c), 0u);
}

// Files that are not well-formed scripts load as nothing, with a log line.
TEST_F(SndScriptTest, MalformedFilesDoNotLoad) {
    for (const char* name : {"nocode", "oddnames", "unended", "type7"}) {
        SCOPED_TRACE(name);
        // A new capture for each file, so the count of one line holds for each file by itself.
        vhtest::LogCapture log;
        const SndScriptVector& v = Vector(name);
        EXPECT_EQ(SndScriptCodeFromImage(L"C:\\x.script", v.data, (uint32_t)v.bytes), nullptr);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound script 'C:\\x.script'"), 1u);
    }
    // An image of three bytes must be refused too; here only the null result is checked.
    const uint8_t shortFile[] = {'f', 'f', 'k'};
    EXPECT_EQ(SndScriptCodeFromImage(L"C:\\x.script", shortFile, sizeof(shortFile)), nullptr);
}

// Scripts as the sound system runs them: played through the common play
// path, queued by their wake times, their sounds on the recording device.
class SndScriptPlayTest : public sndtest::SoundEnv {
public:
    // Puts a program and the three sounds it may name into the sound cache, so that no files are
    // needed. The sounds are silent 16-bit mono: 2205 samples of 2 bytes make 4410 bytes, a tenth
    // of a second at 22050 Hz. The script is registered without a directory so that the names it
    // asks for match the cached ones.
    void Register(const char* program, const wchar_t* name) {
        const SndScriptVector& v = Vector(program);
        ISndCacheSetScript(name, v.data, (uint32_t)v.bytes);
        const SndWaveFormat format = SndMakePcmFormat(1, 22050);
        const std::vector<uint8_t> pcm(4410);  // 0.1 s
        for (const wchar_t* sound : {L"a.wav", L"b.wav", L"c.wav"})
            ISndCacheSetPcm(sound, format, pcm.data(), (uint32_t)pcm.size());
    }
    // Null once the sound has ended and its instance is gone, so tests check the result before
    // reading through it. The cast is unchecked: pass script sounds only.
    static SndScriptContext* Context(HSound sound) {
        CSoundImp* instance = ISndGetInstance(sound);
        return instance ? static_cast<SndScriptContext*>(instance->GetContext()) : nullptr;
    }
};

TEST_F(SndScriptPlayTest, AScriptSoundEndsAfterItsThreeSounds) {
    Register("three", L"three.script");
    HSound sound = Play(L"three.script", 0);
    ASSERT_TRUE(sound);
    // Play only puts the script into the queue. No buffer starts before the first frame, which
    // runs the script.
    EXPECT_EQ(SndScriptsGetWaiting(), 1u);
    EXPECT_EQ(dev.Count("PlayBuffer"), 0u);
    Frame(10);
    EXPECT_EQ(dev.Count("PlayBuffer"), 3u);
    EXPECT_TRUE(SndIsPlaying(sound));
    ASSERT_TRUE(Context(sound));
    EXPECT_EQ(Context(sound)->children.size(), 3u);
    // One second in all, well past the 0.1 s of the sounds, which leaves the ended script enough
    // later runs to notice that they are over.
    for (int i = 0; i < 10; ++i)
        Frame(100);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(SndScriptsGetWaiting(), 0u);
    HandleClose(sound);
}

TEST_F(SndScriptPlayTest, TheQueueResumesAScriptAfterItsWait) {
    Register("wait250", L"wait.script");
    HSound sound = Play(L"wait.script", 0);
    Frame(10);
    ASSERT_TRUE(Context(sound));
    EXPECT_EQ(Context(sound)->pc, 6);
    // The wait of 250 ms counts from the frame that ran the script. After 249 ms the program
    // counter still stands behind the wait; 1 ms more resumes the script, which ends with no
    // sounds left, so the sound stops playing in that same frame.
    Frame(249);
    ASSERT_TRUE(Context(sound));
    EXPECT_EQ(Context(sound)->pc, 6);
    Frame(1);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(SndScriptsGetWaiting(), 0u);
    HandleClose(sound);
}

// Closing the handle of a script sound ends it and closes its sounds.
TEST_F(SndScriptPlayTest, ClosingTheHandleEndsTheScript) {
    Register("waitsounds", L"hold.script");
    HSound sound = Play(L"hold.script", 0);
    Frame(10);
    EXPECT_EQ(SndScriptsGetWaiting(), 1u);
    HandleClose(sound);
    // The script leaves the queue within HandleClose, not at the next frame. The frame that
    // follows has no check of its own; it has to get through without the closed script.
    EXPECT_EQ(SndScriptsGetWaiting(), 0u);
    Frame(10);
}

// The cache's limit follows the physical memory the platform layer reports
// at SndInit.
TEST_F(SndScriptPlayTest, TheCacheLimitFollowsPhysicalMemory) {
    const struct {
        uint32_t mib;
        int32_t limit;
    } cases[] = {{271, 16 << 20}, {272, 32 << 20}, {399, 32 << 20}, {400, 64 << 20},
                 {512, 64 << 20}};
    // The values sit on both sides of each step: 271 gives 16 MiB, 272 to 399 give 32 MiB, and 400
    // upwards 64 MiB. The memory size is set before Restart because the limit is chosen during
    // initialisation.
    for (const auto& t : cases) {
        IOsSetPhysicalMemoryMiB(t.mib);
        Restart();
        EXPECT_EQ(SndCacheGetLimit(), t.limit) << t.mib;
    }
    // The reported size outlives a restart, which the loop relies on, so it is set back to 0
    // before other tests run.
    IOsSetPhysicalMemoryMiB(0);
}

}  // namespace
