// The chat window's tables and the composition and commands of a typed line.
#include <cstring>

#include "base/rtl/log.h"
#include "base/services/tokentable.h"
#include "game/ui/game/chat/gmchat.h"
#include "net/gamelib/gmchattext.h"

namespace {

// Holds the fixed data of the chat tabs and decides what a typed line turns into. A tab number
// picks a row that gives the designator, colour, hot key, label and the states in which the tab is
// off. For a typed line, GmChatValidate finds refused characters, GmChatParseCommand recognizes
// slash commands, and GmChatCompose builds the full text that GmChatIsSendable then judges. The
// functions keep no state of the chat between calls: whether the player observes, has a guild or
// has an agent selected is passed in by the caller.
struct ChatTabRow {
    uint32_t commType;
    wchar_t designator;
    uint32_t lineColor;
    uint32_t hotKey;
    uint32_t label;
    uint32_t observerLabel;
    bool offWhenObserving;
    bool offWithoutGuild;
};
// The row number is the tab number, so reordering rows changes what a tab number means. Hot keys
// have to differ, because GmChatTabFromHotKey stops at the first match.
const ChatTabRow s_chatTabRows[CHAT_TABS] = {
    {3, L'!', 0xFFFFFFFF, 49, 722, 722, true, false},
    {0, L'%', 0xFFFFC060, 53, 16194, 16194, false, true},
    {9, L'@', 0xFF00FF60, 50, 723, 723, false, true},
    {11, L'#', 0xFF80C0FF, 51, 725, 724, false, false},
    {12, L'$', 0xFFFFC0C4, 52, 726, 726, true, false},
    {14, L'"', 0xFFE0E0E0, 3, 727, 727, false, false},
};

// Message and name colour by comm type; 0 in the name column: the message
// colour.
const uint32_t s_chatLineColors[][2] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0},
    {0xFFFFFFFF, 0xFFFFFF80}, {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF},
    {0xFFFFFFFF, 0},          {0xFFCCCCCC, 0xFFCCCCCC}, {0xFF50FFDF, 0xFFCCCCCC},
    {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0},          {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0},          {0xFFE0E0E0, 0xFF80C0FF},
};
constexpr uint32_t CHAT_OTHER_COLOR = 0xFFCCCCCC;
constexpr uint32_t CHAT_LINE_WHITE = 0xFFFFFFFF;

const ChatTabRow& ChatTabRowOf(uint32_t tab) {
    ASSERT_TEXT(tab < CHAT_TABS, "tab < CHAT_TABS");
    return s_chatTabRows[tab];
}

// 0x21 to 0x25 are ! " # $ %, 0x2F is / and 0x40 is @: the six tab designators and the slash. With
// a new designator outside this set, GmChatCompose would put the tab's own in front of a typed
// one.
bool ChatIsDesignatorOrSlash(wchar_t c) {
    return (c >= 0x21 && c <= 0x25) || c == 0x2F || c == 0x40;
}

bool ChatIsWhite(wchar_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

// The values equal those of GmChatCommandKind, which lets GmChatParseCommand cast a found value
// straight to a kind.
enum : int {
    CHAT_WORD_CHAT_DUMP = GM_CHAT_COMMAND_CHAT_DUMP,
    CHAT_WORD_EXAMINE = GM_CHAT_COMMAND_EXAMINE,
    CHAT_WORD_TOGGLE_EXAMINE = GM_CHAT_COMMAND_TOGGLE_EXAMINE,
    CHAT_WORD_WIKI = GM_CHAT_COMMAND_WIKI,
    CHAT_WORD_REPORT = GM_CHAT_COMMAND_REPORT,
    CHAT_WORD_HELP = GM_CHAT_COMMAND_HELP,
};
const TokenDef s_chatMasterWords[] = {
    {L".chatDump", CHAT_WORD_CHAT_DUMP},
    {L".examine", CHAT_WORD_EXAMINE},
    {L".toggleexamine", CHAT_WORD_TOGGLE_EXAMINE},
};
const TokenDef s_chatClientWords[] = {
    {L"wiki", CHAT_WORD_WIKI},
    {L"report", CHAT_WORD_REPORT},
    {L"help", CHAT_WORD_HELP},
    {L"aide", CHAT_WORD_HELP},
    {L"hilfe", CHAT_WORD_HELP},
    {L"aiuto", CHAT_WORD_HELP},
    {L"ayuda", CHAT_WORD_HELP},
    {L"pomoc", CHAT_WORD_HELP},
    {L"\xB3C4\xC6C0", CHAT_WORD_HELP},
    {L"\xB3C4\xC6C0\xB9D0", CHAT_WORD_HELP},
    {L"\x5E2E\x52A9", CHAT_WORD_HELP},
    {L"\x5E6B\x52A9", CHAT_WORD_HELP},
    {L"\x30D8\x30EB\x30D7", CHAT_WORD_HELP},
};

const CTokenTable& ChatWordTable(bool master) {
    static const CTokenTable masterTable = [] {
        CTokenTable t;
        t.Init((unsigned)(sizeof(s_chatMasterWords) / sizeof(s_chatMasterWords[0])), s_chatMasterWords);
        return t;
    }();
    static const CTokenTable clientTable = [] {
        CTokenTable t;
        t.Init((unsigned)(sizeof(s_chatClientWords) / sizeof(s_chatClientWords[0])), s_chatClientWords);
        return t;
    }();
    return master ? masterTable : clientTable;
}

}  // namespace

