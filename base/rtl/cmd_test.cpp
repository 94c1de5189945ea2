/*
 * Feeds texts and response files to the command line parser and checks the return value, the
 * stored values and the reported errors. Most tests use the table DEFS: CmdParse fills a parser
 * handle, and CmdGetValue reads the results back by id, which Read gathers into one Values for
 * comparison. Errors and surplus tokens come back through RecordError and RecordExtra, which
 * append to the Recorder given as user data. Each row of Cases runs with its own parser and
 * Recorder, and the fixtures hold one pair per test. The response file tests write real files and
 * name them on the line as @path.
 */
#include "base/rtl/cmd.h"

#include <cstring>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/osapp.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// CmdGetValue takes these ids. 10 to 19 and 22 to 999 stay unassigned, and
// ReadingAnUndefinedIdIsFatal takes its 99 from that gap, so a new id must not use it.
enum : uint32_t {
    ID_WINDOWED = 1,
    ID_FAST,
    ID_VALUE,
    ID_A,
    ID_B,
    ID_C,
    ID_COUNT,
    ID_SCALE,
    ID_NAME,
    ID_FIRST = 20,
    ID_SECOND,
    ID_FAR_AWAY = 1000,  // beyond the id table: found by search
};

// The entries are chosen to collide: a, b and c can be run together as in -abc, while count also
// begins with c. The two entries without a name are positionals, filled in table order, so a third
// bare token is one too many.
const CmdArgDef DEFS[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"windowed", ID_WINDOWED},
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL | CMD_DEFAULT_TRUE, L"fast", ID_FAST},
    {CMD_KIND_SWITCH | CMD_TYPE_INT, L"value", ID_VALUE},
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"a", ID_A},
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"b", ID_B},
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"c", ID_C},
    {CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, L"count", ID_COUNT},
    {CMD_KIND_SWITCH | CMD_TYPE_FLOAT, L"scale", ID_SCALE},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING | CMD_CASE_SENSITIVE, L"Name", ID_NAME},
    {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_FIRST},
    {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_SECOND},
    {CMD_KIND_SWITCH | CMD_TYPE_INT, L"far", ID_FAR_AWAY},
};

