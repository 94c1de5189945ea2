/*
 * Checks the UI's decision functions mostly from tables of plain inputs and expected results, so
 * that neither a display nor stored preferences are needed. Frame rate, district, hardware warning
 * and device start go through the IUi functions of uiapi_int.h, which take everything they depend
 * on as arguments. The device start drives a fake target that keeps the metrics set, records a try
 * at each validation and answers by the test's own rule, so the order of the fall-backs can be
 * compared whole. Sound calls are caught by a recorder, and the skill images are compared with the
 * rule table itself.
 */
#include "game/ui/uiapi.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/const/constskill.h"
#include "game/ui/uiapi_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/recsnddev.h"
#include "testsupport/vh_test.h"

namespace {

// One row of the frame-rate table. The inputs are filled by position, so the order of the fields
// in UiFrameRateInputs must stay as it is or the rows change their meaning.
struct FrameRateCase {
    const char* name;
    UiFrameRateInputs in;
    // 0 means no limit at all, not a cap of zero frames; the lowest real cap is 15.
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

// The rows fix which rule wins. The command line's fps bounds a request (100 asked with 40 given
// yields 40) and puts FpsLimit aside (100 with the 30 setting stays 100). The clamp to 15 and 400
// comes after the preference: 5 asked under the 30 setting gives 15. Vertical sync turns the cap
// into 0 only when the cap reaches the refresh rate: at 60 Hz a cap of 60 becomes 0, but 30 stays
// 30.
TEST(UiFrameRateTest, CapFollowsOptionPreferenceAndDisplay) {
    for (const FrameRateCase& c : FRAME_RATE_CASES)
        EXPECT_EQ(IUiFrameRateCap(c.in), c.cap) << c.name;
}

// Codes 5 and 6 share one text. The codes 7, -1 and -3 lie just outside the known ones, on both
// sides of the shared region -2, so a plain range check that let -1 or -3 through would fail here.
TEST(UiTerritoryTest, TextIds) {
    const struct {
        int32_t territory;
        uint32_t text;
    } cases[] = {{0, 2576}, {1, 2580}, {2, 2578}, {3, 2581},  {4, 2579},   {5, 2577},
                 {6, 2577}, {-2, 2575}, {7, 100298}, {-1, 100298}, {-3, 100298}};
    for (const auto& c : cases)
        EXPECT_EQ(UiGetTerritoryTextId(c.territory), c.text) << c.territory;
}

// {stored territory, stored language, district region, account territory,
// mission kind} -> {territory, language}.
TEST(UiDistrictTest, PreferredDistrict) {
    // The district's code serves as both region and language. With 7 and 18 stored and a district
    // code of 2, both stored values are out of range and both results become 2. A code of 17 or 18
    // fits neither use, so the territory then comes from the account and the language falls to 0.
    // Kind 19 replaces even a valid stored pair: 2 and 3 become -2 and 0, unless the account's
    // territory is 5 or 6.
    const struct {
        const char* name;
        UiDistrictInputs in;
        int32_t territory;
        uint32_t language;
    } cases[] = {
        {"stored and offered", {2, 3, 18, 0, 0}, 2, 3},
        {"language not offered there: the district's", {2, 7, 4, 0, 0}, 2, 4},
        {"the district's not offered either: the first", {2, 12, 17, 0, 0}, 2, 0},
        {"no stored territory: the district's region", {7, 18, 2, 0, 0}, 2, 2},
        {"no region either: the account's", {9, 0, 18, 5, 0}, 5, 0},
        {"a single-language territory", {1, 1, 18, 0, 0}, 1, 0},
        {"the shared region stays", {-2, 0, 18, 0, 0}, -2, 0},
        {"kind 19 plays in the shared region", {2, 3, 18, 0, 19}, -2, 0},
        {"kind 19, an isolated account", {5, 0, 18, 5, 19}, 5, 0},
        {"kind 19, the other isolated account", {6, 0, 18, 6, 19}, 6, 0},
    };
    for (const auto& c : cases) {
        // 99 is no expected result for either value, so an output that the function leaves
        // unwritten fails the comparison.
        int32_t territory = 99;
        uint32_t language = 99;
        IUiPreferredDistrict(c.in, &territory, &language);
        EXPECT_EQ(territory, c.territory) << c.name;
        EXPECT_EQ(language, c.language) << c.name;
    }
}

// Each call has just one fault, so the assertion text that is caught can only belong to that
// argument. Mission 1 serves as the valid mission for the two null pointers.
TEST(UiDistrictTest, CallerFaults) {
    int32_t territory = 0;
    uint32_t language = 0;
    EXPECT_ASSERTS(UiGetPreferredDistrict(877, &territory, &language), "MISSIONS != mission");
    EXPECT_ASSERTS(UiGetPreferredDistrict(1, nullptr, &language), "preferredTerritory");
    EXPECT_ASSERTS(UiGetPreferredDistrict(1, &territory, nullptr), "preferredLanguage");
}

// The dot after "wiki" decides. The third address has "wiki" only as a path part followed by a
// slash and must be refused, while the second has "wiki." in the middle of its host name and must
// pass.
TEST(UiUrlTest, WikiAddresses) {
    EXPECT_TRUE(UiIsWikiUrl("https://wiki.example.com/wiki/Main_Page"));
    EXPECT_TRUE(UiIsWikiUrl("http://en.wiki.example.com"));
    EXPECT_FALSE(UiIsWikiUrl("https://example.com/wiki/Main_Page"));
    EXPECT_FALSE(UiIsWikiUrl(""));
}

// Distances are taken from the frame's own edges, with y growing upwards: a frame at 690, 540 of
// size 100 by 50 ends at 790, 590, which is 10 from the right and 10 from the top of an 800 by 600
// parent. At 350, 500 the top is 50 away while the centre is 225 from the parent's middle, so the
// top bit is set; across, the centres coincide and the loose mode gives no bit. Ties between two
// edges go to left and bottom.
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

// Three outcomes are told apart. A device on the fixed list warns even when it equals lastDevice,
// and is not stored. Any other device equal to lastDevice passes without a warning or a store. A
// new one is stored, and warns if its vendor is unknown or the device is on that vendor's weak
// list. The weak lists belong to a vendor: device 0x2562 under vendor 0x1002 gives no warning.
// Rows on either side of a range's end pin its bounds, such as 0x27 against 0x28.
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
        // Starts as the opposite of the expected value, so the function has to write the flag in
        // both directions; leaving it untouched fails each row.
        bool store = !c.store;
        EXPECT_EQ(IUiHardwareNeedsWarning(c.vendor, c.device, c.lastDevice, &store), c.warn)
            << c.name;
        EXPECT_EQ(store, c.store) << c.name;
    }
}

}  // namespace

