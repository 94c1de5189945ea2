/*
 * Checks how error codes and result records turn into coded texts, and how the dialogs that show
 * those texts behave. The text tests lay out raw records by byte offset, hand them to
 * UiErrorGetText with a record kind and compare the result with text encoded from the expected
 * ids. Test hooks feed the reconnect address and the account territory from statics, which the
 * fixture clears before each test. Two tests parse tables written as strings and compare them with
 * the lookups over a whole range of codes. The dialog tests create an error dialog under a
 * recording parent frame, send notifications from the inner dialog, and check what the parent
 * heard and which frames are left.
 */
#include "game/ui/uierror.h"

#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/ui/controls/uictl.h"
#include "base/os/exesocket.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror_int.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/vh_test.h"

namespace {

// Copies the text into a std::wstring so that EXPECT_EQ compares characters, not pointers. A null
// result becomes the words (null), since a wstring must not be built from a null pointer; a
// missing text then shows up as an ordinary mismatch.
std::wstring Words(const CodedString* text) {
    return text ? std::wstring(text) : std::wstring(L"(null)");
}

ExeAddress Address(const wchar_t* text) {
    ExeAddress address;
    // A failed parse is reported without leaving the function: the ASSERT macros return without a
    // value, which a function with a result does not allow.
    EXPECT_EQ(AddrFromString(&address, text, 6112), 1);
    return address;
}

// Wraps literal characters in text 8 as its parameter 7. The diagnostic code in the table below is
// expected in the same form.
const CodedString* AddressText(const wchar_t* text) {
    return TextEncode(8, {{7, text}});
}

// The reconnect record and the account territory of a test.
ExeAddress s_reconnect;
// Set by a case's fill step and read through the hook during the call under test, so it has to be
// set after SetUp has cleared it.
uint32_t s_accountTerritory;
void FakeReconnect(ExeAddress* out) {
    *out = s_reconnect;
}
uint32_t FakeAccountTerritory() {
    return s_accountTerritory;
}
const UiErrorTestHooks UIERROR_HOOKS = {FakeReconnect, FakeAccountTerritory};

// Installs the hooks around each test. Clearing the statics first matters because the cases share
// them: a territory or reconnect address left by one test would change the texts expected by the
// next.
class UiErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An all-zero address counts as none, so code 7 names no reconnect address unless a test
        // sets one.
        memset(&s_reconnect, 0, sizeof(s_reconnect));
        s_accountTerritory = 0;
        UiErrorSetTestHooks(&UIERROR_HOOKS);
    }
    void TearDown() override {
        UiErrorSetTestHooks(nullptr);
        // The tests hold encoded texts as plain pointers and do not free them one by one. Their
        // buffers are released here together, so no test may keep such a pointer for a later one.
        TextReleaseBuffers();
    }
};

// A result record of up to 304 bytes (the login's) built field by field.
struct RecordBuilder {
    // Starts as zeros, so a field that a case does not fill reads as zero, as an empty name or as
    // no address.
    uint8_t bytes[304] = {};
    // The copy goes by bytes, so the offset needs no alignment. No writer here checks bounds:
    // offset plus length must stay within the 304 bytes.
    void U32(unsigned offset, uint32_t value) { memcpy(bytes + offset, &value, 4); }
    void U16(unsigned offset, uint16_t value) { memcpy(bytes + offset, &value, 2); }
    // Copies two bytes per character and no terminator. A name ends at the zeros already in the
    // record, or runs on into the next field if that one is filled, which the test of unterminated
    // names uses.
    void Name(unsigned offset, const wchar_t* name) { memcpy(bytes + offset, name, 2 * wcslen(name)); }
    void Addr(unsigned offset, const wchar_t* text) {
        ExeAddress address = Address(text);
        memcpy(bytes + offset, &address, sizeof(address));
    }
};

// One record and the text and code it must yield. The reported code differs from the code in the
// record only where a store sub-code is folded in, as for kinds 55 and 59.
struct GetTextCase {
    const char* name;
    uint32_t kind;
    std::function<void(RecordBuilder&)> fill;  // after the error code
    uint32_t code;
    // A function, not a ready string: the table is built at program start, while the texts must be
    // encoded inside the running test, before its TearDown releases the buffers.
    std::function<const CodedString*()> expected;
    uint32_t reportedCode;
};

const CodedString* Id(uint32_t textId) {
    return TextEncodeId(textId);
}
// The name travels as literal characters in parameter 7 of the message, whichever text carries it.
const CodedString* Named(uint32_t textId, const wchar_t* name) {
    return TextEncode(textId, {{7, name}});
}
// Text 1241 is the frame around a finished message: the message goes in as parameter 10 and the
// address as parameter 11. A message that has its own place for the address is not wrapped like
// this.
const CodedString* WithAddress(const CodedString* message, const wchar_t* address) {
    return TextEncode(1241, {{10, message}, {11, AddressText(address)}});
}

