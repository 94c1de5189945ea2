// The null back end: a device-driver interface that supports nothing.
#include "engine/gr/ddicmd.h"
#include "engine/gr/dx9/ddiexec.h"

uint32_t NullDdiExecute(uint32_t, uint32_t, const void*) {
    return DDI_ERR_NOT_SUPPORTED;
}
