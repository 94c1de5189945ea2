// Coded game text.
//
// Player-visible text never travels or rests as finished words: it is a coded
// string, a zero-terminated array of 16-bit words that names texts by number
// (text ids), carries their parameters (numbers, literal strings, nested
// coded strings) and may hold literal runs of characters. Windows build coded
// strings from text ids, servers send them inside messages, and only when the
// characters are needed does TextDecode turn one into the finished text of
// the chosen language: it fetches the strings from the language's string
// files, fills in the parameters and fixes up the grammar.
//
// Word format (each word's class depends on its position):
//   0 TERM_FINAL          end of the whole coded string, always its last word
//   1 TERM_INTERMEDIATE   end of a literal run, literal parameter or nested string
//   2 CONCAT_CODED        a further segment follows
//   3 CONCAT_LITERAL      a literal run follows, up to TERM_INTERMEDIATE
//   4 to 9                never valid
//   10 and up             characters, inside literal runs and literal parameters
//   value words           (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE: one
//                         base-0x7F00 digit of a value, most significant first;
//                         WORD_BIT_MORE is set on every digit but the last
// A segment is a text id, an optional 64-bit key (present when the word after
// the id has WORD_BIT_MORE set) and parameters, each a marker word
// 0x100 + kind followed by its payload (see TextParamKind). Because no word
// but the last is 0, a coded string is also a wide string and is copied and
// compared as one.
//
// Results of the encoding calls are scratch coded strings owned by the
// thread's text context: they stay valid until the next TextReleaseBuffers
// (once per frame). A coded string that must live longer is copied by its
// owner. Decoded text reaches a result function and is valid only during
// that call.
//
// Everything runs on the thread of the current property context (the game
// thread for the UI); each context has its own text state, nothing locks.
// Structural faults of a caller's coded string are fatal assertions;
// receivers check coded strings from servers with TextValidateCoded first.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/rtl/array.h"

// A coded string: zero-terminated 16-bit words.
using CodedString = wchar_t;
static_assert(sizeof(wchar_t) == 2, "coded strings are 16-bit words");

enum : wchar_t {
    TERM_FINAL = 0,
    TERM_INTERMEDIATE = 1,
    CONCAT_CODED = 2,
    CONCAT_LITERAL = 3,
    STRING_CHAR_FIRST = 10,
};

constexpr unsigned WORD_VALUE_BASE = 0x100;
constexpr unsigned WORD_BIT_MORE = 0x8000;
constexpr unsigned WORD_VALUE_RADIX = 0x7F00;

// Parameter kinds; the marker word of a parameter is 0x100 + kind.
enum TextParamKind : unsigned {
    TEXT_PARAM_END = 0,     // ends a parameter list
    TEXT_PARAM_NUM1 = 1,    // 1 to 6: numbers for %num1% to %num6%
    TEXT_PARAM_NUM6 = 6,
    TEXT_PARAM_STR1 = 7,    // 7 to 9: literal text for %str1% to %str3%
    TEXT_PARAM_STR3 = 9,
    TEXT_PARAM_CODED1 = 10, // 10 to 12: nested coded strings for %str1% to %str3%
    TEXT_PARAM_CODED3 = 12,
    TEXT_PARAM_LATE1 = 13,  // 13 to 15: numbers that TextEncodeLiteral resolves
    TEXT_PARAM_LATE3 = 15,
};

// One (kind, value) pair of a parameter list: a number for the numeric kinds
// (1 to 6, 13 to 15), a wide string for kinds 7 to 9, a coded string for
// kinds 10 to 12. Neither string may be null.
struct TextParam {
    TextParam(unsigned k, uint32_t v) : kind(k), value(v), text(nullptr) {}
    // Plain literals ({1, 5}, and {1, 0}, which would also fit a pointer).
    TextParam(unsigned k, int v) : kind(k), value((uint32_t)v), text(nullptr) {}
    TextParam(unsigned k, const wchar_t* t) : kind(k), value(0), text(t) {}
    unsigned kind;
    uint32_t value;
    const wchar_t* text;
};
using TextParams = std::initializer_list<TextParam>;

// Text languages: 0 English, 1 Korean, 2 French, 3 German, 4 Italian,
// 5 Spanish, 6 Traditional Chinese, 7 Simplified Chinese, 8 Japanese,
// 9 Polish, 10 Russian; codes up to 17 are valid.
constexpr unsigned LANGUAGES = 18;

// A caller-owned word array for the "Buffer" calls (any TArray<wchar_t>).
using TextWordArray = TArray<wchar_t>;

// ---------------------------------------------------------------------------
// Encoding. Every result is valid by the rules above (asserted). Encoding a
// text id whose bit is set in the enciphered-string table (TextSetStringCount)
// logs a line and encodes id 0 in its place: only a server can name such a
// string, since only it knows the key.