// Equality covers the full message as well as the code, so a changed wording in the parser fails
// these tests.
struct Reported {
    unsigned code;
    std::wstring message;
    bool operator==(const Reported&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// Reported. Each wide character is cut to one char, which is enough for ASCII messages.
void PrintTo(const Reported& r, std::ostream* os) {
    *os << "{" << r.code << ", \"" << std::string(r.message.begin(), r.message.end()) << "\"}";
}

// Both callbacks receive this as userData. With acceptExtras left false, a third positional makes
// the parse fail with code 4.
struct Recorder {
    std::vector<Reported> errors;
    std::vector<std::wstring> extras;
    bool acceptExtras = false;
};

// The message is copied into a std::wstring, so the record does not depend on the parser's buffer
// after the callback returns.
void RecordError(const wchar_t* message, unsigned code, const wchar_t*, const wchar_t*, void* userData) {
    static_cast<Recorder*>(userData)->errors.push_back({code, message});
}

// The token is recorded before the answer is given, so a refused token is in extras too.
int RecordExtra(const wchar_t* token, void* userData) {
    auto* recorder = static_cast<Recorder*>(userData);
    recorder->extras.push_back(token);
    return recorder->acceptExtras;
}

// The parser keeps a float as its bit pattern in the integer value: 1.5 is held as 0x3FC00000,
// which a plain conversion would turn into 1069547520. memcpy reinterprets the bits without
// breaking the aliasing rules.
float AsFloat(uintptr_t value) {
    uint32_t bits = (uint32_t)value;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// The value is a pointer to terminated text. A std::wstring cannot be built from a null pointer,
// so this relies on an unset string reading as empty text, as DEFAULTS expects.
std::wstring AsString(uintptr_t value) {
    return reinterpret_cast<const wchar_t*>(value);
}

// The values a parse left, read back through CmdGetValue.
struct Values {
    uintptr_t windowed, fast;
    int32_t value;
    uintptr_t a, b, c;
    uint32_t count;
    // Compared exactly by the defaulted operator, so cases should use numbers that binary floats
    // hold exactly, such as 1.5 and 2.5.
    float scale;
    std::wstring name, first, second;
    bool operator==(const Values&) const = default;
};

void PrintTo(const Values& v, std::ostream* os) {
    auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
    *os << "windowed " << v.windowed << " fast " << v.fast << " value " << v.value << " a " << v.a
        << " b " << v.b << " c " << v.c << " count " << v.count << " scale " << v.scale << " name \""
        << narrow(v.name) << "\" first \"" << narrow(v.first) << "\" second \"" << narrow(v.second) << "\"";
}

// The initialisers must follow the member order of Values. The 32-bit casts drop the upper half of
// a wide uintptr_t, so a stored -5 reads as -5. ID_FAR_AWAY is left out and has its own test.
Values Read(HCmdParser parser) {
    return {CmdGetValue(parser, ID_WINDOWED),
            CmdGetValue(parser, ID_FAST),
            (int32_t)CmdGetValue(parser, ID_VALUE),
            CmdGetValue(parser, ID_A),
            CmdGetValue(parser, ID_B),
            CmdGetValue(parser, ID_C),
            (uint32_t)CmdGetValue(parser, ID_COUNT),
            AsFloat(CmdGetValue(parser, ID_SCALE)),
            AsString(CmdGetValue(parser, ID_NAME)),
            AsString(CmdGetValue(parser, ID_FIRST)),
            AsString(CmdGetValue(parser, ID_SECOND))};
}

// fast starts at 1 because its definition carries CMD_DEFAULT_TRUE; the other switches start at
// zero or empty.
const Values DEFAULTS = {0, 1, 0, 0, 0, 0, 0, 0.0f, L"", L"", L""};

// result and errors are independent: -value=12ab reports code 2 and still returns true. The errors
// must match in order as well as in content.
struct Case {
    const wchar_t* text;
    bool result;
    Values values;
    std::vector<Reported> errors;
};

std::vector<Case> Cases() {
    // Starts from a copy of DEFAULTS, so each row states only what its text changes.
    auto v = [](auto change) {
        Values values = DEFAULTS;
        change(values);
        return values;
    };
    // A bare bool switch takes the opposite of its default, so -windowed gives 1 and -fast gives
    // 0, while a trailing + or - sets it outright. Integers take their base from the prefix: 0x10
    // is 16 and 010 is 8. A bad tail keeps what was read before it, so 12ab stores 12. Codes 0 and
    // 2 leave the result true; code 4 makes it false.
    return {
        {L"", true, DEFAULTS, {}},
        {L"/windowed", true, v([](Values& x) { x.windowed = 1; }), {}},
        {L"-WINDOWED", true, v([](Values& x) { x.windowed = 1; }), {}},
        {L"-windowed-", true, DEFAULTS, {}},
        {L"-fast", true, v([](Values& x) { x.fast = 0; }), {}},
        {L"-fast+", true, DEFAULTS, {}},
        {L"-fast-", true, v([](Values& x) { x.fast = 0; }), {}},
        {L"-value=5", true, v([](Values& x) { x.value = 5; }), {}},
        {L"-value:5", true, v([](Values& x) { x.value = 5; }), {}},
        {L"-value 5", true, v([](Values& x) { x.value = 5; }), {}},
        {L"-value5", true, v([](Values& x) { x.value = 5; }), {}},
        {L"-value=0x10", true, v([](Values& x) { x.value = 16; }), {}},
        {L"-value=010", true, v([](Values& x) { x.value = 8; }), {}},
        {L"-value -5", true, v([](Values& x) { x.value = -5; }), {}},
        {L"-value=-5", true, v([](Values& x) { x.value = -5; }), {}},
        {L"-value=12ab", true, v([](Values& x) { x.value = 12; }),
         {{2, L"Argument value invalid value: 12ab"}}},
        // A switch at the end of the text whose value never came.
        {L"-value", true, DEFAULTS, {}},
        {L"-abc", true, v([](Values& x) { x.a = x.b = x.c = 1; }), {}},
        {L"-a+b-c+", true, v([](Values& x) { x.a = x.c = 1; }), {}},
        {L"-a/b", true, v([](Values& x) { x.a = x.b = 1; }), {}},
        {L"-ca", true, v([](Values& x) { x.a = x.c = 1; }), {}},
        // The longest name wins: count, not c followed by "ount".
        {L"-count=3", true, v([](Values& x) { x.count = 3; }), {}},
        {L"-COUNT 0x20", true, v([](Values& x) { x.count = 32; }), {}},
        {L"-scale=1.5", true, v([](Values& x) { x.scale = 1.5f; }), {}},
        {L"-scale=2.5x", true, v([](Values& x) { x.scale = 2.5f; }),
         {{2, L"Argument scale invalid value: 2.5x"}}},
        {L"-windowed=x", true, v([](Values& x) { x.windowed = 0; }),
         {{2, L"Argument windowed invalid value: x"}}},
        {L"-Name=Bob", true, v([](Values& x) { x.name = L"Bob"; }), {}},
        {L"-Name \"Bob Smith\"", true, v([](Values& x) { x.name = L"Bob Smith"; }), {}},
        {L"-Name=a -Name=b", true, v([](Values& x) { x.name = L"b"; }), {}},
        // Case-sensitive: "name" matches nothing, so the token is positional.
        {L"-name=Bob", true, v([](Values& x) { x.first = L"-name=Bob"; }),
         {{0, L"Invalid argument: name"}}},
        {L"-zzz", true, v([](Values& x) { x.first = L"-zzz"; }), {{0, L"Invalid argument: zzz"}}},
        // b is a switch, so only the rest fails; b stays set.
        {L"-bogus", true, v([](Values& x) { x.b = 1; x.first = L"-bogus"; }), {{0, L"Invalid argument: ogus"}}},
        {L"-ax", true, v([](Values& x) { x.a = 1; x.first = L"-ax"; }), {{0, L"Invalid argument: x"}}},
        {L"\"my file.txt\"", true, v([](Values& x) { x.first = L"my file.txt"; }), {}},
        {L"\t one\r\ntwo ", true, v([](Values& x) { x.first = L"one"; x.second = L"two"; }), {}},
        {L"one two three", false, v([](Values& x) { x.first = L"one"; x.second = L"two"; }),
         {{4, L"Too many arguments: three"}}},
        {L"one two -zzz", false, v([](Values& x) { x.first = L"one"; x.second = L"two"; }),
         {{0, L"Invalid argument: zzz"}, {4, L"Too many arguments: -zzz"}}},
    };
}

// GoogleTest builds a new fixture object for each test, so the recorder starts empty, and TearDown
// closes the parser even after a failed expectation.
class CmdParseTest : public ::testing::Test {
protected:
    void SetUp() override { m_parser = CmdParserCreate(DEFS, (unsigned)std::size(DEFS)); }
    void TearDown() override { HandleClose(m_parser); }

    bool Parse(const wchar_t* text) { return CmdParse(m_parser, RecordExtra, RecordError, text, &m_recorder); }

    HCmdParser m_parser = nullptr;
    Recorder m_recorder;
};

TEST(CmdParseTable, EachTextGivesItsValuesAndErrors) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(testing::Message() << "text: " << std::string(c.text, c.text + std::wcslen(c.text)));
        HCmdParser parser = CmdParserCreate(DEFS, (unsigned)std::size(DEFS));
        Recorder recorder;
        EXPECT_EQ(CmdParse(parser, RecordExtra, RecordError, c.text, &recorder), c.result);
        // Compared for failing texts too: "one two three" returns false but must still leave one
        // and two in their slots.
        EXPECT_EQ(Read(parser), c.values);
        EXPECT_EQ(recorder.errors, c.errors);
        HandleClose(parser);
    }
}

TEST_F(CmdParseTest, ExtraArgumentProcAcceptsTokensBeyondTheTable) {
    m_recorder.acceptExtras = true;
    EXPECT_TRUE(Parse(L"one two three \"four five\""));
    // The first two tokens fill the positionals of DEFS, so only the rest reach the callback, with
    // the quotes already removed.
    EXPECT_EQ(m_recorder.extras, (std::vector<std::wstring>{L"three", L"four five"}));
    EXPECT_TRUE(m_recorder.errors.empty());
}

TEST_F(CmdParseTest, IdBeyondTheIdTableIsFoundBySearch) {
    EXPECT_TRUE(Parse(L"-far=77"));
    EXPECT_EQ(CmdGetValue(m_parser, ID_FAR_AWAY), 77u);
}

TEST_F(CmdParseTest, ReadingAnUndefinedIdIsFatal) {
    // 99 is below the largest defined id and 5000 above it, so a bounds check alone would not
    // catch the first.
    EXPECT_ASSERTS(CmdGetValue(m_parser, 99), "arg");
    EXPECT_ASSERTS(CmdGetValue(m_parser, 5000), "arg");
}

TEST_F(CmdParseTest, ProcessCommandLineSkipsTheProgramPath) {
    // Whatever the test runner passed, the program path must not reach the
    // parser as a positional.
    m_recorder.acceptExtras = true;
    // A null text makes the parser take the process's own command line. Accepting extras keeps the
    // number of runner arguments from failing the parse.
    EXPECT_TRUE(CmdParse(m_parser, RecordExtra, RecordError, nullptr, &m_recorder));
    std::wstring program = OsGetCommandLine();
    std::wstring first = AsString(CmdGetValue(m_parser, ID_FIRST));
    // find returns 0 for an empty string, so the case without a positional has to be let through
    // first.
    EXPECT_TRUE(first.empty() || program.find(first) != 0) << "first positional is the program";
    // When the command line begins with a quoted path, the stripped token does not match at
    // position 0; this check still notices a program name containing .exe.
    EXPECT_EQ(first.find(L".exe"), std::wstring::npos);
}

TEST(CmdParserCreateTest, RequiredPositionalsComeFirst) {
    // The optional entry stands before the required one on purpose: in "7 -v out" the 7 must go to
    // id 3 and out to id 1, against the table order.
    const CmdArgDef defs[] = {
        {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, 1},
        {CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"v", 2},
        {CMD_KIND_REQUIRED | CMD_TYPE_UNSIGNED, nullptr, 3},
    };
    HCmdParser parser = CmdParserCreate(defs, 3);
    Recorder recorder;
    EXPECT_TRUE(CmdParse(parser, nullptr, RecordError, L"7 -v out", &recorder));
    EXPECT_EQ(CmdGetValue(parser, 3), 7u);
    EXPECT_EQ(AsString(CmdGetValue(parser, 1)), L"out");
    EXPECT_EQ(CmdGetValue(parser, 2), 1u);
    EXPECT_TRUE(recorder.errors.empty());
    HandleClose(parser);

    // A new parser keeps the 7 parsed above from counting as the required argument. The recorder
    // can be reused because it was just found empty.
    parser = CmdParserCreate(defs, 3);
    EXPECT_FALSE(CmdParse(parser, nullptr, RecordError, L"", &recorder));
    EXPECT_EQ(recorder.errors, (std::vector<Reported>{{3, L"Too few arguments"}}));
    // Without an error procedure the failure is still returned.
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, L"-v", nullptr));
    HandleClose(parser);
}

