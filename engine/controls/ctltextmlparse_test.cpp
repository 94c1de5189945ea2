// The markup language and its typesetter, driven with a snippet callback of
// fixed-width glyphs and an image callback that records, the log captured.
#include <cwchar>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl_test.h"
#include "engine/controls/ctltextml.h"
#include "testsupport/archivefixture.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"

using namespace ctltest;
using CtlTextMl::ParamBlock;
using CtlTextMl::TextState;

namespace {

#include "engine/controls/ctltextml_images.inc"

constexpr uint32_t FILE_RED_32 = 1000;
constexpr uint32_t FILE_GREEN_16 = 1001;
constexpr uint32_t FILE_MISSING = 999999;
constexpr float GLYPH = 8;     // every character's width
constexpr float H0 = 16;       // the default line height
constexpr float PITCH = H0 + 2;

// One line the fake laid out, or one image placed.
struct Piece {
    std::wstring text;
    FrameRect box;
    TextState state;
};

struct Record {
    std::vector<Piece> lines;
    std::vector<Piece> images;  // text: empty; box: position and size
    std::vector<HGrMaterial> materials;
};

float Height(const TextState& state) {
    return state.font < 0 ? H0 : FrameGetTextStyleHeight((uint32_t)state.font);
}

// Fixed-width glyphs broken into lines at any character, as many lines as
// the rectangle holds; a line feed ends its line.
void FakeSnippet(const TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out, uint32_t* count,
                 const wchar_t* text, void* context) {
    auto* record = static_cast<Record*>(context);
    const float h = Height(state);
    uint32_t done = 0;
    bool any = false;
    FrameRect bounds = {0, 0, 0, 0};
    float x = offset->x, y = offset->y;
    while (done < *count) {
        const float top = rect.y1 + y;
        if (top - h < rect.y0 - 0.001f)
            break;
        const float room = rect.x1 - rect.x0 - x;
        uint32_t n = 0;
        while (done + n < *count && (float)(n + 1) * GLYPH <= room) {
            ++n;
            if (text[done + n - 1] == L'\n')
                break;
        }
        if (n) {
            const FrameRect box = {rect.x0 + x, top - h, rect.x0 + x + (float)n * GLYPH, top};
            record->lines.push_back({std::wstring(text + done, n), box, state});
            bounds = any ? FrameRect{std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0),
                                     std::max(bounds.x1, box.x1), std::max(bounds.y1, box.y1)}
                         : box;
            any = true;
            done += n;
            x += (float)n * GLYPH;
        }
        if (done == *count || (n && text[done - 1] == L'\n'))
            break;
        x = 0;
        y -= h + 2;
    }
    offset->x = x;
    offset->y = y;
    *count = done;
    *out = bounds;
}

void FakeImage(const TextState& state, HGrMaterial material, FramePoint pos, FramePoint size, FramePoint,
               FramePoint, FramePoint, void* context) {
    auto* record = static_cast<Record*>(context);
    record->images.push_back({L"", {pos.x, pos.y, pos.x + size.x, pos.y + size.y}, state});
    record->materials.push_back(material);
}

TextState BaseState() {
    TextState state;
    memset(&state, 0, sizeof(state));
    state.anchorValue = ~0u;
    state.font = -1;
    return state;
}

