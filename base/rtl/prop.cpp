#include "base/rtl/prop.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/prop_int.h"

namespace {

// All zero at load: no slots, and interactive. Constant-initialised like the
// tables below, so that modules' static initializers may register and fill
// slots whatever order they run in.
PropContext s_defaultContext;
PropCreateProc s_createProcs[PROP_NUM_SLOTS];
PropDestroyProc s_destroyProcs[PROP_NUM_SLOTS];

// The context the calling thread works in: its own, else the default one.
PropContext* GetContextSafe() {
    PropContext* context = PropContextGet();
    if (!context || context == PROP_CONTEXT_FORBIDDEN)
        return &s_defaultContext;
    return context;
}

// Runs the default context's destroyers when the process exits.
struct DefaultContextCleanup {
    ~DefaultContextCleanup() { IPropExitCleanup(); }
} s_defaultContextCleanup;

}  // namespace

PropContext* PropContextCreate(uint32_t flags) {
    auto* context = (PropContext*)MEM_ALLOC(sizeof(PropContext), MEM_FLAG_ZERO);
    if (!(flags & PROP_CREATE_INTERACTIVE))
        context->notInteractive = 1;

    PropContext* const previous = PropContextGet();
    PropContextSet(context);
    if (!(flags & PROP_CREATE_NO_CREATORS)) {
        for (int i = 0; i < PROP_NUM_SLOTS; ++i) {
            if (s_createProcs[i])
                context->slots[i] = s_createProcs[i]();
        }
    }
    PropContextSet(previous);
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context);
    // Checked before any destroyer runs, so that a failed call leaves the
    // default context's state intact.
    ASSERT_TEXT(context != &s_defaultContext, "context != GetContextSafe()");

    PropContext* const previous = PropContextGet();
    PropContextSet(context);
    for (int i = PROP_NUM_SLOTS - 1; i >= 0; --i) {
        if (s_destroyProcs[i] && context->slots[i])
            s_destroyProcs[i](context->slots[i]);
    }
    PropContextSet(previous == context ? nullptr : previous);

    ASSERT(context != GetContextSafe());
    MemFree(context);
}

void* PropGet(int index) {
    PropContext* const current = PropContextGet();
    if (current == PROP_CONTEXT_FORBIDDEN)
        return nullptr;
    return (current ? current : &s_defaultContext)->slots[index];
}

void PropSet(int index, void* value) {
    PropContext* const current = PropContextGet();
    if (current == PROP_CONTEXT_FORBIDDEN)
        ErrReportAssertion("", __FILE__, __LINE__);
    (current ? current : &s_defaultContext)->slots[index] = value;
}

bool PropIsInteractive() {
    return !GetContextSafe()->notInteractive;
}

bool PropIsDefault() {
    return !PropContextGet();
}

int PropSetCreateProc(int index, PropCreateProc creator) {
    s_createProcs[index] = creator;
    return index;
}

int PropSetDestroyProc(int index, PropDestroyProc destroyer) {
    s_destroyProcs[index] = destroyer;
    return index;
}

void IPropExitCleanup() {
    PropContext* const context = GetContextSafe();
    ASSERT(context == &s_defaultContext);
    for (int i = PROP_NUM_SLOTS - 1; i >= 0; --i) {
        PropDestroyProc destroyer = s_destroyProcs[i];
        if (destroyer && context->slots[i]) {
            destroyer(context->slots[i]);
            s_destroyProcs[i] = nullptr;
        }
    }
}

PropContext* IPropDefaultContext() {
    return &s_defaultContext;
}

PropCreateProc IPropGetCreateProc(int index) {
    return s_createProcs[index];
}

PropDestroyProc IPropGetDestroyProc(int index) {
    return s_destroyProcs[index];
}
