// The colour tables and conversions. The hair and skin records are generated
// (constcolordata.cpp); the guild and team colours are fixed here.
#include "game/const/constcolor.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/services/color.h"
#include "game/const/constdata.h"

namespace {

constexpr float PI = 3.14159265358979f;

// c1 to c4 go into the shift unchanged, while c0 is interpolated between c0Min and c0Max by the
// brightness step.
struct GuildColorData {
    float c1, c2, c3, c4;
    float c0Min, c0Max;
};

// Indexed directly by colorId, so reordering the rows would change the colour a packed byte
// yields.
const GuildColorData s_guildColor[COLOR_COUNT_GUILD] = {
    {1.0f, 0.0f, 1.0f, 1.0f, -0.4f, 0.4f},    {1.0f, 0.6f, 1.0f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.73f, 0.8f, 0.7f, -0.15f, 0.3f},  {1.0f, 0.96f, 1.0f, 0.5f, -0.1f, 0.7f},
    {1.0f, 1.41f, 1.0f, 0.2f, -1.0f, 0.1f},   {1.0f, 1.8f, 0.6f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.9f, 1.0f, 1.0f, 0.1f, 0.5f},     {1.0f, 2.78f, 0.8f, 0.8f, -0.1f, 0.35f},
    {1.0f, 4.16f, 1.0f, 1.0f, -0.3f, 0.3f},   {1.0f, 3.84f, 0.9f, 0.8f, -0.5f, 0.0f},
    {1.0f, 3.42f, 1.0f, 1.0f, -0.1f, 0.6f},   {1.0f, 5.32f, 0.8f, 0.4f, -0.3f, 0.3f},
    {1.0f, 4.83f, 0.8f, 0.69f, -0.1f, 0.5f},  {1.0f, 5.55f, 1.0f, 0.15f, -0.4f, 0.7f},
    {1.0f, 5.9f, 0.8f, 0.6f, -0.05f, 0.5f},   {1.0f, 0.0f, 0.0f, 1.0f, -0.2f, 0.6f},
};

struct TeamColorData {
    uint32_t argb;
    uint32_t light;
    uint32_t nameText;
    ColorShift shift;
};

// Indexed by id - 1.
const TeamColorData s_teamColor[COLOR_TEAM_LAST] = {
    {0xFF0000FF, 0xFF99CCFF, 2174, {{0.0f, 1.0f, 3.89f, 0.59f, 1.0f}}},
    {0xFFFF0000, 0xFFFF9999, 2175, {{0.0f, 1.0f, 0.0f, 1.01f, 1.0f}}},
    {0xFFFFFF00, 0xFFFFFF99, 2176, {{0.0f, 1.0f, 1.05f, 1.18f, 1.08f}}},
    {0xFF00FFFF, 0xFF99FFFF, 2177, {{0.0f, 1.0f, 3.0f, 0.73f, 1.0f}}},
    {0xFFFF00FF, 0xFFFF99FF, 2178, {{0.0f, 1.0f, 4.68f, 0.66f, 1.09f}}},
    {0xFF00FF00, 0xFF99FF99, 2179, {{0.0f, 1.0f, 1.89f, 0.73f, 1.0f}}},
    {0xFF606060, 0xFFCCCCCC, 2180, {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}}},
};

// Shared lookup behind the four team accessors. Id 0 is refused first, because subtracting 1 from
// it would wrap to a huge index. The clamp comes before the subtraction: 9 becomes 7 and reads row
// 6.
const TeamColorData& TeamColor(uint32_t colorId) {
    ASSERT_TEXT(colorId, "colorId");
    return s_teamColor[(colorId > COLOR_TEAM_LAST ? COLOR_TEAM_LAST : colorId) - 1];
}

// Finds a race and profession's range within one sex's block of a flat byte table. Both sexes
// share the same ranges, so sex just adds a whole block: with perSex 243, sex 1 and first 10, the
// result lies (243 + 10) * 5 = 1265 bytes in.
const uint8_t* Range(const uint8_t* records, uint32_t perSex, const ColorRange (&info)[COLOR_RACES][COLOR_PROFESSIONS],
                     uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    ASSERT_TEXT(race < COLOR_RACES, "race < arrsize(s_colorInfo)");
    ASSERT_TEXT(profession < COLOR_PROFESSIONS, "profession < arrsize(s_colorInfo[0])");
    ASSERT_TEXT(sex < COLOR_SEXES, "sex < COLOR_SEXES");
    const ColorRange& range = info[race][profession];
    // Null is accepted when the length isn't wanted. An empty range still yields a non-null
    // pointer, so the count alone tells whether there is a record to read.
    if (count)
        *count = range.count;
    return records + (sex * perSex + range.first) * COLOR_RECORD_BYTES;
}

// Adding a half before the floor rounds to nearest, so 0.5 gives 128. The clamp works on the float
// because casting an out-of-range float to uint8_t is undefined.
uint8_t Channel(float v) {
    const float scaled = std::floor(v * 255.0f + 0.5f);
    return (uint8_t)(scaled < 0.0f ? 0.0f : scaled > 255.0f ? 255.0f : scaled);
}

}  // namespace

