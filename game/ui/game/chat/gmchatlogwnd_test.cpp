// The chat log window on the frame system with the graphics and text fakes
// and a recording world: its lines, their reuse, filters, fading, links and
// the sender's name.
#include "game/ui/game/chat/gmchatlogwnd.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/comm/comm.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatctl.h"
#include "game/ui/game/chat/gmchatlog.h"

namespace {

struct ChatLogFakeEntry {
    std::wstring coded;
    uint32_t commType;
    uint64_t time;
};

struct ChatLogFake {
    std::vector<ChatLogFakeEntry> store;  // the last 512, oldest first
    uint32_t filtered = 0;               // bit per comm type
    std::vector<uint32_t> selected;
    std::vector<bool> live;
    uint64_t now = 1000;
    unsigned language = 0;
    bool observing = false;
    std::vector<std::string> filterCalls;
};
ChatLogFake s_fake;
std::vector<std::wstring> s_builds;  // "type:code:name" of the link broadcasts
std::vector<std::wstring> s_whispers;

const CodedString* FakeStoreNext(uint32_t* position, uint32_t* type, uint64_t* time) {
    if (*position >= s_fake.store.size()) {
        *type = COMM_TYPES;
        *time = 0;
        return nullptr;
    }
    const ChatLogFakeEntry& entry = s_fake.store[(*position)++];
    *type = entry.commType;
    *time = entry.time;
    return entry.coded.c_str();
}

// "curse" suppresses the whole text; "darn" is dashed.
void FakeFilter(std::wstring* text) {
    if (text->find(L"curse") != std::wstring::npos) {
        text->clear();
        return;
    }
    const size_t at = text->find(L"darn");
    if (at != std::wstring::npos)
        text->replace(at, 4, L"----");
}

int FakeTemplateType(const wchar_t* code) {
    const std::wstring c = code;
    return c == L"SKL" ? 0 : c == L"EQP" ? 1 : -1;
}

uint32_t FakeAgentOf(const wchar_t* name) {
    return std::wstring(name).rfind(L"Abc", 0) == 0 ? 77 : 0;
}

std::wstring s_recordText;
const CodedString* FakeRecordText(const wchar_t* sender, const CodedString* message) {
    s_recordText = ctltest::Coded(L"<a=1>" + std::wstring(sender) + L"</a>: <quote>" + vhtest::FakeTextLiteral(message));
    return s_recordText.c_str();
}

std::wstring s_disclaimer;
const GmChatLogWorld s_chatLogFakeWorld = {
    FakeStoreNext,
    [](uint32_t type) { return ((s_fake.filtered >> type) & 1) != 0; },
    FakeFilter,
    FakeTemplateType,
    FakeAgentOf,
    [](uint32_t agent) { s_fake.selected.push_back(agent); },
    [](const CodedString* coded, uint32_t, uint64_t) { return coded; },
    [](const void* r) { auto* l = static_cast<const CommAgentChatLine*>(r); return FakeRecordText(l->name, l->text); },
    [](const void* r) { auto* l = static_cast<const CommNamedChatLine*>(r); return FakeRecordText(l->sender, l->text); },
    [](const void* r) { auto* l = static_cast<const CommPlayerChatLine*>(r); return FakeRecordText(L"Player", l->text); },
    [](uint32_t type) {
        s_disclaimer = ctltest::Coded(type ? L"Equipment" : L"Skills");
        return static_cast<const CodedString*>(s_disclaimer.c_str());
    },
    [] { return s_fake.now; },
    [] { return s_fake.language; },
    [](bool live) { s_fake.live.push_back(live); },
    [](uint32_t type, bool filtered) {
        s_fake.filterCalls.push_back(std::to_string(type) + (filtered ? "+" : "-"));
        s_fake.filtered = filtered ? s_fake.filtered | (1u << type) : s_fake.filtered & ~(1u << type);
    },
    [](uint32_t textId) {
        s_disclaimer = ctltest::Coded(L"t" + std::to_wstring(textId));
        return static_cast<const CodedString*>(s_disclaimer.c_str());
    },
    [] { return s_fake.observing; },
};

int ChatLogTestParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == CHAT_LOG_NOTIFY_WHISPER)
            s_whispers.push_back(static_cast<const wchar_t*>(notify->param));
        return 1;
    }
    if (hdr->msgId == CHAT_UI_BUILD_LINK) {
        const auto* link = static_cast<const GmChatBuildLink*>(param);
        s_builds.push_back(std::to_wstring(link->reserved) + L":" + std::to_wstring(link->templateType) + L":" +
                           *link->code + L":" + link->name);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class ChatLogWndTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_fake = ChatLogFake{};
        s_builds.clear();
        s_whispers.clear();
        window = FrameCreate(parent, 0, 9, ChatLogTestParentProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, {400, 200});
        FrameRegisterBroadcast(window, CHAT_UI_BUILD_LINK);
    }
    void Open() {
        log = FrameCreate(window, 0, 1, ChatLogProc, nullptr, nullptr);
        FrameSetRect(log, {0, 0}, {400, 200});
        Paint();
    }
    // A line as the comm client posts it, kept in the store as the chat log does.
    void Say(uint32_t commType, const std::wstring& text) {
        const std::wstring coded = ctltest::Coded(text);
        if (commType != COMM_CHANNEL_NEVER_LOGGED) {
            s_fake.store.push_back({coded, commType, s_fake.now});
            if (s_fake.store.size() > CHAT_LOG_SIZE)
                s_fake.store.erase(s_fake.store.begin());
        }
        CommChatLine line = {commType, coded.c_str()};
        FrameBroadcastMessage(COMM_MSG_LINE, &line, nullptr);
    }
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(log, CHAT_LOG_CHILD_VIEW)); }
    std::vector<uint32_t> Items() const {
        TArray<uint32_t> items;
        CtlFrameListGetItems(Page(), &items, true);
        return std::vector<uint32_t>(items.Ptr(), items.Ptr() + items.Count());
    }
    static uint32_t TextOf(uint32_t item) { return FrameGetChild(item, CHAT_LINE_CHILD_TEXT); }
    static std::wstring Shown(uint32_t item) {
        TArray<wchar_t> text;
        CtlTextMlGetInputText(TextOf(item), &text);
        return text.Count() ? text.Ptr() : L"";
    }
    bool IsShown(uint32_t item) const { return CtlFrameListIsItemShown(Page(), FrameGetCode(item)) != 0; }
    static void Seconds(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.1f) {
            IFrameRunTimers(0.1f);
            IFrameContentUpdate(0.1f);
        }
    }
    static void ClickAnchor(uint32_t item, uint32_t anchor, void* out) {
        FrameNotifyParent(TextOf(item), CTLTEXTML_NOTIFY_ANCHOR_CLICKED, reinterpret_cast<void*>((uintptr_t)anchor), out);
    }

    uint32_t window = 0;
    uint32_t log = 0;
};

