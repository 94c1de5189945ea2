// The sound kit's device on a recording kit (what it asks of the kit, in
// order) and on the kit itself in sink mode (what comes out).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/sound/fmoddev.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3whole_test.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// One scripted driver: the name and the four capabilities that FindDriver compares.
struct RecDriver {
    const char* name;
    uint32_t caps;
    int32_t minFreq, maxFreq, mode;
};

// The recording kit: every call as text, answers from the script below.
struct RecKit {
    // Each entry reads Name(arguments), in call order, so a test can compare whole sequences as
    // text.
    std::vector<std::string> calls;
    std::vector<RecDriver> drivers;
    std::string failing;  // the call (by name) that returns an error
    // Different on purpose, so that swapping the 2D and 3D counts would show in the tests.
    int32_t hw2d = 3, hw3d = 5;
    // Sounds: each one a copy of what it was made from.
    std::vector<std::vector<uint8_t>*> sounds;
    // Filled in step with sounds and sources: the same index in all three belongs to one
    // successful creation.
    std::vector<KitCreateSoundInfo> infos;
    std::vector<const void*> sources;
    // Channels handed out so far. The number doubles as the handle of the newest one, so the first
    // is 1 and never null.
    int32_t channels = 0;
};
// The kit's table holds plain function pointers, so its lambdas can't capture the recorder and
// reach it through this. It is set for the length of one test.
RecKit* r = nullptr;

// The default format is given here, so calls without arguments can be written as Rec("Update") and
// appear as "Update()".
int32_t Rec(const char* name, const char* format = "", ...);
int32_t Rec(const char* name, const char* format, ...) {
    char args[256];
    va_list list;
    va_start(list, format);
    std::vsnprintf(args, sizeof args, format, list);
    va_end(list);
    r->calls.push_back(std::string(name) + "(" + args + ")");
    // The call is recorded before its result is chosen, so a call scripted to fail still appears
    // in the list. Any non-zero result counts as an error to the device.
    return r->failing == name ? 1 : 0;
}

// A recognisable non-null handle that is never dereferenced.
KitSystem* const SYSTEM = reinterpret_cast<KitSystem*>(0x1000);

// In this kit a sound handle is simply the address of the vector that holds its copied bytes.
std::vector<uint8_t>* Sound(KitSound* s) {
    return reinterpret_cast<std::vector<uint8_t>*>(s);
}

// Channel handles are small numbers cast to pointers; this turns one back for printing.
int Ch(KitChannel* c) {
    return (int)reinterpret_cast<uintptr_t>(c);
}

