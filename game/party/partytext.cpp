// The coded texts of the party result codes (0-79 from the server, 80 the
// client's "allowed") and of the notice codes of messages 483 and 484, and
// server texts that are not coded text shown as plain text.
#include <string>

#include "base/rtl/log.h"
#include "game/party/partycli_int.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_NOT_NOW = 2599;     // the text of code 42
constexpr uint32_t TEXT_CODE70_PARAM = 82779;
constexpr uint32_t PARTY_TEXT_LITERAL = 8;  // "%str1%"

// Text ids by result code; TEXT_NONE where a code has no text of its own.
// The party's texts have a block of their own (result code n: 71500 + n,
// notice code n: 71590 + n), apart from the region names and the team
// notices.
constexpr uint32_t PARTY_TEXT_RESULT_FIRST = 71500;
constexpr uint32_t PARTY_TEXT_NOTICE_FIRST = 71590;

constexpr uint32_t PartyResultTextIdOf(uint32_t code) {
    return code == 42 ? TEXT_NOT_NOW
           : (code == 9 || code == 23 || code == 60 || code == 75) ? TEXT_NONE
                                                                  : PARTY_TEXT_RESULT_FIRST + code;
}

constexpr uint32_t PartyNoticeTextIdOf(uint32_t code) {
    return code == 5 ? TEXT_NONE : PARTY_TEXT_NOTICE_FIRST + code;
}

}  // namespace

uint32_t IPartyResultTextId(uint32_t code) {
    return code <= PARTY_RESULT_CODES ? PartyResultTextIdOf(code) : TEXT_NONE;
}

uint32_t IPartyNoticeTextId(uint32_t code) {
    return code < PARTY_NOTICE_CODES ? PartyNoticeTextIdOf(code) : TEXT_NONE;
}

namespace {

uint32_t PartyTextMapWord(uint32_t n) {
    uint32_t value = 0;
    if (!IPartyCliServices().mapWord(n, &value))
        return 0;
    return value;
}

}  // namespace

const CodedString* PartyCliGetResultText(uint32_t code) {
    const uint32_t textId = IPartyResultTextId(code);
    if (textId == TEXT_NONE) {
        if (code > PARTY_RESULT_CODES)
            LogMsgA(LOG_WARNING, "Party: result code %u has no text", code);
        return TextEncodeId(TEXT_NOT_NOW);
    }
    switch (code) {
    case 46:
    case 47:
        return TextEncode(textId, {{TEXT_PARAM_NUM1, PartyTextMapWord(12)}, {TEXT_PARAM_NUM1 + 1, PartyTextMapWord(13)}});
    case 68:
        return TextEncode(textId, {{TEXT_PARAM_NUM1, PartyTextMapWord(7) - PartyTextMapWord(8)}});
    case 70:
        return TextEncode(textId, {{TEXT_PARAM_CODED1, TextEncodeId(TEXT_CODE70_PARAM)}});
    default:
        return TextEncodeId(textId);
    }
}

const CodedString* PartyCliGetNoticeText(uint32_t code) {
    const uint32_t textId = IPartyNoticeTextId(code);
    if (textId == TEXT_NONE) {
        LogMsgA(LOG_WARNING, "Party: notice code %u has no text; the generic result shown", code);
        return TextEncodeId(TEXT_NOT_NOW);
    }
    return TextEncodeId(textId);
}

const CodedString* PartyLiteralText(const wchar_t* text) {
    // Units below 10 are format words of coded text.
    std::wstring clean(text ? text : L"");
    for (wchar_t& c : clean)
        if (c < STRING_CHAR_FIRST)
            c = 0xFFFD;
    return TextEncode(PARTY_TEXT_LITERAL, {{TEXT_PARAM_STR1, clean.c_str()}});
}