uint32_t GmChatGetMessageColor(uint32_t commType) {
    if (commType >= sizeof(s_chatLineColors) / sizeof(s_chatLineColors[0]))
        return CHAT_OTHER_COLOR;
    return s_chatLineColors[commType][0];
}

uint32_t GmChatGetNameColor(uint32_t commType) {
    if (commType >= sizeof(s_chatLineColors) / sizeof(s_chatLineColors[0]))
        return CHAT_OTHER_COLOR;
    const uint32_t name = s_chatLineColors[commType][1];
    return name ? name : s_chatLineColors[commType][0];
}

float GmChatGetLineSpacing(unsigned language) {
    switch (language) {
    case 1:
    case 6:
    case 7:
    case 8:
        return 6.0f;
    default:
        return 2.0f;
    }
}

uint32_t GmChatTabCommType(uint32_t tab) {
    return ChatTabRowOf(tab).commType;
}

wchar_t GmChatTabDesignator(uint32_t tab) {
    return ChatTabRowOf(tab).designator;
}

uint32_t GmChatTabLineColor(uint32_t tab) {
    ASSERT_TEXT(tab < CHAT_TABS, "m_tab");
    return s_chatTabRows[tab].lineColor;
}

uint32_t GmChatTabHotKey(uint32_t tab) {
    return ChatTabRowOf(tab).hotKey;
}

uint32_t GmChatTabFromHotKey(uint32_t keyCode) {
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab) {
        if (s_chatTabRows[tab].hotKey == keyCode)
            return tab;
    }
    return CHAT_TABS;
}

bool GmChatTabIsDisabled(uint32_t tab, bool observing, bool hasGuild) {
    const ChatTabRow& row = ChatTabRowOf(tab);
    return (row.offWhenObserving && observing) || (row.offWithoutGuild && !hasGuild);
}

uint32_t GmChatTabLabel(uint32_t tab, bool observing) {
    const ChatTabRow& row = ChatTabRowOf(tab);
    return observing ? row.observerLabel : row.label;
}

uint32_t GmChatChooseTab(uint32_t requested, bool observing, bool hasGuild) {
    if (requested < CHAT_TABS && !GmChatTabIsDisabled(requested, observing, hasGuild))
        return requested;
    // Takes the lowest tab that is on; a request out of range also ends up here. Observing without
    // a guild turns off 0, 1, 2 and 4, so a request for 4 gives 3.
    uint32_t chosenTab = 0;
    while (chosenTab < CHAT_TABS && GmChatTabIsDisabled(chosenTab, observing, hasGuild))
        ++chosenTab;
    // Tabs 3 and 5 are never disabled.
    ASSERT_TEXT(chosenTab != CHAT_TABS, "chosenTab != CHAT_TABS");
    return chosenTab;
}

uint32_t GmChatMaxMessageChars(uint32_t tab, size_t nameChars) {
    if (tab != CHAT_TAB_WHISPER)
        return GM_CHAT_MESSAGE_CHARS;
    // The name and the comma after it share the message's space. With 121 characters for a
    // message, a name of 20 leaves 100, and the composed whisper is 122 long, like a full message
    // behind its designator on another tab. The comparison comes before the subtraction because
    // size_t would wrap for a longer name.
    const size_t room = GM_CHAT_MESSAGE_CHARS - 1;
    return nameChars >= room ? 0 : (uint32_t)(room - nameChars);
}

bool GmChatCompose(uint32_t tab, const wchar_t* message, const wchar_t* name,
                   wchar_t (&full)[GM_CHAT_FULL_TEXT_CHARS]) {
    const ChatTabRow& row = ChatTabRowOf(tab);
    ASSERT_TEXT(row.designator, "commDesignator");
    size_t used = 0;
    bool whole = true;
    auto put = [&](const wchar_t* text) {
        for (; text && *text; ++text) {
            // The last place is kept for the terminator, so a longer text is cut and the function
            // returns false. A null text adds nothing.
            if (used == GM_CHAT_FULL_TEXT_CHARS - 1) {
                whole = false;
                return;
            }
            full[used++] = *text;
        }
    };
    // A designator or slash typed first wins over the tab: on the whisper tab, !all stays as
    // typed, while hi to Abc becomes "Abc,hi with the quote mark as designator.
    if (!ChatIsDesignatorOrSlash(message[0])) {
        const wchar_t designator[2] = {row.designator, 0};
        put(designator);
        if (tab == CHAT_TAB_WHISPER) {
            put(name);
            put(L",");
        }
    }
    put(message);
    full[used] = 0;
    return whole;
}

