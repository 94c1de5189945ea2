/*
 * Holds the event system's one counted reference to the graphics device and passes fix-up lookups
 * on to the text table. Setting and releasing must alternate, as each asserts on the state the
 * other leaves.
 */
#include "engine/gr/evtgr.h"

#include "base/os/oserr.h"
#include "engine/event/event.h"
#include "engine/gr/grdev_int.h"

namespace {

GrDevice* s_grDevice = nullptr;

}  // namespace

void EvtGrSetDevice(GrDevice* device) {
    ASSERT_TEXT(device, "device");
    ASSERT_TEXT(!s_grDevice, "!s_grDevice");
    device->IncRef();
    s_grDevice = device;
    EventSetExitCallback(EvtGrRelease);
    // Validated last, with the reference and the exit callback already in place.
    ASSERT_TEXT(GrDeviceValidate(s_grDevice), "Failed to validate Gr device");
}

void EvtGrRelease() {
    ASSERT_TEXT(s_grDevice, "s_grDevice");
    GrDevice* device = s_grDevice;
    // Cleared before DecRef, so the getter no longer hands out the device while its reference is
    // being dropped.
    s_grDevice = nullptr;
    device->DecRef();
}

GrDevice* EvtGrGetDevice() {
    return s_grDevice;
}

const TextFixupData* EvtGrLookup(uint32_t hash, uint32_t language, uint32_t position) {
    return TextFixupFind(hash, language, position);
}
