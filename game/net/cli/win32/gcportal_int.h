// Internal to the login-client bridge: its test seams and the event that
// carries the library's answers to the game thread.
#pragma once

#include <cstdint>

#include "game/net/cli/win32/gcportal.h"

// Event 35's tag for the library's answers. The payload is the
// GcPortalEventHead, then for code 4 the names (each a u32 character count and
// the characters), for every other code the 16 bytes after the status words.
constexpr uint32_t GC_PORTAL_EVENT_TAG = 0x6C74706F;  // "optl"
constexpr uint32_t GC_PORTAL_EVENT_CODE = 1;

struct GcPortalEventHead {
    uint32_t code;
    uint32_t param;
    uint16_t status[4];
    uint32_t count;  // code 4: names that follow
};
static_assert(sizeof(GcPortalEventHead) == 20);

// What the tests replace. Null members keep the system's behaviour.
struct GcPortalTestHooks {
    // The Windows version the bridge checks (the system's, else).
    bool (*getVersion)(uint32_t* major, uint32_t* minor);
    // The folder the library is written to (the program's folder, else).
    const wchar_t* programDir;
    // The user's temporary folder with a trailing separator; null means the
    // system could not give one, so the shared fallback is used.
    const wchar_t* (*tempDir)();
    // The shared fallback folder ("C:\temp\", else).
    const wchar_t* fallbackTempDir;
    // Whether the program runs with administrator rights (InCheckElevation, else).
    bool (*checkElevation)();
    // Frees the library (FreeLibrary, else); may fault.
    bool (*freeLibrary)(void* module);
};
void GcPortalSetTestHooks(const GcPortalTestHooks* hooks);

// The path the loaded library was loaded from, and whether it is a temporary
// copy; empty when nothing is loaded.
const wchar_t* IGcPortalGetPath(bool* temporary);
