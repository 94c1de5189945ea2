// Markup text: a tooltip of about 2,000 characters with 20 tags and 3
// images typeset in the markup text control's four passes (paint: the text
// models built; layout: measured with its line pieces; measure; the link
// collection), beside measuring the same text stripped of its tags once, on
// the graphics layer's null back end; and each pass alone, over deep nesting
// and over a text full of faulty tags.
#include <cstdint>
#include <string>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "bench/bench.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"

namespace {

constexpr float WIDTH = 300, HEIGHT = 100000;

struct PassContext {
    uint32_t frameId;
    uint32_t snippets;
    uint32_t images;
    uint32_t anchorChars;
    TArray<HGrModel> models;
    TArray<FrameTextLine> lines;
};

void Measure(PassContext* ctx, const CtlTextMl::TextState& state, const FrameRect& rect, FramePoint* offset,
             FrameRect* out, uint32_t* count, const wchar_t* text, TArray<FrameTextLine>* lines) {
    FrameRect bounds;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_CONTINUATION |
                                  (lines ? (uint32_t)FRAME_TEXT_PARAM_LINE_DATA : 0u),
                              &bounds, &chars, lines, offset};
    FrameMeasureText(ctx->frameId, text, (int32_t)*count, rect, 0, state.font, &params);
    *count = chars;
    *out = bounds.x1 >= bounds.x0 ? bounds : FrameRect{0, 0, 0, 0};
    ++ctx->snippets;
}

void PaintSnippet(const CtlTextMl::TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out,
                  uint32_t* count, const wchar_t* text, void* context) {
    auto* ctx = static_cast<PassContext*>(context);
    FrameRect bounds;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_CONTINUATION,
                              &bounds, &chars, nullptr, offset};
    FrameBuildText(ctx->frameId, text, (int32_t)*count, rect, 0, state.font, state.effects, state.textColor, &params,
                   &ctx->models);
    *count = chars;
    *out = bounds.x1 >= bounds.x0 ? bounds : FrameRect{0, 0, 0, 0};
    ++ctx->snippets;
}

void LayoutSnippet(const CtlTextMl::TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out,
                   uint32_t* count, const wchar_t* text, void* context) {
    auto* ctx = static_cast<PassContext*>(context);
    Measure(ctx, state, rect, offset, out, count, text, state.inAnchor ? &ctx->lines : nullptr);
}

void MeasureSnippet(const CtlTextMl::TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out,
                    uint32_t* count, const wchar_t* text, void* context) {
    Measure(static_cast<PassContext*>(context), state, rect, offset, out, count, text, nullptr);
}

void CollectSnippet(const CtlTextMl::TextState& state, const FrameRect&, FramePoint*, FrameRect*, uint32_t* count,
                    const wchar_t*, void* context) {
    auto* ctx = static_cast<PassContext*>(context);
    if (state.inAnchor)
        ctx->anchorChars += *count;
    ++ctx->snippets;
}

void PlaceImage(const CtlTextMl::TextState&, HGrMaterial, FramePoint, FramePoint, FramePoint, FramePoint, FramePoint,
                void* context) {
    ++static_cast<PassContext*>(context)->images;
}

// About 2,000 characters: 20 tags (3 of them images, 2 links) between
// sentences of plain text.
std::wstring Tooltip() {
    const std::wstring sentence = L"The blade hums with a cold light near the dark river. ";
    const wchar_t* tags[] = {
        L"<c=@ItemRare>", L"</c>", L"<b>", L"</b>", L"<img=0 size=(16,16)>", L"<br>",
        L"<a=1 text=Blade>", L"</a>", L"<c=#a0f5f8>", L"</c>", L"<img=1 size=(32,32) halign=right>",
        L"<p>", L"<u>", L"</u>", L"<a=2>", L"</a>", L"<li>", L"</li>", L"<img=2 size=(16,16) halign=center>",
        L"<brx>",
    };
    std::wstring text;
    for (const wchar_t* tag : tags)
        text += sentence.substr(0, 16 + text.size() % 32) + tag + sentence;
    return text;
}

std::wstring Stripped(const std::wstring& text) {
    std::wstring plain;
    bool inTag = false;
    for (wchar_t c : text) {
        if (c == L'<')
            inTag = true;
        else if (c == L'>' && inTag)
            inTag = false;
        else if (!inTag)
            plain += c;
    }
    return plain;
}

}  // namespace

