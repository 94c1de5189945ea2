// Fonts, text styles, text requests and text layout, with the graphics
// layer's fixed-width fake font and the coded text's decoding fake.
#include "engine/frame/frame_test.h"
#include "engine/text/text.h"
#include "testsupport/fakegr.h"

using namespace frametest;
using vhtest::FakeGrCalls;

namespace {

// A coded string of text id 0 and a literal run: what the decoding fake
// answers is the run.
std::wstring TextCoded(const std::wstring& literal) {
    // Each part is appended as one wide unit, so the result is a single null-terminated string
    // that c_str() can hand to FrameRequestText. The literal has to stay between CONCAT_LITERAL
    // and TERM_INTERMEDIATE, since the markers delimit the run.
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

// Puts out exactly one char per wide unit, so a line's length can still be checked after non-ASCII
// text has become '#': four ideographs read as "####". The count comes from the caller, because a
// line's text is not terminated where the line ends.
std::string Narrow(const wchar_t* text, uint32_t chars) {
    std::string out;
    for (uint32_t i = 0; i < chars; ++i)
        out += text[i] < 0x80 ? (char)text[i] : '#';
    return out;
}

// Wraps the base fixture with a count of live graphics objects. A test that keeps a font or model
// handle open fails in TearDown, even if its own expectations passed.
class FrameTextTest : public FrameTest {
protected:
    // The order matters: the base fixture has to make its font and cursors before the count is
    // taken, and the frame comes after it. Whatever the frame and the test add must therefore be
    // gone again by TearDown.
    void SetUp() override {
        FrameTest::SetUp();
        vhtest::FakeGrReset();
        live = vhtest::FakeGrLiveObjects();
        frame = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    }

    void TearDown() override {
        FrameTest::TearDown();
        // The fixture's font 0 and the root's cursor slots are gone too.
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live - 1 - FRAME_CURSORS);
    }

    // Matches by prefix, so "GrFontCreate" counts GrFontCreateDefault calls as well. Pass a longer
    // prefix to tell the two apart.
    uint32_t CountCalls(const std::string& prefix) {
        uint32_t n = 0;
        for (const std::string& call : FakeGrCalls())
            n += call.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // The lines of a layout with the fixture's font (8 units a character,
    // 16 high) in a rectangle `chars` characters wide and `lines` lines high.
    std::vector<FrameTextLine> Lines(const wchar_t* text, float chars, float lines = 20, uint32_t flags = 0,
                                     float indentChars = 0) {
        // Receives one record per laid-out line. The records are copied into the returned vector,
        // so the result does not depend on this local array.
        TArray<FrameTextLine> data;
        FramePoint continuation = {indentChars * 8, 0};
        FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &data, &continuation};
        // The continuation pointer is set in any case, but without this flag the layout is
        // expected to start at the left edge. Callers with no indent thus test the plain path.
        if (indentChars)
            params.flags |= FRAME_TEXT_PARAM_CONTINUATION;
        // Each line takes 16 units plus a gap of 2, with no gap after the last. The default 20
        // lines give 20 * 18 - 2 = 358, roomy enough that the height does not cut the short test
        // texts.
        const float height = lines * 18 - 2;
        FrameMeasureText(frame, text, -1, {0, 0, chars * 8, height}, flags, FRAME_TEXT_STYLE_DEFAULT, &params);
        return std::vector<FrameTextLine>(data.Ptr(), data.Ptr() + data.Count());
    }

    // Uses charsDrawn, not charsConsumed, so blanks and newlines swallowed at a break do not show
    // up in the expected strings. An empty line comes out as "".
    std::vector<std::string> Drawn(const std::vector<FrameTextLine>& lines) {
        std::vector<std::string> out;
        for (const FrameTextLine& line : lines)
            out.push_back(Narrow(line.text, line.charsDrawn));
        return out;
    }

    uint32_t frame = 0;
    uint32_t live = 0;
};

// ---------------------------------------------------------------------------
// Fonts.

TEST_F(FrameTextTest, FontsAreMadeFromTheTableOnFirstUse) {
    // Only the first of the three entries has a name; the empty and the null one must be skipped
    // together with their ranges. That is why the first lookup below expects one GrFontAddRange
    // call and not three.
    const wchar_t* names[3] = {L"fonts\\latin", L"", nullptr};
    const FrameFontRange ranges[3] = {{0x21, 0x7F}, {0xA1, 0x100}, {0x391, 0x460}};
    FrameDefineFont(0, 0, 1, 0x100, {10, 20}, 3, names, ranges);
    FrameDefineFont(0, 0, 3, 0x4, {12, 30}, 0, nullptr, nullptr);
    // Font 1 already has files, so defining it again trips the assertion. The next check does the
    // same for a font with zero height.
    EXPECT_ASSERTS(FrameDefineFont(0, 0, 1, 0, {10, 20}, 0, nullptr, nullptr), "data->fileCount == 0");
    EXPECT_ASSERTS(FrameDefineFont(0, 0, 4, 0, {10, 0}, 0, nullptr, nullptr), "extents.y");

    struct Case {
        uint32_t index;
        float height;
        uint32_t flags;
        uint32_t calls;  // graphics calls the lookup made
    };
    // The rows share one font cache and depend on their order: the first creates font 1, the
    // second finds it cached, and the third falls back from 2 to 1 without a graphics call. Index
    // 9 likewise reuses font 3 made by the row before it.
    const Case cases[] = {
        {1, 20, 0x100, 2},  // made from its files: the files with a name only
        {1, 20, 0x100, 0},  // cached
        {2, 20, 0, 0},      // not defined: the defined one below it, flags left out
        {3, 30, 0x4, 1},    // no files: the built-in font at its own height
        {9, 30, 0, 0},      // beyond the defined ones: the highest
    };
    std::string name1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        vhtest::FakeGrReset();
        HGrFont font = nullptr;
        float height = 0;
        // Starts at a value no row expects, so a lookup that left the flags unwritten would fail
        // the rows that expect 0.
        uint32_t flags = 7;
        FrameGetFont(c.index, &font, &height, &flags);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(FakeGrCalls().size(), c.calls);
        // Font 1 is looked up twice; a nonzero call count picks the lookup that creates it. The
        // name is saved here for the fallback row to compare with.
        if (c.index == 1 && c.calls) {
            name1 = vhtest::FakeGrFontName(font);
            EXPECT_EQ(FakeGrCalls(), (std::vector<std::string>{"GrFontCreate(0, 10x20) " + name1,
                                                               "GrFontAddRange(" + name1 + ", 0x21, 0x7f, fonts\\latin)"}));
        }
        if (c.index == 2) {
            EXPECT_EQ(vhtest::FakeGrFontName(font), name1);
        }
        // The lookup hands out a reference that the caller must close. Leaving it open would upset
        // the count in TearDown.
        HandleClose(font);
    }
    // Heights follow the pixel size; a flush makes them again.
    IFrameSetScreenMetrics({1280, 960}, 1.25f);
    float height = 0;
    // Any output may be null. With no font handle asked for there is nothing to close, and the
    // height is 20 * 1.25 = 25.
    FrameGetFont(1, nullptr, &height, nullptr);
    EXPECT_EQ(height, 25.0f);
    FrameFlushFonts();
    vhtest::FakeGrReset();
    // Index 2 falls back to font 1, which the flush dropped. One creation is expected, so the
    // flush itself does not rebuild the fonts; the next lookup does.
    FrameGetFont(2, nullptr, nullptr, nullptr);
    EXPECT_EQ(CountCalls("GrFontCreate"), 1u);
}

