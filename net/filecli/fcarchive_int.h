// Internals of the archive writer, for its tests.
#pragma once

#include <cstdint>

struct EventContext;

struct FcWriterTestHooks {
    // True: no exe timer is made; the test runs IFcWriterTimer itself.
    bool manualTimer;
};
// Install before FcWriterStart (kept by pointer); null removes them.
void FcWriterSetTestHooks(const FcWriterTestHooks* hooks);

// One run of the background timer; returns its next delay.
int32_t IFcWriterTimer();
// The priority and queue (0 foreground, 1 background) of a record; false
// when there is none.
bool IFcWriterGetRecord(uint32_t fileId, unsigned* priority, unsigned* queue);
// Sets the client context without an event system (the writer only keeps
// and compares it); null is the state after the quit.
void IFcWriterSetClientContext(EventContext* context);
