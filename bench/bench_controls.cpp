// Controls: layout and paint of a dialog of 500 buttons and 500 texts beside
// the same tree of bare frames, and a Tab walk over 1,000 buttons beside
// walking the same frame tree, on the graphics layer's null back end.
#include <cstdint>
#include <string>

#include "bench/bench.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"

namespace {

constexpr uint32_t PAIRS = 500;
constexpr uint32_t COLUMNS = 20;

// A dialog of PAIRS buttons and PAIRS texts in a grid (controls true), or
// the same tree of bare frames.
uint32_t MakeDialog(bool controls) {
    const uint32_t dialog = FrameCreate(0, 0, 1, controls ? CtlDefDlgProc : FrameRootProc, nullptr, nullptr);
    FrameSetRect(dialog, {0, 0}, {1024, 768});
    for (uint32_t i = 0; i < PAIRS; ++i) {
        const float x = (float)(i % COLUMNS) * 50, y = (float)(i / COLUMNS) * 30;
        const uint32_t button =
            FrameCreate(dialog, CTL_STYLE_TAB_STOP, 2 * i, controls ? CtlBtnProc : FrameRootProc, nullptr, nullptr);
        const uint32_t text = FrameCreate(dialog, 0, 2 * i + 1, controls ? CtlTextProc : FrameRootProc, nullptr, nullptr);
        FrameSetRect(button, {x, y}, {48, 14});
        FrameSetRect(text, {x, y + 14}, {48, 14});
        if (controls) {
            const std::wstring label = L"B" + std::to_wstring(i);
            CtlBtnSetText(button, label.c_str());
            CtlTextSetText(text, (L"T" + std::to_wstring(i)).c_str());
        }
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

uint32_t s_consumed;

void Tab() {
    const EventKey key = {CTL_KEY_TAB, 0, 0};
    EventHdr hdr = {0, EVENT_KEY_DOWN, sizeof(key), &s_consumed, nullptr};
    IFrameKeyOnEvent(&hdr, &key);
    hdr.id = EVENT_KEY_UP;
    IFrameKeyOnEvent(&hdr, &key);
}

}  // namespace

BENCH(controls) {
    // The device before the screen's metrics, which need one.
    const BenchNullDevice device;
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);

    const uint32_t controls = MakeDialog(true);
    const uint32_t bare = MakeDialog(false);
    FrameShow(bare, 0);
    Draw();
    const BenchUnit perControl = BenchPerItem("us/pass", 1, 1e6);
    auto layout = [](uint32_t dialog) {
        return [dialog] {
            for (uint32_t c = FrameGetRelative(dialog, FRAME_REL_FIRST_CHILD, 0); c;
                 c = FrameGetRelative(dialog, FRAME_REL_NEXT_CHILD, c))
                FrameInvalidateSize(c);
            IFrameRelayoutAll();
            FrameLayoutPass();
        };
    };
    BenchCompare("layout, 500 buttons and 500 texts", "bare frames", perControl, layout(controls), layout(bare),
                 [] { return true; });
    // Each side painted and drawn while the other is hidden.
    auto paint = [](uint32_t shown, uint32_t hidden) {
        return [shown, hidden] {
            FrameShow(hidden, 0);
            FrameShow(shown, 1);
            InvalidateChildren(shown);
            Draw();
        };
    };
    BenchCompare("paint and draw, 500 buttons and 500 texts", "bare frames", perControl, paint(controls, bare),
                 paint(bare, controls), [] { return true; });
    FrameDestroy(controls);
    FrameDestroy(bare);

    // Tab through 1,000 buttons once round, beside visiting every frame of
    // the same tree in child order.
    constexpr uint32_t STOPS = 1000;
    const uint32_t dialog = FrameCreate(0, 0, 2, CtlDefDlgProc, nullptr, nullptr);
    FrameSetRect(dialog, {0, 0}, {1024, 768});
    for (uint32_t i = 0; i < STOPS; ++i) {
        const uint32_t button = FrameCreate(dialog, CTL_STYLE_TAB_STOP, i, CtlBtnProc, nullptr, nullptr);
        FrameSetRect(button, {(float)(i % 40) * 25, (float)(i / 40) * 30}, {24, 14});
    }
    FrameLayoutPass();
    const uint32_t first = FrameGetRelative(dialog, FRAME_REL_FIRST_CHILD, 0);
    uint32_t tabbed = 0, walked = 0;
    auto tabWalk = [&] {
        FrameSetFocus(first);
        tabbed = 0;
        do {
            Tab();
            ++tabbed;
        } while (FrameGetFocus() != first && tabbed <= STOPS);
    };
    auto treeWalk = [&] {
        walked = 0;
        for (uint32_t c = FrameGetRelative(dialog, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(dialog, FRAME_REL_NEXT_CHILD, c))
            walked += FrameTestStyles(c, CTL_STYLE_TAB_STOP) ? 1 : 0;
    };
    BenchCompare("Tab walk over 1,000 buttons", "walking the tree", BenchPerItem("ns/stop", STOPS, 1e9), tabWalk,
                 treeWalk, [&] { return tabbed == STOPS && walked == STOPS; });
    FrameDestroy(dialog);

    Draw();
    IFrameFreeArtCache();
    FrameFlushFonts();
    BenchFrameRootDestroy(root);
}
