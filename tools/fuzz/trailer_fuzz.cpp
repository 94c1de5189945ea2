// A stream's stored bytes (content plus trailer) through the archive's read
// path: the trailer is decoded, and when it says the content is compressed,
// the size claim is bounded and the content expanded, as the archive does
// with a stream it reads. No input may fail an assertion, step outside a
// buffer, leak, allocate a size the decode did not bound, or yield a stream
// larger than ARCHIVE_MAX_EXPANDED_BYTES or than its stored bytes can hold.
//
// Input: extraBytes (16 bits, as an MFT entry holds it), then the stored
// bytes.
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "base/compress/cmpapi.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exearchivefmt.h"
#include "base/rtl/exe/exearchivetrailer.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

// Claims up to ARCHIVE_MAX_EXPANDED_BYTES are valid, and the archive
// allocates them before it expands. Expanding a large claim here would spend
// each run filling memory with what the decoder repeats (a damaged code
// table decodes to one symbol without consuming bits), and 64 MiB claims
// held the target to a few runs a second. The decoder takes the same paths
// for the first bytes of any claim, so a claim above this is expanded into
// this many bytes: the decoder stops where its output is full, as it does
// at the end of every stream. Four times the match window reaches every
// match distance and block change; a MiB of repeated symbols per input
// held the target below a thousand runs a second (the decoder over long
// outputs is the decompress target's).
constexpr uint32_t EXPAND_BUDGET_BYTES = 128 * 1024;

// One output block for the whole run: a fresh block of that size per input
// is mapped and unmapped by the sanitizer's allocator every time, which held
// the target to a few hundred runs a second. An output of n bytes takes the
// last n bytes of the block, so a write past its end meets the block's own
// guard, and the unused front is poisoned while the expansion runs, so a
// write before its start is seen too (to the sanitizer's 8-byte grain).
uint8_t* OutputAtEnd(uint32_t bytes) {
    static uint8_t* const s_block = new uint8_t[EXPAND_BUDGET_BYTES];
    uint8_t* output = s_block + (EXPAND_BUDGET_BYTES - bytes);
    ASAN_UNPOISON_MEMORY_REGION(s_block, EXPAND_BUDGET_BYTES);
    ASAN_POISON_MEMORY_REGION(s_block, EXPAND_BUDGET_BYTES - bytes);
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint32_t extraBytes = input.U16();
    const std::vector<uint8_t> stored = input.Rest();
    const uint32_t storedBytes = (uint32_t)stored.size();

    uint32_t content = 0xFFFFFFFF, expanded = 0xFFFFFFFF;
    const bool ok = ArchiveDecodeStreamTrailer(stored.data(), storedBytes, extraBytes, &content, &expanded);
    if (!ok) {
        FUZZ_CHECK(!content && !expanded);
        return 0;
    }
    // The decode agrees with the trailer parser on the same bytes.
    FUZZ_CHECK(extraBytes <= storedBytes && content == storedBytes - extraBytes);
    uint32_t parsed = 0;
    FUZZ_CHECK(ArchiveParseTrailer(stored.data() + content, extraBytes, &parsed) && parsed == expanded);
    if (!expanded)
        return 0;
    // A decoded stream is never smaller than its block nor above the limit.
    FUZZ_CHECK(content <= expanded && expanded <= ARCHIVE_MAX_EXPANDED_BYTES);
    FUZZ_CHECK(expanded <= CmpMaxExpandedBytes(content));
    const uint32_t outputBytes = expanded < EXPAND_BUDGET_BYTES ? expanded : EXPAND_BUDGET_BYTES;
    // Exactly that size as far as the sanitizer can tell (see OutputAtEnd).
    uint8_t* const output = OutputAtEnd(outputBytes);
    // The content alone, on a block of its own size: a read past it is seen.
    const std::vector<uint8_t> block(stored.begin(), stored.begin() + content);
    if (ArchiveExpandStream(output, outputBytes, block.data(), content) && content == outputBytes)
        FUZZ_CHECK(!content || !memcmp(output, block.data(), content));
    return 0;
}