// The offsets depend on the kind. Kind 14 keeps its name at 132, address at 172, territory at 196,
// diagnostic parts at 200 to 206, and ban minutes and reason at 280 and 284. Minutes become hours:
// 120 gives 2 in text 1319. The diagnostic parts are stored as 16-bit words, but the first and
// last print as signed and the second as unsigned, giving [-2:65535:4:-5]. For kinds 55 and 59 the
// reported code is code * 10000 + sub-code: 179 and 1002 give 1791002.
const GetTextCase GET_TEXT_CASES[] = {
    {"13: 22 names the account", 13, [](RecordBuilder& r) { r.Name(4, L"ann@x"); }, 22,
     [] { return Named(1270, L"ann@x"); }, 22},
    {"13: other codes take the common text", 13, nullptr, 3, [] { return Id(1262); }, 3},
    {"14: 8 names the territory and the address once", 14,
     [](RecordBuilder& r) { r.U32(196, 2); r.Addr(172, L"10.1.2.3:6112"); }, 8,
     [] {
         // Text 1296 already takes the address as parameter 11, so the result must not be wrapped
         // in text 1241 as well, or the address would appear twice. Without an address the message
         // is text 1295, and text 17 moves from parameter 12 to 11.
         return TextEncode(1296, {{10, Id(UiGetTerritoryTextId(2))},
                                  {11, AddressText(L"10.1.2.3:6112")},
                                  {12, Id(17)}});
     }, 8},
    {"14: 8 without an address", 14, [](RecordBuilder& r) { r.U32(196, 2); }, 8,
     [] { return TextEncode(1295, {{10, Id(UiGetTerritoryTextId(2))}, {11, Id(17)}}); }, 8},
    {"14: 21 names the character, then the address", 14,
     [](RecordBuilder& r) { r.Name(132, L"Bob"); r.Addr(172, L"10.1.2.3:6112"); }, 21,
     [] { return WithAddress(Named(1277, L"Bob"), L"10.1.2.3:6112"); }, 21},
    {"14: 18", 14, nullptr, 18, [] { return Id(1280); }, 18},
    {"14: 32", 14, nullptr, 32, [] { return Id(1261); }, 32},
    {"14: 45 a ban of 2 hours for reason 1", 14,
     [](RecordBuilder& r) { r.U32(280, 120); r.U32(284, 1); }, 45,
     [] { return TextEncode(1319, {{1, 2}}); }, 45},
    {"14: 128", 14, nullptr, 128, [] { return TextEncode(81872, {{10, Id(81862)}}); }, 128},
    {"14: 224", 14, nullptr, 224, [] { return Id(81871); }, 224},
    {"14: 225", 14, nullptr, 225, [] { return TextEncode(81873, {{10, Id(81864)}}); }, 225},
    {"14: 226", 14, nullptr, 226, [] { return Id(82873); }, 226},
    {"14: 227", 14, nullptr, 227, [] { return Id(89055); }, 227},
    {"14: 244 names the character", 14, [](RecordBuilder& r) { r.Name(132, L"Cy"); }, 244,
     [] { return Named(99708, L"Cy"); }, 244},
    {"14: 249", 14, nullptr, 249, [] { return Id(1272); }, 249},
    {"14: the diagnostic code follows a non-zero first part", 14,
     [](RecordBuilder& r) { r.U16(200, (uint16_t)-2); r.U16(202, 65535); r.U16(204, 4); r.U16(206, (uint16_t)-5); },
     5, [] { return TextAppend(Id(1258), 8, {{7, L"\n\n[-2:65535:4:-5]"}}); }, 5},
    {"14: no diagnostic code with a zero first part", 14,
     [](RecordBuilder& r) { r.U16(202, 3); r.U16(204, 4); r.U16(206, 5); }, 5,
     [] { return Id(1258); }, 5},
    {"16: 22 names the new e-mail", 16,
     [](RecordBuilder& r) { r.Name(4, L"old@x"); r.Name(132, L"new@x"); }, 22,
     [] { return Named(1270, L"new@x"); }, 22},
    {"16: 70", 16, nullptr, 70, [] { return Id(1252); }, 70},
    {"18: 21", 18, [](RecordBuilder& r) { r.Name(4, L"e@x"); }, 21, [] { return Named(1277, L"e@x"); }, 21},
    {"18: 67", 18, [](RecordBuilder& r) { r.Name(4, L"e@x"); }, 67, [] { return Named(1278, L"e@x"); }, 67},
    {"18: 68", 18, nullptr, 68, [] { return Id(1269); }, 68},
    {"29: 19 without the extra word, with the address", 29,
     [](RecordBuilder& r) { r.Addr(56, L"10.0.0.9:6112"); }, 19,
     [] { return WithAddress(Id(1289), L"10.0.0.9:6112"); }, 19},
    {"29: 19 with the extra word", 29, [](RecordBuilder& r) { r.U32(80, 1); }, 19,
     [] { return Id(1290); }, 19},
    {"29: 33", 29, nullptr, 33, [] { return Id(1291); }, 33},
    {"30: common text with the address", 30, [](RecordBuilder& r) { r.Addr(12, L"10.0.0.7:99"); }, 49,
     [] { return WithAddress(Id(1263), L"10.0.0.7:99"); }, 49},
    {"35: 8 takes the account territory", 35,
     [](RecordBuilder& r) { r.Addr(60, L"10.0.0.8:6112"); s_accountTerritory = 3; }, 8,
     [] {
         // The territory 3 does not come from the record: the fill step put it into
         // s_accountTerritory, and the call gets it through the hook.
         return TextEncode(1296, {{10, Id(UiGetTerritoryTextId(3))},
                                  {11, AddressText(L"10.0.0.8:6112")},
                                  {12, Id(17)}});
     }, 8},
    {"37: 25", 37, [](RecordBuilder& r) { r.Name(4, L"New"); r.Name(44, L"Old"); }, 25,
     [] { return Named(1273, L"New"); }, 25},
    {"37: 29", 37, [](RecordBuilder& r) { r.Name(4, L"New"); }, 29, [] { return Named(1274, L"New"); }, 29},
    {"37: 31", 37, [](RecordBuilder& r) { r.Name(4, L"New"); }, 31, [] { return Named(1275, L"New"); }, 31},
    {"55: 175 with a sub-code without a row", 55, [](RecordBuilder& r) { r.U32(4, 1050); }, 175,
     [] { return Id(1272); }, 1751050},
    {"59: 179 with a sub-code of a run", 59, [](RecordBuilder& r) { r.U32(4, 1002); }, 179,
     [] { return Id(39380); }, 1791002},
    {"60: 173", 60, nullptr, 173, [] { return Id(40825); }, 173},
    {"60: 174", 60, nullptr, 174, [] { return Id(41252); }, 174},
    {"60: other codes", 60, [](RecordBuilder& r) { r.U32(4, 1002); }, 167,
     [] { return TextEncode(31413, {{10, Id(31412)}}); }, 167},
    {"203: 232", 203, [](RecordBuilder& r) { r.Name(4, L"Dee"); }, 232, [] { return Named(88054, L"Dee"); }, 232},
    {"203: 235", 203, [](RecordBuilder& r) { r.Name(4, L"Dee"); }, 235, [] { return Named(87738, L"Dee"); }, 235},
    {"203: 29", 203, [](RecordBuilder& r) { r.Name(4, L"Dee"); }, 29, [] { return Named(1274, L"Dee"); }, 29},
    {"another kind: common text, no address", 99, [](RecordBuilder& r) { r.Addr(12, L"10.0.0.7:99"); }, 45,
     [] { return Id(1271); }, 45},
    {"37 takes no address even with one", 37, [](RecordBuilder& r) { r.Addr(44, L"10.0.0.7:99"); }, 3,
     [] { return Id(1262); }, 3},
};

