/*
 * Feeds command lines to the option parser and reads the results back through the public getters.
 * Most tests pass text to IParamParseText, one goes through the process's own command line, and
 * the re-run arguments are checked on plain strings without a program path. The option arrays are
 * shared by the whole process, so the fixture resets them around each test and its Parse helper
 * resets them before each line. Response files are written to temporary directories, and parser
 * errors are observed through captured log output.
 */
#include "game/param/param.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/param/param_int.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Resetting on both sides means that a test starts from zeroes whatever ran before it, and leaves
// none of its values to tests outside this fixture.
class ParamTest : public ::testing::Test {
protected:
    void SetUp() override { IParamReset(); }
    void TearDown() override { IParamReset(); }

    // Parses text on a fresh start.
    static void Parse(const std::wstring& text) {
        // The reset clears the slots of ids without an option, which a parse alone would leave as
        // they were.
        IParamReset();
        IParamParseText(text.c_str());
    }
    // The ids of the flags that are set.
    static std::vector<uint32_t> SetFlags() {
        // Built in rising id order, so the lists compared with it must be sorted by id, not by
        // place on the command line: -windowed -nosound gives {18, 33}.
        std::vector<uint32_t> set;
        for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_STRING_FIRST; ++id) {
            if (ParamGetFlag(id))
                set.push_back(id);
        }
        return set;
    }
};

// The option table, name by name, against the ids and types the rest of the
// client reads.
TEST_F(ParamTest, EveryOptionReachesItsId) {
    // The ids are plain numbers instead of the enum names, so renumbering an enumerator fails here
    // even while the option table still agrees with the enum.
    const struct {
        const wchar_t* name;
        uint32_t id;
    } flags[] = {
        {L"bmp", 1},     {L"diag", 3},       {L"dsound", 4},     {L"exit", 35},
        {L"fqdn", 8},    {L"lodfull", 11},   {L"image", 5},      {L"mce", 23},
        {L"mute", 14},   {L"oldfov", 20},    {L"perf", 21},      {L"prefresetlocal", 34},
        {L"repair", 24}, {L"resetmap", 25},  {L"nofqdn", 7},     {L"noshaders", 17},
        {L"nosound", 18}, {L"noui", 19},     {L"sndasio", 26},   {L"sndfastbuf", 27},
        {L"sndwinmm", 28}, {L"uninstall", 31}, {L"update", 32},  {L"windowed", 33},
    };
    for (const auto& flag : flags) {
        SCOPED_TRACE(std::string(flag.name, flag.name + wcslen(flag.name)));
        Parse(std::wstring(L"-") + flag.name);
        // Comparing the whole list also shows that no second flag was set along with the expected
        // one.
        EXPECT_EQ(SetFlags(), std::vector<uint32_t>{flag.id});
    }
    const struct {
        const wchar_t* name;
        uint32_t id;
    } strings[] = {
        {L"authsrv", 37}, {L"character", 38}, {L"email", 39},    {L"map", 40},
        {L"password", 42}, {L"portal", 46},   {L"portaldll", 45},
    };
    for (const auto& string : strings) {
        SCOPED_TRACE(std::string(string.name, string.name + wcslen(string.name)));
        Parse(std::wstring(L"-") + string.name + L"=given");
        // Walks the full range of 12 ids, so -portaldll landing in the slot of -portal, a name it
        // starts with, would fail.
        for (uint32_t id = PARAM_STRING_FIRST; id < PARAM_VALUE_FIRST; ++id)
            EXPECT_EQ(std::wstring(ParamGetString(id)), id == string.id ? L"given" : L"") << id;
    }
    for (uint32_t id : {48u, 50u}) {
        Parse(id == 48 ? L"-port=7" : L"-fps=7");
        for (uint32_t other = PARAM_VALUE_FIRST; other < PARAM_VALUE_END; ++other)
            EXPECT_EQ(ParamGetValue(other), other == id ? 7u : 0u) << other;
    }
}

