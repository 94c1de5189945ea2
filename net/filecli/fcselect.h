// The choice of the file server to use, among the servers of the three
// host-name groups, from what the connection layer knows of each: whether
// its server info arrived (ready), its connect latency and its last connect
// attempt. Pure: the connection layer calls it with its server lock held,
// after every change, and acts on the answer.
#pragma once

#include <cstdint>

constexpr unsigned FC_SERVER_GROUPS = 3;
// A candidate this slow is used only once every group is settled.
constexpr uint32_t FC_SELECT_SLOW_MS = 200;
// A server in use is replaced only by one at least this much faster.
constexpr uint32_t FC_SELECT_SWITCH_MARGIN_MS = 50;

struct FcSelectServer {
    unsigned group;        // 0..FC_SERVER_GROUPS - 1
    bool ready;            // server info received
    uint32_t latency;      // ms from the connect attempt to the server info
    uint32_t lastAttempt;  // ms, the clock of `now`
};

// A group is settled when it has no servers, a ready one, or at least
// min(servers, 2) that are ready or were attempted 3001 to 9999 ms ago.
bool FcSelectGroupSettled(const FcSelectServer* servers, unsigned count, unsigned group,
                          uint32_t now);

// The index of the server to take into use, or -1 to change nothing (no
// ready server, the best is already in use, a slow best while some group is
// unsettled, or a server in use not slower than the best by the margin).
// current is the index of the server in use or -1. Servers are listed in
// each group's order; ties go to the first (groups in order 0, 1, 2).
int FcSelectCandidate(const FcSelectServer* servers, unsigned count, int current, uint32_t now);
