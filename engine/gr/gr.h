// The graphics layer: devices, textures, materials, geosets, models,
// transforms and fonts.
//
// Graphics objects are reference-counted handles released with HandleClose.
// A device argument of null means the current (default) device. Every call
// belongs to the thread that owns the device (the game thread).
//
// This header holds what the layers below the game already call; the rest of
// the layer's interface joins it with the layer itself.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrFont);

// A drawing device; its record belongs to the device back end.
struct GrDevice;

// A colour as one ARGB word (alpha in the high byte).
struct GrColor {
    uint32_t argb;
};

// Clear flags of GrDeviceClear.
enum : uint32_t {
    GR_CLEAR_TARGET = 2,  // the render target's colour
};

// Gives the event system's graphics side its device; once, at start-up.
void EvtGrSetDevice(GrDevice* device);

// Whether the device can draw; flushes its queues outside a sub-frame.
bool GrDeviceValidate(GrDevice* device);

// Opens the frame and sub-frame if needed and queues a clear of the parts
// that flags names with the colour.
void GrDeviceClear(GrDevice* device, uint32_t flags, const GrColor* color);

// Ends and presents the device frame.
void GrDeviceEndFrame(GrDevice* device);

// A material over a small texture of one colour; the caller owns the
// returned reference.
HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t materialFlags, uint32_t textureFlags);
