// The hero commanders' slot table on the root frame (the game-UI context)
// with the real party, mission and character clients, the party fed as the
// server's unpacked messages: which slots and numbers the player's heroes
// get, what the table broadcasts, and party data out of range.
#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charrecv.h"
#include "game/mission/missioncli_int.h"
#include "game/party/partycli_int.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmherocommander.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"

namespace {

constexpr uint32_t GM_HC_T_PLAYER = 10;
constexpr uint32_t GM_HC_T_OTHER = 11;
constexpr uint32_t GM_HC_T_PARTY = 7;

struct GmHcHeard {
    uint32_t msgId;
    uint32_t word;
};
std::vector<GmHcHeard> s_gmHcHeard;

int GmHcListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if ((hdr->msgId == GM_HERO_COMMANDER_UI_RETITLE || hdr->msgId == GM_HERO_COMMANDER_UI_OPEN) && param)
        s_gmHcHeard.push_back({hdr->msgId, *static_cast<const uint32_t*>(param)});
    return FrameDefProc(hdr, param, out);
}

void GmHcNoBroadcast(uint32_t, void*) {}
void GmHcNoRefresh(uint32_t) {}
void GmHcNoRefreshAll() {}

// An unpacked party message: the id, then a word per field.
class GmHcMsg {
public:
    explicit GmHcMsg(uint32_t id) { W(id); }
    GmHcMsg& W(uint32_t v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &v, 4);
        return *this;
    }
    void Feed() const { IPartyDispatch(m_bytes.data(), nullptr); }

private:
    std::vector<uint8_t> m_bytes;
};

class GmHeroCommanderTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        static PartyCliServices services;
        services = *IPartyCliDefaultServices();
        services.broadcast = GmHcNoBroadcast;
        services.refreshAgent = GmHcNoRefresh;
        services.refreshAll = GmHcNoRefreshAll;
        PartyCliSetTestHooks(&services);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        unsigned rows = 0;
        IPartyGetRecvRows(&rows);
        IMissionCliGetContext()->playerId = GM_HC_T_PLAYER;
        s_gmHcHeard.clear();
        m_listener = FrameCreate(m_root, 0, 90, GmHcListenerProc, nullptr, L"Listener");
        FrameRegisterBroadcast(m_listener, GM_HERO_COMMANDER_UI_RETITLE);
        FrameRegisterBroadcast(m_listener, GM_HERO_COMMANDER_UI_OPEN);
        GmContextReset();
    }
    void TearDown() override {
        CharCliContextReset();
        IMissionCliGetContext()->playerId = 0;
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        PartyCliSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }

    // The own party with these heroes {owner, hero id}; hero h's agent is
    // 100 + h and its data record exists.
    struct Hero {
        uint32_t owner, heroId;
    };
    static void Party(std::initializer_list<Hero> heroes) {
        GmHcMsg(465).W(GM_HC_T_PARTY).Feed();
        GmHcMsg(458).W(GM_HC_T_PARTY).W(GM_HC_T_PLAYER).W(1).Feed();
        GmHcMsg(458).W(GM_HC_T_PARTY).W(GM_HC_T_OTHER).W(3).Feed();
        for (const Hero& h : heroes) {
            GmHcMsg(449).W(GM_HC_T_PARTY).W(h.owner).W(100 + h.heroId).W(h.heroId).W(0).Feed();
            if (!HeroDataFind(h.heroId)) {
                CharRecvHeroData data = {};
                data.hero = h.heroId;
                data.level = 10;
                HeroDataAdd(data);
                HeroActivate(h.heroId, 100 + h.heroId, 100 + h.heroId, 1);
            }
        }
        GmHcMsg(466).W(GM_HC_T_PARTY).Feed();
        GmHcMsg(433).W(GM_HC_T_PARTY).W(1).Feed();
    }
    static void LeaveParty(uint32_t owner, uint32_t heroId) {
        GmHcMsg(450).W(GM_HC_T_PARTY).W(owner).W(100 + heroId).Feed();
    }
    // {hero id, roster index, slot} of every record, in the table's order.
    static std::vector<std::vector<uint32_t>> Table() {
        std::vector<std::vector<uint32_t>> rows;
        const GmContext* context = GmContextGet();
        for (unsigned i = 0; i < context->heroCommanders.Count(); ++i) {
            const GmHeroCommander& r = context->heroCommanders[i];
            rows.push_back({r.heroId, r.rosterIndex, r.slotIndex});
        }
        return rows;
    }
    static std::vector<uint32_t> Slots() {
        const GmContext* context = GmContextGet();
        return std::vector<uint32_t>(context->heroCommanderSlot, context->heroCommanderSlot + 7);
    }
    static std::vector<GmHcHeard> TakeHeard() {
        std::vector<GmHcHeard> heard = std::move(s_gmHcHeard);
        s_gmHcHeard.clear();
        return heard;
    }

    uint32_t m_listener = 0;
};

