// Heroes: the pool and the activated heroes, driven through the client's
// receive rows, and the look a mercenary borrows from the player.
#include <cmath>
#include <string>

#include "game/char/charcli_test.h"
#include "game/char/charhero.h"
#include "game/const/constchar.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

// Packs a string the way the messages carry it, two 16-bit units to a word with the first in the
// low half: "Ann" begins 0x006E0041, 0x0000006E. The rest is zero. Room counts units and has to be
// even, or the last unit is lost in the halving.
std::vector<uint32_t> Text(const wchar_t* text, unsigned room) {
    std::vector<uint16_t> units(room);
    // Stops one short of room, so that the last unit stays 0 as terminator even for a text that is
    // too long.
    for (unsigned k = 0; text[k] && k + 1 < room; ++k)
        units[k] = (uint16_t)text[k];
    std::vector<uint32_t> words(room / 2);
    memcpy(words.data(), units.data(), words.size() * 4);
    return words;
}

// Feeds server messages as word lists through Dispatch, then checks the tables by the query
// functions and the broadcasts by the ones m_sim recorded.
class CharHeroTest : public CharCliTest {
protected:
    // Message 114: a hero of the pool without a look.
    static void AddHero(uint32_t hero, uint32_t level = 20, uint32_t disabled = 0) {
        // The default hero is level 20 and enabled. Message 114 ends with the disabled word; 115
        // goes on with the look source, look, dyes and name.
        Dispatch({114, hero, level, 1, 2, 10, 11, 12, disabled});
    }
    // The broadcasts of one code, as copies of the records they carried.
    template <class T>
    std::vector<T> Records(uint32_t msgId) const {
        std::vector<T> out;
        for (const Broadcast& b : m_sim.Of(msgId)) {
            T record;
            // The size is checked because the copy below reads sizeof(T) bytes. It is an EXPECT
            // because an ASSERT cannot be used in a function that returns a value.
            EXPECT_EQ(sizeof(T), b.words.size() * 4);
            memcpy(&record, b.words.data(), sizeof(T));
            out.push_back(record);
        }
        return out;
    }
};

