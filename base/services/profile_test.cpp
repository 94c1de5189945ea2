/*
 * Checks how the profile calls parse, look up, enumerate and save sections of comma-separated
 * values. Most tests write a small file through the fixture, load it into a profile and compare
 * Dump's one-line picture of the result with an expected string. The save tests either compare the
 * written text itself or load it into a second profile and compare the two dumps. Expected results
 * are mostly held in tables whose rows carry a name for the failure trace. The tests close the
 * handles they get from the fixture, and one test swaps the disk for a fake file layer to make a
 * read and a write fail.
 */
#include "base/services/profile.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Characters from 0x80 up become '?', so the result is lossless for ASCII text alone. That is
// enough for trace messages, and for the ANSI bytes in EveryEncodingReadsTheSame, whose text is
// pure ASCII.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t ch : text)
        out += ch < 0x80 ? (char)ch : '?';
    return out;
}

// UTF-16 bytes with the byte-order mark, little-endian or byte-swapped.
std::string Utf16(const std::wstring& text, bool swapped) {
    std::string bytes;
    // Writes one 16-bit unit in the chosen byte order. The mark 0xFEFF comes out as FF FE in
    // little-endian order and as FE FF when swapped, which is how a reader can tell the two apart.
    auto put = [&](wchar_t ch) {
        char lo = (char)(ch & 0xFF), hi = (char)((ch >> 8) & 0xFF);
        bytes += swapped ? hi : lo;
        bytes += swapped ? lo : hi;
    };
    put(0xFEFF);
    for (wchar_t ch : text)
        put(ch);
    return bytes;
}

// Up to this many values of a key are shown by Dump.
constexpr unsigned DUMP_VALUES = 256;

// The whole profile as one line: "[section] key=v0|v1 key2= [next] ...".
// Missing and empty values show as nothing; trailing ones are left out.
std::wstring Dump(HProfile profile) {
    std::wstring out;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        if (!out.empty())
            out += L' ';
        out += L"[" + std::wstring(section) + L"]";
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
            out += L" " + std::wstring(key) + L"=";
            std::vector<std::wstring> values;
            for (unsigned i = 0; i < DUMP_VALUES; ++i) {
                // A null default lets a missing value be told from a stored one, but both are then
                // recorded as empty text, so Dump cannot show the difference.
                const wchar_t* value = ProfileGetString(profile, section, key, nullptr, i);
                values.push_back(value ? value : L"");
            }
            // The loop above collects DUMP_VALUES entries for a key, most of them usually empty.
            // Cutting only from the back keeps gaps inside the list: values "", "", "c" show as
            // "||c", while "a" followed by empties shows as "a".
            while (!values.empty() && values.back().empty())
                values.pop_back();
            for (size_t i = 0; i < values.size(); ++i)
                out += (i ? L"|" : L"") + values[i];
        }
        HandleClose(keys);
    }
    HandleClose(sections);
    return out;
}

// Fixture that gives each test its own directory and the helpers that move text into and out of
// profiles. Profiles returned by Load and SaveAndLoad belong to the test, which must close them.
class ProfileTest : public testing::Test {
protected:
    // Binary mode keeps CR and LF exactly as given, which the line-end cases depend on. The stream
    // is closed when it goes out of scope, so the content is on disk before the caller hands the
    // path to a profile.
    std::wstring WriteBytes(const std::string& bytes) {
        std::wstring path = m_dir.At(L"f" + std::to_wstring(m_files++) + L".ini");
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
        return path;
    }

    // A profile of one UTF-16 file holding text.
    HProfile Load(const std::wstring& text) {
        HProfile profile = ProfileCreate();
        // The temporary path string lives until the end of the full expression, so its c_str()
        // stays valid for the whole call.
        EXPECT_TRUE(ProfileAddFile(profile, WriteBytes(Utf16(text, false)).c_str()));
        return profile;
    }

    // A new path for a saved profile.
    std::wstring NewSavePath() {
        return m_dir.At(L"saved" + std::to_wstring(m_files++) + L".ini");
    }

    // Saves the profile and returns the file's text after its byte-order
    // mark (checked), read back through the file front end.
    std::wstring SaveText(HProfile profile) {
        // Reads raw bytes instead of loading a profile, so the tests can check quoting, blank
        // lines and order exactly as written.
        const std::wstring path = NewSavePath();
        EXPECT_TRUE(ProfileSave(profile, path.c_str()));
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
        // An empty result makes the caller's comparison fail too, instead of locking a null file.
        if (!file) {
            ADD_FAILURE() << "the saved file cannot be opened";
            return L"";
        }
        unsigned bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
        EXPECT_EQ(bytes % 2, 0u);
        std::wstring text;
        // Joins two bytes, low one first, into one character: 6B 00 gives 'k'. The condition i + 1
        // < bytes keeps an odd last byte from reading past the end.
        for (unsigned i = 0; i + 1 < bytes; i += 2)
            text += (wchar_t)(data[i] | (data[i + 1] << 8));
        FileHandleUnlock(file, data);
        HandleClose(file);
        if (text.empty() || text[0] != 0xFEFF) {
            ADD_FAILURE() << "the saved text does not begin with the byte-order mark";
            return text;
        }
        return text.substr(1);
    }

