// The Direct3D entry of builds for systems without Direct3D (the native test
// build of the graphics layer): Direct3D is reported missing.
#include "engine/gr/ddicmd.h"
#include "engine/gr/dx9/ddiexec.h"

uint32_t DxDdiExecute(uint32_t, uint32_t, const void*) {
    return DDI_ERR_NO_DIRECT3D;
}
