/*
 * Judges a chat line one character at a time and writes a copy with '#' for whatever fails. Each
 * character is first mapped to its script range, then tested against the masks of the territory's
 * row. A failure does not stop the scan; its bit is gathered in one word that also decides the
 * result.
 */
#include "net/gamelib/gmchattext.h"

#include "base/os/oserr.h"
#include "base/services/charclass.h"

namespace {

struct TerritoryChars {
    uint32_t ranges;     // bit n: characters of range n (CharGetRange) pass
    uint8_t ideographs;  // ideographs pass when their class byte shares a bit
};

constexpr unsigned TERRITORIES = 8;
const TerritoryChars s_territories[TERRITORIES] = {
    {0x1E, 0},        {0x17C76, 0x03}, {0x1E, 0},           {0x16A76, 0x10},
    {0x1E9FE, 0x0C},  {0x16856, 0xC0}, {0x16856, 0xC0},     {0xFFFFFFFF, 0xFF},
};
// Ranges are used as shift counts on a 32-bit mask, so each must stay below 32.
static_assert(CHAR_RANGE_COUNT <= 32);

}  // namespace

uint32_t GmChatTextCheck(wchar_t* dst, const wchar_t* src, unsigned maxDstChars,
                         unsigned territory, bool unrestricted, uint32_t* failureFlags) {
    ASSERT(dst);
    ASSERT(maxDstChars);
    ASSERT(src);
    ASSERT(failureFlags);
    const TerritoryChars& allowed = s_territories[territory < TERRITORIES ? territory : 0];

    uint32_t failed = 0;
    // The previous character and its range, kept for this call only.
    wchar_t cachedChar = 0;
    // This pair needs no lookup: the terminator leaves the loop first, so ch is never 0 at the
    // comparison and the first character always misses the cache.
    int cachedRange = 0;
    unsigned i = 0;
    for (;; ++i) {
        // Tested before src[i] is read, so at most maxDstChars characters of src are touched.
        if (i == maxDstChars) {
            dst[maxDstChars - 1] = 0;
            failed |= GM_CHAT_FAILED_TOO_LONG;
            break;
        }
        const wchar_t ch = src[i];
        if (!ch) {
            dst[i] = 0;
            break;
        }
        if (ch != cachedChar) {
            cachedChar = ch;
            cachedRange = CharGetRange(ch);
        }
        const int range = cachedRange;
        bool ok;
        if (range <= 0) {
            ok = false;
            failed |= GM_CHAT_FAILED_CONTROL;
        } else {
            if (unrestricted)
                ok = true;
            else if (range == CHAR_RANGE_CJK)
                ok = (CharGetIdeographClass(ch) & allowed.ideographs) != 0;
            else
                ok = (allowed.ranges >> range) & 1;
            if (!ok)
                failed |= GM_CHAT_FAILED_TERRITORY;
        }
        dst[i] = ok ? ch : L'#';
    }
    *failureFlags = failed;
    return failed ? GM_CHAT_RESULT_REJECTED : 0;
}