TEST(CmdParserCreateTest, BrokenDefinitionsAreFatal) {
    const CmdArgDef named[] = {{CMD_KIND_REQUIRED | CMD_TYPE_STRING, L"file", 1}};
    // Only switches are looked up by name, so a required positional that has one trips this
    // assert.
    EXPECT_ASSERTS(CmdParserCreate(named, 1), "flagged || !def[loop].name");
    const CmdArgDef badType[] = {{CMD_KIND_SWITCH | 0x500, L"x", 1}};
    // The kind, name and id are valid here, which leaves the type bits as the only cause of the
    // assert.
    EXPECT_ASSERTS(CmdParserCreate(badType, 1), "No valid case for switch variable 'argType'");
}

// Response files, read from real files.
class CmdResponseFileTest : public CmdParseTest {
protected:
    // Binary mode keeps line ends and UTF-16 bytes exactly as given; text mode on Windows would
    // insert a carriage return before each line feed. The stream closes on return, so the data is
    // written out before a parse opens the file.
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        std::wstring path = m_dir.At(name);
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
        return path;
    }

    // Builds two bytes per character by hand, independent of the size of wchar_t. The letter A
    // becomes 41 00, or 00 41 when swapped.
    static std::string Utf16(const std::wstring& text, bool swapped) {
        std::string bytes;
        auto put = [&](wchar_t ch) {
            char lo = (char)(ch & 0xFF), hi = (char)((ch >> 8) & 0xFF);
            bytes += swapped ? hi : lo;
            bytes += swapped ? lo : hi;
        };
        // The byte order mark goes through the same put, so it comes out as FF FE, or FE FF when
        // swapped, and shows the order of what follows.
        put(0xFEFF);
        for (wchar_t ch : text)
            put(ch);
        return bytes;
    }

    vhtest::TempDir m_dir{L"vh_cmd_test"};
};

