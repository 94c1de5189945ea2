// The character summary readers over hostile records: the mission client's
// reader of every version and the character screens' decoding with its two
// short forms. No record may make either fail an assertion, read outside
// the record or invoke undefined behaviour. What the reader reads must
// write out and read back to the same 28 words; what the screens decode
// holds at most five items and writes a record that decodes to the same
// bytes again.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/mission/charsummary.h"
#include "game/ui/char/uicharsummary.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

void CheckScreenDecode(const std::vector<uint8_t>& record) {
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    int32_t invalid = 0;
    if (!UiCharSummaryDecode(&summary, (uint32_t)record.size(), record.empty() ? nullptr : record.data(),
                             &invalid)) {
        if (summary.appearance || summary.chapter != 1 || summary.mapId ||
            summary.locationCode != UI_CHAR_SUMMARY_NO_LOCATION || UiCharSummaryHasGuildGuid(&summary))
            std::abort();
        return;
    }
    if (summary.items.size() > UI_CHAR_SUMMARY_MAX_ITEMS)
        std::abort();
    std::vector<uint8_t> packed;
    UiCharSummaryEncode(&summary, &packed);
    if (packed.size() > UI_CHAR_SUMMARY_MAX_BYTES)
        std::abort();
    UiCharSummary again;
    UiCharSummaryInit(&again);
    if (!UiCharSummaryDecode(&again, (uint32_t)packed.size(), packed.data(), nullptr))
        std::abort();
    std::vector<uint8_t> repacked;
    UiCharSummaryEncode(&again, &repacked);
    if (repacked != packed)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> record = input.Rest();
    CheckScreenDecode(record);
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
