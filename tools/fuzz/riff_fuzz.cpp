// The chunked-file walker over hostile images: RiffGetType first, as callers
// must, then RiffOpen (on a copy and in place) and a lookup of every chunk.
// Each lookup is checked against a walk of the image made here from the
// format's rules (a zero-byte chunk is dropped, a later chunk replaces an
// earlier one of the same id, a truncated last chunk ends the walk), and the
// container saved and opened again must hold the same chunks.
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/array.h"
#include "base/services/riff.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct Expected {
    size_t offset;
    uint32_t bytes;
};

uint32_t Load32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

std::map<uint32_t, Expected> Walk(const std::vector<uint8_t>& image) {
    std::map<uint32_t, Expected> chunks;
    size_t offset = sizeof(RiffHdr);
    while (image.size() - offset >= sizeof(ChunkHdr)) {
        const uint32_t id = Load32(&image[offset]);
        const uint32_t bytes = Load32(&image[offset + 4]);
        if (bytes > image.size() - offset - sizeof(ChunkHdr))
            break;
        if (bytes)
            chunks[id] = Expected{offset + sizeof(ChunkHdr), bytes};
        offset += sizeof(ChunkHdr) + bytes;
    }
    return chunks;
}

// Every expected chunk is found with its bytes, and a few ids that are not
// in the image are missing.
void CheckChunks(HRiff riff, const std::vector<uint8_t>& image, const std::map<uint32_t, Expected>& chunks) {
    for (const auto& [id, expected] : chunks) {
        unsigned bytes = 0;
        const void* data = RiffChunkLock(riff, id, &bytes);
        FUZZ_CHECK(data && bytes == expected.bytes);
        FUZZ_CHECK(memcmp(data, &image[expected.offset], bytes) == 0);
        RiffChunkUnlock(riff, id);
    }
    for (uint32_t id : {0u, 1u, 0x61746164u, 0xFFFFFFFFu}) {
        if (chunks.count(id))
            continue;
        unsigned bytes = 1;
        FUZZ_CHECK(!RiffChunkLock(riff, id, &bytes) && bytes == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const std::vector<uint8_t> image = in.Rest();
    if (image.empty())
        return 0;
    const unsigned type = RiffGetType((unsigned)image.size(), image.data());
    if (type == RIFF_TYPE_INVALID)
        return 0;
    FUZZ_CHECK(type < RIFF_TYPES && image.size() >= sizeof(RiffHdr));
    const std::map<uint32_t, Expected> chunks = Walk(image);

    HRiff inPlace = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    CheckChunks(inPlace, image, chunks);
    HandleClose(inPlace);

    HRiff copy = RiffOpen(RIFF_CREATE_WRITE, (unsigned)image.size(), image.data());
    CheckChunks(copy, image, chunks);
    TArray<uint8_t> saved;
    RiffSave(copy, &saved);
    std::vector<uint8_t> savedImage(saved.Ptr(), saved.Ptr() + saved.Count());
    FUZZ_CHECK(RiffGetType((unsigned)savedImage.size(), savedImage.data()) == type);
    FUZZ_CHECK(Walk(savedImage).size() == chunks.size());
    HRiff reopened = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)savedImage.size(), savedImage.data());
    for (const auto& [id, expected] : chunks) {
        unsigned bytes = 0;
        const void* chunk = RiffChunkLock(reopened, id, &bytes);
        FUZZ_CHECK(chunk && bytes == expected.bytes && memcmp(chunk, &image[expected.offset], bytes) == 0);
        RiffChunkUnlock(reopened, id);
    }
    HandleClose(reopened);

    // Rewriting a chunk of the opened image replaces its data.
    if (!chunks.empty()) {
        const uint32_t id = chunks.begin()->first;
        TArray<uint8_t>* buffer = RiffChunkWriteLock(copy, id);
        buffer->Add(0x5A);
        RiffChunkWriteUnlock(copy, id);
        unsigned bytes = 0;
        const uint8_t* chunk = static_cast<const uint8_t*>(RiffChunkLock(copy, id, &bytes));
        FUZZ_CHECK(chunk && bytes == 1 && chunk[0] == 0x5A);
        RiffChunkUnlock(copy, id);
    }
    HandleClose(copy);
    return 0;
}
