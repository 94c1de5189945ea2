// The quest log's reading of the real character client: objectives and
// quests the client does not hold read as absent instead of reaching its
// assertions, the information request goes out as message 16 only for a
// listed quest, and map ids past the table name no map.
#include "game/char/charcli_test.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/ui/game/quest/questpage.h"

namespace {

class QuestCharTest : public chartest::CharCliTest {
protected:
    void SetUp() override {
        chartest::CharCliTest::SetUp();
        QuestUseCharClient();
    }
    void TearDown() override {
        QuestSetSource(nullptr);
        chartest::CharCliTest::TearDown();
    }
};

TEST_F(QuestCharTest, ObjectivesAsTheClientHoldsThem) {
    CharCliOnTextEntry(4, 1, L"\x0110");
    CharCliOnTextEntry(2, 2, L"\x0111");
    const QuestSource& source = QuestGetSource();
    uint32_t cursor = 0;
    EXPECT_EQ(2, source.objectiveEnum(&cursor));
    EXPECT_EQ(4, source.objectiveEnum(&cursor));
    EXPECT_EQ(-1, source.objectiveEnum(&cursor));
    const wchar_t* text = nullptr;
    uint32_t flags = 0;
    ASSERT_TRUE(source.objectiveGet(4, &text, &flags));
    EXPECT_STREQ(L"\x0110", text);
    EXPECT_EQ(1u, flags);
    EXPECT_FALSE(source.objectiveGet(3, &text, &flags));
}

TEST_F(QuestCharTest, QuestInformationAndItsRequest) {
    const CharRecvPoint point = {1, 2, 3};
    CharCliOnQuestAdd(10, point, 7, 0, L"\x0120", L"\x0121", L"\x0122", 12);
    const QuestSource& source = QuestGetSource();
    QuestInfo info = {};
    EXPECT_FALSE(source.questGetInfo(10, &info));  // not arrived yet
    EXPECT_FALSE(source.questGetInfo(11, &info));  // not listed

    vhtest::RecordingMsgConn::Clear();
    source.questRequestInfo(10);
    source.questRequestInfo(11);
    ASSERT_EQ(1u, vhtest::RecordingMsgConn::Blocks().size());
    EXPECT_EQ(16u, vhtest::RecordingMsgConn::Blocks()[0].Id());
    EXPECT_EQ(10u, vhtest::RecordingMsgConn::Blocks()[0].Word(1));

    // An abandon confirmed after the server removed the quest sends nothing.
    vhtest::RecordingMsgConn::Clear();
    source.questAbandon(11);
    EXPECT_TRUE(vhtest::RecordingMsgConn::Blocks().empty());
    source.questAbandon(10);
    ASSERT_EQ(1u, vhtest::RecordingMsgConn::Blocks().size());
    EXPECT_EQ(15u, vhtest::RecordingMsgConn::Blocks()[0].Id());
    EXPECT_EQ(10u, vhtest::RecordingMsgConn::Blocks()[0].Word(1));

    CharCliOnQuestDescription(10, L"\x0130", L"\x0131");
    ASSERT_TRUE(source.questGetInfo(10, &info));
    EXPECT_STREQ(L"\x0130", info.description);
    EXPECT_STREQ(L"\x0131", info.steps);
    EXPECT_STREQ(L"\x0122", info.locationText);
    EXPECT_EQ(12u, info.locationMap);
}

TEST_F(QuestCharTest, MapNames) {
    const QuestSource& source = QuestGetSource();
    EXPECT_EQ(ConstMissionGet(12)->nameText, source.mapNameText(12));
    EXPECT_EQ(QUEST_TEXT_NONE, source.mapNameText(MISSIONS));
    EXPECT_EQ(QUEST_TEXT_NONE, source.mapNameText(0xFFFFFFFFu));
}

}  // namespace
