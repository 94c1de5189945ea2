#include "game/ui/controls/uictlweblink.h"

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictlweblink_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

std::wstring GuildPage(const wchar_t* name) {
    wchar_t page[UI_CTL_WEBLINK_PAGE_CHARS];
    IUiCtlWebLinkGuildPage(name, page, UI_CTL_WEBLINK_PAGE_CHARS);
    return page;
}

// Known answers from Python: "Guild:" + urllib.parse.quote(name with spaces
// as '_', encoded as UTF-8, safe="_"), with '.', '-' and '~' escaped too.
TEST(UiCtlWebLinkPageTest, GuildPagesAsPythonEscapesThem) {
    const struct {
        const wchar_t* name;
        const wchar_t* page;
    } cases[] = {
        {L"Iron Wolves", L"Guild:Iron_Wolves"},
        {L"\u00dcnter F\u00f6ld", L"Guild:%C3%9Cnter_F%C3%B6ld"},
        {L"A.B-C~D e", L"Guild:A%2EB%2DC%7ED_e"},
        {L"\u9f8d\u306e\u5de3 \U0001F409", L"Guild:%E9%BE%8D%E3%81%AE%E5%B7%A3_%F0%9F%90%89"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuildPage(c.name), c.page) << c.page;
}

// 32 ideographs escape to 288 characters: the page stops after the 27th
// whole character (249 characters), never inside an escape. Known answer
// from the same Python reading, cut at whole characters within 255.
TEST(UiCtlWebLinkPageTest, ALongNonLatinGuildNameIsCutAtACharacter) {
    std::wstring name;
    for (int i = 0; i < 32; ++i)
        name += (wchar_t)(0x4e00 + i * 37);
    const std::wstring expected =
        L"Guild:%E4%B8%80%E4%B8%A5%E4%B9%8A%E4%B9%AF%E4%BA%94%E4%BA%B9%E4%BB%9E%E4%BC%83%E4%BC%A8%E4%BD%8D%E4%BD%B2"
        L"%E4%BE%97%E4%BE%BC%E4%BF%A1%E5%80%86%E5%80%AB%E5%81%90%E5%81%B5%E5%82%9A%E5%82%BF%E5%83%A4%E5%84%89%E5%84"
        L"%AE%E5%85%93%E5%85%B8%E5%86%9D%E5%87%82";
    EXPECT_EQ(GuildPage(name.c_str()), expected);
    EXPECT_EQ(expected.size(), 249u);
    // A buffer one character short of a whole escape drops that character.
    wchar_t small[16];
    IUiCtlWebLinkGuildPage(L"\u4e00\u4e00", small, 16);
    EXPECT_STREQ(small, L"Guild:%E4%B8%80") << "6 + 9 characters and the terminator fill 16";
    IUiCtlWebLinkGuildPage(L"\u4e00\u4e00", small, 15);
    EXPECT_STREQ(small, L"Guild:");
    // A lone surrogate from a server is a replacement character, not a fault.
    EXPECT_EQ(GuildPage(L"a\xd800z"), L"Guild:a%EF%BF%BDz");
}

TEST(UiCtlWebLinkPageTest, MissionPagesByMapAndType) {
    const struct {
        uint32_t map, type;
        const wchar_t* page;
    } cases[] = {
        {0, 2, L"Game_link:Outpost_12"}, {0, 5, L"Game_link:Outpost_12"}, {1, 2, L"Game_link:Explorable_12"},
        {1, 5, L"Game_link:Mission_12"}, {1, 0, L"Game_link:Mission_12"},
    };
    for (const auto& c : cases) {
        wchar_t page[UI_CTL_WEBLINK_PAGE_CHARS];
        IUiCtlWebLinkMissionPage(12, c.map, c.type, page, UI_CTL_WEBLINK_PAGE_CHARS);
        EXPECT_STREQ(page, c.page) << c.map << " " << c.type;
    }
}

TEST(UiCtlWebLinkPageTest, TheTipDropsTheSchemeAndKeepsAWikisHost) {
    const struct {
        const wchar_t* url;
        const wchar_t* tip;
    } cases[] = {
        {L"https://wiki.example.test/Guild:Iron_Wolves", L"wiki.example.test"},
        {L"HTTP://wiki.example.test/index.php?title=x", L"wiki.example.test"},
        {L"https://www.example.test/support/article/7", L"www.example.test/support/article/7"},
        {L"Https://www.example.test", L"www.example.test"},
        {L"ftp://wiki.example.test/x", L"ftp:"},
        {L"www.example.test/a", L"www.example.test/a"},
    };
    for (const auto& c : cases) {
        wchar_t tip[URL_CHARS];
        IUiCtlWebLinkTipText(c.url, tip, URL_CHARS);
        EXPECT_STREQ(tip, c.tip) << c.url;
    }
}

TEST(UiCtlWebLinkPageTest, TheUrlControlsRows) {
    const uint32_t rows[][3] = {{0, 26, 40153}, {11, 4, 12}, {12, 8, 31412}, {13, 17, 59044}, {25, 51, 87523}};
    for (const auto& r : rows) {
        uint32_t urlId = 0, textId = 0;
        IUiCtlUrlRow(r[0], &urlId, &textId);
        EXPECT_EQ(urlId, r[1]) << r[0];
        EXPECT_EQ(textId, r[2]) << r[0];
    }
    uint32_t urlId = 0, textId = 0;
    EXPECT_ASSERTS(IUiCtlUrlRow(26, &urlId, &textId), "url < arrsize(s_urlInfo)");
}

class UiCtlWebLinkFrameTest : public UiRootFrameTest {
protected:
    void Hover(uint32_t from, uint32_t to) {
        FrameMsgMouseFocus focus = {to, from};
        IFrameBroadcast(FRAME_MSG_MOUSE_FOCUS, &focus, nullptr);
        // The fades advance with the content's update.
        for (int i = 0; i < 8; ++i)
            IFrameContentUpdate(0.1f);
    }
};

// A server's long CJK guild name is set, tipped and clicked without a fault.
TEST_F(UiCtlWebLinkFrameTest, ALongGuildNameNeitherOverflowsNorAsserts) {
    std::wstring name;
    for (int i = 0; i < 32; ++i)
        name += (wchar_t)(0x4e00 + i * 37);
    // The client sets the address language at its start.
    UrlSetLanguage(0);
    const auto failure = vhtest::CatchAssertion([&] {
        const uint32_t link = FrameCreate(m_root, 0, 70, UiCtlWebLinkProc, nullptr, nullptr);
        uint32_t available = 0;
        FrameSendMessage(link, UI_CTL_WEBLINK_MSG_GET_AVAILABLE, nullptr, &available);
        EXPECT_EQ(available, 1u);
        FrameSendMessage(link, UI_CTL_WEBLINK_MSG_SET_GUILD, name.data(), nullptr);
        const uint32_t button = FrameGetChild(link, 0);
        EXPECT_TRUE(FrameHasTip(button));
        FrameNotifyParent(button, CTL_TEXTBTN_NOTIFY_CLICKED, nullptr, nullptr);
        uint32_t mission[2] = {12, 0};
        FrameSendMessage(link, UI_CTL_WEBLINK_MSG_SET_MISSION, mission, nullptr);
        FrameNotifyParent(button, CTL_TEXTBTN_NOTIFY_CLICKED, nullptr, nullptr);
        FrameDestroy(link);
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

// The shy text fades while the mouse is over the watched frame or any frame
// inside it; moving between the two changes nothing.
TEST_F(UiCtlWebLinkFrameTest, TheShyTextFadesOverTheWatchedFrameAndItsChildren) {
    const uint32_t watched = FrameCreate(m_root, 0, 71, CtlTextProc, nullptr, nullptr);
    const uint32_t inner = FrameCreate(watched, 0, 1, CtlTextProc, nullptr, nullptr);
    const uint32_t outside = FrameCreate(m_root, 0, 72, CtlTextProc, nullptr, nullptr);
    const uint32_t shy = FrameCreate(watched, 0, 2, UiCtlTextShyProc, nullptr, nullptr);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);
    Hover(outside, watched);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-3f);
    Hover(watched, inner);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-3f) << "into the watched frame's child";
    Hover(inner, watched);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-3f);
    Hover(watched, outside);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);
    Hover(outside, inner);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-3f);
    Hover(inner, 0);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);
    // Another watched frame.
    FrameSendMessage(shy, UI_CTL_TEXTSHY_MSG_SET_WATCHED, reinterpret_cast<void*>(uintptr_t{outside}), nullptr);
    Hover(0, watched);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);
    Hover(watched, outside);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-3f);
}

}  // namespace
