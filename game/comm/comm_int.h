// The chat's services outside itself and its internal entry points. Only the
// chat's own files, its tests, fuzz target and benchmark include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/comm/comm.h"
#include "net/msg/msgchannel.h"

struct EventHdr;

// What the chat asks of other modules. The product binds the real modules
// (commservices.cpp); tests replace slots with CommSetTestHooks (null slots
// keep the product's binding).
struct CommServices {
    // Game connection: an unpacked client message (message 98).
    void (*sendGame)(unsigned bytes, const void* data);
    // Auth connection: a line forwarded to the auth server (message 17).
    int32_t (*sendAuthText)(const wchar_t* text);
    void (*broadcast)(uint32_t msgId, void* param);
    // The name of a player of the instance (plain text), or null.
    const wchar_t* (*playerName)(uint32_t player);
    uint32_t (*prefFlag)(uint32_t pref);
    uint32_t (*filterLevel)();
    // The built-in filter of the level.
    void (*builtinFilter)(wchar_t* text, unsigned level);
    // True when the name is a player of the instance in the own party.
    bool (*isPartyMember)(const wchar_t* name);
    // The friend list's category of the character name, -1 when not listed.
    int32_t (*friendCategory)(const wchar_t* name);
    bool (*isTradePartner)(const wchar_t* name);
    void (*playSound)(uint32_t fileId, uint32_t flags);
    // A fresh login without names.
    void (*login)();
    // The name in the auth client's friend record of the 16-byte id.
    bool (*friendRecordName)(const uint8_t id[16], wchar_t* name, unsigned chars);
    uint32_t (*timeMs)();
    uint64_t (*fileTime)();
    void (*userDataPath)(wchar_t* path, unsigned chars);
    // The last write time of a file (any monotonic stamp); false when the
    // file is missing.
    bool (*fileWriteTime)(const wchar_t* path, int64_t* stamp);
    // The auth client's start-up state: 0 once the server data file is in.
    int32_t (*initState)();
    // Archive file 10's path (the archive's list).
    void (*archiveListPath)(wchar_t* path, unsigned chars);
    // The own name as the guild client keeps it ("" when none).
    const wchar_t* (*ownName)();
    // Appends the names of the own party's other players (cut by
    // ChatExtractName), of online friends and of online guild members, in
    // that order, each unequal to own.
    void (*collectNames)(std::vector<std::wstring>* names, const wchar_t* own);
    // Decodes the dump's coded text (TextDecode).
    void (*decode)(const CodedString* text, TextResultFunc result, void* param);
    void (*registerHandler)(void (*handler)(const EventHdr*, const void*));
    void (*unregisterHandler)(void (*handler)(const EventHdr*, const void*));
};
const CommServices* ICommDefaultServices();
void CommSetTestHooks(const CommServices* hooks);
const CommServices& ICommServices();

// Text ids.
enum : uint32_t {
    COMM_TEXT_SEPARATOR = 2,
    COMM_TEXT_LITERAL = 8,         // "%str1%"
    COMM_TEXT_WHISPER = 1645,
    COMM_TEXT_NOTICE_PLAYER = 1890,
    COMM_TEXT_FRIEND_RECORD = 1891,
    COMM_TEXT_COUNT = 1892,
    COMM_TEXT_WHISPER_REFUSED = 1925,
    COMM_TEXT_COUNT_HIGH = 1926,
    COMM_TEXT_WHISPER_ERROR_NAME = 1917,
    COMM_TEXT_DUMP_WRITTEN = 37650,
    COMM_TEXT_DUMP_FULL = 37651,
};

// Posted event records (event 35 codes).
enum : uint32_t {
    CHAT_EVENT_FRIEND_RESULT = 38,   // '&'
    CHAT_EVENT_FRIEND_NOTICE = 44,   // ','
    CHAT_EVENT_WHISPER = 45,         // '-'
    CHAT_EVENT_NOTICE = 46,          // '.'
    CHAT_EVENT_REFUSED = 47,         // '/'
    CHAT_EVENT_PLAYER = 48,          // '0'
    CHAT_EVENT_PLAYER_NOTICE = 49,   // '1'
    CHAT_EVENT_COUNT = 50,           // '2'
};

// Layouts of the records after the event head (16-bit characters).
constexpr uint32_t CHAT_NAME_CHARS = 20;
constexpr uint32_t CHAT_WHISPER_HEAD_BYTES = 4 + 2 * CHAT_NAME_CHARS;  // word, sender
constexpr uint32_t CHAT_NOTICE_TEXT_CHARS = 512;
constexpr uint32_t CHAT_NOTICE_BYTES = 8 + 4 * CHAT_NOTICE_TEXT_CHARS;   // GcServerText
constexpr uint32_t CHAT_WHISPER_TEXT_CHARS = 256;
constexpr uint32_t CHAT_HELD_WHISPERS_MAX = 256;

constexpr uint32_t CHAT_LOG_ENTRIES = 512;
constexpr uint32_t CHAT_WHISPER_QUIET_MS = 180000;
constexpr uint32_t CHAT_WHISPER_SOUND_FILE = 152357;
constexpr uint32_t CHAT_WHISPER_SOUND_FLAGS = 0x40;
constexpr uint32_t CHAT_PREF_KNOWN_WHISPERS_ONLY = 85;
constexpr uint32_t CHAT_EDIT_HISTORY_MAX = 50;
constexpr uint32_t CHAT_EDIT_WHISPER_NAMES_MAX = 8;
constexpr uint32_t COMM_SENT_LINES = 16;
constexpr uint32_t COMM_TEXT_CHARS = 138;  // the text field, terminator included
constexpr uint32_t COMM_MSG_SEND_LINE = 98;
constexpr uint32_t COMM_MSG_FORWARD = 261;
constexpr uint32_t CHAT_DUMP_NUMBERS = 1000;

// One posted record (code, payload after the event head).
void IChatOnRecord(uint32_t code, const void* payload, uint32_t bytes);
void IChatEventProc(const EventHdr* hdr, const void* data);
// Message 261's handler over the unpacked layout {id, index}.
int ICommOnForward(const void* message, void* param);
const MsgSendRow* ICommGetSendRows(unsigned* count);
const MsgRecvRow* ICommGetRecvRows(unsigned* count);

// The dump's file name in folder: "vh%03u.txt" after the highest number
// below 1000 that names a file ("vh???.txt") in it, else the lowest free one;
// false when all 1000 are taken.
bool IChatDumpPickName(const std::vector<std::wstring>& fileNames, uint32_t* number);
// Writes decoded text as the dump: line feeds become CR LF; UTF-16LE, no
// byte-order mark, the terminator included. False when the folder cannot be
// made or the file written (nothing shown then).
bool IChatDumpWrite(const wchar_t* text, std::wstring* path);
// The chat edit's rebuild after the log's start, and its state's end.
void IChatEditStart();
void IChatEditStop();
// The filter's module state back to never loaded.
void IChatFilterReset();
// Says in the chat that every dump number of folder is taken.
void IChatDumpShowFull(const wchar_t* folder);
