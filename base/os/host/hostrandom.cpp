// The system random source for the native build: the kernel's getrandom.
#include "base/os/osrandom.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

bool OsRandomBytes(void* buffer, unsigned bytes) {
    ASSERT(buffer || !bytes);
    unsigned char* out = (unsigned char*)buffer;
    // getrandom may give fewer bytes than asked, so the loop goes on until the buffer is full.
    while (bytes) {
        const ssize_t got = getrandom(out, bytes, 0);
        if (got < 0) {
            // A signal came before any byte was delivered; the same request is repeated.
            if (errno == EINTR)
                continue;
            LogMsgFileLineA(LOG_SEVERE, __FILE__, __LINE__,
                            "getrandom failed (%u bytes), error %d", bytes, errno);
            // The buffer may be partly filled by now.
            return false;
        }
        out += got;
        bytes -= (unsigned)got;
    }
    return true;
}