BENCH(textml) {
    // The device first: the screen metrics reach the graphics layer's view.
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    const uint32_t frame = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);

    HGrMaterial images[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const GrColor color = {0xff102030u + i};
        images[i] = GrBuildMaterialColor(&color, 0x3e0, 0);
    }
    const std::wstring text = Tooltip();
    const std::wstring plain = Stripped(text);
    CtlTextMl::TextState base = {};
    base.anchorValue = ~0u;
    base.anchorColor.argb = 0xff64beeb;
    base.anchorTextParam = 256;
    base.anchorHoverColor.argb = 0xff78d2ff;
    base.font = -1;
    const float lineHeight = FrameGetTextHeight(frame);
    const FrameRect rect = {0, 0, WIDTH, HEIGHT};

    PassContext ctx = {frame, 0, 0, 0, {}, {}};
    FrameSize measured = {0, 0};
    auto fourPasses = [&] {
        ctx.snippets = ctx.images = ctx.anchorChars = 0;
        CtlTextMl::Markup(base, lineHeight, rect, nullptr, text.c_str(), images, 3, PlaceImage, PaintSnippet, &ctx);
        for (unsigned i = 0; i < ctx.models.Count(); ++i)
            HandleClose(ctx.models[i]);
        ctx.models.Truncate(0);
        ctx.lines.Truncate(0);
        CtlTextMl::Markup(base, lineHeight, rect, nullptr, text.c_str(), images, 3, PlaceImage, LayoutSnippet, &ctx);
        FrameRect bounds;
        CtlTextMl::Markup(base, lineHeight, rect, &bounds, text.c_str(), images, 3, PlaceImage, MeasureSnippet, &ctx);
        measured = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
        CtlTextMl::Markup(base, lineHeight, {0, 0, 0, 0}, nullptr, text.c_str(), images, 3, nullptr, CollectSnippet,
                          &ctx);
    };
    // Each pass alone: the paint builds the text models (released after
    // each run), the others only lay out.
    uint32_t built = 0;
    auto one = [&](CtlTextMl::SnippetFn fn, CtlTextMl::ImageFn image) {
        return [&, fn, image] {
            ctx.snippets = ctx.images = ctx.anchorChars = 0;
            CtlTextMl::Markup(base, lineHeight, image ? rect : FrameRect{0, 0, 0, 0}, nullptr, text.c_str(), images,
                              3, image, fn, &ctx);
            built = ctx.models.Count();
            for (unsigned i = 0; i < ctx.models.Count(); ++i)
                HandleClose(ctx.models[i]);
            ctx.models.Truncate(0);
            ctx.lines.Truncate(0);
        };
    };
    BenchMeasure("markup paint pass", BenchRate("texts/s", 1), one(PaintSnippet, PlaceImage),
                 [&] { return built > 0 && ctx.images == 3; });
    BenchMeasure("markup layout pass", BenchRate("texts/s", 1), one(LayoutSnippet, PlaceImage),
                 [&] { return ctx.snippets > 0 && ctx.images == 3; });
    BenchMeasure("markup measure pass", BenchRate("texts/s", 1), one(MeasureSnippet, PlaceImage),
                 [&] { return ctx.snippets > 0 && ctx.images == 3; });
    BenchMeasure("markup link collection pass", BenchRate("texts/s", 1), one(CollectSnippet, nullptr),
                 [&] { return ctx.anchorChars > 0 && ctx.images == 0; });
    // Deep tag nesting, as a hostile text brings it: one measure pass over
    // 16,000 open "<b>" and one over 16,000 closed pairs, each with a
    // character to lay out; the cost is to grow with the text alone.
    std::wstring unclosed, pairs;
    for (int i = 0; i < 16000; ++i) {
        unclosed += L"<b>x";
        pairs += L"<b>x</b>";
    }
    for (const std::wstring* deep : {&unclosed, &pairs}) {
        const std::string name = deep == &unclosed ? "markup measure pass, 16,000 open <b>"
                                                   : "markup measure pass, 16,000 closed <b> pairs";
        BenchMeasure(name.c_str(), BenchRate("texts/s", 1),
                     [&] {
                         ctx.snippets = 0;
                         CtlTextMl::Markup(base, lineHeight, {0, 0, WIDTH, 1e7f}, nullptr, deep->c_str(), images,
                                           3, PlaceImage, MeasureSnippet, &ctx);
                     },
                     [&] { return ctx.snippets == 16000; });  // every character reached
    }
    // A hostile text of 1,000 faulty tags, each of which logs an error line:
    // with a log reader, as in the client, every line is put together and
    // kept; with none, no line is put together.
    std::wstring faulty;
    for (int i = 0; i < 1000; ++i)
        faulty += L"<b bad=1>x";
    for (const bool kept : {true, false}) {
        uint32_t lines = 0;
        BenchMeasure(kept ? "markup measure pass, 1,000 faulty tags, their error lines kept"
                          : "markup measure pass, 1,000 faulty tags, no log reader",
                     BenchRate("texts/s", 1),
                     [&] {
                         LogQueue* reader = kept ? LogQueueCreate(0) : nullptr;
                         ctx.snippets = 0;
                         CtlTextMl::Markup(base, lineHeight, {0, 0, WIDTH, 1e7f}, nullptr, faulty.c_str(), images,
                                           3, PlaceImage, MeasureSnippet, &ctx);
                         lines = 0;
                         int severity = 0;
                         while (reader && LogQueueGetNext(reader, &severity))
                             ++lines;
                         if (reader)
                             LogQueueDestroy(reader);
                     },
                     [&] { return ctx.snippets == 1000 && lines == (kept ? 1000u : 0u); });
    }
    FrameSize plainSize = {0, 0};
    auto measurePlain = [&] {
        plainSize = FrameMeasureText(frame, plain.c_str(), -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
    };
    const std::string figure = "typesetting a tooltip of " + std::to_string(text.size()) + " characters, 20 tags";
    BenchCompare(figure.c_str(), "measuring it without tags", BenchRate("texts/s", 1), fourPasses, measurePlain,
                 [&] {
                     // Every image placed in three passes, both links
                     // collected, and the typeset text at least as tall as
                     // the plain one.
                     return ctx.images == 9 && ctx.anchorChars > 0 && measured.height >= plainSize.height &&
                            plainSize.height > 0;
                 });

    for (HGrMaterial material : images)
        HandleClose(material);
    FrameDestroy(frame);
    IFrameContentUpdate(0);
    IFrameFreeArtCache();
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
    FrameFlushFonts();
    BenchFrameRootDestroy(root);
}