// The entries are matched to KitApi's members by position, so their order must follow that
// structure exactly.
const KitApi REC_API = {
    [](KitSystem** out) {
        *out = SYSTEM;
        // The handle is written even when creation is scripted to fail, which is the case
        // InitBody's reset of s.system guards against.
        return Rec("SystemCreate");
    },
    [](KitSystem*, int32_t* count) {
        *count = (int32_t)r->drivers.size();
        return Rec("GetNumDrivers");
    },
    [](KitSystem*, int32_t id, char* name, int32_t len, void* guid) {
        // Cuts the name to the size the device passes, and ends it with a zero, as the device
        // expects of the kit.
        std::snprintf(name, (size_t)len, "%s", r->drivers[(size_t)id].name);
        return Rec("GetDriverInfo", "%d,%d,%s", (int)id, (int)len, guid ? "guid" : "null");
    },
    [](KitSystem*, int32_t id, uint32_t* caps, int32_t* minFreq, int32_t* maxFreq, int32_t* mode) {
        // The frequency pointers are checked because InitBody's query of driver 0 passes null for
        // them. Caps and mode are wanted by every caller in the device.
        const RecDriver& d = r->drivers[(size_t)id];
        *caps = d.caps;
        if (minFreq)
            *minFreq = d.minFreq;
        if (maxFreq)
            *maxFreq = d.maxFreq;
        *mode = d.mode;
        return Rec("GetDriverCaps", "%d", (int)id);
    },
    [](KitSystem*, int32_t n) { return Rec("SetSoftwareChannels", "%d", (int)n); },
    [](KitSystem*, int32_t mode) { return Rec("SetSpeakerMode", "%d", (int)mode); },
    [](KitSystem*, uint32_t len, int32_t n) { return Rec("SetDSPBufferSize", "%u,%d", len, (int)n); },
    [](KitSystem*, int32_t output) { return Rec("SetOutput", "%d", (int)output); },
    [](KitSystem*, int32_t n, uint32_t flags, void* extra) {
        return Rec("Init", "%d,%u,%s", (int)n, flags, extra ? "extra" : "null");
    },
    [](KitSystem*, int32_t* a, int32_t* b, int32_t* total) {
        *a = r->hw2d;
        *b = r->hw3d;
        *total = r->hw2d + r->hw3d;
        return Rec("GetHardwareChannels");
    },
    [](KitSystem*) { return Rec("SystemRelease"); },
    [](KitSystem*) { return Rec("Update"); },
    [](KitSystem*, float doppler, float factor, float rolloff) {
        return Rec("Set3DSettings", "%g,%g,%g", doppler, factor, rolloff);
    },
    [](KitSystem*, int32_t id, const KitVector* p, const KitVector* v, const KitVector* f, const KitVector* u) {
        return Rec("SetListener", "%d,%g %g %g,%g %g %g,%g %g %g,%g %g %g", (int)id, p->x, p->y, p->z, v->x,
                   v->y, v->z, f->x, f->y, f->z, u->x, u->y, u->z);
    },
    [](KitSystem*, const void* data, uint32_t mode, KitCreateSoundInfo* info, KitSound** out) {
        // A failed creation returns before touching out or the lists, so indexes count successful
        // sounds only.
        const int32_t result = Rec("CreateSound", "0x%x", mode);
        if (result)
            return result;
        // Copying length bytes means that the source must really hold that many, so a wrong
        // info.length would read out of range here.
        r->sounds.push_back(new std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + info->length));
        r->infos.push_back(*info);
        r->sources.push_back(data);
        *out = reinterpret_cast<KitSound*>(r->sounds.back());
        return 0;
    },
    [](KitSystem*, int32_t id, KitSound*, bool paused, KitChannel** out) {
        // Numbers channels 1, 2 and so on. A failed play gives a null channel and uses up no
        // number.
        const int32_t result = Rec("PlaySound", "%d,%d", (int)id, (int)paused);
        *out = result ? nullptr : reinterpret_cast<KitChannel*>((uintptr_t)++r->channels);
        return result;
    },
    [](KitSound* s, uint32_t offset, uint32_t length, void** p1, void** p2, uint32_t* b1, uint32_t* b2) {
        *p1 = Sound(s)->data() + offset;
        *b1 = length;
        *p2 = nullptr;
        *b2 = 0;
        // This lock returns the range as one part and never wraps; wrapping is tested on the kit
        // itself in sink mode.
        return Rec("SoundLock", "%u,%u", offset, length);
    },
    [](KitSound*, void*, void*, uint32_t b1, uint32_t b2) { return Rec("SoundUnlock", "%u,%u", b1, b2); },
    [](KitSound* s) {
        // Sounds are reported by creation order. The bytes are not freed here, so an index stays
        // valid for the whole test; TearDown deletes them.
        for (size_t i = 0; i < r->sounds.size(); ++i)
            if (r->sounds[i] == Sound(s))
                return Rec("SoundRelease", "%d", (int)i);
        return Rec("SoundRelease", "unknown");
    },
    [](KitChannel* c, bool paused) { return Rec("SetPaused", "%d,%d", Ch(c), (int)paused); },
    [](KitChannel* c, float v) { return Rec("SetVolume", "%d,%.6g", Ch(c), v); },
    [](KitChannel* c, float v) { return Rec("SetPan", "%d,%g", Ch(c), v); },
    [](KitChannel* c, float v) { return Rec("SetFrequency", "%d,%g", Ch(c), v); },
    [](KitChannel* c, int32_t n) { return Rec("SetLoopCount", "%d,%d", Ch(c), (int)n); },
    [](KitChannel* c, float a, float b) { return Rec("SetMinMax", "%d,%g,%g", Ch(c), a, b); },
    [](KitChannel* c, const KitVector* p, const KitVector* v) {
        return Rec("Set3DAttributes", "%d,%g %g %g,%g %g %g", Ch(c), p->x, p->y, p->z, v->x, v->y, v->z);
    },
    [](KitChannel* c, uint32_t* pos, uint32_t unit) {
        *pos = 1234;
        // The canned position and the unit in the text let a test check both directions of the
        // call.
        return Rec("GetPosition", "%d,%u", Ch(c), unit);
    },
    [](KitChannel* c, bool* playing) {
        *playing = true;
        return Rec("IsPlaying", "%d", Ch(c));
    },
    [](KitChannel* c) { return Rec("Stop", "%d", Ch(c)); },
};

const SndWaveFormat MONO_22K = SndMakePcmFormat(1, 22050);
const SndWaveFormat STEREO_44K = SndMakePcmFormat(2, 44100);

