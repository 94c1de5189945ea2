/*
 * Checks the registry layer against the real registry, using the system's own wide calls as the
 * independent witness. The Reg fixture gives each test a fresh key with two handles, one raw and
 * one opened through the layer, and runs the test once per road by installing test hooks. Tests
 * outside the fixture cover what belongs to one road, to both roads on the same key, or to the
 * lookup under the machine and user roots. They create their own uniquely named keys and remove
 * them at the end.
 */
#include "base/os/osreg.h"

#include <string>
#include <windows.h>

#include "base/os/osapp.h"
#include "base/os/win32/oswin.h"
#include "testsupport/vh_test.h"

namespace {

// The road each run of a test takes: [false] the wide calls, [true] the
// Windows 9x (ANSI) ones.
const OsTestHooks ROADS[2] = {{false}, {true}};

// Relative to a root key, so the same path serves under both HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE.
const wchar_t TEST_PARENT[] = L"Software\\VarnholtTest";

// A key name of this test run's own below TEST_PARENT.
std::wstring UniqueLeaf() {
    // The process id keeps test programs running at the same time apart, and the counter separates
    // the keys made within one of them.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return L"reg" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring((unsigned long long)counter.QuadPart);
}

// Asks the system directly, so that a fault in the layer cannot hide a missing or leftover key.
// Any failure to open counts as absent.
bool KeyExists(HKEY root, const std::wstring& name) {
    HKEY key;
    if (RegOpenKeyExW(root, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Removes a test key with everything below it, and the parent when it is
// left empty.
void RemoveTestKey(HKEY root, const std::wstring& name) {
    // RegDeleteKeyW does not remove a key that has subkeys, so the tree call has to clear the test
    // key first.
    RegDeleteTreeW(root, name.c_str());
    RegDeleteKeyW(root, TEST_PARENT);  // fails while other runs' keys remain
}

// Each test gets a fresh key HKCU\Software\VarnholtTest\<unique>, removed
// afterwards, and runs both through the wide calls and through the Windows
// 9x (narrow) road.
class Reg : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        m_name = std::wstring(TEST_PARENT) + L"\\" + UniqueLeaf();
        // The raw key is made with the system's call before the hooks are set, so the fixture does
        // not depend on OsRegCreateKey, which is itself under test.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &m_raw, nullptr),
                  ERROR_SUCCESS);
        // The hooks must be in place before the open below, so that m_key too comes from the road
        // being tested.
        OsSetTestHooks(&ROADS[GetParam()]);
        m_key = OsRegOpenKey(OS_REG_CURRENT_USER, m_name.c_str(), OS_REG_ACCESS_ALL);
        ASSERT_TRUE(m_key);
    }
    void TearDown() override {
        // The hooks are global to the layer, so they are cleared first and cannot carry over into
        // a test outside the fixture.
        OsSetTestHooks(nullptr);
        OsRegCloseKey(m_key);
        RegCloseKey(m_raw);
        RemoveTestKey(HKEY_CURRENT_USER, m_name);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, m_name));
    }

    // Writes behind the layer's back. This is how tests store types, sizes and unterminated text
    // that OsRegSetString and OsRegSetDword never produce.
    void SetRaw(const wchar_t* value, DWORD type, const void* data, DWORD bytes) {
        ASSERT_EQ(RegSetValueExW(m_raw, value, 0, type, (const BYTE*)data, bytes), ERROR_SUCCESS);
    }

    std::wstring GetString(const wchar_t* value, unsigned chars = 512) {
        // The filler shows whether the layer terminated the text itself: an untouched last
        // character would still be '#'.
        std::wstring buffer(chars, L'#');
        OsRegGetString(m_key, value, chars, buffer.data());
        EXPECT_EQ(buffer[chars - 1], 0);
        // Converting from the pointer stops at the first terminator, so the result carries the
        // text without the rest of the buffer.
        return buffer.c_str();
    }

    std::wstring m_name;
    HKEY m_raw = nullptr;      // the test key, opened with the system's call
    OsRegKey m_key = nullptr;  // the same key, opened through the layer
};

