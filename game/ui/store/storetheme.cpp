// The store background's theme and smoothing.
#include "game/ui/store/storetheme.h"

#include <cmath>

#include "base/os/oserr.h"

namespace {

// Chooses the background's theme from the page state and product row, glides the colour and model
// opacities towards it, and turns the smoothed values into drawing data. A StoreBackground is
// initialised once; setting a theme then moves only the targets, and each step moves the values
// after them. The clear colour is read from those values, never from the targets. The quad is
// worked out separately, from the state and the frame's height alone.
struct StoreStateTheme {
    uint32_t model;
    uint8_t colour[3];
};

// Indexed by the STORE_STATE_ values, so the order must follow that enum. A missing row would
// compile and silently become model 0 in black.
const StoreStateTheme s_storeStateThemes[STORE_STATE_COUNT] = {
    {0, {4, 16, 97}},  {4, {95, 66, 22}}, {0, {42, 41, 71}}, {0, {4, 16, 97}},
    {0, {0, 51, 153}}, {0, {37, 75, 43}}, {0, {0, 51, 153}}, {2, {60, 25, 39}},
    {0, {77, 37, 26}}, {1, {95, 66, 22}}, {4, {37, 75, 43}},
};

constexpr uint32_t STORE_KEY_CHAPTER1 = 0xA916DEDA;
constexpr uint32_t STORE_KEY_CHAPTER2 = 0x41BDBC26;
constexpr uint32_t STORE_KEY_CHAPTER3 = 0x6838B489;
constexpr uint32_t STORE_KEY_CHAPTER4 = 0xF1145736;

StoreTheme StoreThemeOfState(uint32_t state) {
    const StoreStateTheme& s = s_storeStateThemes[state];
    return {s.model, {s.colour[0], s.colour[1], s.colour[2]}, 0};
}

// A colour component's byte: the nearest whole number's low byte. Not
// truncated: the smoother stalls a hair short of a target it approaches from
// below (76.9999 for 77 in single precision), which truncation would show
// as the byte below the target for good.
uint32_t StoreThemeByte(float value) {
    // Going through int64_t keeps a value below zero defined, since converting a negative double
    // straight to an unsigned type is not.
    return (uint32_t)(int64_t)std::floor((double)value + 0.5) & 0xFF;
}

}  // namespace

StoreTheme StoreThemeChoose(uint32_t state, uint32_t selectedRow) {
    ASSERT(state < STORE_STATE_COUNT);
    const uint32_t r = selectedRow;
    // The start page ignores the product, and rows past 48, including 100 for none, fall back to
    // the state's theme. The tests below rely on this: r >= 43 there means 43 to 48.
    if (state == STORE_STATE_START_PAGE || r > 48)
        return StoreThemeOfState(state);
    if (r <= 6 || r == 27 || (r >= 31 && r <= 36) || r >= 43)
        return {0, {4, 16, 97}, STORE_KEY_CHAPTER1};
    if ((r >= 7 && r <= 13) || r == 28)
        return {1, {95, 66, 22}, STORE_KEY_CHAPTER2};
    // The product outranks the state: in state 9, row 14 gives model 3, while row 20 falls through
    // to the state's model 1.
    if (r == 14 || r == 15 || r == 29)
        return {3, {113, 63, 106}, STORE_KEY_CHAPTER3};
    if (r == 16 || r == 17)
        return {2, {60, 25, 39}, STORE_KEY_CHAPTER4};
    return StoreThemeOfState(state);  // 18-26, 30, 37-42
}

void StoreBackgroundInit(StoreBackground* bg) {
    bg->colour.smoothTime = STORE_COLOUR_SMOOTH_TIME;
    // Value equals target and velocity is zero, so steps change nothing until a theme is set.
    bg->colour.value = {1.0f, 0.0f, 0.0f};
    bg->colour.target = {1.0f, 0.0f, 0.0f};
    bg->colour.velocity = {0.0f, 0.0f, 0.0f};
    for (MathSmoothDampValue& o : bg->opacity)
        o = {STORE_OPACITY_SMOOTH_TIME, 0.0f, 0.0f, 0.0f};
}

void StoreBackgroundSetTheme(StoreBackground* bg, const StoreTheme& theme) {
    ASSERT(theme.model < STORE_BACKGROUND_MODELS);
    bg->colour.target = {(float)theme.colour[0], (float)theme.colour[1], (float)theme.colour[2]};
    // Values and velocities stay as they are, so a change in mid-glide carries on from what is on
    // screen, the old model fading as the new one appears.
    for (uint32_t m = 0; m < STORE_BACKGROUND_MODELS; ++m)
        bg->opacity[m].target = m == theme.model ? 1.0f : 0.0f;
}

void StoreBackgroundStep(StoreBackground* bg, float dt) {
    MathSmoothDamp3(&bg->colour, dt);
    for (MathSmoothDampValue& o : bg->opacity)
        MathSmoothDamp(&o, dt);
}

uint32_t StoreBackgroundClearColour(const StoreBackground* bg) {
    // Colour (4, 16, 97) gives 0xFF611004.
    return 0xFF000000u | StoreThemeByte(bg->colour.value.x) | StoreThemeByte(bg->colour.value.y) << 8 |
           StoreThemeByte(bg->colour.value.z) << 16;
}

uint32_t StoreBackgroundOpacityByte(float opacity) {
    const double scaled = (double)opacity * (double)0.4f * 255.0;
    // Written as a negated test so that NaN also ends here instead of reaching the cast.
    if (!(scaled > 0.0))
        return 0;
    // 0.4f is slightly above 0.4, so opacity 1 scales to just over 102 and is held at 101; opacity
    // 0.5 gives 51.
    const uint32_t byte = scaled >= 101.0 ? 101u : (uint32_t)scaled;
    return byte;
}

bool StoreBackgroundQuad(uint32_t state, float y0, float y1, StoreQuadVertex (&vertices)[STORE_QUAD_VERTICES],
                         uint16_t (&indices)[STORE_QUAD_INDICES]) {
    ASSERT(state < STORE_STATE_COUNT);
    if (state == STORE_STATE_PROMO || state == STORE_STATE_START_PAGE)
        return false;
    const float top = state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST ? 105.0f : 0.0f;
    // A frame of no height (a layout not yet made) gets the whole quad.
    const float height = y1 - y0;
    // With y0 = 0 and y1 = 420 in state 9, h is 1 - 105 / 420 = 0.75. The texture still spans its
    // full height, squeezed into the shorter quad.
    const float h = height > 0.0f ? 1.0f - top / height : 1.0f;
    vertices[0] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    vertices[1] = {0.0f, h, 0.0f, 0.0f, 0.0f};
    vertices[2] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    vertices[3] = {1.0f, h, 0.0f, 1.0f, 0.0f};
    // Two triangles share the diagonal 0-3 and wind the same way; reordering one alone would turn
    // it to face the other way.
    const uint16_t order[STORE_QUAD_INDICES] = {0, 3, 1, 0, 2, 3};
    for (uint32_t i = 0; i < STORE_QUAD_INDICES; ++i)
        indices[i] = order[i];
    return true;
}
