// Sequences of a model: advancing the main, blend and layered states
// (looping, holding, frozen), the cross-fade of a new main sequence, the
// explicit blend with its ramps, the seam of a seamless loop, the layered
// sequences on deformer bones, the search by id with the process's
// fallback table, and passing a sequence on to linked children.
//
// Sequence records come from model files. A loop whose restart lies at or
// past its end would divide by a length of zero or less: such a sequence
// loops whole (the loader also resets its loop start).

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlseq.h"

namespace {

// Null until ModelSetSequenceFallback installs a table; each lookup tests for that, so a process
// without a table still plays sequences.
std::unique_ptr<std::unordered_map<uint32_t, uint32_t>> s_fallback;

// The lower bound of the id in the sorted table and the count of equal ids.
uint32_t FindId(const ModelSkeleton* skel, uint32_t id, uint32_t* first) {
    // The binary search needs the table sorted by id. *first is written on a miss too: it is then
    // the place where the id would stand, which can be one past the last sequence. With ids 0x10,
    // 0x20, 0x20, 0x30, id 0x20 gives first 1 and count 2, while id 0x25 gives first 3 and count
    // 0.
    const std::vector<ModelSequence>& seqs = skel->m_sequences;
    const size_t n = std::min<size_t>(skel->m_seqCount, seqs.size());
    const auto begin = seqs.begin(), end = seqs.begin() + (long)n;
    const auto lo = std::lower_bound(begin, end, id, [](const ModelSequence& s, uint32_t v) { return s.id < v; });
    *first = (uint32_t)(lo - begin);
    uint32_t count = 0;
    for (auto it = lo; it != end && it->id == id; ++it)
        ++count;
    return count;
}

// The smaller of the declared count and the records really present, so an index below it is valid
// in both. Callers test it for zero before they touch sequence 0.
uint32_t SeqCount(const ModelInstance* inst) {
    return (uint32_t)std::min<size_t>(inst->m_skel->m_seqCount, inst->m_skel->m_sequences.size());
}

// No range check here: the caller must pass an index from 0 to the table size less one. The value
// -1 of an idle state must be sorted out before.
const ModelSequence& Seq(const ModelInstance* inst, int32_t seq) {
    return inst->m_skel->m_sequences[(size_t)seq];
}

// Finds the id with one step of fallback; -1 when neither is there.
int32_t FindWithFallback(const ModelSkeleton* skel, uint32_t id) {
    uint32_t first;
    if (FindId(skel, id, &first))
        return (int32_t)first;
    // One lookup and no chain, so a table whose entries point at each other cannot loop. An entry
    // that maps to 0xFFFFFFFF counts as having no fallback.
    if (s_fallback) {
        const auto it = s_fallback->find(id);
        if (it != s_fallback->end() && it->second != 0xFFFFFFFFu && FindId(skel, it->second, &first))
            return (int32_t)first;
    }
    return -1;
}

// Hands on the id and not the index, as each child looks it up in its own skeleton's table. The
// call recurses through ModelInstancePlaySequence, so grandchildren follow too if their own flags
// ask for it.
void PassToChildren(ModelInstance* inst, uint32_t id) {
    if (!inst->m_childCount)
        return;
    for (ModelActionPoint& ap : inst->m_actionPoints) {
        if (!ap.children)
            continue;
        // A child may leave the list while it plays (its own effects): walk
        // a copy.
        const std::vector<ModelInstance*> children = *ap.children;
        for (ModelInstance* child : children) {
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE))
                continue;
            // The child keeps the flags it last played with; those of the parent's call are not
            // passed down. MODEL_PLAY_CONTINUE is added in the two cases below, so that a child
            // already on this sequence is not restarted.
            uint32_t flags = child->m_seqState.flags;
            if (ap.key == 0x8EBF || (child->m_flags & MODEL_FLAG_FINISHING_CHILD))
                flags |= MODEL_PLAY_CONTINUE;
            if (!SeqCount(child))
                continue;
            // A child that knows neither the id nor its fallback plays its sequence 0, which
            // exists because of the count check above.
            int32_t seq = FindWithFallback(child->m_skel, id);
            if (seq < 0)
                seq = 0;
            ModelInstancePlaySequence(child, seq, flags);
        }
    }
}