    // Saves the profile and loads the file into a new one.
    HProfile SaveAndLoad(HProfile profile) {
        // The profile passed in stays open and still belongs to the caller, who then has two
        // handles to close.
        const std::wstring path = NewSavePath();
        EXPECT_TRUE(ProfileSave(profile, path.c_str()));
        HProfile loaded = ProfileCreate();
        EXPECT_TRUE(ProfileAddFile(loaded, path.c_str()));
        return loaded;
    }

    // The counter is shared by WriteBytes and NewSavePath, so a test may create many files in this
    // directory without one overwriting another.
    vhtest::TempDir m_dir{L"vh_profile_test"};
    unsigned m_files = 0;
};

// One parse check: the file's text without its byte-order mark, and what Dump must return for it.
// The text is a std::wstring and not a pointer because one case holds a NUL character in the
// middle.
struct ParseCase {
    const char* name;
    std::wstring text;
    std::wstring dump;
};

// Two rules are easy to miss. An empty value before a comma replaces the old one, but an empty
// value at the line end stores nothing: after k=1,2,3 the line K=x,, sets index 0 to x, empties
// index 1 and leaves 3 at index 2. A semicolon begins a comment only at the start of a line or
// after white space, so k=a;b keeps a;b while m=a ;b keeps just a.
const ParseCase PARSE_CASES[] = {
    {"a key without = has no values", L"[s]\r\nflag\r\n", L"[s] flag="},
    {"a quoted value keeps its comma and space", L"[s]\r\nk=one, \"two, three\" ,four\r\n",
     L"[s] k=one|two, three|four"},
    {"keys before any header go to the empty section", L"a=1\r\n[s]\r\nb=2\r\n", L"[] a=1 [s] b=2"},
    {"names differing in case are one", L"[Sec]\r\nKey=1\r\n[SEC]\r\nkey=2,3\r\n", L"[Sec] Key=2|3"},
    {"a semicolon after a value character is text", L"k=a;b\r\nm=a ;b\r\nn=a\t;b\r\n", L"[] k=a;b m=a n=a"},
    {"comments", L"; comment\r\n[s] \r\n  ; indented\r\nk=1 ; trailing\r\nm ;c=2\r\n", L"[s] k=1 m="},
    {"a comment right after the byte-order mark", L";x=1\r\nk=2", L"[] k=2"},
    {"CR, LF and CR LF end lines", L"[s]\ra=1\nb=2\r\nc=3", L"[s] a=1 b=2 c=3"},
    {"empty values", L"k=,b\r\nm=a,\r\nn=a,,c\r\no=\r\np= , \r\n", L"[] k=|b m=a n=a||c o= p="},
    {"white space around names and values", L"  k  =  a b  ,  c\t\r\n", L"[] k=a b|c"},
    {"quoted white space is kept", L"k=\" a \",\"\t\"", L"[] k= a |\t"},
    {"quotes switch on and off inside a value", L"k=ab\"c,d\"ef,g", L"[] k=abc,def|g"},
    {"two quotes inside quotes keep one", L"k=\"a\"\"b\",\"\"\"\",x\"\"y", L"[] k=a\"b|\"|xy"},
    {"an empty quoted value at the line end stores nothing", L"k=x\r\nk=\"\"", L"[] k=x"},
    {"quoted LF is kept, CR dropped", L"k=\"a\r\nb\",c\r\nm=1", L"[] k=a\nb|c m=1"},
    {"an unterminated quote takes the rest", L"k=\"abc\r\nm=1", L"[] k=abc\nm=1"},
    {"a section name ends at the line end", L"[open\r\nk=1\r\n[]x=2", L"[open] k=1 [] x=2"},
    {"text after ] is a new line", L"[a]b=1", L"[a] b=1"},
    {"a semicolon right after ] begins a key", L"[a];x", L"[a] ;x="},
    {"later lines override by index", L"k=1,2,3\r\nK=x,,\r\n", L"[] k=x||3"},
    {"an empty key name", L"[s]\r\n=v\r\n", L"[s] =v"},
    {"= and brackets inside a value", L"k=a=b,[c]", L"[] k=a=b|[c]"},
    {"a NUL character is ignored", std::wstring(L"k=a") + L'\0' + L"b", L"[] k=ab"},
    {"an empty section stays", L"[empty]\r\n[s]\r\nk=1", L"[empty] [s] k=1"},
    {"an empty text", L"", L""},
};

