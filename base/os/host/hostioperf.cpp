// The exe layer's performance counters for the native build, which has no
// exe layer: no thread or lookup is ever counted, so every counter reads 0.
#include "base/os/exe.h"

#include "base/os/oserr.h"

uint32_t IoPerfGetCounter(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return 0;
}
