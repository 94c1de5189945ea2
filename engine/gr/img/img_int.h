// Internal to the image library: the start-up checks of the constant tables
// (which the tests call with damaged copies) and the anchors that keep every
// file of converters in the program.
#pragma once

#include <array>
#include <cstdint>

#include "engine/gr/img/imgprec.h"

// Checks every entry of a precision table against EQ_UP and EQ_DN; a
// mismatch is the fatal assertion naming the sub-table's rule
// ("g_imgPrecTable[offset] == EQ_UP(5, 4, a)"). Runs on g_imgPrecTable at
// start-up.
void IImgPrecCheck(const std::array<uint32_t, IMG_PREC_ENTRIES>& table);

// Checks a blend table and an expand table against their rules (fatal
// assertions "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf",
// "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]",
// "g_alphaExpandTable[alpha] == 0x11000000 * alpha"). Runs on the library's
// tables at start-up.
void IImgAlphaCheck(const std::array<std::array<uint32_t, 256>, 16>& blend,
                    const std::array<uint32_t, 16>& expand);

// Converters register from static objects, and a static library member that
// nothing refers to would be left out of the program with its converters.
// Each file of converters defines one anchor; the registry's file refers to
// all of them.
extern const int g_imgConvertAnchor;
extern const int g_imgBlendAnchor;
extern const int g_imgDxtConvertAnchor;
extern const int g_imgDxtBlendAnchor;
