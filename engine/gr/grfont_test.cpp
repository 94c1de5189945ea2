// Fonts: measuring with the built-in glyphs and with font files (over the
// exe layer's file fake), mnemonic underscores, ranges that fail or are
// purged and read again, the text models and their glyph pages on the
// shared sheets, and the build-pressure warning of the frame upkeep.
#include "engine/gr/grfont.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/fnt/fntcolor.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtexsheet_int.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"

namespace {

using grtest::GrTest;

uint32_t s_ms;
std::vector<std::string> s_warnings;

uint32_t FakeMs() {
    return s_ms;
}
void RecordWarning(const char* text) {
    s_warnings.push_back(text);
}

// The built-in glyphs of the characters first .. end - 1, back to back: a
// font file of that range.
std::vector<uint8_t> DefaultGlyphs(uint32_t first, uint32_t end) {
    uint32_t dataFirst, bytes, cell[2];
    const uint8_t* data;
    FntGetDefaultData(&dataFirst, &data, &bytes, cell);
    std::vector<uint8_t> out;
    uint32_t offset = 0;
    for (uint32_t ch = dataFirst; ch < end; ++ch) {
        FntGlyph glyph{};
        const uint32_t length = glyph.SetData(data, bytes, offset, 0);
        if (ch >= first)
            out.insert(out.end(), data + offset, data + offset + length);
        offset += length;
    }
    return out;
}

const float NO_LIMIT = 1e30f;

class GrFontTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        QuietDevice();
        s_ms = 1000;
        s_warnings.clear();
        const GrFontTestHooks hooks = {FakeMs, RecordWarning};
        GrFontSetTestHooks(&hooks);
        m_files = std::make_unique<vhtest::FakeExeFiles>();
        m_records = IGrTextureSheetRecordCount();
    }
    void TearDown() override {
        for (HGrModel model : m_models)
            HandleClose(model);
        GrFontUpdateFrame();
        for (HGrFont font : m_fonts)
            HandleClose(font);
        EXPECT_EQ(IGrFontGetSheetCount(), 0u) << "sheets outlive the fonts";
        EXPECT_EQ(IGrTextureSheetRecordCount(), m_records) << "page records left behind";
        GrFontSetTestHooks(nullptr);
        m_files.reset();
        GrTest::TearDown();
    }

    HGrFont Keep(HGrFont font) {
        m_fonts.push_back(font);
        return font;
    }
    HGrModel KeepModel(HGrModel model) {
        EXPECT_TRUE(model);
        m_models.push_back(model);
        return model;
    }
    // The width in pixels and the count of text measured at pixel height.
    std::pair<float, uint32_t> Measure(HGrFont font, const wchar_t* text, uint32_t flags = 0,
                                       float maxWidth = NO_LIMIT) {
        uint32_t size[2];
        GrFontGetSize(font, size);
        uint32_t chars = 0;
        float width = 0;
        GrFontMeasureText(font, text, (uint32_t)wcslen(text), maxWidth, (float)size[1], flags, &chars, &width);
        return {width, chars};
    }
    HGrModel Build(HGrFont font, const wchar_t* text, uint32_t flags = 0, const float* box = nullptr) {
        static const float WIDE[4] = {-1e5f, -1e5f, 1e5f, 1e5f};
        const float position[3] = {0, 0, 0};
        return KeepModel(GrFontBuildModel(font, text, (uint32_t)wcslen(text), 21.0f, position, box ? box : WIDE,
                                          GrColor{0xFFFFFFFF}, flags));
    }
    // A font of kind 0 (size 18 x 21) with one range from a file.
    HGrFont FileFont(uint32_t first, uint32_t end, const std::wstring& path) {
        const uint32_t size[2] = {18, 21};
        HGrFont font = Keep(GrFontCreate(0, size));
        GrFontAddRange(font, first, end, path.c_str());
        return font;
    }

    std::unique_ptr<vhtest::FakeExeFiles> m_files;
    std::vector<HGrFont> m_fonts;
    std::vector<HGrModel> m_models;
    uint32_t m_records = 0;
};

