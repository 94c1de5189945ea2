// Game skins: paint and draw of 500 skinned buttons and 500 skinned edit
// boxes beside the same engine controls without skins, on the graphics
// layer's null back end (the command records are made and dropped). The
// art comes from an empty archive: the skins' models and materials are made
// as with the game's art, their textures wait for files that never come.
#include <cstdint>
#include <string>

#include "bench/bench.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"
#include "game/ui/controls/uictl.h"
#include "testsupport/tempdir.h"

namespace {

constexpr uint32_t PAIRS = 500;
constexpr uint32_t COLUMNS = 20;

// A dialog of PAIRS buttons and PAIRS edit boxes in a grid, with the game's
// skins or without.
uint32_t MakeDialog(bool skinned) {
    const uint32_t dialog = FrameCreate(0, 0, 1, CtlDefDlgProc, nullptr, nullptr);
    FrameSetRect(dialog, {0, 0}, {1024, 768});
    for (uint32_t i = 0; i < PAIRS; ++i) {
        const float x = (float)(i % COLUMNS) * 50, y = (float)(i / COLUMNS) * 30;
        const uint32_t button = FrameCreate(dialog, CTL_BTN_STYLE_NO_BOX, 2 * i,
                                            skinned ? UiCtlBtnProc : CtlBtnProc, nullptr, nullptr);
        const uint32_t edit =
            FrameCreate(dialog, 0, 2 * i + 1, skinned ? UiCtlEditProc : CtlEditProc, nullptr, nullptr);
        FrameSetRect(button, {x, y}, {48, 14});
        FrameSetRect(edit, {x, y + 14}, {48, 14});
        CtlBtnSetText(button, (L"B" + std::to_wstring(i)).c_str());
        CtlEditSetText(edit, (L"E" + std::to_wstring(i)).c_str());
    }
    FrameLayoutPass();
    return dialog;
}

void InvalidateChildren(uint32_t dialog) {
    FrameInvalidate(dialog);
    for (uint32_t c = FrameGetRelative(dialog, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(dialog, FRAME_REL_NEXT_CHILD, c))
        FrameInvalidate(c);
}

void Draw() {
    IFrameContentUpdate(0.016f);
    IFrameRenderDraw(0.016f);
    GrDeviceEndFrame(nullptr);
}

}  // namespace

BENCH(uictl) {
    vhtest::TempDir dir(L"vh_bench_uictl");
    HArchive archive = ArchiveOpen(dir.At(L"bench.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ArchiveSetDefault(archive);
    // The device first: the screen metrics reach the graphics layer's view.
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);

    const uint32_t skinned = MakeDialog(true);
    const uint32_t plain = MakeDialog(false);
    FrameShow(plain, 0);
    Draw();
    // Each side painted and drawn while the other is hidden.
    auto paint = [](uint32_t shown, uint32_t hidden) {
        return [shown, hidden] {
            FrameShow(hidden, 0);
            FrameShow(shown, 1);
            InvalidateChildren(shown);
            Draw();
        };
    };
    BenchCompare("paint and draw, 500 skinned buttons and 500 skinned edit boxes", "the same without skins",
                 BenchPerItem("us/pass", 1, 1e6), paint(skinned, plain), paint(plain, skinned),
                 [] { return true; });
    FrameDestroy(skinned);
    FrameDestroy(plain);

    Draw();
    IFrameFreeArtCache();
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
    FrameFlushFonts();
    BenchFrameRootDestroy(root);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
