// The DirectSound device on fake DirectSound objects: what it asks of
// DirectSound and how it answers refusals and failures.
#include <cstring>
#include <thread>

#include <algorithm>

#include "base/rtl/log.h"
#include "engine/sound/ds/dsdev.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "testsupport/fakedsound.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

using vhtest::FakeDsBuffer;
using vhtest::FakeDsScript;
using vhtest::FakeDsState;

namespace {

// Drives the device from SndGetDsDevice through Init, buffer creation, playback and Shutdown, then
// compares what the fake recorded with expected flags, formats, property records and counts. A
// test fills a FakeDsScript, Start installs it and runs Init, and the returned FakeDsState lists
// the buffers in order of creation: buffers[0] is the primary, buffers.back() the newest. Limits
// and the failure flag sit on the device rather than in the fake, so the fixture puts them back
// after each test. Tests that start the device in a loop call Shutdown at the end of each round.
const SndWaveFormat MONO_22K = SndMakePcmFormat(1, 22050);

class DsDevTest : public ::testing::Test {
protected:
    // Shutdown comes first, while the fake is still installed, so that the device gives its
    // objects back to the fake that made them. The setters then restore each limit that some test
    // changes; without them a cap of 3 buffers or EAX level 0 would leak into the next test.
    void TearDown() override {
        device->Shutdown();
        device->ClearFailed();
        device->SetMaxEaxLevel(5);
        device->SetMaxHardwareBuffers(256);
        device->SetForceStereo(false);
        vhtest::FakeDsRemove();
        SndSetWindow(nullptr);
    }
    // Runs before Start, so the factors are in place when Init sets up the listener. 0.15 and 15
    // scale a sound's distance to its minimum and maximum: distance 100 gives 15 and 1500.
    void SetUp() override { device->SetListener3dFactors(1.0f, 0.15f, 15.0f, 600.0f); }
    // Installs the script before Init, so that the first DirectSound call already meets it. The
    // returned state stays live: tests change st->script afterwards to make a later call fail
    // while Init itself succeeds.
    FakeDsState* Start(const FakeDsScript& script, bool expectInit = true) {
        FakeDsState* st = vhtest::FakeDsInstall(script);
        // Init fails on a null window, and the fake needs no real one, so the fixture's own
        // address serves as a non-null handle.
        SndSetWindow((void*)this);
        EXPECT_EQ(device->Init(), expectInit);
        return st;
    }
    SndDevBuffer* Make(uint32_t flags, uint32_t bytes = 64) {
        std::vector<uint8_t> data(bytes);
        // Gives 1, 8, 15 and so on, modulo 256. Since 7 is odd, no value repeats within 256 bytes,
        // so a shifted or shortened copy of the samples does not compare equal.
        for (uint32_t i = 0; i < bytes; ++i)
            data[i] = (uint8_t)(i * 7 + 1);
        return device->CreateSound(flags, &MONO_22K, bytes, data.data());
    }
    CSndDevice* device = SndGetDsDevice();
};

TEST_F(DsDevTest, ARefusedFullDescriptionMakesEveryLaterBufferOld) {
    FakeDsScript script;
    script.refuseFullDesc = true;
    script.hardwareVoices = 4;
    FakeDsState* st = Start(script);
    EXPECT_EQ(IDsDevDescriptionSize(), DS_DESC_OLD);
    SndDevBuffer* b = Make(SND_FLAG_PAN);
    ASSERT_NE(b, nullptr);
    // The list holds the buffers the fake agreed to make, so refused requests with the full
    // description do not show up in it. What is left must all have the old size, the primary
    // included.
    for (FakeDsBuffer* rec : st->buffers) {
        SCOPED_TRACE(rec->flags);
        // The EAX probe always asks with the full description (and is refused).
        EXPECT_EQ(rec->descSize, DS_DESC_OLD);
    }
    EXPECT_EQ(st->buffers.back()->flags, 0x8088u | 0x40u);
    device->ReleaseBuffer(b);
    EXPECT_EQ(device->GetEaxLevel(), 0u);
}

TEST_F(DsDevTest, ARefused3dPrimaryFallsBackWithoutListener) {
    FakeDsScript script;
    script.refusePrimary3d = true;
    FakeDsState* st = Start(script);
    EXPECT_FALSE(IDsDevHasListener());
    ASSERT_FALSE(st->buffers.empty());
    // One bit less than the 0x11 of a primary with a listener: the 3-D control bit, 0x10, was
    // dropped for the second attempt.
    EXPECT_EQ(st->buffers[0]->flags, 0x01u);
    // A 3-D sound is a 2-D buffer with pan control; its 3-D settings are skipped.
    SndDevBuffer* b = Make(SND_FLAG_3D | SND_FLAG_PAN);
    ASSERT_NE(b, nullptr);
    FakeDsBuffer* rec = st->buffers.back();
    EXPECT_EQ(rec->flags, 0x8088u | 0x40u);
    SndPlayParams params = {};
    params.flags = SND_FLAG_3D | SND_FLAG_PAN;
    params.pan = 1.0f;
    params.position[0] = 50;
    device->PlayBuffer(&params, &MONO_22K, b);
    EXPECT_EQ(rec->plays, 1);
    // Pan 1.0 becomes DirectSound's full right, 10000 hundredths of a decibel. The buffer has no
    // 3-D control, so the pan is used although the sound is flagged 3-D.
    EXPECT_EQ(rec->pan, 10000);
    // Distance and position keep the fake's initial zeros although params.position[0] is 50, which
    // shows that no 3-D call reached the buffer.
    EXPECT_EQ(rec->minDistance, 0.0f);
    EXPECT_EQ(rec->position[0], 0.0f);
    device->ReleaseBuffer(b);
}

TEST_F(DsDevTest, PrimaryWithListenerGetsFormatAndFactors) {
    FakeDsState* st = Start(FakeDsScript());
    EXPECT_TRUE(IDsDevHasListener());
    EXPECT_EQ(st->buffers[0]->flags, 0x11u);
    // DirectSound lets an application set the primary buffer's format only from the priority level
    // upwards, so the format checks below depend on this level.
    EXPECT_EQ(st->cooperativeLevel, (DWORD)DSSCL_PRIORITY);
    ASSERT_TRUE(st->buffers[0]->formatSet);
    const WAVEFORMATEX& f = st->buffers[0]->primaryFormat;
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    // Follows from the other fields: 2 channels of 16 bits make a 4-byte frame, and 44100 frames a
    // second times 4 is 176400.
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_FLOAT_EQ(st->distanceFactor, 0.0254f);
    EXPECT_FLOAT_EQ(st->listenerRolloff, 1.0f);
    // A 3-D static buffer: 3-D control, muted at the maximum distance, no pan.
    SndDevBuffer* b = Make(SND_FLAG_3D | SND_FLAG_PAN | SND_FLAG_PITCH);
    ASSERT_NE(b, nullptr);
    // DirectSound does not accept 3-D and pan control on the same buffer, so 0x40 is absent
    // although SND_FLAG_PAN was asked for. Pitch adds 0x20.
    EXPECT_EQ(st->buffers.back()->flags, 0x8088u | 0x20010u | 0x20u);
    // The algorithm follows the program's quality setting, which this test does not set; it reads
    // the current value so that it holds at any quality.
    EXPECT_TRUE(IsEqualGUID(st->buffers.back()->algorithm, SndGetQuality() <= 2
                                                               ? DS_ALG_NO_VIRTUALIZATION
                                                               : DS_ALG_DEFAULT_QUALITY));
    SndPlayParams params = {};
    params.flags = SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_PITCH | SND_FLAG_LOOPING;
    params.distance = 100;
    params.pitch = 2.0f;
    params.position[0] = 1;
    params.position[1] = 2;
    params.position[2] = 3;
    device->PlayBuffer(&params, &MONO_22K, b);
    FakeDsBuffer* rec = st->buffers.back();
    // Distance 100 with the factors from SetUp: the minimum is 15 and the maximum 1500.
    // SND_FLAG_DISTANCE is set in the play parameters, not when the buffer is made.
    EXPECT_FLOAT_EQ(rec->minDistance, 100 * 0.15f);
    EXPECT_FLOAT_EQ(rec->maxDistance, 100 * 15.0f);
    EXPECT_EQ(rec->position[2], 3.0f);
    // Pitch multiplies the format's rate: 22050 * 2.0 = 44100.
    EXPECT_EQ(rec->frequency, 44100u);
    EXPECT_EQ(rec->playFlags, (DWORD)DSBPLAY_LOOPING);
    EXPECT_EQ(rec->refs, 1);  // the 3-D interface was given back
    device->ReleaseBuffer(b);
}

TEST_F(DsDevTest, ARefusedPriorityLevelFallsBackAndLeavesTheFormat) {
    FakeDsScript script;
    script.refusePriority = true;
    FakeDsState* st = Start(script);
    EXPECT_EQ(st->cooperativeLevel, (DWORD)DSSCL_NORMAL);
    // At the normal level the format cannot be set, so the device must not have tried
    // successfully; the primary still has to be started, which the recorded call shows.
    EXPECT_FALSE(st->buffers[0]->formatSet);
    EXPECT_NE(std::find(st->calls.begin(), st->calls.end(), "PrimaryPlay"), st->calls.end());
}

TEST_F(DsDevTest, VoiceCountingStopsAtTheFirstFailureOrTheLimit) {
    const struct {
        uint32_t hardware;
        uint32_t expected;
    } cases[] = {{0, 0}, {5, 5}, {40, 40}, {1000, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        FakeDsScript script;
        script.hardwareVoices = c.hardware;
        FakeDsState* st = Start(script);
        EXPECT_EQ(device->Get3dChannels(), c.expected);
        EXPECT_EQ(device->Get2dChannels(), c.expected);
        // Each kind is counted by making buffers until one is refused or 256 exist. With 5 voices
        // both kinds reach 5, so the buffers of one kind must be released before the other is
        // counted. 1000 voices stop at 256.
        EXPECT_EQ(st->WithFlags(0x100B4).size(), c.expected);
        EXPECT_EQ(st->WithFlags(0x100E4).size(), c.expected);
        // All given back (the probe buffer, 0x14, is held with EAX).
        EXPECT_EQ(st->liveHardware, st->WithFlags(0x14).empty() ? 0u : 1u);
        device->Shutdown();
    }
}

TEST_F(DsDevTest, DuplicateByModeAndBudget) {
    const struct {
        uint32_t mode;
        bool source3d;
        uint32_t budget;
        bool hardware;  // a hardware copy
        bool software;  // a duplicate
    } cases[] = {
        {0, false, 256, true, false}, {0, true, 256, true, false}, {0, false, 0, false, false},
        {1, false, 256, false, true}, {1, true, 256, true, false}, {1, true, 0, false, true},
        {2, true, 256, false, true},  {2, false, 256, false, true},
    };
    // Mode 0 makes hardware copies only and returns null once the budget is used up. Mode 1 makes
    // a hardware copy of a 3-D source while the budget lasts and otherwise a DirectSound
    // duplicate, which is also what a 2-D source gets. Mode 2 duplicates whatever the source and
    // budget.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " 3d " << c.source3d << " budget " << c.budget);
        FakeDsScript script;
        script.mode3d = c.mode;
        script.hardwareVoices = 1000;
        FakeDsState* st = Start(script);
        device->SetMaxHardwareBuffers(c.budget);
        SndDevBuffer* source = Make(c.source3d ? SND_FLAG_3D : 0, 64);
        ASSERT_NE(source, nullptr);
        // Index of the record that DuplicateBuffer will add; the source, made just before, is then
        // at before - 1.
        const size_t before = st->buffers.size();
        SndDevBuffer* copy = device->DuplicateBuffer(source);
        EXPECT_EQ(copy != nullptr, c.hardware || c.software);
        if (copy) {
            FakeDsBuffer* rec = st->buffers[before];
            EXPECT_EQ(rec->duplicate, c.software);
            if (c.hardware) {
                // 0x0C masks DirectSound's two location bits, and 0x04 alone means hardware. Such
                // a copy is a new buffer rather than a duplicate, so its samples have to be
                // written again and are compared with the source's.
                EXPECT_EQ(rec->flags & 0x0C, 0x04u);
                EXPECT_EQ(rec->pcm, st->buffers[before - 1]->pcm);
                EXPECT_EQ(device->GetHardwareBufferCount(), 1u);
            }
            device->ReleaseBuffer(copy);
        }
        // Neither the software source nor a duplicate is charged to the budget, so nothing may be
        // left here in any case of the table.
        EXPECT_EQ(device->GetHardwareBufferCount(), 0u);
        device->ReleaseBuffer(source);
        device->Shutdown();
        device->SetMaxHardwareBuffers(256);
    }
}

TEST_F(DsDevTest, TheBudgetStopsHardwareCopiesInMode0) {
    FakeDsScript script;
    script.mode3d = 0;
    script.hardwareVoices = 1000;
    Start(script);
    // The fake offers 1000 voices, so the refusal of the fourth copy can only come from this
    // budget. Releasing one copy must free its place at once, which the next DuplicateBuffer
    // proves.
    device->SetMaxHardwareBuffers(3);
    SndDevBuffer* source = Make(0);
    std::vector<SndDevBuffer*> copies;
    for (int i = 0; i < 3; ++i) {
        copies.push_back(device->DuplicateBuffer(source));
        ASSERT_NE(copies.back(), nullptr);
    }
    EXPECT_EQ(device->GetHardwareBufferCount(), 3u);
    EXPECT_EQ(device->DuplicateBuffer(source), nullptr);
    device->ReleaseBuffer(copies[0]);
    copies[0] = device->DuplicateBuffer(source);
    EXPECT_NE(copies[0], nullptr);
    for (SndDevBuffer* c : copies)
        device->ReleaseBuffer(c);
    EXPECT_EQ(device->GetHardwareBufferCount(), 0u);
    device->ReleaseBuffer(source);
}

// Both threads make and free hardware buffers (the decode thread its
// streaming rings, the game thread its copies): the count stays exact.
TEST_F(DsDevTest, TheHardwareCountHoldsUnderTwoThreads) {
    FakeDsScript script;
    script.mode3d = 0;
    script.hardwareVoices = 100000;
    Start(script);
    SndDevBuffer* source = Make(0);
    // Each thread holds at most one hardware buffer at a time, so with the source in software the
    // count peaks at 2, far below the budget, and no call should be refused. A lost increment or
    // decrement in the 200000 rounds would leave the final count off zero.
    auto work = [&](bool streams) {
        for (int i = 0; i < 200000; ++i) {
            SndDevBuffer* b = streams ? Make(SND_FLAG_STREAMING, 4) : device->DuplicateBuffer(source);
            ASSERT_NE(b, nullptr);
            device->ReleaseBuffer(b);
        }
    };
    std::thread other(work, true);
    work(false);
    other.join();
    EXPECT_EQ(device->GetHardwareBufferCount(), 0u);
    // Guards against a count that reads 0 because it no longer moves: one more streaming buffer
    // must still raise it to 1.
    SndDevBuffer* b = Make(SND_FLAG_STREAMING, 4);
    EXPECT_EQ(device->GetHardwareBufferCount(), 1u);
    device->ReleaseBuffer(b);
    device->ReleaseBuffer(source);
}

// Six sets make up level 5: a context, a source and four effect slots. Detection wants all of
// them, so taking out a single slot drops the level.
std::vector<GUID> Eax5() {
    std::vector<GUID> g = {DS_EAX50_CONTEXT, DS_EAX50_SOURCE};
    g.insert(g.end(), DS_EAX50_FXSLOT, DS_EAX50_FXSLOT + 4);
    return g;
}
std::vector<GUID> Eax4() {
    std::vector<GUID> g = {DS_EAX40_CONTEXT, DS_EAX40_SOURCE};
    g.insert(g.end(), DS_EAX40_FXSLOT, DS_EAX40_FXSLOT + 4);
    return g;
}
std::vector<GUID> Eax3() { return {DS_EAX30_LISTENER, DS_EAX30_BUFFER}; }
std::vector<GUID> Eax2() { return {DS_EAX20_LISTENER, DS_EAX20_BUFFER}; }
std::vector<GUID> Join(std::vector<GUID> a, const std::vector<GUID>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Works on its own copy of a, so the caller's list keeps the GUID; a GUID that is not in the list
// changes nothing.
std::vector<GUID> Without(std::vector<GUID> a, const GUID& g) {
    a.erase(std::remove_if(a.begin(), a.end(), [&](const GUID& x) { return IsEqualGUID(x, g); }), a.end());
    return a;
}

// The detected level is the highest one within the maximum whose sets are all supported. The
// applied level never exceeds 3: a driver with 5 and 3 is detected as 5 but written to through the
// level 3 listener set. A null listenerSet means that SetEnvironment must write nothing.
TEST_F(DsDevTest, EaxDetection) {
    const struct {
        const char* name;
        std::vector<GUID> sets;
        uint32_t maximum;
        uint32_t detected;
        uint32_t applied;
        const GUID* listenerSet;
    } cases[] = {
        {"5", Join(Join(Eax5(), Eax3()), Eax2()), 5, 5, 3, &DS_EAX30_LISTENER},
        {"5 without one slot", Join(Without(Eax5(), DS_EAX50_FXSLOT[2]), Eax3()), 5, 3, 3,
         &DS_EAX30_LISTENER},
        {"4", Join(Eax4(), Eax3()), 5, 4, 3, &DS_EAX30_LISTENER},
        {"5 capped at 4", Join(Join(Eax5(), Eax4()), Eax3()), 4, 4, 3, &DS_EAX30_LISTENER},
        {"3", Eax3(), 5, 3, 3, &DS_EAX30_LISTENER},
        {"3 capped at 2", Join(Eax3(), Eax2()), 2, 2, 2, &DS_EAX20_LISTENER},
        {"2", Eax2(), 5, 2, 2, &DS_EAX20_LISTENER},
        {"listener only", {DS_EAX20_LISTENER}, 5, 0, 0, nullptr},
        {"maximum 0", Join(Eax5(), Eax3()), 0, 0, 0, nullptr},
        {"none", {}, 5, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDsScript script;
        script.supported = c.sets;
        script.hardwareVoices = 300;
        // Has to precede Start, because detection happens inside Init.
        device->SetMaxEaxLevel(c.maximum);
        FakeDsState* st = Start(script);
        EXPECT_EQ(device->GetEaxLevel(), c.detected);
        EXPECT_EQ(IDsDevAppliedEaxLevel(), c.applied);
        SndEnvironment env = {};
        device->SetEnvironment(&env);
        std::vector<FakeDsBuffer*> probe = st->WithFlags(0x14);
        // The probe buffer is kept even when no level is found, so the absence of properties at
        // level 0 is checked on a real record.
        ASSERT_EQ(probe.size(), 1u);
        if (c.listenerSet) {
            ASSERT_EQ(probe[0]->properties.size(), 1u);
            EXPECT_TRUE(IsEqualGUID(probe[0]->properties[0].set, *c.listenerSet));
        } else {
            EXPECT_TRUE(probe[0]->properties.empty());
        }
        device->Shutdown();
    }
}

template <typename T>
T Record(const vhtest::FakeDsProperty& p) {
    T r;
    EXPECT_EQ(p.data.size(), sizeof(T));
    // Copies the smaller of the two sizes, so a record of the wrong length fails the size check
    // above without reading past the data or writing past r.
    std::memcpy(&r, p.data.data(), sizeof(T) < p.data.size() ? sizeof(T) : p.data.size());
    return r;
}

// Nearly every field has a value of its own, so a record with two members swapped fails. Only
// roomRolloffFactor and echoTime (0.25) and reflectionsPan[2] and modulationTime (0.3) share one.
SndEnvironment TestEnvironment() {
    SndEnvironment e = {};
    e.roomEffect = -1000;
    e.roomEffectHF = -200;
    e.roomEffectLF = -30;
    e.roomRolloffFactor = 0.25f;
    e.decayTime = 1.49f;
    e.decayHFRatio = 0.83f;
    e.decayLFRatio = 1.1f;
    e.reflections = -2602;
    e.reflectionsDelay = 0.007f;
    e.reflectionsPan[0] = 0.1f;
    e.reflectionsPan[1] = 0.2f;
    e.reflectionsPan[2] = 0.3f;
    e.echoTime = 0.25f;
    e.echoDepth = 0.05f;
    e.modulationTime = 0.3f;
    e.modulationDepth = 0.02f;
    e.reverb = 200;
    e.reverbDelay = 0.011f;
    e.reverbPan[0] = -0.1f;
    e.reverbPan[1] = -0.2f;
    e.reverbPan[2] = -0.3f;
    e.environmentDiffusion = 0.9f;
    e.airAbsorptionHF = -5.0f;
    return e;
}

TEST_F(DsDevTest, ListenerRecordsFieldByField) {
    const SndEnvironment e = TestEnvironment();
    for (uint32_t level : {2u, 3u}) {
        SCOPED_TRACE(level);
        FakeDsScript script;
        script.supported = level == 2 ? Eax2() : Eax3();
        script.hardwareVoices = 8;
        FakeDsState* st = Start(script);
        device->SetEnvironment(&e);
        FakeDsBuffer* probe = st->WithFlags(0x14).at(0);
        // The whole environment goes out as one property write, not one per field. Floats are
        // compared exactly because they are passed through without arithmetic.
        ASSERT_EQ(probe->properties.size(), 1u);
        EXPECT_EQ(probe->properties[0].id, 1u);
        if (level == 2) {
            const DsEax2Listener r = Record<DsEax2Listener>(probe->properties[0]);
            EXPECT_EQ(r.lRoom, -1000);
            EXPECT_EQ(r.lRoomHF, -200);
            EXPECT_EQ(r.flRoomRolloffFactor, 0.25f);
            EXPECT_EQ(r.flDecayTime, 1.49f);
            EXPECT_EQ(r.flDecayHFRatio, 0.83f);
            EXPECT_EQ(r.lReflections, -2602);
            EXPECT_EQ(r.flReflectionsDelay, 0.007f);
            EXPECT_EQ(r.lReverb, 200);
            EXPECT_EQ(r.flReverbDelay, 0.011f);
            // Environment 0, size 7.5 and the flags have no source in TestEnvironment; the device
            // supplies them itself, the same at both levels.
            EXPECT_EQ(r.dwEnvironment, 0u);
            EXPECT_EQ(r.flEnvironmentSize, 7.5f);
            EXPECT_EQ(r.flEnvironmentDiffusion, 0.9f);
            EXPECT_EQ(r.flAirAbsorptionHF, -5.0f);
            EXPECT_EQ(r.dwFlags, 0x20u);
        } else {
            const DsEax3Listener r = Record<DsEax3Listener>(probe->properties[0]);
            EXPECT_EQ(r.ulEnvironment, 0u);
            EXPECT_EQ(r.flEnvironmentSize, 7.5f);
            EXPECT_EQ(r.flEnvironmentDiffusion, 0.9f);
            EXPECT_EQ(r.lRoom, -1000);
            EXPECT_EQ(r.lRoomHF, -200);
            EXPECT_EQ(r.lRoomLF, -30);
            EXPECT_EQ(r.flDecayTime, 1.49f);
            EXPECT_EQ(r.flDecayHFRatio, 0.83f);
            EXPECT_EQ(r.flDecayLFRatio, 1.1f);
            EXPECT_EQ(r.lReflections, -2602);
            EXPECT_EQ(r.flReflectionsDelay, 0.007f);
            EXPECT_EQ(r.vReflectionsPan.x, 0.1f);
            EXPECT_EQ(r.vReflectionsPan.z, 0.3f);
            EXPECT_EQ(r.lReverb, 200);
            EXPECT_EQ(r.flReverbDelay, 0.011f);
            EXPECT_EQ(r.vReverbPan.y, -0.2f);
            EXPECT_EQ(r.flEchoTime, 0.25f);
            EXPECT_EQ(r.flEchoDepth, 0.05f);
            EXPECT_EQ(r.flModulationTime, 0.3f);
            EXPECT_EQ(r.flModulationDepth, 0.02f);
            EXPECT_EQ(r.flAirAbsorptionHF, -5.0f);
            EXPECT_EQ(r.flHFReference, 5000.0f);
            EXPECT_EQ(r.flLFReference, 250.0f);
            EXPECT_EQ(r.flRoomRolloffFactor, 0.25f);
            EXPECT_EQ(r.ulFlags, 0x20u);
        }
        device->Shutdown();
    }
}

TEST_F(DsDevTest, BufferRecordsFieldByFieldOnlyFor3dHardwareBuffers) {
    // Words 0..11 of the record, by position.
    SndBufferEnvironment e = {};
    e.direct = -100;
    e.directHF = -200;
    e.room = -300;
    e.roomHF = -400;
    e.roomRolloffFactor = 0.5f;
    e.obstruction = -600;
    // 99 must not turn up anywhere: the record's occlusion room ratio is a constant of the device,
    // 0.5 at level 2 and 1.5 at level 3.
    e.occlusionRoomRatio = 99.0f;     // word 6: not read
    e.obstructionLFRatio = 0.7f;      // word 7
    e.occlusion = -800;
    e.occlusionLFRatio = 0.9f;        // word 9
    e.exclusion = -1000;
    e.exclusionLFRatio = 0.11f;
    for (uint32_t level : {2u, 3u}) {
        SCOPED_TRACE(level);
        FakeDsScript script;
        script.supported = level == 2 ? Eax2() : Eax3();
        script.mode3d = 0;
        script.hardwareVoices = 1000;
        FakeDsState* st = Start(script);
        SndDevBuffer* plain = Make(SND_FLAG_3D);         // software 3-D
        SndDevBuffer* stream2d = Make(SND_FLAG_STREAMING);  // hardware 2-D
        SndDevBuffer* stream3d = Make(SND_FLAG_STREAMING | SND_FLAG_3D);
        ASSERT_TRUE(plain && stream2d && stream3d);
        // stream3d was made last, so its record is the newest; creating another buffer before this
        // line would pick the wrong one.
        FakeDsBuffer* rec3d = st->buffers.back();
        EXPECT_EQ(rec3d->flags, 0x18080u | 0x04u | 0x20010u);
        EXPECT_TRUE(IsEqualGUID(rec3d->algorithm, DS_ALG_DEFAULT_QUALITY));
        // The two streaming buffers count as hardware, the plain one does not.
        EXPECT_EQ(device->GetHardwareBufferCount(), 2u);
        for (SndDevBuffer* b : {plain, stream2d, stream3d})
            device->SetBufferEnvironment(b, &e);
        // Also covers the primary and the probe buffer: a buffer environment may land on stream3d
        // alone.
        for (FakeDsBuffer* rec : st->buffers) {
            if (rec != rec3d) {
                EXPECT_TRUE(rec->properties.empty()) << rec->id;
            }
        }
        ASSERT_EQ(rec3d->properties.size(), 1u);
        const vhtest::FakeDsProperty& p = rec3d->properties[0];
        EXPECT_EQ(p.id, 1u);
        if (level == 2) {
            EXPECT_TRUE(IsEqualGUID(p.set, DS_EAX20_BUFFER));
            const DsEax2Buffer r = Record<DsEax2Buffer>(p);
            EXPECT_EQ(r.lDirect, -100);
            EXPECT_EQ(r.lDirectHF, -200);
            EXPECT_EQ(r.lRoom, -300);
            EXPECT_EQ(r.lRoomHF, -400);
            EXPECT_EQ(r.flRoomRolloffFactor, 0.5f);
            EXPECT_EQ(r.lObstruction, -600);
            EXPECT_EQ(r.flObstructionLFRatio, 0.7f);
            EXPECT_EQ(r.lOcclusion, -800);
            EXPECT_EQ(r.flOcclusionLFRatio, 0.9f);
            EXPECT_EQ(r.flOcclusionRoomRatio, 0.5f);
            EXPECT_EQ(r.lOutsideVolumeHF, 0);
            EXPECT_EQ(r.flAirAbsorptionFactor, 0.0f);
            EXPECT_EQ(r.dwFlags, 7u);
        } else {
            EXPECT_TRUE(IsEqualGUID(p.set, DS_EAX30_BUFFER));
            const DsEax3Buffer r = Record<DsEax3Buffer>(p);
            EXPECT_EQ(r.lDirect, -100);
            EXPECT_EQ(r.lDirectHF, -200);
            EXPECT_EQ(r.lRoom, -300);
            EXPECT_EQ(r.lRoomHF, -400);
            EXPECT_EQ(r.lObstruction, -600);
            EXPECT_EQ(r.flObstructionLFRatio, 0.7f);
            EXPECT_EQ(r.lOcclusion, -800);
            EXPECT_EQ(r.flOcclusionLFRatio, 0.9f);
            EXPECT_EQ(r.flOcclusionRoomRatio, 1.5f);
            EXPECT_EQ(r.flOcclusionDirectRatio, 1.0f);
            EXPECT_EQ(r.lExclusion, -1000);
            EXPECT_EQ(r.flExclusionLFRatio, 0.11f);
            EXPECT_EQ(r.lOutsideVolumeHF, 0);
            EXPECT_EQ(r.flDopplerFactor, 1.0f);
            EXPECT_EQ(r.flRolloffFactor, 0.0f);
            // Level 3 does not pass on the 0.5 set in roomRolloffFactor, whereas the level 2
            // record carries it.
            EXPECT_EQ(r.flRoomRolloffFactor, 0.0f);
            EXPECT_EQ(r.flAirAbsorptionFactor, 0.0f);
            EXPECT_EQ(r.ulFlags, 7u);
        }
        for (SndDevBuffer* b : {plain, stream2d, stream3d})
            device->ReleaseBuffer(b);
        EXPECT_EQ(device->GetHardwareBufferCount(), 0u);
        device->Shutdown();
    }
}

TEST_F(DsDevTest, ARefusedPropertySetTurnsEaxOffUntilTheNextInit) {
    FakeDsScript script;
    script.supported = Eax3();
    script.setProperty = E_FAIL;
    script.mode3d = 0;
    script.hardwareVoices = 1000;
    FakeDsState* st = Start(script);
    const SndEnvironment env = TestEnvironment();
    device->SetEnvironment(&env);
    EXPECT_EQ(IDsDevAppliedEaxLevel(), 0u);
    // The detected level is kept for reporting; only the applied level, which decides whether
    // anything is written, falls to 0.
    EXPECT_EQ(device->GetEaxLevel(), 3u);
    EXPECT_EQ(st->WithFlags(0x14).at(0)->refs, 0);  // probe and property set released
    device->SetEnvironment(&env);
    SndDevBuffer* b = Make(SND_FLAG_STREAMING | SND_FLAG_3D);
    SndBufferEnvironment be = {};
    device->SetBufferEnvironment(b, &be);
    EXPECT_TRUE(st->buffers.back()->properties.empty());
    // The one entry is the refused write from the first SetEnvironment, so the second call did not
    // reach the driver. The streaming 3-D buffer above would have received a record had EAX still
    // been on.
    EXPECT_EQ(st->WithFlags(0x14).at(0)->properties.size(), 1u);
    device->ReleaseBuffer(b);
    device->Shutdown();
    st->script.setProperty = S_OK;
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(IDsDevAppliedEaxLevel(), 3u);
}

TEST_F(DsDevTest, ALostBufferIsRestoredAndLockedOnceMore) {
    FakeDsScript script;
    FakeDsState* st = Start(script);
    SndDevBuffer* b = Make(0, 32);
    FakeDsBuffer* rec = st->buffers.back();
    // Filling the new buffer may already have locked it, so the count is taken as a base instead
    // of assuming 0.
    const uint32_t locks = rec->locks;
    void* p1 = nullptr;
    uint32_t n1 = 0;
    st->script.lostLocks = 1;
    EXPECT_TRUE(device->LockBuffer(b, 8, 16, &p1, &n1, nullptr, nullptr));
    EXPECT_EQ(rec->restores, 1u);
    // One lost lock costs a failed attempt, a restore and a second attempt. With two losses the
    // second attempt fails too and LockBuffer gives up after a single restore, which brings the
    // total to 2.
    EXPECT_EQ(rec->locks, locks + 2);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(p1, rec->pcm.data() + 8);
    st->script.lostLocks = 2;
    EXPECT_FALSE(device->LockBuffer(b, 0, 16, &p1, &n1, nullptr, nullptr));
    EXPECT_EQ(rec->restores, 2u);
    device->ReleaseBuffer(b);
}

TEST_F(DsDevTest, NoDriverSetsTheFailureFlag) {
    const char* const steps[] = {"create", "duplicate", "play", "status"};
    // Each step gets a freshly started device, and the error is scripted only after Init and the
    // first buffer have succeeded, so the flag can come from that step alone.
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        FakeDsScript script;
        FakeDsState* st = Start(script);
        SndDevBuffer* b = Make(0);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(device->IsFailed());
        const std::string s = step;
        if (s == "create") {
            st->script.secondaryCreate = DS_ERR_NODRIVER;
            EXPECT_EQ(Make(0), nullptr);
        } else if (s == "duplicate") {
            st->script.duplicate = DS_ERR_NODRIVER;
            EXPECT_EQ(device->DuplicateBuffer(b), nullptr);
        } else if (s == "play") {
            st->script.play = DS_ERR_NODRIVER;
            SndPlayParams params = {};
            device->PlayBuffer(&params, &MONO_22K, b);
        } else {
            st->script.status = DS_ERR_NODRIVER;
            EXPECT_FALSE(device->IsPlaying(b));
        }
        EXPECT_TRUE(device->IsFailed());
        device->ClearFailed();
        EXPECT_FALSE(device->IsFailed());
        device->ReleaseBuffer(b);
        device->Shutdown();
    }
}

TEST_F(DsDevTest, TheSecondCommitExceptionFailsTheDevice) {
    vhtest::LogCapture log;
    FakeDsScript script;
    script.commitExceptions = 2;
    FakeDsState* st = Start(script);
    const float pos[3] = {1, 2, 3}, front[3] = {0, 1, 0};
    // The first exception is logged and forgiven; the second, from the same call, marks the device
    // failed and logs a different message. Two commits show that the device did try again after
    // the first.
    device->UpdateListener(pos, front);
    EXPECT_FALSE(device->IsFailed());
    EXPECT_EQ(log.Count(LOG_WARNING, L"DirectSound initialization exception caught"), 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"DsDevice::UpdateListener(): Unhandled exception"), 0u);
    device->UpdateListener(pos, front);
    EXPECT_TRUE(device->IsFailed());
    EXPECT_EQ(log.Count(LOG_WARNING,
                        L"DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings()."),
              1u);
    EXPECT_EQ(st->commits, 2u);
}

TEST_F(DsDevTest, AnExceptionInInitFailsIt) {
    vhtest::LogCapture log;
    FakeDsScript script;
    script.initException = true;
    Start(script, false);
    EXPECT_EQ(log.Count(LOG_WARNING, L"DirectSound initialization exception caught"), 1u);
    EXPECT_FALSE(IDsDevHasListener());
}

TEST_F(DsDevTest, InitFailsWithoutDirectSoundOrWindow) {
    FakeDsScript script;
    script.create = DSERR_NODRIVER;
    Start(script, false);
    // DirectSound works again here, so the null window is the only reason left for Init to fail.
    vhtest::FakeDsInstall(FakeDsScript());
    SndSetWindow(nullptr);
    EXPECT_FALSE(device->Init());
}

TEST_F(DsDevTest, PanAndVolumeLimits) {
    FakeDsState* st = Start(FakeDsScript());
    SndDevBuffer* b = Make(SND_FLAG_PAN);
    FakeDsBuffer* rec = st->buffers.back();
    const struct {
        // Pan is scaled by 10000: 0.25 gives 2500, and -0.33333 gives -3333 with the fraction
        // dropped.
        float pan;
        LONG expected;
    } pans[] = {{-1.0f, -10000}, {1.0f, 10000}, {0.0f, 0}, {0.25f, 2500}, {-0.33333f, -3333}};
    for (const auto& c : pans) {
        device->SetPan(b, c.pan);
        EXPECT_EQ(rec->pan, c.expected) << c.pan;
    }
    const struct {
        int32_t volume;
        LONG expected;
    } volumes[] = {{-20000, -10000}, {-10000, -10000}, {-600, -600}, {0, 0}};
    for (const auto& c : volumes) {
        device->SetVolume(b, c.volume);
        EXPECT_EQ(rec->volume, c.expected) << c.volume;
    }
    SndPlayParams params = {};
    params.flags = SND_FLAG_PAN;
    params.pan = -1.0f;
    params.finalVolume = -20000;
    device->PlayBuffer(&params, &MONO_22K, b);
    EXPECT_EQ(rec->pan, -10000);
    EXPECT_EQ(rec->volume, -10000);
    EXPECT_EQ(rec->playFlags, 0u);
    device->ReleaseBuffer(b);
}

TEST_F(DsDevTest, SpeakerKindsAndForcedStereo) {
    const struct {
        DWORD config;
        uint32_t kind;
    } cases[] = {{DSSPEAKER_QUAD, 1}, {DSSPEAKER_SURROUND, 2}, {DSSPEAKER_5POINT1, 3},
                 {DSSPEAKER_7POINT1, 4}, {DSSPEAKER_STEREO, 0}, {DSSPEAKER_HEADPHONE, 0}};
    for (const auto& c : cases) {
        FakeDsScript script;
        script.speakerConfig = c.config;
        Start(script);
        EXPECT_EQ(device->GetSpeakerKind(), c.kind) << c.config;
        device->Shutdown();
    }
    // Set before Start, since the request goes out during Init. The 4 in the recorded call is
    // DSSPEAKER_STEREO.
    device->SetForceStereo(true);
    FakeDsState* st = Start(FakeDsScript());
    EXPECT_NE(std::find(st->calls.begin(), st->calls.end(), "SetSpeakerConfig(4)"), st->calls.end());
}

}  // namespace