TEST_F(GrFontTest, MeasuresWithTheBuiltInGlyphs) {
    HGrFont font = Keep(GrFontCreateDefault());
    uint32_t size[2];
    GrFontGetSize(font, size);
    EXPECT_EQ(size[0], 18u);
    EXPECT_EQ(size[1], 21u);
    // Spaces only: the count times the space width, (21 + 3) / 4.
    for (const wchar_t* spaces : {L" ", L"   ", L"       "}) {
        const auto [width, chars] = Measure(font, spaces);
        EXPECT_EQ(width, 6.0f * wcslen(spaces));
        EXPECT_EQ(chars, wcslen(spaces));
    }
    // Every printable character has a glyph.
    int32_t x[94];
    std::wstring all;
    for (wchar_t c = 33; c < 127; ++c)
        all += c;
    IGrFontLayout(font, all.c_str(), 94, 0, x);
    for (uint32_t i = 0; i < 94; ++i)
        EXPECT_GE(x[i], 0) << "no glyph for " << (char)(33 + i);
    // Glyphs advance and never go back.
    for (uint32_t i = 1; i < 94; ++i)
        EXPECT_GT(x[i], x[i - 1]);

    // A maximum inside the third character gives 2; in the caller's units
    // (twice the pixel size here).
    int32_t abc[4];
    const uint32_t full = IGrFontLayout(font, L"ABCD", 4, 0, abc);
    const uint32_t two = IGrFontLayout(font, L"AB", 2, 0, abc);
    const uint32_t three = IGrFontLayout(font, L"ABC", 3, 0, abc);
    ASSERT_LT(two + 1, three);
    uint32_t chars = 0;
    float width = 0;
    GrFontMeasureText(font, L"ABCD", 4, 2.0f * (two + 1), 42.0f, 0, &chars, &width);
    EXPECT_EQ(chars, 2u);
    EXPECT_EQ(width, 2.0f * two);
    GrFontMeasureText(font, L"ABCD", 4, NO_LIMIT, 42.0f, 0, &chars, nullptr);
    EXPECT_EQ(chars, 4u);
    GrFontMeasureText(font, L"ABCD", 2, NO_LIMIT, 21.0f, 0, nullptr, &width);
    EXPECT_EQ(width, (float)two);
    EXPECT_LT(three, full);
    // One pixel more letter spacing with flag bit 0.
    EXPECT_EQ(Measure(font, L"ABCD", 0x1).first, (float)IGrFontLayout(font, L"ABCD", 4, 0x1, abc));
    EXPECT_GT(Measure(font, L"ABCD", 0x1).first, (float)full);
}

TEST_F(GrFontTest, SingleUnderscoresMarkTheNextCharacter) {
    HGrFont font = Keep(GrFontCreateDefault());
    EXPECT_EQ(Measure(font, L"_File", 0x2).first, Measure(font, L"File").first);
    EXPECT_EQ(Measure(font, L"_File", 0x2).second, 5u);
    EXPECT_GT(Measure(font, L"_File").first, Measure(font, L"File").first);
    EXPECT_EQ(Measure(font, L"a__b", 0x2).first, Measure(font, L"a_b").first);
    int32_t x[4];
    IGrFontLayout(font, L"a__b", 4, 0x2, x);
    EXPECT_EQ(x[1], -1);  // the marker draws nothing
    EXPECT_GE(x[2], 0);   // the second underscore is drawn

    // On the page: the row under the line (row 20) has ink under F only with
    // the marker. The first page lands at the sheet's corner, one border
    // column to the left of the text.
    auto underRow = [&](const wchar_t* text, uint32_t flags) {
        Build(font, text, flags);
        const uint16_t* texels = IGrFontGetSheetTexels(0);
        EXPECT_TRUE(texels);
        std::vector<bool> ink;
        for (uint32_t x = 0; texels && x < 256; ++x)
            ink.push_back((texels[20 * 256 + x] >> 12) != 0);
        HandleClose(m_models.back());
        m_models.pop_back();
        GrFontUpdateFrame();
        return ink;
    };
    int32_t fx[5];
    IGrFontLayout(font, L"_File", 5, 0x2, fx);
    const std::vector<bool> marked = underRow(L"_File", 0x2);
    const std::vector<bool> plain = underRow(L"File", 0);
    int32_t ix[4];
    IGrFontLayout(font, L"File", 4, 0, ix);
    ASSERT_EQ(marked.size(), 256u);
    EXPECT_TRUE(marked[fx[1] + 1 + 2]);
    EXPECT_FALSE(plain[ix[0] + 1 + 2]);
    // Nothing under the other letters.
    EXPECT_FALSE(marked[fx[3] + 1 + 2]);
}

