#pragma once
// The windowed Direct3D 9 device of the pixel test programs that draw through
// the graphics layer: opened as the default device at a client size, a
// frame's target read back as the frame ends (which presents it), and the
// device closed with the test interface reset. Header only: the programs
// that include it link the graphics layer and its Direct3D 9 back end.

#include <cstdint>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "testsupport/dx9pump.h"

namespace vhtest {

// A Direct3D 9 device in a window of width x height client pixels, made the
// default device; null when it cannot be created.
inline HGrDevice Dx9OpenWindowedDevice(uint32_t width, uint32_t height) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    if (!handle)
        return nullptr;
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, height);
    return handle;
}

// Reads the device's target (ARGB, top row first), ends the frame and lets
// the window take its messages.
inline std::vector<uint32_t> Dx9ReadTargetAndEndFrame(GrDevice* device, uint32_t width, uint32_t height) {
    std::vector<uint32_t> back(size_t(width) * height);
    const uint32_t dims[2] = {width, height};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
    GrDeviceEndFrame(device);
    Dx9PumpMessages();
    return back;
}

// One frame of one model under an orthographic view of the screen in pixels
// (world x, y at pixel column x, row height - y; depth 10), over a cleared
// background: the target's pixels (Dx9ReadTargetAndEndFrame).
inline std::vector<uint32_t> Dx9DrawModelOnScreenPixels(GrDevice* device, HGrModel model, uint32_t width,
                                                        uint32_t height, uint32_t background) {
    const GrColor clear = {background};
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    IGrTransformResetAll();
    const GrRect screen{0, 0, float(width), float(height)};
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &screen, 10);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(model, 0);
    GrModelAttachView(model);
    GrDeviceDrawModels(device, 1, &model, 0);
    return Dx9ReadTargetAndEndFrame(device, width, height);
}

// Closes the device of Dx9OpenWindowedDevice and what the back end keeps.
inline void Dx9CloseDevice(HGrDevice handle) {
    HandleClose(handle);
    Dx9Shutdown();
    IGrDeviceResetInterface();
}

}  // namespace vhtest
