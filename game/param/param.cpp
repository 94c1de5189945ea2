// The command-line options: a fixed table of 33 options handed to the base
// library's parser, whose values are then copied into the three arrays.
#include "game/param/param.h"

#include <cstddef>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/rtl/cmd.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "game/param/param_int.h"

namespace {

template <class T, size_t N>
constexpr size_t arrsize(const T (&)[N]) {
    return N;
}

// The type and the id of a row must agree: Parse picks the array by the type and indexes it with
// the id minus that array's first id. A BOOL row needs an id in 0-35, a STRING row 36-47 and an
// UNSIGNED row 48-51; another pairing trips an assertion there.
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

// One slot per id of each range, with or without an option: 36 flags, 12 strings and 4 values.
// Static storage starts zeroed, so the getters give 0 or the empty string before the first parse.
uint32_t s_flags[PARAM_STRING_FIRST - PARAM_FLAG_FIRST];
wchar_t s_strings[PARAM_VALUE_FIRST - PARAM_STRING_FIRST][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUE_END - PARAM_VALUE_FIRST];
bool s_parsed;

// A malformed command line only ends the parse; the player learns why from
// the log.
void LogParseError(const wchar_t* message, unsigned, const wchar_t*, const wchar_t*, void*) {
    LogMsg(LOG_WARNING, L"Command line: %s", message);
}

// Parses text (null: the process's command line) and copies every option's
// value into its array.
void Parse(const wchar_t* text) {
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_options, (unsigned)arrsize(s_options));
    ASSERT(parser);
    // The result is not looked at: after an error the options read before it still have their
    // values in the parser, and the loop below copies them.
    CmdParse(parser, nullptr, LogParseError, text, nullptr);
    // The loop covers the whole table, not just the options given, so an absent option has its
    // slot overwritten with the parser's default. A setter called before the parse therefore loses
    // its value for an id that has an option.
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
                // The text is copied before the parser is closed, so the slot does not depend on
                // the parser staying alive.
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

bool IsBlank(wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n' || ch == 0x1A;
}

// The next token of text at *cursor as a span [*begin, *end) of the text; a
// double quote runs to the next one, blanks included. False at the end.
bool NextToken(const wchar_t** cursor, const wchar_t** begin, const wchar_t** end) {
    const wchar_t* p = *cursor;
    while (IsBlank(*p))
        ++p;
    if (!*p)
        return false;
    *begin = p;
    // Quotes toggle anywhere inside a token and stay in the span: -email="a b" is one token of 12
    // characters. An unclosed quote runs to the end of the text.
    bool quoted = false;
    for (; *p && (quoted || !IsBlank(*p)); ++p) {
        if (*p == L'"')
            quoted = !quoted;
    }
    *end = p;
    *cursor = p;
    return true;
}

// What a token names: its option part (before "=" or ":", quotes left out,
// lower case) holds the password option's name; whether the value follows
// as the next token.
bool NamesPassword(const wchar_t* begin, const wchar_t* end, bool* valueFollows) {
    const wchar_t* p = begin;
    while (p < end && *p == L'"')
        ++p;
    // Not an option. Both false returns leave *valueFollows as the caller set it, so callers start
    // it at false.
    if (p == end || (*p != L'-' && *p != L'/'))
        return false;
    wchar_t name[PARAM_STRING_CHARS];
    unsigned chars = 0;
    bool hasValue = false;
    for (; p < end && chars + 1 < PARAM_STRING_CHARS; ++p) {
        if (*p == L'=' || *p == L':') {
            hasValue = true;
            break;
        }
        if (*p != L'"')
            name[chars++] = CharToLower(*p);
    }
    name[chars] = 0;
    // Searched anywhere in the name, because one piece can hold several options: -nosoundpassword
    // names the password too. Exactly 8 characters from the match on mean that the name ends
    // there, so without "=" or ":" the next token is the value; -passwordsecret gives 14 and
    // carries its own.
    const wchar_t* found = StrStr(name, L"password");
    if (!found)
        return false;
    *valueFollows = !hasValue && StrLen(found) == 8;
    return true;
}

// Blanks the password option's tokens in the process's command line (the
// other options keep their places).
void ParamBlankPasswordTokens() {
    const wchar_t* line = OsGetCommandLine();
    const wchar_t* cursor = line;
    const wchar_t* begin;
    const wchar_t* end;
    if (!NextToken(&cursor, &begin, &end))  // the program's path
        return;
    bool valueNext = false;
    // The cursor is past a token before it is blanked, and spaces replace its characters one for
    // one, so the offsets of the following tokens still hold.
    while (NextToken(&cursor, &begin, &end)) {
        bool valueFollows = false;
        // A value token is not examined itself: in "-password -password x" the second token is the
        // value, and x is left alone.
        const bool option = !valueNext && NamesPassword(begin, end, &valueFollows);
        if (option || valueNext)
            OsBlankCommandLine((unsigned)(begin - line), (unsigned)(end - begin));
        valueNext = option && valueFollows;
    }
}

}  // namespace

