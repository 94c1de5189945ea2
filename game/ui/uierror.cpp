// Error texts: per request kind the fields of its result record, the
// special codes of the kind, the common table, bans, territories, store
// sub-codes and the server addresses.
#include "game/ui/uierror.h"

#include <cstdio>
#include <cstring>

#include "base/os/exesocket.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/dialog/dlgmsg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/account/actdlg.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror_int.h"
#include "game/ui/uiroot.h"

namespace {

// Null until a test installs a table. Only GetReconnectAddress and GetAccountTerritory look at it,
// and each checks its own slot, so a table may replace just one call.
const UiErrorTestHooks* s_uierrorHooks;

// Marks a missing field. Has and ReadName turn it down before they compare it with the record's
// size, so it is not taken for an offset even in a very large record.
constexpr uint16_t NONE = 0xFFFF;

// Where a kind's record keeps the fields this module reads (byte offsets
// after which the field lies; NONE when the kind has no such field).
struct KindLayout {
    uint32_t kind;
    uint16_t name;
    // The most characters to read. It must not exceed UI_ERROR_NAME_CHARS, because UiErrorGetText
    // reads the name into a buffer of that size plus the terminator.
    uint16_t nameChars;
    uint16_t address;
    uint16_t territory;
    uint16_t diagnostic;  // {i16, u16, u16, i16}
    // Zero, which is also what a record too short for the field gives, leads to the ban text
    // without a duration.
    uint16_t banMinutes;
    uint16_t banReason;
    uint16_t subcode;
    // Set for kind 29 alone, where zero or nonzero chooses between the two texts of code 19.
    uint16_t extra;
};

// The login's (GcLoginResult), the territory change's, the play's, the
// character selection's, the e-mail requests', the renames' and the
// store's result records.
const KindLayout LAYOUTS[] = {
    {13, 4, 64, NONE, NONE, NONE, NONE, NONE, NONE, NONE},
    {14, 132, 20, 172, 196, 200, 280, 284, NONE, NONE},
    {16, 132, 64, NONE, NONE, NONE, NONE, NONE, NONE, NONE},
    {18, 4, 64, NONE, NONE, NONE, NONE, NONE, NONE, NONE},
    {29, NONE, 0, 56, 16, NONE, NONE, NONE, NONE, 80},
    {30, NONE, 0, 12, NONE, NONE, NONE, NONE, NONE, NONE},
    {35, 4, 20, 60, NONE, NONE, NONE, NONE, NONE, NONE},
    {37, 4, 20, NONE, NONE, NONE, NONE, NONE, NONE, NONE},
    {55, NONE, 0, NONE, NONE, NONE, NONE, NONE, 4, NONE},
    {59, NONE, 0, NONE, NONE, NONE, NONE, NONE, 4, NONE},
    {60, NONE, 0, NONE, NONE, NONE, NONE, NONE, 4, NONE},
    {203, 4, 20, NONE, NONE, NONE, NONE, NONE, NONE, NONE},
};
// Stands in for a kind without a row: its name reads as empty, its address as null and its numbers
// as 0, so only the error code at offset 0 counts.
const KindLayout NO_FIELDS = {0, NONE, 0, NONE, NONE, NONE, NONE, NONE, NONE, NONE};

// Never fails: an unlisted kind gets NO_FIELDS, so callers can use the result without a check.
const KindLayout& FindLayout(uint32_t kind) {
    for (const KindLayout& layout : LAYOUTS)
        if (layout.kind == kind)
            return layout;
    return NO_FIELDS;
}

// The record within its size.
struct Record {
    // Borrowed from the caller, not owned. It may be null only together with size 0, which
    // UiErrorGetText ensures.
    const uint8_t* bytes;
    uint32_t size;