bool operator==(const GmHcHeard& a, const GmHcHeard& b) {
    return a.msgId == b.msgId && a.word == b.word;
}
std::ostream& operator<<(std::ostream& os, const GmHcHeard& h) {
    return os << "{0x" << std::hex << h.msgId << std::dec << ", " << h.word << "}";
}

constexpr uint32_t NO_ROSTER = GM_HERO_COMMANDER_NO_ROSTER;

// Sync follows the player's own heroes in the party's order; another
// player's heroes never get a commander; slots stay with their heroes.
TEST_F(GmHeroCommanderTest, SyncFollowsThePlayersOwnHeroes) {
    Party({{GM_HC_T_PLAYER, 30}, {GM_HC_T_OTHER, 12}, {GM_HC_T_PLAYER, 5}, {GM_HC_T_PLAYER, 20}});
    GmHeroCommanderSync();
    EXPECT_EQ(Table(), (std::vector<std::vector<uint32_t>>{{5, 1, 1}, {20, 2, 2}, {30, 0, 0}}));
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{30, 5, 20, 0, 0, 0, 0}));
    EXPECT_EQ(GmHeroCommanderFind(12), nullptr);
    EXPECT_TRUE(TakeHeard().empty());  // no commander window was marked shown

    // Hero 5 leaves, hero 8 joins: 8 takes the freed slot 1; 20 keeps slot
    // 2 and is now number 2 (index 1).
    LeaveParty(GM_HC_T_PLAYER, 5);
    GmHcMsg(449).W(GM_HC_T_PARTY).W(GM_HC_T_PLAYER).W(108).W(8).W(0).Feed();
    GmHeroCommanderSync();
    EXPECT_EQ(Table(), (std::vector<std::vector<uint32_t>>{{8, 2, 1}, {20, 1, 2}, {30, 0, 0}}));

    // Enumeration in slot order; lookups by slot.
    uint32_t index = 0;
    std::vector<uint32_t> enumerated;
    while (const GmHeroCommander* r = GmHeroCommanderEnum(&index))
        enumerated.push_back(r->heroId);
    EXPECT_EQ(enumerated, (std::vector<uint32_t>{30, 8, 20}));
    EXPECT_EQ(index, 7u);
    ASSERT_TRUE(GmHeroCommanderGetBySlot(2));
    EXPECT_EQ(GmHeroCommanderGetBySlot(2)->heroId, 20u);
    EXPECT_EQ(GmHeroCommanderGetBySlot(3), nullptr);
    EXPECT_EQ(GmHeroCommanderGetBySlot(7), nullptr);
    EXPECT_EQ(GmHeroCommanderGetBySlot(0xFFFFFFFFu), nullptr);
}

// A slot whose window preference is marked shown asks its commander open
// (slot 1: preference 52; slot 3: preference 94).
TEST_F(GmHeroCommanderTest, SyncOpensTheCommandersMarkedShown) {
    EXPECT_EQ(GmHeroCommanderSlotPref(0), 51u);
    EXPECT_EQ(GmHeroCommanderSlotPref(2), 53u);
    EXPECT_EQ(GmHeroCommanderSlotPref(3), 94u);
    EXPECT_EQ(GmHeroCommanderSlotPref(6), 97u);
    PrefSetWindowShown(52, 1);
    PrefSetWindowShown(94, 1);
    Party({{GM_HC_T_PLAYER, 1}, {GM_HC_T_PLAYER, 2}, {GM_HC_T_PLAYER, 3}, {GM_HC_T_PLAYER, 4}});
    GmHeroCommanderSync();
    EXPECT_EQ(TakeHeard(), (std::vector<GmHcHeard>{{GM_HERO_COMMANDER_UI_OPEN, 2}, {GM_HERO_COMMANDER_UI_OPEN, 4}}));
}

