/*
 * Checks the colour accessors and conversions against generated reference values, tables repeated
 * in the tests and hand-worked cases. The hair and skin tests first establish that the ranges tile
 * one sex's records and agree with the character creation counts, then walk the raw tables record
 * by record for the RGB conversion. The guild, team and streak tests cover their value tables,
 * packing, clamping and signed-byte handling. Hair and skin run through the same checks by way of
 * small local tables of function pointers or record pointers. Bounds are tested by expecting the
 * text of the assert that should fire.
 */
#include "game/const/constcolor.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/const/constchar.h"
#include "game/const/constdata.h"
#include "testsupport/vh_test.h"

namespace {

// The record bytes are kept beside the expected colour so that the test can prove it compares the
// same record as the reference did.
struct RgbCase {
    uint8_t record[5];
    double r, g, b;  // 0..255, before rounding
};
#include "game/const/constcolor_reference.inc"

constexpr double PI = 3.14159265358979323846;

// The reference's channel rounded and clamped; a value within 1e-4 of a half
// may round either way in single precision.
bool ChannelMatches(uint8_t got, double ref) {
    // Accepts the rounding of either side of the reference. For 127.49995 the nudges give 127 and
    // 128, and both pass; for 127.3 both give 127, so nothing else does.
    for (double nudge : {-1e-4, 1e-4}) {
        const double v = std::floor(ref + nudge + 0.5);
        if (got == (v < 0 ? 0 : v > 255 ? 255 : v))
            return true;
    }
    return false;
}

// One expected range length, the same for hair and skin.
struct RangeCase {
    uint32_t race, profession, count;
};

}  // namespace

TEST(ConstColorTest, HairAndSkinRangesCoverEachSexsRecordsOnce) {
    // Lets one loop run the same checks on hair and skin; flagged is the expected number of
    // records with a nonzero flag.
    struct Table {
        const char* name;
        const uint8_t* (*get)(uint32_t, uint32_t, uint32_t, uint32_t*);
        uint32_t (*flags)(uint32_t);
        uint32_t records, flagged;
    };
    const Table tables[] = {
        {"hair", ConstColorHairGet, ConstColorHairGetFlags, COLOR_HAIR_RECORDS, 62},
        {"skin", ConstColorSkinGet, ConstColorSkinGetFlags, COLOR_SKIN_RECORDS, 41},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        uint32_t unused = 0;
        // Race 0, profession 0 is taken as the start of each sex's block, and the offsets below
        // are measured from it. The next check shows that the second sex's block follows the first
        // without a gap.
        const uint8_t* base0 = t.get(0, 0, 0, &unused);
        const uint8_t* base1 = t.get(0, 1, 0, &unused);
        EXPECT_EQ(base1, base0 + t.records * COLOR_RECORD_BYTES);
        // Counts how many ranges claim each record of one sex.
        std::vector<int> cover(t.records, 0);
        for (uint32_t race = 0; race < COLOR_RACES; ++race) {
            for (uint32_t prof = 0; prof < COLOR_PROFESSIONS; ++prof) {
                // Starting from 99 shows that the accessor really wrote a count, even where the
                // right answer is 0.
                uint32_t count = 99, count1 = 99;
                const uint8_t* first = t.get(race, 0, prof, &count);
                const uint8_t* first1 = t.get(race, 1, prof, &count1);
                EXPECT_EQ(count, count1);
                // Both sexes must use the same offset within their blocks, which lets the coverage
                // below be counted for sex 0 alone.
                EXPECT_EQ(first1 - base1, first - base0);
                const size_t at = (size_t)(first - base0) / COLOR_RECORD_BYTES;
                // The second bound keeps a bad range from writing past the vector; the check after
                // the loop then reports it.
                for (uint32_t i = 0; i < count && at + i < t.records; ++i)
                    ++cover[at + i];
                EXPECT_LE(at + count, t.records);
                // Profession 0 has no colours in any race.
                if (prof == 0) {
                    EXPECT_EQ(count, 0u);
                }
            }
        }
        // Exactly 1 rules out both a gap (0) and two ranges overlapping (2 or more).
        for (uint32_t i = 0; i < t.records; ++i)
            EXPECT_EQ(cover[i], 1) << "record " << i;
        uint32_t flagged = 0;
        for (uint32_t i = 0; i < t.records; ++i)
            flagged += t.flags(i) != 0;
        EXPECT_EQ(flagged, t.flagged);
        // The first index past the end is used in each of these, so a bound that is off by one
        // would show. The asserts' texts are the same for hair and skin, which lets the loop share
        // them.
        EXPECT_ASSERTS(t.flags(t.records), "index < arrsize(s_flags)");
        EXPECT_ASSERTS(t.get(4, 0, 1, &unused), "race < arrsize(s_colorInfo)");
        EXPECT_ASSERTS(t.get(0, 0, 11, &unused), "profession < arrsize(s_colorInfo[0])");
    }
    // For race 3, profession 1 has two colours; professions 2 and 10 stand for the empty ones.
    const RangeCase race3[] = {{3, 1, 2}, {3, 2, 0}, {3, 10, 0}};
    for (const RangeCase& c : race3) {
        uint32_t hair = 99, skin = 99;
        ConstColorHairGet(c.race, 1, c.profession, &hair);
        ConstColorSkinGet(c.race, 1, c.profession, &skin);
        EXPECT_EQ(hair, c.count) << c.profession;
        EXPECT_EQ(skin, c.count) << c.profession;
    }
}