TEST_F(CmdResponseFileTest, EveryEncodingGivesTheSameValues) {
    // Mixes a line break, a space and a tab as separators, and holds only ASCII, so that the
    // one-byte copy below loses nothing.
    const std::wstring text = L"-value=7\r\n\"two words\" -windowed\t-Name Bob\r\n";
    const std::string ansi(text.begin(), text.end());
    struct Encoding {
        const wchar_t* name;
        std::string bytes;
    } encodings[] = {
        {L"utf16.txt", Utf16(text, false)},
        {L"swapped.txt", Utf16(text, true)},
        {L"ansi.txt", ansi},
    };
    Values expected = DEFAULTS;
    expected.value = 7;
    expected.windowed = 1;
    expected.name = L"Bob";
    expected.first = L"two words";
    // This token follows the file on the outer line. The file has already filled the first
    // positional, so it must land in the second.
    expected.second = L"last";
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(testing::Message() << "file " << std::string(e.name, e.name + std::wcslen(e.name)));
        std::wstring path = Write(e.name, e.bytes);
        HCmdParser parser = CmdParserCreate(DEFS, (unsigned)std::size(DEFS));
        Recorder recorder;
        // The quotes enclose the @ as well, so a space in the temporary folder's path does not
        // split the token.
        std::wstring line = L"\"@" + path + L"\" last";
        EXPECT_TRUE(CmdParse(parser, RecordExtra, RecordError, line.c_str(), &recorder));
        EXPECT_EQ(Read(parser), expected);
        EXPECT_TRUE(recorder.errors.empty());
        HandleClose(parser);
    }
}