TEST_F(FrameTextTest, WithoutFontsEveryIndexGetsTheBuiltInFont) {
    IFrameFontReset();
    vhtest::FakeGrReset();
    for (uint32_t index : {0u, 5u, 2u}) {
        float height = 0;
        FrameGetFont(index, nullptr, &height, nullptr);
        EXPECT_EQ(height, 14.0f);
    }
    // Three different indices share one built-in font: the first lookup makes it and the other two
    // add no graphics call.
    EXPECT_EQ(CountCalls("GrFontCreateDefault"), 1u);
    EXPECT_EQ(FakeGrCalls().size(), 1u);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);  // for the fixture's count
    // Defining a font does not create it. After the flush, the height lookup for style 0, which
    // falls back to font 0 when no styles are defined, asks for the font again.
    FrameFlushFonts();
    FrameGetTextStyleHeight(0);
}

// ---------------------------------------------------------------------------
// Styles.

TEST_F(FrameTextTest, TextStyles) {
    // No styles: the default style, font 0.
    EXPECT_EQ(FrameGetTextStyleHeight(3), 16.0f);
    FrameDefineFont(0, 0, 1, 0, {10, 20}, 0, nullptr, nullptr);
    // Style 2 is defined before 0 and 1, so the table has to grow over a gap. Style 1 is left
    // undefined on purpose and is read below to check what fills the gap.
    FrameDefineTextStyle(2, 1, 0x40, {0xFF102030}, L"Header1");
    FrameDefineTextStyle(0, 0, 0, {0xFFF0F0F0}, L"Body");
    // A colour with zero alpha is refused in a style. FrameBuildText takes {0} to mean that the
    // style's colour applies, so a style must have a real one.
    EXPECT_ASSERTS(FrameDefineTextStyle(0, 0, 0, {0x00FFFFFF}, nullptr), "color.a != 0");
    // Names are found regardless of case, and an unknown name gives -1. The result is therefore
    // signed and needs a check before use as an index.
    EXPECT_EQ(FrameFindTextStyle(L"header1"), 2);
    EXPECT_EQ(FrameFindTextStyle(L"BODY"), 0);
    EXPECT_EQ(FrameFindTextStyle(L"Emphasis"), -1);
    EXPECT_EQ(IFrameGetStyle(1).color.argb, 0xFFFFFFFFu);  // grown: the default
    EXPECT_EQ(IFrameGetStyle(9).fontIndex, 1);             // beyond: the last
    EXPECT_EQ(FrameGetTextStyleHeight(2), 20.0f);
    // The default marker is not an index into the table. It has to be resolved to a real style
    // before a height can be looked up.
    EXPECT_ASSERTS(FrameGetTextStyleHeight((uint32_t)FRAME_TEXT_STYLE_DEFAULT), "style != FRAME_TEXT_STYLE_DEFAULT");

    // A frame's style: set with FRAME_MSG_TEXT_STYLE, inherited by new children.
    TakeTrace();
    FrameSetTextStyle(frame, 2);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"C1:" + std::to_string(frame) + ":53"}));
    EXPECT_EQ(FrameGetTextHeight(frame), 20.0f);
    // The child is created after the style was set and so starts with 2. The frame made under the
    // root just below gets the root's 0, which shows that the style comes from the parent and not
    // from the last one set.
    const uint32_t child = FrameCreate(frame, 0, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(FrameGetTextStyle(child), 2);
    EXPECT_EQ(FrameGetTextStyle(FrameCreate(0, 0, 2, nullptr, nullptr, nullptr)), 0);
}