TEST_F(ParamTest, CommandLinesAsPlayersTypeThem) {
    // A trailing minus clears a flag and a trailing plus sets it. An error keeps the flags read
    // before it and drops what comes after: -windowed -foo -nosound leaves 33 set but not 18.
    const struct {
        const wchar_t* text;
        std::vector<uint32_t> flags;
    } cases[] = {
        {L"-windowed -nosound", {18, 33}},
        {L"/windowed", {33}},
        {L"-WINDOWED", {33}},
        {L"-nosoundwindowed", {18, 33}},  // the rest of a piece is matched again
        {L"-mute-", {}},
        {L"-mute+", {14}},
        {L"-mute -mute-", {}},            // the last one counts
        {L"-foo -windowed", {}},          // an unknown option ends the parse
        {L"word -windowed", {}},          // so does a plain word
        {L"-windowed -foo -nosound", {33}},
        {L"-map=x -port=5 -portaldll=y -windowed", {33}},  // accepted without effect
        {L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        Parse(c.text);
        EXPECT_EQ(SetFlags(), c.flags);
    }
}

TEST_F(ParamTest, ValuesAndStrings) {
    // Six spellings of one number: 0x1E is 1 * 16 + 14 = 30, and 30x is reported as an error yet
    // keeps the 30 read before the x.
    for (const wchar_t* text : {L"-fps=30", L"-fps:30", L"-fps 30", L"-fps30", L"-fps=0x1E",
                                L"-fps=30x"}) {
        SCOPED_TRACE(std::string(text, text + wcslen(text)));
        Parse(text);
        EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
    }
    // The quotes let a blank into the value and do not reach the slot themselves.
    Parse(L"-email \"first last@example.invalid\" -character=Someone");
    EXPECT_EQ(std::wstring(ParamGetString(PARAM_STRING_EMAIL)), L"first last@example.invalid");
    EXPECT_EQ(std::wstring(ParamGetString(PARAM_STRING_CHARACTER)), L"Someone");
    Parse(L"-windowed -email");  // no value at the end: stays empty
    EXPECT_EQ(std::wstring(ParamGetString(PARAM_STRING_EMAIL)), L"");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);

    // A 300-character password keeps its first 259 characters.
    const std::wstring password(300, L'p');
    Parse(L"-password=" + password);
    EXPECT_EQ(std::wstring(ParamGetString(PARAM_STRING_PASSWORD)), password.substr(0, 259));
}

TEST_F(ParamTest, AResponseFileAddsOptions) {
    vhtest::TempDir dir(L"vh_param_test");
    const std::wstring path = dir.At(L"options.txt");
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(file);
    fputs("-nosound -fps=45\r\n", file);
    // Closed before the parse, so that the buffered text has reached the file when the parser
    // opens it.
    fclose(file);
    // The quotes keep the path in one piece if the temporary directory's name holds a blank. Flag
    // 14 in the result shows that the line goes on after the file's options.
    Parse(L"-windowed \"@" + path + L"\" -mute");
    EXPECT_EQ(SetFlags(), (std::vector<uint32_t>{14, 18, 33}));
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 45u);

    // A missing file ends the parse there.
    Parse(L"-windowed \"@" + dir.At(L"missing.txt") + L"\" -mute");
    EXPECT_EQ(SetFlags(), std::vector<uint32_t>{33});
}

TEST_F(ParamTest, TheCommandLineIsParsedOnce) {
    IParamParseText(L"-windowed");
    ParamParseCommandLine();  // the process's own: it would clear nothing, but it is not read
    // A second parse would have turned the flag off: Parse writes the slot of each option in the
    // table, and one absent from the text reads 0.
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    // Without the reset the next call would return at once and leave flag 33 set.
    IParamReset();
    // The test program's own command line holds no option of the table.
    ParamParseCommandLine();
    EXPECT_TRUE(SetFlags().empty());
}