// Remove of the hero numbered 1 of 0, 1, 2: the third keeps slot 2, is now
// number 1 (title number 2) and its commander is told by its agent.
TEST_F(GmHeroCommanderTest, RemoveRenumbersTheHeroesAfterIt) {
    Party({{GM_HC_T_PLAYER, 3}, {GM_HC_T_PLAYER, 9}, {GM_HC_T_PLAYER, 6}});
    GmHeroCommanderSync();
    EXPECT_EQ(Table(), (std::vector<std::vector<uint32_t>>{{3, 0, 0}, {6, 2, 2}, {9, 1, 1}}));
    TakeHeard();
    GmHeroCommanderRemove(9);
    EXPECT_EQ(Table(), (std::vector<std::vector<uint32_t>>{{3, 0, 0}, {6, 1, 2}}));
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{3, 0, 6, 0, 0, 0, 0}));
    EXPECT_EQ(TakeHeard(), (std::vector<GmHcHeard>{{GM_HERO_COMMANDER_UI_RETITLE, 106}}));
    // A hero without a record: nothing.
    GmHeroCommanderRemove(9);
    EXPECT_TRUE(TakeHeard().empty());
    // The freed slot goes to the next hero added.
    const GmHeroCommander* added = GmHeroCommanderGetOrAdd(40);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->slotIndex, 1u);
    EXPECT_EQ(added->rosterIndex, NO_ROSTER);
}

// AddPlayerHero numbers the hero by the party; a hero the party does not
// list keeps no number (logged).
TEST_F(GmHeroCommanderTest, AddPlayerHeroTakesTheNumberFromTheParty) {
    Party({{GM_HC_T_OTHER, 2}, {GM_HC_T_PLAYER, 4}, {GM_HC_T_PLAYER, 7}});
    const GmHeroCommander* seven = GmHeroCommanderAddPlayerHero(7);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->rosterIndex, 1u);
    EXPECT_EQ(seven->slotIndex, 0u);
    vhtest::LogCapture log;
    const GmHeroCommander* stranger = GmHeroCommanderAddPlayerHero(2);
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->rosterIndex, NO_ROSTER);
    EXPECT_EQ(stranger->slotIndex, 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Hero commanders: hero 2 is not among"), 1u);
}

// Server data out of range: an eighth hero of the player is left out with
// a log line; a hero whose data record is gone is not retitled (logged).
TEST_F(GmHeroCommanderTest, AnEighthHeroAndAMissingDataRecordAreLogged) {
    Party({{GM_HC_T_PLAYER, 1}, {GM_HC_T_PLAYER, 2}, {GM_HC_T_PLAYER, 3}, {GM_HC_T_PLAYER, 4},
           {GM_HC_T_PLAYER, 5}, {GM_HC_T_PLAYER, 6}, {GM_HC_T_PLAYER, 7}, {GM_HC_T_PLAYER, 8}});
    {
        vhtest::LogCapture log;
        GmHeroCommanderSync();
        EXPECT_EQ(log.Count(LOG_WARNING, L"Hero commanders: the party gives the player 8 heroes"), 1u);
    }
    EXPECT_EQ(Slots(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(GmHeroCommanderFind(8), nullptr);
    {
        vhtest::LogCapture log;
        EXPECT_EQ(GmHeroCommanderGetOrAdd(8), nullptr);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Hero commanders: all 7 slots are taken"), 1u);
    }
    // Hero 3's data goes with the character client's state; removing hero 1
    // renumbers it all the same, without a broadcast for it.
    HeroDeactivate(103);
    TakeHeard();
    vhtest::LogCapture log;
    GmHeroCommanderRemove(1);
    EXPECT_EQ(GmHeroCommanderFind(3)->rosterIndex, 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Hero commanders: hero 3 has no agent"), 1u);
    const auto heard = TakeHeard();
    ASSERT_EQ(heard.size(), 5u);
    for (const GmHcHeard& h : heard)
        EXPECT_NE(h.word, 103u);
}

}  // namespace
