// The character summary reader over hostile records: no record of any
// version may make it fail an assertion, read outside the record or invoke
// undefined behaviour. What it reads must write out and read back to the
// same 28 words.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/mission/charsummary.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> record = input.Rest();
    uint32_t words[CHAR_SUMMARY_WORDS];
    bool upgraded = false;
    if (!CharSummaryUnpack((uint32_t)record.size(), record.empty() ? nullptr : record.data(), words, &upgraded))
        return 0;
    if (words[6] > CHAR_SUMMARY_ENTRIES)
        std::abort();
    std::vector<uint8_t> packed;
    CharSummaryPack(words, &packed);
    uint32_t again[CHAR_SUMMARY_WORDS];
    bool second = true;
    if (!CharSummaryUnpack((uint32_t)packed.size(), packed.data(), again, &second) || second ||
        memcmp(words, again, sizeof(words)))
        std::abort();
    return 0;
}
