// Internal to the flips: the test seam that tells how each level was
// flipped.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

enum : uint32_t {
    IMG_FLIP_ROUTE_BLOCKS   = 0,  // whole blocks (or pixels) moved, bits mirrored
    IMG_FLIP_ROUTE_IN_BLOCK = 1,  // a level inside one block, mirrored there
    IMG_FLIP_ROUTE_ARGB     = 2,  // converted to ARGB 8888 and back (two blits)
};

// `level`, when set, is told of every level ImgFlip flips: its number, its
// dims and its route. Null removes the hooks.
struct ImgFlipTestHooks {
    void (*level)(uint32_t level, Coord2u dims, uint32_t route);
};
void ImgFlipSetTestHooks(const ImgFlipTestHooks* hooks);