class CtlTextMlLang : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_archive.SetUp();
        Store(FILE_RED_32, MARKUP_IMAGE_RED_32, sizeof(MARKUP_IMAGE_RED_32));
        Store(FILE_GREEN_16, MARKUP_IMAGE_GREEN_16, sizeof(MARKUP_IMAGE_GREEN_16));
        // Style 1 is taller than the default; style 2 is as tall.
        FrameDefineFont(0, 0, 1, 0, {10, 20}, 0, nullptr, nullptr);
        FrameDefineTextStyle(1, 1, 0, {0xff405060}, L"Big");
        FrameDefineTextStyle(2, 0, 0, {0xff405060}, L"Plain");
        for (uint32_t i = 0; i < 3; ++i) {
            const GrColor color = {0xff000000u | i};
            m_images[i] = GrBuildMaterialColor(&color, 0x3e0, 0);
        }
    }
    void TearDown() override {
        for (HGrMaterial material : m_images)
            HandleClose(material);
        CtlTextMlSetBulletImage(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
        m_archive.TearDown();
        CtlTest::TearDown();
    }
    static void Store(uint32_t fileId, const uint8_t* bytes, size_t size) {
        HFile file = ArchiveOpenFile(nullptr, fileId, 0, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, bytes, (unsigned)size));
        HandleClose(file);
    }
    static std::wstring IdPath(uint32_t fileId) {
        wchar_t path[3];
        EXPECT_TRUE(FileIdToPath(fileId, path));
        return std::wstring(path, 2);
    }
    // Typesets text into {0, 0, width, 400}; records what the callbacks got.
    Record Run(const std::wstring& text, float width = 200, bool images = true, FrameRect* bounds = nullptr) {
        Record record;
        CtlTextMl::Markup(BaseState(), H0, {0, 0, width, 400}, bounds, text.c_str(), m_images, 3,
                          images ? FakeImage : nullptr, FakeSnippet, &record);
        return record;
    }
    // The markup lines the log got (severity 2).
    static std::vector<std::wstring> Errors(const vhtest::LogCapture& log) {
        std::vector<std::wstring> lines;
        for (const auto& line : log.Lines()) {
            if (line.second.rfind(L"CtlTextMl", 0) == 0) {
                EXPECT_EQ(line.first, LOG_DIAGNOSTIC) << std::string(line.second.begin(), line.second.end());
                lines.push_back(line.second);
            }
        }
        return lines;
    }
    static std::wstring Joined(const Record& record) {
        std::wstring all;
        for (const Piece& line : record.lines)
            all += line.text;
        return all;
    }

    vhtest::DefaultArchiveEnvironment m_archive{L"vh_ctl_markup_archive"};
    HGrMaterial m_images[3] = {};
};

TEST_F(CtlTextMlLang, TagNamesAreCaseInsensitivePrefixes) {
    vhtest::LogCapture log;
    // <BR> is <br: the second character starts a new line.
    Record r = Run(L"a<BR>b");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].text, L"b");
    EXPECT_EQ(r.lines[1].box.x0, 0.0f);
    EXPECT_EQ(r.lines[1].box.y1, 400.0f - H0);
    EXPECT_TRUE(Errors(log).empty());

    // <bold> is <b with the parameter text "old": an error, and the text
    // after it is bold.
    r = Run(L"<bold>xy");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, L"xy");
    EXPECT_EQ(r.lines[0].state.effects, 1u);
    EXPECT_EQ(Errors(log), (std::vector<std::wstring>{
                               L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. "
                               L"Context: \"old>"}));
}

TEST_F(CtlTextMlLang, ClosingTagsRemoveTheLatestOfTheirKindOnly) {
    vhtest::LogCapture log;
    struct Case {
        const wchar_t* text;
        std::vector<uint32_t> effects;  // of each line, in order
    };
    const Case cases[] = {
        {L"</b>x", {0}},                   // nothing open: nothing changes
        {L"<b>x</b></b>y", {1, 0}},
        {L"<b><b>x</b>y</b>z", {1, 1, 0}},  // still bold after one close
        {L"<u><s>x</u>y", {0x180, 0x80}},
        {L"<b>x</u>y", {1, 1}},            // another kind closes nothing
    };
    for (const Case& c : cases) {
        const Record r = Run(c.text);
        std::vector<uint32_t> effects;
        for (const Piece& line : r.lines)
            effects.push_back(line.state.effects);
        EXPECT_EQ(effects, c.effects) << std::string(c.text, c.text + wcslen(c.text));
    }
    EXPECT_TRUE(Errors(log).empty());
}

