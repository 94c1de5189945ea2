// The model expansion over hostile stored model files (chunk containers in
// memory): nothing may be read outside the image, no assertion may fire,
// and what the expansion writes is a container whose geometry and skeleton
// chunks, when present, carry the format version.
#include <cstring>
#include <vector>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/model/mdlbloat.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> image = input.Rest();
    if (image.empty())
        return 0;
    const unsigned type = RiffGetType((unsigned)image.size(), image.data());
    if (type != 2 && type != 5)
        return 0;
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    HRiff bloated = RiffCreate(type), collision = RiffCreate(2);
    MdlBloat(L"models\\fuzz.mdl", source, bloated, collision);
    TArray<uint8_t> saved;
    RiffSave(bloated, &saved);
    FUZZ_CHECK(RiffGetType(saved.Count(), saved.Ptr()) == type);
    for (uint32_t id : {4000u, 4001u}) {
        unsigned bytes = 0;
        const void* chunk = RiffChunkLock(bloated, id, &bytes);
        if (!chunk)
            continue;
        uint32_t version;
        FUZZ_CHECK(bytes >= 4);
        memcpy(&version, chunk, 4);
        FUZZ_CHECK(version == 38);
        RiffChunkUnlock(bloated, id);
    }
    HandleClose(source);
    HandleClose(bloated);
    HandleClose(collision);
    return 0;
}
