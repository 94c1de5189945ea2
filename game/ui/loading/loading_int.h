// The loading screen's inner parts, for its tests.
#pragma once

#include <cstdint>
#include <vector>

#include "base/os/exesocket.h"
#include "engine/gr/gr.h"

// What the progress tick reads: by default the download step and the
// mission client; tests script them.
struct LoadingProgress {
    uint32_t changeKey;
    uint32_t percent;
    uint32_t status;
    uint32_t bytes;
    uint32_t bytesPerSecond;
    int32_t remaining;  // -1: no count
};
struct LoadingTestHooks {
    void (*getProgress)(LoadingProgress* out);
    bool (*getServerAddress)(ExeAddress* out);
};
void ILoadingSetTestHooks(const LoadingTestHooks* hooks);

// The archive file of a region's artwork (134761 for 0 and unknown regions).
uint32_t ILoadingRegionArtFile(uint32_t region);

// The size of the snapshot texture for a render size: each side rounded up
// to a power of two and capped at 1024.
uint32_t ILoadingTextureSide(uint32_t side);

// What the last background build chose: 0 none, 1 the map snapshot, 2 the
// region artwork (with its file id).
struct LoadingBackground {
    uint32_t kind;
    uint32_t fileId;
    uint32_t textureDims[2];
};
const LoadingBackground& ILoadingLastBackground();

// The status line as a coded text for a state and byte counts (text 680 for
// the states the download step does not produce).
const wchar_t* ILoadingStatusText(uint32_t status, uint32_t bytes, uint32_t bytesPerSecond);

// The loading frame (0 when none).
uint32_t ILoadingFrame();
// Whether the screen was dismissed and fades out.
bool ILoadingIsClosing();

// Reads the device's drawn frame (width x height) back and scales it into a
// new texture of power-of-two sides (textureDims), as the snapshot does;
// the scaled pixels go to *pixels when given. Null when no image could be
// made.
HGrTexture ILoadingReadBack(uint32_t width, uint32_t height, uint32_t textureDims[2], std::vector<uint32_t>* pixels);