void ParamParseCommandLine() {
    if (s_parsed)
        return;
    // The order matters: the parser has to read the password before its tokens are blanked.
    Parse(nullptr);
    ParamBlankPasswordTokens();
}

uint32_t ParamGetFlag(uint32_t id) {
    ASSERT_TEXT(id - PARAM_FLAG_FIRST < arrsize(s_flags),
                "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[id - PARAM_FLAG_FIRST];
}

const wchar_t* ParamGetString(uint32_t id) {
    // The subtraction is unsigned, so one comparison covers both ends: id 35 gives 35 - 36 =
    // 4294967295, which is not below 12.
    ASSERT_TEXT(id - PARAM_STRING_FIRST < arrsize(s_strings),
                "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // This is the slot itself, not a copy: a later ParamSetString or ParamWipeString changes the
    // text behind the pointer.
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

void ParamWipeString(uint32_t id) {
    ASSERT_TEXT(id - PARAM_STRING_FIRST < arrsize(s_strings),
                "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // Volatile: the compiler may not drop stores that nothing reads again.
    volatile wchar_t* slot = s_strings[id - PARAM_STRING_FIRST];
    // Runs over the whole slot instead of stopping at the terminator, since a shorter text copied
    // over a longer one may leave the old tail behind it.
    for (unsigned i = 0; i < PARAM_STRING_CHARS; ++i)
        slot[i] = 0;
}

void ParamGetRerunArguments(wchar_t* dst, unsigned dstChars) {
    // The arguments: what follows the program's own path.
    const wchar_t* cursor = OsGetCommandLine();
    const wchar_t* begin;
    const wchar_t* end;
    // On success the cursor stands just behind the program's path, and the rest is the arguments;
    // an empty command line gives an empty result.
    if (!NextToken(&cursor, &begin, &end))
        cursor = L"";
    IParamStripPassword(cursor, dst, dstChars);
}

void IParamStripPassword(const wchar_t* arguments, wchar_t* dst, unsigned dstChars) {
    ASSERT(arguments);
    ASSERT(dst && dstChars);
    unsigned used = 0;
    // dst is terminated from here on and again after each token added, so leaving the loop early
    // still returns a valid string.
    dst[0] = 0;
    const wchar_t* cursor = arguments;
    const wchar_t* begin;
    const wchar_t* end;
    bool skipNext = false;
    while (NextToken(&cursor, &begin, &end)) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (NamesPassword(begin, end, &skipNext))
            continue;
        const unsigned chars = (unsigned)(end - begin);
        // A token that does not fit whole is left out with the rest.
        if (used + (used ? 1 : 0) + chars + 1 > dstChars)
            break;
        // Runs of blanks between tokens shrink to one space, while the quotes inside a token are
        // copied with it and keep it in one piece.
        if (used)
            dst[used++] = L' ';
        MemCopy(dst + used, begin, chars * sizeof(wchar_t));
        used += chars;
        dst[used] = 0;
    }
}

void IParamParseText(const wchar_t* text) {
    ASSERT(text);
    Parse(text);
}

// Also clears the slots of ids without an option, which Parse leaves alone but the setters can
// fill.
void IParamReset() {
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_values, sizeof(s_values));
    s_parsed = false;
}