// Character creation offers a race's hair and skin choices by index into the
// profession's colour range: each range is exactly as long as the number of
// choices, for both sexes. The counts of the rule table (professions 1-10 by
// race; one count for both sexes), and the accessor that creation asks.
TEST(ConstColorTest, HairAndSkinRangesHoldEveryChoiceOfCharacterCreation) {
    // Race 3 is left out of the tables and its two colours are added to the total separately.
    constexpr uint32_t RACES = 3;
    const uint32_t hairChoices[RACES][10] = {
        {8, 7, 5, 11, 8, 10, 0, 0, 0, 0},
        {8, 8, 5, 11, 8, 10, 7, 7, 0, 0},
        {16, 16, 16, 16, 16, 16, 0, 0, 16, 16},
    };
    const uint32_t skinChoices[RACES][10] = {
        {8, 7, 7, 7, 6, 9, 0, 0, 0, 0},
        {7, 7, 6, 6, 6, 6, 6, 7, 0, 0},
        {8, 8, 8, 8, 8, 8, 0, 0, 8, 8},
    };
    // Ties each colour accessor to the appearance number that ConstCharGetAppearanceCount takes
    // for the same property: 1 for hair, 7 for skin.
    struct Property {
        const char* name;
        const uint8_t* (*get)(uint32_t, uint32_t, uint32_t, uint32_t*);
        uint32_t appearance;
        const uint32_t (*choices)[10];
        uint32_t records;
    };
    const Property properties[] = {
        {"hair", ConstColorHairGet, 1, hairChoices, COLOR_HAIR_RECORDS},
        {"skin", ConstColorSkinGet, 7, skinChoices, COLOR_SKIN_RECORDS},
    };
    for (const Property& p : properties) {
        // For hair the three races add 49, 64 and 128 choices, which with these two makes 243; for
        // skin 44, 51 and 64 make 161.
        uint32_t total = 2;  // race 3's two colours
        for (uint32_t race = 0; race < RACES; ++race) {
            for (uint32_t profession = 1; profession <= 10; ++profession) {
                // The columns start at profession 1, hence the subtraction.
                const uint32_t choices = p.choices[race][profession - 1];
                // Added outside the sex loop, because the record constants count one sex. Adding
                // it per sex would double the total.
                total += choices;
                for (uint32_t sex = 0; sex < 2; ++sex) {
                    SCOPED_TRACE(testing::Message() << p.name << " race " << race
                                                    << " profession " << profession
                                                    << " sex " << sex);
                    uint32_t count = 99;
                    p.get(race, sex, profession, &count);
                    EXPECT_EQ(count, choices);
                    // The colour range and the creation rule are separate sources. If the range
                    // were shorter than the count, a valid choice could index into the next
                    // profession's colours.
                    EXPECT_EQ(ConstCharGetAppearanceCount(p.appearance, race, profession, sex),
                              choices);
                }
            }
        }
        // The rule table's counts fill the records exactly.
        EXPECT_EQ(total, p.records) << p.name;
    }
}

