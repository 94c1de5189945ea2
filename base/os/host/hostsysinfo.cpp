// The host build has no system report: the sound layer's figures for it are
// taken and dropped.
#include "base/os/ossysinfo.h"

void OsSystemInfoSetSoundDevice(const char*, const char*, unsigned, unsigned, unsigned) {}

// The light memory query: the host's physical pages.
#include <unistd.h>

static uint32_t s_fakeMemoryMiB = 0;

uint32_t OsGetMemoryInfo() {
    if (s_fakeMemoryMiB)
        return s_fakeMemoryMiB;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0)
        return 0;
    return (uint32_t)(((uint64_t)pages * (uint64_t)pageBytes + 0x80000) >> 20);
}

void IOsSetPhysicalMemoryMiB(uint32_t mib) {
    s_fakeMemoryMiB = mib;
}
