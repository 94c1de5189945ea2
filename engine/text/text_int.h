// Internal to the text module: the per-thread context, the coded-string
// parser, the string cache, the grammar fix-up pass and the seams the tests
// use.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/text/text.h"
#include "engine/text/textfixup.h"

// ---------------------------------------------------------------------------
// Word classes.

inline bool IsValueWord(unsigned word) {
    return (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}
inline bool IsParam(unsigned word) {
    return word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + TEXT_PARAM_LATE3;
}
inline bool IsParamSegment(unsigned word) {
    return word >= WORD_VALUE_BASE + TEXT_PARAM_CODED1 &&
           word <= WORD_VALUE_BASE + TEXT_PARAM_CODED3;
}
inline bool IsParamLiteral(unsigned word) {
    return word >= WORD_VALUE_BASE + TEXT_PARAM_STR1 && word <= WORD_VALUE_BASE + TEXT_PARAM_STR3;
}
inline bool IsParamNumeric(unsigned word) {
    return IsParam(word) && !IsParamSegment(word) && !IsParamLiteral(word);
}

// Nested coded strings deeper than this are refused by validation, so that
// the parser's recursive walks stay shallow whatever a server sends.
constexpr unsigned TEXT_MAX_NESTING = 64;

// ---------------------------------------------------------------------------
// Scratch buffers.

struct TextBuffer {
    TextWordArray words;
    TLink<TextBuffer> link;
};

constexpr unsigned TEXT_BUFFER_GROWTH = 128;
constexpr unsigned TEXT_MAX_FREE_BUFFERS = 16;

// ---------------------------------------------------------------------------
// The string cache.

// The 6-byte header of every record of a string file.
struct StringHeader {
    uint16_t bytes;      // record size, header included
    uint16_t charBase;   // first character of the direct character range
    uint8_t bitsPerChar; // width of a packed character, 1 to 16
    uint8_t unused;
};
static_assert(sizeof(StringHeader) == 6);

constexpr uint32_t TEXT_SWEEP_AGE_MS = 60000;
constexpr unsigned TEXT_SWEEP_MAX = 128;

struct TextDecodeRequest;

struct TextFileRecord {
    uint32_t downloadRequested;
    uint32_t waited;       // ms since the last parse
    wchar_t* path;
    void* file;            // open file of the file seam, or null
    uint32_t language;
    uint32_t firstId;
    uint32_t endId;        // exclusive
    TLink<TextFileRecord> pendingLink;
};

// Key of a cached string: the text id in the low half, the language above.
using TextStringKey = THashKeyVal<uint64_t>;

struct TextStringRecord : TextStringKey {
    uint32_t textId;
    uint32_t language;
    TArray<TextDecodeRequest*> pendingArray;
    uint8_t* data;         // the whole record, header included, or null
    uint32_t lastUse;
    THashLink<TextStringRecord> hashLink;
    TLink<TextStringRecord> readyLink;
};

struct TextCache {
    TextDownloadFunc downloadFunc;
    LIST_DECLARE(TextStringRecord, readyLink) readyList;
    THash<TextStringRecord, TextStringKey> stringHash;  // full list: least recently used first
    TArray<TextFileRecord*> fileArray[LANGUAGES];
    LIST_DECLARE(TextFileRecord, pendingLink) pendingFiles;
    uint32_t stringsPerFile;
    uint32_t now;
};

using TextRequestKey = THashKeyVal<uintptr_t>;

struct TextDecodeRequest : TextRequestKey {
    TextResultFunc resultFunc;
    void* param;
    unsigned currBuffer;
    TextWordArray buffer[2];
    uint32_t language;
    uint32_t pendingCount;
    uint32_t playerFemale;
    // Set when a string of the request could not be used; the request ends
    // with the empty text.
    uint32_t failed;
    THashLink<TextDecodeRequest> hashLink;
    TLink<TextDecodeRequest> link;
};

// ---------------------------------------------------------------------------
// Grammar fix-ups.

enum : uint32_t {
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    SPAN_TYPE_OTHER = 3,
};

struct TextSpan {
    const wchar_t* start;  // first unit
    const wchar_t* term;   // just past the last unit
    uint32_t spanType;
    const TextFixupData* fixupData;
};

// ---------------------------------------------------------------------------
// The context (property slot 6).

struct TextContext {
    TArray<TextBuffer*> inUse;
    TArray<TextBuffer*> freeBuffers;
    // What the parser works on, for the failure dump.
    const wchar_t* parserDebugDataStart;
    const wchar_t* parserDebugDataTerm;
    uint32_t parserDebugSubstituteId;
    const wchar_t* parserDebugSubstituteText;
    TextCache cache;
    TArray<uint8_t> byteArray;        // deciphered string data
    TArray<uint32_t> decodeIdArray;   // text ids to request
    TArray<wchar_t> textArray;        // decoded string text
    LIST_DECLARE(TextDecodeRequest, link) activeRequests;
    LIST_DECLARE(TextDecodeRequest, link) freeRequests;
    THash<TextDecodeRequest, TextRequestKey> requestHash;
    TArray<TextSpan> spanArray;
    TArray<TextFileRecord*> updateFiles;  // the files an update looks at
    uint32_t playerFemale;
    uint32_t language;
    uint32_t strCount;
    const uint32_t* encryptedBits;
};

// The current property context's text context (created on first use on a
// context whose creators did not run).
TextContext* ITextGetContext();
TextBuffer* TextBufferAlloc(TextContext* context);
// The string cache's part of creating and destroying a context.
void ITextInitCache(TextContext* context);
void ITextDestroyCache(TextContext* context);

// ---------------------------------------------------------------------------
// The parser.

namespace CParser {

// Checks the words from start up to term (just past the last word) and
// returns the position just past the string's end word. Strict: every fault
// is a fatal assertion after the failure dump. Lenient: null on a fault.
const wchar_t* Validate(const wchar_t* start, const wchar_t* term, bool strict);

// Reads a value (every word a value word, asserted).
const wchar_t* ReadValue(const wchar_t* data, const wchar_t* term, uint32_t* value);
const wchar_t* ReadValue64(const wchar_t* data, const wchar_t* term, uint64_t* value);

// Appends the text id of every leaf segment, in walk order.
void CollectLeafIds(const wchar_t* codedString, const wchar_t* term, TArray<uint32_t>* idArray);
// The key of the last segment (in walk order) with textId; 0 when it has none.
uint64_t FindKey(const wchar_t* codedString, const wchar_t* term, uint32_t textId);
// Rewrites source into destination (appended to) with text substituted for
// every leaf segment of textId; appends the ids that became leaves to
// idArray (which must be empty). Returns the position past the source.
const wchar_t* Substitute(const wchar_t* source, const wchar_t* term, uint32_t textId,
                          const wchar_t* text, TextWordArray* destination,
                          TArray<uint32_t>* idArray);
// Appends text with its tokens filled from the parameters at `parameters`
// (just past a segment's id and key); returns the segment's end word.
const wchar_t* SubstituteParams(const wchar_t* parameters, const wchar_t* term,
                                const wchar_t* text, TextWordArray* destination);
// Appends the decimal form of value with its "[sep]" and "[plur]"/"[sing]" tags.
void WriteNumber(uint32_t value, TextWordArray* destination);
// Logs the string under work and the substitute text.
void DumpDebugData();

}  // namespace CParser

// Appends count units.
inline void ITextAppend(TArray<wchar_t>* destination, const wchar_t* units, unsigned count) {
    const unsigned at = destination->Count();
    destination->SetCount(0, at + count);
    for (unsigned i = 0; i < count; ++i)
        (*destination)[at + i] = units[i];
}

// Appends the value words of value.
void ITextWriteValue(uint64_t value, TextWordArray* destination);
// Logs "%04x " groups of units, 8 to a line.
void ITextDumpUnits(const wchar_t* start, const wchar_t* term);

// ---------------------------------------------------------------------------
// Fix-ups.

// The final coded string (literal runs) into finished text plus a 0.
void TextFixup(TextWordArray* destination, const wchar_t* source, unsigned language,
               bool playerFemale);

// ---------------------------------------------------------------------------
// String files.

// Characters of a string record's data (after the header), zero-terminated,
// into text.
void ITextDecodeChars(const StringHeader& header, const uint8_t* data, unsigned bytes,
                      TArray<wchar_t>* text);

// The file access of the string cache; tests swap it for fakes.
struct TextTestHooks {
    // Opens a path for reading; null when it cannot be opened now.
    void* (*open)(const wchar_t* path);
    bool (*isLoaded)(void* file);
    const void* (*lock)(void* file, unsigned* bytes);
    void (*unlock)(void* file, const void* data);
    void (*close)(void* file);
    // The archive file id a path names, 0 when none.
    uint32_t (*fileId)(const wchar_t* path);
};
// Null restores the file front end.
void TextSetTestHooks(const TextTestHooks* hooks);
// The file front end's access (textfile.cpp).
extern const TextTestHooks g_textFileAccess;
