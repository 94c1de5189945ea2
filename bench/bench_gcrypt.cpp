#include "bench/bench_gcrypt.h"

#include <cstdio>

#if VH_BENCH_GCRYPT
#include <gcrypt.h>

bool BenchGcryptReady() {
    static const bool ready = [] {
        // Only before the library initialises.
        if (BenchPortable())
            gcry_control(GCRYCTL_DISABLE_HWF, "intel-shaext", nullptr);
        if (!gcry_check_version(GCRYPT_VERSION)) {
            printf("libgcrypt did not initialise\n");
            return false;
        }
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}
#endif
