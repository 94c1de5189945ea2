// The template rules on a real game connection against the test server
// (tools/peers/gcpeer.py, script 66 of tools/peers/templatescripts.py), with
// the program's binding of the rules to the character, item and mission
// clients: applying a skill build to the controlled character and an
// equipment build to it and to a hero sends what the server decodes field
// by field; a slot that holds an ordinary item gets no PvP item. A hero's
// equipment spec is asked for and arrives from the server (scripts 74 and
// 84), and the build made of it is what applying sends. CTest's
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
#include "game/ui/game/templates/templatesworld.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t TP_LIVE_SCRIPT = 66;
constexpr uint32_t TP_LIVE_SCRIPT_SPEC = 74;
constexpr uint32_t TP_LIVE_SCRIPT_SPEC_REFUSED = 84;
constexpr uint32_t TP_LIVE_SPEC = 0x53504543;
constexpr uint32_t TP_LIVE_BAD = 0x424144;
constexpr uint32_t TP_LIVE_MAP = 0x4D4150;
constexpr uint32_t TP_LIVE_DONE = 0x444F4E45;
// As tools/peers/templatescripts.py names them.
constexpr uint32_t TP_LIVE_PLAYER = 3, TP_LIVE_AGENT = 10, TP_LIVE_HERO_AGENT = 12;
constexpr uint32_t TP_LIVE_HERO_INVENTORY = 12;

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

    // The map of the script, the outpost, and the hero's spec asked for.
    void EnterAndRequestSpec(uint32_t script) {
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = TP_LIVE_PLAYER;
        Play(script, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Answered(TP_LIVE_MAP); }));
        ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
        ASSERT_NE(CharCliHeroFind(TP_LIVE_HERO_AGENT), nullptr);
        const auto failure = vhtest::CatchAssertion([&] { ITemplatesWorld()->equipSpecRequest(TP_LIVE_HERO_INVENTORY); });
        ASSERT_FALSE(failure) << failure->expression;
    }
    // The equipment list arrived: the build made of it has the pieces of HERO_SPEC
    // but slots 7 and 8, in the server's order; applied to the hero, the
    // server checks what is sent.
    void ApplyArrivedSpec() {
        ASSERT_TRUE(WaitFor([&] { return Answered(TP_LIVE_SPEC); }));
        uint32_t count = 0;
        AccountTemplateItem items[ITEM_EQUIP_SPEC_ENTRIES] = {};
        ASSERT_TRUE(ITemplatesWorld()->equipSpecGet(TP_LIVE_HERO_INVENTORY, &count, items));
        ASSERT_EQ(count, 6u);
        AccountTemplateDataEquip equip;
        TemplatesEquipmentFromSpec(count, items, &equip);
        // (slot, PvP item, upgrades, colour) as tools/peers/templatescripts.py's HERO_SPEC.
        const AccountTemplateItem want[4] = {
            {0, 7, 1, {3, 0, 0}, 0}, {2, 5, 2, {1, 2, 0}, 4}, {4, 6, 3, {11, 12, 13}, 2}, {1, 0, 0, {0, 0, 0}, 3}};
        ASSERT_EQ(equip.itemCount, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(equip.item[i].slot, want[i].slot) << i;
            EXPECT_EQ(equip.item[i].pvpItem, want[i].pvpItem) << i;
            EXPECT_EQ(equip.item[i].upgradeCount, want[i].upgradeCount) << i;
            for (uint32_t u = 0; u < want[i].upgradeCount; ++u)
                EXPECT_EQ(equip.item[i].upgrade[u], want[i].upgrade[u]) << i << "/" << u;
            EXPECT_EQ(equip.item[i].color, want[i].color) << i;
        }
        const auto failure = vhtest::CatchAssertion([&] { TemplatesEquipmentApply(TP_LIVE_HERO_AGENT, equip); });
        ASSERT_FALSE(failure) << failure->expression;
        EXPECT_TRUE(WaitFor([&] { return Answered(TP_LIVE_DONE); }));
    }
    // The server's checks of the client's messages after the map: all "OK".
    std::vector<std::pair<uint32_t, std::string>> Checked() {
        std::vector<std::pair<uint32_t, std::string>> checked;
        for (const Answer& a : Answers()) {
            if (a.a != TP_LIVE_MAP && a.a != TP_LIVE_DONE && a.a != TP_LIVE_SPEC && a.a != TP_LIVE_BAD)
                checked.push_back({a.a, a.text});
        }
        return checked;
    }
};

TEST_F(TemplatesLiveTest, AHerosEquipmentSpecArrivesAndItsBuildIsApplied) {
    vhtest::CharAgentSimFake sim;
    EnterAndRequestSpec(TP_LIVE_SCRIPT_SPEC);
    if (HasFatalFailure())
        return;
    ApplyArrivedSpec();
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {131, "OK"}, {132, "OK"}, {132, "OK"}, {132, "OK"}};
    EXPECT_EQ(Checked(), expected);
    MissionSeamReset();
}

TEST_F(TemplatesLiveTest, AnswersThatAreNoSpecOfTheHeroLeaveItMissing) {
    vhtest::CharAgentSimFake sim;
    EnterAndRequestSpec(TP_LIVE_SCRIPT_SPEC_REFUSED);
    if (HasFatalFailure())
        return;
    // A spec of an inventory that asked for none, and the hero's with an
    // unlock count of 4: neither is the hero's spec.
    ASSERT_TRUE(WaitFor([&] { return Answered(TP_LIVE_BAD); }));
    uint32_t count = 99;
    AccountTemplateItem items[ITEM_EQUIP_SPEC_ENTRIES] = {};
    EXPECT_FALSE(ITemplatesWorld()->equipSpecGet(TP_LIVE_HERO_INVENTORY, &count, items));
    EXPECT_FALSE(ItemCliHasEquipSpec(61));
    // Asked again, the equipment list comes.
    ITemplatesWorld()->equipSpecRequest(TP_LIVE_HERO_INVENTORY);
    ApplyArrivedSpec();
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {131, "OK"}, {131, "OK"}, {132, "OK"}, {132, "OK"}, {132, "OK"}};
    EXPECT_EQ(Checked(), expected);
    MissionSeamReset();
}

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