// Runs the one static device against the recording kit. The device's state outlasts each test, so
// SetUp and TearDown put back every setting that a test may change.
class FmodDevTest : public ::testing::Test {
protected:
    void SetUp() override {
        r = &m_rec;
        FmodDevSetApi(&REC_API);
        // InitBody asks only whether a window is set, so any non-null pointer does.
        SndSetWindow((void*)this);
        SndSetQuality(3);
        // No system exists at this point, so this restores the factors without adding a call to
        // the record.
        device->SetListener3dFactors(1.0f, 0.15f, 15.0f, 600.0f);
    }
    void TearDown() override {
        // Must come before the api is put back: the system handle is a made-up address that only
        // the recording kit may be given.
        device->Shutdown();
        device->SetMaxEaxLevel(3);
        device->SetForceStereo(false);
        FmodDevSetApi(nullptr);
        SndSetWindow(nullptr);
        SndSetParam(SND_KEY_WINMM, 0);
        SndSetParam(SND_KEY_ASIO, 0);
        SndSetParam(SND_KEY_FASTBUF, 0);
        // The recording kit's release keeps the vectors, so they are freed once the device can no
        // longer use them.
        for (auto* s : m_rec.sounds)
            delete s;
        r = nullptr;
    }
    // The calls from the first whose text starts with from.
    std::vector<std::string> CallsFrom(const std::string& from) const {
        std::vector<std::string> out;
        bool on = false;
        // Once the first match is seen, every later call is kept whether it matches or not.
        for (const std::string& c : m_rec.calls) {
            on = on || c.compare(0, from.size(), from) == 0;
            if (on)
                out.push_back(c);
        }
        return out;
    }
    std::string Call(const std::string& prefix) const {
        for (const std::string& c : m_rec.calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                return c;
        return "";
    }
    RecKit m_rec;
    CSndDevice* device = SndGetFmodDevice();
};

// Caps 0x300 give EAX 3, and a named driver has to repeat all four numbers to be taken as this
// one.
const RecDriver PRIMARY = {"Primary Sound Driver", 0x300, 100, 48000, 5};

// Covers the choices InitBody makes: driver match, EAX cap, speaker mode, buffer count and output.
// The cases share one device and depend on their order, since an unmatched start inherits the EAX
// level of the one before.
TEST_F(FmodDevTest, InitCallsTheKitInOrderForEachSetting) {
    struct Case {
        const char* what;
        std::vector<RecDriver> drivers;
        uint32_t maxEax;
        bool forceStereo, fastbuf, winmm, asio;
        int32_t quality;
        const char* description;
        uint32_t eaxInUse, speakerKind;
        std::vector<std::string> tail;  // from SetSoftwareChannels on
    };
    // Each start follows the one before: without a match the EAX level stays.
    const std::vector<Case> cases = {
        {"match after the primary; 5.1 panel on driver 0; quality 3",
         {PRIMARY, {"Card A", 0x300, 100, 48000, 4}, {"Card B", 0x300, 100, 48000, 5}, {"Card C", 0x300, 100, 48000, 5}},
         3, false, false, false, false, 3, "Card B", 3, 3,
         {"SetSoftwareChannels(128)", "GetDriverCaps(0)", "SetSpeakerMode(5)", "SetDSPBufferSize(1024,4)",
          "Init(128,0,null)", "GetHardwareChannels()"}},
        {"emulated driver 0: ten buffers even with sndfastbuf; EAX 4 capped at 2; 7.1",
         {{"Primary Sound Driver", 0x402, 0, 0, 6}, {"Emu", 0x402, 0, 0, 6}}, 2, false, true, false, false, 0, "Emu",
         2, 4,
         {"SetSoftwareChannels(128)", "GetDriverCaps(0)", "SetSpeakerMode(6)", "SetDSPBufferSize(1024,10)",
          "Init(128,0,null)", "GetHardwareChannels()"}},
        {"sndfastbuf and force stereo on a quad panel; no match keeps EAX 2",
         {{"Quad", 0x100, 0, 0, 3}}, 3, true, true, false, false, 0, "Unknown Device", 2, 0,
         {"SetSoftwareChannels(128)", "GetDriverCaps(0)", "SetSpeakerMode(2)", "SetDSPBufferSize(1024,4)",
          "Init(128,0,null)", "GetHardwareChannels()"}},
        {"the primary's starting caps match a plain driver; quality 1: eight; WinMM then ten, not ASIO",
         {{"Stereo", 0, 0, 0, 2}}, 3, false, false, true, true, 1, "Stereo", 0, 0,
         {"SetSoftwareChannels(128)", "GetDriverCaps(0)", "SetSpeakerMode(2)", "SetDSPBufferSize(1024,8)",
          "SetOutput(7)", "SetDSPBufferSize(1024,10)", "Init(128,0,null)", "GetHardwareChannels()"}},
        {"quality 2: six; ASIO",
         {{"Wide", 0x0, 0, 0, 6}}, 3, false, false, false, true, 2, "Unknown Device", 0, 4,
         {"SetSoftwareChannels(128)", "GetDriverCaps(0)", "SetSpeakerMode(6)", "SetDSPBufferSize(1024,6)",
          "SetOutput(10)", "Init(128,0,null)", "GetHardwareChannels()"}},
        {"primary last: nothing matches; quality 4: four",
         {{"Card", 0x300, 100, 48000, 4}, PRIMARY}, 3, false, false, false, false, 4, "Unknown Device", 0, 2,
         {"SetSoftwareChannels(128)", "GetDriverCaps(0)", "SetSpeakerMode(4)", "SetDSPBufferSize(1024,4)",
          "Init(128,0,null)", "GetHardwareChannels()"}},
    };
    // In the first case Card A differs in mode (4, not 5), so Card B matches and 0x300 gives EAX
    // 3. In the second, 0x402 gives 4, capped to 2. The third finds no match for 0x100 and keeps
    // that 2. In the fourth, no primary is listed and Stereo equals the starting values, so the
    // level falls to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_rec.calls.clear();
        m_rec.drivers = c.drivers;
        // These settings must be in place before Init, which is the one place they are applied.
        device->SetMaxEaxLevel(c.maxEax);
        device->SetForceStereo(c.forceStereo);
        SndSetQuality(c.quality);
        SndSetParam(SND_KEY_FASTBUF, c.fastbuf);
        SndSetParam(SND_KEY_WINMM, c.winmm);
        SndSetParam(SND_KEY_ASIO, c.asio);
        ASSERT_TRUE(device->Init());
        // The driver loop's calls come earlier and differ in number per case, so the comparison
        // begins after them.
        EXPECT_EQ(CallsFrom("SetSoftwareChannels"), c.tail);
        EXPECT_STREQ(device->GetDescription(), c.description);
        EXPECT_STREQ(device->GetVendor(), "Unknown Vendor");
        EXPECT_EQ(device->GetEaxLevel(), c.eaxInUse);
        EXPECT_EQ(device->GetSpeakerKind(), c.speakerKind);
        EXPECT_EQ(device->Get2dChannels(), 3u);
        EXPECT_EQ(device->Get3dChannels(), 5u);
        // Releases the system before the next case, whose Init overwrites the handle.
        device->Shutdown();
        EXPECT_EQ(m_rec.calls.back(), "SystemRelease()");
    }
}