TEST_F(GrFontTest, RangesReadTheirFileOnceAndFailOnBadData) {
    // A good file: the letters A-Z.
    m_files->SetFile(L"C:\\fonts\\upper.fnt", DefaultGlyphs('A', '['));
    HGrFont font = FileFont('A', '[', L"C:\\fonts\\upper.fnt");
    EXPECT_EQ(IGrFontGetRangeState(font, 0), (uint32_t)GR_FONT_RANGE_NOT_LOADED);
    HGrFont reference = Keep(GrFontCreateDefault());
    EXPECT_EQ(Measure(font, L"HELLO").first, Measure(reference, L"HELLO").first);
    EXPECT_EQ(IGrFontGetRangeState(font, 0), (uint32_t)GR_FONT_RANGE_LOADED);
    // Characters outside every range measure as spaces.
    EXPECT_EQ(Measure(font, L"hello").first, 5 * 6.0f);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool present;
    };
    std::vector<uint8_t> truncated = DefaultGlyphs('A', 'E');
    truncated.pop_back();
    std::vector<uint8_t> badType = DefaultGlyphs('A', 'E');
    badType[1] = (uint8_t)((badType[1] & 0xF0) | 0x0E);
    const Case cases[] = {
        {"missing file", {}, false},
        {"empty file", {}, true},
        {"glyph cut short", truncated, true},
        {"glyph type 14", badType, true},
        // Glyphs of five characters in a range of four.
        {"more glyphs than characters", DefaultGlyphs('A', 'F'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = L"C:\\fonts\\" + std::wstring(c.name, c.name + strlen(c.name)) + L".fnt";
        if (c.present)
            m_files->SetFile(path, c.bytes);
        HGrFont bad = FileFont('A', 'E', path);
        vhtest::LogCapture log;
        EXPECT_EQ(Measure(bad, L"ABCD").first, 4 * 6.0f);
        EXPECT_EQ(Measure(bad, L"DCBA").first, 4 * 6.0f);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Failed to load font range 0x41 - 0x45"), 1u);
        EXPECT_EQ(IGrFontGetRangeState(bad, 0), (uint32_t)GR_FONT_RANGE_FAILED);
        // A failed range draws nothing.
        Build(bad, L"ABCD");
    }
}

TEST_F(GrFontTest, IdleRangesArePurgedAndReadAgain) {
    m_files->SetFile(L"C:\\fonts\\upper.fnt", DefaultGlyphs('A', '['));
    HGrFont font = FileFont('A', '[', L"C:\\fonts\\upper.fnt");
    GrFontUpdateFrame();  // frame time 1000
    const float width = Measure(font, L"ABC").first;
    EXPECT_FALSE(IGrFontIsDirty(font));
    // Used at 1000: still kept at 301000, purged just after.
    for (uint32_t now : {101000u, 201000u, 301000u}) {
        s_ms = now;
        GrFontUpdateFrame();
        GrFontPurgeRanges();
        EXPECT_EQ(IGrFontGetRangeState(font, 0), (uint32_t)GR_FONT_RANGE_LOADED) << now;
    }
    s_ms = 301001;
    GrFontUpdateFrame();
    GrFontPurgeRanges();
    EXPECT_EQ(IGrFontGetRangeState(font, 0), (uint32_t)GR_FONT_RANGE_PURGED);
    int32_t x[3];
    EXPECT_EQ(IGrFontLayout(font, L"ABC", 3, 0, x), (uint32_t)width);
    EXPECT_EQ(IGrFontGetRangeState(font, 0), (uint32_t)GR_FONT_RANGE_LOADED);
    // The reload made the font dirty; the layout updated it again.
    EXPECT_FALSE(IGrFontIsDirty(font));
    // The built-in range is never purged.
    HGrFont builtIn = Keep(GrFontCreateDefault());
    Measure(builtIn, L"A");
    s_ms += 1000000;
    GrFontUpdateFrame();
    GrFontPurgeRanges();
    EXPECT_EQ(IGrFontGetRangeState(builtIn, 0), (uint32_t)GR_FONT_RANGE_BUILT_IN);
}

TEST_F(GrFontTest, TextModelsDrawPagesFromTheSharedSheets) {
    HGrFont font = Keep(GrFontCreateDefault());
    struct Case {
        const wchar_t* text;
        uint32_t pages;
    };
    std::wstring longText(80, L'W');  // wider than one 256 x 256 page of bands
    const Case cases[] = {{L"Hello", 1}, {L"    ", 1}, {longText.c_str(), 1}};
    for (const Case& c : cases) {
        HGrModel model = Build(font, c.text);
        CIGrModel* object = IGrModelFromHandle(model);
        EXPECT_EQ(object->m_submodel.Count(), c.pages);
        EXPECT_EQ(object->m_category, 6u);
    }
    EXPECT_EQ(IGrFontGetSheetCount(), 1u);
    // A text wholly outside its box still makes one page.
    const float box[4] = {500, 500, 600, 600};
    HGrModel clipped = Build(font, L"Hello", 0, box);
    EXPECT_EQ(IGrModelFromHandle(clipped)->m_submodel.Count(), 1u);

    // Pages come back to their sheet at the frame upkeep after the model
    // goes: a full sheet's worth of text fits again and again.
    for (HGrModel model : m_models)
        HandleClose(model);
    m_models.clear();
    GrFontUpdateFrame();
    uint32_t sheets = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i)
            Build(font, longText.c_str());
        for (HGrModel model : m_models)
            HandleClose(model);
        m_models.clear();
        const uint32_t pagesBefore = g_grCounters[3];
        GrFontUpdateFrame();
        if (!round)
            sheets = IGrFontGetSheetCount();
        EXPECT_EQ(IGrFontGetSheetCount(), sheets);
        // Each frame upkeep adds the sheets to the font-page counter.
        EXPECT_EQ(g_grCounters[3] - pagesBefore, sheets);
    }
    EXPECT_GT(sheets, 1u);
}

