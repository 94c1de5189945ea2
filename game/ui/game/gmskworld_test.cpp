// The skill helpers bound to the real character client (the program's
// binding, gmskworld) with its sends recorded: the target a slot's skill
// goes to reaches the use-skill message the server gets.
#include <vector>

#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/ui/game/skill.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

constexpr uint32_t SKW_T_AGENT = 7;
constexpr uint32_t SKW_T_PLAYER = 3;
constexpr uint32_t SKW_T_TEAM = 5;
constexpr uint32_t SKW_T_MSG_USE_SKILL = 68;

class GmSkillWorldTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        Context()->playerId = SKW_T_PLAYER;
        Context()->playerTeamToken = SKW_T_TEAM;
        m_sim.agents[SKW_T_AGENT].teamToken = SKW_T_TEAM;
        m_sim.agents[SKW_T_AGENT].point = vhtest::Point(10, 10);
        CharCliChar* player = new CharCliChar(SKW_T_AGENT, CHAR_CLASS_PLAYER_BASE + SKW_T_PLAYER);
        player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, SKW_T_AGENT, 0});
        ASSERT_EQ(player, Context()->playerControlledChar);
        SetControlledPlayer(SKW_T_PLAYER, SKW_T_AGENT);
        MissionSeamSetChapterMasks(0x3E, 0x3E);
        Sent();
    }
    void TearDown() override {
        ItemCliReset();
        CharCliTest::TearDown();
    }
    // Puts skill in hot key 0 of the controlled agent's bar (message 217).
    static void Bar(uint32_t skill) {
        Dispatch({217, SKW_T_AGENT, 1, skill, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    }
};

TEST_F(GmSkillWorldTest, TheRulesTargetReachesTheUseSkillMessage) {
    const struct {
        const char* name;
        uint32_t rule;
        uint32_t target;
    } cases[] = {
        {"no target rule", 0, 0},
        {"any living character: the user", 1, SKW_T_AGENT},
        {"a living foe, none selected: no target", 5, 0},
    };
    for (const auto& c : cases) {
        uint32_t skill = 1;
        for (; skill < CONST_SKILLS; ++skill) {
            const SkillData* d = ConstSkillGet(skill);
            if (d->targetRule == c.rule && d->chapter == 0 && d->type != 0 && d->type != 17 && d->type != 14)
                break;
        }
        ASSERT_LT(skill, CONST_SKILLS) << c.name;
        Bar(skill);
        Sent();
        EXPECT_EQ(GmSkillUseHotkey(SKW_T_AGENT, 0), 0u) << c.name;
        const std::vector<std::vector<uint32_t>> sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        ASSERT_GE(sent[0].size(), 4u) << c.name;
        EXPECT_EQ(sent[0][0], SKW_T_MSG_USE_SKILL) << c.name;
        EXPECT_EQ(sent[0][1], skill) << c.name;
        EXPECT_EQ(sent[0][3], c.target) << c.name;
        // The skill is pending until the server answers: clear it.
        Dispatch({225, SKW_T_AGENT, skill, 0});
    }
    // An empty slot sends nothing.
    Bar(0);
    Sent();
    EXPECT_EQ(GmSkillUseHotkey(SKW_T_AGENT, 0), 0u);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
