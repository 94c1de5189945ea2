#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/random.h"
#include "engine/sound/sndtestenv.h"

namespace {

using sndtest::SoundEnv;

constexpr uint32_t FX = SND_TYPE_EFFECT;
const float NEAR_POINT[3] = {100, 0, 0};
const float MID_POINT[3] = {500, 0, 0};
const float FAR_POINT[3] = {5000, 0, 0};

class SndVoiceTest : public SoundEnv {
public:
    // Min, max and current limit of a category at once.
    static void SetLimit(const char* name, int32_t limit) {
        SndCategory* category = SndCategoryGet(SndNameKey(name));
        category->minSounds = category->maxSounds = category->limit = limit;
    }
    static void CloseAll(std::vector<HSound>* sounds) {
        for (HSound sound : *sounds)
            HandleClose(sound);
        sounds->clear();
    }
    bool Released(uint32_t id) const { return dev.GetById(id).refs == 0; }
};

struct Scenario {
    const char* name;
    std::function<void(SndVoiceTest*)> run;
};

TEST_F(SndVoiceTest, Scenarios) {
    const Scenario scenarios[] = {
        {"256 loops refuse a new effect",
         [](SndVoiceTest* t) {
             SetLimit("default", 400);
             std::vector<HSound> loops;
             for (int i = 0; i < 256; ++i)
                 loops.push_back(Play(L"wind", FX | SND_FLAG_LOOPING));
             for (HSound loop : loops)
                 ASSERT_TRUE(SndIsPlaying(loop));
             EXPECT_EQ(ISndVoiceQueueCount(), 256u);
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
             for (int i = 0; i < 255; ++i)
                 loops.push_back(Play(L"wind", FX | SND_FLAG_LOOPING));
             HSound background = Play(L"wind", 0, nullptr, "ambient");
             ASSERT_TRUE(SndIsPlaying(background));
             EXPECT_EQ(SndPriorityClass(Instance(background)->m_info.flags), 0u);
             const uint32_t backgroundBuffer = t->BufferId(background);
             EXPECT_EQ(ISndVoiceQueueCount(), 256u);
             HSound effect = Play(L"step", FX);
             EXPECT_TRUE(SndIsPlaying(effect));
             EXPECT_FALSE(SndIsPlaying(background));
             EXPECT_TRUE(t->Released(backgroundBuffer));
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
             EXPECT_EQ(SndCategoryGet(SndNameKey("single"))->GetNumPlaying(), 1);
             HandleClose(first);
             HandleClose(second);
         }},
        {"a 3-D one-shot out of range is refused",
         [](SndVoiceTest* t) {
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
             HSound far = Play(L"wind", FX | SND_FLAG_LOOPING, MID_POINT, "single");
             HSound near = Play(L"wind", FX | SND_FLAG_LOOPING, NEAR_POINT, "single");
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
             t->Frame(100);
             EXPECT_GT(t->dev.GetById(first).position, 0u);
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
             EXPECT_EQ(t->dev.GetById(second).duplicateOf, t->dev.GetById(first).duplicateOf);
             EXPECT_TRUE(t->dev.GetById(second).playing);
             EXPECT_EQ(t->dev.GetById(second).position, 0u);  // from the beginning
             HandleClose(walker);
         }},
        {"back in range it stays lost while its category is full",
         [](SndVoiceTest* t) {
             HSound occupant = Play(L"wind", FX | SND_FLAG_LOOPING, NEAR_POINT, "single");
             HSound walker =
                 Play(L"wind", FX | SND_FLAG_LOOPING | SND_FLAG_MOVABLE, MID_POINT, "single");
             t->Frame(100);
             EXPECT_FALSE(Instance(occupant)->IsLost());
             EXPECT_TRUE(Instance(walker)->IsLost());
             SndSetPosition(walker, FAR_POINT);
             t->Frame(100);
             SndSetPosition(walker, MID_POINT);
             t->Frame(100);
             EXPECT_TRUE(Instance(walker)->IsLost());
             EXPECT_EQ(t->BufferId(walker), 0u);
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
             EXPECT_EQ(ISndStandInFadeCount(), 0u);
             HSound faded = Play(L"wind", FX | SND_FLAG_LOOPING);
             CSoundImp* instance = Instance(faded);
             SndDevBuffer* buffer = instance->m_buffer;
             const int32_t volume = instance->GetFinalVolume();
             SndStop(faded, 300);
             EXPECT_FALSE(SndIsPlaying(faded));
             ASSERT_EQ(ISndStandInFadeCount(), 1u);
             EXPECT_EQ(ISndStandInFade(0).buffer, buffer);
             EXPECT_EQ(ISndStandInFade(0).fadeMs, 300u);
             EXPECT_EQ(ISndStandInFade(0).finalVolume, volume);
             HandleClose(now);
             HandleClose(faded);
         }},
        {"closing a one-shot's handle lets it finish, a loop's stops it",
         [](SndVoiceTest* t) {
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
        EXPECT_EQ(ISndSoundFirst(), nullptr);
        EXPECT_EQ(dev.LiveBuffers(), ISndStandInCachedBuffers());
    }
}

}  // namespace