TEST_F(ParamTest, SettersAndRanges) {
    EXPECT_EQ(ParamSetFlag(PARAM_FLAG_FQDN, 1), 1);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 1u);
    const std::wstring address(300, L'a');
    EXPECT_EQ(ParamSetString(PARAM_STRING_AUTHSRV, address.c_str()), 1);
    EXPECT_EQ(std::wstring(ParamGetString(PARAM_STRING_AUTHSRV)), address.substr(0, 259));
    // Ids without an option read their defaults.
    for (uint32_t id : {0u, 2u, 6u, 9u, 10u, 12u, 13u, 15u, 16u, 22u, 29u, 30u})
        EXPECT_EQ(ParamGetFlag(id), 0u) << id;
    // Together with the seven string ids of the option table these five fill the range 36-47.
    for (uint32_t id : {36u, 41u, 43u, 44u, 47u})
        EXPECT_EQ(ParamGetString(id)[0], 0) << id;
    for (uint32_t id : {49u, 51u})
        EXPECT_EQ(ParamGetValue(id), 0u) << id;

    // The ids next to each range: 36 for flags, 35 and 48 for strings, 47 and 52 for values. The
    // expected texts repeat the assertion texts in param.cpp and have to change with them.
    EXPECT_ASSERTS(ParamGetFlag(36), "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERTS(ParamSetFlag(36, 1), "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERTS(ParamGetString(35), "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERTS(ParamGetString(48), "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERTS(ParamSetString(48, L"x"), "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERTS(ParamGetValue(47), "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    EXPECT_ASSERTS(ParamGetValue(52), "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

}  // namespace

namespace {

// One table of token lines against all three arrays: every id not named in
// a row must read its default (0 or empty).
TEST_F(ParamTest, TokenLinesToTheArrays) {
    vhtest::TempDir dir(L"vh_param_table");
    const std::wstring options = dir.At(L"options.txt");
    FILE* file = _wfopen(options.c_str(), L"wb");
    ASSERT_TRUE(file);
    fputs("-nosound -fps=45\r\n", file);
    fclose(file);
    const std::wstring password(300, L'p');
    const struct {
        std::wstring text;
        std::vector<uint32_t> flags;
        std::map<uint32_t, std::wstring> strings;
        std::map<uint32_t, uint32_t> values;
    } cases[] = {
        {L"-nosoundwindowed", {18, 33}, {}, {}},
        {L"-mute-", {}, {}, {}},
        {L"-mute+", {14}, {}, {}},
        {L"-fps=30", {}, {}, {{50, 30}}},
        {L"-fps:30", {}, {}, {{50, 30}}},
        {L"-fps 30", {}, {}, {{50, 30}}},
        {L"-fps30", {}, {}, {{50, 30}}},
        {L"-fps=0x1E", {}, {}, {{50, 30}}},
        {L"-fps=30x", {}, {}, {{50, 30}}},  // a value error keeps the number read
        {L"-email \"first last@example.invalid\"", {}, {{39, L"first last@example.invalid"}}, {}},
        {L"-windowed -email", {33}, {}, {}},  // no value at the end: stays empty
        {L"-foo -windowed", {}, {}, {}},      // an unknown option ends the parse
        {L"\"@" + options + L"\" -mute", {14, 18}, {}, {{50, 45}}},
        {L"-windowed \"@" + dir.At(L"missing.txt") + L"\" -mute", {33}, {}, {}},
        {L"-password=" + password, {}, {{42, password.substr(0, 259)}}, {}},
        {L"-map=x -port=5 -portaldll=y", {}, {{40, L"x"}, {45, L"y"}}, {{48, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        Parse(c.text);
        EXPECT_EQ(SetFlags(), c.flags);
        for (uint32_t id = PARAM_STRING_FIRST; id < PARAM_VALUE_FIRST; ++id) {
            const auto given = c.strings.find(id);
            EXPECT_EQ(std::wstring(ParamGetString(id)), given == c.strings.end() ? L"" : given->second)
                << id;
        }
        for (uint32_t id = PARAM_VALUE_FIRST; id < PARAM_VALUE_END; ++id) {
            const auto given = c.values.find(id);
            EXPECT_EQ(ParamGetValue(id), given == c.values.end() ? 0u : given->second) << id;
        }
    }
}

TEST_F(ParamTest, BadCommandLinesAreLogged) {
    // The prefix comes from LogParseError, the rest from the parser. The last row logs a warning
    // although its value 30 is kept.
    const struct {
        const wchar_t* text;
        const wchar_t* message;
    } cases[] = {
        {L"-foo -windowed", L"Command line: Invalid argument: "},
        {L"word -windowed", L"Command line: Too many arguments: "},
        {L"@Z:\\no\\such\\options.txt", L"Command line: Invalid file: "},
        {L"-fps=30x", L"Command line: Argument "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        // Made anew for each row and before the parse, so the count of 1 covers this line alone.
        vhtest::LogCapture capture;
        Parse(c.text);
        EXPECT_EQ(capture.Count(LOG_WARNING, c.message), 1u);
    }
}

// A re-run through the shell leaves the password out, in every spelling.
TEST_F(ParamTest, RerunArgumentsLeaveThePasswordOut) {
    // After -nosoundpassword the next token goes too, because the piece ends with the option's
    // name; -passwordsecret carries its value, so -mute stays. In the row with -email and -fps two
    // blanks become one and the quotes stay.
    const struct {
        const wchar_t* arguments;
        const wchar_t* rerun;
    } cases[] = {
        {L"-windowed -password=secret -email=a@b.test", L"-windowed -email=a@b.test"},
        {L"-password secret -mute", L"-mute"},
        {L"/PASSWORD:secret", L""},
        {L"-passwordsecret -mute", L"-mute"},
        {L"-nosoundpassword secret -mute", L"-mute"},
        {L"\"-password=a b\" -mute", L"-mute"},
        {L"-email=\"a b@c.test\"  -fps 30", L"-email=\"a b@c.test\" -fps 30"},
        {L"  ", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        wchar_t rerun[256];
        IParamStripPassword(c.arguments, rerun, 256);
        EXPECT_EQ(std::wstring(rerun), c.rerun);
    }
    // What does not fit is left out whole.
    wchar_t small[12];
    // The first token takes 9 characters plus the terminator, 10 of 12; adding a space and the 8
    // of -nosound would need 19, so the copy ends after -windowed.
    IParamStripPassword(L"-windowed -nosound", small, 12);
    EXPECT_EQ(std::wstring(small), L"-windowed");
}

}  // namespace
