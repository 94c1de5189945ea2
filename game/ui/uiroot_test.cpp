#include "game/ui/uiroot.h"

#include "game/ui/uiroot_int.h"
#include "testsupport/vh_test.h"

namespace {

// The play-time notice, asked every 5 minutes: first 60 minutes after the
// play start, then 60 minutes after the last one; the long-play text once
// more than 120 minutes passed since the start.
TEST(UiRootTest, PlayTimeNotices) {
    const struct {
        int32_t start, last, now;
        uint32_t text;
    } cases[] = {
        {1000, 1000, 1055, 0},       {1000, 1000, 1059, 0},      {1000, 1000, 1060, 31476},
        {1000, 1060, 1115, 0},       {1000, 1060, 1120, 31476},  {1000, 1120, 1180, 31477},
        {1000, 1000, 1120, 31476},   {1000, 1000, 1121, 31477},  {1000, 1000, 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiRootPlayTimeNotice(c.start, c.last, c.now), c.text)
            << c.start << " " << c.last << " " << c.now;
}

TEST(UiRootTest, CaptionButtonsByMode) {
    const struct {
        uint32_t mode, borderless;
        bool shown;
    } cases[] = {{0, 0, true}, {0, 2, true}, {2, 0, false}, {2, 1, true}, {2, 2, true}, {1, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IUiRootCaptionButtonsShown(c.mode, c.borderless), c.shown)
            << c.mode << " " << c.borderless;
}

TEST(UiRootTest, WebPagesAskByTheirKind) {
    const struct {
        const char* url;
        bool warnWiki, warnGeneric, asks;
    } cases[] = {
        {"https://wiki.example.test/wiki/Main_Page", true, false, true},
        {"https://wiki.example.test/wiki/Main_Page", false, true, false},
        {"https://www.example.test/news", false, true, true},
        {"https://www.example.test/news", true, false, false},
        {"https://www.example.test/wiki/page", true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiRootUrlNeedsQuestion(c.url, c.warnWiki, c.warnGeneric), c.asks) << c.url;
}

TEST(UiRootTest, UrlIdsOutOfRangeAreCallerFaults) {
    EXPECT_ASSERTS(UiOpenUrl(0), "urlId != URL_ID_NONE");
    EXPECT_ASSERTS(UiOpenUrl(52), "urlId < URL_IDS");
    EXPECT_ASSERTS(UiLaunchUrl(""), "url[0]");
}

}  // namespace