// Player text after "<quote>" is written as a counted run: typed markup
// stays literal; the line takes its comm type's colours.
TEST_F(ChatLogWndTest, PlayerTextIsQuotedAndColoured) {
    Open();
    Say(0, L"<a=1>Abc</a>: <quote><b>hi</b> [x");
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Shown(items[0]), L"<a=1>Abc</a>: <quote=12><b>hi</b> [x");
    EXPECT_TRUE(IsShown(items[0]));
    EXPECT_EQ(FrameGetUserData(items[0]), 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(items[0]), 1.0f);
}

// Comm type 7 is never added, whichever message brings it; the record
// messages of the other types add a line each.
TEST_F(ChatLogWndTest, CommTypeSevenIsNeverAdded) {
    Open();
    const std::wstring coded = ctltest::Coded(L"hi");
    for (uint32_t type : {7u, 3u}) {
        CommChatLine plain = {type, coded.c_str()};
        CommAgentChatLine agent = {type, coded.c_str(), L"Npc", 5, 0};
        CommNamedChatLine named = {type, coded.c_str(), L"Abc", L""};
        CommPlayerChatLine player = {type, coded.c_str(), 4};
        FrameBroadcastMessage(COMM_MSG_LINE, &plain, nullptr);
        FrameBroadcastMessage(CHAT_LOG_UI_AGENT_LINE, &agent, nullptr);
        FrameBroadcastMessage(CHAT_LOG_UI_NAMED_LINE, &named, nullptr);
        FrameBroadcastMessage(CHAT_LOG_UI_PLAYER_LINE, &player, nullptr);
    }
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 4u);
    for (uint32_t item : items)
        EXPECT_EQ(FrameGetUserData(item), 3u);
    EXPECT_EQ(Shown(items[1]), L"<a=1>Npc</a>: <quote=2>hi");
    // A record without text is dropped with a log line.
    CommChatLine empty = {3, nullptr};
    FrameBroadcastMessage(COMM_MSG_LINE, &empty, nullptr);
    EXPECT_EQ(Items().size(), 4u);
}