// Saturates instead of wrapping. Sums and differences of two 32-bit times are formed in 64 bits
// and brought back through this, so a far value stays at the limit and does not change its sign.
int32_t Clamp32(int64_t v) {
    return (int32_t)std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v));
}

// The loop start within the sequence; 0 when the restart would not lie
// before the end.
int64_t LoopStart(const ModelSequence& s) {
    // Summed in 64 bits, as both values come from the file. With start 1000 and end 5000, a loop
    // start of 1000 is kept, while 4000 puts the restart on 5000, leaves no length and yields 0. A
    // negative value passes and makes the loop longer than the sequence.
    const int64_t L = (int64_t)s.start + s.loopStart;
    return (int64_t)s.end - L > 0 ? s.loopStart : 0;
}

}  // namespace

// Needs m_skel in place, as the start time is read from its table. Without sequences the main
// state keeps index -1, on which ModelSeqStateAdvance does nothing.
void ModelSequencesInit(ModelInstance* inst) {
    inst->m_seqState = ModelSeqState();
    inst->m_blendSeqState = ModelSeqState();
    inst->m_blendElapsed = inst->m_blendTime = inst->m_rampInTime = inst->m_rampOutTime = 0;
    inst->m_blendRatio = 0;
    inst->m_deformers.clear();
    if (SeqCount(inst)) {
        inst->m_seqState.seq = 0;
        inst->m_seqState.time = Seq(inst, 0).start;
    }
}

const ModelSkeleton* ModelSequenceSkeleton(const ModelInstance* inst, int32_t seq) {
    const ModelSkeleton* skel = inst->m_skel;
    // An index outside the table, -1 included, gets the instance's own skeleton instead of a null
    // pointer.
    if (seq < 0 || (size_t)seq >= skel->m_sequences.size())
        return skel;
    // Zero means the instance's own skeleton; k above zero means entry k - 1 of the lineage.
    // Callers must expect null when the lineage is shorter than that.
    const uint32_t k = Seq(inst, seq).skelIndex;
    if (!k)
        return skel;
    return k - 1 < skel->m_lineage.size() ? skel->m_lineage[k - 1] : nullptr;
}

