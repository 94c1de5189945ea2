// Internals of the file-client API, for its tests.
#pragma once

#include <cstdint>

#include "net/filecli/fcapi.h"
#include "net/filecli/fcsrv.h"

struct FcApiTestHooks {
    // Replaces the fatal-error report of an unreadable manifest.
    FcFatalProc fatal;
    // True: the server side is not started; the test plays it through
    // IFcApiServerTable and sees requests through the slots below.
    bool noServer;
    void (*request)(unsigned count, const FcRequestEntry* entries);
    void (*sendCancel)();
    void (*dropCurrent)();
};
// Install before FcStart (kept by pointer); null removes them.
void FcApiSetTestHooks(const FcApiTestHooks* hooks);

// The table the server side calls.
const FcSrvApi* IFcApiServerTable();
// Files requested from the server and not complete yet (markers excluded).
unsigned IFcApiOutstanding();
