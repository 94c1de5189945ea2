// The agent texts' rules that need no platform: the cleaning of a speech
// bubble's text (another player's) and the cells of a floating number.
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "game/comm/comm.h"
#include "game/ui/game/agenttext/at_int.h"

namespace {

// Texts of more than this many characters are cut when shortening, to
// AT_CLEAN_SHORT_KEEP characters and "...".
constexpr uint32_t AT_CLEAN_SHORT_LIMIT = 31;
constexpr uint32_t AT_CLEAN_SHORT_KEEP = 28;

// The length of a text held with its 0 (its count when it has none).
uint32_t AtCleanLength(const TArray<wchar_t>& text) {
    const wchar_t* p = text.Ptr();
    uint32_t length = 0;
    while (length < text.Count() && p[length])
        ++length;
    return length;
}

// Removes `count` characters at `at` from the first `length` (the 0 after
// them moves along).
void AtCleanErase(wchar_t* text, uint32_t* length, uint32_t at, uint32_t count) {
    wmemmove(text + at, text + at + count, *length + 1 - (at + count));
    *length -= count;
}

const wchar_t* AtCleanFind(const wchar_t* text, uint32_t from, uint32_t length, wchar_t c) {
    for (uint32_t i = from; i < length; ++i) {
        if (text[i] == c)
            return text + i;
    }
    return nullptr;
}

// Link texts [A;B] keep A; the scan stops at the first '[' of another shape.
void AtCleanLinks(wchar_t* text, uint32_t* length) {
    uint32_t from = 0;
    for (;;) {
        const wchar_t* open = AtCleanFind(text, from, *length, L'[');
        if (!open)
            return;
        const auto o = (uint32_t)(open - text);
        const wchar_t* semi = AtCleanFind(text, o + 1, *length, L';');
        if (!semi || semi == open + 1)
            return;
        const auto s = (uint32_t)(semi - text);
        const wchar_t* close = AtCleanFind(text, s + 1, *length, L']');
        if (!close || close == semi + 1)
            return;
        const auto c = (uint32_t)(close - text);
        AtCleanErase(text, length, s, c - s);
        from = s + 1;
    }
}

// Paragraph tags go until the first '<' that begins anything else.
void AtCleanParagraphs(wchar_t* text, uint32_t* length) {
    uint32_t from = 0;
    for (;;) {
        const wchar_t* open = AtCleanFind(text, from, *length, L'<');
        if (!open)
            return;
        const auto o = (uint32_t)(open - text);
        if (o + 2 >= *length || text[o + 1] != L'p' || text[o + 2] != L'>')
            return;
        AtCleanErase(text, length, o, 3);
        from = o;
    }
}

}  // namespace

void CleanText(TArray<wchar_t>* text, uint32_t level, bool shorten) {
    ASSERT_TEXT(text, "text");
    if (!text->Count())
        return;
    const uint32_t count = text->Count();
    uint32_t length = AtCleanLength(*text);
    if (length == count) {
        // No 0 at the end: the last character makes room for it.
        LogMsgA(LOG_WARNING, "Speech text of %u characters without its end; the last one dropped", count);
        --length;
    }
    wchar_t* p = text->Ptr();
    p[length] = 0;
    AtCleanLinks(p, &length);
    AtCleanParagraphs(p, &length);
    ChatFilterText(p, level);
    const uint32_t filtered = (uint32_t)wcslen(p);
    ASSERT_TEXT(filtered <= length, "text->Count() >= newText.Count()");
    length = filtered;
    if (shorten && length > AT_CLEAN_SHORT_LIMIT) {
        wcscpy(p + AT_CLEAN_SHORT_KEEP, L"...");
        length = AT_CLEAN_SHORT_KEEP + 3;
    }
    text->Truncate(length + 1);
}

uint32_t AtNumberCells(int32_t number, uint32_t cells[6]) {
    if (number == 0) {
        cells[0] = 0;
        return 1;
    }
    // The magnitude of the lowest 32-bit number has no 32-bit value.
    const uint64_t magnitude = number < 0 ? (uint64_t)0 - (uint64_t)(int64_t)number : (uint64_t)number;
    uint32_t digits = 5;
    if (magnitude < 10)
        digits = 1;
    else if (magnitude < 100)
        digits = 2;
    else if (magnitude < 1000)
        digits = 3;
    else if (magnitude < 10000)
        digits = 4;
    cells[0] = number < 0 ? AT_CELL_MINUS : AT_CELL_PLUS;
    uint64_t rest = magnitude;
    for (uint32_t k = digits; k >= 1; --k) {
        cells[k] = (uint32_t)(rest % 10);
        rest /= 10;
    }
    return digits + 1;
}

