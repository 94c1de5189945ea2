#include "base/rtl/cmd.h"

#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t CMD_KEY = HANDLE_KEY("cmd");
constexpr unsigned NO_INDEX = ~0u;

const wchar_t ARG_DELIMITERS[] = L" \"\t\r\n\x1A";
const wchar_t SWITCH_DELIMITERS[] = L" \"\t\r\n\x1A-/=:+";

struct CmdArg {
    uint32_t flags;
    const wchar_t* name;
    uint32_t id;
    uintptr_t value;       // boolean, integer, float bits or string pointer
    wchar_t* ownedString;  // the copy behind a string value, or null
    unsigned nameLength;
    bool given;
};

class CCmdParser : public CHandleObject {
public:
    ~CCmdParser() override;

    TArray<CmdArg> m_args;
    TArray<unsigned> m_idTable;     // [id] = index into m_args, or NO_INDEX
    TArray<unsigned> m_positionals; // required positionals, then the others
    unsigned m_requiredCount = 0;
};

// The command line can hold a secret (a password option): every copy the
// parser made is wiped before it is freed. Volatile: the stores must happen
// although nothing reads them.
void CmdWipeChars(wchar_t* text, size_t chars) {
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = 0;
}

void CmdFreeString(wchar_t* text) {
    if (!text)
        return;
    CmdWipeChars(text, StrLen(text));
    MemFree(text);
}

CCmdParser::~CCmdParser() {
    for (unsigned i = 0; i < m_args.Count(); ++i)
        CmdFreeString(m_args[i].ownedString);
}

struct ParseContext {
    CCmdParser* parser;
    CmdExtraArgProc extraArgumentProc;
    CmdErrorProc errorProc;
    void* userData;
    unsigned pending;          // a switch awaiting its value in the next token
    unsigned positionalCount;  // positional tokens taken so far
    unsigned nesting;          // response-file depth of the text being parsed
};

uint32_t ArgType(uint32_t flags) { return flags & CMD_TYPE_MASK; }
uint32_t ArgKind(uint32_t flags) { return flags & CMD_KIND_MASK; }

bool IsSwitchDelimiter(wchar_t ch) {
    return ch && StrChr(SWITCH_DELIMITERS, ch) != nullptr;
}

void Report(ParseContext* ctx, unsigned code, const wchar_t* argumentText, const wchar_t* valueText) {
    if (!ctx->errorProc)
        return;
    if (!argumentText)
        argumentText = L"";
    if (!valueText)
        valueText = L"";
    unsigned chars = StrLen(argumentText) + StrLen(valueText) + 256;
    TArray<wchar_t> message;
    message.SetCount(chars, chars);
    switch (code) {
    case CMD_ERROR_INVALID_ARGUMENT:
        StrPrintf(message.Ptr(), chars, L"Invalid argument: %s", argumentText);
        break;
    case CMD_ERROR_INVALID_FILE:
        StrPrintf(message.Ptr(), chars, L"Invalid file: %s", argumentText);
        break;
    case CMD_ERROR_INVALID_VALUE:
        StrPrintf(message.Ptr(), chars, L"Argument %s invalid value: %s", argumentText, valueText);
        break;
    case CMD_ERROR_TOO_FEW:
        StrPrintf(message.Ptr(), chars, L"Too few arguments");
        break;
    default:
        StrPrintf(message.Ptr(), chars, L"Too many arguments: %s", argumentText);
        break;
    }
    ctx->errorProc(message.Ptr(), code, argumentText, valueText, ctx->userData);
}