    // Every fixed-size read goes through this check. The sum is made in 64 bits so that it cannot
    // wrap. For example, the ban minutes of kind 14 at offset 280 need a record of at least 284
    // bytes.
    bool Has(uint16_t offset, uint32_t fieldBytes) const {
        return offset != NONE && (uint64_t)offset + fieldBytes <= size;
    }
    // An absent or cut field reads as 0, so callers cannot tell it from a stored 0. The bytes are
    // copied because the record pointer need not be aligned for a uint32_t.
    uint32_t U32(uint16_t offset) const {
        uint32_t value = 0;
        if (Has(offset, 4))
            memcpy(&value, bytes + offset, 4);
        return value;
    }
    uint16_t U16(uint16_t offset) const {
        uint16_t value = 0;
        if (Has(offset, 2))
            memcpy(&value, bytes + offset, 2);
        return value;
    }
};

// A name of at most `chars` characters: cut at its terminator, at the end
// of the record or after `chars` characters; words that coded text cannot
// carry as characters become U+FFFD.
void ReadName(const Record& record, uint16_t offset, unsigned chars, wchar_t* out) {
    // Counts the characters written, so the terminator below lands right after them; with no field
    // at all the result is the empty string. The output needs room for chars + 1.
    unsigned count = 0;
    if (offset != NONE && offset < record.size) {
        // An odd last byte is dropped: a 139-byte record with the name at 132 has 7 bytes left,
        // which gives 3 characters. The subtraction cannot wrap, as the offset was just found to
        // be below the size.
        unsigned fit = (record.size - offset) / 2;
        unsigned limit = chars < fit ? chars : fit;
        for (; count < limit; ++count) {
            uint16_t word;
            // Names are 16-bit units in the record whatever the size of wchar_t, hence the step of
            // 2 bytes and the copy through a uint16_t.
            memcpy(&word, record.bytes + offset + 2 * count, 2);
            if (!word)
                break;
            out[count] = word < STRING_CHAR_FIRST ? (wchar_t)0xFFFD : (wchar_t)word;
        }
    }
    out[count] = 0;
}

// An address of only zero bytes means that there is none; this is the one test for it in record,
// reconnect and caller-given addresses.
bool IsZeroAddress(const ExeAddress& address) {
    const uint8_t* p = (const uint8_t*)&address;
    for (size_t i = 0; i < sizeof(address); ++i)
        if (p[i])
            return false;
    return true;
}

// The record's address, or null when it has none or it is all zero.
const ExeAddress* ReadAddress(const Record& record, uint16_t offset, ExeAddress* out) {
    if (!record.Has(offset, sizeof(ExeAddress)))
        return nullptr;
    memcpy(out, record.bytes + offset, sizeof(ExeAddress));
    return IsZeroAddress(*out) ? nullptr : out;
}

// Fills *out completely on the real path: the mission client's six words are copied as they are,
// and the assertion stops the build if ExeAddress ever changes its size.
void GetReconnectAddress(ExeAddress* out) {
    if (s_uierrorHooks && s_uierrorHooks->getReconnectAddress)
        s_uierrorHooks->getReconnectAddress(out);
    else {
        static_assert(sizeof(ExeAddress) == 6 * sizeof(uint32_t), "the server record is an address");
        uint32_t record[6];
        MissionCliGetReconnectServerRecord(record);
        memcpy(out, record, sizeof(record));
    }
}

uint32_t GetAccountTerritory() {
    if (s_uierrorHooks && s_uierrorHooks->getAccountTerritory)
        return s_uierrorHooks->getAccountTerritory();
    return GcApiGetAccountTerritory();
}

// Wraps the plain string in the pass-through text, because the address texts take a coded text as
// their parameter and not a string.
const CodedString* AddressText(const ExeAddress* address) {
    wchar_t text[UI_ERROR_ADDRESS_CHARS];
    AddrToString(address, text, UI_ERROR_ADDRESS_CHARS, ADDR_FORMAT_ADDRESS_AND_PORT);
    return TextEncode(UI_ERROR_TEXT_PASS_THROUGH, {{TEXT_PARAM_STR1, text}});
}

// Codes that are the same text with the name in every kind that has them.
const CodedString* NameText(uint32_t textId, const wchar_t* name) {
    return TextEncode(textId, {{TEXT_PARAM_STR1, name}});
}

}  // namespace