// Drivers 1 and 2 each differ from the primary in one value, driver 3 matches and driver 4 would
// match too. The absence of calls for driver 4 shows that the loop stopped.
TEST_F(FmodDevTest, TheDriverLoopStopsAtTheFirstMatchOfAllFourCapabilities) {
    m_rec.drivers = {PRIMARY,
                     {"Other rate", 0x300, 100, 44100, 5},
                     {"Other caps", 0x100, 100, 48000, 5},
                     {"A long card name that goes on well beyond forty-seven characters", 0x300, 100, 48000, 5},
                     {"Second", 0x300, 100, 48000, 5}};
    ASSERT_TRUE(device->Init());
    const std::vector<std::string> expected = {
        "SystemCreate()", "GetNumDrivers()",
        "GetDriverInfo(0,128,null)", "GetDriverCaps(0)",
        "GetDriverInfo(1,128,null)", "GetDriverCaps(1)",
        "GetDriverInfo(2,128,null)", "GetDriverCaps(2)",
        "GetDriverInfo(3,128,null)", "GetDriverCaps(3)",
        "SetSoftwareChannels(128)"};
    // Takes as many calls as are expected. With SetSoftwareChannels right after driver 3's caps,
    // no further driver was asked.
    std::vector<std::string> head(m_rec.calls.begin(), m_rec.calls.begin() + (long)expected.size());
    EXPECT_EQ(head, expected);
    // The description holds 48 characters with its ending zero, so 47 of the name remain.
    EXPECT_EQ(std::string(device->GetDescription()), std::string(m_rec.drivers[3].name).substr(0, 47));
    EXPECT_EQ(IFmodDevEaxFound(), 3u);
    EXPECT_EQ(device->GetEaxLevel(), 3u);
    device->Shutdown();

    // A later start without a match keeps the level found before.
    m_rec.drivers = {{"Lonely", 0x400, 1, 2, 2}};
    ASSERT_TRUE(device->Init());
    EXPECT_STREQ(device->GetDescription(), "Unknown Device");
    EXPECT_EQ(IFmodDevEaxFound(), 3u);
}

// GetNumDrivers is not among the steps because its failure counts as zero drivers and does not
// stop the start.
TEST_F(FmodDevTest, AnyFailingStepLogsAndFails) {
    m_rec.drivers = {PRIMARY};
    for (const char* step : {"SystemCreate", "SetSoftwareChannels", "GetDriverCaps", "Init", "GetHardwareChannels"}) {
        SCOPED_TRACE(step);
        m_rec.failing = step;
        if (std::strcmp(step, "GetDriverCaps") == 0)
            m_rec.drivers = {{"Only", 0, 0, 0, 2}};  // driver 0's caps fail
        // A fresh capture for each step, so the expected count is one message each time.
        vhtest::LogCapture log;
        EXPECT_FALSE(device->Init());
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Unable to initialize FMod."), 1u);
        // Steps after SystemCreate leave a system behind, which has to be released before the next
        // attempt.
        device->Shutdown();
    }
    m_rec.failing.clear();
    m_rec.calls.clear();
    // Without a window Init must fail before it reaches the kit, hence the empty record below.
    SndSetWindow(nullptr);
    vhtest::LogCapture log;
    EXPECT_FALSE(device->Init());
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Unable to initialize FMod."), 1u);
    EXPECT_TRUE(m_rec.calls.empty());
}

// Checks that a failed start writes nothing and doesn't use up the single report, and that a
// second good start leaves the first text alone.
TEST_F(FmodDevTest, TheReportIsWrittenAtTheFirstSuccessfulStartOnly) {
    // Other tests in the process may already have caused the report to be written.
    IFmodDevResetReport();
    m_rec.drivers = {PRIMARY, {"Card", 0x300, 100, 48000, 5}};
    m_rec.failing = "Init";
    EXPECT_FALSE(device->Init());
    EXPECT_STREQ(IFmodDevReport(), "");
    device->Shutdown();
    m_rec.failing.clear();
    ASSERT_TRUE(device->Init());
    EXPECT_STREQ(IFmodDevReport(),
                 "3D channels  = 5\r\n2D channels  = 3\r\nEAX support  = EAX 3\r\nDevice count = 2\r\n");
    device->Shutdown();
    // If the report were written again it would now say 9; the old 5 shows that it was not.
    m_rec.hw3d = 9;
    ASSERT_TRUE(device->Init());
    EXPECT_NE(std::string(IFmodDevReport()).find("3D channels  = 5"), std::string::npos);
}

