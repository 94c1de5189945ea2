#include <string>
#include <vector>

#include "game/ui/game/chat/gmchat.h"
#include "testsupport/vh_test.h"

namespace {

std::wstring Compose(uint32_t tab, const wchar_t* message, const wchar_t* name, bool* whole = nullptr) {
    wchar_t full[GM_CHAT_FULL_TEXT_CHARS];
    const bool w = GmChatCompose(tab, message, name, full);
    if (whole)
        *whole = w;
    return full;
}

// What a typed line becomes on each tab, and whether it goes out at all.
TEST(GmChatCompose, Table) {
    const struct {
        uint32_t tab;
        const wchar_t* message;
        const wchar_t* name;
        const wchar_t* full;
        bool sendable;
    } cases[] = {
        {0, L"hello", L"", L"!hello", true},
        {1, L"hi", L"", L"%hi", true},
        {2, L"hi", L"", L"@hi", true},
        {3, L"hi", L"", L"#hi", true},
        {4, L"hi", L"", L"$hi", true},
        {5, L"hi", L"Abc", L"\"Abc,hi", true},
        // A designator or '/' typed first: as typed, whatever the tab.
        {0, L"#x", L"", L"#x", true},
        {5, L"!all", L"Abc", L"!all", true},
        {3, L"/wiki a", L"", L"/wiki a", true},
        {2, L"@guild", L"", L"@guild", true},
        // A designator followed by white space only sends nothing.
        {0, L"! \t ", L"", L"! \t ", false},
        {0, L"   ", L"", L"!   ", false},
        {0, L"", L"", L"!", false},
        {5, L"", L"Abc", L"\"Abc,", false},
    };
    for (const auto& c : cases) {
        const std::wstring full = Compose(c.tab, c.message, c.name);
        EXPECT_EQ(full, c.full) << "tab " << c.tab;
        EXPECT_EQ(GmChatIsSendable(c.message, full.c_str()), c.sendable) << "tab " << c.tab;
    }
}

// The longest messages the lines take fit the buffer with their terminator.
TEST(GmChatCompose, LongestMessagesFit) {
    const std::wstring message(GM_CHAT_MESSAGE_CHARS, L'a');
    bool whole = false;
    std::wstring full = Compose(0, message.c_str(), L"", &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(full, L"!" + message);
    EXPECT_EQ(full.size(), 122u);

    const std::wstring name(GM_CHAT_WHISPER_NAME_CHARS, L'n');
    const uint32_t room = GmChatMaxMessageChars(CHAT_TAB_WHISPER, name.size());
    EXPECT_EQ(room, 100u);
    full = Compose(CHAT_TAB_WHISPER, std::wstring(room, L'b').c_str(), name.c_str(), &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(full.size(), 122u);

    // A longer text is cut, never written past the buffer.
    full = Compose(0, std::wstring(300, L'c').c_str(), L"", &whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(full.size(), (size_t)GM_CHAT_FULL_TEXT_CHARS - 1);
    EXPECT_EQ(GmChatMaxMessageChars(CHAT_TAB_WHISPER, 500), 0u);
    EXPECT_EQ(GmChatMaxMessageChars(3, 20), GM_CHAT_MESSAGE_CHARS);
}

// Refused characters are marked; the tip names the first reason by its bit;
// the line is white while a failure is set or it begins with '/'.
TEST(GmChatValidate, MarksTipsAndColour) {
    std::vector<uint32_t> marks;
    // Cyrillic is refused in territory 1 (Korea), passes in 0.
    EXPECT_EQ(GmChatValidate(L"a\x0416" L"b\x0416", 1, false, &marks), 8u);
    EXPECT_EQ(marks, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(GmChatValidate(L"a\x0416", 0, false, &marks), 0u);
    EXPECT_TRUE(marks.empty());
    // Unrestricted lets every script through, never a control character.
    EXPECT_EQ(GmChatValidate(L"\x0416", 1, true, &marks), 0u);
    EXPECT_EQ(GmChatValidate(L"x\x01y", 0, true, &marks), 2u);
    EXPECT_EQ(marks, (std::vector<uint32_t>{1}));

    const struct {
        uint32_t flags;
        uint32_t tip;
    } tips[] = {{0, GM_CHAT_TEXT_NONE}, {1, GM_CHAT_TEXT_NONE}, {2, 715}, {4, 713}, {8, 714},
                {2 | 8, 715}, {4 | 8, 713}, {1 | 8, 714}, {2 | 4 | 8, 715}};
    for (const auto& t : tips)
        EXPECT_EQ(GmChatTipForFailure(t.flags), t.tip) << "flags " << t.flags;

    EXPECT_EQ(GmChatLineColor(1, 0, L"hi"), 0xFFFFC060u);
    EXPECT_EQ(GmChatLineColor(1, 8, L"hi"), 0xFFFFFFFFu);
    EXPECT_EQ(GmChatLineColor(2, 0, L"/wiki"), 0xFFFFFFFFu);
    EXPECT_EQ(GmChatLineColor(5, 0, L""), 0xFFE0E0E0u);
    EXPECT_ASSERTS(GmChatLineColor(6, 0, L"x"), "m_tab");

    // The map's rule governs the all, trade and alliance tabs while playing.
    const bool ruled[CHAT_TABS] = {true, false, false, true, true, false};
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab) {
        EXPECT_EQ(GmChatTabUsesCharsetRule(tab, false), ruled[tab]) << tab;
        EXPECT_FALSE(GmChatTabUsesCharsetRule(tab, true)) << tab;
    }
}

GmChatCommand Parse(const wchar_t* message, bool gm, uint32_t tab = 0, const wchar_t* name = L"",
                    bool selected = false) {
    return GmChatParseCommand(message, {gm, selected, tab, name});
}

TEST(GmChatCommands, Table) {
    const struct {
        const wchar_t* message;
        bool gm;
        uint32_t tab;
        const wchar_t* name;
        bool selected;
        GmChatCommandKind kind;
        const wchar_t* argument;
    } cases[] = {
        {L"/.chatDump", true, 0, L"", false, GM_CHAT_COMMAND_CHAT_DUMP, L""},
        {L"/.CHATDUMP", true, 0, L"", false, GM_CHAT_COMMAND_CHAT_DUMP, L""},
        {L"/.chatDump", false, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/.examine", true, 0, L"", true, GM_CHAT_COMMAND_EXAMINE, L""},
        {L"/.examine", true, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/.examine x", true, 0, L"", true, GM_CHAT_COMMAND_NONE, L""},
        {L"/.examine", false, 0, L"", true, GM_CHAT_COMMAND_NONE, L""},
        {L"/.toggleexamine", true, 0, L"", false, GM_CHAT_COMMAND_TOGGLE_EXAMINE, L""},
        {L"/.toggleexamine", false, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/wiki", false, 0, L"", false, GM_CHAT_COMMAND_WIKI, L""},
        {L"/wiki   fire storm", false, 3, L"", false, GM_CHAT_COMMAND_WIKI, L"fire storm"},
        {L"/WIKI x", true, 0, L"", false, GM_CHAT_COMMAND_WIKI, L"x"},
        {L"/report", false, 5, L"Abc", false, GM_CHAT_COMMAND_REPORT, L"Abc"},
        {L"/report", false, 5, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/report", false, 0, L"Abc", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/report now", false, 5, L"Abc", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/wikipedia", false, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"wiki", false, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/", false, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
        {L"/ wiki", false, 0, L"", false, GM_CHAT_COMMAND_NONE, L""},
    };
    for (const auto& c : cases) {
        const GmChatCommand command = Parse(c.message, c.gm, c.tab, c.name, c.selected);
        EXPECT_EQ(command.kind, c.kind) << std::wstring(c.message).size() << " " << (int)c.gm;
        if (command.kind != GM_CHAT_COMMAND_NONE) {
            EXPECT_EQ(command.argument, c.argument);
        }
    }
    // A word longer than the line is cut, not overrun.
    const std::wstring longWord = L"/" + std::wstring(400, L'h');
    EXPECT_EQ(Parse(longWord.c_str(), true).kind, GM_CHAT_COMMAND_NONE);
}

// Every word for help, in every language and either case.
TEST(GmChatCommands, HelpWords) {
    const wchar_t* words[] = {L"/help", L"/HELP", L"/aide", L"/hilfe", L"/aiuto", L"/ayuda", L"/pomoc",
                              L"/\xB3C4\xC6C0", L"/\xB3C4\xC6C0\xB9D0", L"/\x5E2E\x52A9", L"/\x5E6B\x52A9",
                              L"/\x30D8\x30EB\x30D7", L"/help me"};
    for (const wchar_t* word : words)
        EXPECT_EQ(Parse(word, false).kind, GM_CHAT_COMMAND_HELP) << std::wstring(word).size();
    EXPECT_EQ(Parse(L"/\xB3C4", false).kind, GM_CHAT_COMMAND_NONE);
    EXPECT_EQ(Parse(L"/helps", false).kind, GM_CHAT_COMMAND_NONE);
}

TEST(GmChatTabs, ChoiceAndRules) {
    // Losing the guild on tab 1 or 2 moves to the first enabled tab.
    EXPECT_EQ(GmChatChooseTab(1, false, false), 0u);
    EXPECT_EQ(GmChatChooseTab(2, false, false), 0u);
    EXPECT_EQ(GmChatChooseTab(2, false, true), 2u);
    // Observing without a guild: 0, 1, 2 and 4 are off; 3 is the first.
    EXPECT_EQ(GmChatChooseTab(4, true, false), 3u);
    EXPECT_EQ(GmChatChooseTab(5, true, false), 5u);
    EXPECT_EQ(GmChatChooseTab(CHAT_TABS, false, true), 0u);

    const uint32_t keys[CHAT_TABS] = {49, 53, 50, 51, 52, 3};
    const wchar_t designators[] = L"!%@#$\"";
    const uint32_t types[CHAT_TABS] = {3, 0, 9, 11, 12, 14};
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab) {
        EXPECT_EQ(GmChatTabHotKey(tab), keys[tab]);
        EXPECT_EQ(GmChatTabFromHotKey(keys[tab]), tab);
        EXPECT_EQ(GmChatTabDesignator(tab), designators[tab]);
        EXPECT_EQ(GmChatTabCommType(tab), types[tab]);
    }
    EXPECT_EQ(GmChatTabFromHotKey(54), CHAT_TABS);
    EXPECT_EQ(GmChatTabLabel(3, false), 725u);
    EXPECT_EQ(GmChatTabLabel(3, true), 724u);
    EXPECT_EQ(GmChatTabLabel(1, true), 16194u);
    EXPECT_ASSERTS(GmChatTabCommType(CHAT_TABS), "tab < CHAT_TABS");
}

TEST(GmChatColors, ByCommType) {
    EXPECT_EQ(GmChatGetMessageColor(0), 0xFFE0E0E0u);
    EXPECT_EQ(GmChatGetNameColor(0), 0xFFFFC060u);
    // "= message colour" rows.
    for (uint32_t type : {2u, 6u, 10u, 13u})
        EXPECT_EQ(GmChatGetNameColor(type), GmChatGetMessageColor(type)) << type;
    EXPECT_EQ(GmChatGetNameColor(2), 0xFFC0D0FFu);
    EXPECT_EQ(GmChatGetMessageColor(12), 0xFFFFC4C0u);
    EXPECT_EQ(GmChatGetNameColor(12), 0xFFFFC0C4u);
    EXPECT_EQ(GmChatGetMessageColor(15), 0xFFCCCCCCu);
    EXPECT_EQ(GmChatGetNameColor(0xFFFFFFFF), 0xFFCCCCCCu);
    const float spacing[11] = {2, 6, 2, 2, 2, 2, 6, 6, 6, 2, 2};
    for (unsigned language = 0; language < 11; ++language)
        EXPECT_EQ(GmChatGetLineSpacing(language), spacing[language]) << language;
}

// The timestamp toggle pairs the log's lines, in display order, with the
// newest entries of the store; the store and the log may both have wrapped.
TEST(GmChatLog, StoreIndexOfDisplayedLines) {
    const struct {
        uint32_t place, items, store;
        int64_t index;
    } cases[] = {
        {0, 3, 3, 0},     {2, 3, 3, 2},
        // 600 lines: the store holds its last 512 (oldest first), the log 512.
        {0, 512, 512, 0}, {511, 512, 512, 511},
        // The log was made after some lines: it shows the newest ones.
        {0, 2, 10, 8},    {1, 2, 10, 9},
        // A line the store no longer has (comm type 7 is never stored).
        {0, 5, 3, -1},    {2, 5, 3, 0},
        {5, 5, 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmChatLogStoreIndex(c.place, c.items, c.store), c.index)
            << c.place << " " << c.items << " " << c.store;
}

}  // namespace