// The 513th line reuses the oldest item, which moves to the end.
TEST_F(ChatLogWndTest, LineAfterTheLastItemReusesTheOldest) {
    Open();
    for (uint32_t n = 0; n < CHAT_LOG_SIZE; ++n)
        Say(0, L"<quote>line " + std::to_wstring(n));
    const std::vector<uint32_t> before = Items();
    ASSERT_EQ(before.size(), CHAT_LOG_SIZE);
    Say(0, L"<quote>newest");
    const std::vector<uint32_t> after = Items();
    ASSERT_EQ(after.size(), CHAT_LOG_SIZE);
    EXPECT_EQ(after.back(), before.front()) << "the oldest item is reused";
    EXPECT_EQ(FrameGetCode(after.back()), 0u);
    EXPECT_EQ(after.front(), before[1]);
    EXPECT_EQ(Shown(after.back()), L"<quote=6>newest");
    EXPECT_EQ(Shown(after.front()), L"<quote=6>line 1");
}

// With the filter bar open and the view scrolled up, a reused item moves
// the scroll position up by its height: the lines in view stay put.
TEST_F(ChatLogWndTest, ScrolledUpViewKeepsItsLinesAtTheWrap) {
    Open();
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    for (uint32_t n = 0; n < CHAT_LOG_SIZE; ++n)
        Say(0, L"<quote>line " + std::to_wstring(n));
    Paint();
    const uint32_t view = FrameGetChild(log, CHAT_LOG_CHILD_VIEW);
    CtlViewSetScrollPosV(view, 400);
    Paint();
    CtlViewScrollData data = {};
    CtlViewGetScrollDataV(view, &data);
    ASSERT_EQ(data.pos, 400);
    FrameRect oldest = {};
    CtlFrameListGetItemRect(Page(), FrameGetCode(Items().front()), &oldest);
    const int32_t height = (int32_t)(oldest.y1 - oldest.y0 + 0.5f);
    ASSERT_GT(height, 0);
    Say(0, L"<quote>newest");
    Paint();
    CtlViewGetScrollDataV(view, &data);
    EXPECT_EQ(data.pos, 400 - height);

    // With the bar hidden the view follows the newest line.
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, nullptr, nullptr);
    Say(0, L"<quote>after");
    Paint();
    CtlViewGetScrollDataV(view, &data);
    EXPECT_GE(data.pos, data.rangeMax - (int32_t)data.pageSize);
}

// Filtered comm types stay hidden, with the filter bar too; once the filter
// is lifted they come back at full opacity.
TEST_F(ChatLogWndTest, FilteredTypesHideAndComeBackOpaque) {
    Open();
    s_fake.filtered = 1u << 3;
    Say(3, L"<quote>guild");
    Say(0, L"<quote>all");
    std::vector<uint32_t> items = Items();
    EXPECT_FALSE(IsShown(items[0]));
    EXPECT_TRUE(IsShown(items[1]));
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_FALSE(IsShown(items[0]));
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, nullptr, nullptr);
    Seconds(21.5f);  // faded out
    s_fake.filtered = 0;
    FrameBroadcastMessage(CHAT_LOG_UI_FLAG_CHANGED, reinterpret_cast<void*>(uintptr_t{5}), nullptr);
    Seconds(0.1f);
    for (uint32_t item : items) {
        EXPECT_TRUE(IsShown(item));
        EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1.0f);
    }
}

