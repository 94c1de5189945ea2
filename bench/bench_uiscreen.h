// What the benchmarks of game windows share: a property context of their own
// with its clock started, the text system over one string file in memory
// (one empty record: literal texts only) and the preferences loaded; and a
// frame root on the current device with one parent frame over a 1024 x 768
// screen.
#pragma once

#include <cstdint>

#include "base/rtl/prop.h"
#include "bench/bench_frameroot.h"
#include "engine/event/event_int.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "engine/text/text_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"

inline const uint8_t s_benchUiStrings[6] = {6, 0, 0, 0, 16, 0};
inline const TextTestHooks s_benchUiTextHooks = {
    [](const wchar_t*) -> void* { return const_cast<uint8_t*>(s_benchUiStrings); },
    [](void*) { return true; },
    [](void*, unsigned* bytes) -> const void* {
        *bytes = sizeof(s_benchUiStrings);
        return s_benchUiStrings;
    },
    [](void*, const void*) {},
    [](void*) {},
    [](const wchar_t*) { return 0u; },
};

// Makes the context current; returns it (BenchUiContextEnd takes it back).
// Without ui, only the context and its clock (no archive needed).
inline PropContext* BenchUiContextStart(bool ui = true) {
    PropContext* context = BenchInteractiveContext();
    if (!ui)
        return context;
    TextSetTestHooks(&s_benchUiTextHooks);
    TextSetDownloadFunc(nullptr, 1024);
    const wchar_t* stringsPath = L"strings";
    TextSetLanguageFiles(0, 1, &stringsPath);
    // The toolkit's controls read their preferences.
    IPrefReset();
    PrefLoad();
    return context;
}
inline void BenchUiContextEnd(PropContext* outer, PropContext* context, bool ui = true) {
    if (ui) {
        TextSetTestHooks(nullptr);
        IPrefReset();
    }
    PropContextSet(outer);
    PropContextDestroy(context);
}

// The root with its font and the parent frame (child code 1), on the device
// the caller made.
inline uint32_t BenchUiRootStart(Frame** root) {
    *root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    const uint32_t parent = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});
    return parent;
}
inline void BenchUiRootEnd(Frame* root, uint32_t parent) {
    FrameDestroy(parent);
    IFrameRunTimers(0);
    IFrameFontReset();
    BenchFrameRootDestroy(root);
}
