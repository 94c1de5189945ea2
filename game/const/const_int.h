// Internal to the rule tables and their tests: the platform calls of the key
// names, embedded texts and time texts go through one table, so that tests
// fix the keyboard layout, the locale and the time zone.
#pragma once

#include <cstdint>

#include "base/os/osclock.h"

struct ConstTestHooks {
    // The character a key index types on the United States layout (0: none).
    unsigned (*keyCodeToChar)(uint32_t key);
    // The ANSI code page's class (OsGetCodePageClass) and the user's
    // default language (OsGetDefaultLanguage).
    int (*getCodePageClass)();
    int (*getDefaultLanguage)();
    // A file time split in universal and in local time.
    void (*timeToDesc)(uint64_t fileTime, OsTimeDesc* desc);
    void (*timeToLocalDesc)(uint64_t fileTime, OsTimeDesc* desc);
};

// Installs hooks (kept by pointer; a null slot, or null hooks, is the
// platform's call). In the native build, where the platform has none of
// these calls, every slot a test reaches must be set.
void ConstSetTestHooks(const ConstTestHooks* hooks);

// The platform's calls (constos.cpp; constoshost.cpp in the native build).
extern const ConstTestHooks CONST_PLATFORM_HOOKS;
// The hooks in force: the test's slot where set, else the platform's.
ConstTestHooks IConstHooks();

// The embedded-text variant for a code page class and a language.
uint32_t IConstTxtEmbVariant(int codePageClass, int language);
