// Fonts before the layer's font module exists: a fixed-width font whose every
// character (the space included) is half the pixel height wide, rounded up,
// and whose models draw nothing. Ranges are counted but no font file is read.
// The layer's font module replaces this file.
#include "base/os/oserr.h"
#include "engine/gr/gr.h"

namespace {

constexpr uint32_t FONT_KEY = HANDLE_KEY("grfo");
// The built-in font's size values.
constexpr uint32_t DEFAULT_SIZE[2] = {18, 21};

class CStandInFont : public CHandleObject {
public:
    uint32_t m_size[2] = {};
    uint32_t m_ranges = 0;
};

CStandInFont* FontOf(HGrFont font) {
    auto* object = static_cast<CStandInFont*>(HandleGetObject(font, FONT_KEY));
    ASSERT_TEXT(object, "fontPtr");
    return object;
}

HGrFont NewFont(const uint32_t size[2]) {
    auto* object = new CStandInFont;
    object->m_size[0] = size[0];
    object->m_size[1] = size[1];
    return HandleCreate<HGrFont>(object, "HGrFont", FONT_KEY);
}

uint32_t Advance(const CStandInFont* font) {
    const uint32_t advance = (font->m_size[1] + 1) / 2;
    return advance ? advance : 1;
}

}  // namespace

HGrFont GrFontCreate(uint32_t, const uint32_t sizeValues[2]) {
    ASSERT(sizeValues);
    return NewFont(sizeValues);
}

HGrFont GrFontCreateDefault() {
    return NewFont(DEFAULT_SIZE);
}

void GrFontAddRange(HGrFont font, uint32_t, uint32_t, const wchar_t* path) {
    ASSERT(path);
    ++FontOf(font)->m_ranges;
}

void GrFontGetSize(HGrFont font, uint32_t sizeValues[2]) {
    ASSERT(sizeValues);
    const CStandInFont* object = static_cast<CStandInFont*>(HandleGetObject(font, FONT_KEY));
    sizeValues[0] = object ? object->m_size[0] : 0;
    sizeValues[1] = object ? object->m_size[1] : 0;
}

void GrFontMeasureText(HGrFont font, const wchar_t* text, uint32_t length, float maxWidth, float height,
                       uint32_t, uint32_t* chars, float* width) {
    ASSERT_TEXT(chars || width, "chars || width");
    ASSERT(text);
    ASSERT(height > 0);
    const CStandInFont* object = FontOf(font);
    const uint32_t pixelHeight = object->m_size[1] ? object->m_size[1] : 1;
    // The limit in font pixels, rounded down; beyond 2^32 there is none.
    const double limit = ((double)pixelHeight * maxWidth + height / 2) / height;
    const uint64_t maxPixels = limit >= 4294967296.0 ? ~(uint64_t)0 : limit <= 0 ? 0 : (uint64_t)limit;
    const uint32_t advance = Advance(object);
    uint32_t count = 0;
    uint64_t pixels = 0;
    while (count < length && text[count] && pixels + advance <= maxPixels) {
        pixels += advance;
        ++count;
    }
    if (chars)
        *chars = count;
    if (width)
        *width = (float)((double)pixels * height / pixelHeight);
}

HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t, float height, const float position[3],
                          const float box[4], GrColor, uint32_t) {
    FontOf(font);
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    ASSERT(position && box);
    return GrModelCreate(0, nullptr, nullptr, 0, 0);
}
