// The chat window's log: a scrolling list of at most 512 markup lines, one
// per chat message, coloured by channel, fading 18.5 s after they come
// unless the chat window shows its filter bar. Player text is shown as
// quoted text, builds named in it become links, and a sender's name starts
// a whisper or selects the player. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

// The log frame (the chat window's Log child).
int ChatLogProc(const FrameMsgHdr* hdr, void* param, void* out);
// A line item of the log's list.
int ChatLineProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    CHAT_LOG_MSG_FILTER_BAR = 70,  // param: 1 while the chat window shows its filter bar
    CHAT_LOG_NOTIFY_WHISPER = 6,   // to the chat window; param: const wchar_t* name

    CHAT_LINE_MSG_REMARK = 70,     // the text is rewritten again
    CHAT_LINE_MSG_GET_FADED = 71,  // out: uint32_t
    CHAT_LINE_MSG_SET_FADED = 72,  // param: 0 or 1 as a value
    CHAT_LINE_MSG_SET = 73,        // param: const GmChatLineSet*
    CHAT_LINE_MSG_NOT_EMPTY = 74,  // out: uint32_t, 1 when the line shows something

    CHAT_LINE_NOTIFY_DISCLAIMER = 46,  // param: the template type as a value; out: std::wstring*
    CHAT_LINE_NOTIFY_NAME = 47,        // param: const wchar_t* name
    CHAT_LINE_NOTIFY_EMPTY = 48,       // param: the item code as a value

    CHAT_LINE_CHILD_TEXT = 0,
    CHAT_LOG_CHILD_VIEW = 0,
};

// UI messages the log hears.
enum : uint32_t {
    CHAT_LOG_UI_AGENT_LINE = 0x1000007F,   // CommAgentChatLine
    CHAT_LOG_UI_NAMED_LINE = 0x10000080,   // CommNamedChatLine
    CHAT_LOG_UI_PLAYER_LINE = 0x10000081,  // CommPlayerChatLine
    CHAT_LOG_UI_REMARK = 0x1000013D,
    CHAT_LOG_UI_FLAG_CHANGED = 0x1000013F,  // param: the flag preference's id as a value
    CHAT_UI_BUILD_LINK = 0x100001B9,        // GmChatBuildLink
};

// Flag preferences the log reads.
enum : uint32_t {
    CHAT_PREF_FIRST_FILTER = 4,
    CHAT_PREF_LAST_FILTER = 10,
    CHAT_PREF_TIMESTAMPS = 86,
};

struct GmChatLineSet {
    const CodedString* text;
    uint32_t commType;
    uint32_t fileTimeLow, fileTimeHigh;
};

// Broadcast when a build's link in the log is clicked.
struct GmChatBuildLink {
    uint32_t reserved;  // 0
    uint32_t templateType;
    const std::wstring* code;
    const wchar_t* name;
};

// What the log and the filter bar ask of the rest of the game: GmChatLogGameWorld, defined
// by game_ui_game_chat_world in the product and by a test program itself.
struct GmChatLogWorld {
    // The chat-log store, walked from the oldest (ChatLogGetEntry's contract).
    const CodedString* (*storeNext)(uint32_t* position, uint32_t* commType, uint64_t* fileTime);
    // Whether a comm type's lines are hidden by the channel filters.
    bool (*typeFiltered)(uint32_t commType);
    // The chat filter at the player's level, in place (suppressed: empty).
    void (*filterText)(std::wstring* text);
    // The template type of a build code, -1 when it does not decode.
    int (*templateType)(const wchar_t* code);
    // The agent of the player a sender link names (the name cut before its
    // first tag word, at most 20 characters), 0 when none is valid.
    uint32_t (*agentOfPlayer)(const wchar_t* name);
    void (*selectAgent)(uint32_t agent);
    // The shown text of a line: the time prefix (when timestamps are on),
    // the whisper error's lead text, then the line's coded text.
    const CodedString* (*lineText)(const CodedString* coded, uint32_t commType, uint64_t fileTime);
    // The coded texts of the three record lines (sender and message).
    const CodedString* (*agentLineText)(const void* commAgentChatLine);
    const CodedString* (*namedLineText)(const void* commNamedChatLine);
    const CodedString* (*playerLineText)(const void* commPlayerChatLine);
    // The coded disclaimer of a template type (< 2) shown around its links.
    const CodedString* (*disclaimerText)(uint32_t templateType);
    uint64_t (*now)();
    // The text language (the lines' spacing follows it).
    unsigned (*language)();
    // Whispers shown while a log exists, held otherwise.
    void (*setLive)(bool live);
    // The filter bar: hides or shows a comm type's lines (its flag
    // preference), the coded game text of an id, and whether the player
    // observes.
    void (*setTypeFiltered)(uint32_t commType, bool filtered);
    const CodedString* (*text)(uint32_t textId);
    bool (*observing)();
};
const GmChatLogWorld& GmChatLogGameWorld();
