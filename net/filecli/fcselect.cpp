// The choice of the file server to use (see fcselect.h).
#include "net/filecli/fcselect.h"

#include "base/os/oserr.h"

// Both functions only read the caller's list. FcSelectCandidate finds the fastest ready server,
// lets a slow one through only when this function passes each group, and last weighs it against
// the server in use.
bool FcSelectGroupSettled(const FcSelectServer* servers, unsigned count, unsigned group,
                          uint32_t now) {
    unsigned members = 0, counted = 0;
    for (unsigned i = 0; i < count; ++i) {
        const FcSelectServer& s = servers[i];
        if (s.group != group)
            continue;
        ++members;
        if (s.ready)
            return true;
        // Unsigned subtraction, so the age stays right when the millisecond clock wraps.
        const uint32_t since = now - s.lastAttempt;
        if (since >= 3001 && since <= 9999)
            ++counted;
    }
    if (!members)
        return true;
    // A lone server must be counted itself; of five, two are enough.
    return counted >= (members < 2 ? members : 2);
}

int FcSelectCandidate(const FcSelectServer* servers, unsigned count, int current, uint32_t now) {
    ASSERT(servers || !count);
    ASSERT(current < (int)count);
    int best[FC_SERVER_GROUPS] = {-1, -1, -1};
    for (unsigned i = 0; i < count; ++i) {
        const FcSelectServer& s = servers[i];
        ASSERT(s.group < FC_SERVER_GROUPS);
        // The strict comparison keeps the earlier of two equal latencies.
        if (s.ready && (best[s.group] < 0 || s.latency < servers[best[s.group]].latency))
            best[s.group] = (int)i;
    }
    int candidate = -1;
    for (int b : best)
        if (b >= 0 && (candidate < 0 || servers[b].latency < servers[candidate].latency))
            candidate = b;
    if (candidate < 0 || candidate == current)
        return -1;
    if (servers[candidate].latency >= FC_SELECT_SLOW_MS) {
        for (unsigned g = 0; g < FC_SERVER_GROUPS; ++g)
            if (!FcSelectGroupSettled(servers, count, g, now))
                return -1;
    }
    // With a candidate at 80 ms, a server in use at 130 ms is replaced and one at 129 ms is kept.
    if (current >= 0 &&
        servers[current].latency < servers[candidate].latency + FC_SELECT_SWITCH_MARGIN_MS)
        return -1;
    return candidate;
}