// The colour ramps outlive their fonts and a device while another remains;
// the last device takes them with it.
TEST_F(GrFontTest, TheLastDeviceFreesTheColourRamps) {
    FntColorRampUpkeep(1);
    HGrFont font = GrFontCreateDefault();
    NewDevice();
    const float position[3] = {0, 0, 0};
    const float box[4] = {-1e5f, -1e5f, 1e5f, 1e5f};
    for (uint32_t color : {0xFFFFFFFFu, 0xFFFF0000u})
        HandleClose(GrFontBuildModel(font, L"Hello", 5, 21.0f, position, box, GrColor{color}, 0));
    GrFontUpdateFrame();
    HandleClose(font);
    EXPECT_EQ(FntColorRampCount(), 2u);
    HandleClose(m_handles[1]);
    m_handles.pop_back();
    EXPECT_EQ(FntColorRampCount(), 2u);
    HandleClose(m_handles[0]);
    m_handles.clear();
    EXPECT_EQ(FntColorRampCount(), 0u);
}

TEST_F(GrFontTest, FrequentBuildsRaiseTheWarning) {
    HGrFont font = Keep(GrFontCreateDefault());
    auto frames = [&](uint32_t count, uint32_t builds, uint32_t gapMs) {
        for (uint32_t f = 0; f < count; ++f) {
            for (uint32_t b = 0; b < builds; ++b)
                HandleClose(GrFontBuildModel(font, L"x", 1, 21.0f, std::vector<float>(3).data(),
                                             std::vector<float>{-1e5f, -1e5f, 1e5f, 1e5f}.data(),
                                             GrColor{0xFFFFFFFF}, 0));
            s_ms += gapMs;
            GrFontUpdateFrame();
        }
    };
    // 50 builds a frame, 50 ms apart: 50 then 49 a frame, 834 in the 17th.
    frames(16, 50, 50);
    EXPECT_TRUE(s_warnings.empty());
    EXPECT_EQ(IGrFontGetPressure(), 16u * 49);
    frames(1, 50, 50);
    ASSERT_EQ(s_warnings.size(), 1u);
    EXPECT_EQ(s_warnings[0], "GrFontBuildModel(): Extremely frequent calls. 1 pages allocated.");
    EXPECT_EQ(IGrFontGetPressure(), 0u);
    // The same with pauses of more than 100 ms never warns.
    frames(20, 50, 101);
    EXPECT_EQ(s_warnings.size(), 1u);
    // A burst after quiet frames adds nothing; a second one in a row does.
    frames(1, 0, 10);
    frames(1, 1000, 10);
    EXPECT_EQ(s_warnings.size(), 1u);
    frames(1, 1000, 10);
    EXPECT_EQ(s_warnings.size(), 2u);
}

}  // namespace