// Follows heroes 5 and 3 through one life: pool, activation, changes by agent, and both ways of
// deactivation. The steps build on each other, so their order matters.
TEST_F(CharHeroTest, PoolAndActivation) {
    AddHero(5);
    // Hero 3 is added after hero 5 but has to come out first below, which shows that the pool
    // sorts by id and not by arrival.
    AddHero(3, 15, 1);
    uint32_t cursor = 0;
    EXPECT_EQ(3u, HeroDataEnum(&cursor)->hero);
    EXPECT_EQ(5u, HeroDataEnum(&cursor)->hero);
    EXPECT_EQ(nullptr, HeroDataEnum(&cursor));
    EXPECT_TRUE(HeroIsDisabled(3));
    EXPECT_FALSE(HeroIsDisabled(5));
    // Hero 9 was never added; an unknown hero is not disabled.
    EXPECT_FALSE(HeroIsDisabled(9));
    EXPECT_EQ(2u, m_sim.Of(CHAR_MSG_HERO_ADDED).size());

    {
        vhtest::LogCapture log;
        // The other level makes an overwrite visible: the record has to keep 20.
        AddHero(5, 30);
        EXPECT_EQ(1u, log.Count(2, L"HeroDataAdd (hero 5, level 30): Hero already added"));
        EXPECT_EQ(20u, HeroDataFind(5)->level);
    }

    // The words are hero, agent, inventory and AI mode.
    Dispatch({113, 5, 40, 400, 1});
    const HeroAgent* record = HeroAgentFind(40);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(5u, record->hero);
    EXPECT_EQ(400u, record->inventoryId);
    EXPECT_EQ(1u, record->aiMode);
    // A fresh activation has no flag, which the record shows as infinity.
    EXPECT_TRUE(std::isinf(record->flagX));
    EXPECT_EQ(40u, HeroDataFind(5)->agent);
    EXPECT_EQ(1u, m_sim.Of(CHAR_MSG_HERO_ACTIVATED).size());

    // A second activation of the agent keeps the first record.
    {
        vhtest::LogCapture log;
        // Emptied so that the check for no broadcasts covers the refused activation alone.
        m_sim.broadcasts.clear();
        // Hero 3 is in the pool and free, so the only ground for refusal is that agent 40 is
        // taken.
        Dispatch({113, 3, 40, 401, 2});
        EXPECT_EQ(1u, log.Count(2, L"HeroActivate (hero 3, agent 40, inventoryId 401, aiMode 2): "
                                    L"Hero already activated"));
        EXPECT_EQ(5u, HeroAgentFind(40)->hero);
        EXPECT_EQ(400u, HeroAgentFind(40)->inventoryId);
        // The refusal comes before the pool record is touched, so hero 3 gets no agent.
        EXPECT_EQ(0u, HeroDataFind(3)->agent);
        EXPECT_TRUE(m_sim.broadcasts.empty());
    }

    // Mode, target, flag and level follow the agent.
    Dispatch({97, 40, 2});
    Dispatch({98, 40, 77});
    Dispatch({101, 40, Bits(12.5f), Bits(-3.0f), 2});
    // Looked up again, so that the checks read what the table holds after the three messages.
    record = HeroAgentFind(40);
    EXPECT_EQ(2u, record->aiMode);
    EXPECT_EQ(77u, record->lockedTarget);
    EXPECT_EQ(12.5f, record->flagX);
    EXPECT_EQ(-3.0f, record->flagY);
    EXPECT_EQ(2u, record->flagPlane);
    // Called directly with the agent; the level is then read from hero 5, to which agent 40
    // belongs.
    HeroSetLevel(40, 21);
    EXPECT_EQ(21u, HeroDataFind(5)->level);
    // Three words are expected: plane 2 is stored in the record but is no part of the broadcast.
    EXPECT_EQ(m_sim.Of(CHAR_MSG_HERO_FLAG),
              (std::vector<Broadcast>{{CHAR_MSG_HERO_FLAG, {40, Bits(12.5f), Bits(-3.0f)}, 0}}));

    // Deactivation broadcasts a copy: the table no longer holds it.
    Dispatch({116, 40});
    EXPECT_EQ(nullptr, HeroAgentFind(40));
    EXPECT_EQ(0u, HeroDataFind(5)->agent);
    // AI mode 2 and target 77 were set after the activation, so finding them here shows that the
    // copy was taken at removal.
    const std::vector<HeroAgent> gone = Records<HeroAgent>(CHAR_MSG_HERO_DEACTIVATED);
    ASSERT_EQ(1u, gone.size());
    EXPECT_EQ(40u, gone[0].agent);
    EXPECT_EQ(5u, gone[0].hero);
    EXPECT_EQ(2u, gone[0].aiMode);
    EXPECT_EQ(77u, gone[0].lockedTarget);

    // The agent's removal deactivates without a log line.
    Dispatch({113, 3, 41, 402, 0});
    // The capture starts after the activation, so that it holds only what the two removals log.
    vhtest::LogCapture log;
    Dispatch({247, 41});
    // Agent 42 was never a hero. Its removal adds neither a log line nor a broadcast.
    Dispatch({247, 42});
    EXPECT_EQ(nullptr, HeroAgentFind(41));
    // One for agent 40 by message 116 and one for agent 41 by message 247.
    EXPECT_EQ(2u, m_sim.Of(CHAR_MSG_HERO_DEACTIVATED).size());
    EXPECT_TRUE(log.Lines().empty());
}