// Works out the new time, then fires the events of the stretch passed over. The result matters to
// ModelAdvanceSequences: 1 marks the pose dirty, and 0 removes a layered sequence.
int ModelSeqStateAdvance(ModelInstance* inst, ModelSeqState* state, int32_t dt) {
    if (state->seq < 0)
        return 0;
    const ModelSequence& s = Seq(inst, state->seq);
    // A frozen state reports that it still runs although its time stands, so a frozen layer is not
    // dropped. A sequence without length reports 0.
    if (state->flags & MODEL_PLAY_FROZEN)
        return s.start != s.end ? 1 : 0;
    const int64_t old = state->time;
    int64_t time = old + dt;
    const int64_t start = s.start, end = s.end;
    if (time >= start && time < end) {
        state->time = (int32_t)time;
        // The two event calls use different clocks: sound events take offsets from the sequence's
        // start, spawn events take times on the skeleton's timeline.
        ModelFireSoundEvents(inst, state, Clamp32(old - start), Clamp32(time - start));
        ModelFireSpawnEvents(inst, state, (int32_t)old, (int32_t)time);
        return 1;
    }
    // Must come before the loop code: with no length and no negative loop start the modulo below
    // would divide by zero. The time just runs on.
    if (start == end) {
        state->time = Clamp32(time);
        return 0;
    }
    // The step that reaches the end still counts as movement, so the last frame is posed and the
    // remaining events fire. The next step finds the old time at the end and returns 0.
    if (state->flags & MODEL_PLAY_HOLD) {
        state->time = s.end;
        if (old >= end)
            return 0;
        ModelFireSoundEvents(inst, state, Clamp32(old - start), Clamp32(end - start));
        ModelFireSpawnEvents(inst, state, (int32_t)old, s.end);
        return 1;
    }
    // Only the part from L to the end repeats. With start 1000, end 5000 and loop start 1000, time
    // 5200 becomes 2000 + 3200 % 3000 = 2200. Backwards, with loop start 0, time 700 becomes 5000
    // - 4300 % 4000 = 4700.
    const int64_t loopStart = LoopStart(s);
    const int64_t L = start + loopStart;
    const int64_t len = end - L;
    if (time > end)
        time = L + (time - L) % len;
    else if (time < L)
        time = end - (end - time) % len;
    state->time = (int32_t)time;
    // The stretch is fired in two pieces, from the old time to the end and from the loop start to
    // the new time. A step longer than several rounds still fires just these two pieces.
    ModelFireSoundEvents(inst, state, Clamp32(old - start), Clamp32(end - start));
    ModelFireSoundEvents(inst, state, (int32_t)loopStart, Clamp32(time - start));
    ModelFireSpawnEvents(inst, state, Clamp32(old), s.end);
    ModelFireSpawnEvents(inst, state, (int32_t)L, (int32_t)time);
    return 1;
}

// Expects an elapsed time from 0 up to but not including the blend time; the ramp it divides by is
// then above zero. For a blend of 50000 with ramps of 10000 each, elapsed 5000 gives 0.5, 30000
// gives 1 and 45000 gives 0.5.
float ModelBlendRamp(const ModelInstance* inst) {
    const int32_t e = inst->m_blendElapsed;
    if (e < inst->m_rampInTime)
        return 1.0f - (float)(inst->m_rampInTime - e) / (float)inst->m_rampInTime;
    if (inst->m_blendTime - inst->m_rampOutTime < e)
        return 1.0f - (float)(e + inst->m_rampOutTime - inst->m_blendTime) / (float)inst->m_rampOutTime;
    return 1.0f;
}