// Each expected mode is the shared base 0x1840 plus a loop bit (0x1 off, 0x2 on) and either 0x8
// for 2D or 0x80010 for 3D with world-relative positions.
TEST_F(FmodDevTest, CreateSoundModesAndInfo) {
    m_rec.drivers = {PRIMARY};
    ASSERT_TRUE(device->Init());
    struct Case {
        uint32_t flags;
        uint32_t mode;
    };
    const Case cases[] = {
        {0, 0x1840 | 0x1 | 0x8},
        {SND_FLAG_LOOPING, 0x1840 | 0x2 | 0x8},
        {SND_FLAG_TIMED | SND_FLAG_3D, 0x1840 | 0x2 | 0x80010},
        {SND_FLAG_STREAMING, 0x1840 | 0x2 | 0x8},
        {SND_FLAG_3D | SND_FLAG_PAN, 0x1840 | 0x1 | 0x80010},
    };
    // Holds exactly the 100 bytes asked for below, since the recording kit copies that many.
    const std::vector<uint8_t> data(100, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m_rec.calls.clear();
        SndDevBuffer* b = device->CreateSound(c.flags, &STEREO_44K, 100, data.data());
        ASSERT_NE(b, nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "CreateSound(0x%x)", c.mode);
        EXPECT_EQ(m_rec.calls, std::vector<std::string>{expected});
        const KitCreateSoundInfo& info = m_rec.infos.back();
        // The size of the structure as the kit expects it; a member added or a changed packing
        // would show here.
        EXPECT_EQ(info.cbsize, 108);
        EXPECT_EQ(info.length, 100u);
        EXPECT_EQ(info.numchannels, 2);
        EXPECT_EQ(info.defaultfrequency, 44100);
        EXPECT_EQ(info.format, 2);
        EXPECT_EQ(info.fileoffset, 0u);
        // Data given by the caller goes to the kit directly, not by way of the scratch block.
        EXPECT_EQ(m_rec.sources.back(), (const void*)data.data());
        device->ReleaseBuffer(b);
    }
    // A failed creation gives no buffer.
    m_rec.failing = "CreateSound";
    EXPECT_EQ(device->CreateSound(0, &MONO_22K, 100, data.data()), nullptr);
}

// Follows two buffers on one sound through play, adjustment and release, checking the exact order
// of the kit calls. The volume, distance and frequency values are chosen so that the arithmetic is
// visible in the text.
TEST_F(FmodDevTest, PlayBufferSetsTheChannelUpInOrder) {
    m_rec.drivers = {PRIMARY};
    ASSERT_TRUE(device->Init());
    // A system exists now, so the rolloff reaches the kit at once, while the scales 0.5 and 4 wait
    // for the next 3D play.
    device->SetListener3dFactors(1.5f, 0.5f, 4.0f, 100.0f);
    EXPECT_EQ(m_rec.calls.back(), "Set3DSettings(1,0.0254,1.5)");
    const std::vector<uint8_t> data(64, 1);
    SndDevBuffer* b = device->CreateSound(SND_FLAG_3D, &MONO_22K, 64, data.data());
    ASSERT_NE(b, nullptr);
    uint32_t position = 0;
    // Before the first play there is no channel, so both questions are answered without asking the
    // kit.
    EXPECT_FALSE(device->GetPlayPosition(b, &position));
    EXPECT_FALSE(device->IsPlaying(b));

    SndPlayParams params = {};
    params.flags = SND_FLAG_LOOPING | SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D | SND_FLAG_DISTANCE;
    params.finalVolume = -2000;
    params.pan = -0.25f;
    params.pitch = 0.5f;
    params.distance = 20.0f;
    params.position[0] = 1;
    params.position[1] = 2;
    params.position[2] = 3;
    m_rec.calls.clear();
    device->PlayBuffer(&params, &MONO_22K, b);
    // Volume is 10^(-2000/2000) = 0.1, frequency 22050 x 0.5 = 11025, and distance 20 gives 20 x
    // 0.5 = 10 and 20 x 4 = 80. The play starts paused (the second 1) and the last call lifts the
    // pause.
    const std::vector<std::string> expected = {
        "PlaySound(-1,1)", "SetVolume(1,0.1)", "SetLoopCount(1,-1)", "SetPan(1,-0.25)",
        "SetFrequency(1,11025)", "SetMinMax(1,10,80)", "Set3DAttributes(1,1 2 3,0 0 0)", "SetPaused(1,0)"};
    EXPECT_EQ(m_rec.calls, expected);
    EXPECT_TRUE(device->GetPlayPosition(b, &position));
    EXPECT_EQ(position, 1234u);
    EXPECT_EQ(m_rec.calls.back(), "GetPosition(1,8)");

    // Volumes clamp to -10000..0 millibels (10^(-10000/2000) at the bottom);
    // the default distance without its flag.
    m_rec.calls.clear();
    // -20000 is clamped to -10000 and gives 10^-5; 500 is clamped to 0 and gives 1.
    device->SetVolume(b, -20000);
    device->SetVolume(b, 500);
    device->EndLoop(b);
    device->SetFrequency(b, 8000);
    const float front[3] = {0, 1, 0}, at[3] = {4, 5, 6};
    device->UpdateListener(at, front);
    device->Update();
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"SetVolume(1,1e-05)", "SetVolume(1,1)", "SetLoopCount(1,0)",
                                                     "SetFrequency(1,8000)",
                                                     "SetListener(0,4 5 6,0 0 0,0 1 0,0 0 -1)", "Update()"}));
    m_rec.calls.clear();
    // The distance is still 20 in params, but without its flag the default 100 applies: 100 x 0.5
    // = 50 and 100 x 4 = 400.
    params.flags = SND_FLAG_3D | SND_FLAG_STREAMING;
    params.finalVolume = 0;
    // Duplicating makes no kit call. The duplicate gets its own channel, number 2, when it is
    // played.
    SndDevBuffer* d = device->DuplicateBuffer(b);
    device->PlayBuffer(&params, &MONO_22K, d);
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"PlaySound(-1,1)", "SetVolume(2,1)", "SetLoopCount(2,-1)",
                                                     "SetMinMax(2,50,400)", "Set3DAttributes(2,1 2 3,0 0 0)",
                                                     "SetPaused(2,0)"}));
    // Releasing the first keeps the shared sound until the duplicate goes.
    m_rec.calls.clear();
    // The duplicate still shares the sound, so only the first buffer's channel is stopped.
    device->ReleaseBuffer(b);
    EXPECT_EQ(m_rec.calls, std::vector<std::string>{"Stop(1)"});
    m_rec.calls.clear();
    // The last sharer releases the sound first and then stops its own channel.
    device->ReleaseBuffer(d);
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"SoundRelease(0)", "Stop(2)"}));

    // A failed play leaves the buffer without a channel.
    SndDevBuffer* e = device->CreateSound(0, &MONO_22K, 64, data.data());
    m_rec.failing = "PlaySound";
    m_rec.calls.clear();
    // PlayBuffer returns at the failed play, so no setting is sent to a channel that doesn't
    // exist.
    device->PlayBuffer(&params, &MONO_22K, e);
    EXPECT_EQ(m_rec.calls, std::vector<std::string>{"PlaySound(-1,1)"});
    EXPECT_FALSE(device->IsPlaying(e));
    EXPECT_FALSE(device->GetPlayPosition(e, &position));
    device->ReleaseBuffer(e);
}

