// Property contexts: per-thread homes for the state of stateful modules.
//
// A PropContext has 24 numbered module slots. Each stateful module keeps its
// state object in its own slot, so that several contexts (the interactive game
// context, worker contexts) run the same code side by side. A module registers
// a creator and a destroyer for its slot from a static initializer; creating a
// context runs every creator (slot 0 first), destroying it every destroyer
// (slot 23 first, so later modules may still use earlier ones).
//
// The calling thread's current context is kept by the platform layer
// (PropContextGet / PropContextSet in base/os/osclock.h). A thread with none
// falls back to one static default context, which is interactive. A context
// belongs to the thread that made it current; nothing here locks.
#pragma once

#include <cstdint>

#include "base/os/osclock.h"

constexpr int PROP_NUM_SLOTS = 24;

// Slot numbers of the modules.
enum : int {
    PROP_SLOT_RANDOM = 0,
    PROP_SLOT_TIME = 1,
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3,
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILE_CLIENT = 8,
    PROP_SLOT_MSG_PROPERTIES = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHARACTER = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
};

struct PropContext {
    void* slots[PROP_NUM_SLOTS];  // slot i: module i's state object, or null
    uint32_t notInteractive;      // 1 when created without PROP_CREATE_INTERACTIVE
};

enum : uint32_t {
    PROP_CREATE_INTERACTIVE = 1,  // the game's interactive context
    PROP_CREATE_NO_CREATORS = 2,  // leave every slot null; the owner fills its own
};

using PropCreateProc = void* (*)();
using PropDestroyProc = void (*)(void* state);

// A new zero-filled context; unless PROP_CREATE_NO_CREATORS, every registered
// creator runs with the new context current (slot 0 up to 23: a creator may
// read lower slots). The caller's current context is restored afterwards.
PropContext* PropContextCreate(uint32_t flags);

// Runs the destroyers of the context's non-null slots (23 down to 0) with it
// current, then frees it. The caller's current context is restored, or none
// when it was this one. The default context cannot be destroyed (fatal
// "context != GetContextSafe()").
void PropContextDestroy(PropContext* context);

// The slot of the current context (the default one on a thread without a
// context); null on a thread where contexts are forbidden. Indexes are the
// fixed slot numbers and are not range-checked.
void* PropGet(int index);

// Stores into the slot of the current (or default) context. Fatal on a thread
// where contexts are forbidden.
void PropSet(int index, void* value);

// True when the current (or default) context is interactive.
bool PropIsInteractive();

// True when the calling thread has no current context.
bool PropIsDefault();

// Register a slot's creator or destroyer; only from static initializers,
// before any context exists. Each returns index, so that a module can write
//   static const int s_slot = PropSetCreateProc(PROP_SLOT_X, Create);
int PropSetCreateProc(int index, PropCreateProc creator);
int PropSetDestroyProc(int index, PropDestroyProc destroyer);
