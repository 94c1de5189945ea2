// Sequences on skeletons made in memory: advancing (loop, hold, the loop
// start that the file puts past the end), cross-fades, explicit blends and
// their ramps, the seam of a seamless loop, ids and fallbacks, layered
// sequences; the key searches and interpolations; sound and spawn events,
// visibility, the cloth force; links below oneself.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlseq.h"
#include "engine/model/modelstandin.h"
#include "engine/sound/snd_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Texts of the calls that the sound hook reports. Tests empty it just before the step they
// measure, so that sounds from the set-up do not count.
std::vector<std::wstring> s_mdlseqSndCalls;
void MdlseqSndCall(const wchar_t* text) {
    s_mdlseqSndCalls.push_back(text);
}
const SndTestHooks s_mdlseqSndHooks = {nullptr, nullptr, nullptr, nullptr, MdlseqSndCall, nullptr, nullptr};
const float MDLSEQ_ORIGIN[3] = {0, 0, 0};

// Counts the recorded calls that begin with the play call's name; rfind with position 0 is a test
// for a prefix.
size_t Plays() {
    size_t n = 0;
    for (const std::wstring& c : s_mdlseqSndCalls)
        n += c.rfind(L"SndPlay3d(", 0) == 0;
    return n;
}

// The other fields stay zero, so the keys belong to the instance's own skeleton. With the default
// loop start of 0 the whole sequence loops, and one longer than 20000 units gets the seam.
ModelSequence Seq(uint32_t id, int32_t start, int32_t end, int32_t loopStart = 0) {
    ModelSequence s = {};
    s.id = id;
    s.start = start;
    s.end = end;
    s.loopStart = loopStart;
    return s;
}

