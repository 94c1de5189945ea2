// Text layout: a 10,000-character paragraph of Latin text and one of
// ideographs broken into lines, and 1,000 short labels measured, all with the
// graphics layer's fixed-width font. The Latin layout is compared with a
// plain wrap doing the same work; every layout is checked to place each
// character once in lines that fit, and each label's width against the
// font's own measure.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"

namespace {

constexpr uint32_t CHARS = 10000;

std::wstring LatinParagraph() {
    static const wchar_t* const WORDS[] = {L"the",   L"quick", L"brown", L"fox,",   L"jumps", L"over",
                                           L"lazy",  L"dogs.", L"Sphinx", L"of",    L"black", L"quartz",
                                           L"judge", L"my",    L"vow!",  L"(maybe)"};
    std::wstring text;
    for (uint32_t i = 0; text.size() < CHARS; ++i) {
        text += WORDS[(i * 7) % 16];
        text += L' ';
    }
    text.resize(CHARS);
    return text;
}

std::wstring IdeographParagraph() {
    std::wstring text;
    for (uint32_t i = 0; text.size() < CHARS; ++i)
        text += (i % 23 == 22) ? L'\x3002' : (wchar_t)(0x4E00 + (i * 37) % 5000);
    return text;
}

// Whether lines follow one another through the whole text, each within the
// width, as a layout must place them.
bool LinesCoverText(const TArray<FrameTextLine>& lines, const std::wstring& text, float width) {
    const wchar_t* at = text.c_str();
    for (uint32_t i = 0; i < lines.Count(); ++i) {
        const FrameTextLine& line = lines[i];
        if (line.text != at || line.charsDrawn > line.charsConsumed || !line.charsConsumed ||
            line.box.x1 - line.box.x0 > width)
            return false;
        at += line.charsConsumed;
    }
    return at == text.c_str() + text.size();
}

// The reference for the Latin paragraph: the same layout written plainly.
// The font's glyphs are not of one width and each is placed against the one
// before it, so the reference fits a line with the same font call
// (GrFontMeasureText, how many characters fit in the width); a line that
// does not end the text breaks at the last place the line-break rules
// allow: between two characters where one is a blank or an ideograph, not
// before a closing mark, not after an opening one; the blanks before the
// break are not drawn and one blank after it is skipped; a shortened line is
// measured again.
struct RefLine {
    uint32_t start, drawn, consumed;
    float width;
};

constexpr wchar_t REF_NO_LINE_START[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};
constexpr wchar_t REF_NO_LINE_END[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6};

struct RefWrap {
    HGrFont font;
    float height;
    uint32_t flags;
    float width;
    bool noStart[0x10000] = {};
    bool noEnd[0x10000] = {};

    RefWrap() {
        for (wchar_t c : REF_NO_LINE_START)
            noStart[c] = true;
        for (wchar_t c : REF_NO_LINE_END)
            noEnd[c] = true;
    }
    static bool Blank(wchar_t c) { return c <= 0x20; }
    static bool Ideograph(wchar_t c) {
        return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
               (c >= 0xFF00 && c <= 0xFFDC);
    }
    bool CanBreak(const wchar_t* text, uint32_t lineStart, uint32_t pos) const {
        const wchar_t c = text[pos];
        if (pos == lineStart)
            return Blank(c);
        const wchar_t prev = text[pos - 1];
        if (!Blank(c) && !Blank(prev) && !Ideograph(c) && !Ideograph(prev))
            return false;
        return !noStart[c] && !noEnd[prev];
    }
    void Wrap(const std::wstring& text, std::vector<RefLine>* lines) const {
        lines->clear();
        const wchar_t* t = text.c_str();
        const uint32_t total = (uint32_t)text.size();
        uint32_t pos = 0;
        while (pos < total && lines->size() < 1000) {
            uint32_t n = 0;
            float measured = 0;
            GrFontMeasureText(font, t + pos, total - pos, width, height, flags, &n, &measured);
            uint32_t e = pos + n;
            for (uint32_t i = pos; i < e; ++i) {
                if (t[i] == L'\n') {
                    e = i;
                    break;
                }
            }
            RefLine line = {pos, e - pos, e - pos, measured};
            if (e < total) {
                uint32_t b = e + 1;
                for (uint32_t p = e + 1; p-- > pos;) {
                    if (CanBreak(t, pos, p)) {
                        b = p;
                        break;
                    }
                }
                if (b <= e) {
                    uint32_t end = b;
                    while (end > pos && Blank(t[end - 1]))
                        --end;
                    line.drawn = end - pos;
                    line.consumed = b - pos + (Blank(t[b]) ? 1 : 0);
                }
            }
            if (line.drawn != n) {
                line.width = 0;
                if (line.drawn)
                    GrFontMeasureText(font, t + pos, line.drawn, width, height, flags, nullptr, &line.width);
            }
            lines->push_back(line);
            pos += line.consumed;
        }
    }
};

}  // namespace

