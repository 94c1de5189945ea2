// The party windows' shared controls on the root frame with the real party, mission
// and character clients: the party is fed as the server's unpacked
// messages, the sent messages are read from the mission seam's recording
// game connection, and a host frame plays the parent (the roster).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/agentview/avstandin.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/mission/missioncli_int.h"
#include "game/party/partycli_int.h"
#include "game/ui/game/party/party.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/missionseam.h"

namespace pttest {

// SetUp writes this id into both the mission client and the character client, so code that asks
// either one for the own player gets the same answer.
constexpr uint32_t PLAYER = 10;
constexpr uint32_t PLAYER_AGENT = 500;
constexpr uint32_t OWN_PARTY = 7;

// An unpacked party server message: the id, then a slot per field.
class Msg {
public:
    // The id is simply the first word. W and T append behind it, so the order of the calls is the
    // layout of the message.
    explicit Msg(uint32_t id) { W(id); }
    // Appends one 32-bit slot in the machine's byte order and returns the message, so that fields
    // can be chained.
    Msg& W(uint32_t v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &v, 4);
        return *this;
    }
    // Appends a fixed text field of `chars` 16-bit units. The resize fills it with zeros and at
    // most chars - 1 units are copied, so the field stays terminated: T(L"Henchman", 20) adds 40
    // bytes, eight letters and twelve zero units.
    Msg& T(const std::wstring& text, unsigned chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * chars);
        for (size_t i = 0; i < text.size() && i + 1 < chars; ++i) {
            // wchar_t is wider than 16 bits on some platforms, so the text is narrowed unit by
            // unit and not copied as a block.
            const uint16_t c = (uint16_t)text[i];
            memcpy(m_bytes.data() + at + 2 * i, &c, 2);
        }
        return *this;
    }
    // Hands the bytes straight to the party client's dispatcher; no connection takes part.
    void Feed() const { IPartyDispatch(m_bytes.data(), nullptr); }

private:
    std::vector<uint8_t> m_bytes;
};

// What the host frame heard: {notification, selection words or the value}.
struct Heard {
    uint32_t childCode;
    uint32_t notifyId;
    // Filled for PT_ROW_NOTIFY_SELECT with a non-null param; zeros for other notifications.
    PtSelection selection;
    // The low 32 bits of the param pointer itself, which is meaningful when the sender passes a
    // number in place of a pointer.
    uint32_t value;
};
// HostProc is a plain function without access to the fixture, so what it hears goes to globals;
// SetUp empties them for the next test.
inline std::vector<Heard> s_heard;
// {message id, the first two words of its param}; the words are empty when the param is null.
inline std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_broadcasts;
// What the party and character clients sent: "id word word ...".
inline std::vector<std::string> s_sent;

// Writes the block as decimal words joined by single spaces. Bytes at the end that don't fill a
// word are dropped: a block of 10 bytes gives two words.
inline void RecordBlock(unsigned bytes, const void* data) {
    std::string line;
    for (unsigned at = 0; at + 4 <= bytes; at += 4) {
        uint32_t w = 0;
        memcpy(&w, static_cast<const uint8_t*>(data) + at, 4);
        line += (line.empty() ? "" : " ") + std::to_string(w);
    }
    s_sent.push_back(line);
}
// A non-null handle with no object behind it. CharSend ignores it, and it must not be
// dereferenced.
inline MsgConn* CharConnection() {
    return reinterpret_cast<MsgConn*>(uintptr_t{16});
}
// Shares RecordBlock with the party client's sendData, so the messages of both clients stand in
// s_sent in the order they were sent.
inline void CharSend(MsgConn*, unsigned bytes, const void* data) {
    RecordBlock(bytes, data);
}