// Files written before values were quoted: quotes toggle and are dropped.
const ParseCase PLAIN_FILE_CASES[] = {
    {"a quote in running text", L"k=say \"hi\" now", L"[] k=say hi now"},
    {"quoted list items", L"k=\"a\",\"b\"", L"[] k=a|b"},
    {"a quote at the end of a value", L"k=6\"\r\nm=1", L"[] k=6\nm=1"},
    {"an empty quoted run outside quotes", L"k=x\"\"y", L"[] k=xy"},
    {"backslashes are plain", L"k=\"C:\\dir\\\",a\\\"b\"", L"[] k=C:\\dir\\|a\\b"},
};

// Every row gets a fresh profile, so no value can carry over from one case to the next.
TEST_F(ProfileTest, ParseCases) {
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.name);
        HProfile profile = Load(c.text);
        EXPECT_EQ(Dump(profile), c.dump);
        HandleClose(profile);
    }
}

// Runs the rows that hold single or unpaired quotes and backslashes. A backslash does not escape a
// quote here: in "C:\dir\" the second quote still ends the quoted run.
TEST_F(ProfileTest, PlainFilesReadAsBefore) {
    for (const ParseCase& c : PLAIN_FILE_CASES) {
        SCOPED_TRACE(c.name);
        HProfile profile = Load(c.text);
        EXPECT_EQ(Dump(profile), c.dump);
        HandleClose(profile);
    }
}

// A key that exists without values behaves like a missing one, so the caller's default comes back.
// The second lookup uses S and FLAG to show that section and key names match in either case.
TEST_F(ProfileTest, KeyWithoutValuesGivesTheDefault) {
    HProfile profile = Load(L"[s]\r\nflag\r\n");
    EXPECT_STREQ(ProfileGetString(profile, L"s", L"flag", L"dflt", 0), L"dflt");
    EXPECT_EQ(ProfileGetInt(profile, L"S", L"FLAG", -3, 0), -3);
    HandleClose(profile);
}

// One save check: a value as set in memory and the exact characters expected after "k=" in the
// file.
struct SaveCase {
    const char* name;
    std::wstring value;
    std::wstring written;
};

// Values are wrapped in quotes when they hold a comma, quote, semicolon or line feed, or have
// white space at either end. Quotes inside are doubled, so a lone quote is written as four: the
// opening one, the doubled pair and the closing one. Brackets and = need no quotes, because after
// the first = the parser takes them as text.
const SaveCase SAVE_CASES[] = {
    {"plain", L"plain", L"plain"},
    {"inner space", L"in side", L"in side"},
    {"comma", L"a,b", L"\"a,b\""},
    {"quotes", L"say \"hi\"", L"\"say \"\"hi\"\"\""},
    {"lone quote", L"\"", L"\"\"\"\""},
    {"semicolon", L"a;b", L"\"a;b\""},
    {"leading space", L" lead", L"\" lead\""},
    {"trailing tab", L"trail\t", L"\"trail\t\""},
    {"line feed", L"line\nbreak", L"\"line\nbreak\""},
    {"equals and brackets", L"[a=b]", L"[a=b]"},
    {"backslashes", L"C:\\dir\\", L"C:\\dir\\"},
    {"non-ASCII", L"gr\u00fc\u00dfe \u4e2d", L"gr\u00fc\u00dfe \u4e2d"},
    {"empty", L"", L""},
};

TEST_F(ProfileTest, SaveWritesValuesQuotedOnlyWhenNeeded) {
    for (const SaveCase& c : SAVE_CASES) {
        SCOPED_TRACE(c.name);
        HProfile profile = ProfileCreate();
        ProfileSetString(profile, L"s", L"k", c.value.c_str(), 0);
        // The first CR LF after the value ends the key's line, and the second is the blank line
        // that closes the section.
        EXPECT_EQ(SaveText(profile), L"[s]\r\nk=" + c.written + L"\r\n\r\n");
        HandleClose(profile);
    }
}