// ---------------------------------------------------------------------------
// Text requests.

TEST_F(FrameTextTest, RequestedTextArrivesAsAMessage) {
    std::vector<std::pair<uint32_t, std::wstring>> texts;
    // The handler is keyed by the class number, not by a frame, so it also sees messages to other
    // frames made with TraceProc<1>. The text is copied into a wstring as it arrives.
    s_actions[{1, FRAME_MSG_TEXT}] = [&](const FrameMsgHdr*, void* param, void*) {
        const auto* message = static_cast<const FrameMsgText*>(param);
        texts.push_back({message->tag, message->text});
        return 0;
    };
    // Answers take two ticks. The first tick must deliver nothing, which leaves time to replace or
    // cancel a request while it is pending.
    vhtest::FakeTextReset(2);
    FrameRequestText(frame, TextCoded(L"first").c_str(), 5);
    FrameRequestText(frame, TextCoded(L"other").c_str(), 6);
    FrameRequestText(frame, TextCoded(L"second").c_str(), 5);  // replaces the first of tag 5
    EXPECT_EQ(vhtest::FakeTextCancelled(), 1u);
    vhtest::FakeTextTick();
    EXPECT_TRUE(texts.empty());
    vhtest::FakeTextTick();
    // Tag 6 comes first although tag 5 was requested before it: the replacement cancelled the old
    // request and joined the queue behind "other".
    EXPECT_EQ(texts, (std::vector<std::pair<uint32_t, std::wstring>>{{6, L"other"}, {5, L"second"}}));
    EXPECT_EQ(IFrameTextRequestCount(), 0u);
    EXPECT_EQ(FrameFromId(frame)->text.requests, 0u);

    // A destroyed frame's requests are cancelled; nothing arrives.
    const uint32_t doomed = FrameCreate(0, 0, 2, TraceProc<1>, nullptr, nullptr);
    // This frame uses the same class as the first, so a message that reached it would be recorded
    // in texts and fail the comparison below.
    FrameRequestText(doomed, TextCoded(L"never").c_str(), 1);
    FrameRequestText(doomed, TextCoded(L"never").c_str(), 2);
    // Uses tag 1, like a request of the doomed frame. Tags are separate for each frame, so neither
    // replaces the other and this one must survive the destruction.
    FrameRequestText(frame, TextCoded(L"kept").c_str(), 1);
    FrameDestroy(doomed);
    // The count is read before any tick: destroying the frame cancels its two requests at once,
    // not when their answers come due.
    EXPECT_EQ(vhtest::FakeTextPending(), 1u);
    texts.clear();
    vhtest::FakeTextTick();
    vhtest::FakeTextTick();
    EXPECT_EQ(texts, (std::vector<std::pair<uint32_t, std::wstring>>{{1, L"kept"}}));

    // Text that is at hand arrives inside the request, and its handler may
    // ask again.
    vhtest::FakeTextReset(0);
    texts.clear();
    s_actions[{1, FRAME_MSG_TEXT}] = [&](const FrameMsgHdr* hdr, void* param, void*) {
        const auto* message = static_cast<const FrameMsgText*>(param);
        texts.push_back({message->tag, message->text});
        // Only tag 1 asks again, so the nested delivery for tag 2 ends the recursion. The push
        // comes before the request, which puts "now" ahead of "again".
        if (message->tag == 1)
            FrameRequestText(hdr->frameId, TextCoded(L"again").c_str(), 2);
        return 0;
    };
    FrameRequestText(frame, TextCoded(L"now").c_str(), 1);
    EXPECT_EQ(texts, (std::vector<std::pair<uint32_t, std::wstring>>{{1, L"now"}, {2, L"again"}}));
    EXPECT_EQ(IFrameTextRequestCount(), 0u);
    EXPECT_ASSERTS(FrameRequestText(frame, nullptr, 1), "string");
}

