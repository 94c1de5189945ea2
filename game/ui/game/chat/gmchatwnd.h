// The chat window (the HUD frame Chat): the state button, the message and
// whisper-name lines, the channel filter bar, the log and the six tabs. It
// turns a typed line into a chat text with its channel's designator, runs
// the client's slash commands and hands the rest to the comm client. Game
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

int ChatProc(const FrameMsgHdr* hdr, void* param, void* out);

// Whether a key bound to the party-report action (148, by default Control)
// is held; never while the player observes. A click with it held is also
// told to the party.
bool GmChatIsActionKeyDown();
// The same over a given key state (the OS key codes held).
bool GmChatIsActionKeyDownIn(bool (*keyDown)(uint32_t osKey));

enum : uint32_t {
    CHAT_CHILD_STATE_BUTTON = 0,
    CHAT_CHILD_MESSAGE = 1,
    CHAT_CHILD_NAME = 2,
    CHAT_CHILD_FILTERS = 3,
    CHAT_CHILD_LOG = 4,
    CHAT_CHILD_TABS = 5,

    CHAT_MSG_CLOSE = 70,
    CHAT_MSG_FOCUS = 71,
    CHAT_MSG_IS_CLOSED = 72,  // out: uint32_t
    CHAT_MSG_OPEN = 73,       // open with the filter bar, when closed
    CHAT_MSG_OPEN_ONCE = 74,  // open for one message, when closed
    CHAT_MSG_WHISPER = 75,    // param: const wchar_t* name, or null

    CHAT_STATE_CLOSED = 0,
    CHAT_STATE_OPEN = 1,
    CHAT_STATE_ONCE = 2,
    CHAT_STATE_UNSET = 3,

    CHAT_PREF_VALUE_STATE = 1,
    CHAT_PREF_VALUE_TAB = 2,
    CHAT_PREF_FLAG_OUTPOST_HINT = 47,
    CHAT_KEY_ACTION_COMMAND = 192,
    CHAT_KEY_ACTION_REPORT = 148,
    CHAT_TEXT_TOO_LONG = 63457,
};

// UI messages the window hears and sends.
enum : uint32_t {
    CHAT_UI_NAME_SET = 0x1000007D,
    CHAT_UI_GUILD_SET = 0x100000C9,
    CHAT_UI_GUILD_CLEARED = 0x100000CA,
    CHAT_UI_INSERT = 0x10000189,   // param: const wchar_t*
    CHAT_UI_REPORT = 0x1000006D,   // GmChatReport
    CHAT_UI_OPEN_URL = 0x1000017B, // param: const char* address
    CHAT_UI_EXAMINE = 0x10000191,
    CHAT_UI_TOGGLE_EXAMINE = 0x10000192,
    CHAT_UI_HELP = 0x10000196,
};

struct GmChatReport {
    uint32_t reserved;  // 0
    const wchar_t* name;
};

// What the window asks of the game: GmChatGameWorld, defined by
// game_ui_game_chat_world in the product and by a test program itself.
struct GmChatWorld {
    uint32_t (*prefValue)(uint32_t pref);
    void (*setPrefValue)(uint32_t pref, uint32_t value);
    uint32_t (*prefFlag)(uint32_t pref);
    void (*setPrefFlag)(uint32_t pref, uint32_t value);
    bool (*observing)();
    bool (*gameMaster)();
    bool (*onOutpost)();
    // Whether the map's character rule leaves the restricted channels free.
    bool (*charsetFree)();
    unsigned (*territory)();
    uint32_t (*selectedAgent)();
    uint32_t (*target)();
    void (*send)(const wchar_t* text, uint32_t targetAgent);
    void (*showMessage)(uint32_t commType, uint32_t textId);
    void (*dumpLog)();
    // The wiki's search page for the words, or its home page for none, as
    // a narrow address; false when it cannot be built.
    bool (*wikiAddress)(const wchar_t* words, char* address, unsigned chars);
    void (*historyAdd)(const wchar_t* text);
    const wchar_t* (*historyOlder)();
    const wchar_t* (*historyNewer)();
    void (*historyStop)();
    const CodedString* (*text)(uint32_t textId);
    // The unsent text of a line (the whisper name's when name is set) and
    // whether it had the focus, kept while no window exists.
    void (*saveLine)(bool name, const wchar_t* text, bool hadFocus);
    bool (*loadLine)(bool name, std::wstring* text, bool* hadFocus);
    const wchar_t* (*lastWhisperName)();  // or null
    // The packed name set for the name line's completion (coded names one
    // after another, each terminated).
    void (*nameSet)(std::vector<wchar_t>* set);
};
const GmChatWorld& GmChatGameWorld();
