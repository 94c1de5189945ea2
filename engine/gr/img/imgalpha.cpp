/*
 * Builds the blend and expand tables at compile time and recomputes every entry once at start-up.
 * The check takes the tables as parameters, so it can also be run on tables other than the two
 * globals.
 */
#include "engine/gr/img/imgalpha.h"

#include "base/os/oserr.h"
#include "engine/gr/img/img_int.h"

namespace {

constexpr std::array<std::array<uint32_t, 256>, 16> BuildBlendTable() {
    std::array<std::array<uint32_t, 256>, 16> table{};
    for (uint32_t a = 0; a < 8; ++a) {
        for (uint32_t v = 0; v < 256; ++v) {
            table[a][v] = (v * a + 8) / 15;
            // Taking the complement, not rounding again, keeps each pair's sum exact: for v = 255,
            // weight 7 gives 1793 / 15 = 119 and weight 8 gives 255 - 119 = 136.
            table[15 - a][v] = v - table[a][v];
        }
    }
    return table;
}

constexpr std::array<uint32_t, 16> BuildExpandTable() {
    std::array<uint32_t, 16> table{};
    for (uint32_t i = 0; i < 16; ++i)
        table[i] = i * 0x11000000u;
    return table;
}

}  // namespace

constinit const std::array<std::array<uint32_t, 256>, 16> g_alphaBlendTable = BuildBlendTable();
constinit const std::array<uint32_t, 16> g_alphaExpandTable = BuildExpandTable();

void IImgAlphaCheck(const std::array<std::array<uint32_t, 256>, 16>& blend,
                    const std::array<uint32_t, 16>& expand) {
    for (uint32_t alpha = 0; alpha < 8; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT_TEXT(blend[alpha][value] == (value * alpha + 0x8) / 0xf,
                        "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
            ASSERT_TEXT(blend[0xf - alpha][value] == value - blend[alpha][value],
                        "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
        }
    }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT_TEXT(expand[alpha] == 0x11000000 * alpha,
                    "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

namespace {

struct AlphaStartupCheck {
    // The constinit tables are filled before any constructor runs at start-up, so this one cannot
    // see them empty.
    AlphaStartupCheck() { IImgAlphaCheck(g_alphaBlendTable, g_alphaExpandTable); }
} s_startupCheck;

}  // namespace
