// The chat: the comm client (local lines to the chat windows, typed lines to
// the game server), the chat log with whispers and server notices, the chat
// filter, and the chat input line's history and name completion. Game thread
// only; the state is per program (module variables).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/text/text.h"

// Comm types (chat channels).
constexpr uint32_t COMM_TYPES = 15;
enum : uint32_t {
    COMM_CHANNEL_NOTICE = 2,
    COMM_CHANNEL_NEVER_LOGGED = 7,
    COMM_CHANNEL_SCREENSHOT = 10,
    COMM_CHANNEL_SERVER = 10,
    COMM_CHANNEL_OBSERVER = 11,
    COMM_CHANNEL_WHISPER_ERROR = 13,
    COMM_CHANNEL_WHISPER = 14,
};

// UI messages.
enum : uint32_t {
    COMM_MSG_NAME_SET = 0x1000007D,  // {const wchar_t* packed name set}
    COMM_MSG_LINE = 0x1000007E,      // CommChatLine
};

// ---------------------------------------------------------------------------
// Comm client.

// Shows a local message in a chat channel: the coded text must be valid
// (TextValidateCoded; a caller's fault otherwise); its late player
// parameters are resolved to names and 0x1000007E {commType, text} posted.
void CommCliShowMessage(uint32_t commType, const CodedString* text);
// Sends a typed line (message 98 {targetAgent, text cut to 137 characters})
// and keeps a copy in the ring of the last 16 sent lines.
void CommCliSend(const wchar_t* text, uint32_t targetAgent);
// Index 0 and the ring emptied (the game connection closed).
void CommCliReset();
void CommCliShutdown();
// The copy in ring slot index (0-15), or null.
const wchar_t* CommCliGetSentLine(uint32_t index);

// ---------------------------------------------------------------------------
// Chat log.

// The game's root UI starts and ends the chat with these.
void ChatInit();
void ChatShutdown();
bool ChatIsStarted();
// Nothing while the log does not exist; type 7 is never logged; else the
// line (copied) replaces the oldest of the last 512.
void ChatLogAdd(const CodedString* text, uint32_t commType);
// Walks the entries from the oldest: *position starts at 0 and advances;
// returns the next stored text with its type and FILETIME, or null (type 15,
// time 0) at the end. The text stays valid until the next ChatLogAdd.
const CodedString* ChatLogGetEntry(uint32_t* position, uint32_t* type, uint64_t* time);
// Writes the log's lines to the next free "ChatDumps\vhNNN.txt" of the user
// data folder (UTF-16 without byte-order mark, CR LF) and says so in the
// chat; the decoding may finish in a later TextUpdate.
void ChatLogDump();
// Whispers are shown while the log is live and held otherwise.
void ChatLogSetLive();
void ChatLogHold();
bool ChatLogIsLive();
// The flag preference that hides a comm type (asserts commType < 15): its
// value (0 without one) and its id (93 without one).
uint32_t ChatCommTypeGetPref(uint32_t commType);
uint32_t ChatCommTypeGetPrefId(uint32_t commType);
// Copies source up to the end of the last word before the first word that
// begins with '(' or '[' (or up to its last word); at most destCharCount - 1
// characters, always terminated.
void ChatExtractName(wchar_t* dest, const wchar_t* source, unsigned destCharCount);
// The text id of a server notice code, 0 for codes without one.
uint32_t CommCodeToText(uint32_t code);

// ---------------------------------------------------------------------------
// Chat filter.

// Filters text in place through the built-in filter of the level, the
// user's "ChatFilter.ini" and (level above 0) the archive's list; a
// suppressed text comes back empty.
void ChatFilterText(wchar_t* text, uint32_t level);
// Reads a filter file's "ChatFilter" section into the two match lists
// (appended; the caller closes them). False, lists unchanged, when the file
// cannot be read (logged when logFailure is set).
bool ChatFilterLoadList(const wchar_t* path, std::vector<wchar_t>* censor,
                        std::vector<wchar_t>* suppress, bool logFailure);
// Applies one closed match list (asserts it is not empty): the suppress
// list blanks the text and returns true at the first applying entry; the
// censor list dashes every applying entry's first occurrence.
bool ChatFilterMatch(wchar_t* text, const wchar_t* list, bool censor);

// ---------------------------------------------------------------------------
// Chat input line: history, unsent fragments, whisper names, name set.

void ChatEditEnable();
void ChatEditDisable();
// Both fragments emptied and browsing stopped.
void ChatEditReset();
void ChatEditAddHistory(const wchar_t* text);
const wchar_t* ChatEditHistoryOlder();
const wchar_t* ChatEditHistoryNewer();
void ChatEditHistoryStop();
uint32_t ChatEditHistoryCount();
void ChatEditSaveMessage(const wchar_t* text, bool hadFocus);
void ChatEditSaveWhisperName(const wchar_t* text, bool hadFocus);
bool ChatEditLoadMessage(std::vector<wchar_t>* out, bool* hadFocus);
bool ChatEditLoadWhisperName(std::vector<wchar_t>* out, bool* hadFocus);
void ChatEditGetNameSet(std::vector<wchar_t>* out);
const wchar_t* ChatEditGetLastWhisperName();
// The recent whisper names, most recent first (at most 8).
uint32_t ChatEditGetWhisperNameCount();
const wchar_t* ChatEditGetWhisperName(uint32_t index);
void ChatEditAddWhisperName(const wchar_t* name);
void ChatEditRebuildNames();
void ChatEditRebuildNamesNow();

// The chat lines the character client broadcasts (text is a coded string;
// names are literal text).
struct CommChatLine {          // UI message 0x1000007E
    uint32_t channel;
    const CodedString* text;
};
struct CommAgentChatLine {     // 0x1000007F: an agent speaks
    uint32_t channel;
    const CodedString* text;
    const wchar_t* name;
    uint32_t agent;
    uint32_t reserved;
};
struct CommNamedChatLine {     // 0x10000080: a named sender, with a tag or an empty one
    uint32_t channel;
    const CodedString* text;
    const wchar_t* sender;
    const wchar_t* tag;
};
struct CommPlayerChatLine {    // 0x10000081: a player speaks
    uint32_t channel;
    const CodedString* text;
    uint32_t player;
};
