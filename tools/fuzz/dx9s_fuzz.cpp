// The compiled-shader chunk check over hostile material chunks: nothing may
// be read outside the bytes given, and the verdict depends on the chunk
// alone: bytes after it change nothing, and a chunk cut short of its
// declared size is refused.
#include <cstring>
#include <vector>

#include "engine/gr/dx9/dxshadercheck.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    const bool accepted = DxShaderBinaryCheck(chunk.empty() ? nullptr : chunk.data(), chunk.size());
    if (!accepted || chunk.size() < 8)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, chunk.data() + 4, 4);
    const uint64_t declared = 8 + uint64_t(bytes);
    FUZZ_CHECK(declared <= chunk.size());
    std::vector<uint8_t> longer(chunk);
    longer.insert(longer.end(), 64, 0xA5);
    FUZZ_CHECK(DxShaderBinaryCheck(longer.data(), longer.size()));
    const std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + (declared - 1));
    FUZZ_CHECK(!DxShaderBinaryCheck(cut.data(), cut.size()));
    return 0;
}
