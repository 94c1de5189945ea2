// The end of a benchmark that made its own frame root: the root and its
// frames go, and the frame system's ids and keys start afresh for the next
// benchmark.
#pragma once

#include "engine/frame/frame_int.h"

inline void BenchFrameRootDestroy(Frame* root) {
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
    IFrameKeyReset();
}
