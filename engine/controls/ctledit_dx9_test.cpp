// Edit boxes without skins drawn through Direct3D 9 and read from the screen
// under the window after the present: the focused box's lighter background
// with its selection over the selected text, and an unfocused box.
#include <cstdlib>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/text/text_int.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t W = 320, H = 200;
constexpr uint32_t CLEAR = 0xff3060a0;

// One string file in memory with one empty record: literal texts decode at once.
const uint8_t s_strings[6] = {6, 0, 0, 0, 16, 0};
void* OpenStrings(const wchar_t*) {
    return const_cast<uint8_t*>(s_strings);
}
bool StringsLoaded(void*) {
    return true;
}
const void* LockStrings(void*, unsigned* bytes) {
    *bytes = sizeof(s_strings);
    return s_strings;
}
void UnlockStrings(void*, const void*) {}
void CloseStrings(void*) {}
uint32_t StringsFileId(const wchar_t*) {
    return 0;
}
const TextTestHooks s_textHooks = {OpenStrings, StringsLoaded, LockStrings, UnlockStrings, CloseStrings,
                                   StringsFileId};


void Draw(GrDevice* device) {
    const GrColor clear = {CLEAR};
    GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
    FrameLayoutPass();
    IFrameContentUpdate(0);
    IFrameRenderDraw(0);
    GrDeviceEndFrame(device);
    vhtest::Dx9PumpMessages();
}

// A pixel of a picture of W x H, top row first, at frame units (y up).
uint32_t Pixel(const std::vector<uint32_t>& picture, int x, int y) {
    return picture[(size_t)((int)H - 1 - y) * W + (size_t)x] & 0xffffffu;
}

// Within `slack` in every channel (the flat colours come from one-colour
// DXT1 textures whose 5:6:5 end points round some values).
bool Near(uint32_t got, uint32_t want, int slack) {
    for (int shift : {0, 8, 16}) {
        if (std::abs((int)(got >> shift & 0xff) - (int)(want >> shift & 0xff)) > slack)
            return false;
    }
    return true;
}

struct Spot {
    const char* what;
    int x, y;
    uint32_t rgb;
};

TEST(CtlEditDx9Test, FocusedBoxShowsItsSelectionOverTheLighterBackground) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);
    IFrameCreateRoot();
    IFrameSetScreenMetrics({(float)W, (float)H}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    TextSetTestHooks(&s_textHooks);
    TextSetDownloadFunc(nullptr, 1024);
    const wchar_t* stringsPath = L"strings";
    TextSetLanguageFiles(0, 1, &stringsPath);

    // Two boxes 200 x 30; the upper one holds eight spaces (no glyphs) and
    // takes the focus, which selects them all.
    const uint32_t focused = FrameCreate(0, 0, 1, CtlEditProc, nullptr, nullptr);
    FrameSetRect(focused, {20, 100}, {200, 30});
    CtlEditSetText(focused, L"        ");
    const uint32_t other = FrameCreate(0, 0, 2, CtlEditProc, nullptr, nullptr);
    FrameSetRect(other, {20, 40}, {200, 30});
    FrameLayoutPass();
    ASSERT_EQ(FrameSetFocus(focused), 1);

    // The selection: 0x60a096dc over the focused grey 0x555555.
    const Spot spots[] = {
        {"the selection over the selected spaces", 30, 115, 0x716d88},
        {"the focused box past its text", 200, 115, 0x555555},
        {"the unfocused box", 120, 55, 0x464646},
        {"beside the boxes", 280, 180, CLEAR & 0xffffff},
    };
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    const auto shows = [&](const std::vector<uint32_t>& shown, uint32_t w, uint32_t h) {
        if (w != W || h != H || shown.size() != (size_t)W * H)
            return false;
        for (const Spot& s : spots) {
            if (!Near(Pixel(shown, s.x, s.y), s.rgb, 8))
                return false;
        }
        return true;
    };
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown =
        vhtest::PresentUntilShown(window, [&] { Draw(device); }, shows, &shownW, &shownH);
    ASSERT_EQ(shownW, W);
    ASSERT_EQ(shownH, H);
    ASSERT_EQ(shown.size(), (size_t)W * H);
    for (const Spot& s : spots)
        EXPECT_TRUE(Near(Pixel(shown, s.x, s.y), s.rgb, 8)) << s.what << ": " << std::hex << Pixel(shown, s.x, s.y);

    FrameSetFocus(0);
    IFrameDestroy(FrameFromId(1));
    IFrameContentUpdate(0);
    IFrameFreeArtCache();
    FrameFlushFonts();
    IFrameFontReset();
    IFrameRecycleIds();
    IFrameResetIds();
    IFrameKeyReset();
    IFrameMouseReset();
    TextSetTestHooks(nullptr);
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

}  // namespace
