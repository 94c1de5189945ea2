#include "bench/bench_gcrypt.h"

#include <cstdio>

#if VH_BENCH_GCRYPT
#include <gcrypt.h>

bool BenchGcryptReady() {
    static const bool ready = [] {
        // Only before the library initialises. Portable: every processor
        // feature the library would use is switched off ("all" where the
        // library knows it, else each by name), so that its plain C code,
        // not its SSSE3 or AVX2 assembly, meets ours.
        if (BenchPortable()) {
            static const char* const FEATURES[] = {
                "all",         "intel-shaext", "intel-avx512",       "intel-avx2",
                "intel-avx",   "intel-ssse3",  "intel-sse4.1",       "intel-pclmul",
                "intel-aesni", "intel-bmi2",   "intel-fast-shld",    "intel-fast-vpgather",
                "intel-gfni",  "intel-rdrand", "intel-vaes-vpclmul", "intel-cpu"};
            for (const char* feature : FEATURES)
                gcry_control(GCRYCTL_DISABLE_HWF, feature, nullptr);
        }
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