// The first release takes back the added reference and must leave the kit alone. The second
// releases the sound, and no Stop follows because the buffer was never played.
TEST_F(FmodDevTest, AddedReferencesKeepTheBuffer) {
    m_rec.drivers = {PRIMARY};
    ASSERT_TRUE(device->Init());
    const std::vector<uint8_t> data(64, 1);
    SndDevBuffer* b = device->CreateSound(0, &MONO_22K, 64, data.data());
    EXPECT_EQ(device->AddRefBuffer(b), 2);
    m_rec.calls.clear();
    device->ReleaseBuffer(b);
    EXPECT_TRUE(m_rec.calls.empty());
    device->ReleaseBuffer(b);
    EXPECT_EQ(m_rec.calls, std::vector<std::string>{"SoundRelease(0)"});
}

// ---------------------------------------------------------------------------
// On the kit in sink mode.

class FmodSinkTest : public ::testing::Test {
protected:
    // No api is set here, so the device talks to the real kit. Sink mode must be on before Init,
    // which picks the output.
    void SetUp() override {
        FmodDevSetSinkMode(true);
        SndSetWindow((void*)this);
        device->SetListener3dFactors(1.0f, 0.15f, 15.0f, 600.0f);
        ASSERT_TRUE(device->Init());
    }
    // The device is shut down while still in sink mode; the flag is then cleared so that later
    // tests start from the default.
    void TearDown() override {
        device->Shutdown();
        FmodDevSetSinkMode(false);
        SndSetWindow(nullptr);
    }
    // Pulls the mix by hand, so time advances only as far as a test asks. The output is
    // interleaved stereo, with two samples per frame.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(frames * 2);
        EXPECT_TRUE(KitSystemRender(FmodDevSystem(), out.data(), frames));
        return out;
    }
    CSndDevice* device = SndGetFmodDevice();
};

