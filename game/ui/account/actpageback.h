// The account pages' background painter "ActPageBackProc": pushed on a
// frame with a parameter, it paints one of two background pictures, tinted
// by the parameter, along the bottom of the frame. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

// Parameter bits (the frame class flags the painter is pushed with).
enum : uint32_t {
    ACT_PAGE_BACK_SECOND_PICTURE = 0x1,  // picture 191400 and the second row of tints
    ACT_PAGE_BACK_TINT_1 = 0x4,
    ACT_PAGE_BACK_TINT_2 = 0x8,  // when bit 2 is clear
};

// The pictures (archive files) and the band they fill: the frame's lowest
// 380 units, 8 short of its right edge.
constexpr uint32_t ACT_PAGE_BACK_FILE_FIRST = 191398;
constexpr uint32_t ACT_PAGE_BACK_FILE_SECOND = 191400;
constexpr float ACT_PAGE_BACK_HEIGHT = 380.0f;
constexpr float ACT_PAGE_BACK_RIGHT_GAP = 8.0f;

int ActPageBackProc(const FrameMsgHdr* hdr, void* param, void* out);

// The picture's hue and saturation for a parameter.
struct ActPageBackTint {
    float hue, saturation;
};
ActPageBackTint ActPageBackTintOf(uint32_t parameter);

// For tests: the texture loader and the colour adjustment the painter uses
// (null: GrTextureCreateFromFile and GrTextureAdjustColor).
struct ActPageBackOps {
    HGrTexture (*openTexture)(const wchar_t* fileName, uint32_t flags);
    void (*adjustColor)(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                        float value);
};
void ActPageBackSetOps(const ActPageBackOps* ops);

// The account screens' bottom bar: the banner strip along the frame's
// bottom edge on content layer 0; it lets the mouse through.
int ActBottomBarProc(const FrameMsgHdr* hdr, void* param, void* out);
