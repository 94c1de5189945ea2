// Command-line parser: parses a command line against the caller's table of
// argument definitions; the caller then reads each argument's value by its id.
//
// Grammar of a command line (tokens are separated by space, tab, CR, LF and
// 0x1A; a double-quoted token may hold them):
//   - a token beginning with "-" or "/" holds switches: "-name", "/NAME",
//     "-abc" (three boolean switches a, b, c), "-name=value", "-name:value",
//     "-name value" (the next token), "-n5" (switch n with value 5), "-b+" and
//     "-b-" (a boolean set on or off);
//   - a token beginning with "@" names a response file whose text is parsed in
//     place of the token (UTF-16 with its mark, byte-swapped UTF-16 or ANSI
//     text); response files may name others, at most CMD_MAX_NESTING deep;
//   - any other token is positional: it fills the next positional definition,
//     the required ones first, each group in table order.
// Switch names fold only A-Z when compared, unless CMD_CASE_SENSITIVE.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

HANDLE_DECLARE(HCmdParser);

enum : uint32_t {
    // Bits 0-7: the kind.
    CMD_KIND_MASK       = 0xFF,
    CMD_KIND_SWITCH     = 0,  // a named switch
    CMD_KIND_OPTIONAL   = 1,  // an optional positional (any kind but 0 and 2)
    CMD_KIND_REQUIRED   = 2,  // a required positional

    // Bits 8-15: the value type.
    CMD_TYPE_MASK       = 0xFF00,
    CMD_TYPE_BOOL       = 0x000,
    CMD_TYPE_FLOAT      = 0x100,
    CMD_TYPE_INT        = 0x200,
    CMD_TYPE_STRING     = 0x300,
    CMD_TYPE_UNSIGNED   = 0x400,

    CMD_DEFAULT_TRUE    = 0x20000,    // a boolean that starts true
    CMD_CASE_SENSITIVE  = 0x1000000,  // the switch name is matched exactly
};

// One argument definition of the caller's table.
struct CmdArgDef {
    uint32_t flags;        // kind | type | CMD_DEFAULT_TRUE | CMD_CASE_SENSITIVE
    const wchar_t* name;   // a switch's name without prefix; null for positionals
    uint32_t id;           // the caller's identifier for CmdGetValue
};

// Error codes passed to the error procedure, with their messages.
enum : unsigned {
    CMD_ERROR_INVALID_ARGUMENT = 0,  // "Invalid argument: %s" (the unmatched switch text)
    CMD_ERROR_INVALID_FILE     = 1,  // "Invalid file: %s" (the response file name)
    CMD_ERROR_INVALID_VALUE    = 2,  // "Argument %s invalid value: %s" (name, value)
    CMD_ERROR_TOO_FEW          = 3,  // "Too few arguments"
    CMD_ERROR_TOO_MANY         = 4,  // "Too many arguments: %s" (the token)
};

// Response files may name response files this deep (the command line itself
// is level 0); a deeper one, such as a file that names itself, is reported as
// CMD_ERROR_INVALID_FILE and fails the parse.
constexpr unsigned CMD_MAX_NESTING = 8;

// Accepts a positional token beyond the table: non-zero to accept it.
using CmdExtraArgProc = int (*)(const wchar_t* token, void* userData);
// Reports a problem: the formatted message, the code, the argument text the
// message quotes (the switch text, file name, switch name or token; empty for
// CMD_ERROR_TOO_FEW) and the value text (empty but for CMD_ERROR_INVALID_VALUE).
using CmdErrorProc = void (*)(const wchar_t* message, unsigned code, const wchar_t* argumentText,
                              const wchar_t* valueText, void* userData);

// Builds a parser from count definitions (the table is copied; the names must
// live as long as the parser). Fatal: a positional with a name ("flagged ||
// !def[loop].name"), a value type outside the five ("No valid case for switch
// variable 'argType'"). Close it with HandleClose.
HCmdParser CmdParserCreate(const CmdArgDef* defs, unsigned count);

// Parses text, or the process command line when text is null (its first
// token, the program path, is skipped). Values set by earlier parses stay
// unless given again. Both procedures may be null. Returns false when a switch
// token that matched nothing could not be taken as a positional either, a
// response file cannot be read or nests too deep, a positional token is left
// over, or required positionals are missing; an invalid value is reported but
// does not fail the parse.
bool CmdParse(HCmdParser parser, CmdExtraArgProc extraArgumentProc, CmdErrorProc errorProc,
              const wchar_t* text, void* userData);

// The value word of the argument with this id: a boolean (0 or 1), a signed
// integer (sign-extended), an unsigned integer, a float's bits in the low 32
// bits, or a pointer to the string (the parser's own copy, valid until the
// argument is set again or the parser is closed; "" until given). An id
// without a definition is fatal ("arg").
uintptr_t CmdGetValue(HCmdParser parser, uint32_t id);