// Tags of several kinds open and closed out of order: a close takes back
// only what the last open tag of its kind set, and the others stay.
TEST_F(CtlTextMlLang, ClosesOutOfOrderKeepTheOtherKindsOpen) {
    vhtest::LogCapture log;
    struct Seen {
        std::wstring text;
        uint32_t effects, argb;
        int32_t font;
        uint32_t anchorValue, anchorColor, indent;
        bool operator==(const Seen& o) const {
            return text == o.text && effects == o.effects && argb == o.argb && font == o.font &&
                   anchorValue == o.anchorValue && anchorColor == o.anchorColor && indent == o.indent;
        }
    };
    struct Case {
        const wchar_t* text;
        std::vector<Seen> pieces;
    };
    const Case cases[] = {
        {L"<c=#010101><b><c=#020202>x</b>y</c>z</c>w",
         {{L"x", 1, 0xff020202, -1, ~0u, 0, 0},
          {L"y", 0, 0xff020202, -1, ~0u, 0, 0},
          {L"z", 0, 0xff010101, -1, ~0u, 0, 0},
          {L"w", 0, 0, -1, ~0u, 0, 0}}},
        // The inner link keeps the outer one's colour; its close gives the
        // outer value back.
        {L"<a=5 color=#10f0e2><u><a=6>x</a>y</u>z</a>w",
         {{L"x", 0x100, 0, -1, 6, 0xff10f0e2, 0},
          {L"y", 0x100, 0, -1, 5, 0xff10f0e2, 0},
          {L"z", 0, 0, -1, 5, 0xff10f0e2, 0},
          {L"w", 0, 0, -1, ~0u, 0, 0}}},
        {L"<indent><font=2><indent>x</font>y</indent></indent></indent>z",
         {{L"x", 0, 0, 2, ~0u, 0, 2}, {L"y", 0, 0, -1, ~0u, 0, 2}, {L"z", 0, 0, -1, ~0u, 0, 0}}},
    };
    for (const Case& c : cases) {
        const Record r = Run(c.text);
        std::vector<Seen> seen;
        for (const Piece& line : r.lines) {
            seen.push_back({line.text, line.state.effects, line.state.textColor.argb, line.state.font,
                            line.state.anchorValue, line.state.anchorColor.argb, line.state.indent});
        }
        EXPECT_TRUE(seen == c.pieces) << std::string(c.text, c.text + wcslen(c.text));
    }
    EXPECT_TRUE(Errors(log).empty());
}

TEST_F(CtlTextMlLang, QuoteShowsItsCharactersLiterally) {
    Record r = Run(L"<quote=5><b>xy");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, L"<b>xy");
    EXPECT_EQ(r.lines[0].state.effects, 0u);
    // The count ends the quote: the tag after it is read.
    r = Run(L"<quote=3><b>x<b>y");
    EXPECT_EQ(Joined(r), L"<b>xy");
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[2].state.effects, 1u);
    // Without a count the rest of the text is literal.
    r = Run(L"a<quote><b>x</b>");
    EXPECT_EQ(Joined(r), L"a<b>x</b>");
}

TEST_F(CtlTextMlLang, Colours) {
    vhtest::LogCapture log;
    struct Case {
        const wchar_t* text;
        uint32_t argb;
    };
    const Case cases[] = {
        {L"<c=@ItemRare>x", 0xffffd24f}, {L"<c=@itemrare>x", 0xffffd24f}, {L"<c=#ff0000>x", 0xffff0000},
        {L"<c=#00Ff0a>x", 0xff00ff0a},   {L"<c=0x80ff0000>x", 0x80ff0000}, {L"<c=255>x", 0x000000ff},
        {L"<c>x", 0xffffffff},           {L"<c=@Warning><c=#010203>x</c>y", 0xff010203},
    };
    for (const Case& c : cases) {
        const Record r = Run(c.text);
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines[0].state.textColor.argb, c.argb) << std::string(c.text, c.text + wcslen(c.text));
    }
    // The close gives the colour before back.
    const Record r = Run(L"<c=@Warning><c=#010203>x</c>y");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].state.textColor.argb, 0xffed0002u);
    EXPECT_TRUE(Errors(log).empty());
}

TEST_F(CtlTextMlLang, AFontOfAnotherLineHeightBreaksTheLine) {
    // The same height continues the line; another starts a new one.
    Record r = Run(L"ab<font=$Plain>cd");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].state.font, 2);
    EXPECT_EQ(r.lines[1].box.x0, 2 * GLYPH);
    EXPECT_EQ(r.lines[1].box.y1, 400.0f);

    r = Run(L"ab<font=$Big>cd</font>ef");
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1].state.font, 1);
    EXPECT_EQ(r.lines[1].box.x0, 0.0f);
    EXPECT_EQ(r.lines[1].box.y1, 400.0f - H0);
    EXPECT_EQ(r.lines[1].box.y0, 400.0f - H0 - 20);
    // Back to the default: a new line below the tall one.
    EXPECT_EQ(r.lines[2].state.font, -1);
    EXPECT_EQ(r.lines[2].box.x0, 0.0f);
    EXPECT_EQ(r.lines[2].box.y1, 400.0f - H0 - 20);

    // A style index beyond the signed range is the control's own font.
    r = Run(L"<font=0x80000000>x");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].state.font, -1);
}

