// Colours: the hair and skin choices of character creation, the guild
// colours with their brightness steps and one-byte packing, the team colours
// and the conversions of 5-byte colour-shift records. Constant for the whole
// process; pure functions, any thread.
//
// Every accessor asserts its bounds: an index out of range is the caller's
// fault. Values from servers or files are checked by their reader first.
#pragma once

#include <cstdint>

// The five components of a colour shift as the renderer applies them to a
// texture; c[2] is a hue angle in radians.
struct ColorShift {
    float c[5];
};

// A colour-shift record as stored in the tables: five bytes b0..b4.
constexpr uint32_t COLOR_RECORD_BYTES = 5;

constexpr uint32_t COLOR_HAIR_RECORDS = 243;  // per sex
constexpr uint32_t COLOR_SKIN_RECORDS = 161;  // per sex
constexpr uint32_t COLOR_RACES = 4;
constexpr uint32_t COLOR_PROFESSIONS = 11;
constexpr uint32_t COLOR_SEXES = 2;

constexpr uint32_t COLOR_COUNT_GUILD = 16;
constexpr uint32_t COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr uint32_t COLOR_TEAM_LAST = 7;  // ids 1..7; above 7 act as 7

struct ColorGuild {
    uint32_t colorId;     // below COLOR_COUNT_GUILD
    uint32_t brightness;  // below COLOR_COUNT_GUILD_BRIGHTNESS
};

// The hair (skin) colours a race (below 4) and profession (below 11) offer
// one sex (0 or 1): the first of *count records; *count 0 for none.
const uint8_t* ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);
const uint8_t* ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);
// The flag of a record, by its index among one sex's records (the record's
// distance from that sex's first record).
uint32_t ConstColorHairGetFlags(uint32_t index);  // below COLOR_HAIR_RECORDS
uint32_t ConstColorSkinGetFlags(uint32_t index);  // below COLOR_SKIN_RECORDS

// Components 1-4 of a guild colour and c0 from its brightness step between
// the colour's darkest and brightest.
void ConstColorGetGuildColor(ColorGuild color, ColorShift* result);
void ConstColorGetGuildColorPacked(uint32_t packed, ColorShift* result);  // packed below 256
uint32_t ConstColorPackGuildColor(ColorGuild colorGuild);                 // colorId x 16 + brightness
ColorGuild ConstColorUnpackGuildColor(uint32_t packed);                   // packed below 256

// Team colours 1..7 (0 asserts; above 7 act as 7): ARGB, the light ARGB,
// the name text and the colour shift.
uint32_t ConstColorGetTeamColorValue(uint32_t colorId);
uint32_t ConstColorGetTeamColorAlt(uint32_t colorId);
uint32_t ConstColorGetTeamColorText(uint32_t colorId);
const ColorShift* ConstColorGetTeamColor(uint32_t colorId);

// The components of a 5-byte record: c0 = (b0 - 128) / 255, c1 = 4 b1 / 256,
// c2 = 2 pi b2 / 256, c3 = 4 b3 / 256, c4 = 2 b4 / 256.
void ConstColorRecordToShift(const uint8_t* record, ColorShift* out);
// The RGB of a record: the HSL colour (b2 / 255, min(b3 / 64, 1),
// b4 / 510 + 0.25), each channel rounded and clamped to 0..255.
void ConstColorRecordToRgb(const uint8_t* record, uint8_t rgbOut[3]);

// The streak parameters of three signed bytes: x = first x 2 pi / 100, where
// a first byte with bit 7 set has 100 added (the sum read as a signed byte);
// y = 1 + second / 100; z = 1 + third / 100.
void ConstColorStreakParams(uint8_t first, uint8_t second, uint8_t third, float out[3]);
