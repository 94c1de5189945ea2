/*
 * Checks that DataUpgrade runs its chain of steps, stops where a step is absent or fails, and
 * accepts input held in the output array. One step function can serve for each version, because a
 * test record's length is its version. A skipped, repeated or misread step therefore shows in the
 * final bytes. UpgradeState travels through the state pointer to count the calls and to choose the
 * failing step.
 */
#include "base/services/dataupgrade.h"

#include <cstdint>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// A record of version v is the bytes {1, 2, ..., v}: each step checks its
// input and appends the next version number.
struct UpgradeState {
    unsigned calls = 0;
    unsigned failAt = ~0u;  // version whose procedure fails
};

bool AppendVersion(unsigned bytes, const void* data, void* stateArg, TArray<uint8_t>* output) {
    auto* state = static_cast<UpgradeState*>(stateArg);
    ++state->calls;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // DataUpgrade reuses its two arrays in turn and must empty the target before each step.
    EXPECT_EQ(output->Count(), 0u);
    for (unsigned i = 0; i < bytes; ++i) {
        EXPECT_EQ(in[i], i + 1);
        output->Add(in[i]);
    }
    if (bytes == state->failAt) {
        output->Add(0xEE);  // half-written junk that must not be taken
        return false;
    }
    output->Add((uint8_t)(bytes + 1));
    return true;
}

std::vector<uint8_t> RecordOf(unsigned version) {
    std::vector<uint8_t> record;
    for (unsigned i = 1; i <= version; ++i)
        record.push_back((uint8_t)i);
    return record;
}

std::vector<uint8_t> Contents(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

TEST(DataUpgrade, RunsTheChainToTheTarget) {
    DataUpgradeProc procedures[10];
    for (auto& p : procedures)
        p = AppendVersion;
    // An odd number of steps ends in the scratch array and is copied out; an even number ends in
    // the output array itself. 3 to 3 runs no step and copies the input.
    const struct {
        unsigned from, to;
    } cases[] = {{3, 3}, {3, 4}, {3, 5}, {3, 8}, {0, 9}};
    for (auto& c : cases) {
        UpgradeState state;
        std::vector<uint8_t> input = RecordOf(c.from);
        TArray<uint8_t> out;
        out.Add(0x77);  // stale contents are replaced
        EXPECT_EQ(DataUpgrade((unsigned)input.size(), input.data(), c.from, c.to, procedures,
                              &state, &out),
                  c.to);
        EXPECT_EQ(Contents(out), RecordOf(c.to)) << c.from << " to " << c.to;
        EXPECT_EQ(state.calls, c.to - c.from);
    }
}

TEST(DataUpgrade, StopsAtAMissingOrFailingStep) {
    DataUpgradeProc procedures[8] = {};
    for (unsigned v = 3; v < 8; ++v)
        procedures[v] = AppendVersion;
    procedures[5] = nullptr;
    std::vector<uint8_t> input = RecordOf(3);
    UpgradeState state;
    TArray<uint8_t> out;
    EXPECT_EQ(DataUpgrade(3, input.data(), 3, 8, procedures, &state, &out), 5u);
    EXPECT_EQ(Contents(out), RecordOf(5));

    procedures[5] = AppendVersion;
    // Failing at 4 leaves the junk in the output array, so the version 4 record must be copied
    // over it from the scratch array. Failing at 5 puts the junk in the scratch array instead.
    for (unsigned failAt = 3; failAt < 8; ++failAt) {
        UpgradeState failing;
        failing.failAt = failAt;
        TArray<uint8_t> result;
        EXPECT_EQ(DataUpgrade(3, input.data(), 3, 8, procedures, &failing, &result), failAt);
        EXPECT_EQ(Contents(result), RecordOf(failAt)) << "failing at " << failAt;
    }
}

// The caller may upgrade a record in place: its data lies in the output array.
TEST(DataUpgrade, InputMayLieInTheOutputArray) {
    DataUpgradeProc procedures[8];
    for (auto& p : procedures)
        p = AppendVersion;
    // Target 2 runs no step and copies the record onto itself through the scratch array. From
    // target 4 on, the second step overwrites the input's storage, which is no longer read by
    // then.
    for (unsigned to = 2; to <= 6; ++to) {
        TArray<uint8_t> out;
        for (uint8_t byte : RecordOf(2))
            out.Add(byte);
        UpgradeState state;
        EXPECT_EQ(DataUpgrade(out.Count(), out.Ptr(), 2, to, procedures, &state, &out), to);
        EXPECT_EQ(Contents(out), RecordOf(to));
    }

    // No step possible and the record is the tail of the output array.
    TArray<uint8_t> out;
    for (uint8_t byte : {9, 9, 1, 2})
        out.Add(byte);
    DataUpgradeProc none[4] = {};
    // The record starts at offset 2, beyond the two bytes the output array is cut to, so it goes
    // through the scratch array first.
    EXPECT_EQ(DataUpgrade(2, out.Ptr() + 2, 2, 3, none, nullptr, &out), 2u);
    EXPECT_EQ(Contents(out), RecordOf(2));
}

TEST(DataUpgrade, BackwardsIsFatal) {
    DataUpgradeProc procedures[4] = {};
    TArray<uint8_t> out;
    // Null data is allowed with 0 bytes, so the version check is the one that fires.
    EXPECT_ASSERTS(DataUpgrade(0, nullptr, 3, 2, procedures, nullptr, &out),
                   "fromVersion <= toVersion");
}

}  // namespace