// Runs refused messages from a table and then shows that they left no trace: one hero in the pool,
// none activated, and no broadcast.
TEST_F(CharHeroTest, ServerValuesOutsideTheTablesAreDroppedWithALogLine) {
    AddHero(5);
    struct Case {
        const char* name;
        std::vector<uint32_t> message;
        const wchar_t* log;
    };
    // Heroes 0 and 38 lie just outside the range 1 to 37. Hero 7 is in range but not in the pool,
    // and agent 50 is never activated.
    const Case cases[] = {
        {"add hero 0", {114, 0, 1, 1, 2, 0, 0, 0, 0}, L"HeroDataAdd (hero 0, level 1): hero id out of range"},
        {"add hero 38", {114, 38, 1, 1, 2, 0, 0, 0, 0}, L"HeroDataAdd (hero 38, level 1): hero id out of range"},
        {"activate hero 0", {113, 0, 50, 1, 0}, L"HeroActivate (hero 0, agent 50, inventoryId 1, aiMode 0): Hero not in hero pool"},
        {"activate hero 38", {113, 38, 50, 1, 0}, L"HeroActivate (hero 38, agent 50, inventoryId 1, aiMode 0): Hero not in hero pool"},
        {"activate a hero not in the pool", {113, 7, 50, 1, 0}, L"HeroActivate (hero 7, agent 50, inventoryId 1, aiMode 0): Hero not in hero pool"},
        {"deactivate", {116, 50}, L"HeroDeactivate (agent 50): Hero not activated"},
        {"disable", {117, 7}, L"HeroDisable (hero 7): Hero not in hero pool"},
        {"enable", {118, 7}, L"HeroEnable (hero 7): Hero not in hero pool"},
        {"flag", {101, 50, Bits(1.0f), Bits(2.0f), 0}, L"CommandMoveToPoint (agent 50, point 1.000000, 2.000000): Hero not activated"},
    };
    // Drops the broadcast of adding hero 5, so that the list has to be empty after the refused
    // messages.
    m_sim.broadcasts.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the lines of earlier cases out of the count.
        vhtest::LogCapture log;
        Dispatch(c.message);
        EXPECT_EQ(1u, log.Count(2, c.log));
    }
    // Stands outside the table because value B for an unknown hero is ignored without a log line.
    Dispatch({120, 7, 3});
    EXPECT_EQ(1u, Context()->heroData.Count());
    EXPECT_EQ(0u, Context()->heroAgents.Count());
    EXPECT_TRUE(m_sim.broadcasts.empty());

    // Disable, enable and value B on a hero of the pool.
    Dispatch({117, 5});
    EXPECT_TRUE(HeroIsDisabled(5));
    Dispatch({118, 5});
    EXPECT_FALSE(HeroIsDisabled(5));
    Dispatch({120, 5, 99});
    EXPECT_EQ(99u, HeroDataFind(5)->valueB);
    // Exactly three: the refused messages before these added nothing to the list.
    ASSERT_EQ(3u, m_sim.broadcasts.size());
    EXPECT_EQ(CHAR_MSG_HERO_DISABLED, m_sim.broadcasts[0].msgId);
    EXPECT_EQ(CHAR_MSG_HERO_ENABLED, m_sim.broadcasts[1].msgId);
    EXPECT_EQ(CHAR_MSG_HERO_VALUE_B, m_sim.broadcasts[2].msgId);
}

TEST_F(CharHeroTest, LookNamesAreCutToNineteenUnits) {
    // Word 9 is the look source, here 1. After it come five look words, 21 to 25, and five dyes,
    // 31 to 35; the name is appended below.
    std::vector<uint32_t> message = {115, 30, 20, 1, 2, 10, 11, 12, 0, 1,
                                     21, 22, 23, 24, 25, 31, 32, 33, 34, 35};
    // 25 letters fit the message's 32 units whole, so the cut to 19 happens when the record is
    // filled. The letter S is the 19th.
    const std::vector<uint32_t> name = Text(L"ABCDEFGHIJKLMNOPQRSTUVWXY", 32);
    message.insert(message.end(), name.begin(), name.end());
    Dispatch(message);
    const HeroData* data = HeroDataFind(30);
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ(L"ABCDEFGHIJKLMNOPQRS", data->name);
    EXPECT_EQ(21u, data->look[0]);
    EXPECT_EQ(35u, data->dye[4]);
    // Without a look source the name is not kept.
    message[9] = 0;
    // A new hero id is needed, since a second message for hero 30 would be refused as already
    // added.
    message[1] = 31;
    Dispatch(message);
    EXPECT_STREQ(L"", HeroDataFind(31)->name);
}

// Adds a named player with an empty equipment bag, and hero 30 in the pool to lend the look to.
class CharHeroLookTest : public CharHeroTest {
protected:
    static constexpr uint32_t PLAYER = 3;
    static constexpr uint32_t INVENTORY = 70;
    static constexpr uint32_t EQUIP_BAG = 500;