// Records notifications and high-numbered messages and answers them with 1; the rest gets the
// default handling of a frame.
inline int HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        Heard heard = {notify.childCode, notify.notifyId, {0, 0, 0}, (uint32_t)(uintptr_t)notify.param};
        if (notify.notifyId == PT_ROW_NOTIFY_SELECT && notify.param)
            heard.selection = *static_cast<const PtSelection*>(notify.param);
        s_heard.push_back(heard);
        return 1;
    }
    // Reads two words from a non-null param whatever the message is, so a param sent here must
    // point to at least 8 bytes.
    if (hdr->msgId >= 0x10000000u) {
        std::vector<uint32_t> words;
        if (param)
            for (int k = 0; k < 2; ++k) {
                uint32_t w = 0;
                memcpy(&w, static_cast<const uint8_t*>(param) + 4 * k, 4);
                words.push_back(w);
            }
        s_broadcasts.emplace_back(hdr->msgId, words);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class PartyUiTest : public UiRootFrameTest {
protected:
    // The base fixture comes first because m_root is needed for the host. A fatal failure inside
    // it returns from that call alone, hence the check before going on.
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // Static because the hooks are given its address and use it after SetUp has returned. It
        // is refilled from the defaults for each test; then the refreshes are stubbed and the
        // sends recorded.
        static PartyCliServices services;
        services = *IPartyCliDefaultServices();
        services.refreshAgent = [](uint32_t) {};
        services.refreshAll = [] {};
        services.sendData = RecordBlock;
        PartyCliSetTestHooks(&services);
        // A new context in the slot keeps parties of an earlier test out of this one.
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        unsigned rows = 0;
        IPartyGetRecvRows(&rows);
        MissionSeamReset();
        MissionSeamGet()->map = 0;  // an outpost
        MissionSeamApply();
        static const CharMsgTestHooks charHooks = {CharConnection, CharSend};
        CharMsgSetTestHooks(&charHooks);
        // Emptied after the hooks are in, so nothing sent by the steps above shows up in a test's
        // record.
        s_sent.clear();
        IMissionCliGetContext()->playerId = PLAYER;
        // The table must reach the player's id before the agent can be stored in its record.
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = PLAYER_AGENT;
        ICharCliGetContext()->playerId = PLAYER;
        AvStandInResetPartyLinks();
        s_heard.clear();
        s_broadcasts.clear();
        // Created after the lists are cleared, so they hold what the host hears from its creation
        // on.
        m_host = FrameCreate(m_root, 0, 91, HostProc, nullptr, L"Host");
    }
    // The host goes first, while the clients and hooks its children may call are still there; a
    // test may have destroyed it already, so it is checked. The base fixture goes last.
    void TearDown() override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        PartyCliSetTestHooks(nullptr);
        CharMsgSetTestHooks(nullptr);
        CharCliContextReset();
        AvStandInResetPartyLinks();
        MissionSeamReset();
        IMissionCliGetContext()->playerId = 0;
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        UiRootFrameTest::TearDown();
    }

    // The own party: the player, more players, heroes {owner, agent},
    // henchmen; can form unless told.
    struct Hero {
        uint32_t owner, agent;
    };
    // 465 opens the party and 466 closes it; the members fed in between come as players, heroes,
    // then henchmen.
    static void Party(uint32_t id, std::initializer_list<uint32_t> players, std::initializer_list<Hero> heroes = {},
                      std::initializer_list<uint32_t> henchmen = {}) {
        Msg(465).W(id).Feed();
        for (uint32_t p : players)
            Msg(458).W(id).W(p).W(0).Feed();
        // The word after the agent is derived from it and lies in 1 to 37: agent 600 gives 600 %
        // 37 + 1 = 9. Agents 37 apart get the same value.
        for (const Hero& h : heroes)
            Msg(449).W(id).W(h.owner).W(h.agent).W(h.agent % 37 + 1).W(0).Feed();
        for (uint32_t h : henchmen)
            Msg(446).W(id).W(h).T(L"Henchman", 20).W(0).W(0).Feed();
        Msg(466).W(id).Feed();
    }
    // The can-form message names the party by id, so it follows once the party has been built.
    static void OwnParty(std::initializer_list<uint32_t> players, std::initializer_list<Hero> heroes = {},
                         std::initializer_list<uint32_t> henchmen = {}, uint32_t canForm = 1) {
        Party(OWN_PARTY, players, heroes, henchmen);
        Msg(433).W(OWN_PARTY).W(canForm).Feed();
    }
    // Party `id` invites the player (452) or is invited (451).
    static void Invites(uint32_t id) { Msg(452).W(id).Feed(); }
    static void Invited(uint32_t id) { Msg(451).W(id).Feed(); }
    static void Withdrawn(uint32_t id) { Msg(454).W(id).Feed(); }

    static std::vector<std::string> Sent() { return s_sent; }
    // Copies the matching entries in the order they arrived, so a test can check both their number
    // and their sequence.
    static std::vector<Heard> HeardOf(uint32_t notifyId) {
        std::vector<Heard> out;
        for (const Heard& h : s_heard)
            if (h.notifyId == notifyId)
                out.push_back(h);
        return out;
    }

    // Creates the control under the host, so its notifications reach HostProc. An assertion during
    // creation fails the test with its expression and the result stays 0. EXPECT is used because
    // the fatal ASSERT macros need a function returning void.
    uint32_t Create(uint32_t styles, uint32_t code, FrameProc proc, void* param, const wchar_t* name = nullptr) {
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion([&] { frame = FrameCreate(m_host, styles, code, proc, param, name); });
        EXPECT_FALSE(failure) << failure->expression;
        return frame;
    }

    uint32_t m_host = 0;
};

}  // namespace pttest
