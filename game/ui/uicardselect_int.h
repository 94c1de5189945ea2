// The card selection's geometry and search rules as pure functions, for the
// control and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "game/ui/uicardselect.h"

enum : uint32_t {
    UI_CARDSELECT_MIN_VISIBLE = 3,
    UI_CARDSELECT_GLOW_SIZE = 32,    // the generated glow texture is square
    UI_CARDSELECT_NONE = 0xFFFFFFFFu,
};

// The camera stands on the -z axis looking at the origin; at this distance a
// field of view of 1.308997 shows exactly -1..1 across the origin's plane.
constexpr float UI_CARDSELECT_CAMERA_Z = -1.3032253f;
constexpr float UI_CARDSELECT_WIDE_FOV = 1.308997f;

// Where card index of count sits on the track (0..1 is on it), with visible
// places and the scroll offset.
float IUiCardSelectTrackPos(uint32_t index, uint32_t count, uint32_t visible, float scroll);

// The scroll limit m; false when the cards fit so that the scroll stays 0
// (m negative, or no more cards than the visible places less two).
bool IUiCardSelectScrollLimit(uint32_t count, uint32_t visible, float* limit);

// The track for a frame of aspect width / height: its width, the field of
// view and visible - 1 control points.
struct IUiCardSelectTrack {
    float width;
    float fov;
    TArray<MathVec3> points;
};
void IUiCardSelectLayoutTrack(const UiCardSelectParams& params, float aspect,
                              IUiCardSelectTrack* track);

// The uniform Catmull-Rom curve through the track's points at t (0..1): the
// position and the (unnormalised) direction.
void IUiCardSelectCurve(const IUiCardSelectTrack& track, float t, MathVec3* position,
                        MathVec3* direction);

// The size in frame units that one card's picture covers on a frame of
// width x height with the text scale s (0 x 0 for a frame without size).
void IUiCardSelectPixelSize(const UiCardSelectParams& params, float fov, float width,
                            float height, float* pixelWidth, float* pixelHeight);

// The seconds the fade-in of card index of count waits (0 for a single card).
float IUiCardSelectFadeDelay(uint32_t index, uint32_t count);

// The next enabled card after from (forward) or before it, wrapping, with
// from UI_CARDSELECT_NONE starting at the first (or last) card; one round at
// most; UI_CARDSELECT_NONE when no card is enabled.
uint32_t IUiCardSelectFindEnabled(const uint8_t* enabled, uint32_t count, uint32_t from,
                                  bool forward);

// The scroll target that brings the selected card into view: with q its
// track position and first the first card on the track, past 0.9 it takes
// the place of card first + visible - 3, below 0.1 that of card first + 1;
// otherwise the scroll stays.
float IUiCardSelectBringIntoView(uint32_t count, uint32_t visible, float scroll,
                                 uint32_t selected, uint32_t first);

// Texel (i, j) of the glow texture as ARGB.
uint32_t IUiCardSelectGlowTexel(uint32_t i, uint32_t j);

// The instance's cards, for tests: how many, and a card's flags.
enum : uint32_t {
    UI_CARD_FADING = 0x1,
    UI_CARD_ENABLED = 0x2,
    UI_CARD_HOVERED = 0x4,
    UI_CARD_SELECTED = 0x8,
    UI_CARD_VERTICAL = 0x10,
    UI_CARD_ON_TRACK = 0x20,
};
uint32_t IUiCardSelectGetFlags(uint32_t frameId, uint32_t index);
float IUiCardSelectGetScroll(uint32_t frameId);
// The glyph models of a card's text (0 before its text is laid out).
uint32_t IUiCardSelectGetGlyphCount(uint32_t frameId, uint32_t index);
// The models the last render drew, in order (valid until the next render).
const HGrModel* IUiCardSelectGetRenderList(uint32_t frameId, uint32_t* count);
// A card's face, border and glow models.
void IUiCardSelectGetCardModels(uint32_t frameId, uint32_t index, HGrModel* face, HGrModel* border,
                                HGrModel* glow);
// How many cards exist in every control together.
uint32_t IUiCardSelectGetCardCount();

// Test seam: getLanguage answers the UI's text language (a null slot, or
// null hooks, asks UiGetLanguage).
struct UiCardSelectTestHooks {
    uint32_t (*getLanguage)();
};
void UiCardSelectSetTestHooks(const UiCardSelectTestHooks* hooks);