    void SetUp() override {
        CharHeroTest::SetUp();
        // HeroSetLook asks the mission client for the player and finds both the name and the
        // profession through this id.
        IMissionCliGetContext()->playerId = PLAYER;
        // Player 3 of profession 10, named "Ann".
        std::vector<uint32_t> m88 = {88, PLAYER, 0, 0x40A00001, 2, 0, 0};
        const std::vector<uint32_t> name = Text(L"Ann", 32);
        m88.insert(m88.end(), name.begin(), name.end());
        Dispatch(m88);
        AddHero(30);
        // The inventory and the bag both have to exist before the bag is attached by its id.
        ASSERT_TRUE(ItemCliInventoryCreate(INVENTORY, false));
        ItemClient::CBag* bag = ItemCliBagCreate();
        ASSERT_TRUE(ItemCliBagInit(bag, ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, EQUIP_BAG,
                                   ITEM_EQUIP_SLOTS, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(INVENTORY, EQUIP_BAG));
    }
    void TearDown() override {
        ItemCliReset();
        CharHeroTest::TearDown();
    }
    // An item of a file, material and dye word in an equipment slot.
    static void Equip(uint32_t item, uint32_t slot, uint32_t fileId, uint32_t material,
                      uint32_t dye) {
        // The call demands this output; the tests have no use for it.
        bool existed;
        ASSERT_TRUE(ItemCliItemSetBasic(item, fileId, 0, material, dye, 0, 0, 0, 0, &existed));
        // Placing works by item id, so the item is created first.
        ASSERT_TRUE(ItemCliInventoryPlaceItem(INVENTORY, item, EQUIP_BAG, slot));
    }
};

TEST_F(CharHeroLookTest, AMercenaryWithoutArmourTakesThePlayersName) {
    // The inventory exists but its slots are empty: the words stay 0, and the name is taken all
    // the same. The source value is stored as given.
    HeroSetLook(30, 0x1234);
    const HeroData* data = HeroDataFind(30);
    EXPECT_EQ(0x1234u, data->lookSource);
    for (uint32_t k = 0; k < HERO_LOOK_WORDS; ++k) {
        EXPECT_EQ(0u, data->look[k]);
        EXPECT_EQ(0u, data->dye[k]);
    }
    EXPECT_STREQ(L"Ann", data->name);
    // Heroes not in the pool are ignored.
    HeroSetLook(31, 1);
    // Setting a look must not create a pool record.
    EXPECT_EQ(nullptr, HeroDataFind(31));
}

// Builds the look in stages on the same hero: armour alone, costumes worn but switched off,
// costumes switched on, and the look given back.
TEST_F(CharHeroLookTest, ArmourAndCostumesMakeTheLook) {
    // Armour in slots 2..6: word k from slot k + 2.
    for (uint32_t k = 0; k < 5; ++k)
        Equip(100 + k, 2 + k, 2000 + k, 3 + k, 0x40 + k);
    HeroSetLook(30, 7);
    const HeroData* data = HeroDataFind(30);
    for (uint32_t k = 0; k < 5; ++k) {
        // File, material and dye differ from slot to slot, so a swapped slot would show. Word 0 is
        // 3 << 16 | 2000, word 4 is 7 << 16 | 2004.
        EXPECT_EQ((3 + k) << 16 | (2000 + k), data->look[k]);
        EXPECT_EQ(0x40 + k, data->dye[k]);
    }

    // A costume body in slot 7 and a hat in slot 8, taken only with their
    // feature flags: the items' files are parts of set 2 (body) and 3 (hat)
    // for profession 4; the player of profession 10 wears row 10 of the sets.
    const uint32_t bodySet = 2;
    const uint32_t hatSet = 3;
    const uint32_t bodyFile = ConstCostumeGetBodyPart(bodySet, 1, 4);
    const uint32_t hatFile = ConstCostumeGetHatPart(hatSet, 4);
    // Checks that the tables lead from the file back to the set. Otherwise the expectations below
    // would name the wrong set.
    ASSERT_EQ(bodySet, ConstCostumeGetBodyByProfession(bodyFile, 4));
    ASSERT_EQ(hatSet, ConstCostumeGetHatByProfession(hatFile, 4));
    Equip(107, 7, bodyFile, 9, 0x77);
    Equip(108, 8, hatFile, 5, 0x55);

    // Both bits are off, so the costume items are in their slots but the armour words have to
    // stay.
    Context()->visFlags = 0;
    HeroSetLook(30, 7);
    EXPECT_EQ(3u << 16 | 2000, HeroDataFind(30)->look[0]);
    // Word 2 is the piece of slot 4. The hat has material 5 too, so the file id is what tells the
    // two apart here.
    EXPECT_EQ(5u << 16 | 2002, HeroDataFind(30)->look[2]);

    Context()->visFlags = 0x10 | 0x40;
    HeroSetLook(30, 7);
    data = HeroDataFind(30);
    // 0xFF only fills the gap at word 2; the loop skips that index.
    const uint32_t parts[5] = {3, 1, 0xFF, 0, 2};  // part of each word; word 2 is the hat's
    for (uint32_t k : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(k);
        // Part from row 10, the player's profession, though the item's file was picked from row 4.
        // Material 9 is the costume item's own.
        EXPECT_EQ(ConstCostumeGetBodyPart(bodySet, parts[k], 10) | 9u << 16, data->look[k]);
        EXPECT_EQ(0x77u, data->dye[k]);
    }
    EXPECT_EQ(ConstCostumeGetHatPart(hatSet, 10) | 5u << 16, data->look[2]);
    EXPECT_EQ(0x55u, data->dye[2]);

    // Look source 0 gives the hero its own look back.
    HeroSetLook(30, 0);
    data = HeroDataFind(30);
    EXPECT_EQ(0u, data->lookSource);
    for (uint32_t k = 0; k < HERO_LOOK_WORDS; ++k)
        EXPECT_EQ(0u, data->look[k]);
}

}  // namespace