TEST_F(CtlTextMlLang, ALeftImageNarrowsTheLinesBesideIt) {
    vhtest::LogCapture log;
    const std::wstring text = L"<img fileId=" + std::to_wstring(FILE_RED_32) + L" size=(32,32)>" + std::wstring(100, L'x');
    FrameRect bounds;
    const Record r = Run(text, 200, true, &bounds);
    EXPECT_TRUE(Errors(log).empty());
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].box.x0, 0.0f);
    EXPECT_EQ(r.images[0].box.y0, 368.0f);
    EXPECT_EQ(r.images[0].box.x1, 32.0f);
    EXPECT_EQ(r.images[0].box.y1, 400.0f);
    // Two lines of 21 glyphs beside the image (its 32 units and the line
    // below that reaches into them), then lines of 25 at full width.
    ASSERT_EQ(r.lines.size(), 5u);
    for (size_t i = 0; i < r.lines.size(); ++i) {
        const bool beside = i < 2;
        EXPECT_EQ(r.lines[i].box.x0, beside ? 32.0f : 0.0f) << i;
        EXPECT_EQ(r.lines[i].text.size(), beside ? 21u : (i < 4 ? 25u : 8u)) << i;
    }
    EXPECT_EQ(r.lines[1].box.y0, 400.0f - PITCH - H0);
    EXPECT_LT(r.lines[2].box.y1, 368.0f);
    EXPECT_EQ(Joined(r), std::wstring(100, L'x'));
    EXPECT_EQ(bounds.x0, 0.0f);
    EXPECT_EQ(bounds.y1, 400.0f);
    EXPECT_EQ(bounds.x1, 200.0f);
    EXPECT_EQ(bounds.y0, r.lines.back().box.y0);

    // Without an image callback (the collecting pass) no image is placed and
    // the text keeps the full width.
    const Record plain = Run(text, 200, false);
    EXPECT_TRUE(plain.images.empty());
    ASSERT_FALSE(plain.lines.empty());
    EXPECT_EQ(plain.lines[0].box.x0, 0.0f);
}

TEST_F(CtlTextMlLang, ImagePlacement) {
    vhtest::LogCapture log;
    struct Case {
        const wchar_t* tag;
        FrameRect image;
        FrameRect firstLine;  // of the text after it, 4 glyphs
    };
    const Case cases[] = {
        // Right: the text beside it on the left.
        {L"<img=0 size=(40,20) halign=right>", {160, 380, 200, 400}, {0, 384, 32, 400}},
        // Centre: the text below it.
        {L"<img=1 size=(40,20) halign=center>", {80, 380, 120, 400}, {0, 364, 32, 380}},
        // consumeV takes its height out of the flow: full width below.
        {L"<img=2 size=(40,20) consumeV=1>", {0, 380, 40, 400}, {0, 364, 32, 380}},
        // An image as wide as the line leaves no room beside it.
        {L"<img=2 size=(200,20)>", {0, 380, 200, 400}, {0, 364, 32, 380}},
    };
    for (const Case& c : cases) {
        const std::wstring text = std::wstring(c.tag) + L"abcd";
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const Record r = Run(text);
        ASSERT_EQ(r.images.size(), 1u);
        EXPECT_EQ(r.images[0].box.x0, c.image.x0);
        EXPECT_EQ(r.images[0].box.y0, c.image.y0);
        EXPECT_EQ(r.images[0].box.x1, c.image.x1);
        EXPECT_EQ(r.images[0].box.y1, c.image.y1);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].box.x0, c.firstLine.x0);
        EXPECT_EQ(r.lines[0].box.y0, c.firstLine.y0);
        EXPECT_EQ(r.lines[0].box.x1, c.firstLine.x1);
        EXPECT_EQ(r.lines[0].box.y1, c.firstLine.y1);
    }
    // The material of "<img=n" is image n.
    EXPECT_EQ(Run(L"<img=1 size=(4,4)>").materials, (std::vector<HGrMaterial>{m_images[1]}));
    EXPECT_TRUE(Errors(log).empty());
}

TEST_F(CtlTextMlLang, AnImageIndexBeyondTheImagesPlacesNothing) {
    vhtest::LogCapture log;
    const Record r = Run(L"<img=9 size=(16,16)>x");
    EXPECT_TRUE(r.images.empty());
    EXPECT_EQ(Joined(r), L"x");
    EXPECT_EQ(Errors(log), (std::vector<std::wstring>{
                               L"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 9, but only 3 "
                               L"image filenames have been specified (max image index = 2). Context: "
                               L"\"<img=9 size=(16,16)>"}));
}