// Sections and keys are written in the order they were created, not sorted, and S adds to the
// existing section s. The unnamed section therefore comes second here and needs its own [] header,
// or its key would be read back as part of [s].
TEST_F(ProfileTest, SaveLayout) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, L"s", L"k", L"x", 0);
    ProfileSetString(profile, L"", L"a", L"1", 0);
    ProfileSetString(profile, L"s", L"k", L"y", 2);  // value 1 stays empty
    // The largest 32-bit value shows that the number is formatted as unsigned; a signed conversion
    // would write -1.
    ProfileSetUnsigned(profile, L"S", L"n", 4294967295u, 0);
    ProfileSetString(profile, L"t", L"K", L"", 0);
    EXPECT_EQ(SaveText(profile), L"[s]\r\nk=x,,y\r\nn=4294967295\r\n\r\n"
                                 L"[]\r\na=1\r\n\r\n"
                                 L"[t]\r\nK=\r\n\r\n");
    HandleClose(profile);
}

// A file may omit the header for its leading keys, but a save writes it out. Both forms read back
// as the same section with an empty name.
TEST_F(ProfileTest, KeysBeforeAnyHeaderAreSavedUnderEmptyBrackets) {
    HProfile profile = Load(L"top=1\r\n[s]\r\nk=2\r\n");
    EXPECT_EQ(SaveText(profile), L"[]\r\ntop=1\r\n\r\n[s]\r\nk=2\r\n\r\n");
    HandleClose(profile);
}

// Values that a plain writer would lose or change.
std::vector<std::wstring> AwkwardValues() {
    // Ten characters repeated 20000 times give a value of 200000 characters, full of separators
    // and quotes, which tests length and quoting together.
    std::wstring longValue;
    for (int i = 0; i < 20000; ++i)
        longValue += L"a,\" ;\\=[]\u00e9";
    return {
        L"a,b",        L",",          L",,",         L"\"",          L"\"\"",         L"a\"b",
        L"\"quoted\"", L"x\"\"y",     L"a\"\"\"b",   L"a;b",         L";",            L"a ;b",
        L" ;x",        L" lead",      L"trail ",     L"  both  ",    L"\ttab\t",      L" ",
        L"a=b",        L"=",          L"[section]",  L"]",           L"[",            L"C:\\dir\\",
        L"\\\"",       L"\\",         L"",           L"gr\u00fc\u00dfe", L"\u4e2d\u6587",
        L"\U0001F600", L"\uFEFF;x",   L"line\nfeed", L"\n",          L"\"a\",\"b\"",  L"a\"\",b",
        L"0x1F",       longValue,
    };
}

// Stores each value in two ways because the neighbours matter: alone, the value ends at the line
// end, while in the list a comma follows it, so an error in quoting would shift the later indexes.
TEST_F(ProfileTest, AwkwardValuesSurviveSaveAndLoad) {
    const std::vector<std::wstring> values = AwkwardValues();
    HProfile profile = ProfileCreate();
    for (size_t i = 0; i < values.size(); ++i) {
        // Each value alone, and all of them as one list.
        ProfileSetString(profile, L"one", (L"k" + std::to_wstring(i)).c_str(), values[i].c_str(), 0);
        ProfileSetString(profile, L"list", L"all", values[i].c_str(), (unsigned)i);
    }
    HProfile loaded = SaveAndLoad(profile);
    for (size_t i = 0; i < values.size(); ++i) {
        // Only the first 40 characters are traced, which keeps the very long value out of the
        // failure message.
        SCOPED_TRACE(testing::Message() << "value " << i << ": " << Narrow(values[i].substr(0, 40)));
        const std::wstring key = L"k" + std::to_wstring(i);
        // An empty value reads as the default before and after.
        const wchar_t* expected = values[i].empty() ? L"<none>" : values[i].c_str();
        // The result is wrapped in a std::wstring so that the texts are compared. Two plain
        // pointers would be compared by address.
        EXPECT_EQ(std::wstring(ProfileGetString(loaded, L"one", key.c_str(), L"<none>", 0)), expected);
        EXPECT_EQ(std::wstring(ProfileGetString(loaded, L"list", L"all", L"<none>", (unsigned)i)), expected);
    }
    // Besides the values, this compares the names and the order of sections and keys.
    EXPECT_EQ(Dump(loaded), Dump(profile));
    HandleClose(loaded);
    HandleClose(profile);
}

// The line feeds survive because the value is written in quotes, but the parser drops CR even
// inside quotes. So a, CR, LF, b, CR, c comes back as a, LF, b, c.
TEST_F(ProfileTest, CarriageReturnIsTheOneCharacterAValueLoses) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, L"s", L"k", L"a\r\nb\rc", 0);
    HProfile loaded = SaveAndLoad(profile);
    EXPECT_STREQ(ProfileGetString(loaded, L"s", L"k", nullptr, 0), L"a\nbc");
    HandleClose(loaded);
    HandleClose(profile);
}