// ---------------------------------------------------------------------------
// Line breaking, with 8 units a character.

TEST_F(FrameTextTest, LineBreaking) {
    struct Case {
        const char* name;
        const wchar_t* text;
        float chars;   // rectangle width in characters
        float indent;  // first-line indent in characters
        std::vector<std::string> lines;
    };
    // A line that fits exactly is kept whole: "hello big" is 9 characters in a width of 9. In the
    // full stop row, "end.Next" counts as one word of 8, is cut at 6, and "xt word" would need 7,
    // so "word" moves down. In the ideographic full stop row four characters would fit, but the
    // stop would then start the next line, so the character before it moves down too.
    const Case cases[] = {
        {"words", L"hello big world", 9, 0, {"hello big", "world"}},
        {"blanks at the break are not drawn", L"ab   cd", 4, 0, {"ab", "cd"}},
        {"a newline ends the line", L"ab\ncd ef", 10, 0, {"ab", "cd ef"}},
        {"an empty line", L"ab\n\ncd", 10, 0, {"ab", "", "cd"}},
        {"an over-long word is cut at the width", L"abcdefghij", 4, 0, {"abcd", "efgh", "ij"}},
        {"no break after a full stop before a letter", L"end.Next word", 6, 0, {"end.Ne", "xt", "word"}},
        {"a closing bracket stays with its word", L"ab cd) ef", 5, 0, {"ab", "cd)", "ef"}},
        {"an opening bracket stays with its word", L"ab (cd ef", 5, 0, {"ab", "(cd", "ef"}},
        {"ideographs break anywhere", L"漢字漢字漢字", 4, 0, {"####", "##"}},
        {"Hangul breaks anywhere", L"가나다라마", 3, 0, {"###", "##"}},
        {"an ideographic full stop never starts a line", L"漢字漢字。漢", 4, 0, {"###", "###"}},
        {"an opening corner bracket never ends a line", L"漢字漢「字", 4, 0, {"###", "##"}},
        {"Latin beside ideographs", L"abc漢字", 4, 0, {"abc#", "#"}},
        {"an indented first line takes what fits", L"ab cd ef", 8, 5, {"ab", "cd ef"}},
        {"a word too long for the indented line moves down", L"longword next", 8, 5, {"", "longword", "next"}},
    };
    for (const Case& c : cases) {
        // The indent narrows only the first line. With width 8 and indent 5, three characters
        // remain: "ab" fits, but "longword" does not and moves down uncut, because a full line can
        // hold it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Drawn(Lines(c.text, c.chars, 20, 0, c.indent)), c.lines);
    }
    // The consumed counts cover the skipped break characters, and add up to
    // the whole text.
    const std::vector<FrameTextLine> lines = Lines(L"ab\ncd ef", 3);
    // Stops the test before the indexing below if the count is wrong. The lines consume "ab\n",
    // "cd " and "ef", so 3 + 3 + 2 makes the 8 characters of the text.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].charsConsumed, 3u);
    EXPECT_EQ(lines[1].charsConsumed, 3u);
    EXPECT_EQ(lines[2].charsConsumed, 2u);
    // A single line is cut at the width, newline or not.
    EXPECT_EQ(Drawn(Lines(L"abcdef\ngh", 4, 20, FRAME_TEXT_SINGLE_LINE)), (std::vector<std::string>{"abcd"}));
}