float ModelAdvanceSequences(ModelInstance* inst, int64_t dt64) {
    const int32_t dt = Clamp32(dt64);
    // The main state moves first, since the seam test below reads its new time.
    if (ModelSeqStateAdvance(inst, &inst->m_seqState, dt))
        inst->m_flags |= MODEL_FLAG_DIRTY;
    float w = 0.0f;
    bool explicitRuns = false;
    // MODEL_FLAG_BLENDING marks a blend asked for by ModelPlaySequenceBlend. A blend time above
    // zero without the flag is the cross-fade of a new main sequence; both use the same blend
    // fields.
    if (inst->m_flags & MODEL_FLAG_BLENDING) {
        inst->m_blendElapsed = Clamp32((int64_t)inst->m_blendElapsed + dt);
        if (inst->m_blendElapsed > 0 && inst->m_blendElapsed < inst->m_blendTime) {
            w = ModelBlendRamp(inst) * inst->m_blendRatio;
            if (ModelSeqStateAdvance(inst, &inst->m_blendSeqState, dt))
                inst->m_flags |= MODEL_FLAG_DIRTY;
            explicitRuns = true;
        } else {
            // Clearing the blend time along with the flag keeps the cross-fade branch below from
            // taking the ended blend for a fade. The seam can then apply in this same step.
            inst->m_flags &= ~MODEL_FLAG_BLENDING;
            inst->m_blendElapsed = inst->m_blendTime = 0;
        }
    }
    if (!explicitRuns) {
        bool fading = false;
        if (inst->m_blendTime) {
            inst->m_blendElapsed = Clamp32((int64_t)inst->m_blendElapsed + dt);
            if (inst->m_blendElapsed > 0 && inst->m_blendElapsed < inst->m_blendTime) {
                w = ModelBlendRamp(inst) * inst->m_blendRatio;
                if (ModelSeqStateAdvance(inst, &inst->m_blendSeqState, dt))
                    inst->m_flags |= MODEL_FLAG_DIRTY;
                fading = true;
            } else {
                inst->m_blendTime = inst->m_blendElapsed = 0;
            }
        }
        // The seam borrows m_blendSeqState, so it has to wait while a fade is using it. Held
        // sequences do not loop, and MODEL_PLAY_NO_FADE turns the seam off.
        const ModelSeqState& main = inst->m_seqState;
        if (!fading && main.seq >= 0 && !(main.flags & (MODEL_PLAY_NO_FADE | MODEL_PLAY_HOLD))) {
            const ModelSequence& s = Seq(inst, main.seq);
            const int64_t t = main.time;
            // A sequence that restarts at its own start gets a seam, if it is longer than both
            // seam halves together (20000 units); otherwise the two zones would overlap.
            if (s.loopStart == 0 && (int64_t)s.end - s.start > 2 * MODEL_SEQ_SEAM_UNITS) {
                // Just after the restart the last frame is mixed in, with a weight that falls from
                // 0.5 at the start to 0 after 10000 units; 5000 units in it is 0.25.
                if (t - s.start < MODEL_SEQ_SEAM_UNITS) {
                    inst->m_blendSeqState = main;
                    inst->m_blendSeqState.time = s.end;
                    w = 0.5f - (float)(t - s.start) / (float)(2 * MODEL_SEQ_SEAM_UNITS);
                    inst->m_blendRatio = 0;
                } else if ((int64_t)s.end - t < MODEL_SEQ_SEAM_UNITS) {
                    // Just before the end the first frame is mixed in, its weight rising towards
                    // 0.5. Both sides thus meet at an even mix of first and last frame, and the
                    // jump does not show.
                    inst->m_blendSeqState = main;
                    inst->m_blendSeqState.time = s.start;
                    w = 0.5f - (float)((int64_t)s.end - t) / (float)(2 * MODEL_SEQ_SEAM_UNITS);
                    inst->m_blendRatio = 0;
                }
            }
        }
    }
    bool moved = false;
    std::vector<ModelDeformerEntry>& d = inst->m_deformers;
    for (size_t i = 0; i < d.size();) {
        // The entry is copied into a plain state so that layers share the looping, holding and
        // event code of the main sequence.
        ModelSeqState st;
        st.flags = d[i].flags;
        st.time = d[i].time;
        st.seq = d[i].seq;
        // At speed 1 the step is taken as it is, without a trip through floating point. A speed of
        // 0 gives a step of 0, which leaves the layer in place but does not end it.
        const int32_t step = d[i].speed == 1.0f ? dt : Clamp32(std::llround((double)dt * d[i].speed));
        const int r = ModelSeqStateAdvance(inst, &st, step);
        d[i].time = st.time;
        if (!r) {
            // The next entry moves into slot i, so the index stays. Erasing keeps the order by
            // bone.
            d.erase(d.begin() + (long)i);
            continue;
        }
        moved = true;
        ++i;
    }
    if (moved)
        inst->m_flags |= MODEL_FLAG_DIRTY;
    return w;
}

