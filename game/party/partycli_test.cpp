// Party client tests: parties built and adjusted by the server, the member
// index, the request gates, battles, the entry state, the party search and
// server values that break a rule, fed as unpacked messages to the party
// dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/party/partycli.h"
#include "game/party/partycli_int.h"
#include "testsupport/logcapture.h"

#ifdef VH_PARTY_PEER_WORDS
#include "partyproto_words.inc"
#endif

// Drives the client from both ends: fed messages change its context, requests make it send, and
// the replaced services record everything that leaves it in s_posted, s_sent and s_calls. The
// fixture gives each of its tests a new context, and tests usually build a party first and then
// empty the recordings, so the checks see just the step under test. State is read back through the
// public queries, or set directly in the context where a gate depends on its bits. The text, row
// and sort tests at the end of their groups use no fixture and check tables or a helper alone.
void IPartySortPairsForTest(std::vector<PartyAgentPair>* pairs);

namespace {

// The message id and the first two 32-bit words of its payload. Both words stay 0 when the message
// is posted without a payload.
struct Posted {
    uint32_t code;
    uint32_t w0;
    uint32_t w1;
};

std::vector<Posted> s_posted;
std::vector<std::vector<uint32_t>> s_sent;  // id and the 32-bit words after it
std::vector<std::string> s_calls;
bool s_tournExists = false;
uint32_t s_tournType = 0;

// The payload is copied out during the call, so checks made later do not depend on the poster's
// memory. For PARTY_MSG_SEARCH_CHANGE, w0 holds just the first four bytes of the entry address,
// and w1 the change bits.
void Broadcast(uint32_t code, void* param) {
    Posted p{code, 0, 0};
    if (param) {
        memcpy(&p.w0, param, 4);
        // {entry address, change bits}: the bits follow the address.
        const size_t second = code == PARTY_MSG_SEARCH_CHANGE ? sizeof(void*) : 4;
        memcpy(&p.w1, static_cast<const uint8_t*>(param) + second, 4);
    }
    s_posted.push_back(p);
}

void Send(unsigned bytes, const void* data) {
    // Rounds up to whole words, and a partly filled last word keeps zero bytes. An id with a
    // 20-unit text is 4 + 40 = 44 bytes, which gives 11 words.
    std::vector<uint32_t> words((bytes + 3) / 4);
    memcpy(words.data(), data, bytes);
    s_sent.push_back(words);
}

void RefreshAgent(uint32_t agent) {
    s_calls.push_back("agent " + std::to_string(agent));
}

void RefreshAll() {
    s_calls.push_back("all");
}

// The offset keeps player ids and agent ids apart: a refresh for player 11 must show up as "agent
// 1011", so passing the player id by mistake fails the test.
uint32_t PlayerAgent(uint32_t player) {
    return player + 1000;
}

bool TournExists(uint32_t) {
    return s_tournExists;
}

uint32_t TournType(uint32_t) {
    return s_tournType;
}

void TournUpdate() {
    s_calls.push_back("tourn");
}

// Every word has a value, its own number, so the current map always appears to have a mission row.
bool MapWord(uint32_t n, uint32_t* value) {
    *value = n;
    return true;
}

// The initializers are positional and must follow the member order of PartyCliServices.
// PlayerAgent and TournType have the same signature, as do RefreshAll and TournUpdate, so the
// compiler would not notice if they were swapped.
const PartyCliServices s_hooks = {Send, Broadcast, RefreshAgent, RefreshAll, PlayerAgent,
                                  TournExists, TournType, TournUpdate, MapWord};

// An unpacked server message: the id, then each field's slot.
class Msg {
public:
    explicit Msg(uint32_t id) { W(id); }
    Msg& W(uint32_t v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &v, 4);
        return *this;
    }
    // The field takes 2 * chars bytes whatever the text's length, because the reader finds the
    // next field by that fixed width. Unused units stay zero and the last one is never written, so
    // a longer text is cut to chars - 1 units. The loop runs by size, which lets control units
    // inside the text through.
    Msg& T(const std::wstring& text, unsigned chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * chars);
        for (size_t i = 0; i < text.size() && i + 1 < chars; ++i) {
            const uint16_t c = (uint16_t)text[i];
            memcpy(m_bytes.data() + at + 2 * i, &c, 2);
        }
        return *this;
    }
    // Const, so that messages kept in a table can be fed. Returns the dispatcher's result, which
    // is 1 for a dropped message too.
    int Feed() const { return IPartyDispatch(m_bytes.data(), nullptr); }