// The same text is stored in three encodings and must give one dump. The first two begin with a
// byte-order mark; the ANSI bytes have none.
TEST_F(ProfileTest, EveryEncodingReadsTheSame) {
    const std::wstring text = L"top=0\r\n[Window]\r\nDefSize=792,536 ; design size\r\n"
                              L"Title=\"Trade, sell\",x\r\nflag\r\n";
    const std::wstring dump = L"[] top=0 [Window] DefSize=792|536 Title=Trade, sell|x flag=";
    struct Encoding {
        const char* name;
        std::string bytes;
    } encodings[] = {
        {"UTF-16 LE with mark", Utf16(text, false)},
        {"byte-swapped UTF-16", Utf16(text, true)},
        {"ANSI", Narrow(text)},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        HProfile profile = ProfileCreate();
        ASSERT_TRUE(ProfileAddFile(profile, WriteBytes(e.bytes).c_str()));
        EXPECT_EQ(Dump(profile), dump);
        // Index 1 is the second number of 792,536. The space before the semicolon makes the rest
        // of the line a comment, so it does not become part of the value.
        EXPECT_EQ(ProfileGetUnsigned(profile, L"window", L"defsize", 0, 1), 536u);
        HandleClose(profile);
    }

    // Characters beyond ASCII come through both UTF-16 byte orders.
    const std::wstring wide = L"[\u00c4\u4e2d]\r\nk=\u00e9\u20ac\r\n";
    // ANSI is not tried with this text, since Narrow would turn its characters into '?'.
    for (bool swapped : {false, true}) {
        HProfile profile = ProfileCreate();
        ASSERT_TRUE(ProfileAddFile(profile, WriteBytes(Utf16(wide, swapped)).c_str()));
        EXPECT_EQ(Dump(profile), L"[\u00c4\u4e2d] k=\u00e9\u20ac");
        HandleClose(profile);
    }
}

// Files merge value by value. The second file gives only one value for k, so index 0 becomes x and
// the 2 at index 1 stays. Names keep the spelling of their first appearance, here [s] and k.
TEST_F(ProfileTest, LaterFilesOverrideEarlierOnes) {
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, WriteBytes(Utf16(L"[s]\r\nk=1,2\r\nonly=a\r\n", false)).c_str()));
    ASSERT_TRUE(ProfileAddFile(profile, WriteBytes(Utf16(L"[S]\r\nK=x\r\n[t]\r\nm=3\r\n", true)).c_str()));
    // The failed call must leave the profile usable and its content unchanged, which the next Dump
    // confirms.
    EXPECT_FALSE(ProfileAddFile(profile, m_dir.At(L"missing.ini").c_str()));
    EXPECT_EQ(Dump(profile), L"[s] k=x|2 only=a [t] m=3");
    // A file added after the first read is parsed at the next one.
    ASSERT_TRUE(ProfileAddFile(profile, WriteBytes("[t]\r\nm=4\r\n").c_str()));
    EXPECT_EQ(ProfileGetInt(profile, L"t", L"m", 0, 0), 4);
    HandleClose(profile);
}

// Nothing reads the profile between adding the file and saving, so the save itself has to bring in
// the added file. Otherwise it would write an empty text.
TEST_F(ProfileTest, SaveIncludesFilesNotReadYet) {
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, WriteBytes(Utf16(L"[s]\r\nk=1\r\n", false)).c_str()));
    EXPECT_EQ(SaveText(profile), L"[s]\r\nk=1\r\n\r\n");
    HandleClose(profile);
}

TEST_F(ProfileTest, SaveFailsWhenTheFileCannotBeWritten) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, L"s", L"k", L"v", 0);
    vhtest::LogCapture log;  // the file layer logs the failed write
    // Two failures are covered: a path whose folder does not exist, and an empty path. Both must
    // return false and not assert.
    EXPECT_FALSE(ProfileSave(profile, m_dir.At(L"no\\such\\folder\\x.ini").c_str()));
    EXPECT_FALSE(ProfileSave(profile, L""));
    HandleClose(profile);
}