namespace {

// One validation the device start asked for: the mode made current and the
// settings it then holds.
struct DeviceTry {
    // Depth and refresh count only for full screen and borderless only for a window. In the other
    // mode they are recorded as 0, whatever the metric holds.
    uint32_t mode, width, height, depth, refresh, multiSample, borderless;
    // Has to take in each field, because the comparisons of whole try lists rest on it; a field
    // added to the struct but not here would go unchecked.
    bool operator==(const DeviceTry& o) const {
        return mode == o.mode && width == o.width && height == o.height && depth == o.depth &&
               refresh == o.refresh && multiSample == o.multiSample && borderless == o.borderless;
    }
};

// Lets the test library print a try readably when a comparison fails. It must stay in the
// namespace of DeviceTry, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const DeviceTry& t) {
    return os << "{mode " << t.mode << ", " << t.width << " x " << t.height << " x " << t.depth
              << " @" << t.refresh << ", ms " << t.multiSample << ", borderless " << t.borderless
              << "}";
}

// A display and device that keep the metrics set and accept the tries that
// the test's rule accepts.
class CFakeDeviceTarget : public CUiDeviceTarget {
public:
    std::vector<UiDisplayMode> display;
    // Accepts everything unless a test replaces it, so by default the first try ends the device
    // start.
    std::function<bool(const DeviceTry&)> accept = [](const DeviceTry&) { return true; };
    // In the order of the validations, with refused tries included.
    std::vector<DeviceTry> tries;
    // One row for each mode number 0 to 2, with room for metric numbers below 32. The indices are
    // not checked, so a higher UI_METRIC value needs a wider array.
    uint32_t metrics[3][32] = {};
    // 1 is neither of the two modes the device start uses, so a validation before the first
    // SetMode is recorded as mode 1 and matches no expected try.
    uint32_t mode = 1;  // none yet

    bool EnumMode(uint32_t index, UiDisplayMode* out) override {
        // Returning false past the last entry is what ends the caller's enumeration.
        if (index >= display.size())
            return false;
        *out = display[index];
        return true;
    }
    void SetModeMetric(uint32_t m, uint32_t metric, uint32_t value) override {
        metrics[m][metric] = value;
    }
    void SetMode(uint32_t m) override { mode = m; }
    bool Validate() override {
        // Reads the metrics at the moment of validation, so a metric set only afterwards does not
        // show in this try.
        const uint32_t* v = metrics[mode];
        DeviceTry t = {mode,
                       v[UI_METRIC_WIDTH],
                       v[UI_METRIC_HEIGHT],
                       mode == UI_DEVICE_MODE_FULLSCREEN ? v[UI_METRIC_DEPTH] : 0,
                       mode == UI_DEVICE_MODE_FULLSCREEN ? v[UI_METRIC_REFRESH] : 0,
                       v[UI_METRIC_MULTI_SAMPLE],
                       mode == UI_DEVICE_MODE_WINDOWED ? v[UI_METRIC_BORDERLESS] : 0};
        tries.push_back(t);
        return accept(t);
    }
};

