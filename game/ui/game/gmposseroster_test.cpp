// The posse roster on the root frame with the real party, mission and
// character clients, the party fed as the server's unpacked messages and
// the dolls recorded: which dolls it shows, the shared selection, what the
// parent is told, the colours, and the layout.
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/mission/missioncli_int.h"
#include "game/party/partycli_int.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmposseroster.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"

namespace {

constexpr uint32_t GM_PR_T_PLAYER = 10;
constexpr uint32_t GM_PR_T_OTHER = 11;
constexpr uint32_t GM_PR_T_AGENT = 500;
constexpr uint32_t GM_PR_T_PARTY = 7;
constexpr uint32_t FIRST = GM_POSSE_ROSTER_CHILD_DOLL_FIRST;

// What the dolls were sent, by child code: {message, words...}.
std::map<uint32_t, std::vector<std::vector<uint32_t>>> s_gmPrDollMsgs;

int GmPrDollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= DOLL_MSG_EX && hdr->msgId <= GM_AGENT_DOLL_MSG_CAMERA) {
        std::vector<uint32_t> row = {hdr->msgId};
        const auto* words = static_cast<const uint32_t*>(param);
        switch (hdr->msgId) {
        case GM_AGENT_DOLL_MSG_BACKGROUND:
        case GM_AGENT_DOLL_MSG_CAMERA:
            row.insert(row.end(), words, words + 2);
            break;
        case GM_AGENT_DOLL_MSG_MOUSE:
            row.insert(row.end(), words, words + 3);
            break;
        default:
            row.push_back((uint32_t)(uintptr_t)param);
        }
        s_gmPrDollMsgs[FrameGetCode(hdr->frameId)].push_back(row);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

struct GmPrNotice {
    uint32_t roster;
    uint32_t agent;
};
std::vector<GmPrNotice> s_gmPrNotices;

int GmPrHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId == GM_POSSE_ROSTER_NOTIFY_SELECTED) {
            s_gmPrNotices.push_back({notify.childCode, (uint32_t)(uintptr_t)notify.param});
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// An unpacked party message: the id, then a word per field.
class GmPrMsg {
public:
    explicit GmPrMsg(uint32_t id) { W(id); }
    GmPrMsg& W(uint32_t v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &v, 4);
        return *this;
    }
    void Feed() const { IPartyDispatch(m_bytes.data(), nullptr); }

private:
    std::vector<uint8_t> m_bytes;
};

class GmPosseRosterTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // The party client's broadcasts reach the frames as in the game;
        // the agent views are not asked.
        static PartyCliServices services;
        services = *IPartyCliDefaultServices();
        services.refreshAgent = [](uint32_t) {};
        services.refreshAll = [] {};
        PartyCliSetTestHooks(&services);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        unsigned rows = 0;
        IPartyGetRecvRows(&rows);
        IMissionCliGetContext()->playerId = GM_PR_T_PLAYER;
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, GM_PR_T_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = GM_PR_T_AGENT;
        ICharCliGetContext()->playerId = GM_PR_T_PLAYER;
        ASSERT_EQ(CharCliAgentGetControlled(), GM_PR_T_AGENT);
        GmPosseRosterSetDollProcForTest(GmPrDollProc);
        s_gmPrDollMsgs.clear();
        s_gmPrNotices.clear();
        m_host = FrameCreate(m_root, 0, 91, GmPrHostProc, nullptr, L"Host");
    }
    void TearDown() override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        GmPosseRosterSetDollProcForTest(nullptr);
        PartyCliSetTestHooks(nullptr);
        CharCliContextReset();
        IMissionCliGetContext()->playerId = 0;
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        UiRootFrameTest::TearDown();
    }

    // The own party with heroes {owner, agent}.
    struct Hero {
        uint32_t owner, agent;
    };
    static void Party(std::initializer_list<Hero> heroes) {
        GmPrMsg(465).W(GM_PR_T_PARTY).Feed();
        GmPrMsg(458).W(GM_PR_T_PARTY).W(GM_PR_T_PLAYER).W(1).Feed();
        GmPrMsg(458).W(GM_PR_T_PARTY).W(GM_PR_T_OTHER).W(3).Feed();
        for (const Hero& h : heroes)
            GmPrMsg(449).W(GM_PR_T_PARTY).W(h.owner).W(h.agent).W(h.agent % 37 + 1).W(0).Feed();
        GmPrMsg(466).W(GM_PR_T_PARTY).Feed();
        GmPrMsg(433).W(GM_PR_T_PARTY).W(1).Feed();
    }
    static void HeroJoins(uint32_t owner, uint32_t agent) {
        GmPrMsg(449).W(GM_PR_T_PARTY).W(owner).W(agent).W(agent % 37 + 1).W(0).Feed();
    }
    static void HeroLeaves(uint32_t owner, uint32_t agent) {
        GmPrMsg(450).W(GM_PR_T_PARTY).W(owner).W(agent).Feed();
    }

    uint32_t Open(uint32_t code) {
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { frame = FrameCreate(m_host, 0, code, GmPosseRosterButtonProc, nullptr, L"Roster"); });
        EXPECT_FALSE(failure) << failure->expression;
        return frame;
    }
    static uint32_t Selected(uint32_t roster) {
        uint32_t agent = 0;
        FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_GET_SELECTED, nullptr, &agent);
        return agent;
    }
    // The child codes in child order.
    static std::vector<uint32_t> Codes(uint32_t roster) {
        std::vector<uint32_t> codes;
        for (uint32_t c = FrameGetRelative(roster, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(roster, FRAME_REL_NEXT_CHILD, c))
            codes.push_back(FrameGetCode(c));
        return codes;
    }
    static void Press(uint32_t roster, uint32_t agent, uint32_t button = 0) {
        GmDollMouse mouse = {button, 0, 0};
        FrameNotifyParent(FrameGetChild(roster, FIRST + agent), GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN, &mouse, nullptr);
    }
    // The last colour a doll was given: {colour, flag}.
    static std::vector<uint32_t> LastColor(uint32_t code) {
        for (auto it = s_gmPrDollMsgs[code].rbegin(); it != s_gmPrDollMsgs[code].rend(); ++it)
            if ((*it)[0] == GM_AGENT_DOLL_MSG_BACKGROUND)
                return {(*it)[1], (*it)[2]};
        return {};
    }
    static uint32_t LastMark(uint32_t code) {
        for (auto it = s_gmPrDollMsgs[code].rbegin(); it != s_gmPrDollMsgs[code].rend(); ++it)
            if ((*it)[0] == GM_AGENT_DOLL_MSG_MARK_B)
                return (*it)[1];
        return 0xFFFF;
    }

    uint32_t m_host = 0;
};