private:
    std::vector<uint8_t> m_bytes;
};

// Messages 434 and 436 share this field order: index, type, name, two values, event id. The 5 and
// 6 are filler.
Msg Battle(uint32_t id, uint32_t index, uint32_t type, uint32_t eventId = 0) {
    Msg m(id);
    m.W(index).W(type).T(L"battle", 32).W(5).W(6).W(eventId);
    return m;
}

class PartyCliTest : public testing::Test {
protected:
    // Also called from inside JoinBattleGate, once per case, so it has to work on a context that
    // is already in use. The hooks go in before the old context is destroyed and the new one
    // created.
    void SetUp() override {
        s_posted.clear();
        s_sent.clear();
        s_calls.clear();
        s_tournExists = false;
        s_tournType = 0;
        PartyCliSetTestHooks(&s_hooks);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        unsigned count;
        IPartyGetRecvRows(&count);
    }
    // Takes the hooks out after each test, so that a table local to one test body does not stay
    // installed.
    void TearDown() override { PartyCliSetTestHooks(nullptr); }
    // Empties the recordings but leaves the context and the tournament answers alone. A pointer
    // returned by Find is no longer valid afterwards.
    void Clear() {
        s_posted.clear();
        s_sent.clear();
        s_calls.clear();
    }
    // The own party 7: players 10 and 11, hero 50 of player 10, henchman 60.
    void BuildOwn(uint32_t flag = 1) {
        // The order is the protocol's: 465 opens a party for building, the member messages fill
        // it, 466 closes it, and 433 then names it as the own party. Naming a party that was never
        // received is dropped.
        Msg(465).W(7).Feed();
        Msg(458).W(7).W(10).W(1).Feed();
        Msg(458).W(7).W(11).W(3).Feed();
        Msg(449).W(7).W(10).W(50).W(4).W(9).Feed();
        Msg(446).W(7).W(60).T(L"Henchman", 20).W(2).W(3).Feed();
        Msg(466).W(7).Feed();
        Msg(433).W(7).W(flag).Feed();
    }
    // Keeps the order of posting, so comparing the whole list catches extra, missing and reordered
    // messages.
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const Posted& p : s_posted)
            codes.push_back(p.code);
        return codes;
    }
    // Returns the first match or null. The pointer goes into s_posted and holds until the next
    // post or Clear.
    const Posted* Find(uint32_t code) const {
        for (const Posted& p : s_posted)
            if (p.code == code)
                return &p;
        return nullptr;
    }
    PartyCliContext* Ctx() { return IPartyCliGetContext(); }
};

// The agent views' question: players by player id, henchmen and heroes by
// agent, nobody else.
TEST_F(PartyCliTest, TheOwnPartyHoldsItsCharacters) {
    EXPECT_FALSE(IPartyHasCharacter(0, 11, 0)) << "no party yet";
    BuildOwn();
    struct Case {
        uint32_t agent, player, flags;
        bool member;
    };
    // The class flags choose what is looked up. Agent 60 is a henchman, so it is not found under
    // 0x20, and agent 50 is a hero but is not found with flags 0, where the player id counts.
    for (const Case& c : {Case{0, 11, 0, true}, Case{0, 12, 0, false}, Case{60, 0, 0x10, true},
                          Case{61, 0, 0x10, false}, Case{50, 0, 0x20, true}, Case{60, 0, 0x20, false},
                          Case{50, 0, 0, false}}) {
        EXPECT_EQ(IPartyHasCharacter(c.agent, c.player, c.flags), c.member)
            << c.agent << " " << c.player << " " << c.flags;
    }
}