// The ring is created from the shared zero block, so writing to it must change the kit's copy and
// leave the block itself zero.
TEST_F(FmodSinkTest, ASilentRingIsWrittenInTheKitsCopyOnly) {
    // Exactly the block's size, the largest silent ring that CreateSound accepts.
    SndDevBuffer* ring = device->CreateSound(SND_FLAG_STREAMING, &STEREO_44K, FMOD_DEV_SCRATCH_BYTES, nullptr);
    ASSERT_NE(ring, nullptr);
    SndPlayParams params = {};
    params.flags = SND_FLAG_STREAMING;
    device->PlayBuffer(&params, &STEREO_44K, ring);
    for (int16_t v : Render(256))
        EXPECT_EQ(v, 0);
    // The range wraps the end: two parts.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    // Starting 400 bytes before the end, a range of 4000 gives 400 bytes at the end and 3600 at
    // the start of the ring.
    ASSERT_TRUE(device->LockBuffer(ring, FMOD_DEV_SCRATCH_BYTES - 400, 4000, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 400u);
    EXPECT_EQ(b2, 3600u);
    ASSERT_NE(p2, nullptr);
    // 1800 samples are 3600 bytes, the whole second part. That is 900 stereo frames from the start
    // of the ring; the first part is left silent.
    std::vector<int16_t> fill(1800, 1000);
    std::memcpy(p2, fill.data(), b2);
    device->UnlockBuffer(ring, p1, b1, p2, b2);
    const uint8_t* scratch = IFmodDevScratch();
    // Samples the block at steps of 997 bytes, an odd stride that doesn't keep landing on the same
    // byte of a frame.
    for (uint32_t i = 0; i < FMOD_DEV_SCRATCH_BYTES; i += 997)
        ASSERT_EQ(scratch[i], 0u) << i;
    uint32_t position = 0;
    ASSERT_TRUE(device->GetPlayPosition(ring, &position));
    // 256 frames were rendered before, at 4 bytes for each stereo frame of 16-bit samples: 1024.
    EXPECT_EQ(position, 256u * 4);
    // Frames 256..899 are the new samples.
    const std::vector<int16_t> out = Render(256);
    for (int16_t v : out)
        EXPECT_EQ(v, 1000);
    device->ReleaseBuffer(ring);
}

// Two equal sounds add up, so the output level tells how many are playing: 6000 for both, 3000 for
// one, 0 for none.
TEST_F(FmodSinkTest, ADuplicatePlaysTheSharedSoundAfterTheFirstIsReleased) {
    // 4410 samples at 22050 Hz last 0.2 seconds, far longer than the 48 frames rendered, so
    // neither sound ends by itself.
    std::vector<int16_t> pcm(4410, 3000);
    SndDevBuffer* a = device->CreateSound(0, &MONO_22K, (uint32_t)pcm.size() * 2, pcm.data());
    ASSERT_NE(a, nullptr);
    SndPlayParams params = {};
    device->PlayBuffer(&params, &MONO_22K, a);
    SndDevBuffer* b = device->DuplicateBuffer(a);
    device->PlayBuffer(&params, &MONO_22K, b);
    std::vector<int16_t> out = Render(16);
    EXPECT_EQ(out[0], 6000);
    // Stops the first channel but must not free the sound that the duplicate is still playing.
    device->ReleaseBuffer(a);
    EXPECT_TRUE(device->IsPlaying(b));
    out = Render(16);
    // The mono sound reaches the left and right outputs at full level.
    EXPECT_EQ(out[0], 3000);
    EXPECT_EQ(out[1], 3000);
    device->ReleaseBuffer(b);
    out = Render(16);
    EXPECT_EQ(out[0], 0);
}

// The loop is 100 frames long, so 250 rendered frames are two and a half passes, and 50 frames
// remain when the loop is ended.
TEST_F(FmodSinkTest, EndLoopLetsTheLastPassFinish) {
    std::vector<int16_t> pcm(100, 2000);
    const SndWaveFormat mono = SndMakePcmFormat(1, 44100);
    SndDevBuffer* a = device->CreateSound(SND_FLAG_LOOPING, &mono, 200, pcm.data());
    SndPlayParams params = {};
    params.flags = SND_FLAG_LOOPING;
    device->PlayBuffer(&params, &mono, a);
    Render(250);
    EXPECT_TRUE(device->IsPlaying(a));
    device->EndLoop(a);
    std::vector<int16_t> out = Render(100);
    // Frame 49 is the last of the pass and frame 50 the first after it; the factor 2 steps over
    // the stereo pairs.
    EXPECT_EQ(out[2 * 49], 2000);
    EXPECT_EQ(out[2 * 50], 0);
    EXPECT_FALSE(device->IsPlaying(a));
    uint32_t position = 0;
    // The buffer still holds its channel pointer, but the kit refuses it once the sound has ended.
    EXPECT_FALSE(device->GetPlayPosition(a, &position));
    device->ReleaseBuffer(a);
}

// Shows in the output that volumes below -10000 are clamped, and that the conversion to a linear
// factor is right at -6000.
TEST_F(FmodSinkTest, SetVolumeOfMinus20000IsTheQuietestStep) {
    std::vector<int16_t> pcm(1000, 30000);
    const SndWaveFormat mono = SndMakePcmFormat(1, 44100);
    SndDevBuffer* a = device->CreateSound(0, &mono, 2000, pcm.data());
    SndPlayParams params = {};
    params.finalVolume = -20000;
    device->PlayBuffer(&params, &mono, a);
    // 30000 x 10^(-10000/2000) = 0.3
    EXPECT_EQ(Render(4)[0], 0);
    device->SetVolume(a, -6000);  // 30000 x 10^-3 = 30
    EXPECT_EQ(Render(4)[0], 30);
    device->ReleaseBuffer(a);
}

// ---------------------------------------------------------------------------
// A stream through the decode thread's refills.

// The kit, with the refills (unlocks) and loop ends counted.
std::atomic<int> s_unlocks{0};
// Atomic like the counter above, because the decode thread raises them while the test thread waits
// on them.
std::atomic<int> s_loopEnds{0};
// Copies the kit's own table and replaces two entries with versions that count and then pass the
// call on, so playback is unchanged.
KitApi CountingApi() {
    KitApi api = *KitGetApi();
    api.SoundUnlock = [](KitSound* s, void* p1, void* p2, uint32_t b1, uint32_t b2) {
        ++s_unlocks;
        return KitGetApi()->SoundUnlock(s, p1, p2, b1, b2);
    };
    // A count of 0 is what EndLoop sends, so this tells the end of the stream from the -1 that
    // PlayBuffer sends at the start.
    api.ChannelSetLoopCount = [](KitChannel* c, int32_t n) {
        if (n == 0)
            ++s_loopEnds;
        return KitGetApi()->ChannelSetLoopCount(c, n);
    };
    return api;
}
// Static, because the device keeps a pointer to it while the sound system runs.
const KitApi COUNTING_API = CountingApi();

// Four copies of a 44.1 kHz stereo MP3 back to back (about six seconds, more
// than the four-second ring) play through the sound system on the kit's
// device in sink mode. The test renders two chunks at a time and waits for
// the decode thread's refill before the next: what comes out is the
// decoder's output, sample for sample.
TEST(FmodStreamTest, AStreamedMp3ComesOutAsItsDecode) {
    const std::vector<uint8_t> one = mp3test::ReadAll(std::string(VH_MP3_DATA) + "/m1_44k_js128.mp3");
    ASSERT_FALSE(one.empty());
    std::vector<uint8_t> file;
    for (int i = 0; i < 4; ++i)
        file.insert(file.end(), one.begin(), one.end());
    const std::vector<int16_t> whole = mp3test::DecodeWhole(file);
    // Two samples per frame, so this asks for more than five seconds, enough to force the ring to
    // be refilled.
    ASSERT_GT(whole.size(), 2u * 44100 * 5);

    // The output and the api must both be chosen before SndInit starts the device.
    FmodDevSetSinkMode(true);
    FmodDevSetApi(&COUNTING_API);
    HWND window = CreateWindowExW(0, L"STATIC", L"kit", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SndSetWindow(window);
    SndSetDeviceKind(SND_DEVICE_FMOD);
    SndInit(1);
    CSndDevice* device = SndGetDevice();
    ASSERT_EQ(device, SndGetFmodDevice());
    HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), SND_FLAG_STREAMING, nullptr);
    SndDevBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    bool ready = false;
    // Polls for up to 2000 x 5 ms, about ten seconds, and stops as soon as the first part of the
    // stream is ready.
    for (int i = 0; i < 2000 && !(ready = SndDecodePoll(&task, &buffer, &bytes, &format)); ++i)
        Sleep(5);
    ASSERT_TRUE(ready);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(format.channels, 2u);
    ASSERT_EQ(format.samplesPerSec, 44100u);
    // The zeroed volume means 0 millibels, a factor of 1, without which the samples could not be
    // compared one for one.
    SndPlayParams params{};
    params.flags = SND_FLAG_STREAMING;
    device->PlayBuffer(&params, &format, buffer);

    // Two MP3 frames' worth per step: more than a refill needs to start,
    // less than what a refill leaves ahead.
    const uint32_t step = 2 * 1152;
    std::vector<int16_t> out;
    int refills = 0;
    bool ended = false;
    // The playing state ends the loop; the guard bounds it should the stream never finish.
    for (int guard = 0; guard < 1000 && device->IsPlaying(buffer); ++guard) {
        // Read before rendering, so a refill that arrives during the render is counted too and not
        // waited for in vain.
        const int unlocks = s_unlocks.load();
        std::vector<int16_t> part(step * 2);
        ASSERT_TRUE(KitSystemRender(FmodDevSystem(), part.data(), step));
        out.insert(out.end(), part.begin(), part.end());
        // After the loop end no more refills are due, so the rest of the ring is rendered without
        // waiting.
        if (ended)
            continue;
        // The refill comes within the decode thread's period (166 ms).
        for (int i = 0; i < 2000 && s_unlocks.load() == unlocks && !s_loopEnds.load(); ++i)
            Sleep(2);
        ASSERT_TRUE(s_unlocks.load() != unlocks || s_loopEnds.load()) << "no refill";
        // The difference may be more than one if several refills came in during this step.
        refills += s_unlocks.load() - unlocks;
        ended = s_loopEnds.load() > 0;
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(device->IsPlaying(buffer));
    // The buffer and the task go before the sound system that serves them is shut down.
    device->ReleaseBuffer(buffer);
    HandleClose(task);
    SndShutdown();
    ISndReset();
    DestroyWindow(window);
    // Put back after the shutdown, so that the device has used one table from start to end.
    FmodDevSetApi(nullptr);
    FmodDevSetSinkMode(false);

    // The stream may skip the encoder's delay: find where the decode starts
    // in the output, then compare everything.
    const size_t frames = whole.size() / 2;
    // Allows 4096 frames to be missing. It also keeps the search below, which reads up to frame
    // 46100, inside the output.
    ASSERT_GT(out.size() / 2, frames - 4096);
    long best = -1;
    // Tries each shift from -3000 to 3000 frames and stops at the first that fits. best holds the
    // shift plus 3000, so -1 can mean not found: a shift of -1000 is stored as 2000.
    for (long lag = -3000; lag <= 3000 && best < 0; ++lag) {
        bool same = true;
        // Compares 2000 frames of the left channel starting one second in, past any start-up
        // effects, and leaves at the first difference above 1.
        for (size_t i = 44100; i < 44100 + 2000 && same; ++i) {
            const long j = (long)i + lag;
            same = j >= 0 && (size_t)j < frames && std::abs(out[2 * i] - whole[2 * (size_t)j]) <= 1;
        }
        if (same)
            best = lag + 3000;
    }
    ASSERT_GE(best, 0) << "the decode is not found in the output";
    const long lag = best - 3000;
    int worst = 0;
    size_t compared = 0;
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const long j = (long)i + lag;
        // With a shift, some output frames at either end have no partner in the decode and are
        // left out.
        if (j < 0 || (size_t)j >= frames)
            continue;
        for (int k = 0; k < 2; ++k)
            worst = std::max(worst, std::abs(out[2 * i + k] - whole[2 * (size_t)j + k]));
        // Counts frames, not samples; the check below makes sure that the small difference was not
        // found on a short overlap.
        ++compared;
    }
    std::printf("stream: %d refills, lag %ld frames, %zu frames compared, largest difference %d\n", refills, lag,
                compared, worst);
    // More than ten refills show that the sound came through the decode thread and not from the
    // first fill alone.
    EXPECT_GT(refills, 10);
    EXPECT_GT(compared, frames - 4096);
    // One step of difference is allowed for rounding in the mixer's conversion.
    EXPECT_LE(worst, 1);
}

}  // namespace
