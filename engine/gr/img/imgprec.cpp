/*
 * Fills the channel precision table at compile time and checks it again before main. One list of
 * sub-tables drives the build, the compile-time layout check and the run-time comparison, so a
 * width pair is added or moved there and in the header's offsets together.
 */
#include "engine/gr/img/imgprec.h"

#include "base/os/oserr.h"
#include "engine/gr/img/img_int.h"

namespace {

struct PrecSubTable {
    uint32_t from;
    uint32_t to;
    uint32_t offset;
    const char* text;  // the rule, as a failed check reports it
};

// Must stay in order of offset, since SubTablesTile walks it once from 0.
constexpr PrecSubTable s_subTables[] = {
    {4, 5, IMG_PREC_4_5, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
    {4, 6, IMG_PREC_4_6, "g_imgPrecTable[offset] == EQ_UP(6, 4, a)"},
    {4, 8, IMG_PREC_4_8, "g_imgPrecTable[offset] == EQ_UP(8, 4, a)"},
    {5, 4, IMG_PREC_5_4, "g_imgPrecTable[offset] == EQ_DN(4, 5, a)"},
    {5, 6, IMG_PREC_5_6, "g_imgPrecTable[offset] == EQ_UP(6, 5, a)"},
    {5, 8, IMG_PREC_5_8, "g_imgPrecTable[offset] == EQ_UP(8, 5, a)"},
    {6, 4, IMG_PREC_6_4, "g_imgPrecTable[offset] == EQ_DN(4, 6, a)"},
    {6, 5, IMG_PREC_6_5, "g_imgPrecTable[offset] == EQ_DN(5, 6, a)"},
    {6, 8, IMG_PREC_6_8, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
    {8, 4, IMG_PREC_8_4, "g_imgPrecTable[offset] == EQ_DN(4, 8, a)"},
    {8, 5, IMG_PREC_8_5, "g_imgPrecTable[offset] == EQ_DN(5, 8, a)"},
    {8, 6, IMG_PREC_8_6, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
};

// For example, 5 to 8 bits turns 31 into 248 | 7 = 255, and 8 to 5 bits turns 255 into (255 - 7 +
// 4) >> 3 = 31.
constexpr uint32_t PrecRule(const PrecSubTable& sub, uint32_t a) {
    return sub.to > sub.from ? EQ_UP(sub.to, sub.from, a) : EQ_DN(sub.to, sub.from, a);
}

constexpr std::array<uint32_t, IMG_PREC_ENTRIES> BuildPrecTable() {
    std::array<uint32_t, IMG_PREC_ENTRIES> table{};
    for (const PrecSubTable& sub : s_subTables)
        for (uint32_t a = 0; a < (1u << sub.from); ++a)
            table[sub.offset + a] = PrecRule(sub, a);
    return table;
}

// The sub-tables follow each other without a gap.
constexpr bool SubTablesTile() {
    uint32_t next = 0;
    for (const PrecSubTable& sub : s_subTables) {
        if (sub.offset != next)
            return false;
        // A sub-table takes 2^from entries; the last starts at 848 and its 256 entries end at
        // 1104.
        next += 1u << sub.from;
    }
    return next == IMG_PREC_ENTRIES;
}
static_assert(SubTablesTile());

}  // namespace

// Constant initialisation puts the values in place before any constructor runs, including that of
// s_imgPrecStartupCheck below.
constinit const std::array<uint32_t, IMG_PREC_ENTRIES> g_imgPrecTable = BuildPrecTable();

void IImgPrecCheck(const std::array<uint32_t, IMG_PREC_ENTRIES>& table) {
    for (const PrecSubTable& sub : s_subTables) {
        for (uint32_t a = 0; a < (1u << sub.from); ++a) {
            const uint32_t offset = sub.offset + a;
            ASSERT_TEXT(table[offset] == PrecRule(sub, a), sub.text);
        }
    }
}

namespace {

// The check of the tables the converters are about to use, before main.
struct PrecStartupCheck {
    PrecStartupCheck() { IImgPrecCheck(g_imgPrecTable); }
} s_imgPrecStartupCheck;

}  // namespace
