// The text system over one string file in memory (one empty record), for
// benchmarks whose frames decode game texts: literal texts decode at once,
// text ids to nothing.
#pragma once

#include <cstdint>

#include "engine/text/text.h"
#include "engine/text/text_int.h"

inline const TextTestHooks& BenchOneStringFile() {
    static const uint8_t strings[6] = {6, 0, 0, 0, 16, 0};
    static const TextTestHooks hooks = {
        [](const wchar_t*) -> void* { return const_cast<uint8_t*>(strings); },
        [](void*) { return true; },
        [](void*, unsigned* bytes) -> const void* {
            *bytes = sizeof(strings);
            return strings;
        },
        [](void*, const void*) {},
        [](void*) {},
        [](const wchar_t*) { return 0u; },
    };
    return hooks;
}

// Installs the hooks with one language's string file.
inline void BenchTextStart() {
    TextSetTestHooks(&BenchOneStringFile());
    TextSetDownloadFunc(nullptr, 1024);
    const wchar_t* stringsPath = L"strings";
    TextSetLanguageFiles(0, 1, &stringsPath);
}
