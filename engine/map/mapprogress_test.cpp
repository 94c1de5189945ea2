/*
 * Runs scripts of pushes, pops and sets through the nested progress and compares the reported
 * positions and the final state with values worked out by hand. The callback appends to two
 * file-level vectors, which a test must clear before it reads them. The remaining tests cover a
 * long list of equal shares, where rounding adds up, and the calls that must assert.
 */
#include "engine/map/mapprogress.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

std::vector<float> s_reports;
std::vector<uint32_t> s_users;

// The first argument is a constant 0, so it is checked here rather than stored.
void RecordProgress(uint32_t reserved, uint32_t user, float position) {
    EXPECT_EQ(reserved, 0u);
    s_users.push_back(user);
    s_reports.push_back(position);
}

enum Step { PUSH, POP, SET };
// The value is the cost for PUSH and the fraction for SET; POP ignores it.
struct Op {
    Step step;
    float value;
};

struct ProgressCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<float> reports;
    float position;  // at the end
    float nextStart;
};

TEST(MapProgress, Table) {
    const ProgressCase cases[] = {
        {"two halves", {{PUSH, 0.5f}, {POP, 0}, {PUSH, 0.5f}, {POP, 0}}, {0.5f, 1.0f}, 1.0f, 1.0f},
        {"nested", {{PUSH, 0.25f}, {PUSH, 0.5f}, {POP, 0}, {POP, 0}}, {0.125f, 0.25f}, 0.25f, 0.25f},
        // Siblings follow each other; what they leave of the parent is
        // skipped at its pop.
        {"siblings",
         {{PUSH, 0.5f}, {PUSH, 0.5f}, {POP, 0}, {PUSH, 0.25f}, {POP, 0}, {POP, 0}},
         {0.25f, 0.375f, 0.5f},
         0.5f,
         0.5f},
        // A kind of a list of 4 with sub-tasks 0.9 and 0.1.
        {"kind shares",
         {{PUSH, 0.25f}, {POP, 0}, {PUSH, 0.25f}, {PUSH, 0.5f}, {POP, 0}, {POP, 0}},
         {0.25f, 0.375f, 0.5f},
         0.5f,
         0.5f},
        {"set", {{PUSH, 0.5f}, {SET, 0.5f}, {SET, 0.0f}, {POP, 0}}, {0.25f, 0.0f, 0.5f}, 0.5f, 0.5f},
        {"set at the bottom", {{SET, 0.75f}}, {0.75f}, 0.75f, 0.0f},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second run has no callback and must reach the same positions without reporting any.
        for (bool withCallback : {true, false}) {
            s_reports.clear();
            s_users.clear();
            MapProgress progress;
            MapProgressInit(&progress, withCallback ? RecordProgress : nullptr, 77);
            EXPECT_EQ(progress.m_tasks.Count(), 1u);
            for (const Op& op : c.ops) {
                if (op.step == PUSH)
                    MapProgressPush(&progress, op.value);
                else if (op.step == POP)
                    MapProgressPop(&progress);
                else
                    MapProgressSet(&progress, op.value);
            }
            EXPECT_FLOAT_EQ(progress.position, c.position);
            EXPECT_FLOAT_EQ(progress.nextStart, c.nextStart);
            if (withCallback) {
                ASSERT_EQ(s_reports.size(), c.reports.size());
                for (size_t i = 0; i < c.reports.size(); ++i)
                    EXPECT_FLOAT_EQ(s_reports[i], c.reports[i]) << i;
                // Comparing whole vectors checks both the number of calls and that each one passed
                // the user value 77.
                EXPECT_EQ(s_users, std::vector<uint32_t>(c.reports.size(), 77));
                // back() needs a report to exist, which holds because every script in the table
                // contains a pop or a set.
                EXPECT_FLOAT_EQ(progress.lastReported, c.reports.back());
            } else {
                EXPECT_TRUE(s_reports.empty());
            }
        }
    }
}

// A list of 19 kinds, each with a sub-task of 0.5: every report rises, the
// last is the end.
TEST(MapProgress, ListOfKinds) {
    s_reports.clear();
    MapProgress progress;
    MapProgressInit(&progress, RecordProgress, 0);
    // Each kind pops twice, at its middle and at its end, which makes 38 reports.
    for (int kind = 0; kind < 19; ++kind) {
        MapProgressPush(&progress, 1.0f / 19.0f);
        MapProgressPush(&progress, 0.5f);
        MapProgressPop(&progress);
        MapProgressPop(&progress);
    }
    ASSERT_EQ(s_reports.size(), 38u);
    for (size_t i = 1; i < s_reports.size(); ++i)
        EXPECT_GT(s_reports[i], s_reports[i - 1]);
    EXPECT_NEAR(s_reports[0], 1.0f / 38.0f, 1e-6f);
    // The end is a sum of 19 rounded shares, so it is only near 1 and gets a wider tolerance than
    // the first report.
    EXPECT_NEAR(s_reports.back(), 1.0f, 1e-5f);
    EXPECT_EQ(progress.m_tasks.Count(), 1u);
}

TEST(MapProgress, MisuseIsFatal) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    EXPECT_ASSERTS(MapProgressPush(&progress, 1.5f), "cost <= 1.0f");
    EXPECT_ASSERTS(MapProgressPop(&progress), "m_tasks.Count() > 1");
    // Both asserts come before the stack is changed, so the bottom task is still the only one.
    EXPECT_EQ(progress.m_tasks.Count(), 1u);
}

}  // namespace