// Through the fake file layer: a read or a write that fails is a failure of
// the profile call, with a log line, never an empty or a saved profile.
TEST(ProfileFakeTest, FailedReadAndFailedWriteAreReported) {
    vhtest::FakeExeFiles fake;
    const std::wstring path = L"C:\\prefs\\game.ini";
    // These bytes carry no byte-order mark, so they are read as ANSI text.
    fake.SetFile(path, {'[', 's', ']', '\r', '\n', 'k', '=', '1'});
    HProfile profile = ProfileCreate();
    {
        vhtest::LogCapture log;
        // The failure applies to the next read only, so the same call on the same path succeeds
        // further down. The profile handle remains usable after the error.
        fake.FailNext(vhtest::FakeExeFiles::READ, FILE_ERROR_ACCESS);
        EXPECT_FALSE(ProfileAddFile(profile, path.c_str()));
        EXPECT_EQ(log.Count(LOG_WARNING, L"The profile"), 1u);
    }
    EXPECT_TRUE(ProfileAddFile(profile, path.c_str())) << "a read that works";
    // The value can be read only if the second call really added the file after the first had
    // failed.
    EXPECT_EQ(ProfileGetInt(profile, L"s", L"k", 0, 0), 1);
    {
        vhtest::LogCapture log;
        fake.FailNext(vhtest::FakeExeFiles::WRITE, FILE_ERROR_ACCESS);
        EXPECT_FALSE(ProfileSave(profile, L"C:\\prefs\\saved.ini"));
        EXPECT_EQ(log.Count(LOG_WARNING, L"The profile"), 1u);
    }
    EXPECT_TRUE(ProfileSave(profile, L"C:\\prefs\\saved.ini"));
    // No file operation may be outstanding once ProfileSave returns, so its result covers the
    // finished write.
    EXPECT_EQ(fake.Pending(), 0u) << "the save waited for its write";
    HandleClose(profile);
}

// One expected integer lookup. The value is used only to build the expected log text and is null
// where no value is stored and so no line is logged.
struct IntCase {
    const wchar_t* value;
    int expected;
    int logSeverity;  // -1: no log line
};

TEST_F(ProfileTest, NumbersAndTheirLogLines) {
    // The quotes in "5 " keep the trailing space, which the number parser accepts without a
    // warning. Index 6 is the gap between two commas and index 7 is an empty quoted value at the
    // line end; both read as missing.
    HProfile profile = Load(L"[n]\r\ni=0x1F,12abc,abc,-7,010,\"5 \",,\"\"\r\n"
                            L"u=4294967295,0x10,x,3 4\r\n"
                            L"f=1.5,2.5e1x,.,-0.25\r\n");
    const int DEFAULT_VALUE = 99;
    // The base follows the prefix: 0x1F is 31 and 010 is octal, so 8. Text with leading digits
    // gives those digits and a warning, 12abc giving 12, while text without any gives the default
    // and a diagnostic line.
    const IntCase intCases[] = {
        {L"0x1F", 31, -1}, {L"12abc", 12, LOG_WARNING}, {L"abc", DEFAULT_VALUE, LOG_DIAGNOSTIC}, {L"-7", -7, -1},
        {L"010", 8, -1},   {L"5 ", 5, -1},             {nullptr, DEFAULT_VALUE, -1},            {nullptr, DEFAULT_VALUE, -1},
    };
    // Compares the whole captured log, so an extra line fails as well as a missing one. With
    // severity -1 the expected list stays empty, which demands silence. For 12abc the line begins
    // with: The profile string [n]:i:'12abc'
    auto expectLog = [](const vhtest::LogCapture& log, const wchar_t* key, const wchar_t* value, int severity,
                        const wchar_t* type) {
        std::vector<std::pair<int, std::wstring>> expected;
        const std::wstring prefix = L"The profile string [n]:" + std::wstring(key) + L":'" +
                                    (value ? value : L"") + L"'";
        if (severity == LOG_WARNING)
            expected.push_back({severity, prefix + L" contains trailing non-whitespace characters."});
        else if (severity == LOG_DIAGNOSTIC)
            expected.push_back({severity, prefix + L" is not a valid " + type + L"."});
        EXPECT_EQ(log.Lines(), expected);
    };
    for (unsigned i = 0; i < std::size(intCases); ++i) {
        SCOPED_TRACE(testing::Message() << "int " << i);
        // A new capture for each index keeps the log lines of one lookup apart from those of the
        // next.
        vhtest::LogCapture log;
        EXPECT_EQ(ProfileGetInt(profile, L"n", L"i", DEFAULT_VALUE, i), intCases[i].expected);
        expectLog(log, L"i", intCases[i].value, intCases[i].logSeverity, L"integer");
    }

    const struct {
        const wchar_t* value;
        unsigned expected;
        int logSeverity;
    } unsignedCases[] = {
        {L"4294967295", 4294967295u, -1},
        {L"0x10", 16, -1},
        {L"x", 7, LOG_DIAGNOSTIC},
        {L"3 4", 3, LOG_WARNING},
    };
    // In "3 4" the parser stops after 3; the space alone would pass, but the 4 behind it causes
    // the warning.
    for (unsigned i = 0; i < std::size(unsignedCases); ++i) {
        SCOPED_TRACE(testing::Message() << "unsigned " << i);
        vhtest::LogCapture log;
        EXPECT_EQ(ProfileGetUnsigned(profile, L"n", L"u", 7, i), unsignedCases[i].expected);
        expectLog(log, L"u", unsignedCases[i].value, unsignedCases[i].logSeverity, L"unsigned integer");
    }

    const struct {
        const wchar_t* value;
        float expected;
        int logSeverity;
    } floatCases[] = {
        {L"1.5", 1.5f, -1},
        {L"2.5e1x", 25.0f, LOG_WARNING},
        {L".", 0.5f, LOG_DIAGNOSTIC},
        {L"-0.25", -0.25f, -1},
    };
    // The expected floats, such as 25.0 for 2.5e1x, have exact binary forms, so a plain equality
    // check works. A lone point has no digits and gives the default 0.5.
    for (unsigned i = 0; i < std::size(floatCases); ++i) {
        SCOPED_TRACE(testing::Message() << "float " << i);
        vhtest::LogCapture log;
        EXPECT_EQ(ProfileGetFloat(profile, L"n", L"f", 0.5f, i), floatCases[i].expected);
        expectLog(log, L"f", floatCases[i].value, floatCases[i].logSeverity, L"float");
    }

    // Missing sections, keys and indexes give the default without a word.
    vhtest::LogCapture log;
    EXPECT_EQ(ProfileGetInt(profile, L"none", L"i", -1, 0), -1);
    EXPECT_EQ(ProfileGetUnsigned(profile, L"n", L"none", 5, 0), 5u);
    // The key f has four values, so index 100 lies far beyond its end and counts as missing.
    EXPECT_EQ(ProfileGetFloat(profile, L"n", L"f", 2.0f, 100), 2.0f);
    EXPECT_TRUE(log.Lines().empty());
    HandleClose(profile);
}

