// The generated model files the model benchmarks read: the folder that
// VH_BENCH_MODELS names, else the build's engine/model/modeldata beside the
// benchmark program's folder.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/rtl/path.h"

inline std::wstring BenchModelFolder() {
    if (const char* folder = getenv("VH_BENCH_MODELS"))
        return std::wstring(folder, folder + strlen(folder));
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\model\\modeldata";
}