// Joins the hook set-up of UiErrorTest with googletest's parameter interface, so each row of the
// table runs as a test of its own with cleared statics.
class UiErrorGetTextTest : public UiErrorTest, public ::testing::WithParamInterface<GetTextCase> {};

TEST_P(UiErrorGetTextTest, TextAndReportedCode) {
    const GetTextCase& c = GetParam();
    RecordBuilder record;
    // The code takes the first four bytes for every kind, and the fill step adds the rest behind
    // it.
    record.U32(0, c.code);
    if (c.fill)
        c.fill(record);
    // A value that no row expects, so a call that leaves the reported code unwritten fails the
    // test.
    uint32_t reported = 0xDEAD;
    // Each kind gets the full 304 bytes here, so size limits play no part in this table; they are
    // tested separately below.
    const CodedString* text = UiErrorGetText(c.kind, record.bytes, sizeof(record.bytes), &reported);
    EXPECT_EQ(Words(text), Words(c.expected()));
    EXPECT_EQ(reported, c.reportedCode);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UiErrorGetTextTest, ::testing::ValuesIn(GET_TEXT_CASES),
                         [](const ::testing::TestParamInfo<GetTextCase>& info) {
                             // Googletest accepts only letters, digits and underscores in these
                             // names, so other characters become underscores: "14: 18" turns into
                             // 14__18. The results must also be unique, so two rows may not differ
                             // in punctuation alone.
                             std::string name;
                             // The cast keeps isalnum within its allowed range, since a negative
                             // char would be undefined behaviour there.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

// The record is complete, four bytes holding code 3, so the null out pointer is the only thing
// left for the call to assert on.
TEST_F(UiErrorTest, MissingOutCodeIsACallerFault) {
    uint32_t code = 3;
    EXPECT_ASSERTS(UiErrorGetText(14, &code, 4, nullptr), "errorCode");
}

// Records from a server: every field lies within the record's size; a name
// without a terminator is cut; an all-zero address is none.
TEST_F(UiErrorTest, RecordsAreReadWithinTheirSize) {
    // The login's record cut after its name: no address, no territory, no
    // diagnostic code.
    {
        // The size ends inside the login's layout: the name at 132 has 20 bytes left, while the
        // address at 172, the territory at 196 and the diagnostic parts at 200 lie beyond it.
        vhtest::GuardedBuffer buffer(152);
        RecordBuilder r;
        r.U32(0, 21);
        r.Name(132, L"Ezra");
        // Stays behind in the builder, as only the first 152 bytes are copied. The expected text
        // therefore carries no diagnostic code although its first part is not zero.
        r.U16(200, 7);
        memcpy(buffer.Data(), r.bytes, 152);
        uint32_t code = 0;
        EXPECT_EQ(Words(UiErrorGetText(14, buffer.Data(), 152, &code)), Words(Named(1277, L"Ezra")));
        EXPECT_EQ(code, 21u);
    }
    // A name that runs to the record's end, without a terminator, in an odd size.
    {
        // Four bytes of code and seven of name, so the last character is only half there. It must
        // be dropped and not completed from beyond the buffer: "Abcd" reads as "Abc".
        vhtest::GuardedBuffer buffer(4 + 7);
        uint32_t code = 25;
        memcpy(buffer.Data(), &code, 4);
        memcpy(buffer.Data() + 4, L"Abcd", 7);  // three whole characters and a half
        uint32_t reported = 0;
        EXPECT_EQ(Words(UiErrorGetText(37, buffer.Data(), 11, &reported)), Words(Named(1273, L"Abc")));
    }
    // A name without a terminator inside its field is cut at the field's end.
    {
        // The new name's field runs from 4 to 44, which is 40 bytes or 20 characters. The 26
        // letters reach byte 56, yet only A to T may appear in the text.
        RecordBuilder r;
        r.U32(0, 25);
        r.Name(4, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // runs into the old name
        uint32_t reported = 0;
        EXPECT_EQ(Words(UiErrorGetText(37, r.bytes, 84, &reported)),
                  Words(Named(1273, L"ABCDEFGHIJKLMNOPQRST")));
    }
    // Words that coded text cannot carry as characters do not end the name.
    {
        RecordBuilder r;
        r.U32(0, 25);
        // The character 1 must come out as U+FFFD, with the B behind it kept. The literal is split
        // because a hex escape takes every hex digit that follows, and B is one.
        r.Name(4, L"A\x0001" L"B");
        uint32_t reported = 0;
        EXPECT_EQ(Words(UiErrorGetText(37, r.bytes, 84, &reported)), Words(Named(1273, L"A\xFFFD" L"B")));
    }
    // Shorter than the error code: code 0; none at all: the same.
    {
        vhtest::GuardedBuffer buffer(3);
        // Filled with ones so that using even part of these three bytes as a code would give
        // something other than 0.
        memset(buffer.Data(), 0xFF, 3);
        uint32_t reported = 1;
        EXPECT_EQ(Words(UiErrorGetText(14, buffer.Data(), 3, &reported)), Words(Id(1272)));
        EXPECT_EQ(reported, 0u);
        // Set away from 0 again, because the first call left 0 there and a second call that wrote
        // nothing would pass unnoticed.
        reported = 1;
        EXPECT_EQ(Words(UiErrorGetText(14, nullptr, 0, &reported)), Words(Id(1272)));
        EXPECT_EQ(reported, 0u);
    }
    // A store record without its sub-code.
    {
        // With only the code present the sub-code counts as 0. No run holds 0, so the text falls
        // back to 1272, and the reported code is 175 * 10000 + 0 = 1750000.
        vhtest::GuardedBuffer buffer(4);
        uint32_t code = 175;
        memcpy(buffer.Data(), &code, 4);
        uint32_t reported = 0;
        EXPECT_EQ(Words(UiErrorGetText(55, buffer.Data(), 4, &reported)), Words(Id(1272)));
        EXPECT_EQ(reported, 1750000u);
    }
    // An all-zero address adds nothing.
    {
        RecordBuilder r;
        r.U32(0, 3);
        uint32_t reported = 0;
        EXPECT_EQ(Words(UiErrorGetText(14, r.bytes, sizeof(r.bytes), &reported)), Words(Id(1262)));
    }
}

// Error 7 also names the address of the reconnect record, once.
TEST_F(UiErrorTest, LostConnectionNamesTheReconnectAddress) {
    // Used as the message in each check below; appending an address must leave it usable, as the
    // later checks wrap the same pointer again.
    const CodedString* lost = Id(1257);
    ExeAddress reply = Address(L"10.0.0.1:6112");
    ExeAddress other = Address(L"10.0.0.2:6112");

    // The reconnect record is still zero from SetUp, so only the reply's address is named.
    EXPECT_EQ(Words(UiErrorAppendAddress(7, &reply, lost)), Words(WithAddress(lost, L"10.0.0.1:6112")));

    // Both sources now hold the same address, which must be named once, in the one-address form.
    s_reconnect = reply;
    EXPECT_EQ(Words(UiErrorAppendAddress(7, &reply, lost)), Words(WithAddress(lost, L"10.0.0.1:6112")));

    // With two different addresses text 38864 takes over from 1241: the reply's address is
    // parameter 11 and the reconnect address parameter 12.
    s_reconnect = other;
    EXPECT_EQ(Words(UiErrorAppendAddress(7, &reply, lost)),
              Words(TextEncode(38864, {{10, lost}, {11, AddressText(L"10.0.0.1:6112")},
                                       {12, AddressText(L"10.0.0.2:6112")}})));
    // Without a reply address the reconnect address alone goes into the one-address form.
    EXPECT_EQ(Words(UiErrorAppendAddress(7, nullptr, lost)), Words(WithAddress(lost, L"10.0.0.2:6112")));
    // Only code 7 looks at the record.
    EXPECT_EQ(Words(UiErrorAppendAddress(6, nullptr, lost)), Words(lost));

    // Through a result record: the play's address and the record's.
    RecordBuilder r;
    // Kind 30 keeps its address at offset 12. The reconnect record still holds the other address,
    // so the whole path from record to text must also end in the two-address form.
    r.U32(0, 7);
    r.Addr(12, L"10.0.0.1:6112");
    uint32_t reported = 0;
    EXPECT_EQ(Words(UiErrorGetText(30, r.bytes, sizeof(r.bytes), &reported)),
              Words(TextEncode(38864, {{10, lost}, {11, AddressText(L"10.0.0.1:6112")},
                                       {12, AddressText(L"10.0.0.2:6112")}})));
}

// The common table as written down for the game's texts: "text: codes".
const char* const COMMON_TABLE =
    "1262: 3 4 10 13 15 16 19 20 24 40 42 46 48 50 56 57 72 109 127 241\n"
    "1243: 103\n1244: 102\n1245: 133\n1246: 104\n1247: 105\n1248: 120\n1249: 121\n"
    "1250: 119\n1251: 122\n1253: 58\n1254: 107\n1255: 6\n1256: 12\n1257: 7\n1258: 5\n"
    "1259: 164\n1260: 165\n1263: 49\n1264: 26\n1265: 11\n1266: 41\n1267: 43\n1268: 44\n"
    "1271: 45\n1279: 17\n1281: 47\n1282: 35\n1283: 9\n1284: 93\n1288: 116\n1297: 125\n"
    "1298: 126\n1299: 94\n1300: 95\n1302: 34\n1305: 141\n1306: 140\n31413/31412: 167\n"
    "41983: 181\n47358: 186\n59815: 207\n61773: 180\n81475: 223\n81872/81862: 128\n99707: 247\n";

TEST_F(UiErrorTest, CommonTable) {
    // Maps each code to its text and nested text, turning the written "text: codes" lines around
    // so that they can be looked up by code.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> expected;
    std::istringstream lines(COMMON_TABLE);
    std::string line;
    while (std::getline(lines, line)) {
        uint32_t text = 0, nested = 0;
        std::string head = line.substr(0, line.find(':'));
        // For a head such as "1262" only the first number is read and nested stays 0, meaning
        // none. A head such as "31413/31412" fills both.
        sscanf(head.c_str(), "%u/%u", &text, &nested);
        std::istringstream codes(line.substr(line.find(':') + 1));
        uint32_t code;
        while (codes >> code)
            expected[code] = {text, nested};
    }
    // Guards the parsing itself: a code written twice would collapse into one map entry and a
    // skipped line would lose its codes, and both make the count fall short of 65.
    EXPECT_EQ(expected.size(), 65u);
    // Goes past 247, the highest code listed, and through the gaps, so codes without a row are
    // checked too: they must give text 1272.
    for (uint32_t code = 0; code < 300; ++code) {
        auto it = expected.find(code);
        const CodedString* want = Id(1272);
        if (it != expected.end())
            want = it->second.second ? TextEncode(it->second.first, {{10, Id(it->second.second)}})
                                     : Id(it->second.first);
        // Starts as true so that the check for false below proves the call wrote it.
        bool used = true;
        EXPECT_EQ(Words(UiErrorCodeText(code, &used)), Words(want)) << "code " << code;
        EXPECT_FALSE(used);
        // Releases the texts of this round so that 300 rounds do not pile them up. Both strings
        // have been compared by now and neither is used again.
        TextReleaseBuffers();
    }
}

struct BanCase {
    uint32_t minutes;
    uint32_t reason;
    std::function<const CodedString*()> expected;
};

// Minutes are rounded up to whole hours: 60 gives 1, 61 gives 2 and 525540 gives 8759. From 8760
// hours, a year of 365 days, the text changes to one without a number, which 525541 minutes
// already reach by rounding. Zero minutes give the common text 1271 whatever the length texts
// would say for that reason. The largest value guards against overflow: adding 59 in 32 bits would
// wrap it to 58, or 0 hours, but it must count as a year or more.
TEST_F(UiErrorTest, BanTexts) {
    const BanCase cases[] = {
        {0, 4, [] { return Id(1271); }},
        {1, 1, [] { return TextEncode(1319, {{1, 1}}); }},
        {60, 1, [] { return TextEncode(1319, {{1, 1}}); }},
        {61, 2, [] { return TextEncode(1321, {{1, 2}}); }},
        {525540, 4, [] { return TextEncode(1322, {{1, 8759}}); }},
        {525541, 4, [] { return Id(1315); }},  // rounds up to a year
        {525600, 4, [] { return Id(1315); }},
        {525600, 5, [] { return Id(1309); }},
        {525600, 6, [] { return Id(1308); }},
        {525600, 7, [] { return Id(1307); }},
        {525600, 16, [] { return Id(1311); }},
        {525600, 19, [] { return Id(1314); }},
        {525600, 20, [] { return Id(81870); }},
        {525600, 26, [] { return Id(81875); }},
        {525600, 27, [] { return Id(81874); }},
        {525600, 30, [] { return Id(88053); }},
        {525600, 1, [] { return Id(1310); }},
        {0xFFFFFFFF, 99, [] { return Id(1310); }},
        {180, 10, [] { return TextEncode(1320, {{1, 3}}); }},
        {180, 22, [] { return TextEncode(1334, {{1, 3}}); }},
        {180, 25, [] { return TextEncode(79423, {{10, Id(81877)}, {1, 3}}); }},
        {180, 28, [] { return TextEncode(85985, {{1, 3}}); }},
        {180, 29, [] { return TextEncode(88053, {{1, 3}}); }},
        {180, 99, [] { return TextEncode(1323, {{1, 3}}); }},
    };
    for (const BanCase& c : cases)
        EXPECT_EQ(Words(UiErrorBanText(c.minutes, c.reason)), Words(c.expected()))
            << c.minutes << " minutes, reason " << c.reason;
}

// The store's sub-codes as written down for the game's texts.
const char* const SUBCODE_RUNS =
    "1001-1008 -> 39379-39386; 1009-1021 -> 39388-39400; 1022 -> 38529; 1023-1032 -> 39401-39410; "
    "1036-1049 -> 39411-39424; 1051-1071 -> 39425-39445; 1072 -> 40463; 1073-1078 -> 39446-39451; "
    "1079-1080 -> 38534-38535; 1081-1082 -> 39452-39453; 1083-1087 -> 39372-39376; "
    "1088-1089 -> 39454-39455; 1090 -> 39377; 1091-1092 -> 39456-39457; 1093 -> 39378; "
    "1094-1110 -> 39458-39474; 1111 -> 39387; 1112-1125 -> 39475-39488; 1126 -> 40833; "
    "1129 -> 78168; 1131 -> 38529; 1132 -> 77601; 1133 -> 77643; 1175 -> 58887; 1187 -> 68153; "
    "1188 -> 77602; 1189 -> 81086; 1190-1203 -> 81326-81339; 1204 -> 81088; "
    "1205-1238 -> 81340-81373; 1239-1240 -> 81089-81090; 1241-1252 -> 81374-81385; "
    "1253 -> 81091; 1254-1255 -> 81386-81387; 1256-1257 -> 81092-81093; "
    "1258-1288 -> 81388-81418; 1289 -> 81094; 1290-1296 -> 81419-81425; 1297 -> 81095; "
    "1298-1322 -> 81426-81450; 1323 -> 81096; 1324-1338 -> 81451-81465; 1339 -> 81087; "
    "1340-1346 -> 81466-81472";

// Expands the written runs into single sub-codes, then compares them with the table's size and
// with the lookup.
TEST_F(UiErrorTest, SubcodeTableMatchesTheWrittenRuns) {
    std::map<uint32_t, uint32_t> expected;
    std::string all = SUBCODE_RUNS;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find(';', pos);
        std::string run = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Steps over the semicolon; the last run has none, so the position goes to the end and
        // stops the loop.
        pos = end == std::string::npos ? all.size() : end + 1;
        unsigned a = 0, b = 0, c = 0, d = 0;
        // The leading blank skips the space after a semicolon. A single entry such as "1022 ->
        // 38529" stops after its first number, where a dash is expected, so fewer than four fields
        // are read and the shorter pattern below takes over.
        int fields = sscanf(run.c_str(), " %u-%u -> %u-%u", &a, &b, &c, &d);
        if (fields < 4) {
            ASSERT_EQ(sscanf(run.c_str(), " %u -> %u", &a, &c), 2) << run;
            b = a;
            // A single entry becomes a run of length one, so the expansion below needs no second
            // case.
            d = c;
        }
        // Both sides must span the same distance, since texts are paired with sub-codes by
        // position: in 1001-1008 -> 39379-39386, sub-code 1002 takes 39380.
        ASSERT_EQ(b - a, d - c) << run;
        for (unsigned i = 0; i <= b - a; ++i)
            expected[a + i] = c + i;
    }
    // Overlapping runs in the written list would share map keys and give fewer than 287 entries.
    EXPECT_EQ(expected.size(), 287u);
    unsigned rows = 0;
    for (unsigned i = 0; i < UI_ERROR_SUBCODE_RUN_COUNT; ++i)
        rows += UI_ERROR_SUBCODE_RUNS[i].last - UI_ERROR_SUBCODE_RUNS[i].first + 1;
    // The same total summed over the table's runs, both ends included. Together with the lookups
    // below it shows up runs that overlap or lie outside the range tried there, since they would
    // raise the sum.
    EXPECT_EQ(rows, 287u);
    // Covers the sub-codes below, between and above the runs as well. Those without a text, such
    // as 1050 or 1130, must give 0.
    for (uint32_t sub = 0; sub < 1500; ++sub) {
        auto it = expected.find(sub);
        EXPECT_EQ(UiErrorSubcodeTextId(sub), it == expected.end() ? 0u : it->second) << "sub-code " << sub;
    }
    // Both codes use the table; the product is what is reported.
    uint32_t reported = 0;
    EXPECT_EQ(Words(UiErrorSubcodeText(179, 1346, &reported)), Words(Id(81472)));
    EXPECT_EQ(reported, 1791346u);
    // Sub-code 1050 lies in a gap, so the text is that of code 175 itself, while the reported code
    // still contains the sub-code. The null argument shows that the second out value of
    // UiErrorCodeText is optional.
    EXPECT_EQ(Words(UiErrorSubcodeText(175, 1050, &reported)), Words(UiErrorCodeText(175, nullptr)));
    EXPECT_EQ(reported, 1751050u);
    // A sub-code whose product does not fit reports the code alone.
    EXPECT_EQ(Words(UiErrorSubcodeText(175, 0xFFFFFFFF, &reported)), Words(Id(1272)));
    // 1750000 + 0xFFFFFFFF exceeds 32 bits; a wrapped sum would look like some unrelated code, so
    // the sub-code is dropped from the report.
    EXPECT_EQ(reported, 175u);
}

}  // namespace

// The error dialogs under the root frame.
#include "base/services/url.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// A parent that records its children's notifications and, when asked,
// destroys the notifying child in its handler.
struct UierrorNotice {
    uint32_t childCode, notifyId;
};
std::vector<UierrorNotice> s_uierrorNotices;
// Lets the parent destroy the child while that child is still sending its notification, the case
// in which the dialog must not touch its own frame again or end itself a second time.
bool s_destroyInHandler;

// Keeps only notifications numbered from FRAME_NOTIFY_EX upwards and answers them with 1. Lower
// ones and other messages go on to FrameDefProc, so the frame system's own traffic does not
// disturb the counts in the tests.
int UierrorParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            // Recorded before the destroy below, while the sender and its message data are still
            // there.
            s_uierrorNotices.push_back({notify.childCode, notify.notifyId});
            if (s_destroyInHandler)
                FrameDestroy(notify.frameId);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

class UiErrorDialogTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // These statics outlive a test, so what an earlier one left must be cleared before the
        // parent can receive anything.
        s_uierrorNotices.clear();
        s_destroyInHandler = false;
        m_parent = FrameCreate(m_root, 0, 30, UierrorParentProc, nullptr, nullptr);
    }
    uint32_t m_parent = 0;
};