TEST_F(PartyCliTest, BuildOwnPartyAndLookUpMembers) {
    BuildOwn();
    // The messages aimed at the party being built post nothing.
    EXPECT_EQ((std::vector<uint32_t>{PARTY_MSG_OWN_SET, PARTY_MSG_CAN_FORM}), Codes());
    EXPECT_EQ(7u, Find(PARTY_MSG_OWN_SET)->w0);  // the id as received
    // Building the own party refreshes all characters twice and no single agent, since the members
    // arrive before the party is known as the own one.
    EXPECT_EQ((std::vector<std::string>{"all", "all"}), s_calls);
    EXPECT_EQ(7u, PartyCliGetPlayerPartyId());
    ASSERT_EQ(2u, PartyCliGetPlayerCount(0));
    EXPECT_EQ(11u, PartyCliGetPlayer(0, 1)->playerId);
    EXPECT_EQ(3u, PartyCliGetPlayer(0, 1)->flags);
    // Compares addresses: 0 and 7 must lead to the same record, not to equal copies.
    EXPECT_EQ(PartyCliGetPlayer(0, 0), PartyCliGetPlayer(7, 0));
    const PartyMember* hero = PartyCliGetMemberByAgent(0, 50);
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(1u, hero->position);  // right after its owner
    EXPECT_EQ(PARTY_MEMBER_AGENT, hero->kind);
    const PartyMember* player = PartyCliGetMemberByPlayer(0, 11);
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(2u, player->position);
    // Each player is followed by its heroes, and henchmen come after all players: 10 at 0, hero 50
    // at 1, 11 at 2, henchman 60 at 3.
    EXPECT_EQ(3u, PartyCliGetMemberByAgent(0, 60)->position);
    // Agent ids and player ids are looked up separately, so player id 11 must not be found as an
    // agent.
    EXPECT_EQ(nullptr, PartyCliGetMemberByAgent(0, 11));
    EXPECT_EQ(nullptr, PartyCliGetMemberByPlayer(8, 11));
    uint32_t owner = 0;
    EXPECT_TRUE(PartyCliFindHero(0, 50, &owner));
    EXPECT_EQ(10u, owner);
    // The players' flags are 3 and 1, so bit 1 makes the difference. The query also answers true
    // for a player it cannot find, which is why the false for player 10 matters as well.
    EXPECT_TRUE(PartyCliIsPlayerMarked(0, 11));
    EXPECT_FALSE(PartyCliIsPlayerMarked(0, 10));

    // Later additions to the own party carry 0 in place of its id.
    Clear();
    Msg(446).W(7).W(61).T(L"Other", 20).W(0).W(0).Feed();
    Msg(449).W(7).W(11).W(51).W(0).W(0).Feed();
    Msg(458).W(7).W(12).W(0).Feed();
    ASSERT_EQ((std::vector<uint32_t>{PARTY_MSG_HENCHMAN_ADD, PARTY_MSG_HERO_ADD,
                                     PARTY_MSG_PLAYER_ADD}),
              Codes());
    for (const Posted& p : s_posted)
        EXPECT_EQ(0u, p.w0) << std::hex << p.code;
    // A new henchman or hero refreshes its own agent, while a new player refreshes none.
    EXPECT_EQ((std::vector<std::string>{"agent 61", "agent 51"}), s_calls);
    // The list now begins 10, 50, 11, 51, 12, which puts player 12 at index 4 and moves the
    // henchmen behind it.
    EXPECT_EQ(4u, PartyCliGetMemberByPlayer(0, 12)->position);  // after 11 and its hero

    // 463 removes a player and refreshes its agent.
    Clear();
    Msg(463).W(7).W(11).Feed();
    EXPECT_FALSE(PartyCliFindPlayer(0, 11));
    EXPECT_EQ(nullptr, PartyCliGetMemberByPlayer(0, 11));
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_EQ(PARTY_MSG_PLAYER_REMOVE, s_posted[0].code);
    EXPECT_EQ(0u, s_posted[0].w0);
    EXPECT_EQ(11u, s_posted[0].w1);
    EXPECT_EQ((std::vector<std::string>{"agent 1011"}), s_calls);
}

TEST_F(PartyCliTest, RequestsSendTheirFields) {
    // Needed for PartyCliLeave, which sends nothing for a party of one.
    BuildOwn();
    Clear();
    PartyCliInviteName(L"Some Name");
    PartyCliLeave();
    PartyCliInvitePlayer(33);
    PartyCliTravelToMap(200, 1, 3000, 2, 1);
    PartyCliTravelBack(1);
    ASSERT_EQ(5u, s_sent.size());
    EXPECT_EQ(159u, s_sent[0][0]);
    std::wstring name;
    // The name begins right after the id word and is packed as 16-bit units, two to each recorded
    // word.
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(&s_sent[0][1]);
    for (unsigned i = 0; i < 20 && chars[i]; ++i)
        name.push_back((wchar_t)chars[i]);
    EXPECT_EQ(L"Some Name", name);
    EXPECT_EQ((std::vector<uint32_t>{160}), s_sent[1]);
    EXPECT_EQ((std::vector<uint32_t>{157, 33}), s_sent[2]);
    EXPECT_EQ((std::vector<uint32_t>{175, 200, 1, 3000, 2, 1}), s_sent[3]);
    EXPECT_EQ((std::vector<uint32_t>{176, 1}), s_sent[4]);
}