class ModelSeqTest : public testing::Test {
protected:
    // The fallback table belongs to the process and may be set once, so it is dropped before and
    // after each test.
    void SetUp() override {
        SndSetTestHooks(&s_mdlseqSndHooks);
        s_mdlseqSndCalls.clear();
        ModelSequenceFallbackReset();
    }
    void TearDown() override {
        // The instances hold references to the skeletons, so the handles are closed before the
        // files are flushed. The hooks go last and still catch calls made while closing.
        for (HModel m : m_models)
            HandleClose(m);
        m_models.clear();
        ModelFileFlushAll();
        ModelSequenceFallbackReset();
        SndSetTestHooks(nullptr);
    }
    // A model (a placeholder: no file) on a skeleton of the sequences.
    ModelInstance* Make(const std::vector<ModelSequence>& seqs, uint32_t bones = 4) {
        HModel m = ModelCreate(L"nothing_here.mdl", MDLSEQ_ORIGIN, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        m_models.push_back(m);
        ModelInstance* inst = ModelInstanceFromHandle(m);
        // The model comes with a skeleton of its own, which is swapped for one built in memory.
        // The new one gets its reference first, then the old one is released.
        ModelSkeleton* skel = new ModelSkeleton(L"seq.mdl");
        skel->m_sequences = seqs;
        skel->m_seqCount = (uint32_t)seqs.size();
        // The arrays per bone must agree in length, with three pivot values for each bone.
        skel->m_boneFlags.assign(bones, 0);
        skel->m_pivots.assign(bones * 3, 0.0f);
        skel->m_tracks.resize(bones);
        ModelFileAddRef(skel);
        ModelFileRelease(inst->m_skel, true);
        inst->m_skel = skel;
        // Has to follow the swap, because the main state still belongs to the old skeleton's
        // table.
        ModelSequencesInit(inst);
        return inst;
    }
    // Handles are numbered in the order of the Make calls in the test.
    HModel Handle(size_t i) { return m_models[i]; }
    std::vector<HModel> m_models;
};

// Adds one event to sequence `seq`, at a time counted from the sequence's start. The record has 18
// bytes, with the time at offset 0 and the volume at offset 8; the rest stays zero. The sequence
// numbers are kept in a parallel array, one for each record.
void AddSound(ModelSkeleton* skel, uint32_t seq, int32_t time) {
    if (skel->m_soundFiles.empty())
        skel->m_soundFiles.push_back(L"step.wav");
    uint8_t r[18] = {};
    std::memcpy(r, &time, 4);
    const float volume = 1.0f;
    std::memcpy(r + 8, &volume, 4);
    skel->m_soundEventSeq.push_back(seq);
    skel->m_soundEvents.insert(skel->m_soundEvents.end(), r, r + 18);
}

TEST_F(ModelSeqTest, LoopWrapsToItsLoopStartAndFiresBothIntervals) {
    ModelInstance* inst = Make({Seq(0x10, 1000, 5000, 1000)});
    // Events (from the sequence's start): 2950 in [3900, 4000)... 3950 and
    // 1100 fire, 4000 (the end) and 1250 do not.
    for (int32_t t : {1100, 1250, 2950, 3950, 4000})
        AddSound(inst->m_skel, 0, t);
    // Time 4900 is offset 3900 from the start at 1000, which is the scale the sound events use.
    inst->m_seqState.time = 4900;
    s_mdlseqSndCalls.clear();
    EXPECT_EQ(ModelSeqStateAdvance(inst, &inst->m_seqState, 300), 1);
    EXPECT_EQ(inst->m_seqState.time, 2200) << "2000 + (5200 - 2000) mod 3000";
    EXPECT_EQ(Plays(), 2u) << "3950 of [3900, 4000) and 1100 of [1000, 1200)";
}

TEST_F(ModelSeqTest, HoldStaysOnTheEndThenStops) {
    ModelInstance* inst = Make({Seq(0x10, 1000, 5000)});
    inst->m_seqState = {MODEL_PLAY_HOLD, 4900, 0};
    // The step that arrives at the end still returns 1. The next one finds the time there already
    // and returns 0.
    EXPECT_EQ(ModelSeqStateAdvance(inst, &inst->m_seqState, 300), 1);
    EXPECT_EQ(inst->m_seqState.time, 5000);
    EXPECT_EQ(ModelSeqStateAdvance(inst, &inst->m_seqState, 300), 0);
    EXPECT_EQ(inst->m_seqState.time, 5000);
    // A frozen state does not move.
    inst->m_seqState = {MODEL_PLAY_FROZEN, 1500, 0};
    // Frozen returns 1 without moving, which is what keeps a frozen layer alive.
    EXPECT_EQ(ModelSeqStateAdvance(inst, &inst->m_seqState, 300), 1);
    EXPECT_EQ(inst->m_seqState.time, 1500);
}

TEST_F(ModelSeqTest, LoopStartAtOrPastTheEndLoopsTheWholeSequence) {
    // The loader resets such loop starts; a table built otherwise must not
    // divide by a length of zero or less either.
    for (int32_t loopStart : {4000, 9000, -7000}) {
        SCOPED_TRACE(loopStart);
        ModelInstance* inst = Make({Seq(0x10, 1000, 5000, loopStart)});
        inst->m_seqState.time = 4900;
        // A loop start of 4000 puts the restart on the end itself and 9000 lies beyond it. Both
        // count as 0, so 5200 wraps to 1000 + 4200 % 4000 = 1200.
        if (loopStart >= 4000) {
            EXPECT_EQ(ModelSeqStateAdvance(inst, &inst->m_seqState, 300), 1);
            EXPECT_EQ(inst->m_seqState.time, 1200);
        } else {
            // A negative loop start before the end is a valid, longer loop.
            EXPECT_EQ(ModelSeqStateAdvance(inst, &inst->m_seqState, 300), 1);
            // The loop now runs from 1000 - 7000 = -6000 to 5000, a length of 11000. Time 5200
            // becomes -6000 + 11200 % 11000 = -5800, which lies before the sequence's own start.
            EXPECT_GE(inst->m_seqState.time, -6000);
            EXPECT_LT(inst->m_seqState.time, 5000);
        }
    }
}

TEST_F(ModelSeqTest, NewSequenceFadesTheOldOneUnlessFlagTwo) {
    ModelInstance* inst = Make({Seq(0x10, 0, 100000), Seq(0x20, 200000, 300000)});
    // In the middle of a long sequence, away from both seam zones, so the weights below come from
    // the fade alone.
    inst->m_seqState.time = 50000;
    ModelInstancePlaySequenceId(inst, 0x20, 0);
    EXPECT_EQ(inst->m_seqState.seq, 1);
    EXPECT_EQ(inst->m_seqState.time, 200000);
    EXPECT_EQ(inst->m_blendSeqState.seq, 0);
    EXPECT_EQ(inst->m_blendTime, MODEL_SEQ_FADE_UNITS);
    // Weight of the old sequence: 1 - e / 20000.
    for (auto [dt, w] : {std::pair{5000, 0.75f}, {5000, 0.5f}, {9000, 0.05f}}) {
        // The steps add up to 5000, 10000 and 19000 units, giving 1 - 5000/20000 = 0.75, then 0.5
        // and 0.05.
        EXPECT_NEAR(ModelAdvanceSequences(inst, dt), w, 1e-6f);
    }
    // Elapsed reaches 20000, which is no longer below the blend time. The new sequence is 20000
    // units past its start by now, so no seam takes over and the weight is 0.
    EXPECT_EQ(ModelAdvanceSequences(inst, 1000), 0.0f) << "faded out";
    EXPECT_EQ(inst->m_blendTime, 0);

    ModelInstancePlaySequenceId(inst, 0x10, MODEL_PLAY_NO_FADE);
    EXPECT_EQ(inst->m_blendTime, 0) << "at once";
    EXPECT_EQ(inst->m_seqState.seq, 0);
    // Continue: the same main sequence keeps its time.
    inst->m_seqState.time = 1234;
    // The time stays, but the flags are replaced by the new ones, hold included.
    ModelInstancePlaySequenceId(inst, 0x10, MODEL_PLAY_CONTINUE | MODEL_PLAY_HOLD);
    EXPECT_EQ(inst->m_seqState.time, 1234);
    EXPECT_EQ(inst->m_seqState.flags, (uint32_t)(MODEL_PLAY_CONTINUE | MODEL_PLAY_HOLD));
    // Flag 1 starts at the end.
    ModelInstancePlaySequenceId(inst, 0x20, MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE);
    EXPECT_EQ(inst->m_seqState.time, 300000);
}

TEST_F(ModelSeqTest, UnknownIdsFallBackOnceThenToTheFirstSequence) {
    ModelInstance* inst = Make({Seq(0x10, 0, 1000), Seq(0x20, 0, 1000), Seq(0x20, 0, 1000), Seq(0x30, 0, 1000)});
    uint32_t count = 0, first = 0;
    // Two sequences share id 0x20, so the answer is a run of 2 that starts at index 1.
    ModelGetSequences(Handle(0), 0x20, &count, &first);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, 1u);
    // No table yet: sequence 0.
    ModelInstancePlaySequenceId(inst, 0x30, MODEL_PLAY_NO_FADE);
    // The call before moved the main state to sequence 3, so a result of 0 shows that this call
    // really changed it.
    ModelInstancePlaySequenceId(inst, 0x99, MODEL_PLAY_NO_FADE);
    EXPECT_EQ(inst->m_seqState.seq, 0);
    // The pairs cover a fallback that is present, one that is itself missing though it has an
    // entry of its own, the target of that chain, and the value for no fallback.
    const ModelSequenceFallback pairs[] = {{0x99, 0x30}, {0x98, 0x97}, {0x97, 0x20}, {0x96, 0xFFFFFFFF}};
    ModelSetSequenceFallback(4, pairs);
    ModelInstancePlaySequenceId(inst, 0x99, MODEL_PLAY_NO_FADE);
    EXPECT_EQ(inst->m_seqState.seq, 3);
    // 0x98 leads to 0x97, which is not in the model. The entry from 0x97 to 0x20 is not followed,
    // so the first sequence plays.
    ModelInstancePlaySequenceId(inst, 0x98, MODEL_PLAY_NO_FADE);
    EXPECT_EQ(inst->m_seqState.seq, 0) << "no second fallback";
    // Leaves sequence 0 first, or the check after the next call would pass without any change.
    ModelInstancePlaySequenceId(inst, 0x30, MODEL_PLAY_NO_FADE);
    ModelInstancePlaySequenceId(inst, 0x96, MODEL_PLAY_NO_FADE);
    EXPECT_EQ(inst->m_seqState.seq, 0);
    EXPECT_ASSERTS(ModelSetSequenceFallback(4, pairs), "!s_fallback");
}