TEST_F(ProfileTest, SetStringReplacesAndGrows) {
    HProfile profile = ProfileCreate();
    // Setting index 2 of a new key makes the list long enough, and indexes 0 and 1 read as empty.
    ProfileSetString(profile, L"s", L"k", L"c", 2);
    EXPECT_EQ(Dump(profile), L"[s] k=||c");
    ProfileSetString(profile, L"S", L"K", L"a", 0);
    // Setting an empty string clears the stored value, unlike an empty value at the end of a
    // parsed line, which leaves the old one.
    ProfileSetString(profile, L"s", L"k", L"", 2);
    EXPECT_EQ(Dump(profile), L"[s] k=a");
    // The stored string is a copy.
    wchar_t buffer[] = L"first";
    ProfileSetString(profile, L"s", L"k", buffer, 0);
    // If the profile kept the caller's pointer, this change would show up in the lookup below.
    buffer[0] = L'F';
    EXPECT_STREQ(ProfileGetString(profile, L"s", L"k", nullptr, 0), L"first");
    HandleClose(profile);
}

// The header [B] reopens section b, so its key w joins z and y and no new section appears. Section
// c, added by a call after loading, comes last.
TEST_F(ProfileTest, EnumeratorsFollowCreationOrderAndKeepTheProfile) {
    HProfile profile = Load(L"[b]\r\nz=1\r\ny=2\r\n[a]\r\nx=3\r\n[B]\r\nw=4\r\n");
    ProfileSetString(profile, L"c", L"v", L"5", 0);
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, L"B");
    // A missing section still gives a valid enumerator, one that returns null at once and must be
    // closed like the others.
    HProfKeyEnum none = ProfileKeyEnumCreate(profile, L"missing");
    HandleClose(profile);  // the enumerators hold it

    std::vector<std::wstring> names;
    while (const wchar_t* name = ProfileSectionEnumNext(sections))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b", L"a", L"c"}));
    // Asking again after the end keeps returning null and does not start over.
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    names.clear();
    while (const wchar_t* name = ProfileKeyEnumNext(keys))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"z", L"y", L"w"}));
    EXPECT_EQ(ProfileKeyEnumNext(none), nullptr);
    HandleClose(sections);
    HandleClose(keys);
    HandleClose(none);
}

