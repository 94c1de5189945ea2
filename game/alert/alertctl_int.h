// Inside the alert toolkit: the packed form of the embedded pictures, as
// the generated alertpictures.cpp holds them.
#pragma once

#include <cstdint>

#include "game/alert/alertctl.h"

struct AlertPackedPicture {
    uint32_t width;
    uint32_t height;
    uint32_t bytes;        // the DXT1 blocks' size: width x height / 2
    uint32_t packedBytes;  // the compressed block's size
    const uint8_t* packed;
};

// The packed picture of an id below ALERT_PICTURES (the caller checks).
const AlertPackedPicture* IAlertGetPackedPicture(uint32_t picture);