TEST_F(PartyCliTest, LeaveNeedsTwoMembers) {
    Msg(465).W(3).Feed();
    Msg(458).W(3).W(10).W(0).Feed();
    Msg(466).W(3).Feed();
    Msg(433).W(3).W(1).Feed();
    Clear();
    PartyCliLeave();
    EXPECT_TRUE(s_sent.empty());
    // A henchman counts as a member, so player 10 and henchman 60 make the two that leaving needs.
    Msg(446).W(3).W(60).T(L"H", 20).W(0).W(0).Feed();
    PartyCliLeave();
    EXPECT_EQ(1u, s_sent.size());
}

// The gate of the join request: code 2, 42, 55 or 80 by the state.
TEST_F(PartyCliTest, JoinBattleGate) {
    struct Case {
        const char* name;
        uint32_t state;
        uint32_t entryState;
        uint32_t index;
        uint32_t code;
    };
    // The two bits a join needs. The cases either add a pending bit, take one of these away, or
    // change the entry state or index, so each refusal has a single cause.
    const uint32_t ready = PARTY_STATE_SEARCH | PARTY_STATE_CAN_FORM;
    const Case cases[] = {
        {"busy", ready | PARTY_STATE_START_PENDING, 0, 1, PARTY_RESULT_BUSY},
        {"busy join", ready | PARTY_STATE_JOIN_PENDING, 0, 1, PARTY_RESULT_BUSY},
        {"no search", PARTY_STATE_CAN_FORM, 0, 1, PARTY_RESULT_NOT_NOW},
        {"entering", ready, 1, 1, PARTY_RESULT_NOT_NOW},
        {"cannot form", PARTY_STATE_SEARCH, 0, 1, PARTY_RESULT_NOT_FOR_PLAYER},
        {"index 0", ready, 0, 0, PARTY_RESULT_NOT_NOW},
        {"empty slot", ready, 0, 2, PARTY_RESULT_NOT_NOW},
        {"allowed", ready, 0, 1, PARTY_RESULT_ALLOWED},
    };
    for (const Case& c : cases) {
        SetUp();
        BuildOwn();
        // Slot 0 is filled on purpose: index 0 must be refused although a battle is there, unlike
        // index 2, which has none.
        Battle(436, 0, 1).Feed();
        Battle(436, 1, 1).Feed();
        // Overwrites the bits that building the party set, so the case alone decides the outcome.
        Ctx()->state = c.state;
        Ctx()->entryState = c.entryState;
        Clear();
        PartyCliJoinBattle(c.index, L"hello");
        if (c.code == PARTY_RESULT_ALLOWED) {
            ASSERT_EQ(1u, s_sent.size()) << c.name;
            EXPECT_EQ(162u, s_sent[0][0]);
            EXPECT_EQ(c.index, s_sent[0][1]);
            // An allowed join posts nothing yet. The pending bit marks the wait, and while it is
            // set another join is refused as busy.
            EXPECT_TRUE(Ctx()->state & PARTY_STATE_JOIN_PENDING) << c.name;
            EXPECT_TRUE(s_posted.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(s_sent.empty()) << c.name;
        ASSERT_EQ(1u, s_posted.size()) << c.name;
        EXPECT_EQ(PARTY_MSG_JOIN_RESULT, s_posted[0].code) << c.name;
        EXPECT_EQ(c.code, s_posted[0].w0) << c.name;
        EXPECT_EQ(8u, s_posted[0].w1) << c.name;
        // A refused join clears the pending bit, also while busy.
        EXPECT_FALSE(Ctx()->state & PARTY_STATE_JOIN_PENDING) << c.name;
    }
}

TEST_F(PartyCliTest, BattleSlots) {
    Battle(434, 3, 1).Feed();
    EXPECT_EQ((std::vector<uint32_t>{PARTY_MSG_BATTLES}), Codes());
    Clear();
    Battle(434, 4, 6).Feed();  // type 6 is stored without a post
    EXPECT_TRUE(s_posted.empty());
    ASSERT_NE(nullptr, PartyCliGetBattle(4));
    {
        vhtest::LogCapture log;
        // Index 20 is the first past the slots 0-19, and 255 is far beyond them. Both must be
        // dropped with a log line and without a post.
        Battle(434, 20, 1).Feed();
        Battle(434, 255, 1).Feed();
        EXPECT_EQ(2u, log.Count(LOG_WARNING, L"Party: server message 434 dropped"));
    }
    EXPECT_TRUE(s_posted.empty());
    // Message 436 stores at its index and grows the list to reach it, so index 19 makes 20 slots.
    // It posts nothing.
    Battle(436, 19, 1).Feed();
    ASSERT_EQ(20u, Ctx()->battles.size());
    Battle(434, 5, 1).Feed();  // 20 slots: nothing changes
    EXPECT_EQ(nullptr, PartyCliGetBattle(5));
    EXPECT_TRUE(s_posted.empty());
    // Offered now: a type 6 battle needs a tournament record of type 0.
    uint32_t cursor = 0;
    // The cursor carries the position from call to call. Slot 4 is skipped because the hook
    // reports no tournament record for its type 6 battle, and the empty slots between are passed
    // over.
    EXPECT_EQ(3u, PartyCliNextBattle(&cursor)->index);
    EXPECT_EQ(19u, PartyCliNextBattle(&cursor)->index);
    EXPECT_EQ(nullptr, PartyCliNextBattle(&cursor));
}

TEST_F(PartyCliTest, EntryStateChangesBetweenNonZeroPostNothing) {
    // The first word is the new entry state and the second says whether the text is a notice.
    // Leaving 0 takes the membership lock before the entry is posted.
    Msg(472).W(1).W(1).T(L"entering", 122).Feed();
    EXPECT_EQ((std::vector<uint32_t>{PARTY_MSG_LOCK, PARTY_MSG_ENTRY, PARTY_MSG_NOTICE}), Codes());
    Clear();
    Ctx()->state |= PARTY_STATE_MISSION_PENDING | PARTY_STATE_JOIN_PENDING;
    // From 1 to 2 the lock is already held, so nothing is posted, yet the pending bits and the
    // notice bit must still be cleared.
    Msg(472).W(2).W(0).T(L"", 122).Feed();
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(2u, PartyCliGetEntryState());
    EXPECT_EQ(0u, Ctx()->state & (PARTY_STATE_PENDING | PARTY_STATE_NOTICE));
    // Going back to 0 posts in the opposite order, the entry first and then the lock's release.
    Msg(472).W(0).W(0).T(L"", 122).Feed();
    EXPECT_EQ((std::vector<uint32_t>{PARTY_MSG_ENTRY, PARTY_MSG_LOCK}), Codes());
    EXPECT_FALSE(PartyCliIsLocked());
}

TEST_F(PartyCliTest, RebuildKeepsMinionsAndValue) {
    BuildOwn();
    PartyCliAddMinion(7, 90);
    Msg(473).W(7).W(5).Feed();
    // A second 465 for a known id starts the same record over: players, heroes and henchmen go,
    // while minions and the value stay. The party remains the own one without another 433.
    Msg(465).W(7).Feed();
    Msg(458).W(7).W(20).W(0).Feed();
    Msg(466).W(7).Feed();
    EXPECT_EQ(1u, PartyCliGetPlayerCount(0));
    EXPECT_EQ(0u, PartyCliGetHeroCount(0));
    EXPECT_EQ(0u, PartyCliGetHenchmanCount(0));
    EXPECT_EQ(1u, PartyCliGetMinionCount(0));
    EXPECT_EQ(5u, PartyCliGetPartyValue(0));
    // Minions are in the member list too: player 20 is at 0 and minion 90 follows at 1.
    EXPECT_EQ(1u, PartyCliGetMemberByAgent(0, 90)->position);
}

TEST_F(PartyCliTest, InviteForAPartyNoLongerListedIsRefused) {
    BuildOwn();
    Msg(465).W(9).Feed();
    Msg(466).W(9).Feed();
    // 452 puts party 9 on a list and 454 takes it off again. The record still exists, so the
    // refusal below comes from the listing and not from an unknown id.
    Msg(452).W(9).Feed();
    Msg(454).W(9).Feed();
    Clear();
    PartyCliInviteAccept(9);
    PartyCliInviteDecline(9);
    EXPECT_TRUE(s_sent.empty());
    ASSERT_EQ(2u, s_posted.size());
    EXPECT_EQ(PARTY_MSG_RESULT, s_posted[0].code);
    EXPECT_EQ(PARTY_RESULT_NOT_NOW, s_posted[0].w0);
    Msg(452).W(9).Feed();
    PartyCliInviteAccept(9);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{154, 9}}), s_sent);
}

