// The speech bubbles' cleaning of another player's text (CleanText): link
// texts, paragraph tags, the chat filter of every level and the shortening,
// over arbitrary wide text. The cleaned text is never longer than the
// input, keeps its end, reads nothing past it, and with the shortening is
// at most 31 characters.
//
// Input: a byte for the filter level (low two bits) and the shortening (bit
// 2), then the text as little-endian UTF-16 units (zeros included: the text
// ends at the first one); bit 3 drops the text's end, as a text array
// without its 0 would come.
#include <vector>

#include "base/rtl/array.h"
#include "game/ui/game/agenttext/at.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t steer = input.Byte();
    const uint32_t level = steer & 3;
    const bool shorten = (steer & 4) != 0;
    const bool noEnd = (steer & 8) != 0;
    const std::vector<uint8_t> bytes = input.Rest();
    TArray<wchar_t> text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.Add((wchar_t)(bytes[i] | (bytes[i + 1] << 8)));
    if (!noEnd)
        text.Add(0);
    const unsigned before = text.Count();
    CleanText(&text, level, shorten);
    FUZZ_CHECK(text.Count() <= before);
    if (!before) {
        FUZZ_CHECK(text.Count() == 0);
        return 0;
    }
    FUZZ_CHECK(text.Count() >= 1);
    FUZZ_CHECK(text.Top() == 0);
    unsigned length = 0;
    while (text[length])
        ++length;
    FUZZ_CHECK(length + 1 == text.Count());
    if (shorten)
        FUZZ_CHECK(length <= 31);
    return 0;
}