bool GmChatIsSendable(const wchar_t* message, const wchar_t* full) {
    // An empty whisper still composes to designator, name and comma, so the message itself has to
    // be tested.
    if (!message[0] || !full[0])
        return false;
    // The first character is a designator or slash and does not count as content, so an
    // exclamation mark followed by spaces is not sent.
    const wchar_t* rest = full + 1;
    while (ChatIsWhite(*rest))
        ++rest;
    return *rest != 0;
}

uint32_t GmChatTipForFailure(uint32_t failureFlags) {
    // The order of the tests is the precedence: 2 with 8 gives 715, and 4 with 8 gives 713. Bit 1
    // alone has no tip.
    if (failureFlags & 2)
        return 715;
    if (failureFlags & 4)
        return 713;
    if (failureFlags & 8)
        return 714;
    return GM_CHAT_TEXT_NONE;
}

uint32_t GmChatLineColor(uint32_t tab, uint32_t failureFlags, const wchar_t* message) {
    if (failureFlags || (message && message[0] == L'/'))
        return CHAT_LINE_WHITE;
    return GmChatTabLineColor(tab);
}

bool GmChatTabUsesCharsetRule(uint32_t tab, bool observing) {
    const uint32_t commType = GmChatTabCommType(tab);
    return !observing && (commType == 3 || commType == 11 || commType == 12);
}

uint32_t GmChatValidate(const wchar_t* message, unsigned territory, bool unrestricted,
                        std::vector<uint32_t>* marks) {
    marks->clear();
    wchar_t checked[GM_CHAT_MESSAGE_CHARS + 1];
    uint32_t failureFlags = 0;
    GmChatTextCheck(checked, message ? message : L"", GM_CHAT_MESSAGE_CHARS + 1, territory, unrestricted,
                    &failureFlags);
    // A character counts as refused where the checked copy differs from the message at the same
    // place. Two Cyrillic letters at places 1 and 3 in territory 1 give the marks 1 and 3. A null
    // message gives no marks.
    for (uint32_t i = 0; message && message[i] && checked[i]; ++i) {
        if (checked[i] != message[i])
            marks->push_back(i);
    }
    return failureFlags;
}

GmChatCommand GmChatParseCommand(const wchar_t* message, const GmChatCommandContext& context) {
    GmChatCommand command = {GM_CHAT_COMMAND_NONE, {}};
    if (!message || message[0] != L'/')
        return command;
    const wchar_t* p = message + 1;
    wchar_t word[GM_CHAT_MESSAGE_CHARS + 1];
    size_t n = 0;
    while (*p && *p != L' ') {
        // A word too long for the buffer is cut, but p still moves to its end, so the rest of the
        // word does not become the argument.
        if (n < GM_CHAT_MESSAGE_CHARS)
            word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    while (*p == L' ')
        ++p;
    const std::wstring argument = p;
    if (!n)
        return command;

    int value = -1;
    if (context.gameMaster && ChatWordTable(true).Find(word, &value)) {
        switch (value) {
        case CHAT_WORD_CHAT_DUMP:
        case CHAT_WORD_TOGGLE_EXAMINE:
            command.kind = (GmChatCommandKind)value;
            return command;
        case CHAT_WORD_EXAMINE:
            if (argument.empty() && context.agentSelected) {
                command.kind = GM_CHAT_COMMAND_EXAMINE;
                return command;
            }
            // With an argument or without a selected agent the word goes on to the client table,
            // which does not hold it, so the command stays NONE. Other words typed by a game
            // master, such as wiki, reach that table too.
            break;
        default:
            break;
        }
    }
    if (!ChatWordTable(false).Find(word, &value))
        return command;
    switch (value) {
    case CHAT_WORD_WIKI:
        command.kind = GM_CHAT_COMMAND_WIKI;
        command.argument = argument;
        break;
    case CHAT_WORD_REPORT:
        if (argument.empty() && context.tab == CHAT_TAB_WHISPER && context.whisperName && context.whisperName[0]) {
            command.kind = GM_CHAT_COMMAND_REPORT;
            command.argument = context.whisperName;
        }
        break;
    case CHAT_WORD_HELP:
        command.kind = GM_CHAT_COMMAND_HELP;
        break;
    default:
        break;
    }
    return command;
}

int64_t GmChatLogStoreIndex(uint32_t displayPlace, uint32_t itemCount, uint32_t storeCount) {
    if (displayPlace >= itemCount)
        return -1;
    // The log's lines are matched with the newest entries of the store: with 2 lines and 10
    // entries, place 0 is entry 8. With 5 lines and 3 entries, place 0 gives -2 and is reported as
    // -1, while place 2 is entry 0. Signed 64-bit arithmetic keeps the negative results from
    // wrapping.
    const int64_t index = (int64_t)storeCount - (int64_t)itemCount + (int64_t)displayPlace;
    return index >= 0 && index < (int64_t)storeCount ? index : -1;
}