// Server values that break a rule are dropped with one log line.
TEST_F(PartyCliTest, BrokenServerValuesAreDropped) {
    // The cases rely on the state set up below them, and their order does not matter as long as
    // each one is dropped without changing anything.
    const std::vector<Msg> cases = {
        Msg(433).W(40).W(1),                 // own party never received
        Msg(451).W(40), Msg(452).W(40), Msg(453).W(7), Msg(454).W(7), Msg(455).W(40),
        Msg(456).W(40),                      // missing or unlisted parties
        Msg(458).W(40).W(1).W(0),
        Msg(459).W(7).W(99), Msg(460).W(40).W(10), Msg(461).W(7).W(99),
        Msg(464).W(7).W(99).W(1),
        Msg(465).W(8).W(0),                  // second 465 below: one at a time
        Msg(466).W(9),                       // not the party being built
        Msg(478).W(500), Msg(479).W(500).W(1).W(1), Msg(480).W(500).W(1).W(1),
        Msg(478).W(2),                       // an empty slot
    };
    BuildOwn();
    // Entry 3 makes the search list long enough for id 2 to be within range but empty, a different
    // rule from id 500, which is past the end.
    Msg(476).W(3).W(0).W(0).W(0).W(0).W(0).W(0).T(L"", 32).T(L"", 20).W(0).W(0).W(0).W(0).Feed();
    // Leaves party 12 open for building. That is what makes the 465 for party 8 a second build at
    // once and the 466 for party 9 a mismatch.
    Msg(465).W(12).Feed();
    Clear();
    for (size_t i = 0; i < cases.size(); ++i) {
        vhtest::LogCapture log;
        // A dropped message still counts as handled.
        EXPECT_EQ(1, cases[i].Feed());
        EXPECT_EQ(1u, log.Count(LOG_WARNING, L"Party: server message")) << "case " << i;
    }
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(7u, PartyCliGetPlayerPartyId());
}