// A text the chat filter takes away leaves an empty, hidden line; a
// censored word stays dashed.
TEST_F(ChatLogWndTest, FilteredAwayTextLeavesAnEmptyHiddenLine) {
    Open();
    Say(0, L"<quote>you curse");
    Say(0, L"<quote>oh darn");
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 2u);
    uint32_t notEmpty = 1;
    FrameSendMessage(items[0], CHAT_LINE_MSG_NOT_EMPTY, nullptr, &notEmpty);
    EXPECT_EQ(notEmpty, 0u);
    EXPECT_FALSE(IsShown(items[0]));
    EXPECT_TRUE(IsShown(items[1]));
    EXPECT_EQ(Shown(items[1]), L"<quote=7>oh ----");
    // The filter bar does not bring it back.
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_FALSE(IsShown(items[0]));
}

// "[name;code]" builds become anchors 2, 3, ... with the decoded
// disclaimers around them; a click broadcasts {0, type, code, name}.
TEST_F(ChatLogWndTest, BuildLinksBroadcastTheirRecord) {
    Open();
    Say(0, L"<quote>try [Fire;SKL] and [Mail darn;EQP]!");
    const uint32_t item = Items().at(0);
    const std::wstring shown = Shown(item);
    EXPECT_NE(shown.find(L"<a=2 color=@Quest>[Skills</a>"), std::wstring::npos) << shown;
    EXPECT_NE(shown.find(L"<a=3 color=@Quest>[Equipment</a>"), std::wstring::npos) << shown;
    EXPECT_NE(shown.find(L"<quote=9>Mail ----"), std::wstring::npos) << "names pass the filter";
    ClickAnchor(item, 3, nullptr);
    ClickAnchor(item, 2, nullptr);
    ClickAnchor(item, 4, nullptr);  // no such link: nothing
    EXPECT_EQ(s_builds, (std::vector<std::wstring>{L"0:1:EQP:Mail ----", L"0:0:SKL:Fire"}));
}

// The sender's name: the plain click whispers (the chat window hears the
// name); the other kind of click selects the player's agent when it is valid.
TEST_F(ChatLogWndTest, SenderClickWhispersOrSelects) {
    Open();
    Say(0, L"<a=1>Abc Def</a>: <quote>hi");
    Say(0, L"<a=1>Nobody</a>: <quote>hi");
    Paint();
    const std::vector<uint32_t> items = Items();
    ClickAnchor(items[0], 1, nullptr);
    EXPECT_EQ(s_whispers, std::vector<std::wstring>{L"Abc Def"});
    uint32_t field = 0;
    ClickAnchor(items[0], 1, &field);
    ClickAnchor(items[1], 1, &field);  // no valid agent: nothing
    EXPECT_EQ(s_fake.selected, std::vector<uint32_t>{77});
    EXPECT_EQ(s_whispers.size(), 1u);
}

// A line stays opaque for 18.5 s, then fades out over 2.5 s; with the
// filter bar open it stays, and opening the bar brings faded lines back.
TEST_F(ChatLogWndTest, LinesFadeAfterTheirTime) {
    Open();
    Say(0, L"<quote>hi");
    const uint32_t item = Items().at(0);
    Seconds(18.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1.0f);
    uint32_t faded = 0;
    FrameSendMessage(item, CHAT_LINE_MSG_GET_FADED, nullptr, &faded);
    EXPECT_EQ(faded, 0u);
    Seconds(1.5f);
    FrameSendMessage(item, CHAT_LINE_MSG_GET_FADED, nullptr, &faded);
    EXPECT_EQ(faded, 1u);
    const float midway = FrameGetOpacity(item);
    EXPECT_GT(midway, 0.2f);
    EXPECT_LT(midway, 0.8f);
    Seconds(2.0f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(item), 0.0f);
    // Hidden with the bar closed once faded; the bar shows it at once.
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, nullptr, nullptr);
    EXPECT_FALSE(IsShown(item));
    FrameSendMessage(log, CHAT_LOG_MSG_FILTER_BAR, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    Seconds(0.1f);
    EXPECT_TRUE(IsShown(item));
    EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1.0f);

    // With the bar open a new line's time runs out without a fade.
    Say(0, L"<quote>second");
    const uint32_t second = Items().at(1);
    Seconds(21.5f);
    FrameSendMessage(second, CHAT_LINE_MSG_GET_FADED, nullptr, &faded);
    EXPECT_EQ(faded, 1u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(second), 1.0f);
}