TEST_F(CtlTextMlLang, ADigitSeparatorEndsAnUnsignedValue) {
    vhtest::LogCapture log;
    ParamBlock block;
    const wchar_t* series = L" fileId=1001 size=(16,16) consumeV=1.5>";
    const wchar_t* end = CtlTextMl::ConvertParamSeries(series, &block);
    EXPECT_EQ(end, series + wcslen(series) - 1);
    EXPECT_EQ(block.consumeV, 1u);
    EXPECT_EQ(block.fileId, 1001u);
    EXPECT_EQ(block.specified, (1u << CtlTextMl::PARAM_CONSUME_V) | (1u << CtlTextMl::PARAM_FILE_ID) |
                                   (1u << CtlTextMl::PARAM_SIZE));
    EXPECT_EQ(Errors(log),
              (std::vector<std::wstring>{
                  L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of "
                  L"text for an unsigned integer. If this is because of a numerical substitution being made during "
                  L"text decoding, please use \"[nosep]\" to remove these digit serperators. Context: \"1.5>",
                  L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \".5>"}));

    // The image takes its height out of the flow as with consumeV=1.
    const Record r = Run(L"<img fileId=1001 size=(16,16) consumeV=1.5>ab");
    ASSERT_EQ(r.images.size(), 1u);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].box.x0, 0.0f);
    EXPECT_EQ(r.lines[0].box.y1, 384.0f);

    // Inside a coordinate a separator is no separator warning: the
    // coordinate is refused.
    const size_t before = Errors(log).size();
    CtlTextMl::ConvertParamSeries(L"size=(1.5,2)>", &block);
    const std::vector<std::wstring> after = Errors(log);
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after[before].find(L"digit separator"), std::wstring::npos);
    EXPECT_EQ(after[before].rfind(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter", 0), 0u);
    EXPECT_EQ(block.specified, 0u);
}

TEST_F(CtlTextMlLang, ATextParameterOf128CharactersArrivesWhole) {
    vhtest::LogCapture log;
    const std::wstring full(128, L'q');
    Record r = Run(L"<a=7 text=" + full + L">link</a>after");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].state.inAnchor, 1u);
    EXPECT_EQ(r.lines[0].state.anchorValue, 7u);
    EXPECT_EQ(std::wstring(r.lines[0].state.anchorText), full);
    EXPECT_EQ(r.lines[1].state.inAnchor, 0u);
    EXPECT_TRUE(Errors(log).empty());
    // Quotes hold a '>' and are not kept; white space belongs to the text.
    r = Run(L"<a text=\"x > y\" z>l</a>");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(std::wstring(r.lines[0].state.anchorText), L"x > y z");
    // One more is refused: the link has no text then.
    r = Run(L"<a=7 text=" + full + L"q>link</a>");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(std::wstring(r.lines[0].state.anchorText), L"");
    const std::vector<std::wstring> errors = Errors(log);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], L"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"text=" + full + L"q>");
}

TEST_F(CtlTextMlLang, LinkColours) {
    Record r = Run(L"<a=3 color=#10f0e2>x");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].state.anchorColor.argb, 0xff10f0e2u);
    // 30 more on each channel; above 225 gives 255.
    EXPECT_EQ(r.lines[0].state.anchorHoverColor.argb, 0xff2effffu);
    r = Run(L"<a color=#10f0e2 hoverColor=0x01020304>x");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].state.anchorValue, ~0u);
    EXPECT_EQ(r.lines[0].state.anchorHoverColor.argb, 0x01020304u);
}

