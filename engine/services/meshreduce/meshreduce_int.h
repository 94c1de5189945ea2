// Internal to mesh welding and reduction: the guard that keeps their
// process-wide scratch state to one call at a time, on one thread.
#pragma once

// Held for the length of each public call. Entering while another call runs
// (on any thread), or from a thread other than the first one that entered,
// is fatal.
class IMeshReduceScope {
public:
    IMeshReduceScope();
    ~IMeshReduceScope();

    IMeshReduceScope(const IMeshReduceScope&) = delete;
    IMeshReduceScope& operator=(const IMeshReduceScope&) = delete;
};
