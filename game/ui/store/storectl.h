// The store's small shared controls: the skinned button's art and cell, the
// path of the picture that flies into the cart, and the filter pushed onto
// the store's text fields. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

// Button styles that choose the art list.
enum : uint32_t {
    STORE_BUTTON_STYLE_WIDE = 0x1000,   // list 0
    STORE_BUTTON_STYLE_BACK = 0x2000,   // list 1
    STORE_BUTTON_STYLE_NEXT = 0x4000,   // list 2
    STORE_BUTTON_STYLE_OTHER = 0x8000,  // list 3
    STORE_BUTTON_STYLE_LARGE = 0x10000, // list 4
};
enum : uint32_t {
    STORE_BUTTON_CELL_NORMAL = 0,
    STORE_BUTTON_CELL_HOVER = 1,
    STORE_BUTTON_CELL_PRESSED = 2,
    STORE_BUTTON_CELL_GLOW = 3,
};
constexpr uint32_t STORE_BUTTON_LISTS = 5;
extern const uint32_t s_storeButtonArt[STORE_BUTTON_LISTS];

// The art list of a button's styles (the first of 0x1000, 0x10000, 0x4000,
// 0x2000, 0x8000 that it has; 0 for none).
uint32_t StoreButtonArtList(uint32_t styles);
// The cell a button shows: hover while the mouse is over an enabled button,
// else pressed for a pressed wide or large button, else normal.
uint32_t StoreButtonCell(uint32_t styles, bool enabled, bool hovered, bool pressed);
// Whether the art square sits at the left edge (lists 0 and 4) or the right.
bool StoreButtonArtLeft(uint32_t list);

// The create parameter of the product flight.
struct StoreFlightParam {
    uint32_t pictureFile;
    float startX, startY;
    float startWidth, startHeight;
    float endX, endY;
    uint32_t unused;
    float endSize;  // the end width and height
};
static_assert(sizeof(StoreFlightParam) == 36);

// The flight's rectangle {x0, y0, x1, y1} at progress v (0..1): the size
// goes from the start size to the end size, the position from the start to
// the end plus a turn of a circle of half the start size.
void StoreFlightRect(const StoreFlightParam& flight, float v, float out[4]);
// Above this progress the flight fades out.
constexpr float STORE_FLIGHT_FADE_AT = 0.98f;

// Pushed onto the count field of the cart rows and the text fields of the
// checkout and account pages: drops the characters "<" and ">".
int StoreQuantityFilterProc(const FrameMsgHdr* hdr, void* param, void* out);

// The material of a store picture (an archive file id) for a control: one
// layer of the picture's texture (texture operation 7, layer flags 0x12),
// material flags 0x3E0 and sort order 0 (the layer chooses). adjust, when
// not null, is a colour record of five values (brightness, contrast, hue,
// saturation, value) applied to the texture first. The caller owns the
// material. Null for file id 0.
HGrMaterial StoreCreatePictureMaterial(uint32_t fileId, const float* adjust);
