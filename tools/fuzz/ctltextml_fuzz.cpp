// The markup language over hostile text: one typesetting pass with a
// snippet callback of fixed-width glyphs and an image callback, with three
// images of the caller's, a list bullet and archive images for the odd file
// ids. No text may fail an assertion, read past its terminating 0, invoke
// undefined behaviour, run without end or leak; every snippet the callback
// gets lies within the text, and what is placed has finite coordinates.
//
// Input: a byte for the layout width (in units of 8 glyphs), then the text as
// little-endian UTF-16 units (cut at the first zero). Inputs whose length is
// a multiple of four run with a log sink, so that the error lines are put
// together and checked (terminated, at most 1,023 characters); the others run
// without one, as the markup then skips them.
#include <cmath>
#include <cwchar>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextml_int.h"
#include "engine/frame/frame_int.h"
#include "testsupport/fakegr.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr float GLYPH = 8;
constexpr float LINE = 16;

CtlTextMlBullet s_bullet = {};
HGrMaterial s_images[3] = {};

struct Pass {
    const wchar_t* begin;
    const wchar_t* end;  // the terminating 0
    uint32_t snippets;
};

bool Finite(float value) {
    return std::isfinite(value);
}

void Snippet(const CtlTextMl::TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out,
             uint32_t* count, const wchar_t* text, void* context) {
    auto* pass = static_cast<Pass*>(context);
    FUZZ_CHECK(text >= pass->begin && text + *count <= pass->end);
    FUZZ_CHECK(Finite(rect.x0) && Finite(rect.y0) && Finite(rect.x1) && Finite(rect.y1));
    FUZZ_CHECK(offset->y <= 0);
    FUZZ_CHECK(state.anchorText[CtlTextMl::TEXT_PARAM_CHARS] == 0);
    ++pass->snippets;
    // As many glyphs as the rest of the line holds: a layout without
    // wrapping, ended early by a line feed.
    const float room = rect.x1 - rect.x0 - offset->x;
    uint32_t n = 0;
    while (n < *count && (float)(n + 1) * GLYPH <= room) {
        if (text[n++] == L'\n')
            break;
    }
    const float top = rect.y1 + offset->y;
    *out = n ? FrameRect{rect.x0 + offset->x, top - LINE, rect.x0 + offset->x + (float)n * GLYPH, top}
             : FrameRect{0, 0, 0, 0};
    offset->x += (float)n * GLYPH;
    *count = n;
}

void Image(const CtlTextMl::TextState&, HGrMaterial material, FramePoint pos, FramePoint size, FramePoint artSize,
           FramePoint viewPos, FramePoint viewSize, void*) {
    FUZZ_CHECK(material);
    FUZZ_CHECK(Finite(pos.x) && Finite(pos.y) && size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0);
    FUZZ_CHECK(viewSize.x > 0 && viewSize.y > 0 && Finite(viewPos.x) && Finite(viewPos.y));
}

HGrMaterial ColorMaterial(uint32_t argb) {
    const GrColor color = {argb};
    return GrBuildMaterialColor(&color, 0x3e0, 0);
}

void CheckLogLine(int, const wchar_t* text) {
    FUZZ_CHECK(text && wcslen(text) <= 1023);
}

void Start() {
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    FrameDefineFont(0, 0, 1, 0, {10, 20}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, {0xffffffff}, L"Body");
    FrameDefineTextStyle(1, 1, 0, {0xffff0000}, L"Big");
    // The fonts are made now, so that a run's count of graphics objects
    // does not see them come.
    FrameGetTextStyleHeight(0);
    FrameGetTextStyleHeight(1);
    for (uint32_t i = 0; i < 3; ++i)
        s_images[i] = ColorMaterial(0xff000000u | i);
    s_bullet = {ColorMaterial(0xff00ff00), {16, 16}, {0, 3}, {0, 0}, {16, 16}};
}

}  // namespace

// The archive of this target: the odd file ids are images.
bool ICtlTextMlImageFileExists(uint32_t fileId) {
    return fileId & 1;
}

HGrMaterial ICtlTextMlLoadImageFileId(uint32_t fileId) {
    return ColorMaterial(0xff000000u | (fileId & 0xffffff));
}

const CtlTextMlBullet& ICtlTextMlGetBullet() {
    return s_bullet;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    CFuzzInput input(data, size);
    const float width = (float)input.Byte() * GLYPH;
    std::vector<wchar_t> text;
    while (input.Left() >= 2) {
        const wchar_t c = (wchar_t)input.U16();
        if (!c)
            break;
        text.push_back(c);
    }
    text.push_back(0);

    const bool withSink = (size & 3) == 0;
    if (withSink)
        LogSinkAdd(CheckLogLine);
    const uint32_t live = vhtest::FakeGrLiveObjects();
    CtlTextMl::TextState base = {};
    base.anchorValue = ~0u;
    base.font = -1;
    Pass pass = {text.data(), text.data() + text.size() - 1, 0};
    FrameRect bounds;
    CtlTextMl::Markup(base, LINE, {0, 0, width, 400}, &bounds, text.data(), s_images, 3, Image, Snippet, &pass);
    FUZZ_CHECK(Finite(bounds.x0) && Finite(bounds.y0) && Finite(bounds.x1) && Finite(bounds.y1));
    // Without images and bullets, as the collecting pass runs it.
    CtlTextMl::Markup(base, LINE, {0, 0, width, 0}, nullptr, text.data(), nullptr, 0, nullptr, Snippet, &pass);
    // Every image loaded for the pass was released.
    FUZZ_CHECK(vhtest::FakeGrLiveObjects() == live);
    vhtest::FakeGrReset();
    if (withSink)
        LogSinkRemove(CheckLogLine);
    return 0;
}
