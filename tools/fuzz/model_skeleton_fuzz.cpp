// The model skeleton parser over hostile chunk 4001 bytes: nothing may be
// read outside the chunk, no assertion may fire, and an accepted skeleton
// has its sequences, its tracks and time marks within range.
#include <vector>

#include "engine/model/mdlfile.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    ModelSkeleton skel(L"fuzz.mdl");
    // The lists the generated files carry.
    skel.m_soundFiles = {L"a.wav", L"b.wav"};
    skel.m_spawnFiles = {L"s.mdl"};
    skel.m_lineageNames = {L"anim.mdl"};
    const uint8_t* begin = chunk.data();
    if (ModelSkeletonParse(&skel, begin, begin + chunk.size()) != MODEL_LOAD_OK)
        return 0;
    FUZZ_CHECK(skel.IsValid() && skel.m_sequences.size() == skel.m_seqCount);
    FUZZ_CHECK(!skel.m_tracks.empty());
    for (const ModelSequence& seq : skel.m_sequences)
        FUZZ_CHECK(seq.firstMark <= seq.stopMark && seq.stopMark <= skel.m_timeMarks.size());
    FUZZ_CHECK(skel.m_impostorDistance > 0);
    return 0;
}
