// The list controls without skins drawn through Direct3D 9 and read from
// the screen under the window after the present: a drop list near the
// bottom of the screen opens its pop-up above itself, a black list whose
// selected row carries the selection box.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctllist.h"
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

std::wstring Coded(const std::wstring& literal) {
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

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

TEST(CtlListDx9Test, DropListOpensAboveNearTheBottom) {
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

    // A drop list 160 x 20 at (20, 10): three rows of 16 do not fit below.
    const uint32_t drop = FrameCreate(0, CTL_STYLE_TAB_STOP, 1, CtlDropListProc, nullptr, nullptr);
    FrameSetRect(drop, {20, 10}, {160, 20});
    for (const wchar_t* item : {L"a", L"b", L"c"})
        CtlDropListAddItem(drop, Coded(item).c_str(), 0);
    CtlDropListSetSelection(drop, 1);
    CtlDropListOpen(drop);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    FrameLayoutPass();

    // The pop-up over 30..78: row 0 (78..62) and row 2 black, row 1 with the
    // selection box (layer 4's flat grey); the closed box below it, its
    // arrow square lit while open. Spots away from the one-letter texts.
    const Spot spots[] = {
        {"pop-up row 0", 120, 70, 0x000000},
        {"pop-up row 1: the selection box", 120, 54, 0x808080},
        {"pop-up row 2", 120, 38, 0x000000},
        {"the box", 100, 20, 0x202020},
        {"the arrow square, open", 170, 20, 0x8080ff},
        {"above the pop-up", 120, 90, CLEAR & 0xffffff},
        {"beside the drop list", 250, 20, CLEAR & 0xffffff},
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

    CtlDropListClose(drop);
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