TEST_F(PartyCliTest, NoticeCodesWithoutTextShowTheGenericResult) {
    // 5 is within 0-7 but has no text, 8 is the first code past the range, and 255 is far outside
    // it. The post carries the code as received, not a replacement.
    for (uint32_t code : {5u, 8u, 255u}) {
        Clear();
        Msg(484).W(code).Feed();
        ASSERT_EQ(1u, s_posted.size());
        EXPECT_EQ(code, s_posted[0].w0);
    }
}

// The result and notice texts have ids of their own: none is a region name
// (the mission client's region table) or a team notice (texts 2628-2651);
// codes without a text of their own take the generic result 2599.
TEST(PartyTextTest, ResultAndNoticeIdsCollideWithNoOtherText) {
    std::vector<uint32_t> others = {44179, 58781, 58782};
    for (uint32_t id = 2563; id <= 2572; ++id)
        others.push_back(id);
    for (uint32_t id = 57795; id <= 57806; ++id)
        others.push_back(id);
    for (uint32_t id = 2628; id <= 2651; ++id)
        others.push_back(id);
    std::vector<uint32_t> seen;
    const auto check = [&](uint32_t id, const char* table, uint32_t code) {
        EXPECT_EQ(std::count(others.begin(), others.end(), id), 0) << table << " " << code << ": " << id;
        // The two generic ids may serve many codes, so they are left out of the duplicate check,
        // though they must still not collide with the other tables.
        if (id != 100298 && id != 2599) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << table << " " << code << ": " << id;
            seen.push_back(id);
        }
    };
    // Includes 80, the client's own "allowed" code, so 81 codes are checked. The notice loop below
    // stops before its limit.
    for (uint32_t code = 0; code <= PARTY_RESULT_CODES; ++code)
        check(IPartyResultTextId(code), "result", code);
    for (uint32_t code = 0; code < PARTY_NOTICE_CODES; ++code)
        check(IPartyNoticeTextId(code), "notice", code);
    EXPECT_EQ(IPartyResultTextId(42), 2599u);
    EXPECT_EQ(IPartyResultTextId(9), 100298u);
    EXPECT_EQ(IPartyNoticeTextId(5), 100298u);
    // Codes just past each table get the generic id as well, so the lookup has to check its range.
    EXPECT_EQ(IPartyResultTextId(81), 100298u);
    EXPECT_EQ(IPartyNoticeTextId(8), 100298u);
    // The coded texts carry those ids.
    EXPECT_EQ(std::wstring(PartyCliGetResultText(3)), std::wstring(TextEncodeId(IPartyResultTextId(3))));
    // The id lookup answers 100298 for code 9, but the text is built from 2599, the id of code 42.
    // The replacement is made when the text is made, not in the id lookup.
    EXPECT_EQ(std::wstring(PartyCliGetResultText(9)), std::wstring(TextEncodeId(2599)));
    EXPECT_EQ(std::wstring(PartyCliGetNoticeText(2)), std::wstring(TextEncodeId(IPartyNoticeTextId(2))));
}

