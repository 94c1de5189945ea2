/*
 * Checks the table that gives material constant names small ids, which are looked up by name and
 * lead back to a name or a register count. The fixture empties that shared table before and after
 * each test, so expected ids can be written as plain numbers from zero. The tests cover repeated
 * names, disagreeing register counts with the line they log, and growth to a few hundred names.
 */
#include "engine/gr/grmatconst.h"

#include <string>

#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

class GrMatConstTest : public ::testing::Test {
protected:
    void SetUp() override { IGrMaterialConstReset(); }
    void TearDown() override { IGrMaterialConstReset(); }
};

TEST_F(GrMatConstTest, IdsCountFromZeroAndRepeatsReturnTheSameId) {
    EXPECT_EQ(GrMaterialConstGet("waterColor"), 0u);
    EXPECT_EQ(GrMaterialConstGet("skyFog"), 1u);
    EXPECT_EQ(GrMaterialConstGet("waterColor"), 0u);
    EXPECT_EQ(GrMaterialConstGet("third"), 2u);
    EXPECT_STREQ(GrMaterialConstGetName(0), "waterColor");
    EXPECT_STREQ(GrMaterialConstGetName(2), "third");
    // Case matters: a name differing only in case is a new constant.
    EXPECT_EQ(GrMaterialConstGet("WaterColor"), 3u);
    EXPECT_STREQ(GrMaterialConstGetName(3), "WaterColor");
    // Ids never handed out have no name.
    EXPECT_STREQ(GrMaterialConstGetName(4), "");
    EXPECT_STREQ(GrMaterialConstGetName(0xFFFFFFFF), "");
}

TEST_F(GrMatConstTest, AnotherRegisterCountLogsAndKeepsTheSmaller) {
    struct Case {
        uint32_t first, second, kept;
        const wchar_t* line;
    };
    // Both orders of 1 and 4 are here because the smaller count wins whichever comes first. The
    // message names the count held so far, then the one asked for.
    const Case cases[] = {
        {1, 4, 1, L"Constant c already specified as 1 registers not 4."},
        {4, 1, 1, L"Constant c already specified as 4 registers not 1."},
        {3, 2, 2, L"Constant c already specified as 3 registers not 2."},
    };
    for (const Case& c : cases) {
        IGrMaterialConstReset();
        const uint32_t id = GrMaterialConstGetEx("c", c.first);
        vhtest::LogCapture log;
        EXPECT_EQ(GrMaterialConstGetEx("c", c.second), id);
        EXPECT_EQ(GrMaterialConstGetRegisters(id), c.kept) << c.first << "," << c.second;
        EXPECT_EQ(log.Count(2, c.line), 1u) << c.first << "," << c.second;
    }
    // The same count again is silent.
    vhtest::LogCapture log;
    // The last pass left "c" as the only name, with 2 registers kept, so its id is 0 and asking
    // for 2 agrees.
    EXPECT_EQ(GrMaterialConstGetEx("c", 2), 0u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GrMatConstTest, ManyNamesKeepTheirIdsAcrossTableGrowth) {
    // Each name is a temporary that dies with its statement, so the lookups below need text the
    // table keeps itself.
    for (unsigned i = 0; i < 300; ++i)
        EXPECT_EQ(GrMaterialConstGetEx(("k" + std::to_string(i)).c_str(), 1 + i % 4), i);
    for (unsigned i = 0; i < 300; i += 37) {
        EXPECT_EQ(GrMaterialConstGet(("k" + std::to_string(i)).c_str()), i);
        EXPECT_EQ(GrMaterialConstGetName(i), "k" + std::to_string(i));
    }
}

}  // namespace
