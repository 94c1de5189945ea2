// The command-line options: a fixed table of 33 options handed to the base
// library's parser, whose values are then copied into the three arrays.
#include "game/param/param.h"

#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/cmd.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "game/param/param_int.h"

namespace {

template <class T, size_t N>
constexpr size_t arrsize(const T (&)[N]) {
    return N;
}

const CmdArgDef s_options[] = {
    {CMD_TYPE_STRING, L"authsrv", PARAM_STRING_AUTHSRV},
    {CMD_TYPE_BOOL, L"bmp", PARAM_FLAG_BMP},
    {CMD_TYPE_STRING, L"character", PARAM_STRING_CHARACTER},
    {CMD_TYPE_BOOL, L"diag", PARAM_FLAG_DIAG},
    {CMD_TYPE_BOOL, L"dsound", PARAM_FLAG_DSOUND},
    {CMD_TYPE_STRING, L"email", PARAM_STRING_EMAIL},
    {CMD_TYPE_BOOL, L"exit", PARAM_FLAG_EXIT},
    {CMD_TYPE_UNSIGNED, L"fps", PARAM_VALUE_FPS},
    {CMD_TYPE_BOOL, L"fqdn", PARAM_FLAG_FQDN},
    {CMD_TYPE_BOOL, L"lodfull", PARAM_FLAG_LODFULL},
    {CMD_TYPE_BOOL, L"image", PARAM_FLAG_IMAGE},
    {CMD_TYPE_STRING, L"map", PARAM_STRING_MAP},
    {CMD_TYPE_BOOL, L"mce", PARAM_FLAG_MCE},
    {CMD_TYPE_BOOL, L"mute", PARAM_FLAG_MUTE},
    {CMD_TYPE_BOOL, L"oldfov", PARAM_FLAG_OLDFOV},
    {CMD_TYPE_STRING, L"password", PARAM_STRING_PASSWORD},
    {CMD_TYPE_BOOL, L"perf", PARAM_FLAG_PERF},
    {CMD_TYPE_UNSIGNED, L"port", PARAM_VALUE_PORT},
    {CMD_TYPE_STRING, L"portal", PARAM_STRING_PORTAL},
    {CMD_TYPE_STRING, L"portaldll", PARAM_STRING_PORTALDLL},
    {CMD_TYPE_BOOL, L"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {CMD_TYPE_BOOL, L"repair", PARAM_FLAG_REPAIR},
    {CMD_TYPE_BOOL, L"resetmap", PARAM_FLAG_RESETMAP},
    {CMD_TYPE_BOOL, L"nofqdn", PARAM_FLAG_NOFQDN},
    {CMD_TYPE_BOOL, L"noshaders", PARAM_FLAG_NOSHADERS},
    {CMD_TYPE_BOOL, L"nosound", PARAM_FLAG_NOSOUND},
    {CMD_TYPE_BOOL, L"noui", PARAM_FLAG_NOUI},
    {CMD_TYPE_BOOL, L"sndasio", PARAM_FLAG_SNDASIO},
    {CMD_TYPE_BOOL, L"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {CMD_TYPE_BOOL, L"sndwinmm", PARAM_FLAG_SNDWINMM},
    {CMD_TYPE_BOOL, L"uninstall", PARAM_FLAG_UNINSTALL},
    {CMD_TYPE_BOOL, L"update", PARAM_FLAG_UPDATE},
    {CMD_TYPE_BOOL, L"windowed", PARAM_FLAG_WINDOWED},
};
static_assert(arrsize(s_options) == 33);

uint32_t s_flags[PARAM_STRING_FIRST - PARAM_FLAG_FIRST];
wchar_t s_strings[PARAM_VALUE_FIRST - PARAM_STRING_FIRST][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUE_END - PARAM_VALUE_FIRST];
bool s_parsed;

// Parses text (null: the process's command line) and copies every option's
// value into its array.
void Parse(const wchar_t* text) {
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_options, (unsigned)arrsize(s_options));
    ASSERT(parser);
    // Nothing is reported: a malformed command line only ends the parse.
    CmdParse(parser, nullptr, nullptr, text, nullptr);
    for (const CmdArgDef& option : s_options) {
        const uintptr_t value = CmdGetValue(parser, option.id);
        switch (option.flags & CMD_TYPE_MASK) {
            case CMD_TYPE_BOOL:
                ASSERT_TEXT(option.id - PARAM_FLAG_FIRST < arrsize(s_flags),
                            "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
                s_flags[option.id - PARAM_FLAG_FIRST] = (uint32_t)value;
                break;
            case CMD_TYPE_STRING:
                ASSERT_TEXT(option.id - PARAM_STRING_FIRST < arrsize(s_strings),
                            "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
                StrCopy(s_strings[option.id - PARAM_STRING_FIRST], (const wchar_t*)value,
                        PARAM_STRING_CHARS);
                break;
            case CMD_TYPE_UNSIGNED:
                ASSERT_TEXT(option.id - PARAM_VALUE_FIRST < arrsize(s_values),
                            "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
                s_values[option.id - PARAM_VALUE_FIRST] = (uint32_t)value;
                break;
            default:
                ErrReportAssertion("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'",
                                   __FILE__, __LINE__);
        }
    }
    HandleClose(parser);
}

}  // namespace

void ParamParseCommandLine() {
    if (!s_parsed)
        Parse(nullptr);
}

uint32_t ParamGetFlag(uint32_t id) {
    ASSERT_TEXT(id - PARAM_FLAG_FIRST < arrsize(s_flags),
                "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[id - PARAM_FLAG_FIRST];
}

const wchar_t* ParamGetString(uint32_t id) {
    ASSERT_TEXT(id - PARAM_STRING_FIRST < arrsize(s_strings),
                "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    return s_strings[id - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(uint32_t id) {
    ASSERT_TEXT(id - PARAM_VALUE_FIRST < arrsize(s_values),
                "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    return s_values[id - PARAM_VALUE_FIRST];
}

int ParamSetFlag(uint32_t id, uint32_t value) {
    ASSERT_TEXT(id - PARAM_FLAG_FIRST < arrsize(s_flags),
                "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return 1;
}

int ParamSetString(uint32_t id, const wchar_t* string) {
    ASSERT_TEXT(id - PARAM_STRING_FIRST < arrsize(s_strings),
                "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    ASSERT(string);
    StrCopy(s_strings[id - PARAM_STRING_FIRST], string, PARAM_STRING_CHARS);
    return 1;
}

void IParamParseText(const wchar_t* text) {
    ASSERT(text);
    Parse(text);
}

void IParamReset() {
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_values, sizeof(s_values));
    s_parsed = false;
}