// Bool() yields false and then true, the same values that index ROADS, so the suffixes Wide and
// Win9x name the road really taken.
INSTANTIATE_TEST_SUITE_P(WideAndNarrow, Reg, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Win9x" : "Wide";
                         });

// The layer passes its root constants to the system by a plain cast, so they must be the system's
// predefined handles.
TEST(RegRoots, AreTheSystemsOwn) {
    EXPECT_EQ(OS_REG_CLASSES_ROOT, (OsRegKey)HKEY_CLASSES_ROOT);
    EXPECT_EQ(OS_REG_CURRENT_USER, (OsRegKey)HKEY_CURRENT_USER);
    EXPECT_EQ(OS_REG_LOCAL_MACHINE, (OsRegKey)HKEY_LOCAL_MACHINE);
}

// Follows one key two levels down through its whole life. The first open must fail, which shows
// that opening does not create.
TEST_P(Reg, KeysAreCreatedOpenedAndDeleted) {
    const std::wstring nested = m_name + L"\\One\\Two";
    EXPECT_FALSE(OsRegOpenKey(OS_REG_CURRENT_USER, nested.c_str(), OS_REG_ACCESS_READ));

    // Neither One nor Two exists yet, so this also shows that missing levels are made on the way.
    OsRegKey created = OsRegCreateKey(OS_REG_CURRENT_USER, nested.c_str(), OS_REG_ACCESS_ALL);
    ASSERT_TRUE(created);
    EXPECT_TRUE(OsRegSetDword(created, L"n", 7));
    OsRegCloseKey(created);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, nested));

    // Creating an existing key opens it.
    OsRegKey again = OsRegCreateKey(m_key, L"One\\Two", OS_REG_ACCESS_READ);
    ASSERT_TRUE(again);
    // Finding the 7 written earlier proves that the second create opened the same key and did not
    // empty it.
    uint32_t n = 0;
    EXPECT_TRUE(OsRegGetDword(again, L"n", &n));
    EXPECT_EQ(n, 7u);
    OsRegCloseKey(again);

    EXPECT_EQ(OsRegDeleteKey(m_key, L"One\\Two"), 0);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, nested));
    // Deleting the path One\Two removes only its last part; One stays.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, m_name + L"\\One"));
    EXPECT_NE(OsRegDeleteKey(m_key, L"NoSuchKey"), 0);
}

