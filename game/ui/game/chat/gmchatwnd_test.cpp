// The chat window on the frame system with the graphics and text fakes and
// a recording world: sending, the client's commands, tabs and states.
#include "game/ui/game/chat/gmchatwnd.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlogwnd.h"

namespace {

struct ChatWndFake {
    std::map<uint32_t, uint32_t> values;
    std::map<uint32_t, uint32_t> flags;
    bool observing = false;
    bool gameMaster = false;
    bool charsetFree = true;
    unsigned territory = 0;
    uint32_t selected = 0;
    std::vector<std::wstring> sent;
    std::vector<uint32_t> targets;
    std::vector<std::wstring> history;
    std::vector<std::string> notices;  // "type:textId"
    int dumps = 0;
    std::map<bool, std::pair<std::wstring, bool>> saved;  // by name line
    std::wstring lastWhisper;
};
ChatWndFake s_chatWnd;
std::vector<std::string> s_chatWndPosts;  // "msg:detail"
std::wstring s_chatWndText;

const GmChatWorld s_chatWndFakeWorld = {
    [](uint32_t pref) { return s_chatWnd.values.count(pref) ? s_chatWnd.values[pref] : 0u; },
    [](uint32_t pref, uint32_t value) { s_chatWnd.values[pref] = value; },
    [](uint32_t pref) { return s_chatWnd.flags.count(pref) ? s_chatWnd.flags[pref] : 0u; },
    [](uint32_t pref, uint32_t value) { s_chatWnd.flags[pref] = value; },
    [] { return s_chatWnd.observing; },
    [] { return s_chatWnd.gameMaster; },
    [] { return false; },
    [] { return s_chatWnd.charsetFree; },
    [] { return s_chatWnd.territory; },
    [] { return s_chatWnd.selected; },
    [] { return s_chatWnd.selected; },
    [](const wchar_t* text, uint32_t target) {
        s_chatWnd.sent.push_back(text);
        s_chatWnd.targets.push_back(target);
    },
    [](uint32_t type, uint32_t textId) { s_chatWnd.notices.push_back(std::to_string(type) + ":" + std::to_string(textId)); },
    [] { ++s_chatWnd.dumps; },
    [](const wchar_t* words, char* address, unsigned chars) {
        std::string url = "https://wiki/";
        for (const wchar_t* w = words; *w; ++w)
            url += *w == L' ' ? '+' : (char)*w;
        if (!*words)
            url = "https://wiki/home";
        snprintf(address, chars, "%s", url.c_str());
        return true;
    },
    [](const wchar_t* text) { s_chatWnd.history.push_back(text); },
    []() -> const wchar_t* { return nullptr; },
    []() -> const wchar_t* { return nullptr; },
    [] {},
    [](uint32_t textId) {
        s_chatWndText = ctltest::Coded(L"t" + std::to_wstring(textId));
        return static_cast<const CodedString*>(s_chatWndText.c_str());
    },
    [](bool name, const wchar_t* text, bool hadFocus) { s_chatWnd.saved[name] = {text, hadFocus}; },
    [](bool name, std::wstring* text, bool* hadFocus) {
        const auto found = s_chatWnd.saved.find(name);
        if (found == s_chatWnd.saved.end())
            return false;
        *text = found->second.first;
        *hadFocus = found->second.second;
        return true;
    },
    []() -> const wchar_t* { return s_chatWnd.lastWhisper.empty() ? nullptr : s_chatWnd.lastWhisper.c_str(); },
    [](std::vector<wchar_t>* set) {
        const wchar_t names[] = L"Abc\0Abe\0";
        set->assign(names, names + 8);
    },
};

int ChatWndTestHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAT_UI_OPEN_URL:
        s_chatWndPosts.push_back("url:" + std::string(static_cast<const char*>(param)));
        return 1;
    case CHAT_UI_HELP:
        s_chatWndPosts.push_back("help:");
        return 1;
    case CHAT_UI_EXAMINE:
        s_chatWndPosts.push_back("examine:");
        return 1;
    case CHAT_UI_REPORT: {
        const auto* report = static_cast<const GmChatReport*>(param);
        s_chatWndPosts.push_back("report:" + std::string(report->name, report->name + wcslen(report->name)));
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}

class ChatWndTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_chatWnd = ChatWndFake{};
        s_chatWnd.values[CHAT_PREF_VALUE_STATE] = CHAT_STATE_OPEN;
        s_chatWndPosts.clear();
        host = FrameCreate(parent, 0, 8, ChatWndTestHostProc, nullptr, nullptr);
        for (uint32_t msg : {CHAT_UI_OPEN_URL, CHAT_UI_HELP, CHAT_UI_EXAMINE, CHAT_UI_REPORT})
            FrameRegisterBroadcast(host, msg);
    }
    void Open() {
        chat = FrameCreate(parent, 0, 7, ChatProc, nullptr, nullptr);
        FrameSetRect(chat, {0, 400}, {500, 300});
        Paint();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(chat, code); }
    int32_t Tab() const {
        int32_t tab = -1;
        FrameSendMessage(Child(CHAT_CHILD_TABS), CTL_PAGE_MSG_GET_SELECTED, nullptr, &tab);
        return tab;
    }
    bool Closed() const {
        uint32_t closed = 0;
        FrameSendMessage(chat, CHAT_MSG_IS_CLOSED, nullptr, &closed);
        return closed != 0;
    }
    static std::wstring LineText(uint32_t edit) {
        wchar_t text[256] = {};
        FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, reinterpret_cast<void*>(uintptr_t{256}), text);
        return text;
    }
    // Types a line into the message line (as set text) and presses Enter.
    void Say(const std::wstring& text) {
        FrameSetFocus(Child(CHAT_CHILD_MESSAGE));
        FrameSendMessage(Child(CHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text.c_str()), nullptr);
        Key(CTL_KEY_ENTER);
    }
    // A character typed while its key is held, as the routing wants it.
    void Type(uint32_t keyCode, wchar_t c, uint32_t modifiers) {
        KeyEvent(EVENT_KEY_DOWN, keyCode, modifiers);
        const EventKey key = {(uint32_t)c, 0, modifiers};
        EventHdr hdr = {0, EVENT_CHAR, sizeof(key), &consumed, nullptr};
        IFrameKeyOnEvent(&hdr, &key);
        KeyEvent(EVENT_KEY_UP, keyCode, modifiers);
    }

    uint32_t host = 0;
    uint32_t chat = 0;
};