// The base that the device tests vary. Its full-screen mode, 1280 by 1024 at 75 Hz, is in DISPLAY
// at depth 24, and the window size differs from each full-screen size, so a try shows which
// settings it came from. The fields not set here are zero or false: no window, no borderless, no
// safe start.
UiDeviceSettings StoredSettings() {
    UiDeviceSettings s = {};
    s.screenWidth = 1280;
    s.screenHeight = 1024;
    s.refresh = 75;
    s.windowX = 10;
    s.windowY = 20;
    s.windowWidth = 900;
    s.windowHeight = 700;
    s.multiSample = 2;
    return s;
}

// Chosen so that near misses exist: 1280 by 1024 is offered at 85 Hz only at depth 16, and 1152 by
// 864 only at depth 16. A match that ignored the depth would accept both.
const std::vector<UiDisplayMode> DISPLAY = {
    {800, 600, 24, 60}, {1280, 1024, 24, 60}, {1280, 1024, 24, 75}, {1280, 1024, 16, 85},
    {1152, 864, 16, 75}, {1600, 1200, 24, 60},
};

constexpr uint32_t F = UI_DEVICE_MODE_FULLSCREEN;
constexpr uint32_t W = UI_DEVICE_MODE_WINDOWED;

// When the stored size is offered at depth 24 but not at the stored refresh, the size is kept and
// the refresh becomes 0. When the size itself is not offered at that depth, 800 by 600 is used.
// Either windowed flag selects the window, and mce overrules both.
TEST(UiDeviceStartTest, FirstModeTried) {
    const struct {
        const char* name;
        void (*adjust)(UiDeviceSettings*);
        DeviceTry first;
    } cases[] = {
        {"stored mode offered", [](UiDeviceSettings*) {}, {F, 1280, 1024, 24, 75, 2, 0}},
        {"stored refresh not offered",
         [](UiDeviceSettings* s) { s->refresh = 85; },
         {F, 1280, 1024, 24, 0, 2, 0}},
        {"stored size not offered",
         [](UiDeviceSettings* s) { s->screenWidth = 1366, s->screenHeight = 768; },
         {F, 800, 600, 24, 0, 2, 0}},
        {"size offered only at another depth",
         [](UiDeviceSettings* s) { s->screenWidth = 1152, s->screenHeight = 864; },
         {F, 800, 600, 24, 0, 2, 0}},
        {"safe start", [](UiDeviceSettings* s) { s->safeStart = true; },
         {F, 800, 600, 24, 0, 2, 0}},
        {"Windowed without the windowed option",
         [](UiDeviceSettings* s) { s->windowedPref = true; },
         {W, 900, 700, 0, 0, 2, 0}},
        {"windowed option", [](UiDeviceSettings* s) { s->windowedOption = true; },
         {W, 900, 700, 0, 0, 2, 0}},
        {"mce over Windowed",
         [](UiDeviceSettings* s) { s->windowedPref = true, s->windowedOption = true, s->mce = true; },
         {F, 1280, 1024, 24, 75, 2, 0}},
        {"stored borderless window",
         [](UiDeviceSettings* s) { s->windowedPref = true, s->borderless = 1; },
         {W, 900, 700, 0, 0, 2, 1}},
    };
    for (const auto& c : cases) {
        UiDeviceSettings s = StoredSettings();
        c.adjust(&s);
        CFakeDeviceTarget target;
        target.display = DISPLAY;
        EXPECT_TRUE(IUiStartDevice(&s, &target)) << c.name;
        // The fake accepts the first try, so a second one would mean that the start went on after
        // a success. This check is fatal because the next line reads element 0.
        ASSERT_EQ(target.tries.size(), 1u) << c.name;
        EXPECT_EQ(target.tries[0], c.first) << c.name;
        // The window's position is checked in the full-screen rows too: both modes are set up
        // before any try, whichever is used first.
        EXPECT_EQ(target.metrics[W][UI_METRIC_POS_X], 10u) << c.name;
        EXPECT_EQ(target.metrics[W][UI_METRIC_POS_Y], 20u) << c.name;
    }
}