// The code under which the parent knows the dialog; it comes back as childCode in the notices. One
// parent holds one dialog under it at a time, so tests destroy a dialog before reusing it or take
// the next number.
constexpr uint32_t CHILD = 4;

// The inner dialog's notification as its button (or, for the
// re-authentication dialog, the dialog itself) sends it.
void Press(uint32_t inner, uint32_t notifyId) {
    // The re-authentication dialog's own children are no message buttons.
    const bool reauth = FrameHasClass(inner, ActDlgAuthProc);
    // Stays 0 for the re-authentication dialog and for ids other than the two buttons. A real
    // button is wanted where there is one, so that the message dialog's own step from click to
    // notification is tested too.
    const uint32_t button = reauth ? 0
                            : notifyId == DLG_MSG_NOTIFY_BTN_5   ? FrameGetChild(inner, DLG_MSG_CHILD_BTN_5)
                            : notifyId == DLG_MSG_NOTIFY_BTN_2 ? FrameGetChild(inner, DLG_MSG_CHILD_BTN_2)
                                                               : 0;
    // With a button, the click goes to the inner dialog, which has to turn it into its own
    // notification. Without one, the inner dialog's notification is sent directly to the error
    // dialog.
    if (button)
        FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    else
        FrameNotifyParent(inner, notifyId, nullptr, nullptr);
}