// The index must be valid, as it is not checked here. The blend is settled before the main state
// is overwritten, because the old main state may have to move into the blend state.
void ModelInstancePlaySequence(ModelInstance* inst, int32_t seq, uint32_t flags) {
    // Same sequence with the continue flag: the flags are replaced, while time, blend and children
    // stay as they are.
    if ((flags & MODEL_PLAY_CONTINUE) && seq == inst->m_seqState.seq) {
        inst->m_seqState.flags = flags;
        inst->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // Drops a cross-fade as well as an explicit blend, so the new sequence shows at full weight at
    // once.
    if (flags & MODEL_PLAY_NO_FADE) {
        inst->m_blendRatio = 0;
        inst->m_blendElapsed = 0;
        inst->m_blendTime = 0;
        inst->m_flags &= ~MODEL_FLAG_BLENDING;
    } else if (inst->m_flags & MODEL_FLAG_BLENDING) {
        // The blend state holds weight b and the main one 1 - b. If the main one weighs more it
        // becomes the outgoing sequence, at the weight it had: b = 0.3 gives a ratio of 0.7.
        const float b = ModelBlendRamp(inst) * inst->m_blendRatio;
        if (b < 0.5f) {
            inst->m_blendSeqState = inst->m_seqState;
            inst->m_blendRatio = 1.0f - b;
            inst->m_blendTime = inst->m_rampOutTime = (int32_t)(b * 0.2f * 100000.0f);
            inst->m_rampInTime = 0;
        }
    } else if (inst->m_blendElapsed >= inst->m_blendTime || ModelBlendRamp(inst) * inst->m_blendRatio < 0.5f) {
        // Reached when no fade runs or the fading sequence has dropped below half. Otherwise the
        // older sequence still dominates and goes on fading out, and the main one is replaced
        // directly: 4000 units into a fade it still weighs 0.8.
        inst->m_blendSeqState = inst->m_seqState;
        inst->m_blendRatio = 1.0f;
        inst->m_blendTime = MODEL_SEQ_FADE_UNITS;
        inst->m_rampInTime = 0;
        // The ramp out is as long as the blend, so the weight falls evenly from 1 to 0 over the
        // whole fade.
        inst->m_rampOutTime = MODEL_SEQ_FADE_UNITS;
        inst->m_blendElapsed = 0;
    }
    const ModelSequence& s = Seq(inst, seq);
    inst->m_seqState.flags = flags;
    inst->m_seqState.time = (flags & MODEL_PLAY_AT_END) ? s.end : s.start;
    inst->m_seqState.seq = seq;
    inst->m_flags |= MODEL_FLAG_DIRTY;
    PassToChildren(inst, s.id);
}

void ModelInstancePlaySequenceId(ModelInstance* inst, uint32_t id, uint32_t flags) {
    // Guards the use of index 0 below, which stands in for an id that neither the table nor the
    // fallback knows.
    if (!SeqCount(inst))
        return;
    const int32_t seq = FindWithFallback(inst->m_skel, id);
    ModelInstancePlaySequence(inst, seq < 0 ? 0 : seq, flags);
}

void ModelAddDeformers(ModelInstance* inst, int32_t seq, uint32_t subIndex, float weight, uint32_t flags) {
    if (!SeqCount(inst))
        return;
    // Written as a negation so that a weight that is no number also becomes 0.
    if (!(weight > 0.0f))
        weight = 0.0f;
    else if (weight >= 1.0f)
        weight = 1.0f;
    const ModelSequence& s = Seq(inst, seq);
    bool found = false;
    // A sequence that is layered already is updated in place, so repeated calls do not pile up
    // entries on its bones. Without the continue flag it starts over.
    for (ModelDeformerEntry& e : inst->m_deformers) {
        if (e.seq != seq)
            continue;
        found = true;
        e.flags = flags;
        if (!(flags & MODEL_PLAY_CONTINUE))
            e.time = s.start;
    }
    if (found) {
        inst->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // The groups of the skeleton that holds the sequence: {word, seqId,
    // subIndex, n, n bones (1-based)}, sorted by (seqId, subIndex).
    const ModelSkeleton* holder = ModelSequenceSkeleton(inst, seq);
    const uint32_t bones = (uint32_t)inst->m_skel->m_boneFlags.size();
    if (holder) {
        const std::vector<uint32_t>& g = holder->m_deformers;
        // Each group has a head of four words followed by n bone numbers, so the next one begins 4
        // + n words on. A group that would run past the array ends the walk.
        for (size_t at = 0; at + 4 <= g.size();) {
            const uint32_t n = g[at + 3];
            if (at + 4 + n > g.size())
                break;
            // Takes the first group of this sequence whose sub-index is at least the one asked
            // for, so a gap in the numbering leads to the next group.
            if (g[at + 1] == s.id && g[at + 2] >= subIndex) {
                // New entries get the default speed of 1, whatever speed was set for an earlier
                // run of the sequence.
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t bone = g[at + 4 + i];
                    // Bone numbers are 1-based; 0 and those past the
                    // instance's skeleton name no bone of it.
                    if (bone && bone - 1 < bones)
                        inst->m_deformers.push_back({flags, s.start, seq, bone - 1, weight});
                }
                // Stable, so layers on the same bone keep the order in which they were added.
                std::stable_sort(inst->m_deformers.begin(), inst->m_deformers.end(),
                                 [](const ModelDeformerEntry& a, const ModelDeformerEntry& b) {
                                     return a.bone < b.bone;
                                 });
                inst->m_flags |= MODEL_FLAG_DIRTY;
                return;
            }
            // The groups are sorted by sequence id, so none can match from here on.
            if (g[at + 1] > s.id)
                break;
            at += 4 + n;
        }
    }
    FileRef ref;
    FileRefInit(&ref, inst->m_skel->m_name.c_str());
    LogMsgA(LOG_SEVERE, "model %S has no deformers for sequence 0x%x:%d", ref.Str(), s.id, (int)subIndex);
}

void ModelSequenceFallbackReset() {
    s_fallback.reset();
}

// ---------------------------------------------------------------------------
// The API.

void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags) {
    ModelInstancePlaySequenceId(ModelInstanceFromHandle(model), id, flags);
}