TEST_F(FrameTextTest, AtMostTheLinesTheRectangleHolds) {
    // (H + 2) / (h + 2) lines, to the nearest, at least one; h = 16.
    struct Case {
        float height;
        uint32_t lines;
    };
    // 60 gives 62 / 18 = 3.44 and so 3 lines, while 64 gives 66 / 18 = 3.67 and so 4. Height 0
    // rounds to none and is raised to one. The huge height stops at 9, because the text has only
    // nine letters at one per line.
    const Case cases[] = {{0, 1}, {16, 1}, {34, 2}, {52, 3}, {60, 3}, {64, 4}, {5000000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TArray<FrameTextLine> data;
        uint32_t chars = 0;
        FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA | FRAME_TEXT_PARAM_CHARS, nullptr, &chars, &data,
                                  nullptr};
        FrameMeasureText(frame, L"a b c d e f g h i", -1, {0, 0, 8, c.height}, 0, FRAME_TEXT_STYLE_DEFAULT, &params);
        EXPECT_EQ(data.Count(), c.lines);
        // Each line consumes its letter and the blank after it. The ninth letter has no blank,
        // hence the limit of 17, the length of the text.
        EXPECT_EQ(chars, std::min(17u, 2 * c.lines));
    }
}

// ---------------------------------------------------------------------------
// Placement, measuring and models.

TEST_F(FrameTextTest, LinesArePlacedByTheLayoutFlags) {
    // Y grows upwards, so the top line sits at 400 - 16 = 384 and later lines have smaller values.
    const FrameRect rect = {100, 200, 260, 400};
    struct Case {
        uint32_t flags;
        float x0, x1;  // of "ab" and "cdef" (16 and 32 wide)
        float y;       // of the first line
    };
    // Right alignment gives 260 - 16 = 244 and 260 - 32 = 228; centring about 180 gives 172 and
    // 164. At the bottom the second line rests on 200 and the first is 18 above it. Centred
    // vertically, the block is 34 high with its top at 317, so the first line starts at 301.
    const Case cases[] = {
        {0, 100, 100, 384},
        {FRAME_TEXT_RIGHT, 244, 228, 384},
        {FRAME_TEXT_CENTRE, 172, 164, 384},
        {FRAME_TEXT_BOTTOM, 100, 100, 218},
        {FRAME_TEXT_VCENTRE, 100, 100, 0.5f * (18 * 2 - 2) + 300 - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TArray<FrameTextLine> data;
        FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &data, nullptr};
        FrameMeasureText(frame, L"ab\ncdef", -1, rect, c.flags, FRAME_TEXT_STYLE_DEFAULT, &params);
        ASSERT_EQ(data.Count(), 2u);
        EXPECT_EQ(data[0].box.x0, c.x0);
        EXPECT_EQ(data[1].box.x0, c.x1);
        EXPECT_EQ(data[0].box.y0, c.y);
        EXPECT_EQ(data[0].box.y1, c.y + 16);
        EXPECT_EQ(data[1].box.y0, c.y - 18);  // down by the height and two pixels
        EXPECT_EQ(data[1].box.x1 - data[1].box.x0, 32.0f);
    }
    // Positions are rounded to whole pixels.
    IFrameSetScreenMetrics({800, 600}, 1.25f);
    TArray<FrameTextLine> data;
    FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &data, nullptr};
    FrameMeasureText(frame, L"ab", -1, {1, 0, 101, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, &params);
    ASSERT_EQ(data.Count(), 1u);
    // A pixel is now 1.25 units wide. The left edge 1 is 0.8 pixels, which rounds to one pixel, or
    // 1.25 units. The font's height has grown to 20, and 80 is 64 whole pixels.
    EXPECT_EQ(data[0].box.x0, 1.25f);
    EXPECT_EQ(data[0].box.y0, 80.0f);  // 100 - 20 is already on the grid
}