// Each row is the code, its text and the text nested in that one, 0 for none. The search takes the
// first match, so a second row for a code would never be reached. Code 45 gives the plain ban text
// here; only kind 14 has the fields for a more exact one.
const UiErrorCodeRow UI_ERROR_CODE_ROWS[] = {
    {3, 1262, 0}, {4, 1262, 0}, {10, 1262, 0}, {13, 1262, 0}, {15, 1262, 0}, {16, 1262, 0}, {19, 1262, 0},
    {20, 1262, 0}, {24, 1262, 0}, {40, 1262, 0}, {42, 1262, 0}, {46, 1262, 0}, {48, 1262, 0}, {50, 1262, 0},
    {56, 1262, 0}, {57, 1262, 0}, {72, 1262, 0}, {109, 1262, 0}, {127, 1262, 0}, {241, 1262, 0},
    {103, 1243, 0}, {102, 1244, 0}, {133, 1245, 0}, {104, 1246, 0}, {105, 1247, 0}, {120, 1248, 0},
    {121, 1249, 0}, {119, 1250, 0}, {122, 1251, 0}, {58, 1253, 0}, {107, 1254, 0}, {6, 1255, 0},
    {12, 1256, 0}, {7, 1257, 0}, {5, 1258, 0}, {164, 1259, 0}, {165, 1260, 0}, {49, 1263, 0}, {26, 1264, 0},
    {11, 1265, 0}, {41, 1266, 0}, {43, 1267, 0}, {44, 1268, 0}, {45, 1271, 0}, {17, 1279, 0}, {47, 1281, 0},
    {35, 1282, 0}, {9, 1283, 0}, {93, 1284, 0}, {116, 1288, 0}, {125, 1297, 0}, {126, 1298, 0}, {94, 1299, 0},
    {95, 1300, 0}, {34, 1302, 0}, {141, 1305, 0}, {140, 1306, 0}, {167, 31413, 31412}, {181, 41983, 0},
    {186, 47358, 0}, {207, 59815, 0}, {180, 61773, 0}, {223, 81475, 0}, {128, 81872, 81862},
    {247, 99707, 0},
};
const unsigned UI_ERROR_CODE_ROW_COUNT = sizeof(UI_ERROR_CODE_ROWS) / sizeof(UI_ERROR_CODE_ROWS[0]);

// Sub-codes of codes 175 and 179 in runs: first and last sub-code, the text
// of the first (the texts of a run follow one another).
const UiErrorSubcodeRun UI_ERROR_SUBCODE_RUNS[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401},
    {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446},
    {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454},
    {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378}, {1094, 1110, 39458},
    {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};
const unsigned UI_ERROR_SUBCODE_RUN_COUNT =
    sizeof(UI_ERROR_SUBCODE_RUNS) / sizeof(UI_ERROR_SUBCODE_RUNS[0]);

void UiErrorSetTestHooks(const UiErrorTestHooks* hooks) {
    // Only the pointer is kept, so the table must stay alive until another call replaces it.
    s_uierrorHooks = hooks;
}

// The texts in this table never hold an address, so the flag is cleared on every path and the
// caller stays free to append one.
const CodedString* UiErrorCodeText(uint32_t errorCode, bool* addressUsed) {
    if (addressUsed)
        *addressUsed = false;
    for (const UiErrorCodeRow& row : UI_ERROR_CODE_ROWS) {
        if (row.code != errorCode)
            continue;
        // Code 167, for example, becomes text 31413 with text 31412 as its parameter, while code 5
        // is simply text 1258.
        if (row.nestedTextId)
            return TextEncode(row.textId, {{TEXT_PARAM_CODED1, TextEncodeId(row.nestedTextId)}});
        return TextEncodeId(row.textId);
    }
    return TextEncodeId(UI_ERROR_TEXT_UNKNOWN);
}