void ModelPlaySequenceIndex(HModel model, uint32_t seqIndex, uint32_t flags) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    const uint32_t n = SeqCount(inst);
    if (!n)
        return;
    // An index outside the table is a caller's error here, unlike an unknown id, which falls back.
    ASSERT_TEXT(seqIndex < n, "seqIndex < m_skel->m_seqCount");
    ModelInstancePlaySequence(inst, (int32_t)seqIndex, flags);
}

void ModelSetSequence(HModel model, uint32_t seqIndex, uint32_t flags) {
    // "Restart without blending" starts the sequence again even when it
    // is the current one, which the continue flag would otherwise keep.
    if (flags & MODEL_PLAY_NO_FADE)
        flags &= ~(uint32_t)MODEL_PLAY_CONTINUE;
    ModelPlaySequenceIndex(model, seqIndex, flags);
}

void ModelGetSequenceFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files) {
    ASSERT_TEXT(files, "files");
    const ModelSkeleton* skel = ModelInstanceFromHandle(model)->m_skel;
    const std::vector<uint32_t>& records = skel->m_seqFiles;  // {index, word, key} each
    // Lower bound over records of three words, sorted by their third. The loop after it collects
    // the whole run of equal keys.
    size_t lo = 0, hi = records.size() / 3;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (records[mid * 3 + 2] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The list is added to and not cleared. The pointers lead into the skeleton's own strings, so
    // they must not outlive its file list.
    for (size_t i = lo; i < records.size() / 3 && records[i * 3 + 2] == key; ++i) {
        const uint32_t index = records[i * 3];
        // The loader keeps every index inside the file list.
        if (index < skel->m_soundFiles.size())
            files->Add(skel->m_soundFiles[index].c_str());
    }
}

void ModelPlaySequenceBlend(HModel model, uint32_t seqIndex, float startOffset, float blendTime, float rampInTime,
                            float rampOutTime, float blendRatio) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    // A second has 100000 units, so a blend of 0.5 seconds lasts 50000.
    const int64_t offset = ModelSecondsToUnits(startOffset);
    const int32_t blend = Clamp32(ModelSecondsToUnits(blendTime));
    const int32_t rampIn = Clamp32(ModelSecondsToUnits(rampInTime));
    const int32_t rampOut = Clamp32(ModelSecondsToUnits(rampOutTime));
    const uint32_t n = SeqCount(inst);
    if (!n)
        return;
    // Keeps the two ramps from overlapping; ModelBlendRamp tests the ramp in first and would jump
    // where it met the ramp out.
    ASSERT_TEXT((int64_t)rampIn + rampOut <= blend, "rampInTime+rampOutTime<=blendTime");
    // A running explicit blend is not interrupted, but a cross-fade is overwritten by the fields
    // set below.
    if (inst->m_flags & MODEL_FLAG_BLENDING)
        return;
    ASSERT_TEXT(seqIndex < n, "seqIndex < m_skel->m_seqCount");
    const ModelSequence& s = Seq(inst, (int32_t)seqIndex);
    inst->m_blendTime = blend;
    inst->m_blendRatio = blendRatio;
    inst->m_blendElapsed = 0;
    inst->m_blendSeqState.flags = 0;
    // An offset beyond the sequence starts on its last frame.
    inst->m_blendSeqState.time = (int32_t)std::min<int64_t>((int64_t)s.start + offset, s.end);
    inst->m_blendSeqState.seq = (int32_t)seqIndex;
    inst->m_rampInTime = rampIn;
    inst->m_rampOutTime = rampOut;
    inst->m_flags |= MODEL_FLAG_BLENDING | MODEL_FLAG_DIRTY;
    // Children get the sequence as their main one, through ModelInstancePlaySequence, and not as a
    // blend.
    PassToChildren(inst, s.id);
}

