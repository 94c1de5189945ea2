// The template rules on a real game connection against the test server
// (tools/peers/gcpeer.py, script 66 of tools/peers/templatescripts.py), with
// the program's binding of the rules to the character, item and mission
// clients: applying a skill build to the controlled character and an
// equipment build to it and to a hero sends what the server decodes field
// by field; a slot that holds an ordinary item gets no PvP item. CTest's
// game_ui_game_templates_live runs it through tools/peers/withpeers.py,
// which passes the server's port as VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charscore.h"
#include "game/item/itemcli.h"
#include "game/item/itemcli_int.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/templates/templates.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t TP_LIVE_SCRIPT = 66;
constexpr uint32_t TP_LIVE_MAP = 0x4D4150;
constexpr uint32_t TP_LIVE_DONE = 0x444F4E45;
// As tools/peers/templatescripts.py names them.
constexpr uint32_t TP_LIVE_PLAYER = 3, TP_LIVE_AGENT = 10, TP_LIVE_HERO_AGENT = 12;

class TemplatesLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_templates_live"; }
    void SetUpClient() override {
        static const ItemCliTestHooks itemHooks = {[](uint32_t, const uint32_t*, uint32_t) {}};
        ItemCliSetTestHooks(&itemHooks);
    }
    void TearDownClient() override {
        ItemCliSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
    }
};

TEST_F(TemplatesLiveTest, ApplyingSendsWhatTheServerDecodes) {
    vhtest::CharAgentSimFake sim;
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = TP_LIVE_PLAYER;

    Play(TP_LIVE_SCRIPT, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(TP_LIVE_MAP); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    ASSERT_EQ(CharCliAgentGetControlled(), TP_LIVE_AGENT);
    ASSERT_NE(CharCliHeroFind(TP_LIVE_HERO_AGENT), nullptr);
    ASSERT_EQ(ProfessionGetPrimary(TP_LIVE_AGENT), 1u);
    // Every chapter open: the secondary profession's too.
    MissionSeamSetChapterMasks(0x7FFFFFFF, 0x7FFFFFFF);

    AccountTemplateDataSkill skills = {};
    skills.profPrimary = 1;
    skills.profSecondary = 7;
    skills.attribCount = 2;
    skills.attrib[0] = 17;
    skills.attribValue[0] = 10;
    skills.attrib[1] = 29;  // profession 7's
    skills.attribValue[1] = 8;
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 4;
    equip.item[0] = {2, 5, 2, {1, 2, 0}, 4};
    equip.item[1] = {3, 0, 1, {7, 0, 0}, 3};
    equip.item[2] = {4, 6, 0, {0, 0, 0}, 0};
    equip.item[3] = {5, 0, 1, {8, 0, 0}, 2};
    const auto failure = vhtest::CatchAssertion([&] {
        uint32_t flags = 0xDEAD;
        // The outpost, the own profession and an unlocked secondary whose
        // chapter the masks open: it applies.
        EXPECT_TRUE(TemplatesSkillsCanApply(TP_LIVE_AGENT, skills, &flags)) << flags;
        TemplatesSkillsApply(TP_LIVE_AGENT, skills);
        TemplatesEquipmentApply(TP_LIVE_AGENT, equip);
        TemplatesEquipmentApply(TP_LIVE_HERO_AGENT, equip);
    });
    ASSERT_FALSE(failure) << failure->expression;
    EXPECT_TRUE(WaitFor([&] { return Answered(TP_LIVE_DONE); }));

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a != TP_LIVE_MAP && a.a != TP_LIVE_DONE)
            checked.push_back({a.a, a.text});
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {63, "OK"}, {14, "OK"}, {91, "OK"}, {132, "OK"}, {132, "OK"}, {132, "OK"}, {132, "OK"}};
    EXPECT_EQ(checked, expected);
    MissionSeamReset();
}

}  // namespace
