// Packed string lists over hostile blocks, wide and narrow: the walk must
// never read at or past the end, every string it returns must end with a
// terminator inside the block, and the strings must tile the block from its
// start up to the last terminator.
//
// Input: the block, read as bytes (narrow) and as little-endian pairs (wide).
#include <memory>
#include <vector>

#include "base/services/strlist.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

template <typename Ch, typename Next>
void Walk(const Ch* block, size_t count, Next next) {
    const Ch* end = block + count;
    const Ch* cursor = block;
    size_t lastTerminator = 0;  // one past it
    for (size_t i = 0; i < count; ++i) {
        if (!block[i])
            lastTerminator = i + 1;
    }
    for (;;) {
        const Ch* before = cursor;
        const Ch* text = next(&cursor, end);
        if (!text) {
            FUZZ_CHECK(cursor == before);
            break;
        }
        FUZZ_CHECK(text == before && cursor > before && cursor <= end);
        FUZZ_CHECK(cursor[-1] == 0);
        for (const Ch* p = text; p < cursor - 1; ++p)
            FUZZ_CHECK(*p != 0);
    }
    FUZZ_CHECK((size_t)(cursor - block) == lastTerminator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized copies: the walk's reads are checked at the block's end.
    std::unique_ptr<char[]> narrow(new char[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        narrow[i] = (char)data[i];
    Walk(narrow.get(), size, StrListNextA);

    const size_t wideCount = size / 2;
    std::unique_ptr<wchar_t[]> wide(new wchar_t[wideCount ? wideCount : 1]);
    for (size_t i = 0; i < wideCount; ++i)
        wide[i] = (wchar_t)(data[2 * i] | data[2 * i + 1] << 8);
    Walk(wide.get(), wideCount, StrListNext);
    return 0;
}
