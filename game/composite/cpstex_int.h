// What the composites' texture painting reports to tests: every graphics
// call it makes, after the call, with its arguments.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

enum : uint32_t {
    COMPOSITE_TEX_CREATE_EMPTY = 1,  // target: the new texture; format, dims
    COMPOSITE_TEX_CLONE = 2,         // target: the clone of source
    COMPOSITE_TEX_COPY = 3,          // source copied whole into target at pos, mode
    COMPOSITE_TEX_BLT = 4,           // source rect into target at pos, mode
    COMPOSITE_TEX_ADJUST = 5,        // target adjusted by values
    COMPOSITE_TEX_UNPACK = 6,        // target unpacked, mode = variant
};

struct CompositeTexCall {
    uint32_t op;
    HGrTexture target;
    HGrTexture source;
    int32_t pos[2];
    int32_t rect[4];
    uint32_t mode;
    float values[5];
    uint32_t format;
    uint32_t dims[2];
};

// call: invoked for every graphics call of the painting (may be null).
struct CompositeTexTestHooks {
    void (*call)(const CompositeTexCall& call);
};
// Installs hooks (kept by pointer; null removes them).
void CompositeTexSetTestHooks(const CompositeTexTestHooks* hooks);