// Sets an argument from text (null: a boolean given without a value) and
// marks it given. A value that does not parse whole is reported as code 2.
void SetValue(ParseContext* ctx, unsigned index, const wchar_t* text) {
    CmdArg& arg = ctx->parser->m_args[index];
    arg.given = true;
    bool valid = true;
    switch (ArgType(arg.flags)) {
    case CMD_TYPE_BOOL:
        if (!text || !*text)
            arg.value = (arg.flags & CMD_DEFAULT_TRUE) ? 0 : 1;
        else if (!StrCmp(text, L"+"))
            arg.value = 1;
        else if (!StrCmp(text, L"-"))
            arg.value = 0;
        else
            valid = false;
        break;
    case CMD_TYPE_FLOAT: {
        const wchar_t* end = text;
        float value = StrToFloat(text, &end);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        arg.value = bits;
        valid = !*end;
        break;
    }
    case CMD_TYPE_INT: {
        const wchar_t* end = text;
        arg.value = (uintptr_t)(intptr_t)StrToInt(text, &end, 0);
        valid = !*end;
        break;
    }
    case CMD_TYPE_UNSIGNED: {
        const wchar_t* end = text;
        arg.value = StrToUnsigned(text, &end, 0);
        valid = !*end;
        break;
    }
    default: {  // CMD_TYPE_STRING; the other types were refused at creation
        wchar_t* copy = StrDup(text ? text : L"");
        CmdFreeString(arg.ownedString);
        arg.ownedString = copy;
        arg.value = (uintptr_t)copy;
        break;
    }
    }
    if (!valid)
        Report(ctx, CMD_ERROR_INVALID_VALUE, arg.name ? arg.name : L"", text);
}

// The switch whose name is the longest prefix of text[0, length); a name equal
// to the whole text wins at once.
unsigned MatchSwitch(const CCmdParser* parser, const wchar_t* text, unsigned length) {
    unsigned best = NO_INDEX;
    unsigned bestLength = 0;
    for (unsigned i = 0; i < parser->m_args.Count(); ++i) {
        const CmdArg& arg = parser->m_args[i];
        if (ArgKind(arg.flags) != CMD_KIND_SWITCH || !arg.nameLength)
            continue;
        if (arg.nameLength > length || arg.nameLength <= bestLength)
            continue;
        bool same = (arg.flags & CMD_CASE_SENSITIVE) ? !StrCmp(arg.name, text, arg.nameLength)
                                                     : !StrCmpI(arg.name, text, arg.nameLength);
        if (!same)
            continue;
        best = i;
        bestLength = arg.nameLength;
        if (bestLength == length)
            break;
    }
    return best;
}

// Parses the switches of a token after its prefix character. False when a
// piece matched no switch (reported as code 0).
bool ParseSwitches(ParseContext* ctx, const wchar_t* text) {
    CCmdParser* parser = ctx->parser;
    const wchar_t* cursor = text;
    while (*cursor) {
        if (IsSwitchDelimiter(*cursor)) {  // an empty piece
            ++cursor;
            continue;
        }
        const wchar_t* pieceEnd = cursor;
        while (*pieceEnd && !IsSwitchDelimiter(*pieceEnd))
            ++pieceEnd;

        while (cursor < pieceEnd) {
            unsigned index = MatchSwitch(parser, cursor, (unsigned)(pieceEnd - cursor));
            if (index == NO_INDEX) {
                TArray<wchar_t> rest(cursor, (unsigned)(pieceEnd - cursor));
                rest.Add(L'\0');
                Report(ctx, CMD_ERROR_INVALID_ARGUMENT, rest.Ptr(), nullptr);
                return false;
            }
            const CmdArg& arg = parser->m_args[index];
            cursor += arg.nameLength;

            if (ArgType(arg.flags) != CMD_TYPE_BOOL) {
                // The value is the rest of the token after the name (so
                // "-x5", "-x=5", "-x:5" and "-x-5" all work), else the next
                // token.
                const wchar_t* value = cursor;
                if (value == pieceEnd && (*value == L'=' || *value == L':'))
                    ++value;
                if (*value)
                    SetValue(ctx, index, value);
                else
                    ctx->pending = index;
                return true;
            }

            if (cursor < pieceEnd) {  // more booleans follow in this piece
                SetValue(ctx, index, nullptr);
                continue;
            }
            if (*cursor == L'=' || *cursor == L':') {
                SetValue(ctx, index, cursor + 1);
                return true;
            }
            if (*cursor == L'+' || *cursor == L'-') {
                SetValue(ctx, index, *cursor == L'+' ? L"+" : L"-");
                ++cursor;
            } else {
                SetValue(ctx, index, nullptr);
            }
        }
    }
    return true;
}