const CodedString* UiErrorBanText(uint32_t minutes, uint32_t reason) {
    if (!minutes)
        return TextEncodeId(UI_ERROR_TEXT_BANNED);
    // Part hours round up, so a short ban never shows as 0 hours: 1 minute gives 1 hour and 61
    // minutes give 2. Dividing first and then adding the rest also avoids the overflow that adding
    // 59 to a large value could cause.
    uint32_t hours = minutes / 60 + (minutes % 60 ? 1 : 0);
    // 8760 hours are 365 days. From there on the texts state no duration, so they take no number.
    // Because of the rounding, 525,541 minutes already count: 8759 hours and one minute become
    // 8760.
    if (hours >= 8760) {
        uint32_t textId;
        switch (reason) {
        case 4: textId = 1315; break;
        case 5: textId = 1309; break;
        case 6: textId = 1308; break;
        case 7: textId = 1307; break;
        case 16: textId = 1311; break;
        case 17: textId = 1312; break;
        case 18: textId = 1313; break;
        case 19: textId = 1314; break;
        case 20: textId = 81870; break;
        case 26: textId = 81875; break;
        case 27: textId = 81874; break;
        case 29:
        case 30: textId = 88053; break;
        default: textId = 1310; break;
        }
        return TextEncodeId(textId);
    }
    uint32_t textId;
    // The same reason has different texts above and below the limit, and some reasons have their
    // own text on one side only. Reason 1, for instance, is 1319 here but falls to the default
    // 1310 for a long ban.
    switch (reason) {
    case 1: textId = 1319; break;
    case 2: textId = 1321; break;
    case 4: textId = 1322; break;
    case 5: textId = 1318; break;
    case 6: textId = 1317; break;
    case 7: textId = 1316; break;
    case 10: textId = 1320; break;
    case 12: textId = 1324; break;
    case 13: textId = 1325; break;
    case 14: textId = 1326; break;
    case 15: textId = 1327; break;
    case 16: textId = 1328; break;
    case 17: textId = 1329; break;
    case 18: textId = 1330; break;
    case 19: textId = 1331; break;
    case 21: textId = 1333; break;
    case 22: textId = 1334; break;
    case 25:
        // Returns directly because this text needs a nested text besides the hours; the others
        // share the single call below.
        return TextEncode(79423, {{TEXT_PARAM_CODED1, TextEncodeId(81877)}, {TEXT_PARAM_NUM1, hours}});
    case 28: textId = 85985; break;
    case 29:
    case 30: textId = 88053; break;
    default: textId = 1323; break;
    }
    return TextEncode(textId, {{TEXT_PARAM_NUM1, hours}});
}

// Tells the caller through *addressUsed whether the address is already inside the text, so that it
// is not appended a second time. Both forms nest the territory's name and the same tail; without
// an address the tail moves up to the second parameter.
const CodedString* UiErrorRegionText(int32_t territory, const ExeAddress* address,
                                     bool* addressUsed) {
    const CodedString* name = TextEncodeId(UiGetTerritoryTextId(territory));
    const CodedString* tail = TextEncodeId(UI_ERROR_TEXT_TERRITORY_TAIL);
    if (address && !IsZeroAddress(*address)) {
        if (addressUsed)
            *addressUsed = true;
        return TextEncode(1296, {{TEXT_PARAM_CODED1, name},
                                 {TEXT_PARAM_CODED1 + 1, AddressText(address)},
                                 {TEXT_PARAM_CODED3, tail}});
    }
    if (addressUsed)
        *addressUsed = false;
    return TextEncode(1295, {{TEXT_PARAM_CODED1, name}, {TEXT_PARAM_CODED1 + 1, tail}});
}

// Adds the distance from the start of the run to the run's first text: sub-code 1003 lies in 1001
// to 1008, so it gives 39379 + 2 = 39381. Sub-codes in a gap, such as 1033, give 0. The runs must
// not overlap, or the earlier one would win.
uint32_t UiErrorSubcodeTextId(uint32_t subcode) {
    for (const UiErrorSubcodeRun& run : UI_ERROR_SUBCODE_RUNS)
        if (subcode >= run.first && subcode <= run.last)
            return run.firstTextId + (subcode - run.first);
    return 0;
}

const CodedString* UiErrorSubcodeText(uint32_t code, uint32_t subcode, uint32_t* errorCode) {
    ASSERT(errorCode);
    *errorCode = code;
    const CodedString* text;
    if (code == 173) {
        text = TextEncodeId(40825);
    } else if (code == 174) {
        text = TextEncodeId(41252);
    } else if (code == UI_ERROR_CODE_SUBCODE_A || code == UI_ERROR_CODE_SUBCODE_B) {
        // Reported so that support sees both numbers; a product that does not
        // fit shows the code alone.
        uint64_t combined = (uint64_t)code * 10000 + subcode;
        // Code 175 with sub-code 1001 is reported as 1751001. The product is made in 64 bits so
        // that the test sees the full number and not a wrapped one.
        if (combined <= UINT32_MAX)
            *errorCode = (uint32_t)combined;
        uint32_t textId = UiErrorSubcodeTextId(subcode);
        text = textId ? TextEncodeId(textId) : UiErrorCodeText(code, nullptr);
    } else {
        text = UiErrorCodeText(code, nullptr);
    }
    // The number passed on is the one to show. A store record has no address, but code 7 still
    // brings in the reconnect address here.
    return UiErrorAppendAddress(*errorCode, nullptr, text);
}

