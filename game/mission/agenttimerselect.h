// Keeps one agent timer on the earliest of several pending deadlines.
#pragma once

#include <cstdint>

class AgentTimer;

// mask: pending bits, bit i (mod 32) belonging to times[i] (ms of the agent
// clock), count entries. Mask 0 takes a queued timer out of its queue and
// leaves an unqueued one alone; otherwise the timer is set to the earliest
// selected time in wrap-around order (the first of equal times). The caller
// selects at least one of the first count entries with a non-zero mask; when
// none is selected the timer is left unchanged.
void AgentTimerSetEarliest(AgentTimer* timer, uint32_t mask, uint32_t count, const uint32_t* times);
