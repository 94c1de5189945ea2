#include "net/filecli/fcselect.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t NOW = 1000000;

FcSelectServer Ready(unsigned group, uint32_t latency) {
    return {group, true, latency, NOW - 20000};
}

// Not ready, last attempted `ago` ms before NOW.
FcSelectServer Tried(unsigned group, uint32_t ago) {
    return {group, false, 0, NOW - ago};
}

TEST(FcSelect, SwitchesOnlyForAClearlyFasterServer) {
    struct Case {
        uint32_t inUse;
        uint32_t other;
        int expected;
    };
    const Case cases[] = {
        {140, 80, 1},   // 140 >= 80 + 50
        {130, 80, 1},
        {129, 80, -1},
        {120, 80, -1},
        {80, 140, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inUse);
        const std::vector<FcSelectServer> servers{Ready(0, c.inUse), Ready(1, c.other)};
        EXPECT_EQ(FcSelectCandidate(servers.data(), 2, 0, NOW), c.expected);
    }
}

TEST(FcSelect, PicksTheFastestReadyServerFirstOnTies) {
    const std::vector<FcSelectServer> servers{Tried(0, 100), Ready(0, 90), Ready(1, 60),
                                              Ready(2, 60), Ready(1, 70)};
    EXPECT_EQ(FcSelectCandidate(servers.data(), 5, -1, NOW), 2);
    EXPECT_EQ(FcSelectCandidate(servers.data(), 5, 2, NOW), -1);  // already in use
    EXPECT_EQ(FcSelectCandidate(servers.data(), 1, -1, NOW), -1); // none ready
    EXPECT_EQ(FcSelectCandidate(nullptr, 0, -1, NOW), -1);
}

// A slow first server waits until every group is settled: empty, with a
// ready server, or with min(servers, 2) attempted 3001..9999 ms ago.
TEST(FcSelect, SlowServerWaitsForSettledGroups) {
    std::vector<FcSelectServer> servers{Ready(0, 250), Tried(1, 1000), Tried(2, 1000),
                                        Tried(2, 1000)};
    EXPECT_EQ(FcSelectCandidate(servers.data(), 4, -1, NOW), -1);
    servers[1].lastAttempt = NOW - 3001;  // group 1 (one server) settles
    EXPECT_TRUE(FcSelectGroupSettled(servers.data(), 4, 1, NOW));
    servers[2].lastAttempt = NOW - 9999;  // one of the two in group 2
    EXPECT_FALSE(FcSelectGroupSettled(servers.data(), 4, 2, NOW));
    EXPECT_EQ(FcSelectCandidate(servers.data(), 4, -1, NOW), -1);
    servers[3].lastAttempt = NOW - 10000;  // too long ago to count
    EXPECT_EQ(FcSelectCandidate(servers.data(), 4, -1, NOW), -1);
    servers[3].lastAttempt = NOW - 5000;
    EXPECT_EQ(FcSelectCandidate(servers.data(), 4, -1, NOW), 0);
    // Below 200 ms nothing waits.
    servers[0].latency = 199;
    servers[3].lastAttempt = NOW - 100;
    EXPECT_EQ(FcSelectCandidate(servers.data(), 4, -1, NOW), 0);
    // A group without servers is settled.
    servers[0].latency = 250;
    const std::vector<FcSelectServer> alone{Ready(0, 250)};
    EXPECT_EQ(FcSelectCandidate(alone.data(), 1, -1, NOW), 0);
}

}  // namespace
