#include "game/ui/uiapi.h"

#include "game/ui/uiapi_int.h"
#include "testsupport/vh_test.h"

namespace {

struct FrameRateCase {
    const char* name;
    UiFrameRateInputs in;
    uint32_t cap;
};

// {requested, fps option, FpsLimit, device, refresh, vertical sync}
const FrameRateCase FRAME_RATE_CASES[] = {
    {"no request, no device", {0, 0, 0, false, 0, false}, 400},
    {"fps option below the floor", {0, 10, 0, false, 0, false}, 15},
    {"fps option above the ceiling", {0, 1000, 0, true, 60, false}, 400},
    {"fps option above the ceiling with vsync", {0, 1000, 0, true, 60, true}, 0},
    {"fps option under the request", {100, 40, 0, false, 0, false}, 40},
    {"fps option overrides FpsLimit", {0, 100, 1, false, 0, false}, 100},
    {"FpsLimit 30 with 60", {60, 0, 1, false, 0, false}, 30},
    {"FpsLimit 30 below it", {20, 0, 1, false, 0, false}, 20},
    {"FpsLimit 30 below it still clamped", {5, 0, 1, false, 0, false}, 15},
    {"FpsLimit 60 with none asked", {0, 0, 2, false, 0, false}, 60},
    {"FpsLimit display at 75 Hz", {0, 0, 3, true, 75, false}, 75},
    {"FpsLimit display at 75 Hz with vsync", {0, 0, 3, true, 75, true}, 0},
    {"FpsLimit display without a device", {0, 0, 3, false, 75, false}, 60},
    {"FpsLimit display with unknown refresh", {0, 0, 3, true, 0, false}, 60},
    {"inactive", {60, 0, 0, false, 0, false}, 60},
    {"inactive with vsync at 60 Hz", {60, 0, 0, true, 60, true}, 0},
    {"below the refresh with vsync keeps the cap", {30, 0, 0, true, 60, true}, 30},
    {"request over the ceiling", {1000, 0, 0, false, 0, false}, 400},
};

TEST(UiFrameRateTest, CapFollowsOptionPreferenceAndDisplay) {
    for (const FrameRateCase& c : FRAME_RATE_CASES)
        EXPECT_EQ(IUiFrameRateCap(c.in), c.cap) << c.name;
}

TEST(UiTerritoryTest, TextIds) {
    const struct {
        int32_t territory;
        uint32_t text;
    } cases[] = {{0, 2576}, {1, 2580}, {2, 2578}, {3, 2581},  {4, 2579},   {5, 2577},
                 {6, 2577}, {-2, 2575}, {7, 100298}, {-1, 100298}, {-3, 100298}};
    for (const auto& c : cases)
        EXPECT_EQ(UiGetTerritoryTextId(c.territory), c.text) << c.territory;
}

TEST(UiUrlTest, WikiAddresses) {
    EXPECT_TRUE(UiIsWikiUrl("https://wiki.example.com/wiki/Main_Page"));
    EXPECT_TRUE(UiIsWikiUrl("http://en.wiki.example.com"));
    EXPECT_FALSE(UiIsWikiUrl("https://example.com/wiki/Main_Page"));
    EXPECT_FALSE(UiIsWikiUrl(""));
}

TEST(UiAnchorTest, NearestEdgesAndCentre) {
    const FrameSize parent = {800, 600};
    const struct {
        const char* name;
        FramePoint pos;
        FrameSize size;
        bool exact;
        uint32_t anchor;
    } cases[] = {
        {"bottom left corner", {10, 10}, {100, 50}, false, UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM},
        {"top right corner", {690, 540}, {100, 50}, false, UI_ANCHOR_RIGHT | UI_ANCHOR_TOP},
        {"centred, loose", {350, 275}, {100, 50}, false, 0},
        {"centred, exact", {350, 275}, {100, 50}, true, UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM},
        {"centred across, near the top", {350, 500}, {100, 50}, false, UI_ANCHOR_TOP},
        {"near the right, centred up", {600, 275}, {100, 50}, false, UI_ANCHOR_RIGHT},
        {"equal edge distances pick left", {100, 100}, {600, 400}, true,
         UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM},
        {"off the left edge", {-50, 10}, {100, 50}, false, UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiChooseAnchor(c.pos, c.size, parent, c.exact), c.anchor) << c.name;
}

}  // namespace

namespace {

TEST(UiHardwareTest, WarningTable) {
    const struct {
        const char* name;
        uint32_t vendor, device, lastDevice;
        bool warn, store;
    } cases[] = {
        {"always warned, new", 0x10DE, 0x20, 0, true, false},
        {"always warned, stored", 0x10DE, 0x20, 0x20, true, false},
        {"always warned range first", 0x10DE, 0x28, 0x28, true, false},
        {"always warned range last", 0x10DE, 0x2F, 0, true, false},
        {"always warned NVIDIA A0", 0x10DE, 0xA0, 0xA0, true, false},
        {"always warned S3", 0x5333, 0x8A26, 0x8A26, true, false},
        {"always warned S3 second", 0x5333, 0x8D04, 0, true, false},
        {"NVIDIA 0x27 is fine", 0x10DE, 0x27, 0, false, true},
        {"S3 other device: unknown vendor", 0x5333, 0x8A27, 0, true, true},
        {"S3 other device already stored", 0x5333, 0x8A27, 0x8A27, false, false},
        {"unknown vendor", 0x1234, 0x1, 0, true, true},
        {"unknown vendor stored", 0x1234, 0x1, 0x1, false, false},
        {"weak ATI, new", 0x1002, 0x4C5A, 0, true, true},
        {"weak ATI, stored", 0x1002, 0x4C5A, 0x4C5A, false, false},
        {"ATI next to the range", 0x1002, 0x4C5B, 0, false, true},
        {"weak Intel range", 0x8086, 0x712A, 0, true, true},
        {"Intel past the range", 0x8086, 0x712B, 0, false, true},
        {"weak NVIDIA range", 0x10DE, 0x15F, 0x100, true, true},
        {"NVIDIA between ranges", 0x10DE, 0x120, 0, false, true},
        {"Intel id on ATI", 0x1002, 0x2562, 0, false, true},
    };
    for (const auto& c : cases) {
        bool store = !c.store;
        EXPECT_EQ(IUiHardwareNeedsWarning(c.vendor, c.device, c.lastDevice, &store), c.warn)
            << c.name;
        EXPECT_EQ(store, c.store) << c.name;
    }
}

}  // namespace