// What goes out for a typed line on a tab: the designator, on the whisper
// tab the name and a comma; a line that starts with a designator goes as
// typed; a designator with white space only sends nothing and stays out of
// the history.
TEST_F(ChatWndTest, TypedLinesGoOutComposed) {
    Open();
    const struct {
        uint32_t tab;
        const wchar_t* name;
        const wchar_t* typed;
        const wchar_t* sent;  // null: nothing
    } cases[] = {
        {0, L"", L"hello", L"!hello"},
        {0, L"", L"#x", L"#x"},
        {3, L"", L"hi all", L"#hi all"},
        {5, L"Abc", L"hi", L"\"Abc,hi"},
        {0, L"", L"! \t ", nullptr},
        {0, L"", L"", nullptr},
    };
    for (const auto& c : cases) {
        s_chatWnd.sent.clear();
        s_chatWnd.history.clear();
        if (c.tab == CHAT_TAB_WHISPER) {
            FrameSendMessage(chat, CHAT_MSG_WHISPER, const_cast<wchar_t*>(c.name), nullptr);
        } else {
            FrameSendMessage(Child(CHAT_CHILD_TABS), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)c.tab), nullptr);
            FrameNotifyParent(Child(CHAT_CHILD_TABS), CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>((uintptr_t)c.tab),
                              nullptr);
        }
        ASSERT_EQ(Tab(), (int32_t)c.tab);
        Say(c.typed);
        if (c.sent) {
            EXPECT_EQ(s_chatWnd.sent, std::vector<std::wstring>{c.sent}) << c.typed;
            EXPECT_EQ(s_chatWnd.history, std::vector<std::wstring>{c.typed}) << c.typed;
        } else {
            EXPECT_TRUE(s_chatWnd.sent.empty()) << c.typed;
            EXPECT_TRUE(s_chatWnd.history.empty()) << c.typed;
        }
        EXPECT_EQ(LineText(Child(CHAT_CHILD_MESSAGE)), L"") << "the line is cleared";
    }
    EXPECT_EQ(s_chatWnd.values[CHAT_PREF_VALUE_TAB], 0u) << "the tab is stored as it changes";
}