// Wraps the message in a text with one or two addresses, or returns it unchanged when there is
// none. The given address always comes first; the reconnect address follows it, or takes its place
// when no usable one was given.
const CodedString* UiErrorAppendAddress(uint32_t errorCode, const ExeAddress* address,
                                        const CodedString* message) {
    const CodedString* first = nullptr;
    const CodedString* second = nullptr;
    if (address && !IsZeroAddress(*address))
        first = AddressText(address);
    if (errorCode == UI_ERROR_CODE_LOST) {
        ExeAddress reconnect;
        memset(&reconnect, 0, sizeof(reconnect));
        GetReconnectAddress(&reconnect);
        if (!IsZeroAddress(reconnect) &&
            (!first || memcmp(&reconnect, address, sizeof(reconnect)) != 0)) {
            if (first)
                second = AddressText(&reconnect);
            else
                first = AddressText(&reconnect);
        }
    }
    if (first && second)
        return TextEncode(UI_ERROR_TEXT_TWO_ADDRESSES, {{TEXT_PARAM_CODED1, message},
                                                        {TEXT_PARAM_CODED1 + 1, first},
                                                        {TEXT_PARAM_CODED3, second}});
    if (first)
        return TextEncode(UI_ERROR_TEXT_WITH_ADDRESS,
                          {{TEXT_PARAM_CODED1, message}, {TEXT_PARAM_CODED1 + 1, first}});
    return message;
}

const CodedString* UiErrorGetText(uint32_t kind, const void* record, uint32_t bytes,
                                  uint32_t* errorCode) {
    ASSERT_TEXT(errorCode, "errorCode");
    // A null record counts as zero bytes whatever size came with it, so all reads below give 0 or
    // nothing and the error code becomes 0.
    Record rec = {(const uint8_t*)record, record ? bytes : 0};
    const KindLayout& layout = FindLayout(kind);
    uint32_t code = rec.U32(0);
    *errorCode = code;
    // The store kinds leave here: their records hold only a code and a sub-code, and
    // UiErrorSubcodeText sets *errorCode again, possibly to the combined number.
    if (kind == 55 || kind == 59 || kind == 60)
        return UiErrorSubcodeText(code, rec.U32(layout.subcode), errorCode);

    wchar_t name[UI_ERROR_NAME_CHARS + 1];
    ReadName(rec, layout.name, layout.nameChars, name);
    ExeAddress addressRecord;
    // Points into addressRecord or is null, so it must not outlive this call.
    const ExeAddress* address = ReadAddress(rec, layout.address, &addressRecord);
    // Set once a text already names the address; it keeps the address from being shown twice at
    // the end.
    bool addressUsed = false;
    const CodedString* text = nullptr;

    // The kind's own reading of a code goes before the common table. Code 25 names the taken name
    // for kinds 37 and 203, for example, but in another kind it ends in the unknown text. A case
    // that leaves text null falls through to the table.
    switch (kind) {
    case 13:
        if (code == 22)
            text = NameText(1270, name);
        break;
    case 14:
        switch (code) {
        case 8: text = UiErrorRegionText((int32_t)rec.U32(layout.territory), address, &addressUsed); break;
        case 18: text = TextEncodeId(1280); break;
        case 21: text = NameText(1277, name); break;
        case 32: text = TextEncodeId(1261); break;
        // Read from the record's ban fields. If the record ends before them, minutes is 0 and the
        // player gets the plain ban text.
        case 45: text = UiErrorBanText(rec.U32(layout.banMinutes), rec.U32(layout.banReason)); break;
        case 128: text = TextEncode(81872, {{TEXT_PARAM_CODED1, TextEncodeId(81862)}}); break;
        case 224: text = TextEncodeId(81871); break;
        case 225: text = TextEncode(81873, {{TEXT_PARAM_CODED1, TextEncodeId(81864)}}); break;
        case 226: text = TextEncodeId(82873); break;
        case 227: text = TextEncodeId(89055); break;
        case 244: text = NameText(99708, name); break;
        case 249: text = TextEncodeId(1272); break;
        }
        break;
    case 16:
        if (code == 22)
            text = NameText(1270, name);
        else if (code == 70)
            text = TextEncodeId(1252);
        break;
    case 18:
        if (code == 21)
            text = NameText(1277, name);
        else if (code == 67)
            text = NameText(1278, name);
        else if (code == 68)
            text = TextEncodeId(1269);
        break;
    case 29:
        // A missing field reads as 0 and so gives 1289.
        if (code == 19)
            text = TextEncodeId(rec.U32(layout.extra) ? 1290 : 1289);
        else if (code == 33)
            text = TextEncodeId(1291);
        break;
    case 35:
        // This kind's layout has no territory field, so the territory comes from the account
        // session.
        if (code == 8)
            text = UiErrorRegionText((int32_t)GetAccountTerritory(), address, &addressUsed);
        break;
    case 37:
        if (code == 25)
            text = NameText(1273, name);
        else if (code == 29)
            text = NameText(1274, name);
        else if (code == 31)
            text = NameText(1275, name);
        break;
    case 203:
        switch (code) {
        case 25: text = NameText(1273, name); break;
        case 29: text = NameText(1274, name); break;
        case 31: text = NameText(1275, name); break;
        case 232: text = NameText(88054, name); break;
        case 235: text = NameText(87738, name); break;
        }
        break;
    }
    // Reached when the kind has no text of its own for the code; codes missing from the table as
    // well end as UI_ERROR_TEXT_UNKNOWN.
    if (!text)
        text = UiErrorCodeText(code, &addressUsed);

    if (kind == 14) {
        // Zero, also read from a record that ends before this field, means no diagnostic and no
        // suffix. Otherwise the four 16-bit parts follow the text after a blank line: -5, 2, 7 and
        // 1 become [-5:2:7:1]. The longest form has 29 characters, well within the 64. This comes
        // before the address so that the address wraps the finished message.
        int16_t part0 = (int16_t)rec.U16(layout.diagnostic);
        if (part0) {
            wchar_t suffix[64];
            swprintf(suffix, 64, L"\n\n[%d:%u:%u:%d]", (int)part0,
                     (unsigned)rec.U16(layout.diagnostic + 2), (unsigned)rec.U16(layout.diagnostic + 4),
                     (int)(int16_t)rec.U16(layout.diagnostic + 6));
            text = TextAppend(text, UI_ERROR_TEXT_PASS_THROUGH, {{TEXT_PARAM_STR1, suffix}});
        }
    }

    // Kinds whose table names no address add none.
    bool kindHasAddress = kind == 13 || kind == 14 || kind == 22 || kind == 29 || kind == 30 ||
                          kind == 35;
    // With kind 14 and code 8 the territory text already holds the address, so null is passed;
    // code 5 of the same kind gets it appended here. The reconnect address of code 7 is added
    // whatever the kind.
    return UiErrorAppendAddress(code, kindHasAddress && !addressUsed ? address : nullptr, text);
}

