// The decompressor over hostile blocks, both methods: a damaged block must
// fail cleanly, never read or write outside the buffers or allocate a size it
// read. (The compressor's own data is never hostile; its round trips are the
// unit tests' business.)
//
// Input: flags (bit 0: pass an old source), output size (16 bits), old source
// size (16 bits, only with bit 0), the old source, then the block.
#include <cstring>
#include <memory>
#include <vector>

#include "base/compress/cmpapi.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const uint32_t outputBytes = in.U16();
    std::vector<uint8_t> old;
    if (flags & 1)
        old = in.Take(in.U16());
    const std::vector<uint8_t> block = in.Rest();

    // Exactly sized heap blocks: a step past either end is seen at once.
    std::unique_ptr<uint8_t[]> output(new uint8_t[outputBytes ? outputBytes : 1]);
    const int result = CmpDecompress(output.get(), outputBytes, block.empty() ? nullptr : block.data(),
                                     (uint32_t)block.size(), old.empty() ? nullptr : old.data(),
                                     (uint32_t)old.size());
    FUZZ_CHECK(result == 0 || result == 1);
    return 0;
}