BENCH(frametext) {
    // The text measures through the graphics layer: its own device, freed
    // after the frames.
    const BenchNullDevice device;
    Frame* root = IFrameCreateRoot();
    const uint32_t frame = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    // A layout without a height limit takes up to 1,000 lines.
    const FrameRect rect = {0, 0, 600, 5000000};
    float charWidth = 0;
    {
        const FrameSize one = FrameMeasureText(frame, L"x", -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        charWidth = one.width;
    }

    const std::wstring latin = LatinParagraph();
    const std::wstring ideographs = IdeographParagraph();
    struct Paragraph {
        const char* what;
        const std::wstring* text;
    };
    for (const Paragraph& p : {Paragraph{"Latin", &latin}, Paragraph{"ideographs", &ideographs}}) {
        TArray<FrameTextLine> lines;
        uint32_t chars = 0;
        FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA | FRAME_TEXT_PARAM_CHARS, nullptr, &chars, &lines,
                                  nullptr};
        const double seconds = BenchTime([&] {
            lines.Truncate(0);
            BenchKeep(FrameMeasureText(frame, p.text->c_str(), -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, &params));
        });
        const std::string label = std::string("10,000 characters of ") + p.what + " (" +
                                  std::to_string(lines.Count()) + " lines)";
        BenchReport(label.c_str(), CHARS / seconds / 1e6, "M chars/s",
                    lines.Count() > 1 && chars == CHARS && LinesCoverText(lines, *p.text, rect.x1 - rect.x0));
    }
    {
        // Ours beside the reference, with the frame's font and style.
        auto* ref = new RefWrap;
        const FrameTextStyle style = IFrameGetStyle(0);
        uint32_t fontFlags = 0;
        FrameGetFont((uint32_t)style.fontIndex, &ref->font, &ref->height, &fontFlags);
        ref->flags = style.renderFlags | fontFlags;
        ref->width = rect.x1 - rect.x0;
        TArray<FrameTextLine> lines;
        uint32_t chars = 0;
        FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA | FRAME_TEXT_PARAM_CHARS, nullptr, &chars, &lines,
                                  nullptr};
        std::vector<RefLine> refLines;
        BenchCompare(
            "layout of 10,000 Latin characters", "plain wrap, same font measure and break rules",
            BenchRate("M chars/s", CHARS / 1e6),
            [&] {
                lines.Truncate(0);
                BenchKeep(FrameMeasureText(frame, latin.c_str(), -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, &params));
            },
            [&] { ref->Wrap(latin, &refLines); },
            [&] {
                if (lines.Count() != refLines.size() || lines.Count() < 2)
                    return false;
                for (uint32_t i = 0; i < lines.Count(); ++i) {
                    const FrameTextLine& a = lines[i];
                    const RefLine& b = refLines[i];
                    if ((uint32_t)(a.text - latin.c_str()) != b.start || a.charsDrawn != b.drawn ||
                        a.charsConsumed != b.consumed ||
                        std::fabs((a.box.x1 - a.box.x0) - b.width) > 0.01f * charWidth)
                        return false;
                }
                return true;
            });
        HandleClose(ref->font);
        delete ref;
    }
    // 1,000 short labels, each measured on one line.
    std::wstring labels[1000];
    for (uint32_t i = 0; i < 1000; ++i)
        labels[i] = L"Label " + std::to_wstring(i * 7919 % 100000);
    float widths[1000];
    const double measure = BenchTime([&] {
        for (uint32_t i = 0; i < 1000; ++i)
            widths[i] = FrameMeasureText(frame, labels[i].c_str(), -1, {0, 0, 300, 30}, FRAME_TEXT_SINGLE_LINE,
                                         FRAME_TEXT_STYLE_DEFAULT, nullptr)
                            .width;
    });
    // Each width as the font itself measures the label.
    bool widthsRight = true;
    {
        const FrameTextStyle style = IFrameGetStyle(0);
        HGrFont font = nullptr;
        float height = 0;
        uint32_t fontFlags = 0;
        FrameGetFont((uint32_t)style.fontIndex, &font, &height, &fontFlags);
        for (uint32_t i = 0; i < 1000; ++i) {
            uint32_t fit = 0;
            float width = 0;
            GrFontMeasureText(font, labels[i].c_str(), (uint32_t)labels[i].size(), 300, height,
                              style.renderFlags | fontFlags, &fit, &width);
            widthsRight &= fit == labels[i].size() && width > 0 && std::fabs(widths[i] - width) <= 0.01f * charWidth;
        }
        HandleClose(font);
    }
    BenchReport("measuring 1,000 short labels", measure * 1e6, "us", widthsRight);
    BenchReport("per label", measure / 1000 * 1e9, "ns");

    FrameFlushFonts();
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
}
