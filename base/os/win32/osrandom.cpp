// The system random source: RtlGenRandom (advapi32's SystemFunction036),
// available from Windows XP on and needing no provider handle.
#include "base/os/osrandom.h"

#include <windows.h>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG bytes);

bool OsRandomBytes(void* buffer, unsigned bytes) {
    ASSERT(buffer || !bytes);
    if (!bytes)
        return true;
    if (!SystemFunction036(buffer, bytes)) {
        ERR_LOG_OS_FAILURE(LOG_SEVERE, "RtlGenRandom", GetLastError(), nullptr);
        return false;
    }
    return true;
}
