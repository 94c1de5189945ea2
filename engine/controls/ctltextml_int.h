// Inside the markup text: the typesetter's access to images by archive file
// id and to the list bullet (ctltextmlimage.cpp; the fuzz target of the
// markup language has its own).
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

bool ICtlTextMlImageFileExists(uint32_t fileId);
// A new material reference, or null when the file does not load.
HGrMaterial ICtlTextMlLoadImageFileId(uint32_t fileId);

struct CtlTextMlBullet {
    HGrMaterial material;  // null: no bullet is placed
    FramePoint artSize, offset, viewPos, viewSize;
};
const CtlTextMlBullet& ICtlTextMlGetBullet();