// ---------------------------------------------------------------------------
// The dialogs.

namespace {

constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_NAME_TAKEN = 1273;
constexpr uint32_t TEXT_NAME_INVALID = 1274;
constexpr uint32_t TEXT_NAME_REFUSED = 1275;

// The message dialog's styles of an error frame.
constexpr uint32_t MSG_STYLES_NO_ICON = 0x108000;
// Differs from the style without an icon only in the bit 0x80000.
constexpr uint32_t MSG_STYLES_ICON = 0x188000;
constexpr uint32_t MSG_STYLES_CONFIRM = 0x49000;
constexpr uint32_t REAUTH_STYLES = 48;

// Web pages of the links 1 to 9 in error texts.
constexpr uint32_t LINK_URL_IDS[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// Tells the parent and goes, unless the parent destroyed the dialog.
void NotifyAndClose(uint32_t id, uint32_t notifyId) {
    FrameNotifyParent(id, notifyId, nullptr, nullptr);
    if (FrameIsValid(id))
        FrameDestroy(id);
}

// The create message carries the address of the create parameter, not the parameter itself, hence
// the extra dereference. Null gives a dialog without text.
const CodedString* CreateText(void* param) {
    return param ? *static_cast<const CodedString* const*>(param) : nullptr;
}

// Creates the inner dialog at the child code that ActivateChild and the notification handlers look
// for. The label goes out last because it is a message to the finished dialog; the confirmation
// adds its second label afterwards.
uint32_t CreateMessageDialog(uint32_t id, uint32_t styles, const CodedString* text) {
    const uint32_t dialog = FrameCreate(id, styles, UI_ERROR_CHILD_DIALOG, UiCtlDlgMsgProc,
                                        const_cast<CodedString*>(text), nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_5_TEXT, const_cast<CodedString*>(TextEncodeId(TEXT_OK)),
                     nullptr);
    return dialog;
}

// The parameter is only a flag here: null means the frame is not being activated, and nothing is
// passed on. Otherwise activation moves to the inner dialog, which holds the buttons.
void ActivateChild(uint32_t id, void* param) {
    if (!param)
        return;
    if (const uint32_t child = FrameGetChild(id, UI_ERROR_CHILD_DIALOG))
        FrameActivate(child);
}

// The text with the code as three digits.
const CodedString* WithCode(const CodedString* text, uint32_t errorCode) {
    // At most 8 digits shown.
    char narrow[9];
    // Pads to three digits and cuts after eight: 7 shows as 007, and a combined store number such
    // as 1751001 fits whole.
    snprintf(narrow, sizeof(narrow), "%03u", static_cast<unsigned>(errorCode));
    wchar_t digits[9];
    for (size_t i = 0; i < sizeof(narrow); ++i)
        digits[i] = static_cast<unsigned char>(narrow[i]);
    return TextEncode(UI_ERROR_TEXT_WITH_CODE, {{TEXT_PARAM_CODED1, text}, {TEXT_PARAM_STR1 + 1, digits}});
}

uint32_t Create(uint32_t parent, uint32_t childCode, uint32_t styles, FrameProc proc,
                const CodedString* text) {
    return FrameCreate(parent, styles, childCode, proc, const_cast<CodedString*>(text), nullptr);
}

}  // namespace

int UiErrorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The error frame's own style bits are translated into the message dialog's. A frame with
        // 0x30A0, for example, gets the styles without an icon plus the wide one.
        uint32_t styles =
            (hdr->styles & UI_ERROR_STYLE_NO_ICON) ? MSG_STYLES_NO_ICON : MSG_STYLES_ICON;
        if (hdr->styles & UI_ERROR_STYLE_WIDE)
            styles |= DLG_MSG_STYLE_WIDE;
        CreateMessageDialog(id, styles, CreateText(param));
        break;
    }
    case FRAME_MSG_ACTIVATE:
        ActivateChild(id, param);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode != UI_ERROR_CHILD_DIALOG)
            break;
        if (notify.notifyId == DLG_MSG_NOTIFY_BTN_5) {
            // The frame may be gone when this returns, so the message ends here and must not go on
            // to FrameDefProc.
            NotifyAndClose(id, UI_ERROR_NOTIFY_OK);
            return 1;
        }
        if (notify.notifyId == DLG_MSG_NOTIFY_LINK) {
            // The notification's pointer holds the link's number itself and must not be
            // dereferenced. Link 3 opens the page of LINK_URL_IDS[2], id 37; 0 and anything above
            // 9 are only logged, which matters if a text gets a new link without a page.
            const uintptr_t link = reinterpret_cast<uintptr_t>(notify.param);
            if (link >= 1 && link <= sizeof(LINK_URL_IDS) / sizeof(LINK_URL_IDS[0]))
                UiOpenUrl(LINK_URL_IDS[link - 1]);
            else
                LogMsg(LOG_WARNING, L"UiErrorProc: the message has a link %u without a page",
                       static_cast<unsigned>(link));
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Built like UiErrorProc but with a second button, and with one fixed set of styles in place of
// the icon and wide choices. It handles no links, so their notifications go on to FrameDefProc.
int UiErrorConfirmProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t dialog = CreateMessageDialog(id, MSG_STYLES_CONFIRM, CreateText(param));
        FrameSendMessage(dialog, DLG_MSG_SET_BTN_2_TEXT,
                         const_cast<CodedString*>(TextEncodeId(TEXT_CANCEL)), nullptr);
        break;
    }
    case FRAME_MSG_ACTIVATE:
        ActivateChild(id, param);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode != UI_ERROR_CHILD_DIALOG)
            break;
        if (notify.notifyId == DLG_MSG_NOTIFY_BTN_5) {
            NotifyAndClose(id, UI_ERROR_NOTIFY_CANCEL);
            return 1;
        }
        if (notify.notifyId == DLG_MSG_NOTIFY_BTN_2) {
            NotifyAndClose(id, UI_ERROR_NOTIFY_OK);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiErrorReauthProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Takes the same child code as the message dialogs, so activation and the child check
        // below work alike. The create parameter is not read, which lets UiErrorCreateReauthDialog
        // pass a null text.
        FrameSubclass(FrameCreate(id, REAUTH_STYLES, UI_ERROR_CHILD_DIALOG, ActDlgAuthProc, nullptr, nullptr),
                      UiCtlDlgProc, 0);
        break;
    case FRAME_MSG_ACTIVATE:
        ActivateChild(id, param);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode != UI_ERROR_CHILD_DIALOG)
            break;
        if (notify.notifyId == ACT_DLG_AUTH_NOTIFY_DONE) {
            NotifyAndClose(id, UI_ERROR_NOTIFY_CANCEL);
            return 1;
        }
        if (notify.notifyId == ACT_DLG_AUTH_NOTIFY_CANCELLED) {
            NotifyAndClose(id, UI_ERROR_NOTIFY_OK);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Shows the text as it is, without a code. Both flags together give 0xA0 + 0x1000 + 0x2000 =
// 0x30A0, which UiErrorProc reads back when the frame is created.
uint32_t UiErrorCreateDialog(uint32_t parent, uint32_t childCode, const CodedString* text,
                             bool noIcon, bool wide) {
    uint32_t styles = UI_ERROR_STYLE_DIALOG;
    if (noIcon)
        styles |= UI_ERROR_STYLE_NO_ICON;
    if (wide)
        styles |= UI_ERROR_STYLE_WIDE;
    return Create(parent, childCode, styles, UiErrorProc, text);
}

uint32_t UiErrorCreateCodeDialog(uint32_t parent, uint32_t childCode, const CodedString* text,
                                 uint32_t errorCode) {
    // Comes first because this dialog replaces the text altogether; the one passed in is not used.
    if (errorCode == UI_ERROR_CODE_REAUTH)
        return UiErrorCreateReauthDialog(parent, childCode);
    // The confirmation shows the text without the number, unlike the ordinary error below.
    if (errorCode == UI_ERROR_CODE_CONFIRM)
        return Create(parent, childCode, UI_ERROR_STYLE_DIALOG, UiErrorConfirmProc, text);
    const uint32_t styles = errorCode == UI_ERROR_CODE_WIDE
                                ? UI_ERROR_STYLE_DIALOG | UI_ERROR_STYLE_WIDE
                                : UI_ERROR_STYLE_DIALOG;
    return Create(parent, childCode, styles, UiErrorProc, WithCode(text, errorCode));
}

uint32_t UiErrorCreateFromRecord(uint32_t parent, uint32_t childCode, uint32_t kind,
                                 const void* record, uint32_t bytes) {
    uint32_t errorCode = 0;
    // The code to show, not the record's raw one, chooses the dialog: a store error 175 with
    // sub-code 1001 arrives as 1751001 and gets the ordinary dialog with that number.
    const CodedString* text = UiErrorGetText(kind, record, bytes, &errorCode);
    return UiErrorCreateCodeDialog(parent, childCode, text, errorCode);
}

uint32_t UiErrorCreateNamedDialog(uint32_t parent, uint32_t childCode, uint32_t errorCode,
                                  const wchar_t* name) {
    const CodedString* text;
    switch (errorCode) {
    case 25:
        // A null name becomes an empty string before it is used as a text parameter.
        text = NameText(TEXT_NAME_TAKEN, name ? name : L"");
        break;
    case 29:
        text = TextEncodeId(TEXT_NAME_INVALID);
        break;
    case 31:
        text = TextEncodeId(TEXT_NAME_REFUSED);
        break;
    default:
        text = UiErrorCodeText(errorCode, nullptr);
        break;
    }
    // Unlike UiErrorCreateCodeDialog, this uses the plain style and adds the number to every text,
    // the confirmation's included.
    return Create(parent, childCode, UI_ERROR_STYLE_PLAIN,
                  errorCode == UI_ERROR_CODE_CONFIRM ? UiErrorConfirmProc : UiErrorProc,
                  WithCode(text, errorCode));
}

uint32_t UiErrorCreateForCode(uint32_t parent, uint32_t childCode, uint32_t errorCode) {
    // There is no record here, so no address is appended, not even for code 7. Code 5, for
    // example, shows text 1258 with 005.
    return UiErrorCreateCodeDialog(parent, childCode, UiErrorCodeText(errorCode, nullptr),
                                   errorCode);
}

uint32_t UiErrorCreateReauthDialog(uint32_t parent, uint32_t childCode) {
    return Create(parent, childCode, UI_ERROR_STYLE_PLAIN, UiErrorReauthProc, nullptr);
}
