// The chat window's rules that need no frame: the six tabs with their
// channels, designators and colours, the colours of the log's lines, the
// composition of a typed line into the text the comm client sends, the
// slash commands the client handles itself, the tip of a refused line, and
// the rewrite of a decoded log line into markup (player text quoted, build
// links as anchors). Pure functions of their arguments; any thread may call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CHAT_TABS = 6;
constexpr uint32_t CHAT_LOG_SIZE = 512;
constexpr uint32_t CHAT_TAB_WHISPER = 5;

// The message line holds at most 121 characters (on the whisper tab 120
// minus the whisper name's length). A composed text is the designator, on
// the whisper tab the name and a comma, then the message: at most 122
// characters, and the terminator.
constexpr uint32_t GM_CHAT_MESSAGE_CHARS = 121;
constexpr uint32_t GM_CHAT_WHISPER_NAME_CHARS = 20;
constexpr uint32_t GM_CHAT_FULL_TEXT_CHARS = 123;

// Text id that means "no text" (the tip is removed).
constexpr uint32_t GM_CHAT_TEXT_NONE = 100298;

// Colours (ARGB) of the log's lines by comm type; any type at or above the
// table's end takes the grey of "other".
uint32_t GmChatGetMessageColor(uint32_t commType);
uint32_t GmChatGetNameColor(uint32_t commType);
// The bottom inset of a log line for a text language: 6 for Korean and the
// Chinese and Japanese languages, else 2.
float GmChatGetLineSpacing(unsigned language);

// A tab's channel, designator, message-line colour and hot key (an engine
// key code, pressed with Shift). tab < CHAT_TABS (asserted).
uint32_t GmChatTabCommType(uint32_t tab);
wchar_t GmChatTabDesignator(uint32_t tab);
uint32_t GmChatTabLineColor(uint32_t tab);
uint32_t GmChatTabHotKey(uint32_t tab);
// The tab whose hot key is keyCode, or CHAT_TABS.
uint32_t GmChatTabFromHotKey(uint32_t keyCode);
// Whether the tab is disabled: tabs 0 and 4 while observing, 1 and 2
// without a guild.
bool GmChatTabIsDisabled(uint32_t tab, bool observing, bool hasGuild);
// The tab's label text id (the observer's label where the tab has one).
uint32_t GmChatTabLabel(uint32_t tab, bool observing);
// The first enabled tab from the requested one's place: the request itself
// when enabled, else the first enabled tab 0..5.
uint32_t GmChatChooseTab(uint32_t requested, bool observing, bool hasGuild);

// The longest message the message line takes on the tab, with a whisper
// name of nameChars characters on the whisper tab.
uint32_t GmChatMaxMessageChars(uint32_t tab, size_t nameChars);

// Composes the text to send. A message that begins with a designator
// (0x21-0x25, '@') or '/' goes as typed; else the tab's designator, on the
// whisper tab the name and a comma, then the message. The result is cut to
// GM_CHAT_FULL_TEXT_CHARS - 1 characters (the line's maximum lengths keep
// it within); returns false when it had to be cut.
bool GmChatCompose(uint32_t tab, const wchar_t* message, const wchar_t* name,
                   wchar_t (&full)[GM_CHAT_FULL_TEXT_CHARS]);
// Whether a composed text is worth sending: the message is not empty and
// something other than white space (9-13, 32) follows the first character.
bool GmChatIsSendable(const wchar_t* message, const wchar_t* full);

// Whether the check's failure flags (1 too long, 2 refused class, 4, 8
// refused by the rule or territory) name a tip: 715 for 2, else 713 for 4,
// else 714 for 8, else GM_CHAT_TEXT_NONE.
uint32_t GmChatTipForFailure(uint32_t failureFlags);
// The message line's colour: white while a failure is set or the message
// begins with '/', else the tab's line colour.
uint32_t GmChatLineColor(uint32_t tab, uint32_t failureFlags, const wchar_t* message);
// Whether the check of the tab's channel is restricted by the map's
// character rule (channels 3, 11 and 12 while not observing).
bool GmChatTabUsesCharsetRule(uint32_t tab, bool observing);

// Checks a message as the line's validation does: the characters the
// territory (or, when restricted, the map's rule) refuses. Returns the
// failure flags and stores the places of the characters that the checked
// copy changed in *marks (empty when none did).
uint32_t GmChatValidate(const wchar_t* message, unsigned territory, bool unrestricted,
                        std::vector<uint32_t>* marks);

// The slash commands the client handles instead of sending.
enum GmChatCommandKind : uint32_t {
    GM_CHAT_COMMAND_NONE = 0,     // not a command of the client's: send the text
    GM_CHAT_COMMAND_CHAT_DUMP,
    GM_CHAT_COMMAND_EXAMINE,
    GM_CHAT_COMMAND_TOGGLE_EXAMINE,
    GM_CHAT_COMMAND_WIKI,         // argument: the search words, or empty for the wiki's home
    GM_CHAT_COMMAND_REPORT,       // report the whisper name
    GM_CHAT_COMMAND_HELP,
};
struct GmChatCommandContext {
    bool gameMaster;
    bool agentSelected;
    uint32_t tab;
    const wchar_t* whisperName;  // may be null
};
struct GmChatCommand {
    GmChatCommandKind kind;
    std::wstring argument;  // the rest of the line, leading spaces skipped
};
// Parses a message that begins with '/': the word up to the first space
// (case-insensitive; at most 121 characters kept) against the game master's
// words (only for a game master), then the client's.
GmChatCommand GmChatParseCommand(const wchar_t* message, const GmChatCommandContext& context);

// ---------------------------------------------------------------------------
// The log line's rewrite.

struct GmChatLineLink {
    uint32_t anchorId;       // 2, 3, ... in order
    std::wstring code;       // the build's code
    std::wstring name;       // the name as typed, after the chat filter
    uint32_t templateType;   // < 2
};
// What the rewrite asks of its caller.
struct GmChatLineHooks {
    // Filters text in place (a suppressed text comes back empty).
    void (*filter)(std::wstring* text, void* context);
    // The template type of a build code, or -1 when it does not decode.
    int (*templateType)(const wchar_t* code, void* context);
    // The disclaimer text of a template type (< 2); never null.
    const wchar_t* (*disclaimer)(uint32_t templateType, void* context);
    void* context;
};
// Rewrites a decoded line: markup before the first "<quote>" stays; the
// player's text after it is filtered and written as counted "<quote=N>"
// runs, so that nothing typed is read as markup. On channel 11 the
// paragraph tags in it stay paragraphs; on every channel but 3 and 12 the
// "[name;code]" builds become anchors 2, 3, ... (a malformed or undecodable
// one ends the scan and the rest stays quoted). A line without "<quote>"
// stays as it is. Returns the markup; empty when the filter took the whole
// player text away.
std::wstring GmChatLineRewrite(const wchar_t* decoded, uint32_t commType, const GmChatLineHooks& hooks,
                               std::vector<GmChatLineLink>* links);

// The chat-log store's entries that a log of itemCount lines shows, from
// a store of storeCount entries (oldest first): the item at display place
// d (0 the oldest shown) shows store entry storeCount - itemCount + d.
// Returns that entry's index, or -1 when the store does not reach back so
// far.
int64_t GmChatLogStoreIndex(uint32_t displayPlace, uint32_t itemCount, uint32_t storeCount);