void ModelBlendSequence(HModel model, uint32_t id, float weight, uint32_t flags) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    uint32_t first;
    // The id must be in the table itself, as the fallback table is not asked. Of several sequences
    // with this id the first is layered.
    if (SeqCount(inst) && FindId(inst->m_skel, id, &first)) {
        ModelAddDeformers(inst, (int32_t)first, 0, weight, flags);
        return;
    }
    FileRef ref;
    FileRefInit(&ref, inst->m_skel->m_name.c_str());
    LogMsgA(LOG_SEVERE, "model %S has no deformers for sequence 0x%x", ref.Str(), id);
}

// Moves the layers of the sequence and leaves the main state alone. The jump fires no events for
// the time it skips.
void ModelSetSequencePosition(HModel model, uint32_t id, float fraction) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    uint32_t first;
    if (!SeqCount(inst) || !FindId(inst->m_skel, id, &first))
        return;
    if (!(fraction > 0.0f))
        fraction = 0.0f;
    else if (fraction > 1.0f)
        fraction = 1.0f;
    const ModelSequence& s = Seq(inst, (int32_t)first);
    // For a sequence from 5000 to 9000, a fraction of 0.25 gives 6000. The length is taken in 64
    // bits, as end minus start can exceed 32.
    const int32_t time = Clamp32((int64_t)s.start + (int64_t)(fraction * (float)((int64_t)s.end - s.start)));
    for (ModelDeformerEntry& e : inst->m_deformers)
        if (e.seq == (int32_t)first)
            e.time = time;
    inst->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelSetSequenceSpeed(HModel model, uint32_t id, float speed) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    uint32_t first;
    if (!SeqCount(inst) || !FindId(inst->m_skel, id, &first))
        return;
    // A script's speed: none that is no number, nor a backward or a runaway
    // one.
    if (!(speed >= 0.0f))
        speed = 0.0f;
    else if (speed > MODEL_SEQ_SPEED_MAX)
        speed = MODEL_SEQ_SPEED_MAX;
    // Reaches just the layers that exist now, so a speed must be set after the sequence was
    // layered. The next advance picks it up.
    for (ModelDeformerEntry& e : inst->m_deformers)
        if (e.seq == (int32_t)first)
            e.speed = speed;
}

