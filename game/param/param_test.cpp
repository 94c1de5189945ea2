#include "game/param/param.h"

#include <cstdio>
#include <string>
#include <vector>

#include "game/param/param_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

class ParamTest : public ::testing::Test {
protected:
    void SetUp() override { IParamReset(); }
    void TearDown() override { IParamReset(); }

    // Parses text on a fresh start.
    static void Parse(const std::wstring& text) {
        IParamReset();
        IParamParseText(text.c_str());
    }
    // The ids of the flags that are set.
    static std::vector<uint32_t> SetFlags() {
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
    for (const wchar_t* text : {L"-fps=30", L"-fps:30", L"-fps 30", L"-fps30", L"-fps=0x1E",
                                L"-fps=30x"}) {
        SCOPED_TRACE(std::string(text, text + wcslen(text)));
        Parse(text);
        EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
    }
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
    fclose(file);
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
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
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
    for (uint32_t id : {36u, 41u, 43u, 44u, 47u})
        EXPECT_EQ(ParamGetString(id)[0], 0) << id;
    for (uint32_t id : {49u, 51u})
        EXPECT_EQ(ParamGetValue(id), 0u) << id;

    EXPECT_ASSERTS(ParamGetFlag(36), "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERTS(ParamSetFlag(36, 1), "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERTS(ParamGetString(35), "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERTS(ParamGetString(48), "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERTS(ParamSetString(48, L"x"), "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERTS(ParamGetValue(47), "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    EXPECT_ASSERTS(ParamGetValue(52), "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

}  // namespace
