// Internals of the mission thumbnail, for tests.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

// What the thumbnail last gave its image child: whether it set a picture,
// the picture's file id (0: the magenta square) and the material (null when
// the file gave none; the image child holds its own reference).
struct UiMissionThumbPicture {
    bool set;
    uint32_t fileId;
    HGrMaterial material;
};
UiMissionThumbPicture IUiMissionThumbGetPicture(uint32_t frameId);