TEST_F(CtlTextMlLang, TheBulletOfAListItem) {
    // Without a bullet image nothing is placed.
    Record r = Run(L"x<li>item");
    EXPECT_TRUE(r.images.empty());

    vhtest::FakeGrReset();
    CtlTextMlSetBulletImage(IdPath(FILE_GREEN_16).c_str(), {16, 16}, {0, 0}, {16, 16}, {0, 3});
    EXPECT_EQ(CallsStarting("GrTextureCreateFromFile").size(), 1u);
    EXPECT_NE(CallsStarting("GrTextureCreateFromFile")[0].find(", 48)"), std::string::npos);
    EXPECT_EQ(CallsStarting("GrMaterialCreate"), (std::vector<std::string>{"GrMaterialCreate(1, op 7 stage 0x12, 992, 0)"}));
    r = Run(L"x<li>item</li>y");
    // A new line; the bullet left of the indented text: x = 0 - 16 - 16 / 2
    // + 3 x 16 + 0, y = (400 - 16) - 16 + 3.
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].box.x0, 24.0f);
    EXPECT_EQ(r.images[0].box.y0, 371.0f);
    EXPECT_EQ(r.images[0].box.x1, 40.0f);
    EXPECT_EQ(r.images[0].box.y1, 387.0f);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1].text, L"item");
    EXPECT_EQ(r.lines[1].state.indent, 1u);
    EXPECT_EQ(r.lines[1].box.x0, 48.0f);
    EXPECT_EQ(r.lines[1].box.y1, 384.0f);
    // The indentation ends with the item.
    EXPECT_EQ(r.lines[2].box.x0, 4 * GLYPH);
    // A size of its own.
    r = Run(L"<li size=(8,8)>i");
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].box.x0, 32.0f);
    EXPECT_EQ(r.images[0].box.y0, 400.0f - 16 - 8 + 3);
    // A size without an area places no bullet.
    r = Run(L"<li size=(0,8)>i");
    EXPECT_TRUE(r.images.empty());
    EXPECT_EQ(Joined(r), L"i");
    // Nested items indent further.
    r = Run(L"<li>a<li>b");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].box.x0, 96.0f);
}

