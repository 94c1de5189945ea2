// What the model system's Direct3D 9 test programs share: a windowed
// device of a given size made the default, one frame drawn and read back,
// the generated square model, and the end of it all.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/model/mdlinst.h"
#include "testsupport/dx9pump.h"

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace mdltest {

// A windowed device of width x height made the default, with capability
// bits added to metric 19; null (and a failure) when none comes up.
inline HGrDevice MdlDx9Device(uint32_t width, uint32_t height, uint32_t addedCaps = 0) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    EXPECT_TRUE(handle);
    if (!handle)
        return nullptr;
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, height);
    EXPECT_TRUE(GrDeviceValidate(device));
    if (addedCaps) {
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, GrDeviceGetMetric(device, 19) | addedCaps);
        EXPECT_TRUE(GrDeviceValidate(device));
    }
    return handle;
}

// One frame: cleared to the background (and depth), drawn, its target read
// (width x height ARGB), ended (which presents it).
inline std::vector<uint32_t> MdlDx9Frame(GrDevice* device, uint32_t width, uint32_t height, uint32_t background,
                                         const std::function<void()>& draw) {
    const GrColor clear = {background};
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    draw();
    std::vector<uint32_t> back((size_t)width * height);
    const uint32_t dims[2] = {width, height};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
    GrDeviceEndFrame(device);
    vhtest::Dx9PumpMessages();
    return back;
}

// tools/gen_model.py's square (simple.mdl) at a place, loaded at full
// detail without textures to wait for, sounds or impostor.
inline HModel MdlDx9Square(const float position[3]) {
    const std::wstring path = std::wstring(L"" VH_MODEL_DATA) + L"/simple.mdl";
    return ModelCreate(path.c_str(), position,
                       MODEL_CREATE_NO_TEXTURE_WAIT | MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_IMPOSTOR |
                           MODEL_CREATE_FULL_DETAIL,
                       nullptr);
}

// The device closed and Direct3D let go.
inline void MdlDx9Close(HGrDevice handle) {
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

}  // namespace mdltest
