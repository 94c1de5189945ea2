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
#include "testsupport/dx9device.h"

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace mdltest {

// A windowed device of width x height made the default, with capability
// bits added to metric 19; null (and a failure) when none comes up.
inline HGrDevice MdlDx9Device(uint32_t width, uint32_t height, uint32_t addedCaps = 0) {
    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(width, height);
    EXPECT_TRUE(handle);
    if (!handle)
        return nullptr;
    GrDevice* device = GrDeviceFromHandle(handle);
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
    return vhtest::Dx9ReadTargetAndEndFrame(device, width, height);
}

// tools/content/gen_model.py's square (simple.mdl) at a place, loaded at full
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
    vhtest::Dx9CloseDevice(handle);
}

}  // namespace mdltest