TEST_F(ModelSeqTest, ExplicitBlendRampsInHoldsAndRampsOut) {
    ModelInstance* inst = Make({Seq(0x10, 0, 1000000), Seq(0x20, 0, 1000000)});
    inst->m_seqState.flags = MODEL_PLAY_NO_FADE;  // no seam
    // In units: a blend of 50000 with ramps of 10000 at each end and a peak weight of 0.8.
    ModelPlaySequenceBlend(Handle(0), 1, 0.0f, 0.5f, 0.1f, 0.1f, 0.8f);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_BLENDING);
    const struct {
        int32_t dt;
        float w;
    } steps[] = {{5000, 0.4f}, {5000, 0.8f}, {20000, 0.8f}, {10000, 0.8f}, {5000, 0.4f}, {4000, 0.08f}};
    // Elapsed runs through 5000, 10000, 30000, 40000, 45000 and 49000. At 40000 the ramp out has
    // not yet begun to lower the weight; at 49000 a tenth is left, 0.1 * 0.8 = 0.08.
    for (const auto& s : steps)
        EXPECT_NEAR(ModelAdvanceSequences(inst, s.dt), s.w, 1e-5f) << inst->m_blendElapsed;
    // A second call while it runs is ignored.
    ModelPlaySequenceBlend(Handle(0), 0, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    // Still the 50000 of the first call; the second one asked for a whole second, which would be
    // 100000.
    EXPECT_EQ(inst->m_blendTime, 50000);
    EXPECT_EQ(ModelAdvanceSequences(inst, 1000), 0.0f) << "ended";
    EXPECT_FALSE(inst->m_flags & MODEL_FLAG_BLENDING);
    // Ramps of 30000 each need 60000 units, more than the blend of 50000.
    EXPECT_ASSERTS(ModelPlaySequenceBlend(Handle(0), 1, 0.0f, 0.5f, 0.3f, 0.3f, 0.8f),
                   "rampInTime+rampOutTime<=blendTime");
}

