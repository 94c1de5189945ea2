// Equipment props of character agents through the receive rows, with the
// agent view's calls as its stand-in records them.
#include <string>
#include <vector>

#include "game/agentview/avstandin.h"
#include "game/char/charcli_test.h"
#include "game/char/charequip.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using Calls = std::vector<std::string>;

constexpr uint32_t AGENT = 7;

class CharEquipTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        AvStandInResetCharCalls();
        m_char = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + 2);
    }
    void TearDown() override {
        ItemCliReset();
        AvStandInResetCharCalls();
        CharCliTest::TearDown();
    }
    static void Item(uint32_t item, uint32_t fileId, uint32_t type) {
        bool existed;
        ASSERT_TRUE(ItemCliItemSetBasic(item, fileId, type, 0, 0, 0, 0, 0, 0, &existed));
    }
    static Calls TakeCalls() {
        Calls calls = AvStandInCharCalls();
        AvStandInResetCharCalls();
        return calls;
    }
    CharCliChar* m_char = nullptr;
};

TEST_F(CharEquipTest, PropsReachTheirViewSlots) {
    Dispatch({109, AGENT, 10, 11, 12, 13, 14, 15, 16, 0, 18});
    EXPECT_EQ((Calls{"Equip 7 0 10", "Equip 7 1 11", "Equip 7 2 12", "Equip 7 5 13",
                     "Equip 7 3 14", "Equip 7 6 15", "Equip 7 4 16", "Unequip 7 7",
                     "Equip 7 8 18"}),
              TakeCalls());
    for (uint32_t prop = 0; prop < 9; ++prop)
        EXPECT_EQ(prop == 7 ? 0u : 10 + prop, m_char->m_equip[prop]);
    Dispatch({108, AGENT, 0, 21});
    Dispatch({110, AGENT, 6, 22});
    EXPECT_EQ((Calls{"Unequip 7 0", "Equip 7 1 21", "Equip 7 4 22"}), TakeCalls());
    {
        vhtest::LogCapture log;
        Dispatch({110, AGENT, 9, 23});
        EXPECT_EQ(1u, log.Count(2, L"CharCliOnEquipOne (agent 7, prop 9): No such prop"));
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(22u, m_char->m_equip[6]);
}

TEST_F(CharEquipTest, ABundleInTheWeaponPropIsAnnouncedTakenAndDropped) {
    Item(30, 1000, 6);  // a bundle
    Item(31, 1001, 2);  // a weapon
    Dispatch({109, AGENT, 30, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_sim.Of(CHAR_MSG_BUNDLE_TAKEN),
              (std::vector<Broadcast>{{CHAR_MSG_BUNDLE_TAKEN, {AGENT, 30}, 0}}));
    Dispatch({109, AGENT, 31, 0, 0, 0, 0, 0, 0, 0, 0});
    Dispatch({109, AGENT, 31, 0, 0, 0, 0, 0, 0, 0, 0});
    Dispatch({108, AGENT, 0, 0});
    EXPECT_EQ(m_sim.Of(CHAR_MSG_BUNDLE_DROPPED),
              (std::vector<Broadcast>{{CHAR_MSG_BUNDLE_DROPPED, {AGENT}, 0}}));
}

TEST_F(CharEquipTest, CostumesOfTheTablesCarryNoAura) {
    // Every costume set of the tables names aura 44, none: a costume change
    // shows the item and switches no aura.
    const uint32_t bodyFile = ConstCostumeGetBodyPart(2, 1, 4);
    const uint32_t otherBodyFile = ConstCostumeGetBodyPart(3, 1, 4);
    Item(40, bodyFile, 0);
    Item(41, otherBodyFile, 0);
    ASSERT_EQ(CHAR_AURA_NONE, ConstCostumeGetBody(2)->value);
    Dispatch({110, AGENT, 7, 40});
    Dispatch({110, AGENT, 7, 41});
    EXPECT_EQ((Calls{"Equip 7 7 40", "Equip 7 7 41"}), TakeCalls());
}

}  // namespace

namespace {

using CharMapSoundTest = chartest::CharCliTest;

TEST_F(CharMapSoundTest, FileIdZeroIsDroppedWithALogLine) {
    vhtest::LogCapture log;
    Dispatch({167, chartest::Bits(10.0f), chartest::Bits(20.0f), 0, 0});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnMapSound (file 0): No archive path"));
    EXPECT_EQ(0u, Context()->mapSounds.Count());
}

}  // namespace