// The empty file must add no token and no error. The -value that ends tail.txt stays pending when
// the file ends and takes 12 from the outer line.
TEST_F(CmdResponseFileTest, EmptyFileAndPendingSwitchAcrossFiles) {
    std::wstring empty = Write(L"empty.txt", "");
    std::wstring tail = Write(L"tail.txt", "-value");
    std::wstring line = L"\"@" + empty + L"\" \"@" + tail + L"\" 12";
    EXPECT_TRUE(Parse(line.c_str()));
    EXPECT_EQ((int32_t)CmdGetValue(m_parser, ID_VALUE), 12);
    EXPECT_TRUE(m_recorder.errors.empty());
}

TEST_F(CmdResponseFileTest, MissingFileFailsWithCode1) {
    std::filesystem::path previous = std::filesystem::current_path();
    // A relative name is looked up in the current folder, so moving to the test's own folder,
    // where no args.txt was written, makes the file missing.
    std::filesystem::current_path(std::filesystem::path(m_dir.Path()));
    bool result = Parse(L"-windowed @args.txt one");
    // Restored before the checks, so that later tests do not run in the temporary folder.
    std::filesystem::current_path(previous);

    EXPECT_FALSE(result);
    EXPECT_EQ(m_recorder.errors, (std::vector<Reported>{{1, L"Invalid file: args.txt"}}));
    // The switch before the file was taken; the positional after it was not.
    EXPECT_EQ(CmdGetValue(m_parser, ID_WINDOWED), 1u);
    EXPECT_EQ(AsString(CmdGetValue(m_parser, ID_FIRST)), L"");
}