TEST_F(FrameTextTest, MeasureAndContinue) {
    const FrameRect rect = {0, 0, 200, 100};
    auto measure = [&](const wchar_t* text) {
        return FrameMeasureText(frame, text, -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
    };
    FrameSize size = measure(L"");
    EXPECT_EQ(size.width, 0.0f);
    EXPECT_EQ(size.height, 0.0f);
    size = measure(L"hello");
    EXPECT_EQ(size.width, 40.0f);
    EXPECT_EQ(size.height, 16.0f);
    // The width is that of the widest line, "world!" at 6 * 8 = 48. The height is two lines of 16
    // and one gap of 2.
    size = measure(L"hello\nworld!");
    EXPECT_EQ(size.width, 48.0f);
    EXPECT_EQ(size.height, 34.0f);
    // An explicit count measures only the first two characters, where -1 takes the text up to its
    // terminator.
    size = FrameMeasureText(frame, L"hello", 2, rect, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
    EXPECT_EQ(size.width, 16.0f);

    // A second text goes on where the first ended.
    FramePoint at = {0, 0};
    FrameTextParams params = {FRAME_TEXT_PARAM_CONTINUATION, nullptr, nullptr, nullptr, &at};
    FrameMeasureText(frame, L"abc", -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, &params);
    EXPECT_EQ(at.x, 24.0f);
    EXPECT_EQ(at.y, 0.0f);
    TArray<FrameTextLine> data;
    params.flags |= FRAME_TEXT_PARAM_LINE_DATA;
    params.lineData = &data;
    // After 24 units, "de " leaves too little room for the 25 x's, but they fill a whole line
    // exactly: 25 * 8 = 200. The end is therefore at x 200, one line step of 18 down, with no
    // third line.
    const std::wstring more = L"de " + std::wstring(25, L'x');  // 2 more fit the line, the rest wraps
    FrameMeasureText(frame, more.c_str(), -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, &params);
    ASSERT_EQ(data.Count(), 2u);
    EXPECT_EQ(data[0].box.x0, 24.0f);
    EXPECT_EQ(data[0].box.y0, 84.0f);
    EXPECT_EQ(data[1].box.x0, 0.0f);
    EXPECT_EQ(data[1].box.y0, 66.0f);
    EXPECT_EQ(at.x, 200.0f);
    EXPECT_EQ(at.y, -18.0f);
}

TEST_F(FrameTextTest, ModelsCarryTheStyleAndTheFlags) {
    FrameDefineFont(0, 0, 1, 0x08, {10, 20}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, {0xFFF0F0F0}, nullptr);
    FrameDefineTextStyle(1, 1, 0x11, {0xFF102030}, nullptr);
    TArray<HGrModel> models;
    vhtest::FakeGrReset();
    // The font's 0x08, the style's 0x11 and the 0x200 passed here are combined before the
    // exclusive bits are settled. The colour {0} leaves the choice to the style.
    FrameBuildText(frame, L"one two", -1, {0, 0, 32, 100}, 0, 1, 0x200, {0}, nullptr, &models);
    // 0x01, 0x08 and 0x10 are exclusive: 0x01 wins; 0x200 stays.
    ASSERT_EQ(models.Count(), 2u);
    std::vector<std::string> builds;
    // Font creation is recorded in the same list, so only the model calls are picked out. Cutting
    // after the last ')' drops whatever the fake logs behind the call.
    for (const std::string& call : FakeGrCalls()) {
        if (call.rfind("GrFontBuildModel", 0) == 0)
            builds.push_back(call.substr(0, call.rfind(')') + 1));
    }
    // The opening "GrFontBuildModel(" is 17 characters long, so the font's name runs from there to
    // the first comma. The empty check keeps substr from throwing when no model was built.
    const std::string font = builds.empty() ? "" : builds[0].substr(17, builds[0].find(',') - 17);
    EXPECT_EQ(builds, (std::vector<std::string>{
                          "GrFontBuildModel(" + font + ", \"one\", 20, 0, 80, 0xff102030, 0x201)",
                          "GrFontBuildModel(" + font + ", \"two\", 20, 0, 58, 0xff102030, 0x201)",
                      }));
    // A colour of its own wins over the style's.
    FrameBuildText(frame, L"x", -1, {0, 0, 32, 100}, 0, 0, 0, {0x80000001}, nullptr, &models);
    EXPECT_NE(FakeGrCalls().back().find("0x80000001"), std::string::npos);
    // The second build appends to the array, so this loop closes the models of both builds. Each
    // entry holds a reference that the caller owns.
    for (uint32_t i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    EXPECT_ASSERTS(FrameBuildText(frame, nullptr, -1, {0, 0, 32, 100}, 0, 0, 0, {0}, nullptr, &models), "text");
}

TEST_F(FrameTextTest, AddedTextLandsInTheFramesLayer) {
    s_bases[1] = FrameRootProc;
    const uint32_t painted = FrameCreate(0, 0, 2, TraceProc<1>, nullptr, nullptr);
    FrameSetRect(painted, {0, 0}, {100, 100});
    TArray<HGrModel> kept;
    // A class that is sent a text record lays it out into its layer 6.
    s_actions[{1, FRAME_MSG_EX + 5}] = [](const FrameMsgHdr* hdr, void* param, void*) {
        FrameAddTextParams(hdr->frameId, *static_cast<const FrameTextRecord*>(param));
        return 9;
    };
    s_actions[{1, FRAME_MSG_PAINT}] = [&](const FrameMsgHdr* hdr, void* param, void*) {
        // A bit mask of the layers to paint, where bit n stands for layer n. Each layer is filled
        // only when its bit is set.
        const uint32_t layers = static_cast<const FrameMsgPaint*>(param)->layers;
        if (layers & (1 << 6)) {
            // At 48 units a line holds six characters. "one two" needs seven, so the text breaks
            // into three lines, which become the three models expected in layer 6. The 9 is the
            // handler's own return value, passed back through the send.
            const FrameRect rect = {0, 0, 48, 100};
            EXPECT_EQ(FrameSendTextMessage(hdr->frameId, FRAME_MSG_EX + 5, L"one two three", -1, &rect, 0, 0, 0,
                                           nullptr, nullptr),
                      9);
        }
        if (layers & (1 << 2))
            FrameAddText(hdr->frameId, L"four", -1, {0, 0, 100, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, {0}, nullptr,
                         &kept, 2);
        return 1;
    };
    // The tick runs the paint handler, so the layers and the kept array are filled only after it.
    Tick(16);
    EXPECT_EQ(FrameFromId(painted)->content.layers[6].Count(), 3u);
    EXPECT_EQ(FrameFromId(painted)->content.layers[2].Count(), 1u);
    ASSERT_EQ(kept.Count(), 1u);
    HandleClose(kept[0]);  // the layer keeps its own reference
    FrameDestroy(painted);
    const FrameRect rect = {};
    // FRAME_MSG_TEXT lies below FRAME_MSG_EX, and text records may be sent only with message ids
    // from FRAME_MSG_EX upwards.
    EXPECT_ASSERTS(FrameSendTextMessage(frame, FRAME_MSG_TEXT, L"x", -1, &rect, 0, 0, 0, nullptr, nullptr),
                   "msgId >= FRAME_MSG_EX");
}

}  // namespace