void ModelStopSequence(HModel model, uint32_t id) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    uint32_t first;
    if (!SeqCount(inst) || !FindId(inst->m_skel, id, &first))
        return;
    std::vector<ModelDeformerEntry>& d = inst->m_deformers;
    // A sequence has one entry for each bone it drives, and all of them go together.
    d.erase(std::remove_if(d.begin(), d.end(), [&](const ModelDeformerEntry& e) { return e.seq == (int32_t)first; }),
            d.end());
    inst->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelGetSequences(HModel model, uint32_t id, uint32_t* seqCount, uint32_t* seqStartIndex) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    // An id that is not there gives a count of 0, with the start index still written; callers must
    // go by the count.
    ASSERT_TEXT(seqCount, "seqCount");
    ASSERT_TEXT(seqStartIndex, "seqStartIndex");
    *seqCount = FindId(inst->m_skel, id, seqStartIndex);
}

void ModelGetSequenceInfo(HModel model, uint32_t seqIndex, ModelSequenceInfo* data) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(data, "data");
    const uint32_t n = SeqCount(inst);
    if (!n) {
        *data = {0, 0.0f, 0.0f};
        return;
    }
    // A bad index is logged and answered with the data of sequence 0, so the caller gets filled
    // fields in either case.
    if (seqIndex >= n) {
        FileRef ref;
        FileRefInit(&ref, inst->m_skel->m_name.c_str());
        LogMsgA(LOG_DIAGNOSTIC, "Attempt to query invalid sequence %d on model %S", (int)seqIndex, ref.Str());
        seqIndex = 0;
    }
    const ModelSequence& s = Seq(inst, (int32_t)seqIndex);
    data->id = s.id;
    data->duration = (float)((int64_t)s.end - s.start) * 0.00001f;
    data->extra = s.extra;
}

const ModelSequenceKey* ModelGetSequenceKeys(HModel model, uint32_t seqIndex, uint32_t* count) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(count, "count");
    // One buffer for all models: the pointer returned holds until the next call that gets past the
    // index check, so a caller that needs the keys longer must copy them.
    static std::vector<ModelSequenceKey> s_keys;
    *count = 0;
    if (seqIndex >= SeqCount(inst))
        return nullptr;
    const ModelSkeleton* skel = inst->m_skel;
    const ModelSequence& s = Seq(inst, (int32_t)seqIndex);
    s_keys.clear();
    // The mark range comes from the record, so it is also bounded by both arrays, which are read
    // side by side.
    for (uint32_t i = s.firstMark; i < s.stopMark && i < skel->m_timeMarks.size() && i < skel->m_timeMarkTags.size();
         ++i)
        s_keys.push_back({skel->m_timeMarkTags[i], skel->m_timeMarks[i]});
    *count = (uint32_t)s_keys.size();
    return s_keys.data();
}

void ModelGetSequenceList(HModel model, TArray<uint32_t>* sequenceArray) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(sequenceArray, "sequenceArray");
    const uint32_t n = SeqCount(inst);
    // Adds to what the array already holds. Ids come in table order, and an id shared by several
    // sequences appears once for each.
    for (uint32_t i = 0; i < n; ++i)
        sequenceArray->Add(Seq(inst, (int32_t)i).id);
}

void ModelSetSequenceFallback(uint32_t count, const ModelSequenceFallback* pairs) {
    // The table is set once; to replace it, ModelSequenceFallbackReset must run first.
    ASSERT_TEXT(!s_fallback, "!s_fallback");
    // If an id occurs twice among the pairs, the first one stays, as emplace does not overwrite.
    s_fallback.reset(new std::unordered_map<uint32_t, uint32_t>);
    for (uint32_t i = 0; i < count; ++i)
        s_fallback->emplace(pairs[i].id, pairs[i].fallbackId);
}