const uint8_t* ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    return Range(&s_hairRecords[0][0][0], COLOR_HAIR_RECORDS, s_hairInfo, race, sex, profession,
                 count);
}

const uint8_t* ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    return Range(&s_skinRecords[0][0][0], COLOR_SKIN_RECORDS, s_skinInfo, race, sex, profession,
                 count);
}

uint32_t ConstColorHairGetFlags(uint32_t index) {
    ASSERT_TEXT(index < COLOR_HAIR_RECORDS, "index < arrsize(s_flags)");
    return s_hairFlags[index];
}

uint32_t ConstColorSkinGetFlags(uint32_t index) {
    ASSERT_TEXT(index < COLOR_SKIN_RECORDS, "index < arrsize(s_flags)");
    return s_skinFlags[index];
}

void ConstColorGetGuildColor(ColorGuild color, ColorShift* result) {
    ASSERT_TEXT(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
                "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    ASSERT_TEXT(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    ASSERT_TEXT(result, "result");
    const GuildColorData& data = s_guildColor[color.colorId];
    // Dividing by 15 rather than 16 makes the last step land on c0Max: colour 3 at brightness 15
    // gives -0.1 + 1 * 0.8 = 0.7.
    const float step = (float)color.brightness / (float)(COLOR_COUNT_GUILD_BRIGHTNESS - 1);
    result->c[0] = data.c0Min + step * (data.c0Max - data.c0Min);
    result->c[1] = data.c1;
    result->c[2] = data.c2;
    result->c[3] = data.c3;
    result->c[4] = data.c4;
}

void ConstColorGetGuildColorPacked(uint32_t packed, ColorShift* result) {
    ConstColorGetGuildColor(ConstColorUnpackGuildColor(packed), result);
}

uint32_t ConstColorPackGuildColor(ColorGuild colorGuild) {
    ASSERT_TEXT(colorGuild.colorId < COLOR_COUNT_GUILD, "colorGuild.colorId < COLOR_COUNT_GUILD");
    ASSERT_TEXT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
                "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    // The colour is the high hex digit and the brightness the low one: {3, 10} packs to 58, or
    // 0x3A. The asserts keep the result within a byte and the unpacking unambiguous.
    return colorGuild.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + colorGuild.brightness;
}

ColorGuild ConstColorUnpackGuildColor(uint32_t packed) {
    ASSERT_TEXT(packed < 256, "packed < 256");
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

uint32_t ConstColorGetTeamColorValue(uint32_t colorId) {
    return TeamColor(colorId).argb;
}

uint32_t ConstColorGetTeamColorAlt(uint32_t colorId) {
    return TeamColor(colorId).light;
}

uint32_t ConstColorGetTeamColorText(uint32_t colorId) {
    return TeamColor(colorId).nameText;
}

const ColorShift* ConstColorGetTeamColor(uint32_t colorId) {
    // Points into the constant table, so it stays valid for the whole process and isn't the
    // caller's to free.
    return &TeamColor(colorId).shift;
}

void ConstColorRecordToShift(const uint8_t* record, ColorShift* out) {
    ASSERT(record && out);
    // Byte 128 means no offset; the result runs from about -0.502 to 0.498.
    out->c[0] = ((float)record[0] - 128.0f) / 255.0f;
    out->c[1] = 4.0f * (float)record[1] / 256.0f;
    out->c[2] = 2.0f * (float)record[2] * PI / 256.0f;
    out->c[3] = 4.0f * (float)record[3] / 256.0f;
    out->c[4] = 2.0f * (float)record[4] / 256.0f;
}

void ConstColorRecordToRgb(const uint8_t* record, uint8_t rgbOut[3]) {
    ASSERT(record && rgbOut);
    // Bytes 0 and 1 play no part in the RGB. Lightness stays between 0.25 and 0.75, so no record
    // comes out pure black or white.
    const float h = (float)record[2] / 255.0f;
    const float s = std::fmin((float)record[3] / 64.0f, 1.0f);
    const float l = (float)record[4] / 510.0f + 0.25f;
    float r, g, b;
    ColorHslToRgb(h, s, l, &r, &g, &b);
    rgbOut[0] = Channel(r);
    rgbOut[1] = Channel(g);
    rgbOut[2] = Channel(b);
}

void ConstColorStreakParams(uint8_t first, uint8_t second, uint8_t third, float out[3]) {
    ASSERT(out);
    int32_t angle = (int8_t)first;
    // The cast back to a byte wraps the sum before it is read as signed: 0x9C + 100 = 256 becomes
    // 0, and 0x80 + 100 = 228 becomes -28. Bytes from 0x80 up thus give -28 to 99.
    if (first & 0x80)
        angle = (int8_t)(uint8_t)(first + 100);
    out[0] = (float)angle * 2.0f * PI / 100.0f;
    out[1] = 1.0f + (float)(int8_t)second / 100.0f;
    out[2] = 1.0f + (float)(int8_t)third / 100.0f;
}