bool ParseText(ParseContext* ctx, const wchar_t* text);

bool ParseResponseFile(ParseContext* ctx, const wchar_t* path) {
    // Nesting beyond the cap is a fault of the text (a file that names itself
    // or a cycle of files); it is reported like a file that cannot be read.
    if (ctx->nesting >= CMD_MAX_NESTING) {
        Report(ctx, CMD_ERROR_INVALID_FILE, path, nullptr);
        return false;
    }
    HFile file = FileHandleOpen(path, FILE_OPEN_READ);
    if (!file) {
        Report(ctx, CMD_ERROR_INVALID_FILE, path, nullptr);
        return false;
    }
    unsigned chars = 0;
    wchar_t* data = FileHandleLockText(file, &chars);
    ASSERT(*data == UNICODE_BOM);
    // A file that opened but could not be read is reported, not parsed as
    // an empty one.
    if (FileHandleGetIoError(file)) {
        FileHandleUnlock(file, data);
        HandleClose(file);
        Report(ctx, CMD_ERROR_INVALID_FILE, path, nullptr);
        return false;
    }
    ++ctx->nesting;
    bool result = ParseText(ctx, data + 1);
    --ctx->nesting;
    FileHandleUnlock(file, data);
    HandleClose(file);
    return result;
}

bool ParsePositional(ParseContext* ctx, const wchar_t* token) {
    CCmdParser* parser = ctx->parser;
    if (ctx->positionalCount < parser->m_positionals.Count()) {
        SetValue(ctx, parser->m_positionals[ctx->positionalCount++], token);
        return true;
    }
    if (ctx->extraArgumentProc && ctx->extraArgumentProc(token, ctx->userData))
        return true;
    Report(ctx, CMD_ERROR_TOO_MANY, token, nullptr);
    return false;
}

bool ParseTokens(ParseContext* ctx, const wchar_t* text, TArray<wchar_t>& token);

bool ParseText(ParseContext* ctx, const wchar_t* text) {
    // Room for the longest token at once, so that no copy of one is left
    // behind in a smaller block; wiped once parsed.
    const unsigned room = StrLen(text) + 1;
    TArray<wchar_t> token;
    token.SetCount(room, 0);
    const bool result = ParseTokens(ctx, text, token);
    token.SetCount(room, room);
    CmdWipeChars(token.Ptr(), room);
    return result;
}

bool ParseTokens(ParseContext* ctx, const wchar_t* text, TArray<wchar_t>& token) {
    const wchar_t* cursor = text;
    for (;;) {
        CmdWipeChars(token.Ptr(), token.Count());
        token.SetCount(0, 0);
        if (!StrTokenizeArray(&cursor, &token, ARG_DELIMITERS))
            return true;
        const wchar_t* tok = token.Ptr();

        if (ctx->pending != NO_INDEX) {
            unsigned index = ctx->pending;
            ctx->pending = NO_INDEX;
            SetValue(ctx, index, tok);
            continue;
        }
        if ((tok[0] == L'-' || tok[0] == L'/') && ParseSwitches(ctx, tok + 1))
            continue;
        if (tok[0] == L'@') {
            if (!ParseResponseFile(ctx, tok + 1))
                return false;
            continue;
        }
        if (!ParsePositional(ctx, tok))
            return false;
    }
}

CCmdParser* ParserFromHandle(HCmdParser parser) {
    CCmdParser* object = static_cast<CCmdParser*>(HandleGetObject(parser, CMD_KEY));
    ASSERT(object);
    return object;
}

