/*
 * Exercises how the sound system hands out its limited voices and device buffers: refusals, lost
 * loops, stops, fades and envelopes, then long random runs. The tests make plain sound calls
 * through the SoundEnv fixture, whose device records what it is told and whose clock moves on only
 * in Frame, so a result is read right after a call or, where the update decides, after a Frame.
 * Each case or seed begins with Restart, which rebuilds the system and empties the record, so
 * device calls count from zero. Handles are closed before the next Restart, and the buffers still
 * alive must then be explained by the cache and the fades.
 */
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/random.h"
#include "engine/sound/sndtestenv.h"
#include "engine/sound/sndthread.h"

namespace {

using sndtest::SoundEnv;

constexpr uint32_t FX = SND_TYPE_EFFECT;
// SoundEnv's rolloff makes sounds audible within 1000 units and its listener starts at the origin,
// so the points at 100 and 500 are in range and the one at 5000 is not.
const float NEAR_POINT[3] = {100, 0, 0};
const float MID_POINT[3] = {500, 0, 0};
const float FAR_POINT[3] = {5000, 0, 0};

// The helpers that need no device are static, so that the scenario lambdas, which capture nothing,
// can call them without an object. Released reads the device and has to go through the fixture
// pointer.
class SndVoiceTest : public SoundEnv {
public:
    // Min, max and current limit of a category at once.
    static void SetLimit(const char* name, int32_t limit) {
        // The lookup's result is used unchecked, so the name has to be a category that Start
        // loaded. Restart loads the categories again, so a limit belongs after it.
        SndCategory* category = SndCategoryGet(SndNameKey(name));
        category->minSounds = category->maxSounds = category->limit = limit;
    }
    static void CloseAll(std::vector<HSound>* sounds) {
        for (HSound sound : *sounds)
            HandleClose(sound);
        // Emptying the list keeps a closed handle from being used again.
        sounds->clear();
    }
    // Asks by the device's number, not through the sound: BufferId gives 0 once the instance has
    // no buffer, so callers must take the number while the sound still holds it.
    bool Released(uint32_t id) const { return dev.GetById(id).refs == 0; }
};

// One row of the table: the name goes into the failure trace, and run gets the fixture to reach
// the device and Frame.
struct Scenario {
    const char* name;
    std::function<void(SndVoiceTest*)> run;
};

TEST_F(SndVoiceTest, Scenarios) {
    const Scenario scenarios[] = {
        {"256 loops refuse a new effect",
         [](SndVoiceTest* t) {
             // 400 lies above the 256 voices of the queue, so it is the full queue that refuses
             // the effect and not the category.
             SetLimit("default", 400);
             std::vector<HSound> loops;
             for (int i = 0; i < 256; ++i)
                 loops.push_back(Play(L"wind", FX | SND_FLAG_LOOPING));
             for (HSound loop : loops)
                 ASSERT_TRUE(SndIsPlaying(loop));
             EXPECT_EQ(ISndVoiceQueueCount(), 256u);
             // Taken after the loops have their buffers. An unchanged count later proves that the
             // refusal came before any buffer was duplicated for the effect.
             const unsigned duplicates = t->dev.Count("DuplicateBuffer");
             HSound effect = Play(L"step", FX);
             EXPECT_FALSE(SndIsPlaying(effect));
             EXPECT_EQ(ISndVoiceQueueCount(), 256u);
             EXPECT_EQ(t->dev.Count("DuplicateBuffer"), duplicates);
             HandleClose(effect);
             CloseAll(&loops);
         }},
        {"a head of class 0 is deleted for a new effect",
         [](SndVoiceTest* t) {
             SetLimit("default", 400);
             SetLimit("ambient", 4);  // type 0: class 0
             std::vector<HSound> loops;
             // 255 loops leave one voice for the background sound, which brings the queue to
             // exactly 256. The next play can then only get in if something else goes out.
             for (int i = 0; i < 255; ++i)
                 loops.push_back(Play(L"wind", FX | SND_FLAG_LOOPING));
             HSound background = Play(L"wind", 0, nullptr, "ambient");
             ASSERT_TRUE(SndIsPlaying(background));
             EXPECT_EQ(SndPriorityClass(Instance(background)->m_info.flags), 0u);
             // Must be read before the effect starts, because the background sound loses its
             // buffer to that play.
             const uint32_t backgroundBuffer = t->BufferId(background);
             EXPECT_EQ(ISndVoiceQueueCount(), 256u);
             HSound effect = Play(L"step", FX);
             EXPECT_TRUE(SndIsPlaying(effect));
             EXPECT_FALSE(SndIsPlaying(background));
             EXPECT_TRUE(t->Released(backgroundBuffer));
             // One out and one in: the count stays at 256.
             EXPECT_EQ(ISndVoiceQueueCount(), 256u);
             HandleClose(effect);
             HandleClose(background);
             CloseAll(&loops);
         }},
        {"a full category refuses",
         [](SndVoiceTest*) {
             HSound first = Play(L"step", FX, nullptr, "single");
             HSound second = Play(L"click", FX, nullptr, "single");
             EXPECT_TRUE(SndIsPlaying(first));
             EXPECT_FALSE(SndIsPlaying(second));
             // The refused second play must not be left in the count, or the category would stay
             // full after the first sound ends.
             EXPECT_EQ(SndCategoryGet(SndNameKey("single"))->GetNumPlaying(), 1);
             HandleClose(first);
             HandleClose(second);
         }},
        {"a 3-D one-shot out of range is refused",
         [](SndVoiceTest* t) {
             // 5000 units against a range of 1000. A one-shot is refused right in the play,
             // without waiting for a frame, and no buffer is duplicated for it.
             HSound far = Play(L"step", FX, FAR_POINT);
             EXPECT_FALSE(SndIsPlaying(far));
             EXPECT_EQ(t->dev.Count("DuplicateBuffer"), 0u);
             HSound near = Play(L"step", FX, MID_POINT);
             EXPECT_TRUE(SndIsPlaying(near));
             const auto played = t->dev.Get(Instance(near)->m_buffer);
             EXPECT_EQ(played.params.flags & SND_FLAG_3D, SND_FLAG_3D);
             HandleClose(far);
             HandleClose(near);
         }},
        {"a stereo file asked as 3-D plays 2-D",
         [](SndVoiceTest* t) {
             // The far point is chosen on purpose: handled as 3-D, this one-shot would be refused
             // like the step in the case before. That it plays shows that the position is ignored.
             HSound bell = Play(L"bell", FX | SND_FLAG_MOVABLE, FAR_POINT);
             ASSERT_TRUE(SndIsPlaying(bell));
             const auto played = t->dev.Get(Instance(bell)->m_buffer);
             EXPECT_TRUE(played.played);
             EXPECT_EQ(played.params.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE), 0u);
             EXPECT_EQ(t->dev.Count("SetBufferEnvironment"), 0u);
             HandleClose(bell);
         }},
        {"two loops of a limit-1 category: the nearer plays, the other is lost",
         [](SndVoiceTest* t) {
             // The farther loop is started first, so that the order of the plays cannot bring
             // about the expected result; only the distance, 500 against 100, can.
             HSound far = Play(L"wind", FX | SND_FLAG_LOOPING, MID_POINT, "single");
             HSound near = Play(L"wind", FX | SND_FLAG_LOOPING, NEAR_POINT, "single");
             // Loops with a position begin as lost and hold no buffer. The update in the next
             // Frame picks which of them get a voice, hence no PlayBuffer yet.
             EXPECT_TRUE(Instance(far)->IsLost());
             EXPECT_TRUE(Instance(near)->IsLost());
             EXPECT_EQ(t->dev.Count("PlayBuffer"), 0u);
             t->Frame(100);
             EXPECT_FALSE(Instance(near)->IsLost());
             EXPECT_NE(t->BufferId(near), 0u);
             EXPECT_TRUE(Instance(far)->IsLost());
             EXPECT_EQ(t->BufferId(far), 0u);
             EXPECT_TRUE(SndIsPlaying(far));  // lost, not ended
             EXPECT_EQ(t->dev.Count("PlayBuffer"), 1u);
             HandleClose(far);
             HandleClose(near);
         }},
        {"a 3-D loop walking out of range is lost; back in range it starts again",
         [](SndVoiceTest* t) {
             HSound walker =
                 Play(L"wind", FX | SND_FLAG_LOOPING | SND_FLAG_MOVABLE, NEAR_POINT, "footstp");
             t->Frame(100);
             const uint32_t first = t->BufferId(walker);
             ASSERT_NE(first, 0u);
             // Frame advances the device before the update. The first Frame therefore starts the
             // buffer at position 0, and only a second one moves it on.
             t->Frame(100);
             EXPECT_GT(t->dev.GetById(first).position, 0u);
             // Moves below the threshold (24 units at quality 2) stay unsent.
             t->dev.ClearCalls();
             // The distance counts from the last position sent, not the last one set: 110 is 10
             // units from 100 and stays unsent, while 130 is 30 units from 100 and goes out,
             // although it is only 20 from the nudge.
             const float nudge[3] = {110, 0, 0}, step[3] = {130, 0, 0};
             EXPECT_TRUE(SndSetPosition(walker, nudge));
             EXPECT_EQ(t->dev.Count("SetPosition"), 0u);
             EXPECT_TRUE(SndSetPosition(walker, step));
             // Has to hold before the record is indexed below. Since the record was cleared above,
             // entry 0 is this very call.
             ASSERT_EQ(t->dev.Count("SetPosition"), 1u);
             EXPECT_EQ(t->dev.Calls()[0].args, "130, 0, 0");
             EXPECT_EQ(t->dev.Calls()[0].buffer, first);
             // Setting the position only stores the new place as far as the voice goes; the sound
             // becomes lost in the update of the Frame that follows.
             EXPECT_TRUE(SndSetPosition(walker, FAR_POINT));
             t->Frame(100);
             EXPECT_TRUE(Instance(walker)->IsLost());
             EXPECT_TRUE(t->Released(first));
             EXPECT_EQ(ISndVoiceQueueCount(), 0u);
             EXPECT_TRUE(SndSetPosition(walker, NEAR_POINT));
             t->Frame(100);
             const uint32_t second = t->BufferId(walker);
             ASSERT_NE(second, 0u);
             EXPECT_NE(second, first);
             // The second buffer is a new one, but a duplicate of the same source as the first, so
             // the samples were not loaded into another source buffer.
             EXPECT_EQ(t->dev.GetById(second).duplicateOf, t->dev.GetById(first).duplicateOf);
             EXPECT_TRUE(t->dev.GetById(second).playing);
             EXPECT_EQ(t->dev.GetById(second).position, 0u);  // from the beginning
             HandleClose(walker);
         }},
        {"back in range it stays lost while its category is full",
         [](SndVoiceTest* t) {
             // The occupant at 100 units beats the walker at 500 for the single voice of this
             // category.
             HSound occupant = Play(L"wind", FX | SND_FLAG_LOOPING, NEAR_POINT, "single");
             HSound walker =
                 Play(L"wind", FX | SND_FLAG_LOOPING | SND_FLAG_MOVABLE, MID_POINT, "single");
             t->Frame(100);
             EXPECT_FALSE(Instance(occupant)->IsLost());
             EXPECT_TRUE(Instance(walker)->IsLost());
             // Out of range and back again, with a Frame at each stop so that the update sees both
             // places. Being audible again is not enough while the occupant holds the voice.
             SndSetPosition(walker, FAR_POINT);
             t->Frame(100);
             SndSetPosition(walker, MID_POINT);
             t->Frame(100);
             EXPECT_TRUE(Instance(walker)->IsLost());
             EXPECT_EQ(t->BufferId(walker), 0u);
             // Closing the loop's handle stops it and frees the place, which the next update gives
             // to the walker.
             HandleClose(occupant);
             t->Frame(100);
             EXPECT_FALSE(Instance(walker)->IsLost());
             EXPECT_NE(t->BufferId(walker), 0u);
             HandleClose(walker);
         }},
        {"SndStop with 0 silences at once, with 300 ms queues the fade",
         [](SndVoiceTest* t) {
             HSound now = Play(L"wind", FX | SND_FLAG_LOOPING);
             const uint32_t nowBuffer = t->BufferId(now);
             SndStop(now, 0);
             EXPECT_FALSE(SndIsPlaying(now));
             EXPECT_TRUE(t->Released(nowBuffer));
             EXPECT_EQ(ISndDecodeFadeCount(), 0u);
             HSound faded = Play(L"wind", FX | SND_FLAG_LOOPING);
             CSoundImp* instance = Instance(faded);
             SndDevBuffer* buffer = instance->m_buffer;
             // Buffer and volume are noted before the stop, because the sound gives its buffer
             // over to the fade and could not be asked afterwards.
             const int32_t volume = instance->GetFinalVolume();
             SndStop(faded, 300);
             EXPECT_FALSE(SndIsPlaying(faded));
             // The start hook in SoundEnv reports success without running a decode thread, so the
             // fade stays queued and can be looked at. The count must be checked before entry 0 is
             // read.
             ASSERT_EQ(ISndDecodeFadeCount(), 1u);
             EXPECT_EQ(ISndDecodeFade(0).buffer, buffer);
             EXPECT_EQ(ISndDecodeFade(0).fadeMs, 300u);
             EXPECT_EQ(ISndDecodeFade(0).finalVolume, volume);
             HandleClose(now);
             HandleClose(faded);
         }},
        {"closing a one-shot's handle lets it finish, a loop's stops it",
         [](SndVoiceTest* t) {
             // The handle is closed at once, yet the 250 ms sound is still playing at 200 ms and
             // is gone at 300 ms, when the update finds it finished.
             HSound shot = Play(L"step", FX);  // 250 ms
             const uint32_t shotBuffer = t->BufferId(shot);
             HandleClose(shot);
             EXPECT_FALSE(t->Released(shotBuffer));
             EXPECT_EQ(ISndVoiceQueueCount(), 1u);
             t->Frame(200);
             EXPECT_TRUE(t->dev.GetById(shotBuffer).playing);
             EXPECT_FALSE(t->Released(shotBuffer));
             t->Frame(100);
             EXPECT_TRUE(t->Released(shotBuffer));
             EXPECT_EQ(ISndVoiceQueueCount(), 0u);
             HSound loop = Play(L"wind", FX | SND_FLAG_LOOPING);
             const uint32_t loopBuffer = t->BufferId(loop);
             HandleClose(loop);
             EXPECT_TRUE(t->Released(loopBuffer));
             EXPECT_EQ(ISndVoiceQueueCount(), 0u);
         }},
        {"a timed sound ends after its duration",
         [](SndVoiceTest* t) {
             // 600 ms is longer than the 250 ms sample, so the sound has to repeat and be ended by
             // the clock. 300 + 299 = 599 ms still plays; the one further millisecond ends it.
             HSound timed = Play(L"step", FX | SND_FLAG_TIMED, nullptr, nullptr, 600);
             const uint32_t buffer = t->BufferId(timed);
             EXPECT_TRUE(t->dev.GetById(buffer).looping);  // the device loops it
             t->Frame(300);
             t->Frame(299);
             EXPECT_TRUE(SndIsPlaying(timed));
             t->Frame(1);
             EXPECT_FALSE(SndIsPlaying(timed));
             EXPECT_TRUE(t->Released(buffer));
             HandleClose(timed);
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Restart();
        scenario.run(this);
        // With every handle closed, the one-shots still playing end.
        Frame(1000);
        Frame(1000);
        // Anything still listed here was kept alive by the scenario itself, for instance through a
        // handle it did not close.
        EXPECT_EQ(ISndSoundFirst(), nullptr);
        // A fade holds its buffer until the decode thread (not running
        // here) ends it.
        EXPECT_EQ(dev.LiveBuffers(), ISndCacheCachedBuffers() + ISndDecodeFadeCount());
    }
}

// ---------------------------------------------------------------------------
// Envelopes.

struct EnvelopeCase {
    const char* name;
    uint32_t flags;                                   // envelope and play flags
    // Key times count from the start of the play, not from the key before. A list stays empty when
    // the case does not use that envelope.
    std::vector<std::pair<int32_t, uint32_t>> volume;  // (millibels, ms)
    std::vector<std::pair<float, uint32_t>> pitch;     // (factor, ms)
    std::vector<std::pair<float, uint32_t>> pan;       // (-1 left .. 1 right, ms)
    int32_t playedVolumeOffset;                        // in the PlayBuffer's final volume
    // The times add up: {100, 300, 200, 100} looks at the envelope at 100, 400, 600 and 700 ms.
    std::vector<uint32_t> frames;                      // ms per frame
    // The device calls after the play, "op args" in order.
    std::vector<std::string> calls;
    bool envelopeLeft;                                 // left the envelope list at the end
};

TEST_F(SndVoiceTest, Envelopes) {
    // The effect type's offset: volume 0.8 and a ramp at full scale.
    const int32_t type = SndGetTypeOffset(SND_TYPE_EFFECT);
    // 0.8 in millibels is 2000 * log10(0.8) = -193.8, cut to -193. The expected SetVolume values
    // build on this number, so a wrong one stops the test here.
    ASSERT_EQ(type, -193);
    auto volume = [type](int32_t offset) { return "SetVolume " + std::to_string(type + offset); };
    // Worked values: between -1000 at 500 ms and 0 at 1000 ms, 600 ms gives -1000 + 1000 * 100 /
    // 500 = -800. Truncation applies to the finished value, not to the change: rising from -1000
    // over 300 ms, 100 ms gives -666.7 and so -666, where a truncated change would give -667. For
    // pitch, 22050 samples per second times 1.75 at 150 ms is 38587.5, sent as 38587. With 16 ms
    // frames a 40 ms period first passes at 48 ms, then at 96 and 144.
    const EnvelopeCase cases[] = {
        {"a first key at 500 ms applies from time 0",
         SND_FLAG_VOLUME_ENV, {{-1000, 500}, {0, 1000}}, {}, {},
         -1000,
         {100, 300, 200, 100},
         {volume(-1000), volume(-1000), volume(-800), volume(-600)},
         false},
        {"integer envelopes truncate towards zero (down)",
         SND_FLAG_VOLUME_ENV, {{0, 0}, {-1000, 300}}, {}, {},
         0,
         {100, 100},
         {volume(-333), volume(-666)},
         false},
        {"integer envelopes truncate towards zero (up)",
         SND_FLAG_VOLUME_ENV, {{-1000, 0}, {0, 300}}, {}, {},
         -1000,
         {100, 100},
         {volume(-666), volume(-333)},
         false},
        {"the pitch envelope sends pitch x samples per second",
         SND_FLAG_PITCH | SND_FLAG_PITCH_ENV, {}, {{1.0f, 0}, {2.0f, 200}}, {},
         0,
         {100, 50, 100},
         {"SetFrequency 33075", "SetFrequency 38587", "SetFrequency 44100"},
         true},
        {"the pan envelope sends the pan",
         SND_FLAG_PAN | SND_FLAG_PAN_ENV, {}, {}, {{-1.0f, 0}, {1.0f, 200}},
         0,
         {100, 100},
         {"SetPan 0", "SetPan 1"},
         true},
        {"a step runs at most once per type-ramp period (40 ms)",
         SND_FLAG_VOLUME_ENV, {{0, 0}, {-4000, 4000}}, {}, {},
         0,
         {16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
         {volume(-48), volume(-96), volume(-144)},
         false},
        {"the last key clears its flag and the sound leaves the list",
         SND_FLAG_VOLUME_ENV, {{0, 0}, {-500, 200}}, {}, {},
         0,
         {100, 100, 100, 100},
         {volume(-250), volume(-500)},
         true},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        SndEnvelopes envelopes;
        for (const auto& key : c.volume)
            envelopes.volume.AddKey(key.first, key.second);
        for (const auto& key : c.pitch)
            envelopes.pitch.AddKey(key.first, key.second);
        for (const auto& key : c.pan)
            envelopes.pan.AddKey(key.first, key.second);
        // A loop is used so that the end of the sample cannot stop the sound while the envelope
        // runs.
        HSound sound = Play(L"wind", FX | SND_FLAG_LOOPING | c.flags, nullptr, nullptr, 0, &envelopes);
        CSoundImp* instance = Instance(sound);
        ASSERT_TRUE(instance && instance->m_buffer);
        const auto played = dev.Get(instance->m_buffer);
        // The play itself must carry the envelope's value at time 0, so that the sound does not
        // start at the wrong volume and jump at the first update.
        EXPECT_EQ(played.params.finalVolume, type + c.playedVolumeOffset);
        EXPECT_EQ(played.params.pitch, c.pitch.empty() ? 1.0f : c.pitch[0].first);
        EXPECT_EQ(played.params.pan, c.pan.empty() ? 0.0f : c.pan[0].first);
        // Drops the calls made by the play; from here the record holds what the frames cause.
        dev.ClearCalls();
        for (uint32_t ms : c.frames)
            Frame(ms);
        std::vector<std::string> calls;
        // Keeps the three operations an envelope can cause, in the order they came, so other calls
        // of the update do not disturb the comparison.
        for (const auto& call : dev.Calls())
            if (call.op == "SetVolume" || call.op == "SetFrequency" || call.op == "SetPan")
                calls.push_back(call.op + " " + call.args);
        EXPECT_EQ(calls, c.calls);
        // Flags and list membership must agree: a sound leaves the list just when its last
        // envelope flag is cleared.
        EXPECT_EQ((instance->m_info.flags &
                   (SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV)) == 0,
                  c.envelopeLeft);
        EXPECT_EQ(!instance->m_envelopeLink.IsLinked(), c.envelopeLeft);
        HandleClose(sound);
    }
}

// ---------------------------------------------------------------------------
// Random plays, stops, moves, listener moves and limit changes; after every
// step the counts agree: each category's playing count with its counted
// sounds, SndVoiceQueue with the sounds that are not lost, and the device's
// live buffers with the buffers the sounds and the cache entries hold.

void CheckInvariants(const vhtest::CRecordingSndDevice& dev, const std::string& step) {
    // A category without counted sounds has no entry; the lookup below then creates one with 0,
    // which is the count expected of it.
    std::map<const SndCategory*, int32_t> counted;
    std::set<const CSoundImp*> notLost;
    unsigned buffers = 0;
    for (CSoundImp* sound = ISndSoundFirst(); sound; sound = ISndSoundNext(sound)) {
        // The flag, not the playing state, says whether a sound takes a place in its category, so
        // a count raised or dropped without its flag shows up here.
        if (sound->m_info.flags & SND_FLAG_COUNTED)
            ++counted[sound->m_category];
        if (!sound->IsLost())
            notLost.insert(sound);
        buffers += sound->m_buffer != nullptr;
    }
    for (SndCategory* c = ISndCategoryFirst(); c; c = ISndCategoryNext(c))
        ASSERT_EQ(c->GetNumPlaying(), counted[c]) << step << ": category " << c->GetName();
    ASSERT_LE(ISndVoiceQueueCount(), SND_MAX_QUEUED) << step;
    // Compared as sets, because the order in the queue differs from that of the sound list.
    std::set<const CSoundImp*> queued;
    for (unsigned i = 0; i < ISndVoiceQueueCount(); ++i)
        queued.insert(ISndVoiceQueueAt(i));
    ASSERT_EQ(queued, notLost) << step;
    // A live buffer has one holder: a sound, a cache entry or a waiting fade. More live buffers
    // than holders means a leak, fewer means that one was released too early.
    ASSERT_EQ(dev.LiveBuffers(), buffers + ISndCacheCachedBuffers() + ISndDecodeFadeCount()) << step;
}

TEST_F(SndVoiceTest, RandomStepsKeepTheCountsRight) {
    // SoundEnv registers the first five; "gone" has no source, so plays that find no file are
    // mixed in.
    static const wchar_t* const files[] = {L"step", L"wind", L"click", L"bell", L"theme", L"gone"};
    // The null entry stands for a play without a category and must stay first, since the limit
    // changes below skip index 0.
    static const char* const categories[] = {nullptr, "footstp", "single", "ambient", "ui", "voice"};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        Restart();
        CRandom random;
        random.Seed(seed);
        // 0 .. n - 1.
        auto pick = [&random](uint32_t n) { return random.Range(0, n - 1); };
        // Room for a crowd now and then, so that the queue fills.
        SetLimit("default", 300);
        std::vector<HSound> handles;
        auto play = [&] {
            // The values 0 to 4 go in as the sound type, in the place where FX stands in the other
            // tests.
            uint32_t flags = pick(5);
            if (pick(3) == 0)
                flags |= SND_FLAG_LOOPING;
            if (pick(8) == 0)
                flags |= SND_FLAG_IMPORTANT;
            if (!(flags & SND_FLAG_LOOPING) && pick(10) == 0)
                flags |= SND_FLAG_TIMED;
            // Coordinates run from -1200 to 1199, so with a range of 1000 some plays start out of
            // earshot.
            const float point[3] = {(float)pick(2400) - 1200.0f, (float)pick(2400) - 1200.0f, 0};
            const bool is3d = pick(2) == 0;
            if (is3d)
                flags |= SND_FLAG_MOVABLE;
            const char* category = categories[pick(6)];
            const wchar_t* file = files[pick(6)];
            HSound sound = Play(file, flags, is3d ? point : nullptr, category, pick(1000));
            // One play in four gives up its handle at once, so loops stop right away and one-shots
            // run on without an owner. Handles of refused plays are kept too, so later steps also
            // meet sounds that have ended.
            if (pick(4) == 0)
                HandleClose(sound);
            else
                handles.push_back(sound);
        };
        // op is 0 to 99, so the bounds are percentages: 45 plays, 10 stops, 8 closes, 10 moves,
        // and so on. While there are no handles, an op from 45 to 72 falls through to the listener
        // move.
        auto step = [&](uint32_t op) {
            if (op < 45) {
                play();
            } else if (op < 55 && !handles.empty()) {
                // The handle stays in the list, so a later step may stop, move or close a sound
                // that was already stopped.
                SndStop(handles[pick((uint32_t)handles.size())], pick(2) ? 0 : 300);
            } else if (op < 63 && !handles.empty()) {
                const uint32_t i = pick((uint32_t)handles.size());
                HandleClose(handles[i]);
                // A closed handle must leave the list, or a later step would use it again.
                handles.erase(handles.begin() + i);
            } else if (op < 73 && !handles.empty()) {
                const float point[3] = {(float)pick(3000) - 1500.0f, (float)pick(3000) - 1500.0f, 0};
                SndSetPosition(handles[pick((uint32_t)handles.size())], point);
            } else if (op < 78) {
                // Only the fixture's field changes; the sound system learns of it in the next
                // Frame.
                listener[0] = (float)pick(1000) - 500.0f;
                listener[1] = (float)pick(1000) - 500.0f;
            } else if (op < 83) {
                SndCategory* category = SndCategoryGet(SndNameKey(categories[1 + pick(5)]));
                // The minimum is 0 to 3 and the maximum lies 0 to 11 above it, so the two never
                // cross. The current limit is not touched here.
                category->minSounds = (int32_t)pick(4);
                category->maxSounds = category->minSounds + (int32_t)pick(12);
            } else if (op < 85) {
                // Falling from 300 to 3 can leave far more sounds playing than the limit allows,
                // and the counts must agree even then.
                SetLimit("default", pick(2) ? 300 : 3);
            } else if (op < 88) {
                // A crowd of loops, 2-D and 3-D: the queue fills up.
                for (int i = 0; i < 40; ++i) {
                    const float point[3] = {(float)pick(800), (float)pick(800), 0};
                    handles.push_back(Play(L"wind", pick(5) | SND_FLAG_LOOPING | SND_FLAG_MOVABLE,
                                           pick(2) ? point : nullptr));
                }
            } else {
                // 0 to 119 ms; 0 runs an update without any time passing.
                Frame(pick(120));
            }
        };
        unsigned peak = 0;
        for (int index = 0; index < 2000; ++index) {
            // Drawn outside step so that the failure text can name the operation as well as the
            // index.
            const uint32_t op = pick(100);
            const std::string text = "step " + std::to_string(index) + " op " + std::to_string(op);
            // A failed check is caught so that it can be reported together with the step that led
            // to it; the invariants are tested after each single step, which points to the
            // operation that broke them.
            auto failure = vhtest::CatchAssertion([&] {
                step(op);
                CheckInvariants(dev, text);
            });
            if (failure)
                FAIL() << text << ": " << failure->expression << " at " << failure->path << ":"
                       << failure->line;
            if (HasFatalFailure())
                return;
            peak = std::max(peak, ISndVoiceQueueCount());
            dev.ClearCalls();  // the record is not read here; it would only grow
        }
        // The queue was full at some point, or the limit went untested.
        EXPECT_EQ(peak, SND_MAX_QUEUED);
        // Closed before the next seed's Restart resets the sound system under them.
        for (HSound sound : handles)
            HandleClose(sound);
    }
}

}  // namespace