// Every hair and skin record's RGB against colorsys from the same inputs.
TEST(ConstColorTest, RecordToRgbMatchesTheReferenceForEveryRecord) {
    // Pairs a raw record table, seen as flat bytes, with its reference cases in the same order.
    struct Set {
        const uint8_t* records;
        const RgbCase* cases;
        size_t count;
    };
    const Set sets[] = {
        {&s_hairRecords[0][0][0], HAIR_RGB, sizeof(HAIR_RGB) / sizeof(HAIR_RGB[0])},
        {&s_skinRecords[0][0][0], SKIN_RGB, sizeof(SKIN_RGB) / sizeof(SKIN_RGB[0])},
    };
    // The loop below runs over the reference's cases, so a short reference would leave records
    // untested. Both sexes are expected: 486 hair and 322 skin cases.
    EXPECT_EQ(sets[0].count, 2 * COLOR_HAIR_RECORDS);
    EXPECT_EQ(sets[1].count, 2 * COLOR_SKIN_RECORDS);
    for (const Set& set : sets) {
        for (size_t i = 0; i < set.count; ++i) {
            // The index runs straight through sex 0 into sex 1; hair record 243 is the first of
            // sex 1.
            const uint8_t* record = set.records + i * COLOR_RECORD_BYTES;
            const RgbCase& c = set.cases[i];
            // Stops the test at the first mismatch, since once the reference and the table are out
            // of step the colours no longer belong together.
            ASSERT_EQ(std::memcmp(record, c.record, COLOR_RECORD_BYTES), 0) << i;
            uint8_t rgb[3];
            ConstColorRecordToRgb(record, rgb);
            EXPECT_TRUE(ChannelMatches(rgb[0], c.r)) << i << ": " << (int)rgb[0] << " " << c.r;
            EXPECT_TRUE(ChannelMatches(rgb[1], c.g)) << i << ": " << (int)rgb[1] << " " << c.g;
            EXPECT_TRUE(ChannelMatches(rgb[2], c.b)) << i << ": " << (int)rgb[2] << " " << c.b;
        }
    }
    // Saturation stops at 1 (b3 from 64 up); lightness 0.25 + b4 / 510.
    uint8_t a[3], b[3];
    // Both have lightness 0.75. Saturation is 64 / 64 = 1 for the first, and 200 / 64 = 3.125 cut
    // to 1 for the second, so the colours must be equal.
    const uint8_t full[5] = {0, 0, 0, 64, 255};
    const uint8_t over[5] = {0, 0, 0, 200, 255};
    ConstColorRecordToRgb(full, a);
    ConstColorRecordToRgb(over, b);
    EXPECT_EQ(std::memcmp(a, b, 3), 0);
    // Without saturation the channels all equal the lightness: 0.25 * 255 = 63.75, rounded to 64.
    const uint8_t grey[5] = {0, 0, 0, 0, 0};
    ConstColorRecordToRgb(grey, a);
    EXPECT_EQ(a[0], 64);
    EXPECT_EQ(a[1], 64);
    EXPECT_EQ(a[2], 64);
}

TEST(ConstColorTest, RecordToShift) {
    struct Case {
        uint8_t record[5];
        double c[5];
    };
    // The rows take the midpoints, both extremes and a record of five different bytes, which would
    // expose swapped components. In the last one, byte 64 is a quarter turn: 2 pi * 64 / 256 = pi
    // / 2.
    const Case cases[] = {
        {{128, 64, 128, 64, 128}, {0.0, 1.0, PI, 1.0, 1.0}},
        {{0, 0, 0, 0, 0}, {-128.0 / 255, 0.0, 0.0, 0.0, 0.0}},
        {{255, 255, 255, 255, 255}, {127.0 / 255, 1020.0 / 256, 510.0 * PI / 256, 1020.0 / 256,
                                     510.0 / 256}},
        {{1, 3, 64, 7, 9}, {-127.0 / 255, 12.0 / 256, PI / 2, 28.0 / 256, 18.0 / 256}},
    };
    for (const Case& c : cases) {
        ColorShift shift;
        ConstColorRecordToShift(c.record, &shift);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(shift.c[k], c.c[k], 1e-6) << (int)c.record[0] << " component " << k;
    }
}

