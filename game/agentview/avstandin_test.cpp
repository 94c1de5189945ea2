// The agent-view stand-in's and the character views' records of the calls they get: a client that runs
// for hours makes calls without end, so each record keeps only the first.
#include <functional>
#include <string>
#include <vector>

#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"
#include "testsupport/vh_test.h"

namespace {

// Drives four call recorders past their limit through one table of cases and checks that each
// keeps only its first 4096 lines. For each case the loop resets the record, makes 5000 calls
// numbered from 0, compares the size and both ends, then resets again.
constexpr size_t AVSTANDIN_TEST_KEPT = 4096;

TEST(AvStandInTest, EachRecordKeepsTheFirstCallsOfALongRun) {
    struct Case {
        const char* name;
        std::function<void(uint32_t)> call;
        const std::vector<std::string>& (*calls)();
        void (*reset)();
        std::string first;
    };
    const Case cases[] = {
        {"item views", [](uint32_t k) { AvItemViewRefresh(k); }, AvStandInItemViewCalls,
         AvStandInResetItemViews, "Refresh 0"},
        {"observer notices", [](uint32_t k) { AvObserveLocation(k); }, AvStandInCharCalls,
         AvStandInResetCharCalls, "ObserveLocation 0"},
        {"character view calls", [](uint32_t k) { AvCharStartLipSync(k, nullptr); }, AvCharRecordedCalls,
         [] { AvCharRecordCalls(true); }, "AvCharStartLipSync 0"},
        {"gadget calls", [](uint32_t k) { AvGadgetViewReset(k); }, AvStandInGadgetCalls,
         AvStandInResetGadgetCalls, "GadgetReset 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.reset();
        for (uint32_t k = 0; k < AVSTANDIN_TEST_KEPT + 904; ++k)
            c.call(k);
        ASSERT_EQ(c.calls().size(), AVSTANDIN_TEST_KEPT);
        EXPECT_EQ(c.calls().front(), c.first);
        // Each expected first line ends in the single digit 0, so cutting one character and
        // appending 4095 gives the last line kept, such as "Refresh 4095". A record that kept the
        // newest calls would end in 4999.
        EXPECT_EQ(c.calls().back(), c.first.substr(0, c.first.size() - 1) +
                                        std::to_string(AVSTANDIN_TEST_KEPT - 1));
        c.reset();
        EXPECT_TRUE(c.calls().empty());
    }
    // The character view case resets by switching recording on, so it is still on after the loop.
    AvCharRecordCalls(false);
}

}  // namespace