// Every error and warning text, as the log gets it.
TEST_F(CtlTextMlLang, ErrorTexts) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> errors;
        bool placed = false;  // a warning places the image all the same
    };
    const std::wstring coordinate = L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: ";
    const std::wstring series = L"CtlTextMl::ConvertParamSeries() ";
    const std::wstring image = L"CtlTextMl::MarkupTagImage() ";
    const std::wstring missing = std::to_wstring(FILE_MISSING);
    const Case cases[] = {
        {L"<img=0 size=200>",
         {coordinate + L"Coordinates must begin with a left parenthesis. Example: \"(200, 100)\" Context: \"200>",
          series + L"ERROR: Invalid coordinate format detected. Context: \"size=200>",
          image + L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" "
                  L"Context: \"<img=0 size=200>"}},
        {L"<img=0 size=(x,1)>",
         {coordinate + L"2 dimensions were expected, but only 0 dimension(s) could be parsed out. Context: \"(x,1)>",
          series + L"ERROR: Invalid coordinate format detected. Context: \"size=(x,1)>",
          image + L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" "
                  L"Context: \"<img=0 size=(x,1)>"}},
        {L"<img=0 size=(1,2 3)>",
         {coordinate + L"2 dimensions were expected, but the coordinate's end was not found after 2 dimensions "
                       L"were parsed out. Context: \"(1,2 3)>",
          series + L"ERROR: Invalid coordinate format detected. Context: \"size=(1,2 3)>",
          // The skip ends at the white space: the rest is another parameter.
          series + L"ERROR: Invalid parameter name detected. Context: \"3)>",
          image + L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" "
                  L"Context: \"<img=0 size=(1,2 3)>"}},
        {L"<c=#12345g>",
         {L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should be a "
          L"set of six hex digits. Both upper and lower case letters are accepted. Example of a correct number: "
          L"\"#32F00d\". Context: \"#12345g>",
          series + L"ERROR: Invalid unsigned integer detected. Context: \"=#12345g>"}},
        {L"<a color=@Nothing>",
         {series + L"ERROR: Invalid color detected. Context: \"color=@Nothing>"}},
        {L"<c=@Warning2>", {series + L"ERROR: Invalid unsigned integer detected. Context: \"=@Warning2>"}},
        {L"<font=$Nothing>", {series + L"ERROR: Invalid unsigned integer detected. Context: \"=$Nothing>"}},
        {L"<img halign=middle>",
         {series + L"ERROR: Unknown alignment name detected. Context: \"halign=middle>",
          image + L"ERROR: Either the image index or file ID of an image tag must be specified. Examples: "
                  L"\"img=3\" or \"img fileId=1337\". Context: \"<img halign=middle>"}},
        {L"<b=5 =6>",
         {series + L"WARNING: Redundant tag parameter found and ignored. Full Context: \"=5 =6>",
          series + L"ERROR: Invalid parameter name detected. Context: \"6>"}},
        {L"<img size=(16,16) viewSize=(8,8) fileId=1001>",
         {image + L"WARNING: It does not make sense to specify a view size without also specifying the artwork "
                  L"size. Context: \"<img size=(16,16) viewSize=(8,8) fileId=1001>"},
         true},
        {L"<img=0 fileId=1001 size=(16,16)>",
         {image + L"WARNING: It does not make sense to specify both an image index and a file ID. Only one will "
                  L"be used. Context: \"<img=0 fileId=1001 size=(16,16)>"},
         true},
        {L"<img fileId=" + missing + L" size=(16,16)>",
         {image + L"ERROR: The image file specified using file ID " + missing +
          L" does not exist in this client's archive. Context: \"<img fileId=" + missing + L" size=(16,16)>"}},
        {L"<img fileId=0 size=(16,16)>",
         {image + L"ERROR: The image file specified using file ID 0 does not exist in this client's archive. "
                  L"Context: \"<img fileId=0 size=(16,16)>"}},
        {L"<img=0 size=(0,16)>",
         {image + L"ERROR: All size parameters must have dimensions greater than zero. Context: \"<img=0 "
                  L"size=(0,16)>"}},
        {L"<img=0 size=(4,4) artSize=(0,1)>",
         {image + L"ERROR: All size parameters must have dimensions greater than zero. Context: \"<img=0 "
                  L"size=(4,4) artSize=(0,1)>"}},
        {L"<zz a>b", {L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz a>"}},
        // A context is copied as it is; one without '>' ends with the text
        // and the format's end follows.
        {L"<zz %s %u>b", {L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz %s %u>"}},
        {L"<zz a", {L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz a\"."}},
        {L"<img=4294967295 size=(1,1)>",
         {image + L"ERROR: The image index of an image tag is 4294967295, but only 3 image filenames have been "
                  L"specified (max image index = 2). Context: \"<img=4294967295 size=(1,1)>"}},
        // A line holds at most 1023 characters: a long context is cut.
        {L"<zz" + std::wstring(3000, L'k') + L">",
         {(L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz" + std::wstring(3000, L'k'))
              .substr(0, 1023)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        vhtest::LogCapture log;
        const Record r = Run(c.text);
        EXPECT_EQ(r.images.size(), c.placed ? 1u : 0u);
        EXPECT_EQ(Errors(log), c.errors);
    }
}

// A text that ends inside a tag, a value or a name is read up to its 0 and
// no further: each sits at the very end of a guarded buffer.
TEST_F(CtlTextMlLang, UnfinishedTagsReadNothingPastTheText) {
    const wchar_t* texts[] = {
        L"<", L"<b", L"<img size=(1", L"<img size=(1,", L"<img size=(1,2", L"<a text=\"abc", L"<a text=abc",
        L"<c=#12", L"<c=@Item", L"<font=$Pla", L"<c=0x", L"<quote=", L"<quote=9>ab", L"<b =", L"<img halign=le",
        L"<zz", L"<b consumeV=1.", L"<img=0 size=(4,4)>", L"<li", L"x<br",
    };
    CtlTextMlSetBulletImage(IdPath(FILE_GREEN_16).c_str(), {16, 16}, {0, 0}, {16, 16}, {0, 3});
    vhtest::LogCapture log;
    for (const wchar_t* text : texts) {
        const size_t chars = wcslen(text) + 1;
        vhtest::GuardedBuffer buffer(chars * sizeof(wchar_t));
        auto* copy = reinterpret_cast<wchar_t*>(buffer.Data());
        memcpy(copy, text, chars * sizeof(wchar_t));
        Record record;
        FrameRect bounds;
        CtlTextMl::Markup(BaseState(), H0, {0, 0, 100, 100}, &bounds, copy, m_images, 3, FakeImage, FakeSnippet,
                          &record);
    }
}

// The log line is cut after the first '>' and holds at most 1024
// characters.
TEST_F(CtlTextMlLang, ReportedLinesEndAtTheFirstBracket) {
    vhtest::LogCapture log;
    CtlTextMlReportError(L"A %s B", L"x>y>z");
    const std::wstring longContext(3000, L'k');
    CtlTextMlReportError(L"C %s", longContext.c_str());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, L"A x>");
    EXPECT_EQ(lines[0].first, LOG_DIAGNOSTIC);
    EXPECT_EQ(lines[1].second.size(), 1023u);
    EXPECT_ASSERTS(CtlTextMlReportError(nullptr), "format");
}

}  // namespace