// Refusing everything exposes the full order: the stored full-screen mode, the window, then 1024
// by 768 and 800 by 600 at depths 32 and 16, and last 640 by 480 at 16 only. The five fixed sizes
// go without multisampling.
TEST(UiDeviceStartTest, FallBacksInOrder) {
    UiDeviceSettings s = StoredSettings();
    CFakeDeviceTarget target;
    target.display = DISPLAY;
    target.accept = [](const DeviceTry&) { return false; };
    EXPECT_FALSE(IUiStartDevice(&s, &target));
    const std::vector<DeviceTry> expected = {
        {F, 1280, 1024, 24, 75, 2, 0}, {W, 900, 700, 0, 0, 2, 0},
        {F, 1024, 768, 32, 0, 0, 0},   {F, 1024, 768, 16, 0, 0, 0},
        {F, 800, 600, 32, 0, 0, 0},    {F, 800, 600, 16, 0, 0, 0},
        {F, 640, 480, 16, 0, 0, 0},
    };
    EXPECT_EQ(target.tries, expected);
    // The fall-back clears multisampling for the windowed mode as well, although no window is
    // tried after that.
    EXPECT_EQ(target.metrics[W][UI_METRIC_MULTI_SAMPLE], 0u);
}

// Starting from the window, a refusal leads straight to 1024 by 768; the stored full-screen mode
// is not tried. The rule accepts the first full-screen try at depth 16, so the list must end
// there, at the third entry.
TEST(UiDeviceStartTest, FirstWorkingFallBackWins) {
    UiDeviceSettings s = StoredSettings();
    s.windowedOption = true;
    CFakeDeviceTarget target;
    target.display = DISPLAY;
    target.accept = [](const DeviceTry& t) { return t.mode == F && t.depth == 16; };
    EXPECT_TRUE(IUiStartDevice(&s, &target));
    const std::vector<DeviceTry> expected = {
        {W, 900, 700, 0, 0, 2, 0}, {F, 1024, 768, 32, 0, 0, 0}, {F, 1024, 768, 16, 0, 0, 0}};
    EXPECT_EQ(target.tries, expected);
}

// The old flag overrules a stored value: 1 becomes 2. The metric has to hold the converted number
// too, so the conversion must come before the window's metrics are set.
TEST(UiDeviceStartTest, OldBorderlessFlagBecomesSetting) {
    const struct {
        const char* name;
        bool windowedFullscreen;
        uint32_t borderless, expected;
    } cases[] = {
        {"old flag set", true, 0, 2},
        {"old flag set over a stored value", true, 1, 2},
        {"old flag clear", false, 1, 1},
    };
    for (const auto& c : cases) {
        UiDeviceSettings s = StoredSettings();
        s.windowedPref = true;
        s.windowedFullscreen = c.windowedFullscreen;
        s.borderless = c.borderless;
        CFakeDeviceTarget target;
        target.display = DISPLAY;
        EXPECT_TRUE(IUiStartDevice(&s, &target)) << c.name;
        EXPECT_EQ(s.borderless, c.expected) << c.name;
        // The flag must end up clear, since the caller stores it back; left set, it would
        // overwrite the player's newer borderless choice at the next start.
        EXPECT_FALSE(s.windowedFullscreen) << c.name;
        EXPECT_EQ(target.metrics[W][UI_METRIC_BORDERLESS], c.expected) << c.name;
    }
}

}  // namespace

namespace {

// The two flag words differ only by 32, which is what the second argument adds.
TEST(UiSoundTest, FlagsByTheFlag) {
    vhtest::SndCallRecorder sound;
    EXPECT_EQ(UiPlaySound(L"Click", false), nullptr);
    EXPECT_EQ(UiPlaySound(L"Click", true), nullptr);
    EXPECT_EQ(sound.Lines(), (std::vector<std::wstring>{L"SndPlay(\"Click\", 8258)", L"SndPlay(\"Click\", 8290)"}));
}

}  // namespace

// A skill's image is the archive path of its icon in the rule table; the
// empty skill has none.
TEST(UiSkillImageTest, IconPathOfTheRow) {
    // The first skill with a row of its own, one from the middle and the last valid index, so an
    // error at the table's end shows.
    for (uint32_t skill : {1u, 1000u, CONST_SKILLS - 1}) {
        wchar_t path[3];
        // Fatal on failure, because the path would otherwise be compared while uninitialised.
        ASSERT_TRUE(FileIdToPath(ConstSkillGet(skill)->icon, path));
        EXPECT_EQ(std::wstring(UiGetSkillImageFile(skill)), std::wstring(path)) << skill;
    }
    // The result for skill 0 must be a real empty string: building a std::wstring from a null
    // pointer is undefined.
    EXPECT_EQ(std::wstring(UiGetSkillImageFile(0)), L"");
}