// Each dialog tells its parent once and goes, also when the parent destroyed
// it in its handler already.
TEST_F(UiErrorDialogTest, ButtonsNotifyTheParentAndTheDialogGoes) {
    const struct {
        const char* name;
        uint32_t errorCode;  // 0: a plain message
        uint32_t press;
        bool hasButton;      // a real button of the message dialog is clicked
        // The notice the parent must get. Confirming, or finishing the re-authentication, arrives
        // as UI_ERROR_NOTIFY_CANCEL, while declining or cancelling arrives as UI_ERROR_NOTIFY_OK,
        // like the single button of a plain message.
        uint32_t notified;
    } cases[] = {
        {"message", 0, DLG_MSG_NOTIFY_BTN_5, true, UI_ERROR_NOTIFY_OK},
        {"error 5", 5, DLG_MSG_NOTIFY_BTN_5, true, UI_ERROR_NOTIFY_OK},
        {"confirm yes", UI_ERROR_CODE_CONFIRM, DLG_MSG_NOTIFY_BTN_5, true, UI_ERROR_NOTIFY_CANCEL},
        {"confirm no", UI_ERROR_CODE_CONFIRM, DLG_MSG_NOTIFY_BTN_2, true, UI_ERROR_NOTIFY_OK},
        {"reauth done", UI_ERROR_CODE_REAUTH, ACT_DLG_AUTH_NOTIFY_DONE, false, UI_ERROR_NOTIFY_CANCEL},
        {"reauth cancelled", UI_ERROR_CODE_REAUTH, ACT_DLG_AUTH_NOTIFY_CANCELLED, false,
         UI_ERROR_NOTIFY_OK},
    };
    for (const auto& c : cases) {
        // Each case runs twice, with the dialog removing itself and with the parent removing it
        // inside the handler; the outcome must be the same.
        for (bool destroyInHandler : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (destroyInHandler ? ", destroyed by the parent" : ""));
            s_uierrorNotices.clear();
            s_destroyInHandler = destroyInHandler;
            const uint32_t dialog =
                c.errorCode ? UiErrorCreateForCode(m_parent, CHILD, c.errorCode)
                            : UiErrorCreateDialog(m_parent, CHILD, TextEncodeId(1262), false, false);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(FrameGetChild(m_parent, CHILD), dialog);
            // There are two frames: the error dialog is the parent's child, and the message or
            // re-authentication dialog sits inside it under UI_ERROR_CHILD_DIALOG.
            const uint32_t inner = FrameGetChild(dialog, UI_ERROR_CHILD_DIALOG);
            ASSERT_TRUE(inner);
            if (c.hasButton) {
                EXPECT_TRUE(FrameGetChild(inner, c.press == DLG_MSG_NOTIFY_BTN_5 ? DLG_MSG_CHILD_BTN_5
                                                                               : DLG_MSG_CHILD_BTN_2));
            }
            Press(inner, c.press);
            // Exactly one notice, also when the parent destroys the dialog. This one stops the
            // test on failure because the lines below index the first entry.
            ASSERT_EQ(s_uierrorNotices.size(), 1u);
            EXPECT_EQ(s_uierrorNotices[0].childCode, CHILD);
            EXPECT_EQ(s_uierrorNotices[0].notifyId, c.notified);
            EXPECT_FALSE(FrameIsValid(dialog));
            EXPECT_FALSE(FrameIsValid(inner));
            // The child code must be free again, as the next round creates its dialog under the
            // same one.
            EXPECT_FALSE(FrameGetChild(m_parent, CHILD));
        }
    }
}

