// The grid of a skill list group's icon views over real entries: the cell
// is the first entry's size, ten entries in three columns take four rows,
// a group narrower than one cell keeps one column, and the grid is centred
// and filled row by row from the top left.
#include <vector>

#include "engine/controls/ctl_test.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

class SkillListGroupGridTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
    }
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // count small-icon entries (44 x 44).
    TArray<uint32_t> Entries(uint32_t count) {
        TArray<uint32_t> items;
        for (uint32_t i = 0; i < count; ++i) {
            const SkillListEntry record = {1 + i, 0};
            const uint32_t entry = Make(parent, 0, 10 + i, GmCtlSkListEntryProc, &record);
            FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW,
                             reinterpret_cast<void*>(uintptr_t{SKILL_LIST_VIEW_SMALL_ICONS}), nullptr);
            items.Add(entry);
        }
        return items;
    }
};

TEST_F(SkillListGroupGridTest, MeasureCountsRowsOfTheColumnsThatFit) {
    TArray<uint32_t> items = Entries(10);
    const struct {
        float available;
        FrameSize size;
    } cases[] = {
        {142, {132, 176}},  // 3 columns, 4 rows
        {30, {44, 440}},    // narrower than a cell: one column
        {440, {440, 44}},   // all in one row
        {450, {440, 44}},
    };
    for (const auto& c : cases) {
        FrameSize size = {-1, -1};
        const FrameMsgMeasure measure = {c.available, 0, &size};
        SkillListGroupGridMeasure(0, &items, &measure);
        EXPECT_FLOAT_EQ(c.size.width, size.width) << c.available;
        EXPECT_FLOAT_EQ(c.size.height, size.height) << c.available;
    }
    TArray<uint32_t> none;
    FrameSize size = {-1, -1};
    const FrameMsgMeasure measure = {142, 0, &size};
    SkillListGroupGridMeasure(0, &none, &measure);
    EXPECT_FLOAT_EQ(0, size.width);
    EXPECT_FLOAT_EQ(0, size.height);
}

TEST_F(SkillListGroupGridTest, LayoutCentresTheGridAndFillsRowsFromTheTop) {
    TArray<uint32_t> items = Entries(10);
    const FrameMsgLayout layout = {142, 176, {0, 0, 142, 176}};
    SkillListGroupGridLayout(0, &items, &layout);
    Paint();
    for (unsigned i = 0; i < items.Count(); ++i) {
        FramePoint pos;
        FrameSize size;
        FrameGetPlacement(items[i], &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(5 + 44.0f * (float)(i % 3), pos.x) << i;
        EXPECT_FLOAT_EQ(176 - 44.0f * (float)(i / 3 + 1), pos.y) << i;
        EXPECT_FLOAT_EQ(44, size.width) << i;
    }
}

}  // namespace