// A file that opens but whose read fails is reported like a missing one,
// not parsed as an empty file.
TEST_F(CmdParseTest, ResponseFileWhoseReadFailsFailsWithCode1) {
    vhtest::FakeExeFiles fake;
    fake.SetFile(L"C:\\args.txt", {'-', 'w', 'i', 'n', 'd', 'o', 'w', 'e', 'd'});
    // Only one read fails, which lets the second parse below succeed on the same file.
    fake.FailNext(vhtest::FakeExeFiles::READ, FILE_ERROR_ACCESS);
    EXPECT_FALSE(Parse(L"@C:\\args.txt one"));
    EXPECT_EQ(m_recorder.errors, (std::vector<Reported>{{1, L"Invalid file: C:\\args.txt"}}));
    EXPECT_EQ(AsString(CmdGetValue(m_parser, ID_FIRST)), L"");
    // Read again, the same file gives its switch.
    EXPECT_TRUE(Parse(L"@C:\\args.txt one"));
    EXPECT_EQ(CmdGetValue(m_parser, ID_WINDOWED), 1u);
}

TEST_F(CmdResponseFileTest, FailureInsideAFileFailsTheOuterParse) {
    std::wstring path = Write(L"many.txt", "one two three");
    std::wstring line = L"\"@" + path + L"\" -windowed";
    EXPECT_FALSE(Parse(line.c_str()));
    // The file's third token fails the inner parse. The outer one stops without reporting again,
    // so there is a single error and -windowed after the file is never read.
    EXPECT_EQ(m_recorder.errors, (std::vector<Reported>{{4, L"Too many arguments: three"}}));
    EXPECT_EQ(CmdGetValue(m_parser, ID_WINDOWED), 0u);
}

TEST_F(CmdResponseFileTest, FileThatNamesItselfStopsAtTheNestingCap) {
    std::wstring path = m_dir.At(L"self.txt");
    // Each level sets a and then opens the same file again, until the cap refuses it with code 1.
    // That failure passes up through the open levels without adding errors.
    std::wstring body = L"-a \"@" + path + L"\"";
    Write(L"self.txt", std::string(body.begin(), body.end()));
    std::wstring line = L"\"@" + path + L"\"";
    EXPECT_FALSE(Parse(line.c_str()));
    EXPECT_EQ(m_recorder.errors, (std::vector<Reported>{{1, L"Invalid file: " + path}}));
    EXPECT_EQ(CmdGetValue(m_parser, ID_A), 1u);
}

TEST_F(CmdResponseFileTest, ChainsUpToTheCapAreParsed) {
    // file i names file i + 1; the last one sets the value.
    auto chain = [&](unsigned files) {
        for (unsigned i = 1; i <= files; ++i) {
            // The chain length is part of the name, so the two chains built in this test do not
            // overwrite each other's files.
            std::wstring name = L"chain" + std::to_wstring(files) + L"_" + std::to_wstring(i) + L".txt";
            std::wstring next = m_dir.At(L"chain" + std::to_wstring(files) + L"_" + std::to_wstring(i + 1) + L".txt");
            // With two files, the first holds a reference to chain2_2.txt and the second holds
            // -value=2, so the value read back proves that the last file was reached.
            std::wstring body = i < files ? L"\"@" + next + L"\"" : L"-value=" + std::to_wstring(files);
            Write(name, std::string(body.begin(), body.end()));
        }
        return L"\"@" + m_dir.At(L"chain" + std::to_wstring(files) + L"_1.txt") + L"\"";
    };

    std::wstring deepest = chain(CMD_MAX_NESTING);
    EXPECT_TRUE(Parse(deepest.c_str()));
    EXPECT_EQ((int32_t)CmdGetValue(m_parser, ID_VALUE), (int32_t)CMD_MAX_NESTING);
    EXPECT_TRUE(m_recorder.errors.empty());

    std::wstring tooDeep = chain(CMD_MAX_NESTING + 1);
    EXPECT_FALSE(Parse(tooDeep.c_str()));
    // The literal fits a CMD_MAX_NESTING of 8, where the refused file is number 9 of 9. It exists
    // on disk, so only the depth can be the reason; changing the cap means changing this name.
    std::wstring last = m_dir.At(L"chain9_9.txt");
    EXPECT_EQ(m_recorder.errors, (std::vector<Reported>{{1, L"Invalid file: " + last}}));
}

}  // namespace