// Message 482 ends a join request whatever its text: coded text is posted
// as it came, other text as the literal parameter of text 8 (units below 10
// shown as U+FFFD).
TEST_F(PartyCliTest, AJoinAnswersTextThatIsNotCodedTextIsShownAsPlainText) {
    // Static because the hook is a plain function pointer, and a lambda that captured a local
    // could not convert to one.
    static std::wstring s_text;
    PartyCliServices hooks = s_hooks;
    hooks.broadcast = [](uint32_t code, void* param) {
        if (code == PARTY_MSG_JOIN_RESULT) {
            // Mirrors the payload of the join result: two words, then the text's address. The
            // layout must match what the client posts.
            struct Join {
                uint32_t code, second;
                const CodedString* text;
            };
            const Join* join = static_cast<const Join*>(param);
            EXPECT_EQ(join->code, 80u);
            EXPECT_EQ(join->second, 8u);
            s_text = join->text;
        }
    };
    PartyCliSetTestHooks(&hooks);
    const std::wstring coded = TextEncodeId(23);
    // The unit 1 is appended on its own because an escape written directly before the B would take
    // the B in as a hex digit. It is below 10, so it must come out as U+FFFD.
    const struct {
        std::wstring sent, shown;
    } cases[] = {
        {coded, coded},
        {L"Hello", TextEncode(8, {{TEXT_PARAM_STR1, L"Hello"}})},
        {std::wstring(L"A") + wchar_t(1) + L"B",
         TextEncode(8, {{TEXT_PARAM_STR1, (std::wstring(L"A") + wchar_t(0xFFFD) + L"B").c_str()}})},
        {L"", TextEncode(8, {{TEXT_PARAM_STR1, L""}})},
    };
    for (const auto& c : cases) {
        // A marker that no case expects, so a message that posts nothing fails instead of passing
        // on the previous case's text.
        s_text = L"none";
        Msg(482).T(c.sent, PARTY_NOTICE_CHARS).Feed();
        EXPECT_EQ(s_text, c.shown) << c.sent.size();
    }
}

TEST_F(PartyCliTest, Search) {
    auto entry = [](uint32_t id, uint32_t category, uint32_t v7) {
        // The message's field order is not that of PartySearchEntry: category comes after value5,
        // where the struct has it right after the id.
        Msg(476).W(id).W(2).W(3).W(4).W(5).W(category).W(v7).T(L"looking", 32).T(L"Name", 20)
            .W(10).W(11).W(12).W(13).Feed();
    };
    entry(1, 1, 1);
    entry(2, 1, 1);
    entry(3, 1, 1);
    EXPECT_EQ(3u, s_posted.size());
    EXPECT_EQ(5u, PartyCliSearchGetParty(2)->value5);
    // Makes entry 1 the player's own. Messages 474 and 475 name two entries, and those between 2
    // and 3 do not concern the player and are ignored.
    Msg(477).W(1).Feed();
    Clear();
    Msg(474).W(2).W(3).Feed();
    Msg(475).W(2).W(3).Feed();
    EXPECT_TRUE(s_posted.empty());
    EXPECT_FALSE(PartyCliSearchIsIncoming(2));
    // The first id asks the second: 1 to 2 is the player's own request and so outgoing, 3 to 1 is
    // incoming.
    Msg(474).W(1).W(2).Feed();
    Msg(474).W(3).W(1).Feed();
    EXPECT_TRUE(PartyCliSearchIsOutgoing(2));
    EXPECT_TRUE(PartyCliSearchIsIncoming(3));
    EXPECT_EQ((std::vector<uint32_t>{PARTY_MSG_SEARCH_OUTGOING, PARTY_MSG_SEARCH_INCOMING}), Codes());
    Clear();
    // Same category and value as stored, so there is no change to post.
    Msg(480).W(2).W(1).W(1).Feed();
    EXPECT_TRUE(s_posted.empty());
    Msg(480).W(2).W(4).W(1).Feed();
    ASSERT_EQ(1u, s_posted.size());
    // w1 holds the change bits here. That the new category is also 4 is a coincidence.
    EXPECT_EQ(4u, s_posted[0].w1);  // the category changed
    // Receiving the own id again, even the same one, clears the requests in both directions.
    Msg(477).W(1).Feed();
    EXPECT_FALSE(PartyCliSearchIsOutgoing(2));
    EXPECT_FALSE(PartyCliSearchIsIncoming(3));
    PartyCliReset();
    // The own search id survives a reset, while the entries do not.
    EXPECT_EQ(1u, PartyCliSearchGetOwnId());
    uint32_t cursor = 0;
    EXPECT_EQ(nullptr, PartyCliSearchNext(&cursor));
    EXPECT_EQ(nullptr, PartyCliSearchGetParty(2));
}