TEST(ConstColorTest, GuildColoursAndPacking) {
    // The c0 range and hue of each colour are repeated here, so a changed or reordered row in the
    // colour table makes the test fail.
    const float ranges[16][2] = {{-0.4f, 0.4f}, {-0.1f, 0.3f}, {-0.15f, 0.3f}, {-0.1f, 0.7f},
                                 {-1.0f, 0.1f}, {-0.1f, 0.3f}, {0.1f, 0.5f},   {-0.1f, 0.35f},
                                 {-0.3f, 0.3f}, {-0.5f, 0.0f}, {-0.1f, 0.6f},  {-0.3f, 0.3f},
                                 {-0.1f, 0.5f}, {-0.4f, 0.7f}, {-0.05f, 0.5f}, {-0.2f, 0.6f}};
    const float hues[16] = {0.0f, 0.6f, 0.73f, 0.96f, 1.41f, 1.8f, 0.9f, 2.78f,
                            4.16f, 3.84f, 3.42f, 5.32f, 4.83f, 5.55f, 5.9f, 0.0f};
    ColorShift shift;
    // The two ends of colour 3's range: brightness 15 must reach the maximum and 0 the minimum.
    ConstColorGetGuildColor({3, 15}, &shift);
    EXPECT_FLOAT_EQ(shift.c[0], 0.7f);
    ConstColorGetGuildColor({3, 0}, &shift);
    EXPECT_FLOAT_EQ(shift.c[0], -0.1f);
    EXPECT_FLOAT_EQ(shift.c[2], 0.96f);
    EXPECT_FLOAT_EQ(shift.c[4], 0.5f);
    for (uint32_t color = 0; color < COLOR_COUNT_GUILD; ++color) {
        for (uint32_t step = 0; step < COLOR_COUNT_GUILD_BRIGHTNESS; ++step) {
            ConstColorGetGuildColor({color, step}, &shift);
            const float lo = ranges[color][0], hi = ranges[color][1];
            EXPECT_NEAR(shift.c[0], lo + (hi - lo) * step / 15.0f, 1e-6) << color << " " << step;
            EXPECT_FLOAT_EQ(shift.c[1], 1.0f);
            EXPECT_FLOAT_EQ(shift.c[2], hues[color]);
            ColorShift packed;
            const uint32_t byte = ConstColorPackGuildColor({color, step});
            EXPECT_EQ(byte, color * 16 + step);
            ConstColorGetGuildColorPacked(byte, &packed);
            // An exact byte comparison is right here, because both routes end in the same
            // computation from the same inputs. The struct is five floats, so there is no padding
            // to differ.
            EXPECT_EQ(std::memcmp(&packed, &shift, sizeof shift), 0);
            const ColorGuild back = ConstColorUnpackGuildColor(byte);
            EXPECT_EQ(back.colorId, color);
            EXPECT_EQ(back.brightness, step);
        }
    }
    // The highest pair fills the byte exactly: 15 * 16 + 15 = 255.
    EXPECT_EQ(ConstColorPackGuildColor({15, 15}), 255u);
    const ColorGuild unpacked = ConstColorUnpackGuildColor(0x3A);
    EXPECT_EQ(unpacked.colorId, 3u);
    EXPECT_EQ(unpacked.brightness, 10u);
    // One argument at a time is out of range, so the expected text shows which check fired. A
    // packed value of 256 is caught by the unpacking, whose text appears for both calls that take
    // one.
    EXPECT_ASSERTS(ConstColorGetGuildColor({3, 16}, &shift),
                   "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    EXPECT_ASSERTS(ConstColorGetGuildColor({16, 0}, &shift), "color.colorId < COLOR_COUNT_GUILD");
    EXPECT_ASSERTS(ConstColorGetGuildColor({0, 0}, nullptr), "result");
    EXPECT_ASSERTS(ConstColorGetGuildColorPacked(256, &shift), "packed < 256");
    EXPECT_ASSERTS(ConstColorUnpackGuildColor(256), "packed < 256");
    EXPECT_ASSERTS(ConstColorPackGuildColor({16, 0}), "colorGuild.colorId < COLOR_COUNT_GUILD");
    EXPECT_ASSERTS(ConstColorPackGuildColor({0, 16}),
                   "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
}

// Ids above 7 act as 7 for every accessor.
TEST(ConstColorTest, TeamColours) {
    struct Case {
        uint32_t id, argb, light, text;
        float hue, c3;
    };
    // The last three rows repeat id 7's values. 0xFFFFFFFF shows that the clamp holds up to the
    // largest id.
    const Case cases[] = {
        {1, 0xFF0000FF, 0xFF99CCFF, 2174, 3.89f, 0.59f},
        {2, 0xFFFF0000, 0xFFFF9999, 2175, 0.0f, 1.01f},
        {3, 0xFFFFFF00, 0xFFFFFF99, 2176, 1.05f, 1.18f},
        {4, 0xFF00FFFF, 0xFF99FFFF, 2177, 3.0f, 0.73f},
        {5, 0xFFFF00FF, 0xFFFF99FF, 2178, 4.68f, 0.66f},
        {6, 0xFF00FF00, 0xFF99FF99, 2179, 1.89f, 0.73f},
        {7, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f},
        {8, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f},
        {9, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f},
        {0xFFFFFFFF, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ConstColorGetTeamColorValue(c.id), c.argb);
        EXPECT_EQ(ConstColorGetTeamColorAlt(c.id), c.light);
        EXPECT_EQ(ConstColorGetTeamColorText(c.id), c.text);
        const ColorShift& shift = *ConstColorGetTeamColor(c.id);
        EXPECT_EQ(shift.c[0], 0.0f);
        EXPECT_EQ(shift.c[1], 1.0f);
        EXPECT_FLOAT_EQ(shift.c[2], c.hue);
        EXPECT_FLOAT_EQ(shift.c[3], c.c3);
    }
    // The table above has no column for c[4]; ids 3 and 5 are the ones where it differs from 1.
    EXPECT_FLOAT_EQ(ConstColorGetTeamColor(3)->c[4], 1.08f);
    EXPECT_FLOAT_EQ(ConstColorGetTeamColor(5)->c[4], 1.09f);
    // Id 0 is tried through each accessor, as there is no row before the first to fall back on.
    EXPECT_ASSERTS(ConstColorGetTeamColorValue(0), "colorId");
    EXPECT_ASSERTS(ConstColorGetTeamColorAlt(0), "colorId");
    EXPECT_ASSERTS(ConstColorGetTeamColorText(0), "colorId");
    EXPECT_ASSERTS(ConstColorGetTeamColor(0), "colorId");
}

TEST(ConstColorTest, StreakParameters) {
    struct Case {
        uint8_t first, second, third;
        double x, y, z;
    };
    // A hundredth of a full turn, the unit of the first byte.
    const double step = 2 * PI / 100;
    // 0x32 is 50, half a turn and 1 + 0.5 = 1.5. A third byte of 0x80 is -128, giving 1 - 1.28 =
    // -0.28: the scales aren't clamped and may go negative.
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0.0, 1.0, 1.0},
        {0x32, 0x32, 0xCE, 50 * step, 1.5, 0.5},   // 0xCE = -50
        {0x7F, 0x7F, 0x80, 127 * step, 2.27, -0.28},
        // Bit 7 set: 100 added, the sum read as a signed byte.
        {0x80, 0x00, 0x00, -28 * step, 1.0, 1.0},  // -128 + 100
        {0x9C, 0x9C, 0x00, 0.0, 0.0, 1.0},         // -100 + 100
        {0xCE, 0x00, 0x00, 50 * step, 1.0, 1.0},   // -50 + 100
        {0xFF, 0xFF, 0xFF, 99 * step, 0.99, 0.99}, // -1 + 100
    };
    for (const Case& c : cases) {
        float out[3];
        ConstColorStreakParams(c.first, c.second, c.third, out);
        // The angle gets a wider tolerance than the scales because it reaches about 8, where
        // single precision is coarser.
        EXPECT_NEAR(out[0], c.x, 1e-5) << (int)c.first;
        EXPECT_NEAR(out[1], c.y, 1e-6) << (int)c.second;
        EXPECT_NEAR(out[2], c.z, 1e-6) << (int)c.third;
    }
}