// The timestamp flag sets every line again from the store: after 600
// lines (items and store both gone round) each item shows its own text.
TEST_F(ChatLogWndTest, TimestampToggleKeepsEachTextOnItsLine) {
    Open();
    for (uint32_t n = 0; n < 600; ++n)
        Say(n % 3 == 0 ? 3 : 0, L"<quote>line " + std::to_wstring(n));
    const std::vector<uint32_t> items = Items();
    std::vector<std::wstring> before;
    for (uint32_t item : items)
        before.push_back(Shown(item));
    FrameBroadcastMessage(CHAT_LOG_UI_FLAG_CHANGED, reinterpret_cast<void*>(uintptr_t{CHAT_PREF_TIMESTAMPS}), nullptr);
    for (size_t place = 0; place < items.size(); ++place) {
        EXPECT_EQ(Shown(items[place]), before[place]) << place;
        EXPECT_EQ(FrameGetUserData(items[place]), (88 + place) % 3 == 0 ? 3u : 0u) << place;
    }
    EXPECT_EQ(before.front(), L"<quote=7>line 88");
}

// The log restores the store's lines invisibly when it is made, sets the
// chat log live (held whispers come) while it exists and holds it again
// when it goes.
TEST_F(ChatLogWndTest, CreationRestoresTheStoreAndSetsTheLogLive) {
    s_fake.store = {{ctltest::Coded(L"<quote>held whisper"), COMM_CHANNEL_WHISPER, 5},
                    {ctltest::Coded(L"<quote>never"), COMM_CHANNEL_NEVER_LOGGED, 6}};
    Open();
    EXPECT_EQ(s_fake.live, std::vector<bool>{true});
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Shown(items[0]), L"<quote=12>held whisper");
    EXPECT_FLOAT_EQ(FrameGetOpacity(items[0]), 0.0f) << "restored lines start invisible";
    FrameDestroy(log);
    EXPECT_EQ(s_fake.live, (std::vector<bool>{true, false}));
}

// The filter bar: a button per channel, checked while the channel shows;
// checking and unchecking lift and set the channel's filter.
TEST_F(ChatLogWndTest, FilterButtonsFollowAndSetTheChannelFilters) {
    s_fake.filtered = 1u << 9;
    s_fake.observing = true;
    const uint32_t bar = FrameCreate(window, 0, 3, ChatFiltersProc, nullptr, nullptr);
    FrameSetRect(bar, {0, 0}, {600, 30});
    Paint();
    const uint32_t expectedTypes[CHAT_FILTERS] = {3, 9, 11, 12, 0, 6};
    for (uint32_t i = 0; i < CHAT_FILTERS; ++i) {
        const uint32_t button = FrameGetChild(bar, i);
        ASSERT_TRUE(button) << i;
        EXPECT_EQ(GmChatFilterCommType(i), expectedTypes[i]);
        EXPECT_EQ(CtlBtnIsChecked(button), i == 1 ? 0u : 1u) << i;
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(button, &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, 100.0f * (float)i) << i;
        EXPECT_FLOAT_EQ(size.width, 100.0f) << i;
    }
    EXPECT_EQ(GmChatFilterLabel(2, true), 719u);
    EXPECT_EQ(GmChatFilterLabel(2, false), 720u);
    EXPECT_EQ(GmChatFilterLabel(4, true), 27504u);

    Click(Centre(FrameGetChild(bar, 1)));  // shows guild chat again
    Click(Centre(FrameGetChild(bar, 5)));  // hides comm type 6
    EXPECT_EQ(s_fake.filterCalls, (std::vector<std::string>{"9-", "6+"}));
    EXPECT_EQ(s_fake.filtered, 1u << 6);
}