// The empty string must come back as stored, and the long ones show that the size limit on names
// does not apply to data.
TEST_P(Reg, StringsRoundTrip) {
    const std::wstring cases[] = {
        L"",
        L"plain text",
        L"C:\\Games\\Varnholt\\",
        std::wstring(300, L'a'),   // longer than the narrow calls' name buffers
        std::wstring(3000, L'z'),  // longer than any stack buffer
    };
    for (const std::wstring& text : cases) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(OsRegSetString(m_key, L"s", text.c_str()));
        // 4000 leaves room for the longest case, 3000 characters and a terminator, so nothing is
        // cut here.
        EXPECT_EQ(GetString(L"s", 4000), text);

        // The stored value is what the system's own call reads.
        wchar_t raw[4000];
        DWORD type = 0, bytes = sizeof(raw);
        ASSERT_EQ(RegQueryValueExW(m_raw, L"s", nullptr, &type, (BYTE*)raw, &bytes), ERROR_SUCCESS);
        EXPECT_EQ(type, (DWORD)REG_SZ);
        // The terminator is part of the stored size: the empty string takes 2 bytes and the 3000
        // characters take 6002. The narrow road must arrive at the same sizes, since the system
        // keeps the text as wide characters.
        EXPECT_EQ(bytes, (text.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(std::wstring(raw), text);
    }
}

// Runs on the wide road only, because the text mixes Latin, Chinese and Cyrillic characters that a
// narrow code page may not hold. The value's name is outside ASCII too.
TEST(RegWide, TextBeyondTheCodePageRoundTrips) {
    const std::wstring name = std::wstring(TEST_PARENT) + L"\\" + UniqueLeaf();
    OsRegKey key = OsRegCreateKey(OS_REG_CURRENT_USER, name.c_str(), OS_REG_ACCESS_ALL);
    ASSERT_TRUE(key);
    const wchar_t text[] = L"\u00e9\u4e2d\u0416 \u00fc";
    ASSERT_TRUE(OsRegSetString(key, L"\u4e2d", text));
    wchar_t read[16];
    OsRegGetString(key, L"\u4e2d", 16, read);
    EXPECT_EQ(std::wstring(read), text);
    OsRegCloseKey(key);
    RemoveTestKey(HKEY_CURRENT_USER, name);
}

TEST_P(Reg, LongStringsComeBackCutAndTerminated) {
    ASSERT_TRUE(OsRegSetString(m_key, L"s", L"abcdefghij"));
    // chars includes the terminator: 10 leaves room for 9 of the 10 letters, 11 fits exactly, and
    // 1 leaves only the terminator.
    const struct {
        unsigned chars;
        const wchar_t* expected;
    } cases[] = {
        {1, L""},           {2, L"a"},           {5, L"abcd"},
        {10, L"abcdefghi"}, {11, L"abcdefghij"}, {40, L"abcdefghij"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        EXPECT_EQ(GetString(L"s", c.chars), c.expected);
    }
}

TEST_P(Reg, OnlyPlainStringValuesAreReadAsStrings) {
    const wchar_t expand[] = L"%TEMP%\\x";
    const DWORD number = 5;
    // Read as wide text these bytes spell "ab" with its terminator, so only the type can be the
    // reason for refusing them.
    const BYTE binary[] = {'a', 0, 'b', 0, 0, 0};
    SetRaw(L"expand", REG_EXPAND_SZ, expand, sizeof(expand));
    SetRaw(L"dword", REG_DWORD, &number, sizeof(number));
    SetRaw(L"binary", REG_BINARY, binary, sizeof(binary));
    for (const wchar_t* value : {L"expand", L"dword", L"binary", L"absent"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        EXPECT_EQ(GetString(value), L"");
    }

    // A stored string without its terminator still reads cleanly.
    const wchar_t unterminated[] = {L'x', L'y', L'z'};
    // Stores 6 bytes, three characters and no terminator; the reader has to add the end itself.
    SetRaw(L"raw", REG_SZ, unterminated, sizeof(unterminated));
    EXPECT_EQ(GetString(L"raw"), L"xyz");
}

TEST_P(Reg, Dwords) {
    // The odd starting value makes it visible that a failed read sets the result to 0 and does not
    // leave it alone.
    uint32_t result = 0xDEAD;
    ASSERT_TRUE(OsRegSetDword(m_key, L"d", 0x89ABCDEF));
    EXPECT_TRUE(OsRegGetDword(m_key, L"d", &result));
    EXPECT_EQ(result, 0x89ABCDEFu);

    const uint64_t wide = 1;
    const DWORD four = 9;
    SetRaw(L"qword", REG_QWORD, &wide, sizeof(wide));
    // This value has the right size but the wrong type, while the qword above is wrong in both.
    SetRaw(L"binary4", REG_BINARY, &four, sizeof(four));
    SetRaw(L"string", REG_SZ, L"12", sizeof(L"12"));
    for (const wchar_t* value : {L"qword", L"binary4", L"string", L"absent"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        result = 0xDEAD;
        EXPECT_FALSE(OsRegGetDword(m_key, value, &result));
        EXPECT_EQ(result, 0u);
    }
}

TEST_P(Reg, ValuesAreDeleted) {
    ASSERT_TRUE(OsRegSetString(m_key, L"gone", L"x"));
    // The empty name stands for the key's default value. It is a legal name here and must not be
    // confused with a failed conversion.
    ASSERT_TRUE(OsRegSetString(m_key, L"", L"default"));
    OsRegDeleteValue(m_key, L"gone");
    EXPECT_EQ(GetString(L"gone"), L"");
    // Deleting one value leaves the default value alone, and the next step deletes that one by its
    // empty name.
    EXPECT_EQ(GetString(L""), L"default");
    OsRegDeleteValue(m_key, L"");
    EXPECT_EQ(GetString(L""), L"");
}

// A caller may ignore a failed open and go on: reads give empty or 0, writes return false, and
// deleting a key gives an error code.
TEST_P(Reg, ANullKeyReadsAndWritesNothing) {
    wchar_t text[8] = L"junk";
    OsRegGetString(nullptr, L"v", 8, text);
    EXPECT_EQ(std::wstring(text), L"");
    uint32_t result = 3;
    EXPECT_FALSE(OsRegGetDword(nullptr, L"v", &result));
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(OsRegSetString(nullptr, L"v", L"x"));
    EXPECT_FALSE(OsRegSetDword(nullptr, L"v", 1));
    OsRegDeleteValue(nullptr, L"v");
    OsRegCloseKey(nullptr);
    EXPECT_EQ(OsRegDeleteKey(nullptr, L"v"), ERROR_INVALID_HANDLE);
}

// Each call breaks one precondition and keeps its other arguments valid, so the quoted condition
// shows which check fired.
TEST_P(Reg, BrokenPreconditionsAreFatal) {
    wchar_t text[4];
    uint32_t number;
    EXPECT_ASSERTS(OsRegOpenKey(nullptr, L"k", OS_REG_ACCESS_READ), "key");
    EXPECT_ASSERTS(OsRegOpenKey(m_key, nullptr, OS_REG_ACCESS_READ), "keyName");
    EXPECT_ASSERTS(OsRegCreateKey(nullptr, L"k", OS_REG_ACCESS_READ), "key");
    EXPECT_ASSERTS(OsRegCreateKey(m_key, nullptr, OS_REG_ACCESS_READ), "keyName");
    EXPECT_ASSERTS(OsRegDeleteKey(m_key, nullptr), "keyName");
    EXPECT_ASSERTS(OsRegDeleteValue(m_key, nullptr), "value");
    EXPECT_ASSERTS(OsRegGetString(m_key, nullptr, 4, text), "value");
    EXPECT_ASSERTS(OsRegGetString(m_key, L"v", 0, text), "chars");
    EXPECT_ASSERTS(OsRegGetString(m_key, L"v", 4, nullptr), "string");
    EXPECT_ASSERTS(OsRegGetDword(m_key, nullptr, &number), "value");
    EXPECT_ASSERTS(OsRegGetDword(m_key, L"v", nullptr), "result");
    EXPECT_ASSERTS(OsRegSetString(m_key, nullptr, L"x"), "value");
    EXPECT_ASSERTS(OsRegSetString(m_key, L"v", nullptr), "string");
    EXPECT_ASSERTS(OsRegSetDword(m_key, nullptr, 1), "value");
    EXPECT_ASSERTS(OsRegGetProgramString(nullptr, L"v", text, 4), "programName");
    EXPECT_ASSERTS(OsRegGetProgramString(L"p", nullptr, text, 4), "valueName");
    EXPECT_ASSERTS(OsRegGetProgramString(L"p", L"v", nullptr, 4), "dest");
    EXPECT_ASSERTS(OsRegGetProgramString(L"p", L"v", text, 0), "chars");
}

// The narrow road refuses names its buffers cannot hold rather than cutting
// them, so that nothing is written under a cut name.
TEST(RegWin9x, NamesTooLongForTheNarrowCallsAreRefused) {
    const std::wstring name = std::wstring(TEST_PARENT) + L"\\" + UniqueLeaf();
    OsRegKey key = OsRegCreateKey(OS_REG_CURRENT_USER, name.c_str(), OS_REG_ACCESS_ALL);
    ASSERT_TRUE(key);
    // The key is made on the wide road first; from here on the calls take the narrow one.
    OsSetTestHooks(&ROADS[true]);

    // With the terminator this name needs one place more than the buffer has, while the next is
    // the longest that fits.
    const std::wstring longName(REG_ANSI_NAME_CHARS, L'n');
    const std::wstring fits(REG_ANSI_NAME_CHARS - 1, L'n');
    EXPECT_FALSE(OsRegSetString(key, longName.c_str(), L"x"));
    EXPECT_FALSE(OsRegSetDword(key, longName.c_str(), 1));
    uint32_t number = 1;
    // This name is accepted and reaches the system; the read fails because no such value exists.
    EXPECT_FALSE(OsRegGetDword(key, fits.c_str(), &number));
    EXPECT_FALSE(OsRegCreateKey(key, longName.c_str(), OS_REG_ACCESS_ALL));
    EXPECT_FALSE(OsRegOpenKey(key, longName.c_str(), OS_REG_ACCESS_READ));
    EXPECT_NE(OsRegDeleteKey(key, longName.c_str()), 0);

    // Nothing appeared under the key, nor did the key itself go.
    OsSetTestHooks(nullptr);
    // Both counts start at 1, so the zeros expected below must have come from the query.
    DWORD subkeys = 1, values = 1;
    EXPECT_EQ(RegQueryInfoKeyW((HKEY)key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 0u);
    OsRegCloseKey(key);
    RemoveTestKey(HKEY_CURRENT_USER, name);
}

// What one road writes, the other reads.
TEST(RegWin9x, BothRoadsShareTheKeys) {
    const std::wstring name = std::wstring(TEST_PARENT) + L"\\" + UniqueLeaf();
    OsRegKey key = OsRegCreateKey(OS_REG_CURRENT_USER, name.c_str(), OS_REG_ACCESS_ALL);
    ASSERT_TRUE(key);
    ASSERT_TRUE(OsRegSetString(key, L"wide", L"from the wide calls"));
    OsSetTestHooks(&ROADS[true]);
    ASSERT_TRUE(OsRegSetString(key, L"narrow", L"from the narrow calls"));
    wchar_t text[64];
    OsRegGetString(key, L"wide", 64, text);
    EXPECT_EQ(std::wstring(text), L"from the wide calls");
    OsSetTestHooks(nullptr);
    OsRegGetString(key, L"narrow", 64, text);
    EXPECT_EQ(std::wstring(text), L"from the narrow calls");
    OsRegCloseKey(key);
    RemoveTestKey(HKEY_CURRENT_USER, name);
}

TEST(RegProgramString, MachineKeyFirstThenUserKey) {
    const std::wstring leaf = UniqueLeaf();
    const std::wstring program = std::wstring(L"VarnholtTest\\") + leaf;
    const std::wstring name = std::wstring(TEST_PARENT) + L"\\" + leaf;
    wchar_t text[32] = L"junk";

    OsRegGetProgramString(program.c_str(), L"Folder", text, 32);
    EXPECT_EQ(std::wstring(text), L"");  // neither key opens

    OsRegKey user = OsRegCreateKey(OS_REG_CURRENT_USER, name.c_str(), OS_REG_ACCESS_ALL);
    ASSERT_TRUE(user);
    ASSERT_TRUE(OsRegSetString(user, L"Folder", L"user"));
    OsRegCloseKey(user);
    OsRegGetProgramString(program.c_str(), L"Folder", text, 32);
    EXPECT_EQ(std::wstring(text), L"user");
    // 3 characters of room hold two letters and the terminator.
    OsRegGetProgramString(program.c_str(), L"Folder", text, 3);
    EXPECT_EQ(std::wstring(text), L"us");

    // Creating a key here needs write access to the machine root. Without it the test is marked
    // failed, but the user's key is still removed below.
    OsRegKey machine = OsRegCreateKey(OS_REG_LOCAL_MACHINE, name.c_str(), OS_REG_ACCESS_ALL);
    if (machine) {
        OsRegGetProgramString(program.c_str(), L"Folder", text, 32);
        // An open machine key hides the user's key completely, even though "user" is still stored
        // there.
        EXPECT_EQ(std::wstring(text), L"");  // the machine key opened; it has no such value
        ASSERT_TRUE(OsRegSetString(machine, L"Folder", L"machine"));
        OsRegCloseKey(machine);
        OsRegGetProgramString(program.c_str(), L"Folder", text, 32);
        EXPECT_EQ(std::wstring(text), L"machine");
        RemoveTestKey(HKEY_LOCAL_MACHINE, name);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, name));
    } else {
        ADD_FAILURE() << "no write access to HKEY_LOCAL_MACHINE";
    }
    RemoveTestKey(HKEY_CURRENT_USER, name);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, name));
}

}  // namespace