using Codes_t = std::vector<uint32_t>;
using Color_t = std::vector<uint32_t>;

// With no heroes: the own character selected and seven black placeholders;
// what each doll is sent when it is made.
TEST_F(GmPosseRosterTest, NoHeroesShowsTheOwnCharacterAndSevenPlaceholders) {
    Party({});
    const uint32_t roster = Open(1);
    ASSERT_TRUE(roster);
    EXPECT_EQ(Codes(roster), (Codes_t{FIRST + GM_PR_T_AGENT, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Selected(roster), GM_PR_T_AGENT);
    EXPECT_EQ(s_gmPrDollMsgs[FIRST + GM_PR_T_AGENT],
              (std::vector<std::vector<uint32_t>>{{GM_AGENT_DOLL_MSG_AGENT, GM_PR_T_AGENT},
                                                 {GM_AGENT_DOLL_MSG_MOUSE, 0, 0, 14},
                                                 {GM_AGENT_DOLL_MSG_CAMERA, 3, 1},
                                                 {GM_AGENT_DOLL_MSG_BACKGROUND, 0xFF100060, 1},
                                                 {GM_AGENT_DOLL_MSG_BACKGROUND, 0xFFF0D050, 0},
                                                 {GM_AGENT_DOLL_MSG_MARK_B, 1}}));
    EXPECT_EQ(s_gmPrDollMsgs[3], (std::vector<std::vector<uint32_t>>{{GM_AGENT_DOLL_MSG_MOUSE, 0, 0, 14},
                                                                    {GM_AGENT_DOLL_MSG_BACKGROUND, 0xFF000000, 1}}));
    EXPECT_EQ(FrameGetChild(roster, 7), 0u);
    EXPECT_TRUE(s_gmPrNotices.empty());
}

// The own heroes follow the own character (another player's never); a hero
// joining takes a placeholder's place, one leaving gives it back.
TEST_F(GmPosseRosterTest, TheOwnHeroesFollowThePartyAndThePlaceholdersFill) {
    Party({{GM_PR_T_PLAYER, 601}, {GM_PR_T_OTHER, 602}, {GM_PR_T_PLAYER, 603}});
    const uint32_t roster = Open(1);
    ASSERT_TRUE(roster);
    EXPECT_EQ(Codes(roster), (Codes_t{FIRST + GM_PR_T_AGENT, FIRST + 601, FIRST + 603, 0, 1, 2, 3, 4}));
    HeroJoins(GM_PR_T_PLAYER, 604);
    HeroJoins(GM_PR_T_OTHER, 605);
    EXPECT_EQ(Codes(roster),
              (Codes_t{FIRST + GM_PR_T_AGENT, FIRST + 601, FIRST + 603, FIRST + 604, 0, 1, 2, 3}));
    HeroLeaves(GM_PR_T_PLAYER, 601);
    EXPECT_EQ(Codes(roster), (Codes_t{FIRST + GM_PR_T_AGENT, FIRST + 603, FIRST + 604, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(s_gmPrNotices.empty());  // the selection stayed
}

// Two rosters share one selection; moving it away notifies each parent;
// when the selected hero leaves the selection goes to the own character.
TEST_F(GmPosseRosterTest, RostersShareTheSelection) {
    Party({{GM_PR_T_PLAYER, 601}, {GM_PR_T_PLAYER, 603}});
    const uint32_t a = Open(1);
    ASSERT_TRUE(a);
    Press(a, 603);
    EXPECT_EQ(Selected(a), 603u);
    ASSERT_EQ(s_gmPrNotices.size(), 1u);
    EXPECT_EQ(s_gmPrNotices[0].roster, 1u);
    EXPECT_EQ(s_gmPrNotices[0].agent, 603u);
    EXPECT_EQ(LastColor(FIRST + 603), (Color_t{0xFFF0D050, 0}));
    EXPECT_EQ(LastColor(FIRST + GM_PR_T_AGENT), (Color_t{0xFF100060, 0}));
    EXPECT_EQ(LastMark(FIRST + GM_PR_T_AGENT), 0u);
    EXPECT_EQ(LastMark(FIRST + 603), 1u);

    // A second roster opens with the hero selected.
    s_gmPrNotices.clear();
    const uint32_t b = Open(2);
    ASSERT_TRUE(b);
    EXPECT_EQ(Selected(b), 603u);
    // A right-button press selects nothing; a left press in b moves both.
    Press(b, 601, 1);
    EXPECT_EQ(Selected(b), 603u);
    Press(b, 601);
    EXPECT_EQ(Selected(a), 601u);
    EXPECT_EQ(Selected(b), 601u);
    ASSERT_EQ(s_gmPrNotices.size(), 2u);
    // Selection by message; the hero leaves while selected.
    FrameSendMessage(a, GM_POSSE_ROSTER_MSG_SELECT, (void*)(uintptr_t)603, nullptr);
    EXPECT_EQ(Selected(b), 603u);
    s_gmPrNotices.clear();
    HeroLeaves(GM_PR_T_PLAYER, 603);
    EXPECT_EQ(Selected(a), GM_PR_T_AGENT);
    EXPECT_EQ(Selected(b), GM_PR_T_AGENT);
    ASSERT_EQ(s_gmPrNotices.size(), 2u);
    EXPECT_EQ(s_gmPrNotices[0].agent, GM_PR_T_AGENT);
    EXPECT_EQ(s_gmPrNotices[1].agent, GM_PR_T_AGENT);

    // The last roster to go resets the shared selection: a new one starts
    // on the controlled character again.
    Press(a, 601);
    FrameDestroy(a);
    const uint32_t c = Open(3);
    EXPECT_EQ(Selected(c), 601u);  // b still open
    FrameDestroy(b);
    FrameDestroy(c);
    const uint32_t d = Open(4);
    EXPECT_EQ(Selected(d), GM_PR_T_AGENT);
}

// Agent ids from the server that no child code can carry are left out with
// a log line; an eighth and ninth agent leave no placeholder.
TEST_F(GmPosseRosterTest, OutOfRangeAgentsAreSkippedAndAFullRowHasNoPlaceholders) {
    vhtest::LogCapture log;
    Party({{GM_PR_T_PLAYER, 0x1000000}, {GM_PR_T_PLAYER, 601}, {GM_PR_T_PLAYER, 602}, {GM_PR_T_PLAYER, 603},
           {GM_PR_T_PLAYER, 604}, {GM_PR_T_PLAYER, 605}, {GM_PR_T_PLAYER, 606}, {GM_PR_T_PLAYER, 607},
           {GM_PR_T_PLAYER, 608}});
    const uint32_t roster = Open(1);
    ASSERT_TRUE(roster);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Posse roster: agent 0x1000000 cannot be shown"), 1u);
    const Codes_t codes = Codes(roster);
    EXPECT_EQ(codes.size(), 9u);
    for (uint32_t code : codes)
        EXPECT_GE(code, FIRST);
    HeroLeaves(GM_PR_T_PLAYER, 0x1000000);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Posse roster: hero agent 0x1000000 left"), 1u);
    HeroLeaves(GM_PR_T_PLAYER, 608);
    HeroLeaves(GM_PR_T_PLAYER, 607);
    EXPECT_EQ(Codes(roster).size(), 8u);
    EXPECT_EQ(Codes(roster).back(), 0u);
}

TEST(GmPosseRosterLayoutTest, DollWidth) {
    struct Case {
        float offered;
        uint32_t dolls;
        float width;
    };
    for (const Case& c : {Case{200, 8, 25}, Case{800, 8, 45}, Case{-5, 8, 0}, Case{90, 9, 10}, Case{100, 0, 0}})
        EXPECT_FLOAT_EQ(GmPosseRosterDollWidth(c.offered, c.dolls), c.width) << c.offered << " " << c.dolls;
    EXPECT_FLOAT_EQ(GmPosseRosterDollWidth(200, 8) * 1.5f, 37.5f);
}

}  // namespace
