// The store's page states, and the theme of its animated background: which
// of the five background models shows, the clear colour it glides to and the
// sound theme, chosen by the page state and the product on show, with the
// smoothing that moves the background towards them. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

enum : uint32_t {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_LINK = 4,
    STORE_STATE_LINK_LOGIN = 5,
    STORE_STATE_PHONE = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9,   // category 0
    STORE_STATE_STORE_LAST = 10,   // category 1
    STORE_STATE_COUNT = 11,
    STORE_NEXT_READY = 11,  // a next link that only enables the Next buttons
};

constexpr uint32_t STORE_BACKGROUND_MODELS = 5;
constexpr float STORE_COLOUR_SMOOTH_TIME = 1.0f;
constexpr float STORE_OPACITY_SMOOTH_TIME = 0.25f;

struct StoreTheme {
    uint32_t model;         // 0..STORE_BACKGROUND_MODELS-1
    uint8_t colour[3];      // the clear colour's bytes from the lowest up
    uint32_t soundKey;      // the sound theme's key, 0: leave the theme as it is
};

// The theme of a page state with the product row on show (100: none).
// Asserts the state.
StoreTheme StoreThemeChoose(uint32_t state, uint32_t selectedRow);

// The background's smoothers: the colour (three components) and each
// model's opacity.
struct StoreBackground {
    MathSmoothDampValue3 colour;
    MathSmoothDampValue opacity[STORE_BACKGROUND_MODELS];
};
// Colour (1, 0, 0) at rest, every model transparent at rest.
void StoreBackgroundInit(StoreBackground* bg);
// Targets the theme's colour and model (opacity 1, the others 0).
void StoreBackgroundSetTheme(StoreBackground* bg, const StoreTheme& theme);
// One smoothing step of dt seconds.
void StoreBackgroundStep(StoreBackground* bg, float dt);
// The clear colour now: each component rounded to the nearest whole number,
// its low byte, from the lowest byte up; the top byte 255.
uint32_t StoreBackgroundClearColour(const StoreBackground* bg);
// A model's per-submodel byte for an opacity: 0.4 of it in 0..255,
// truncated (at most 101).
uint32_t StoreBackgroundOpacityByte(float opacity);

// The background quad over the viewport on the category and checkout-side
// pages: none in states 7 and 8. Its top leaves 105 units free in states 9
// and 10. The four vertices {x, y, z, u, v} in the quad's own unit space and
// its six indices, for a frame rectangle from y0 to y1.
constexpr uint32_t STORE_QUAD_VERTICES = 4;
constexpr uint32_t STORE_QUAD_INDICES = 6;
constexpr uint32_t STORE_QUAD_TEXTURE_FILE = 200556;
struct StoreQuadVertex {
    float x, y, z, u, v;
};
bool StoreBackgroundQuad(uint32_t state, float y0, float y1, StoreQuadVertex (&vertices)[STORE_QUAD_VERTICES],
                         uint16_t (&indices)[STORE_QUAD_INDICES]);
