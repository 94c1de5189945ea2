// The edit box at its largest: a multi-line box holding 65,535 characters
// (with its terminator) painted whole, and a paste of as many characters
// through the filter of a multi-word letters box, each beside one
// FrameMeasureText of the same text (the wrapping that the paint does
// once). On the graphics layer's null back end with the system clipboard.
#include <cstdint>
#include <string>

#include "base/os/osclipboard.h"
#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"

namespace {

constexpr uint32_t CHARS = 0xffff - 1;  // the default maximum with its terminator

void Draw() {
    FrameLayoutPass();
    IFrameContentUpdate(0.016f);
    IFrameRenderDraw(0.016f);
    GrDeviceEndFrame(nullptr);
}

// Words of letters apart by single spaces, a line feed every 60 or so.
std::wstring SampleText(bool lineFeeds) {
    std::wstring text;
    const wchar_t* words[] = {L"alpha", L"beta", L"gamma", L"delta", L"epsilon", L"zeta"};
    for (uint32_t i = 0; text.size() < CHARS; ++i) {
        if (!text.empty())
            text += (lineFeeds && i % 10 == 0) ? L'\n' : L' ';
        text += words[i % 6];
    }
    text.resize(CHARS);
    if (text.back() == L' ' || text.back() == L'\n')
        text.back() = L'x';
    return text;
}

void CtrlV() {
    uint32_t consumed = 0;
    const EventKey down = {CTL_KEY_A + 21, 0, CTL_MOD_CTRL};
    EventHdr hdr = {0, EVENT_KEY_DOWN, sizeof(down), &consumed, nullptr};
    IFrameKeyOnEvent(&hdr, &down);
    EventHdr up = {0, EVENT_KEY_UP, sizeof(down), &consumed, nullptr};
    IFrameKeyOnEvent(&up, &down);
}

}  // namespace

BENCH(ctledit) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);

    const std::wstring lines = SampleText(true);
    const uint32_t box = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 1, CtlEditProc, nullptr, nullptr);
    FrameSetRect(box, {0, 0}, {600, 400});
    CtlEditSetText(box, lines.c_str());
    Draw();
    BenchCompare(
        "multi-line edit box: paint holding 65,535 characters", "one FrameMeasureText of the text (wrapped)",
        BenchRate("paints/s", 1),
        [box] {
            FrameInvalidate(box);
            Draw();
        },
        [box, &lines] {
            BenchKeep(FrameMeasureText(box, lines.c_str(), -1, {0, -1.0e6f, 580, 0}, 0, FRAME_TEXT_STYLE_DEFAULT,
                                       nullptr));
        },
        [box] { return CtlEditGetTextLength(box) == CHARS; });
    FrameDestroy(box);

    const std::wstring words = SampleText(false);
    const uint32_t edit = FrameCreate(0, CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, 2, CtlEditProc, nullptr,
                                      nullptr);
    FrameSetRect(edit, {0, 500}, {600, 30});
    Draw();
    FrameSetFocus(edit);
    OsClipboardSetText(words.c_str());
    BenchCompare(
        "edit box: paste of 65,535 characters through the filter", "one FrameMeasureText of the text (one line)",
        BenchRate("pastes/s", 1),
        [edit] {
            CtlEditSetText(edit, L"");
            CtrlV();
        },
        [edit, &words] {
            BenchKeep(FrameMeasureText(edit, words.c_str(), -1, {0, 0, 1.0e6f, 1.0e6f}, FRAME_TEXT_SINGLE_LINE,
                                       FRAME_TEXT_STYLE_DEFAULT, nullptr));
        },
        [edit] { return CtlEditGetTextLength(edit) == CHARS; });
    FrameSetFocus(0);
    FrameDestroy(edit);

    Draw();
    IFrameFreeArtCache();
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
    // The font table goes with the frames: the next benchmark defines its own.
    IFrameFontReset();
    BenchFrameRootDestroy(root);
    PropContextDestroy(context);
    PropContextSet(previous);
}