TEST_F(ModelSeqTest, SeamlessLoopMeetsItsEndHalfWay) {
    ModelInstance* inst = Make({Seq(0x10, 0, 100000)});
    inst->m_seqState = {0, 0, 0};
    // A step of 0 looks at the very start, where the first and last frames have equal weight.
    EXPECT_FLOAT_EQ(ModelAdvanceSequences(inst, 0), 0.5f);
    EXPECT_EQ(inst->m_blendSeqState.time, 100000) << "the last frame";
    // At 5000 the weight is 0.5 - 5000/20000 = 0.25. The step after it leads to 25000, well
    // outside the 10000 units of the seam.
    EXPECT_FLOAT_EQ(ModelAdvanceSequences(inst, 5000), 0.25f);
    EXPECT_EQ(ModelAdvanceSequences(inst, 20000), 0.0f);
}

TEST_F(ModelSeqTest, LayeredSequencesOnDeformerBones) {
    ModelInstance* inst = Make({Seq(0x10, 0, 1000), Seq(0x20, 5000, 9000)}, 6);
    // One group: a word, sequence id 0x20, sub-index 0, three bones, then the bones 5, 1 and 3.
    // Those numbers are 1-based, so the entries sorted by bone are 0, 2 and 4.
    inst->m_skel->m_deformers = {0, 0x20, 0, 3, 5, 1, 3};
    inst->m_skel->m_deformerCount = 1;
    ModelBlendSequence(Handle(0), 0x20, 2.0f, 0);
    ASSERT_EQ(inst->m_deformers.size(), 3u);
    EXPECT_EQ(inst->m_deformers[0].bone, 0u);
    EXPECT_EQ(inst->m_deformers[1].bone, 2u);
    EXPECT_EQ(inst->m_deformers[2].bone, 4u);
    EXPECT_EQ(inst->m_deformers[0].weight, 1.0f) << "clamped";
    ModelSetSequencePosition(Handle(0), 0x20, 1.5f);
    EXPECT_EQ(inst->m_deformers[1].time, 9000) << "the end";
    // A quarter of the 4000 units from 5000 to 9000 is 1000, which makes 6000.
    ModelSetSequencePosition(Handle(0), 0x20, 0.25f);
    EXPECT_EQ(inst->m_deformers[1].time, 6000);
    {
        vhtest::LogCapture log;
        // The one group belongs to 0x20, so this sequence exists but drives no bones, and the
        // search ends in the log.
        ModelBlendSequence(Handle(0), 0x10, 0.5f, 0);
        EXPECT_EQ(log.Count(LOG_SEVERE, L"model seq.mdl has no deformers for sequence 0x10:0"), 1u);
    }
    // A layer at half speed moves half as far; a speed that is no number
    // holds it, one beyond the limit is the limit.
    ModelSetSequencePosition(Handle(0), 0x20, 0.0f);
    // Half of the step of 1000 is 500, which takes the layer from 5000 to 5500.
    ModelSetSequenceSpeed(Handle(0), 0x20, 0.5f);
    ModelAdvanceSequences(inst, 1000);
    EXPECT_EQ(inst->m_deformers[1].time, 5500);
    ModelSetSequenceSpeed(Handle(0), 0x20, std::nanf(""));
    // The speed became 0, so the layer takes a step of 0 and stays in the list at 5500.
    ModelAdvanceSequences(inst, 1000);
    EXPECT_EQ(inst->m_deformers[1].time, 5500);
    ModelSetSequenceSpeed(Handle(0), 0x20, 1.0e9f);
    EXPECT_EQ(inst->m_deformers[1].speed, MODEL_SEQ_SPEED_MAX);
    ModelSetSequenceSpeed(Handle(0), 0x77, 2.0f);  // no such sequence: nothing
    ModelStopSequence(Handle(0), 0x20);
    EXPECT_TRUE(inst->m_deformers.empty());
    // A held layer goes once it reaches its end.
    ModelBlendSequence(Handle(0), 0x20, 0.5f, MODEL_PLAY_HOLD);
    // 5000 + 3900 = 8900, just short of the end at 9000.
    ModelAdvanceSequences(inst, 3900);
    EXPECT_EQ(inst->m_deformers.size(), 3u);
    // This step would reach 9200, so the time stops at 9000. It counts as movement and the entries
    // stay for the last frame; the step after it moves nothing and removes them.
    ModelAdvanceSequences(inst, 300);
    EXPECT_EQ(inst->m_deformers.size(), 3u);
    ModelAdvanceSequences(inst, 300);
    EXPECT_TRUE(inst->m_deformers.empty());
}