unsigned FindArg(const CCmdParser* parser, uint32_t id) {
    if (id < parser->m_idTable.Count())
        return parser->m_idTable[id];
    for (unsigned i = 0; i < parser->m_args.Count(); ++i)
        if (parser->m_args[i].id == id)
            return i;
    return NO_INDEX;
}

}  // namespace

HCmdParser CmdParserCreate(const CmdArgDef* def, unsigned count) {
    ASSERT(def || !count);
    for (unsigned loop = 0; loop < count; ++loop) {
        bool flagged = ArgKind(def[loop].flags) == CMD_KIND_SWITCH;
        ASSERT(flagged || !def[loop].name);
        uint32_t argType = ArgType(def[loop].flags);
        ASSERT_TEXT(argType <= CMD_TYPE_UNSIGNED,
                    "No valid case for switch variable 'argType'");
    }

    CCmdParser* parser = new CCmdParser;
    uint32_t largestId = 0;
    for (unsigned loop = 0; loop < count; ++loop) {
        uint32_t argType = ArgType(def[loop].flags);
        CmdArg arg = {};
        arg.flags = def[loop].flags;
        arg.name = def[loop].name;
        arg.id = def[loop].id;
        arg.nameLength = arg.name ? StrLen(arg.name) : 0;
        if (argType == CMD_TYPE_BOOL)
            arg.value = (arg.flags & CMD_DEFAULT_TRUE) ? 1 : 0;
        else if (argType == CMD_TYPE_STRING)
            arg.value = (uintptr_t)L"";
        parser->m_args.Add(arg);
        if (arg.id > largestId)
            largestId = arg.id;
    }

    uint64_t tableSize = (uint64_t)largestId + 1;
    if (tableSize > 2 * (uint64_t)count)
        tableSize = 2 * (uint64_t)count;
    parser->m_idTable.SetCount((unsigned)tableSize, (unsigned)tableSize);
    for (unsigned i = 0; i < (unsigned)tableSize; ++i)
        parser->m_idTable[i] = NO_INDEX;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t id = parser->m_args[i].id;
        if (id < tableSize && parser->m_idTable[id] == NO_INDEX)
            parser->m_idTable[id] = i;
    }

    for (unsigned i = 0; i < count; ++i)
        if (ArgKind(parser->m_args[i].flags) == CMD_KIND_REQUIRED)
            parser->m_positionals.Add(i);
    parser->m_requiredCount = parser->m_positionals.Count();
    for (unsigned i = 0; i < count; ++i) {
        uint32_t kind = ArgKind(parser->m_args[i].flags);
        if (kind != CMD_KIND_SWITCH && kind != CMD_KIND_REQUIRED)
            parser->m_positionals.Add(i);
    }
    return HandleCreate<HCmdParser>(parser, "HCmdParser", CMD_KEY);
}

bool CmdParse(HCmdParser handle, CmdExtraArgProc extraArgumentProc, CmdErrorProc errorProc,
              const wchar_t* text, void* userData) {
    CCmdParser* parser = ParserFromHandle(handle);
    if (!text) {
        // Skip the program path and the spaces after it.
        text = OsGetCommandLine();
        TArray<wchar_t> program;
        StrTokenizeArray(&text, &program, ARG_DELIMITERS);
        while (*text == L' ')
            ++text;
    }

    ParseContext ctx = {parser, extraArgumentProc, errorProc, userData, NO_INDEX, 0, 0};
    if (!ParseText(&ctx, text))
        return false;
    if (ctx.positionalCount < parser->m_requiredCount) {
        Report(&ctx, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return false;
    }
    return true;
}

uintptr_t CmdGetValue(HCmdParser handle, uint32_t id) {
    const CCmdParser* parser = ParserFromHandle(handle);
    unsigned arg = FindArg(parser, id);
    ASSERT_TEXT(arg != NO_INDEX, "arg");
    return parser->m_args[arg].value;
}