// The client's commands: the game master's only for a game master (else
// sent as typed), the wiki with and without words, report only on the
// whisper tab with a name, help.
TEST_F(ChatWndTest, CommandsAreRunOrSent) {
    Open();
    const struct {
        bool gameMaster;
        const wchar_t* typed;
        const char* post;       // null: none
        const wchar_t* sent;    // null: nothing
    } cases[] = {
        {false, L"/.chatDump", nullptr, L"/.chatDump"},
        {true, L"/.chatDump", nullptr, nullptr},
        {false, L"/wiki fire storm", "url:https://wiki/fire+storm", nullptr},
        {false, L"/wiki", "url:https://wiki/home", nullptr},
        {false, L"/report", nullptr, L"/report"},
        {false, L"/help", "help:", nullptr},
        {false, L"/aiuto", "help:", nullptr},
        {false, L"/\xB3C4\xC6C0\xB9D0", "help:", nullptr},
    };
    for (const auto& c : cases) {
        s_chatWnd.gameMaster = c.gameMaster;
        s_chatWnd.sent.clear();
        s_chatWndPosts.clear();
        Say(c.typed);
        EXPECT_EQ(s_chatWndPosts, c.post ? std::vector<std::string>{c.post} : std::vector<std::string>{}) << c.typed;
        EXPECT_EQ(s_chatWnd.sent, c.sent ? std::vector<std::wstring>{c.sent} : std::vector<std::wstring>{}) << c.typed;
    }
    EXPECT_EQ(s_chatWnd.dumps, 1);
    // On the whisper tab with a name the report goes out as a broadcast.
    FrameSendMessage(chat, CHAT_MSG_WHISPER, const_cast<wchar_t*>(L"Abc Def (Guild)"), nullptr);
    EXPECT_EQ(LineText(Child(CHAT_CHILD_NAME)), L"Abc Def");
    s_chatWndPosts.clear();
    Say(L"/report");
    EXPECT_EQ(s_chatWndPosts, std::vector<std::string>{"report:Abc Def"});
}