// A new scratch coded string of one segment.
const CodedString* TextEncodeId(uint32_t textId);
const CodedString* TextEncode(uint32_t textId, TextParams params);
// A new segment made of the text id and key of the first segment of
// codedString (which must begin with a value word; its parameters are
// dropped) and the given parameters.
const CodedString* TextEncodeFromCoded(const CodedString* codedString, TextParams params = {});
// A copy of existing (empty or valid), CONCAT_CODED and a new segment.
const CodedString* TextAppendId(const CodedString* existing, uint32_t textId);
const CodedString* TextAppend(const CodedString* existing, uint32_t textId, TextParams params);
// A copy of existing (empty or valid), CONCAT_CODED and the words of
// codedString (non-empty and valid).
const CodedString* TextConcat(const CodedString* existing, const CodedString* codedString);

// The same into a caller's array. Encode empties it first; the Append calls
// need it empty or holding a valid coded string and write no CONCAT_CODED
// into an empty one. Each returns the array's data.
const CodedString* TextBufferEncodeId(TextWordArray* buffer, uint32_t textId);
const CodedString* TextBufferEncode(TextWordArray* buffer, uint32_t textId, TextParams params);
const CodedString* TextBufferAppendId(TextWordArray* buffer, uint32_t textId);
const CodedString* TextBufferAppend(TextWordArray* buffer, uint32_t textId, TextParams params);
const CodedString* TextBufferAppendCoded(TextWordArray* buffer, const CodedString* codedString);

// Turns a number into a coded string (a player's name, say), or null.
using TextResolveFunc = const CodedString* (*)(uint32_t value);

// A scratch copy of codedString in which every numeric parameter of a kind
// in firstKind..lastKind (numeric kinds, at most three) is replaced through
// resolveFunc: by kind 10 + (k - firstKind) carrying the returned string, or
// by an empty kind 7 + (k - firstKind) when it returns null. For strings
// from servers: an input or result that is not valid gives the empty coded
// string (text id 0) instead.
const CodedString* TextEncodeLiteral(const CodedString* codedString, unsigned firstKind,
                                     unsigned lastKind, TextResolveFunc resolveFunc);

// True when codedString begins with a value word and is valid up to its
// terminator: the check for coded strings that came from outside. Never
// asserts on the words; codedString must not be null.
bool TextValidateCoded(const CodedString* codedString);

// Returns every scratch buffer to the pool (at most 16 idle ones are kept).
// The UI root calls it once per frame tick, after TextUpdate.
void TextReleaseBuffers();

// ---------------------------------------------------------------------------
// Settings of the thread's text context, read by every later decode.

void TextSetLanguage(unsigned language);  // below LANGUAGES
unsigned TextGetLanguage();
void TextSetPlayerFemale(bool female);
// The number of strings the client knows and the bit table of enciphered
// strings (bit i is bit i mod 32 of word i / 32; the table is the caller's
// and must outlive the context, or be null). A second call must give the
// same count.
void TextSetStringCount(uint32_t count, const uint32_t* encryptedBits);

// ---------------------------------------------------------------------------
// Decoding.

// Asks for a missing string file by its archive file id (the result is not
// used); the file is expected to appear in the archive later.
using TextDownloadFunc = void (*)(uint32_t fileId);
// Receives the finished text, valid only during the call.
using TextResultFunc = void (*)(void* param, const wchar_t* text);

struct TextDecodeRequest;

// Stores the download function and the number of strings in each string file.
void TextSetDownloadFunc(TextDownloadFunc downloadFunc, uint32_t stringsPerFile);
// Once per language, after TextSetDownloadFunc: the language's string files
// in order (file i holds ids i * stringsPerFile up to the next file's first).
// The paths are copied.
void TextSetLanguageFiles(unsigned language, unsigned fileCount, const wchar_t* const* filePaths);

// Starts decoding codedString (valid, beginning with a value word) in the
// context's language. resultFunc(param, text) is called exactly once unless
// cancelled, possibly before TextDecode returns (when every string is in
// memory), otherwise from a later TextUpdate. Data that cannot be decoded
// (corrupt string data, an id beyond the language's files) gives the empty
// text and a log line.
TextDecodeRequest* TextDecode(const CodedString* codedString, TextResultFunc resultFunc,
                              void* param);
// Every active decode with this result function and param stops calling
// back. Nothing happens when there is none.
void TextDecodeCancel(TextResultFunc resultFunc, void* param);

// Per-frame upkeep: polls waiting string files, completes decodes whose
// strings arrived and frees strings unused for a minute.
void TextUpdate(uint32_t elapsedMs);