// A null handle, section, key or value is a caller's error and asserts, unlike a name that is
// merely absent, which gives the default. Each call breaks a single argument. The null default
// passed to ProfileGetString is allowed and is not what asserts.
TEST_F(ProfileTest, BrokenPreconditionsAreFatal) {
    HProfile profile = ProfileCreate();
    EXPECT_ASSERTS(ProfileGetString(nullptr, L"s", L"k", nullptr, 0), "profile");
    EXPECT_ASSERTS(ProfileGetString(profile, nullptr, L"k", nullptr, 0), "sectionStr");
    EXPECT_ASSERTS(ProfileGetInt(profile, L"s", nullptr, 0, 0), "keyStr");
    EXPECT_ASSERTS(ProfileGetUnsigned(nullptr, L"s", L"k", 0, 0), "profile");
    EXPECT_ASSERTS(ProfileGetFloat(profile, nullptr, L"k", 0, 0), "sectionStr");
    EXPECT_ASSERTS(ProfileSetString(nullptr, L"s", L"k", L"v", 0), "profile");
    EXPECT_ASSERTS(ProfileSetString(profile, nullptr, L"k", L"v", 0), "sectionStr");
    EXPECT_ASSERTS(ProfileSetString(profile, L"s", nullptr, L"v", 0), "keyStr");
    EXPECT_ASSERTS(ProfileSetString(profile, L"s", L"k", nullptr, 0), "valuestr");
    EXPECT_ASSERTS(ProfileSetUnsigned(profile, L"s", nullptr, 1, 0), "keyStr");
    EXPECT_ASSERTS(ProfileAddFile(nullptr, L"x.ini"), "profile");
    EXPECT_ASSERTS(ProfileSave(nullptr, L"x.ini"), "profile");
    EXPECT_ASSERTS(ProfileSectionEnumCreate(nullptr), "prof");
    EXPECT_ASSERTS(ProfileKeyEnumCreate(nullptr, L"s"), "prof");
    EXPECT_ASSERTS(ProfileKeyEnumCreate(profile, nullptr), "sectionStr");
    EXPECT_ASSERTS(ProfileSectionEnumNext(nullptr), "enumerator");
    EXPECT_ASSERTS(ProfileKeyEnumNext(nullptr), "enumerator");
    HandleClose(profile);
}

// Random texts of the format's special characters: every text parses, and
// what a save writes reads back as the same profile.
TEST_F(ProfileTest, AnyTextParsesAndSavesToItself) {
    const wchar_t* const tokens[] = {
        L"[", L"]", L"=", L",", L"\"", L"\"\"", L";", L" ", L"\t", L"\r", L"\n",
        L"\r\n", L"a", L"B", L"k", L"\u00e9", L"\\", L"x y", L"\uFEFF",
    };
    // The seed is fixed and the generator's sequence is defined by the C++ standard, so every run
    // tries the same texts and a failing round can be repeated.
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        std::wstring text;
        // Gives 0 to 59 tokens, so empty texts are tried too.
        const int count = (int)(random() % 60);
        for (int i = 0; i < count; ++i)
            text += tokens[random() % std::size(tokens)];
        // A key name that begins with ";" (possible only right after "]")
        // is written as a comment line; names are not quoted.
        if (text.find(L"];") != std::wstring::npos)
            continue;
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << Narrow(text));
        HProfile profile = Load(text);
        HProfile loaded = SaveAndLoad(profile);
        // The profiles are compared, not the texts, because a save drops comments and outer white
        // space and may quote values differently from the input.
        EXPECT_EQ(Dump(loaded), Dump(profile));
        HandleClose(loaded);
        HandleClose(profile);
    }
}

TEST_F(ProfileTest, MalformedTextsGiveAResult) {
    // 1 << 20 is 1048576 characters.
    const std::wstring longLine(1 << 20, L'x');
    const ParseCase cases[] = {
        {"only a quote", L"\"", L"[] \"="},
        {"only a bracket", L"[", L"[]"},
        {"a value of only a quote", L"k=\"", L"[] k="},
        {"a million characters", L"k=" + longLine, L"[] k=" + longLine},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        HProfile profile = Load(c.text);
        EXPECT_EQ(Dump(profile), c.dump);
        HandleClose(profile);
    }

    // The commas leave indexes 0 to 99999 empty and put z at 100000. That is beyond what Dump
    // shows, so the two values are looked up directly.
    HProfile commas = Load(L"k=" + std::wstring(100000, L',') + L"z");
    EXPECT_STREQ(ProfileGetString(commas, L"", L"k", nullptr, 100000), L"z");
    EXPECT_EQ(ProfileGetString(commas, L"", L"k", nullptr, 99999), nullptr);
    HandleClose(commas);

    // A UTF-16 file cut in the middle of a character.
    std::string bytes = Utf16(L"k=12", false);
    // The text takes 10 bytes: the mark and four characters of two bytes each. Without the last
    // byte only half of the 2 is left, and that half is ignored, so the value reads as 1.
    bytes.pop_back();
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, WriteBytes(bytes).c_str()));
    EXPECT_EQ(ProfileGetInt(profile, L"", L"k", 0, 0), 1);
    HandleClose(profile);
}

}  // namespace
