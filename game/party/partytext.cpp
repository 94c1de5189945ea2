// The coded texts of the party result codes (0-79 from the server, 80 the
// client's "allowed") and of the notice codes of messages 483 and 484.
#include <string>

#include "base/rtl/log.h"
#include "game/party/partycli_int.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_NOT_NOW = 2599;     // the text of code 42
constexpr uint32_t TEXT_CODE70_PARAM = 82779;
constexpr uint32_t PARTY_TEXT_LITERAL = 8;  // "%str1%"

// Text ids by result code; TEXT_NONE where a code has no text of its own.
const uint32_t s_resultText[PARTY_RESULT_CODES + 1] = {
    2557, 2558, 2559, 2560, 2561, 2562, 2563, 2564, 2565, TEXT_NONE,
    2567, 2568, 2569, 2570, 2571, 2572, 2573, 2574, 2575, 2576,
    2577, 2578, 2579, TEXT_NONE, 2581, 2582, 2583, 2584, 2585, 2586,
    2587, 2588, 2589, 2590, 2591, 2592, 2593, 2594, 2595, 2596,
    2597, 2598, TEXT_NOT_NOW, 2600, 2601, 2602, 2603, 2604, 2605, 2606,
    2607, 2608, 2609, 2610, 2611, 2612, 2613, 2614, 2615, 2616,
    TEXT_NONE, 2618, 2619, 2620, 2621, 2622, 2623, 2624, 2625, 2626,
    2627, 2628, 2629, 2630, 2631, TEXT_NONE, 2633, 2634, 2635, 2636,
    2637,
};

const uint32_t s_noticeText[PARTY_NOTICE_CODES] = {
    2640, 2641, 2642, 2643, 2644, TEXT_NONE, 2646, 2647,
};

uint32_t MapWord(uint32_t n) {
    uint32_t value = 0;
    if (!IPartyCliServices().mapWord(n, &value))
        return 0;
    return value;
}

}  // namespace

const CodedString* PartyCliGetResultText(uint32_t code) {
    if (code > PARTY_RESULT_CODES || s_resultText[code] == TEXT_NONE) {
        if (code > PARTY_RESULT_CODES)
            LogMsgA(LOG_WARNING, "Party: result code %u has no text", code);
        return TextEncodeId(TEXT_NOT_NOW);
    }
    const uint32_t textId = s_resultText[code];
    switch (code) {
    case 46:
    case 47:
        return TextEncode(textId, {{TEXT_PARAM_NUM1, MapWord(12)}, {TEXT_PARAM_NUM1 + 1, MapWord(13)}});
    case 68:
        return TextEncode(textId, {{TEXT_PARAM_NUM1, MapWord(7) - MapWord(8)}});
    case 70:
        return TextEncode(textId, {{TEXT_PARAM_CODED1, TextEncodeId(TEXT_CODE70_PARAM)}});
    default:
        return TextEncodeId(textId);
    }
}

const CodedString* PartyCliGetNoticeText(uint32_t code) {
    if (code >= PARTY_NOTICE_CODES || s_noticeText[code] == TEXT_NONE) {
        LogMsgA(LOG_WARNING, "Party: notice code %u has no text; the generic result shown", code);
        return TextEncodeId(TEXT_NOT_NOW);
    }
    return TextEncodeId(s_noticeText[code]);
}

uint32_t IPartyResultTextId(uint32_t code) {
    return code <= PARTY_RESULT_CODES ? s_resultText[code] : TEXT_NONE;
}

const CodedString* PartyLiteralText(const wchar_t* text) {
    // Units below 10 are format words of coded text.
    std::wstring clean(text ? text : L"");
    for (wchar_t& c : clean)
        if (c < STRING_CHAR_FIRST)
            c = 0xFFFD;
    return TextEncode(PARTY_TEXT_LITERAL, {{TEXT_PARAM_STR1, clean.c_str()}});
}