TEST_F(ModelSeqTest, SequenceQueries) {
    ModelInstance* inst = Make({Seq(0x10, 0, 150000), Seq(0x20, 0, 1000)});
    inst->m_skel->m_sequences[0].extra = 2.5f;
    ModelSequenceInfo info;
    ModelGetSequenceInfo(Handle(0), 0, &info);
    EXPECT_EQ(info.id, 0x10u);
    // 150000 units at 100000 to the second.
    EXPECT_FLOAT_EQ(info.duration, 1.5f);
    EXPECT_EQ(info.extra, 2.5f);
    {
        vhtest::LogCapture log;
        ModelGetSequenceInfo(Handle(0), 7, &info);
        EXPECT_EQ(info.id, 0x10u);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Attempt to query invalid sequence 7"), 1u);
    }
    TArray<uint32_t> ids;
    // An entry put in beforehand shows that the list is added to: one old entry and two ids make
    // three.
    ids.Add(1);
    ModelGetSequenceList(Handle(0), &ids);
    ASSERT_EQ(ids.Count(), 3u);
    EXPECT_EQ(ids[2], 0x20u);
    // Starts at a wrong value to show that the count is set to 0 even when the index is refused.
    uint32_t count = 9;
    EXPECT_EQ(ModelGetSequenceKeys(Handle(0), 2, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

// --- Keys ----------------------------------------------------------------

TEST(ModelKeys, SegmentsAndFractions) {
    const int32_t times[] = {0, 100, 300};
    const struct {
        int32_t t;
        uint32_t segment;
        float f;
    } cases[] = {{-5, 0, 0.0f}, {100, 1, 0.0f}, {250, 1, 0.75f}, {300, 1, 1.0f}, {50, 0, 0.5f}};
    for (const auto& c : cases) {
        // A start value that no segment can have, so a segment left unwritten would fail the test.
        uint32_t s = 99;
        // Time 250 lies in segment 1 at (250 - 100) / 200 = 0.75. Times before the first key give
        // fraction 0, and the last key is the end of segment 1, fraction 1.
        EXPECT_EQ(ModelKeyFind(times, 3, c.t, &s), c.f) << c.t;
        EXPECT_EQ(s, c.segment) << c.t;
    }
    // The index counts keys and not segments, so time 300 gives 2 here, while ModelKeyFind above
    // stays on segment 1.
    EXPECT_EQ(ModelKeyIndex(times, 3, 50), 0u);
    EXPECT_EQ(ModelKeyIndex(times, 3, 150), 1u);
    EXPECT_EQ(ModelKeyIndex(times, 3, 300), 2u);
}

TEST(ModelKeys, EqualAndSingleKeysPlay) {
    const int32_t equal[] = {0, 100, 100, 300};
    const float values[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    uint32_t s;
    EXPECT_EQ(ModelKeyFind(equal, 4, 100, &s), 0.0f);
    float out[3];
    ModelInterpVec3(equal, values, 4, 100, out);
    // Two keys share time 100, and the value of either is accepted; what must not come out is a
    // result of dividing by their distance of 0.
    EXPECT_TRUE(out[0] == 1.0f || out[0] == 2.0f);
    const int32_t one[] = {40};
    for (int32_t t : {-100, 40, 100}) {
        // The values begin at the second triple, so the single key holds 1 at times before, on and
        // after it.
        ModelInterpVec3(one, values + 3, 1, t, out);
        EXPECT_EQ(out[0], 1.0f);
    }
    const float q[] = {0, 0, 0.6f, 0.8f};
    float r[4];
    ModelInterpQuat(one, q, 1, 500, r);
    EXPECT_EQ(r[2], 0.6f);
    EXPECT_EQ(ModelKeyIndex(one, 1, 500), 0u);
}

TEST(ModelKeys, QuaternionBlend) {
    // Opposite signs stand for the same rotation. The blend must turn one of them round: without
    // that, x = 0.3 would sum to 0.7 - 0.3 = 0.4 before scaling, and x = 1 would end on -1.
    const float a[] = {0, 0, 0, 1}, b[] = {0, 0, 0, -1};
    for (float x : {0.0f, 0.3f, 1.0f}) {
        float r[4];
        ModelQuatBlend(a, b, x, r);
        EXPECT_NEAR(r[3], 1.0f, 1e-6f) << x;
        EXPECT_EQ(r[0], 0.0f);
    }
    // Dot 0.5: m = 0.75, outside the Newton band: the exact 1/sqrt.
    const float c[] = {0, 0, std::sqrt(0.75f), 0.5f};
    float r[4];
    ModelQuatBlend(a, c, 0.5f, r);
    // The midpoint has 0.75 in its last part and half of sqrt(0.75) in the third, a squared length
    // of 0.5625 + 0.1875 = 0.75, so it is scaled by 1/sqrt(0.75).
    const float k = 1.0f / std::sqrt(0.75f);
    EXPECT_FLOAT_EQ(r[3], 0.75f * k);
    EXPECT_FLOAT_EQ(r[2], 0.5f * std::sqrt(0.75f) * k);
    // Dot 0.9: m = 0.95, two Newton steps from 1.
    const float d[] = {0, 0, std::sqrt(1.0f - 0.81f), 0.9f};
    ModelQuatBlend(a, d, 0.5f, r);
    // The squared length of the midpoint: 0.25 * (3.61 + 0.19) = 0.95.
    const float m = 0.25f * (1.9f * 1.9f + (1.0f - 0.81f));
    // Two Newton steps for 1/sqrt(m) from 1, drawn together: the first gives (3 - m) / 2, the
    // second puts that into y * (3 - m * y * y) / 2.
    const float newton = (3.0f - m) * ((12.0f - m * (3.0f - m) * (3.0f - m)) * 0.0625f);
    EXPECT_NEAR(m, 0.95f, 1e-6f);
    EXPECT_FLOAT_EQ(r[3], 0.5f * 1.9f * newton);
    EXPECT_NE(newton, 1.0f / std::sqrt(m)) << "the approximation, not the square root";
}

TEST(ModelKeys, ColourKeys) {
    const int32_t times[] = {0, 100};
    const uint8_t colours[] = {0, 0, 0, 255, 255, 255, 255, 255};
    uint8_t out[4];
    // Halfway between 0 and 255 is 127.5, and the fraction is dropped. Alpha is 255 at both keys,
    // and its 127 comes from the scale of 0.5.
    ModelInterpColor(times, colours, 2, 50, 0.5f, out);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 127);
}

TEST(ModelKeys, ClothForce) {
    const float still[3] = {0, 0, 0};
    float f[3];
    ModelClothForce(still, 2.0f, f);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.0f);
    // In still air the force lies along the third axis alone and grows with the mass: 1960 for a
    // mass of 2.
    EXPECT_EQ(f[2], 1960.0f);
    EXPECT_FALSE(ModelClothRigidnessValid(0));
    EXPECT_TRUE(ModelClothRigidnessValid(1));
    EXPECT_TRUE(ModelClothRigidnessValid(31));
    EXPECT_FALSE(ModelClothRigidnessValid(32));
}

// --- Effects ------------------------------------------------------------

TEST_F(ModelSeqTest, VisibilityFollowsKeyParity) {
    // A new model for each parity, so its one track drives bit 0 of the visibility bits.
    for (uint32_t parity : {0u, 1u}) {
        SCOPED_TRACE(parity);
        ModelInstance* inst = Make({Seq(0x10, 0, 1000)});
        ModelHashTrack track;
        track.hash = 5;  // gate: bit 5, set from the start
        track.times = {100, 200};
        track.values.assign(4, 0);
        track.values[0] = (uint8_t)parity;
        inst->m_skel->m_visTracks.push_back(track);
        // Up to the second key at 200 the key index is 0, from there on it is 1. With parity 0 the
        // odd index shows the part; parity 1 turns each answer round.
        for (auto [t, on] : {std::pair{50, false}, {150, false}, {200, true}, {500, true}}) {
            inst->m_seqState.time = t;
            ModelAnimateVisibility(inst);
            EXPECT_EQ((inst->m_visBits & 1) != 0, parity ? !on : on) << t;
        }
    }
}

TEST_F(ModelSeqTest, SoundEventsFireFromTheStartNeverAtTheEnd) {
    ModelInstance* inst = Make({Seq(0x10, 0, 1000)});
    AddSound(inst->m_skel, 0, 0);
    AddSound(inst->m_skel, 0, 1000);
    // Held, so that the sequence does not wrap and fire the event at time 0 a second time.
    ModelInstancePlaySequenceId(inst, 0x10, MODEL_PLAY_NO_FADE | MODEL_PLAY_HOLD);
    s_mdlseqSndCalls.clear();
    ModelAdvanceSequences(inst, 10);
    EXPECT_EQ(Plays(), 1u) << "[0, dt)";
    // Runs from 10 to the end at 1000 and would fire the second event if the end were included.
    // The step after it returns before any event call, as the state rests on the end.
    ModelAdvanceSequences(inst, 2000);
    ModelAdvanceSequences(inst, 2000);
    EXPECT_EQ(Plays(), 1u) << "the end time never fires";
    // No sounds for a model made without them.
    inst->m_flags |= MODEL_CREATE_NO_SOUNDS;
    // Plays from the start again, where the event at time 0 would sound; the count stays at 1
    // because of the flag.
    ModelInstancePlaySequenceId(inst, 0x10, MODEL_PLAY_NO_FADE);
    ModelAdvanceSequences(inst, 10);
    EXPECT_EQ(Plays(), 1u);
}

}  // namespace
