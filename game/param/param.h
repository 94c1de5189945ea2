// The command-line options of the client: parsed once at start-up into
// three small arrays (flags, strings, unsigned values) that every module
// reads by id.
//
// Ids form one number space in three ranges: flags 0-35, strings 36-47,
// values 48-51. Ids without an option always read 0 or the empty string.
//
// Threads: the start-up parses on the main thread before any other thread
// reads; afterwards any thread reads without a lock. The setters are called
// by the start-up and the network start only, before the readers of the id.
#pragma once

#include <cstdint>

enum : uint32_t {
    PARAM_FLAG_FIRST = 0,
    PARAM_FLAG_BMP = 1,              // screenshots as BMP files
    PARAM_FLAG_DIAG = 3,             // run only the network diagnostic
    PARAM_FLAG_DSOUND = 4,           // sound through DirectSound
    PARAM_FLAG_IMAGE = 5,            // passed to the download step
    PARAM_FLAG_NOFQDN = 7,           // the network start clears PARAM_FLAG_FQDN again
    PARAM_FLAG_FQDN = 8,             // fully-qualified server names
    PARAM_FLAG_LODFULL = 11,
    PARAM_FLAG_MUTE = 14,
    PARAM_FLAG_NOSHADERS = 17,
    PARAM_FLAG_NOSOUND = 18,
    PARAM_FLAG_NOUI = 19,            // the UI starts hidden
    PARAM_FLAG_OLDFOV = 20,
    PARAM_FLAG_PERF = 21,
    PARAM_FLAG_MCE = 23,             // start the media centre shell at exit
    PARAM_FLAG_REPAIR = 24,
    PARAM_FLAG_RESETMAP = 25,
    PARAM_FLAG_SNDASIO = 26,
    PARAM_FLAG_SNDFASTBUF = 27,
    PARAM_FLAG_SNDWINMM = 28,
    PARAM_FLAG_UNINSTALL = 31,
    PARAM_FLAG_UPDATE = 32,
    PARAM_FLAG_WINDOWED = 33,
    PARAM_FLAG_PREFRESETLOCAL = 34,  // keep the local preferences at their defaults
    PARAM_FLAG_EXIT = 35,            // end right after parsing

    PARAM_STRING_FIRST = 36,
    PARAM_STRING_AUTHSRV = 37,       // auth-server override: IPv4 address, optional port
    PARAM_STRING_CHARACTER = 38,
    PARAM_STRING_EMAIL = 39,
    PARAM_STRING_MAP = 40,
    PARAM_STRING_PASSWORD = 42,
    PARAM_STRING_PORTALDLL = 45,
    PARAM_STRING_PORTAL = 46,

    PARAM_VALUE_FIRST = 48,
    PARAM_VALUE_PORT = 48,
    PARAM_VALUE_FPS = 50,            // frame-rate cap
    PARAM_VALUE_END = 52,
};

// A string slot's size in characters, terminator included: a longer value
// keeps its first 259 characters.
constexpr unsigned PARAM_STRING_CHARS = 260;

// Parses the process's command line; later calls return at once. Options
// are "-name" or "/name" (any case), "-name=value", "-name:value", "-name
// value", and "@file" reads more options from a file. Malformed command
// lines are never fatal: an unknown option, a plain word or a missing
// response file stops the parse there (the parser's message is logged), and
// the options before it keep their values. The password is taken then: in
// the process's command line and every copy of it the process holds, each
// token naming the password option and the value token that follows one are
// blanked with spaces (OsBlankCommandLine), so that no other process reads
// it there any more; its slot keeps it until ParamWipeString.
void ParamParseCommandLine();

// The value of a flag (fatal outside 0-35), a string (the slot; fatal
// outside 36-47) or an unsigned value (fatal outside 48-51).
uint32_t ParamGetFlag(uint32_t id);
const wchar_t* ParamGetString(uint32_t id);
uint32_t ParamGetValue(uint32_t id);

// Set a flag, or a string (copied, cut to 259 characters). Return 1; a bad id
// is fatal.
int ParamSetFlag(uint32_t id, uint32_t value);
int ParamSetString(uint32_t id, const wchar_t* string);

// Empties a string slot, overwriting every character it held: for a secret
// (the password) once the one reader that needs it has its copy. A bad id
// is fatal.
void ParamWipeString(uint32_t id);

// The process's arguments as given (the command line after the program's
// path), without the password option and its value, for a re-run of the
// program through the shell: a password does not travel on a command line
// that other processes can read. Tokens that do not fit dstChars are left
// out. Any thread.
void ParamGetRerunArguments(wchar_t* dst, unsigned dstChars);