// Other notifications of the inner dialog neither reach the parent nor
// end the dialog.
TEST_F(UiErrorDialogTest, OtherNotificationsKeepTheDialog) {
    const uint32_t confirm = UiErrorCreateForCode(m_parent, CHILD, UI_ERROR_CODE_CONFIRM);
    // A button id that the confirm dialog does not act on, sent from the inner dialog as if it had
    // such a button.
    FrameNotifyParent(FrameGetChild(confirm, UI_ERROR_CHILD_DIALOG), DLG_MSG_NOTIFY_BTN_4, nullptr,
                      nullptr);
    // The confirm dialog is still alive under CHILD, so this one needs a code of its own.
    const uint32_t reauth = UiErrorCreateReauthDialog(m_parent, CHILD + 1);
    FrameNotifyParent(FrameGetChild(reauth, UI_ERROR_CHILD_DIALOG), ACT_DLG_AUTH_NOTIFY_DONE + 5,
                      nullptr, nullptr);
    EXPECT_TRUE(s_uierrorNotices.empty());
    EXPECT_TRUE(FrameIsValid(confirm));
    EXPECT_TRUE(FrameIsValid(reauth));
}

// Links 1 to 9 of a message open their web pages through the root; the
// dialog stays and the parent hears nothing. Other anchors open nothing.
TEST_F(UiErrorDialogTest, LinksOpenTheirWebPages) {
    UrlSetLanguage(0);  // the client's start sets the web pages' language
    // With both launch warnings off, following a link opens the page at once and the result can be
    // checked straight after the notification.
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 0);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
    const uint32_t dialog = UiErrorCreateDialog(m_parent, CHILD, TextEncodeId(1262), false, false);
    const uint32_t inner = FrameGetChild(dialog, UI_ERROR_CHILD_DIALOG);
    const uint32_t view = FrameGetChild(inner, DLG_MSG_CHILD_VIEW);
    ASSERT_TRUE(view);
    // The page number for links 1 to 9, indexed by link - 1: link 1 opens page 17 and link 9 page
    // 12.
    const uint32_t pages[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};
    for (uintptr_t link = 1; link <= 9; ++link) {
        SCOPED_TRACE(link);
        s_opened.clear();
        // The link's number is carried in the pointer argument itself; it points to nothing.
        FrameNotifyParent(view, CTL_NOTIFY_VIEW_LINK, reinterpret_cast<void*>(link), nullptr);
        wchar_t url[URL_CHARS];
        UrlGet(pages[link - 1], URL_CHARS, url);
        // Three bytes per character are enough, as one 16-bit unit takes at most three bytes in
        // UTF-8.
        char narrow[URL_CHARS * 3];
        StrToUtf8(narrow, url, sizeof(narrow));
        // Comparing the whole list also checks that the link opened one page and not several.
        EXPECT_EQ(s_opened, std::vector<std::string>{narrow});
        EXPECT_TRUE(FrameIsValid(inner));
    }
    s_opened.clear();
    // Starts after the valid links, so the two warnings counted below belong to the anchors 0 and
    // 10, the nearest values outside the range.
    vhtest::LogCapture capture;
    for (uintptr_t link : {uintptr_t(0), uintptr_t(10)})
        FrameNotifyParent(view, CTL_NOTIFY_VIEW_LINK, reinterpret_cast<void*>(link), nullptr);
    EXPECT_TRUE(s_opened.empty());
    EXPECT_EQ(capture.Count(LOG_WARNING, L"UiErrorProc: the message has a link"), 2u);
    EXPECT_TRUE(s_uierrorNotices.empty());
    EXPECT_TRUE(FrameIsValid(dialog));
}