TEST_F(PartyCliTest, CalledTargets) {
    BuildOwn();
    Clear();
    PartyCliSetCall(10, 500);
    PartyCliSetCall(11, 501);
    // Caller 0 is the newest one.
    EXPECT_EQ(11u, PartyCliGetCaller(0)->playerId);
    // Target 0 withdraws a call. The post then names the caller who is now newest, player 10 with
    // target 500, rather than the one who withdrew.
    PartyCliSetCall(11, 0);
    ASSERT_EQ(3u, s_posted.size());
    EXPECT_EQ(10u, s_posted[2].w0);  // the newest remaining caller
    EXPECT_EQ(500u, s_posted[2].w1);
    // Removing a player from the party also removes its call, which leaves no caller.
    Msg(463).W(7).W(10).Feed();
    EXPECT_EQ(nullptr, PartyCliGetCaller(0));
}

struct PeerRow {
    uint32_t id;
    unsigned count;
    uint32_t words[24];
};

#ifdef VH_PARTY_PEER_WORDS
const PeerRow s_peerClient[] = {PARTY_PEER_CLIENT_ROWS};
const PeerRow s_peerServer[] = {PARTY_PEER_SERVER_ROWS};
#endif

// The rows' words as the test server reads them (tools/peers/partyproto.py,
// written from the protocol's notation apart from these rows).
TEST(PartyRowsTest, EveryRowsWordsAreTheServersReading) {
#ifndef VH_PARTY_PEER_WORDS
    GTEST_SKIP() << "needs Python for the test server's words";
#else
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendRow* send = IPartyGetSendRows(&sendCount);
    const MsgRecvRow* recv = IPartyGetRecvRows(&recvCount);
    // The rows are compared by index, so both tables need the same length and order. Stopping here
    // keeps the loops from reading past the shorter one.
    ASSERT_EQ(sendCount, sizeof(s_peerClient) / sizeof(s_peerClient[0]));
    ASSERT_EQ(recvCount, sizeof(s_peerServer) / sizeof(s_peerServer[0]));
    for (unsigned k = 0; k < sendCount; ++k) {
        const PeerRow& peer = s_peerClient[k];
        // Copies into vectors so that a differing word count fails as well as a differing word.
        EXPECT_EQ(std::vector<uint32_t>(send[k].cmds, send[k].cmds + send[k].count),
                  std::vector<uint32_t>(peer.words, peer.words + peer.count))
            << peer.id;
    }
    for (unsigned k = 0; k < recvCount; ++k) {
        const PeerRow& peer = s_peerServer[k];
        EXPECT_EQ(std::vector<uint32_t>(recv[k].cmds, recv[k].cmds + recv[k].count),
                  std::vector<uint32_t>(peer.words, peer.words + peer.count))
            << peer.id;
    }
#endif
}

TEST(PartySortTest, MatchesStdSort) {
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (unsigned n : {0u, 1u, 2u, 3u, 8u, 64u, 1000u}) {
        for (unsigned round = 0; round < 20; ++round) {
            std::vector<PartyAgentPair> pairs(n);
            // Odd rounds draw keys from 0-15, so 1000 pairs hold many duplicates, while even
            // rounds use the full 32-bit range.
            for (unsigned i = 0; i < n; ++i)
                pairs[i] = {round % 2 ? (uint32_t)rng() % 16 : (uint32_t)rng(), i};
            std::vector<uint32_t> expected;
            for (const PartyAgentPair& p : pairs)
                expected.push_back(p.key);
            std::sort(expected.begin(), expected.end());
            IPartySortPairsForTest(&pairs);
            // Only keys are compared, so the sort may leave pairs with equal keys in either order.
            std::vector<uint32_t> got;
            for (const PartyAgentPair& p : pairs)
                got.push_back(p.key);
            EXPECT_EQ(expected, got) << n;
        }
    }
}

}  // namespace