TEST(ChatTipPlaceTest, TipGoesTowardsTheScreenCentre) {
    const FrameSize screen = {1000, 800};
    const FrameSize tip = {100, 40};
    const struct {
        FrameRect line;
        FramePoint at;
    } cases[] = {
        {{10, 10, 210, 30}, {210, 30}},      // top left: right and below
        {{700, 10, 900, 30}, {600, 30}},     // top right: left and below
        {{10, 700, 210, 720}, {210, 660}},   // bottom left: right and above
        {{700, 700, 900, 720}, {600, 660}},  // bottom right: left and above
        {{400, 390, 600, 410}, {300, 350}},  // the centre itself counts as right and bottom
    };
    for (const auto& c : cases) {
        const FramePoint at = GmChatTipPlace(c.line, tip, screen);
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.line.x0 << "," << c.line.y0;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.line.x0 << "," << c.line.y0;
    }
}

int s_chatEditColor;
std::vector<uint32_t> s_chatEditKeys;
bool s_chatEditSwallow;
std::vector<uint32_t> s_chatEditNotices;

int ChatEditTestParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        s_chatEditNotices.push_back(notify->notifyId);
        if (notify->notifyId == CHAT_EDIT_NOTIFY_COLOR) {
            ++s_chatEditColor;
            *static_cast<uint32_t*>(notify->out) = 0xFF00FF60;
        } else if (notify->notifyId == CHAT_EDIT_NOTIFY_KEY) {
            s_chatEditKeys.push_back(static_cast<const FrameMsgKey*>(notify->param)->key);
            *static_cast<int*>(notify->out) = s_chatEditSwallow ? 1 : 0;
        }
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The line's keys reach the window first, which may take them; its text is
// drawn in the window's colour; the tip comes and goes by text id.
TEST_F(ChatLogWndTest, EditLineAsksTheWindow) {
    s_chatEditColor = 0;
    s_chatEditKeys.clear();
    s_chatEditNotices.clear();
    s_chatEditSwallow = true;
    const uint32_t host = FrameCreate(parent, 0, 2, ChatEditTestParentProc, nullptr, nullptr);
    FrameSetRect(host, {0, 0}, {1024, 1024});
    const uint32_t edit = FrameCreate(host, 0, 1, CtlEditProc, nullptr, nullptr);
    FrameSubclass(edit, ChatEditProc, 0);
    FrameSetRect(edit, {20, 20}, {300, 24});
    FrameSetFocus(edit);
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(s_chatEditKeys, std::vector<uint32_t>{CTL_KEY_ENTER});
    EXPECT_EQ(std::count(s_chatEditNotices.begin(), s_chatEditNotices.end(), CTL_EDIT_NOTIFY_ENTER), 0)
        << "a key the window takes does not reach the line";
    s_chatEditSwallow = false;
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(std::count(s_chatEditNotices.begin(), s_chatEditNotices.end(), CTL_EDIT_NOTIFY_ENTER), 1);

    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(L"hello"), nullptr);
    Paint();
    EXPECT_GT(s_chatEditColor, 0) << "the text asked for its colour";
    EXPECT_GT(Layer(edit, CTL_LAYER_TEXT).Count(), 0u);

    FrameSendMessage(edit, CHAT_EDIT_MSG_TIP, reinterpret_cast<void*>(uintptr_t{715}), nullptr);
    Paint();
    const uint32_t tip = FrameGetChild(edit, CHAT_EDIT_CHILD_TIP);
    ASSERT_TRUE(tip);
    FramePoint pos = {};
    FrameGetPlacement(tip, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 300.0f) << "right of the line";
    EXPECT_FLOAT_EQ(pos.y, 24.0f) << "below it";
    FrameSendMessage(edit, CHAT_EDIT_MSG_TIP, reinterpret_cast<void*>(uintptr_t{GM_CHAT_TEXT_NONE}), nullptr);
    EXPECT_FALSE(FrameGetChild(edit, CHAT_EDIT_CHILD_TIP));
}

}  // namespace

// The log's world in this program is the recording fake.
const GmChatLogWorld& GmChatLogGameWorld() {
    return s_chatLogFakeWorld;
}