// The frames and message-dialog styles each creator chooses.
TEST_F(UiErrorDialogTest, CreatorsChooseProcedureAndStyles) {
    // A string literal, so the pointer captured by the lambdas stays good for as long as they are
    // called.
    const wchar_t* name = L"Ayla Storm";
    const struct {
        const char* name;
        std::function<uint32_t(uint32_t)> create;
        // The first value belongs to the outer error frame, the second to the dialog inside it.
        // Going from "plain" to "no icon" adds 0x1000 outside and drops 0x80000 inside; going on
        // to "wide" adds 0x2000 outside and 0x400000 inside. Code 227 has the wide bits but keeps
        // the icon's 0x80000.
        uint32_t styles, innerStyles;
        bool confirm, reauth;
    } cases[] = {
        {"plain", [](uint32_t p) { return UiErrorCreateDialog(p, CHILD, TextEncodeId(1262), false, false); },
         0xA0, 0x188000, false, false},
        {"no icon", [](uint32_t p) { return UiErrorCreateDialog(p, CHILD, TextEncodeId(1262), true, false); },
         0x10A0, 0x108000, false, false},
        {"wide", [](uint32_t p) { return UiErrorCreateDialog(p, CHILD, TextEncodeId(1262), true, true); },
         0x30A0, 0x508000, false, false},
        {"code 5", [](uint32_t p) { return UiErrorCreateForCode(p, CHILD, 5); }, 0xA0, 0x188000, false,
         false},
        {"code 227", [](uint32_t p) { return UiErrorCreateForCode(p, CHILD, 227); }, 0x20A0, 0x588000,
         false, false},
        {"code 104", [](uint32_t p) { return UiErrorCreateForCode(p, CHILD, 104); }, 0xA0, 0x49000, true,
         false},
        {"code 14", [](uint32_t p) { return UiErrorCreateForCode(p, CHILD, 14); }, 0x80, 48, false, true},
        {"reauth", [](uint32_t p) { return UiErrorCreateReauthDialog(p, CHILD); }, 0x80, 48, false, true},
        {"record 104", [](uint32_t p) {
             // The record is gone once the lambda returns, while the dialog is examined
             // afterwards, so creation must take what it needs from it. Its code 104 leads to the
             // same confirm dialog as creating by code.
             const uint32_t record[2] = {104, 0};
             return UiErrorCreateFromRecord(p, CHILD, 99, record, sizeof(record));
         },
         0xA0, 0x49000, true, false},
        {"record 14", [](uint32_t p) {
             const uint32_t record[2] = {14, 0};
             return UiErrorCreateFromRecord(p, CHILD, 16, record, sizeof(record));
         },
         0x80, 48, false, true},
        {"record 227", [](uint32_t p) {
             // Four bytes are enough here: a record with nothing but its error code still chooses
             // the wide styles of code 227.
             const uint32_t record[1] = {227};
             return UiErrorCreateFromRecord(p, CHILD, 99, record, sizeof(record));
         },
         0x20A0, 0x588000, false, false},
        {"named 25", [name](uint32_t p) { return UiErrorCreateNamedDialog(p, CHILD, 25, name); }, 0x80,
         0x188000, false, false},
        {"named 104", [name](uint32_t p) { return UiErrorCreateNamedDialog(p, CHILD, 104, name); }, 0x80,
         0x49000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dialog = c.create(m_parent);
        ASSERT_TRUE(dialog);
        // The full mask returns every style bit, so an extra bit on the outer frame fails as
        // surely as a missing one.
        EXPECT_EQ(FrameTestStyles(dialog, 0xFFFFFFFF), c.styles);
        const uint32_t inner = FrameGetChild(dialog, UI_ERROR_CHILD_DIALOG);
        ASSERT_TRUE(inner);
        // The low bits are the frame system's.
        EXPECT_EQ(FrameTestStyles(inner, ~0x7FFu), c.innerStyles & ~0x7FFu);
        EXPECT_EQ(FrameHasClass(inner, ActDlgAuthProc), c.reauth);
        if (!c.reauth) {
            // The second button marks a confirm dialog and must be absent from the other messages,
            // while BTN_5 is present on both sorts.
            EXPECT_EQ(FrameGetChild(inner, DLG_MSG_CHILD_BTN_2) != 0, c.confirm);
            EXPECT_TRUE(FrameGetChild(inner, DLG_MSG_CHILD_BTN_5));
        }
        // The game's dialog frame on every one; the message dialogs are the
        // game's, with the game's buttons.
        EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgProc));
        EXPECT_EQ(FrameHasClass(inner, UiCtlDlgMsgProc), !c.reauth);
        if (!c.reauth) {
            EXPECT_TRUE(FrameHasClass(FrameGetChild(inner, DLG_MSG_CHILD_BTN_5), UiCtlBtnProc));
        }
        // Frees CHILD for the next case, since nothing was pressed that would have ended the
        // dialog.
        FrameDestroy(dialog);
    }
}

}  // namespace
