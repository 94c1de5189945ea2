// Internal to the random pool: the sources a test can replace.
#pragma once

#include <cstdint>

// The pool's inputs. Every slot must be set.
struct GmRandomTestHooks {
    uint32_t (*timeMs)();                        // the exe layer's millisecond clock
    uint64_t (*fileTime)();                      // the current UTC FILETIME
    uint32_t (*ioPerfCounter)(uint32_t id);      // the exe layer's counters 4 and 5
    bool (*systemBytes)(void* buffer, unsigned bytes);  // the system's random source
};

// Installs hooks (copied), or restores the real sources with null. Call while
// no other thread draws.
void GmRandomSetTestHooks(const GmRandomTestHooks* hooks);

// Sets the pool back to its start (all zero), for known answers.
void IGmRandomResetPool();
