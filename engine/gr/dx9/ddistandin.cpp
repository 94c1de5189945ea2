// The back ends' entries until the Direct3D back end lands: the null back end
// answers "not supported" to everything, and Direct3D is reported missing.
#include "engine/gr/ddicmd.h"
#include "engine/gr/dx9/ddiexec.h"

uint32_t DxDdiExecute(uint32_t, uint32_t, const void*) {
    return DDI_ERR_NO_DIRECT3D;
}

uint32_t NullDdiExecute(uint32_t, uint32_t, const void*) {
    return DDI_ERR_NOT_SUPPORTED;
}
