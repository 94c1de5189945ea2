// The graphics layer's calls that come before the rest of the layer exists:
// the event side's device has nothing to do yet. The layer's modules replace
// this file.
#include "base/os/oserr.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"

// Nothing draws through the event side's device yet: the call only checks
// its argument.
void EvtGrSetDevice(GrDevice* device) {
    ASSERT(device);
}
