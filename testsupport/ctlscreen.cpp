/*
 * Puts up a small Direct3D window with a frame root, draws frames into it and compares the colours
 * at chosen points with expected ones. Start has to succeed before a dialog is made or anything is
 * drawn, and Stop takes down the frames and fonts before the device they were drawn with. Draw
 * makes one frame, and DrawUntilShown repeats it until the picture on the screen is accepted. The
 * spot helpers work on such pictures and turn the upward y of frame units into a row counted from
 * the top.
 */
#include "testsupport/ctlscreen.h"

#include <cstdlib>

#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grdev_int.h"
#include "engine/text/text_int.h"
#include "testsupport/dx9pump.h"
#include "testsupport/ppmshot.h"
#include "testsupport/vh_test.h"

namespace vhtest {
namespace {

// One string file in memory with one empty record.
const uint8_t s_strings[6] = {6, 0, 0, 0, 16, 0};
// Hands out the static array itself as the file, whatever the path, so closing has nothing to
// free.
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

}  // namespace

bool CtlScreen::Start(bool withText) {
    IGrDeviceResetInterface();
    m_handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    // Nothing else has been set up yet and device is still null, so the destructor will not call
    // Stop.
    if (!m_handle)
        return false;
    device = GrDeviceFromHandle(m_handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);
    IFrameCreateRoot();
    IFrameSetScreenMetrics({(float)W, (float)H}, 1.0f);
    // Remembered so that Stop removes the text hooks only if they were installed here.
    m_text = withText;
    if (withText) {
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        // The hooks go in before the language file is named, so that opening it reaches the array
        // in memory.
        TextSetTestHooks(&s_textHooks);
        TextSetDownloadFunc(nullptr, 1024);
        const wchar_t* stringsPath = L"strings";
        TextSetLanguageFiles(0, 1, &stringsPath);
    }
    return true;
}

uint32_t CtlScreen::CreateDialog() {
    // The mouse flags are set on frame 1, the one Stop destroys, as well as on the dialog.
    FrameSetMouseFlags(1, 0, 0xFF);
    const uint32_t dialog = FrameCreate(0, 0, 1, CtlDefDlgProc, nullptr, nullptr);
    FrameSetMouseFlags(dialog, 0, 0xFF);
    FrameSetRect(dialog, {0, 0}, {(float)W, (float)H});
    return dialog;
}

std::vector<uint32_t> CtlScreen::Draw(uint32_t clearArgb, bool readBack) {
    const GrColor clear = {clearArgb};
    GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
    if (layoutEachFrame)
        FrameLayoutPass();
    IFrameContentUpdate(0);
    IFrameRenderDraw(0);
    std::vector<uint32_t> back;
    // Without readBack the returned picture is empty.
    if (readBack) {
        back.resize((size_t)W * H);
        const uint32_t dims[2] = {W, H};
        GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
    }
    GrDeviceEndFrame(device);
    Dx9PumpMessages();
    return back;
}

std::vector<uint32_t> CtlScreen::DrawUntilShown(uint32_t clearArgb,
                                                const std::function<bool(const std::vector<uint32_t>&)>& shows) {
    void* window = GrDeviceGetWindow(device);
    EXPECT_TRUE(window);
    // EXPECT_TRUE records the failure but carries on, hence the separate return.
    if (!window)
        return {};
    uint32_t shownW = 0, shownH = 0;
    std::vector<uint32_t> shown = PresentUntilShown(
        window, [&] { Draw(clearArgb); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            // The size is tested first because the callback may index the picture as W x H without
            // checking.
            return w == W && h == H && pixels.size() == (size_t)W * H && shows(pixels);
        },
        &shownW, &shownH);
    EXPECT_EQ(shownW, W);
    EXPECT_EQ(shownH, H);
    // A picture of the wrong size is returned as an empty one, which callers can test for.
    if (shown.size() != (size_t)W * H) {
        ADD_FAILURE() << "the screen under the window could not be read";
        return {};
    }
    return shown;
}

void CtlScreen::Stop() {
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
    if (m_text)
        TextSetTestHooks(nullptr);
    m_text = false;
    HandleClose(m_handle);
    m_handle = nullptr;
    // A null device keeps the destructor from stopping the screen a second time.
    device = nullptr;
    Dx9Shutdown();
    IGrDeviceResetInterface();
}

uint32_t ScreenPixel(const std::vector<uint32_t>& picture, int x, int y) {
    // Rows are stored from the top, so y = 0 is row 199 and starts at index 199 * 320 = 63680.
    // Coordinates outside the screen are not checked.
    return picture[(size_t)((int)CtlScreen::H - 1 - y) * CtlScreen::W + (size_t)x] | 0xff000000u;
}

bool NearRgb(uint32_t got, uint32_t want, int slack) {
    for (int shift : {0, 8, 16}) {
        // The channels are widened to int so that the difference can be negative. The slack is
        // inclusive: 0x80 against 0x84 passes with a slack of 4.
        if (std::abs((int)(got >> shift & 0xff) - (int)(want >> shift & 0xff)) > slack)
            return false;
    }
    return true;
}

bool SpotsShown(const std::vector<uint32_t>& picture, const std::vector<Spot>& spots, int slack) {
    for (const Spot& s : spots) {
        if (!NearRgb(ScreenPixel(picture, s.x, s.y), s.rgb, slack))
            return false;
    }
    return true;
}

void ExpectSpots(const std::vector<uint32_t>& picture, const std::vector<Spot>& spots, int slack) {
    for (const Spot& s : spots) {
        EXPECT_TRUE(NearRgb(ScreenPixel(picture, s.x, s.y), s.rgb, slack))
            << s.what << ": " << std::hex << ScreenPixel(picture, s.x, s.y);
    }
}

void DrawAndExpectSpots(CtlScreen& screen, uint32_t clearArgb, const std::vector<Spot>& spots, int slack,
                        const char* shotName) {
    std::vector<uint32_t> shown;
    // Stays off after the call, so the caller must have laid the frames out beforehand.
    screen.layoutEachFrame = false;
    const auto failure = CatchAssertion([&] {
        shown = screen.DrawUntilShown(clearArgb, [&](const std::vector<uint32_t>& picture) {
            return SpotsShown(picture, spots, slack);
        });
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    WritePpmShot(shotName, shown, CtlScreen::W, CtlScreen::H);
    // The last picture comes back even when the wait ran out, so each spot is checked again here
    // to name the ones that differ.
    for (const Spot& s : spots) {
        const uint32_t got = ScreenPixel(shown, s.x, s.y);
        EXPECT_TRUE(NearRgb(got, s.rgb, slack))
            << s.what << " at " << s.x << "," << s.y << ": " << std::hex << got << " not " << s.rgb;
    }
}

}  // namespace vhtest
