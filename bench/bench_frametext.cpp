// Text layout: a 10,000-character paragraph of Latin text and one of
// ideographs broken into lines, and 1,000 short labels measured, all with the
// graphics layer's fixed-width font. Beside them, a plain greedy word wrap
// of the same Latin paragraph with the same fixed width, as a yardstick.
#include <cstdint>
#include <string>

#include "bench/bench.h"
#include "engine/frame/frame_int.h"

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

// Greedy wrap at blanks, measuring character by character with a fixed
// advance as a font would; the lines it makes.
uint32_t PlainWrap(const std::wstring& text, float width, float advance) {
    uint32_t lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        float used = 0;
        size_t end = start;
        while (end < text.size() && used + advance <= width) {
            used += advance;
            ++end;
        }
        ++lines;
        if (end == text.size())
            break;
        size_t brk = end;
        while (brk > start && text[brk] != L' ')
            --brk;
        start = brk == start ? end : brk + 1;
    }
    return lines;
}

}  // namespace

BENCH(frametext) {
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
        BenchReport(label.c_str(), CHARS / seconds / 1e6, "M chars/s");
    }
    uint32_t plainLines = 0;
    const double plain = BenchTime([&] { plainLines = PlainWrap(latin, rect.x1, charWidth); });
    BenchKeep(plainLines);
    BenchReport("plain greedy wrap of the Latin text", CHARS / plain / 1e6, "M chars/s");

    // 1,000 short labels, each measured on one line.
    std::wstring labels[1000];
    for (uint32_t i = 0; i < 1000; ++i)
        labels[i] = L"Label " + std::to_wstring(i * 7919 % 100000);
    const double measure = BenchTime([&] {
        for (const std::wstring& label : labels)
            BenchKeep(FrameMeasureText(frame, label.c_str(), -1, {0, 0, 300, 30}, FRAME_TEXT_SINGLE_LINE,
                                       FRAME_TEXT_STYLE_DEFAULT, nullptr));
    });
    BenchReport("measuring 1,000 short labels", measure * 1e6, "us");
    BenchReport("per label", measure / 1000 * 1e9, "ns");

    FrameFlushFonts();
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
}