// Losing the guild on a guild tab moves to the first enabled tab; a stored
// whisper tab without a name reopens on tab 0; the state comes back from
// its preference.
TEST_F(ChatWndTest, TabsFollowTheGuildAndThePreferences) {
    s_chatWnd.values[CHAT_PREF_VALUE_STATE] = CHAT_STATE_OPEN;
    s_chatWnd.values[CHAT_PREF_VALUE_TAB] = CHAT_TAB_WHISPER;
    Open();
    EXPECT_EQ(Tab(), 0);
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(FrameIsShown(Child(CHAT_CHILD_FILTERS)));

    FrameSendMessage(Child(CHAT_CHILD_TABS), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    FrameNotifyParent(Child(CHAT_CHILD_TABS), CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    ASSERT_EQ(Tab(), 1);
    FrameBroadcastMessage(CHAT_UI_GUILD_CLEARED, nullptr, nullptr);
    EXPECT_EQ(Tab(), 0);
    EXPECT_EQ(s_chatWnd.values[CHAT_PREF_VALUE_TAB], 0u);
    FrameBroadcastMessage(CHAT_UI_GUILD_SET, nullptr, nullptr);
    EXPECT_EQ(Tab(), 0);

    FrameSendMessage(chat, CHAT_MSG_CLOSE, nullptr, nullptr);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(s_chatWnd.values[CHAT_PREF_VALUE_STATE], (uint32_t)CHAT_STATE_CLOSED);
    EXPECT_FALSE(FrameIsShown(Child(CHAT_CHILD_MESSAGE)));
}

// Shift+1 in an empty line switches to tab 0 and types nothing; in a line
// with text it types as usual.
TEST_F(ChatWndTest, DesignatorInAnEmptyLineSwitchesTheTab) {
    s_chatWnd.values[CHAT_PREF_VALUE_STATE] = CHAT_STATE_OPEN;
    s_chatWnd.values[CHAT_PREF_VALUE_TAB] = 3;
    Open();
    ASSERT_EQ(Tab(), 3);
    const uint32_t message = Child(CHAT_CHILD_MESSAGE);
    FrameSetFocus(message);
    Type(GmChatTabHotKey(0), L'!', CTL_MOD_SHIFT);
    EXPECT_EQ(Tab(), 0);
    EXPECT_EQ(LineText(message), L"");

    FrameSendMessage(message, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(L"a"), nullptr);
    FrameSetFocus(message);
    Type(GmChatTabHotKey(3), L'#', CTL_MOD_SHIFT);
    EXPECT_EQ(Tab(), 0);
    EXPECT_EQ(LineText(message), L"a#");
}

// Text inserted past 120 characters is refused with message 63457 on
// channel 7; shorter text is appended and opens a closed window.
TEST_F(ChatWndTest, InsertionPastTheLimitIsRefused) {
    s_chatWnd.values[CHAT_PREF_VALUE_STATE] = CHAT_STATE_CLOSED;
    Open();
    ASSERT_TRUE(Closed());
    const std::wstring hundred(100, L'a');
    FrameBroadcastMessage(CHAT_UI_INSERT, const_cast<wchar_t*>(hundred.c_str()), nullptr);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(LineText(Child(CHAT_CHILD_MESSAGE)), hundred);
    const std::wstring twenty(20, L'b');
    FrameBroadcastMessage(CHAT_UI_INSERT, const_cast<wchar_t*>(twenty.c_str()), nullptr);
    EXPECT_EQ(LineText(Child(CHAT_CHILD_MESSAGE)).size(), 120u) << "exactly 120 fits";
    EXPECT_TRUE(s_chatWnd.notices.empty());
    FrameBroadcastMessage(CHAT_UI_INSERT, const_cast<wchar_t*>(L"c"), nullptr);
    EXPECT_EQ(s_chatWnd.notices, std::vector<std::string>{"7:63457"});
    EXPECT_EQ(LineText(Child(CHAT_CHILD_MESSAGE)).size(), 120u);
}

// The lines' unsent texts outlive the window (a map change makes a new
// one): the new window puts them back, with the focus where it was; an
// empty name line takes the most recent whisper name.
TEST_F(ChatWndTest, UnsentLinesComeBackInTheNextWindow) {
    Open();
    FrameSendMessage(chat, CHAT_MSG_WHISPER, const_cast<wchar_t*>(L"Abc"), nullptr);
    FrameSendMessage(Child(CHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(L"half typed"), nullptr);
    FrameSetFocus(Child(CHAT_CHILD_MESSAGE));
    FrameDestroy(chat);
    EXPECT_EQ(s_chatWnd.saved[false], std::make_pair(std::wstring(L"half typed"), true));
    EXPECT_EQ(s_chatWnd.saved[true], std::make_pair(std::wstring(L"Abc"), false));

    Open();
    EXPECT_EQ(LineText(Child(CHAT_CHILD_MESSAGE)), L"half typed");
    EXPECT_EQ(LineText(Child(CHAT_CHILD_NAME)), L"Abc");
    EXPECT_EQ(FrameGetFocus(), Child(CHAT_CHILD_MESSAGE));
    FrameDestroy(chat);

    s_chatWnd.saved.clear();
    s_chatWnd.lastWhisper = L"Zed";
    Open();
    EXPECT_EQ(LineText(Child(CHAT_CHILD_MESSAGE)), L"");
    EXPECT_EQ(LineText(Child(CHAT_CHILD_NAME)), L"Zed");
}

// A refused character: Enter is ignored, the tip names the reason, the
// character is marked and the line turns white; mended, it goes out.
TEST_F(ChatWndTest, RefusedCharactersBlockSending) {
    s_chatWnd.territory = 1;
    s_chatWnd.charsetFree = false;
    Open();
    ASSERT_EQ(Tab(), 0);
    const uint32_t message = Child(CHAT_CHILD_MESSAGE);
    auto colour = [&] {
        uint32_t argb = 0;
        FrameNotifyParent(message, CHAT_EDIT_NOTIFY_COLOR, nullptr, &argb);
        return argb;
    };
    FrameSetFocus(message);
    for (wchar_t c : {L'a', L'\x0416'})
        Type(CTL_KEY_A + 25, c, 0);
    Key(CTL_KEY_ENTER);
    EXPECT_TRUE(s_chatWnd.sent.empty());
    EXPECT_EQ(LineText(message), L"a\x0416") << "the line is kept";
    EXPECT_TRUE(FrameGetChild(message, CHAT_EDIT_CHILD_TIP)) << "tip 714";
    EXPECT_EQ(colour(), 0xFFFFFFFFu);
    Paint();
    EXPECT_GT(Layer(message, 4).Count(), 0u) << "the refused character is marked";

    // Channels without the map's rule (the whisper tab) take it.
    FrameSendMessage(chat, CHAT_MSG_WHISPER, const_cast<wchar_t*>(L"Abc"), nullptr);
    Say(L"a\x0416");
    EXPECT_EQ(s_chatWnd.sent, std::vector<std::wstring>{L"\"Abc,a\x0416"});
    EXPECT_FALSE(FrameGetChild(message, CHAT_EDIT_CHILD_TIP));
    EXPECT_EQ(colour(), GmChatTabLineColor(CHAT_TAB_WHISPER));
}

// A sender's name clicked in the log starts a whisper to it on tab 5,
// the name cut before its tag; without a guild tab 5 still works.
TEST_F(ChatWndTest, SenderClickInTheLogWhispers) {
    s_chatWnd.values[CHAT_PREF_VALUE_STATE] = CHAT_STATE_CLOSED;
    Open();
    FrameBroadcastMessage(CHAT_UI_GUILD_CLEARED, nullptr, nullptr);
    FrameNotifyParent(Child(CHAT_CHILD_LOG), CHAT_LOG_NOTIFY_WHISPER, const_cast<wchar_t*>(L"  Abc Def [Team]"), nullptr);
    EXPECT_EQ(Tab(), (int32_t)CHAT_TAB_WHISPER);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(LineText(Child(CHAT_CHILD_NAME)), L"Abc Def");
    EXPECT_TRUE(FrameIsShown(Child(CHAT_CHILD_NAME)));
    EXPECT_EQ(FrameGetFocus(), Child(CHAT_CHILD_MESSAGE));
    // Escape on the message line closes a window opened for one message.
    Key(CTL_KEY_ESCAPE);
    EXPECT_TRUE(Closed());
}

// The action key is any key the key map binds to the action, held; an
// observer never holds it.
std::vector<uint32_t> s_chatWndHeld;
bool ChatWndTestKeyDown(uint32_t osKey) {
    return std::find(s_chatWndHeld.begin(), s_chatWndHeld.end(), osKey) != s_chatWndHeld.end();
}

TEST_F(ChatWndTest, ActionKeyFollowsTheKeyMap) {
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    const std::vector<uint32_t> original(table, table + FRAME_KEY_REMAP_COUNT);
    table[40] = CHAT_KEY_ACTION_REPORT;
    table[41] = CHAT_KEY_ACTION_REPORT;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    const struct {
        std::vector<uint32_t> held;
        bool observing;
        bool down;
    } cases[] = {
        {{}, false, false},
        {{41}, false, true},
        {{40, 7}, false, true},
        {{41}, true, false},
        {{42}, false, false},  // a key of another action
    };
    for (const auto& c : cases) {
        s_chatWndHeld = c.held;
        s_chatWnd.observing = c.observing;
        EXPECT_EQ(GmChatIsActionKeyDownIn(ChatWndTestKeyDown), c.down) << c.held.size() << c.observing;
    }
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, original.data());
}

}  // namespace

// The window's world in this program is the recording fake.
const GmChatWorld& GmChatGameWorld() {
    return s_chatWndFakeWorld;
}
