// The mission client: its rows against the test server's own reading of the
// protocol (tools/peers/missionproto.py, whose words the build writes to
// missionproto_words.inc), and the handlers and queries, fed through a real
// message connection with a recording set of services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/const/constcolor.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missionmanifest.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "game/mission/missiontransfer.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifdef VH_MISSION_PEER_WORDS
#include "missionproto_words.inc"
#endif

namespace {

// ---------------------------------------------------------------------------
// Recording services.

struct Posted {
    uint32_t code;
    // Broadcast picks these per message code, so the same position means different things: word 3
    // is the colour for a notice but the seconds left for a tournament notice.
    std::vector<uint32_t> words;  // the payload's first words (as the code lays them out)
    std::wstring text;            // a text the payload points to
};

// Filled by Broadcast in posting order and cleared by SetUp. Tests clear it again in the middle to
// look at one step alone.
std::vector<Posted> s_posted;
// One line per message sent, in decimal. A block shows its words and its size in bytes, "139 9029
// 255 /12"; a message sent as words ends in "(words)" instead.
std::vector<std::string> s_sent;
// Both clocks stand still until a test moves them, so times left can be compared exactly, without
// tolerance.
uint32_t s_nowMs = 100000;
int64_t s_nowSeconds = 500000;
// The hooks give this mask only to a query whose argument is 1. Any other argument is answered
// with all bits set, so a wrong argument shows up as chapters the account should not have.
uint64_t s_accessMask;
uint64_t s_featureMask;
// Preference 10 is the text language and 11 the audio language. The language hooks accept every
// code but 7 as text, and only 0 to 5 and 7 as audio, so 6 has text alone and 7 has audio alone.
uint32_t s_prefs[2];
uint32_t s_partyId;
bool s_partyBlocked;
bool s_partyEntering;
bool s_partyCanForm = true;
uint32_t s_territory;
bool s_pathConsistent;  // what the map's path data answers
// Calls into other modules that post or send nothing themselves, one readable line each and in
// call order, so one comparison checks both the arguments and the sequence.
std::vector<std::string> s_calls;

// Any non-null pointer will do: SendData and SendWords ignore their connection, and nothing here
// reads through it. It is not m_mc, so what the client sends lands in s_sent and not on the
// connection under test.
MsgConn* Connection() {
    return reinterpret_cast<MsgConn*>(&s_sent);
}

void SendData(MsgConn*, unsigned bytes, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string line;
    char part[16];
    // Only whole words are printed. One to three bytes left over would not show as a word, but the
    // byte count at the end of the line still gives them away.
    for (unsigned k = 0; k + 4 <= bytes; k += 4) {
        // Copied out because data is only known to be bytes; reading it through a word pointer
        // would assume an alignment the caller does not promise.
        uint32_t word;
        memcpy(&word, p + k, 4);
        // The longest part is a space, ten digits and the terminator, 12 characters, so 16 are
        // enough.
        snprintf(part, sizeof(part), k ? " %u" : "%u", word);
        line += part;
    }
    s_sent.push_back(line + " /" + std::to_string(bytes));
}

// The words are pointer-sized because a message sent this way can carry an address: message 144
// shows as its id, the mask's size and the mask's address.
void SendWords(MsgConn*, const uintptr_t* msg, unsigned count) {
    std::string line = std::to_string(msg[0]);
    for (unsigned k = 1; k < count; ++k)
        line += " " + std::to_string(msg[k]);
    s_sent.push_back(line + " (words)");
}

// Takes what the tests compare out of the payload while the call lasts. The record then stands
// even if param points to something that is gone or changed when the test looks.
void Broadcast(uint32_t code, void* param) {
    Posted p{code, {}, {}};
    switch (code) {
    case MISSION_MSG_NOTICE: {
        const MissionNotice* n = static_cast<const MissionNotice*>(param);
        p.text = n->text;
        // Order for the tests: whether there is a second text, the zero field, whether the
        // duration is exactly -1, the colour.
        p.words = {n->text2 != nullptr, n->zero, n->duration == -1.0f, n->color};
        break;
    }
    case MISSION_MSG_FEATURE:
    case MISSION_MSG_TOURN_ROUND:
    case MISSION_MSG_403: {
        // These three payloads differ in type but all begin with two 32-bit words, which is all
        // that is read here.
        const uint32_t* w = static_cast<const uint32_t*>(param);
        p.words = {w[0], w[1]};
        break;
    }
    case MISSION_MSG_CLOCK: {
        const MissionClockMsg* c = static_cast<const MissionClockMsg*>(param);
        p.words = {c->flag0, c->flag1};
        p.text = c->caption;
        break;
    }
    case MISSION_MSG_391: {
        const Mission391Msg* m = static_cast<const Mission391Msg*>(param);
        // Only the first word of the 16-byte block is kept. Filled with 1, 2, 3, 4 and so on, it
        // reads 0x04030201 on a little-endian machine.
        p.words = {m->block[0], m->value, m->byteCount};
        p.text = m->text;
        break;
    }
    case MISSION_MSG_BAR_ADDED:
    case MISSION_MSG_BAR_REMOVED:
    case MISSION_MSG_BAR_CHANGED:
    case MISSION_MSG_SCORE_REMOVED:
    case MISSION_MSG_394:
    case MISSION_MSG_CREDITS_SHOW:
        p.words = {*static_cast<const uint32_t*>(param)};
        break;
    case MISSION_MSG_SCORE: {
        const MissionScoreMsg* s = static_cast<const MissionScoreMsg*>(param);
        // The record's elements are wide enough for a pointer, since the third one is the first
        // text. The flags and the total are narrowed to 32 bits for the comparison.
        p.words = {s->id, (uint32_t)s->record[0], (uint32_t)s->record[1]};
        p.text = reinterpret_cast<const wchar_t*>(s->record[2]);
        break;
    }
    case MISSION_MSG_DISTRICT:
        // Here the district number is the parameter itself, not something it points to; reading
        // through it would access address 12 for district 12.
        p.words = {(uint32_t)reinterpret_cast<uintptr_t>(param)};
        break;
    case MISSION_MSG_TOURN_NOTICE: {
        const MissionTournNotice* n = static_cast<const MissionTournNotice*>(param);
        p.words = {n->text != nullptr, n->kind, n->tournamentId, n->remainingSeconds};
        // A cleared notice has no text, and a wstring must not be assigned from null. The first
        // word tells the two cases apart.
        if (n->text)
            p.text = n->text;
        break;
    }
    case MISSION_MSG_SKILL_FILES: {
        const MissionSkillFiles* f = static_cast<const MissionSkillFiles*>(param);
        // The ids are copied, not the pointer to them, so the test can compare the list after the
        // completion has returned.
        p.words.assign(f->ids, f->ids + f->count);
        break;
    }
    case MISSION_MSG_TEXT:
    case MISSION_MSG_411:
        // The parameter points to a text pointer, not to the characters, hence the extra step.
        p.text = *static_cast<const wchar_t* const*>(param);
        break;
    default:
        // Codes without a case are recorded by code alone and their parameter is never touched, so
        // a new message needs a case here before a test can check its content.
        break;
    }
    s_posted.push_back(p);
}

// The slots are filled by position, so the order must be that of MissionCliServices. Neighbours of
// the same type, such as the two masks or the party queries, would compile just as well when
// swapped. Every slot is set, because a null one falls back to the product's module.
const MissionCliServices s_hooks = {
    Connection,
    SendData,
    SendWords,
    [](int effective) { return effective == 1 ? s_accessMask : ~uint64_t(0); },
    [](int effective) { return effective == 1 ? s_featureMask : ~uint64_t(0); },
    [] { return s_territory; },
    [] { return 0u; },
    [](uint8_t out[16]) {
        // Sixteen different bytes, 0xA0 to 0xAF.
        for (int i = 0; i < 16; ++i)
            out[i] = (uint8_t)(0xA0 + i);
    },
    [](uint32_t a, uint32_t b) { s_calls.push_back("values " + std::to_string(a) + " " + std::to_string(b)); },
    [](uint32_t pref) { return pref == 10 ? s_prefs[0] : pref == 11 ? s_prefs[1] : 0u; },
    [](uint32_t l) { return l != 7; },
    [](uint32_t l) { return l <= 5 || l == 7; },
    [] { return s_pathConsistent; },
    [] { s_calls.push_back("sync warning off"); },
    [](uint32_t e, uint32_t t, float s) {
        // The seconds are turned back into whole milliseconds, so the 1500 ms of message 398 must
        // have reached the service as 1.5.
        s_calls.push_back("fade " + std::to_string(e) + " " + std::to_string(t) + " " +
                          std::to_string((int)(s * 1000)));
    },
    [](uint32_t mode) { s_calls.push_back("override " + std::to_string(mode)); },
    [] { s_calls.push_back("override off"); },
    [](uint32_t area) { s_calls.push_back("music " + std::to_string(area)); },
    [](uint32_t v) { s_calls.push_back("item flag " + std::to_string(v)); },
    [] { return s_partyId; },
    [] { return s_partyEntering; },
    [] { return s_partyBlocked; },
    [] { return s_partyCanForm; },
    [](uint32_t id, const void*) { s_calls.push_back("transfer " + std::to_string(id)); },
    Broadcast,
    [] { return s_nowMs; },
    [] { return s_nowSeconds; },
};

// ---------------------------------------------------------------------------
// Wire messages.

class Wire {
public:
    // A message starts with its 16-bit id, followed by the fields in the order of the calls.
    // Nothing checks the fields against the protocol's row here; the connection does that when the
    // message is fed.
    explicit Wire(uint16_t id) { U16(id); }
    Wire& U8(uint32_t v) {
        m_bytes.push_back((uint8_t)v);
        return *this;
    }
    Wire& U16(uint32_t v) {
        // Low byte first. U8 keeps the low eight bits of what it gets, so neither half needs a
        // mask, and a value too wide for its field is cut without notice.
        U8(v);
        return U8(v >> 8);
    }
    Wire& U32(uint32_t v) {
        U16(v);
        return U16(v >> 16);
    }
    Wire& F32(float f) {
        uint32_t v;
        // The float's bits travel unchanged, which is why tests may also write a float field with
        // U32, for instance to send a value that is not a number.
        memcpy(&v, &f, 4);
        return U32(v);
    }
    Wire& Text(const std::wstring& text) {
        // A text is its length in characters and then its 16-bit units, with no terminator. An
        // empty text is just the zero length.
        U16((uint32_t)text.size());
        for (wchar_t c : text)
            U16(c);
        return *this;
    }
    Wire& Block(unsigned bytes, uint8_t fill) {
        for (unsigned k = 0; k < bytes; ++k)
            U8(fill + k);
        // The bytes count up from fill, so a shifted or reversed read gives a different value. U8
        // wraps them after 255.
        return *this;
    }
    Wire& Bytes(unsigned count) {
        // The form of a counted byte array: a 16-bit count, then that many bytes from 1 upward. A
        // count of 0 writes the count alone.
        U16(count);
        return Block(count, 1);
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Answers 1 to whatever the connection reports, without looking at it.
int OnCallback(void*, uint32_t) {
    return 1;
}

// The client side's private value for the key agreement, fixed so that the tests do not depend on
// random input.
const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Feeds server messages to the client through a real message connection, so the row checks and the
// unpacking run as well as the handlers. Each test gets a new context and a new connection; the
// file-level records above are shared and therefore reset one by one.
class MissionCliTest : public testing::Test {
protected:
    void SetUp() override {
        // The records and the hooks' answers are globals that outlive a test. One that is added
        // above without a reset here would carry its value into the next test.
        s_posted.clear();
        s_sent.clear();
        s_calls.clear();
        s_nowMs = 100000;
        s_nowSeconds = 500000;
        s_accessMask = s_featureMask = 0;
        s_prefs[0] = s_prefs[1] = 0;
        s_partyId = 0;
        s_partyBlocked = s_partyEntering = false;
        s_partyCanForm = true;
        s_territory = 0;
        s_pathConsistent = false;
        // The hooks go in before the context is made, so a service asked for during creation is
        // already the recording one.
        MissionCliSetTestHooks(&s_hooks);
        // TearDown leaves its context in the slot, so the one from the test before is destroyed
        // here and replaced.
        MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
        PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        unsigned bytes = 0;
        // The length argument is the constant and not bytes: C++ does not fix the order in which
        // arguments are evaluated, so bytes could still be 0 when it is read in the same call.
        m_mc = MsgConnCreate(nullptr, 0, OnCallback, MSG_KEY_PARAMS_BYTES, MsgGetKeyParams(&bytes),
                             sizeof(s_private), s_private);
        ASSERT_TRUE(m_mc);
        // The server's side of the key exchange; its second byte is its own length, 22. Feed can
        // work only after the connection has taken it, because the agreed key comes out of this
        // step.
        uint8_t reply[22] = {1, 22};
        ASSERT_EQ(MsgConnReceive(m_mc, reply, sizeof(reply), nullptr), 1);
        // The server's cipher is keyed with the value the client connection itself agreed on, so
        // what Feed encrypts is what the connection can decrypt.
        IMsgCipherInit(&m_server, 20, IMsgConnGetAgreed(m_mc));
    }
    void TearDown() override {
        // gtest runs TearDown even when an assertion stopped SetUp, and then the connection may
        // never have been made.
        if (m_mc)
            MsgConnDestroy(m_mc, 0, 0);
        // Null restores every default, so code that runs after this fixture does not call into its
        // hooks.
        MissionCliSetTestHooks(nullptr);
    }

    // Feeds one message; true when the connection took it.
    bool Feed(const Wire& wire) {
        // The cipher writes over its input, so it works on a copy and the Wire can be built as a
        // temporary or used again.
        std::vector<uint8_t> bytes = wire.Get();
        IMsgCipherProcess(&m_server, (unsigned)bytes.size(), bytes.data(), bytes.data());
        // A true result means only that the connection stays up. A handler that drops a message
        // also returns 1, so tests of broken rules must look at the log or the state as well.
        return MsgConnReceive(m_mc, bytes.data(), (unsigned)bytes.size(), nullptr) == 1;
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const Posted& p : s_posted)
            codes.push_back(p.code);
        return codes;
    }
    MissionCliContext* Ctx() { return IMissionCliGetContext(); }
    // An instance message 408.
    bool Enter(uint32_t map, uint32_t kind, uint32_t observer, uint32_t player = 7) {
        // In order: player, map, kind (0 outpost, 1 game map), two values no test reads back, and
        // the observer flag. Like every Feed, this is true even when the map id is refused.
        return Feed(Wire(408).U32(player).U16(map).U8(kind).U32(3).U8(2).U8(observer));
    }

    MsgConn* m_mc = nullptr;
    MsgCipher m_server;
};

uint32_t MapOfType(uint32_t type) {
    // The first map of the type wins, so tests do not depend on a particular id. MISSIONS means
    // there is none and must not be used as an index, which is why callers compare with it first.
    for (uint32_t map = 0; map < MISSIONS; ++map)
        if (ConstMissionGet(map)->type == type)
            return map;
    return MISSIONS;
}

// ---------------------------------------------------------------------------
// Rows.

struct PeerRow {
    uint32_t id;
    unsigned count;
    // Only the first count words are meant; the rest are zero. A peer row of more than 40 words
    // would not compile.
    uint32_t words[40];
};

#ifdef VH_MISSION_PEER_WORDS
const PeerRow s_peerClient[] = {MISSION_PEER_CLIENT_ROWS};
const PeerRow s_peerServer[] = {MISSION_PEER_SERVER_ROWS};
#endif

TEST(MissionRowsTest, EveryRowsWordsAreTheServersReading) {
#ifndef VH_MISSION_PEER_WORDS
    // Skipped instead of passed, so a build without the generated words does not look as if the
    // protocol had been compared.
    GTEST_SKIP() << "needs Python for the test server's words";
#else
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendRow* send = IMissionGetSendRows(&sendCount);
    const MsgRecvRow* recv = IMissionGetRecvRows(&recvCount);
    // Rows are paired by position, so both tables must have the same length and order. The id of a
    // peer row serves only to name it in a failure.
    ASSERT_EQ(sendCount, sizeof(s_peerClient) / sizeof(s_peerClient[0]));
    ASSERT_EQ(recvCount, sizeof(s_peerServer) / sizeof(s_peerServer[0]));
    for (unsigned k = 0; k < sendCount; ++k) {
        const PeerRow& peer = s_peerClient[k];
        // The lengths have to agree before the words are compared, since each vector is built from
        // its own row's count.
        ASSERT_EQ(send[k].count, peer.count) << peer.id;
        EXPECT_EQ(std::vector<uint32_t>(send[k].cmds, send[k].cmds + send[k].count),
                  std::vector<uint32_t>(peer.words, peer.words + peer.count))
            << peer.id;
    }
    for (unsigned k = 0; k < recvCount; ++k) {
        const PeerRow& peer = s_peerServer[k];
        ASSERT_EQ(recv[k].count, peer.count) << peer.id;
        EXPECT_EQ(std::vector<uint32_t>(recv[k].cmds, recv[k].cmds + recv[k].count),
                  std::vector<uint32_t>(peer.words, peer.words + peer.count))
            << peer.id;
    }
#endif
}

// ---------------------------------------------------------------------------
// Client messages.

TEST_F(MissionCliTest, ClientMessagesAndTheirLayouts) {
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One bit per mission: 877 missions need 110 bytes, and the mask is 112, a whole number of
    // words.
    uint8_t mask[MISSION_MASK_BYTES] = {};
    MissionCliSendManifestDone();
    MissionCliSendReady();
    MissionCliSendAck136();
    MissionCliSendMapMissing();
    MissionCliSendObserveListRequest();
    // Both values are too wide on purpose. The first field keeps 16 bits, 0x2345 or 9029, and the
    // second keeps 8, which makes 0x1FF 255.
    MissionCliSendFeatureRequest(0x12345, 0x1FF);
    MissionCliSendLanguages(3, 4);
    MissionCliSendMissionRequest(876);
    MissionCliSendTournamentWatch(0x7FFFFFFF, 2, 1);
    // The mask goes out by address, so the expected line contains the address of this very array;
    // a copy made on the way would fail the comparison.
    MissionCliSendMissionMask(MISSION_MASK_BYTES, mask);
    MissionCliSendCharCreateName(L"Name", block);
    MissionCliSendGuid();
    const std::vector<std::string> want = {
        "134 /4", "135 /4", "136 /4", "138 /4", "141 /4",
        // Fields keep their width's low bits.
        "139 9029 255 /12", "143 3 4 /12", "145 876 /8", "148 2147483647 2 1 /16",
        "144 112 " + std::to_string(reinterpret_cast<uintptr_t>(mask)) + " (words)",
    };
    // The last two messages, character creation and the GUID, are not in the list and are checked
    // by their length below.
    ASSERT_EQ(s_sent.size(), want.size() + 2);
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(s_sent[k], want[k]);
    EXPECT_EQ(s_sent[want.size()].substr(0, 4), "137 ");
    EXPECT_EQ(s_sent[want.size()].substr(s_sent[want.size()].size() - 3), "/52");
    // 20 bytes are the id's word and the 16 bytes of the GUID.
    EXPECT_EQ(s_sent[want.size() + 1].substr(s_sent[want.size() + 1].size() - 3), "/20");
    // One byte too many is the caller's error and asserts, unlike a bad message from the server,
    // which is dropped and logged.
    EXPECT_ASSERTS(MissionCliSendMissionMask(MISSION_MASK_BYTES + 1, mask),
                   "missionMaskBytes <= MISSION_MASK_BYTES");
}

// The language step: nothing before flags 6 and 7; 143 with the
// preferences (unknown or above 10: 0) while flag 0 is clear, 135 once it is
// set; again on each 392 and 408.
TEST_F(MissionCliTest, TheLanguageStep) {
    // The hook would accept 12 as a text language, so the 0 that is sent for it comes from the
    // client's own limit of 10.
    s_prefs[0] = 12;
    s_prefs[1] = 3;
    ASSERT_TRUE(Enter(30, 0, 0));
    // Neither language flag is set in a new context, so entering an instance must not send
    // anything yet.
    EXPECT_TRUE(s_sent.empty());
    // One of the two flags is enough. The test sets it directly; the flag then stays, so each
    // following 408 sends again.
    Ctx()->connFlags |= MISSION_CONN_LANG_A;
    ASSERT_TRUE(Enter(30, 0, 0));
    s_prefs[0] = 7;  // audio-only language: not a text language
    s_prefs[1] = 6;  // no voices
    ASSERT_TRUE(Enter(30, 0, 0));
    s_prefs[0] = 4;
    s_prefs[1] = 11;
    ASSERT_TRUE(Enter(30, 0, 0));
    ASSERT_TRUE(Feed(Wire(392)));
    ASSERT_TRUE(Enter(30, 0, 0));
    // The first three come from entering with flag 0 clear: 12 becomes 0, then 7 and 6 both fail
    // their checks, then 11 becomes 0. Message 392 sets flag 0, and from there on it and the next
    // 408 answer with 135.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"143 0 3 /12", "143 0 0 /12", "143 4 0 /12",
                                                "135 /4", "135 /4"}));
    EXPECT_TRUE(MissionCliIsPvpMap());
}


// ---------------------------------------------------------------------------
// Instance state.

TEST_F(MissionCliTest, NoneValuesBeforeTheFirstInstance) {
    EXPECT_EQ(MissionCliGetMap(), MISSION_CLI_MAP_NONE);
    // The value for no map is 877, one past the last id, so it must be ruled out before it is used
    // as an index. The region's 18 works the same way.
    EXPECT_EQ(MissionCliGetMapId(), 877u);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 877u);
    EXPECT_EQ(MissionCliGetDistrictNumber(), -1);
    EXPECT_EQ(MissionCliGetDistrictRegion(), 18u);
    // A name the server never sent gives the caller's default.
    EXPECT_EQ(MissionCliConfigGet("MsgQueueFlushMs", 16), 16u);
}

// Observing keeps the played map; entering as a player takes it.
TEST_F(MissionCliTest, ObservingKeepsThePlayedMap) {
    ASSERT_TRUE(Enter(30, 0, 0, 9));
    EXPECT_EQ(MissionCliGetPlayerId(), 9u);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 30u);
    EXPECT_FALSE(MissionCliIsObserver());
    // Kind 1 with the observer flag: the current map moves to 31, while the played one stays at 30
    // because the player is only watching.
    ASSERT_TRUE(Enter(31, 1, 1));
    EXPECT_EQ(MissionCliGetMapId(), 31u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_CLI_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 30u);
    EXPECT_TRUE(MissionCliIsObserver());
    ASSERT_TRUE(Enter(32, 1, 0));
    EXPECT_EQ(MissionCliGetPlayedMapId(), 32u);
    EXPECT_FALSE(MissionCliIsObserver());
    // A map id from the server outside the table: dropped, the connection stays.
    vhtest::LogCapture capture;
    ASSERT_TRUE(Enter(877, 1, 0));
    // The check comes before anything is stored, so the refused message leaves map 32 in place.
    EXPECT_EQ(MissionCliGetMapId(), 32u);
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission protocol: message 408 dropped"), 1u);

    // The reset keeps the played map.
    MissionCliResetInstance();
    // Only the current map goes back to none. The played map is kept across the reset, so it can
    // still be asked for between two instances.
    EXPECT_EQ(MissionCliGetMapId(), 877u);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 32u);
}

// In each row with a result, a chapter's bit comes together with bit 0: 3 is bits 0 and 1, 9 is
// bits 0 and 3, 0x11 bits 0 and 4. Owning a chapter also sets it in the PvP and the PvM mask,
// while the other two can be granted without owning.
TEST_F(MissionCliTest, ChapterMasksFromTheAccount) {
    const struct {
        uint64_t access, feature;
        uint32_t owned, pvp, pvm;
    } cases[] = {
        {0, 0, 0, 0, 0},
        // Only access-low bit 3: PvP chapter 1 (bit 2) and bit 0; nothing owned.
        {0x8, 0, 0, 3, 0},
        {0x1, 0, 3, 3, 3},
        {0x20, 0, 0, 9, 0},
        {0x24, 0, 9, 9, 9},
        {0x100000, 0, 0, 0, 3},
        {0x40000000000ull, 0x40000, 0, 0, 0x11},
        {0, 0x20000, 0x11, 0x11, 0x11},
        {0, 0x100000000ull, 0, 0x11, 0},
        {0, 0x200000000ull, 0x21, 0x21, 0x21},
        // Bits outside the masks take no part.
        {0xFF8FFFC0ull | 0xFFFFF8FF00000000ull, 0xFFF9FFFFull | 0xFFFFFFFC00000000ull, 0, 0, 0},
    };
    for (const auto& c : cases) {
        s_accessMask = c.access;
        s_featureMask = c.feature;
        // The masks are computed once and kept until they are marked stale. Without this reset
        // every case after the first would see the first one's result.
        MissionCliResetChapterMasks();
        EXPECT_EQ(MissionCliGetOwnedChapterMask(), c.owned) << std::hex << c.access << " " << c.feature;
        EXPECT_EQ(MissionCliGetPvpChapterMask(), c.pvp) << std::hex << c.access << " " << c.feature;
        EXPECT_EQ(MissionCliGetPvmChapterMask(), c.pvm) << std::hex << c.access << " " << c.feature;
    }
    // Message 379 overwrites them; the getters no longer recompute.
    ASSERT_TRUE(Feed(Wire(379).U8(6).U8(2).U8(8).U8(0)));
    // This access mask would grant chapters if the getters computed again. They must not, because
    // what message 379 sent has replaced the stale marks.
    s_accessMask = 0x7;
    // 14 is 6 | 8: the PvM mask joins the owned chapters with the extra ones. The PvP mask is the
    // 2 as it was sent.
    EXPECT_EQ(MissionCliGetPvmChapterMask(), 14u);
    EXPECT_EQ(MissionCliGetPvpChapterMask(), 2u);
    // Just one post: recomputing the masks in the loop above tells nobody, only the server's
    // message does.
    EXPECT_EQ(Codes(), std::vector<uint32_t>{MISSION_MSG_CHAPTERS});
}

// The game type depends on the pair, not on the map type alone: type 12 gives 7 with flag 0 and 8
// with flag 1. 17 is the answer for a pair that is not in the table, including a map type as far
// out as 99.
TEST_F(MissionCliTest, GameTypesAndRegionTexts) {
    const struct {
        uint32_t flag, mapType, gameType;
    } cases[] = {
        {0, 1, 5}, {0, 19, 15}, {0, 13, 0}, {0, 12, 7}, {0, 4, 2}, {1, 20, 16}, {1, 0, 6},
        {2, 3, 10}, {1, 12, 8}, {1, 18, 1},
        // Pairs without a row.
        {0, 2, 17}, {1, 4, 17}, {0, 3, 17}, {1, 10, 17}, {0, 99, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MissionGetGameType(c.flag, c.mapType), c.gameType) << c.flag << " " << c.mapType;
    const uint32_t map = MapOfType(19);
    ASSERT_LT(map, MISSIONS);
    // The same lookup starting from a map id: its row gives type 19, and 19 with flag 0 is 15.
    EXPECT_EQ(MissionCliGetGameType(map, 0), 15u);

    EXPECT_EQ(MissionCliGetDistrictRegionText(0), 2563u);
    EXPECT_EQ(MissionCliGetDistrictRegionShortText(10), 58782u);
    EXPECT_EQ(MissionCliGetDistrictRegionText(17), 2572u);
    // Valid codes have a gap, 11 to 16, before 17. The gap, the no-region value 18 and anything
    // larger get the same fallback text instead of an index past the table.
    for (uint32_t code : {11u, 16u, 18u, 0xFFFFFFFFu}) {
        EXPECT_EQ(MissionCliGetDistrictRegionText(code), 100298u);
        EXPECT_EQ(MissionCliGetDistrictRegionShortText(code), 100298u);
    }
}

// The current map's row: flags, type, district map, the restricted
// category and the map rule set (type 4, the international territory, or a
// game map with flag bit 18 or type 6).
TEST_F(MissionCliTest, TheCurrentMapsRow) {
    // Without a current map there is no row to read, so each query answers with its neutral value
    // and must not index the table with 877.
    EXPECT_EQ(MissionCliGetMapType(), 0u);
    EXPECT_EQ(MissionCliGetWorldIndex(), 0u);
    EXPECT_FALSE(MissionCliIsRestrictedMap());
    EXPECT_EQ(MissionCliCharsetRule(), 1u);
    EXPECT_FALSE(MissionCliIsMapRuleSet());
    uint32_t restricted = 0;
    // Category 5 is searched for, like the map types, so the test still holds if the mission table
    // changes its order.
    while (restricted < MISSIONS && ConstMissionGet(restricted)->category != 5)
        ++restricted;
    ASSERT_LT(restricted, MISSIONS);
    // Types 4 and 6 have rules of their own, type 2 and map 30 add other rows, and the last one is
    // restricted. Each is entered as outpost and as game map, in two territories.
    for (uint32_t map : {MapOfType(4), MapOfType(6), MapOfType(2), 30u, restricted}) {
        ASSERT_LT(map, MISSIONS);
        const MissionClientData* row = ConstMissionGet(map);
        for (uint32_t kind : {0u, 1u}) {
            // (uint32_t)-2 is the international territory. It turns the rule set on for every map,
            // whatever its type or kind.
            for (uint32_t territory : {0u, (uint32_t)-2}) {
                s_territory = territory;
                ASSERT_TRUE(Enter(map, kind, 0));
                EXPECT_EQ(MissionCliGetMapType(), row->type);
                EXPECT_EQ(MissionCliGetMapFlags(), row->flags);
                EXPECT_EQ(MissionCliGetDistrictMapId(), row->region);
                EXPECT_EQ(MissionCliGetWorldIndex(), row->region);
                EXPECT_EQ(MissionCliIsRestrictedMap(), row->category == 5);
                // Typed chat keeps to the territory's characters on a restricted map.
                EXPECT_EQ(MissionCliCharsetRule(), row->category == 5 ? 0u : 1u);
                // Computed from the row, so flag bit 18 is followed wherever a map carries it.
                // That flag and type 6 count only on a game map, type 4 in both kinds.
                const bool ruleSet = row->type == 4 || territory == (uint32_t)-2 ||
                                     (kind == 1 && ((row->flags & (1u << 18)) || row->type == 6));
                EXPECT_EQ(MissionCliIsMapRuleSet(), ruleSet) << map << " " << kind << " " << territory;
            }
        }
    }
    // Game map of type 6 with territory 0: the rule set; as an outpost: not.
    s_territory = 0;
    ASSERT_TRUE(Enter(MapOfType(6), 1, 0));
    EXPECT_TRUE(MissionCliIsMapRuleSet());
    if (!(ConstMissionGet(MapOfType(6))->flags & (1u << 18))) {
        ASSERT_TRUE(Enter(MapOfType(6), 0, 0));
        EXPECT_FALSE(MissionCliIsMapRuleSet());
    }
}

TEST_F(MissionCliTest, RightsAndSmallMessages) {
    // Value 7 carries the developer right and 4 does not. Both messages arrive while the path data
    // disagrees with the server's, hence the two "sync warning off" lines.
    ASSERT_TRUE(Feed(Wire(365).U8(7)));
    EXPECT_TRUE(MissionCliIsGameMaster());
    EXPECT_TRUE(MissionCliIsDeveloper());
    ASSERT_TRUE(Feed(Wire(365).U8(4)));
    EXPECT_FALSE(MissionCliIsDeveloper());
    ASSERT_TRUE(Feed(Wire(409).U32(5).U32(6)));
    ASSERT_TRUE(Feed(Wire(410).U16(4)));
    ASSERT_TRUE(Feed(Wire(398).U16(1).U16(2).U32(1500)));
    ASSERT_TRUE(Feed(Wire(425).U8(1)));
    ASSERT_TRUE(Feed(Wire(425).U8(2)));
    ASSERT_TRUE(Feed(Wire(425).U8(3)));
    ASSERT_TRUE(Feed(Wire(426).U32(9)));
    ASSERT_TRUE(Feed(Wire(397)));
    // The whole sequence in arrival order. The three 425s leave two lines, so one of their values
    // calls nothing.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"sync warning off", "sync warning off",
                                                 "values 5 6", "music 4", "fade 1 2 1500",
                                                 "override 1", "override off", "item flag 9",
                                                 "transfer 397"}));
    // Message 426 has two effects: the value is kept in the context and also handed to the item
    // client.
    EXPECT_EQ(MissionCliGetInstanceValue(), 9u);
    ASSERT_TRUE(Feed(Wire(431).U32(12)));
    EXPECT_EQ(MissionCliGetDistrictNumber(), 12);
    ASSERT_TRUE(Feed(Wire(380).Text(L"Egil")));
    EXPECT_STREQ(MissionCliGetCharacterName(), L"Egil");
    ASSERT_TRUE(Feed(Wire(393)));
    // Message 393 is answered with 136 and also posted to the UI, so both records have to be
    // checked.
    EXPECT_EQ(s_sent.back(), "136 /4");
    ASSERT_EQ(s_posted.size(), 4u);
    EXPECT_EQ(s_posted[0].code, MISSION_MSG_RIGHTS);
    EXPECT_EQ(s_posted[2].code, MISSION_MSG_DISTRICT);
    EXPECT_EQ(s_posted[2].words, std::vector<uint32_t>{12});
    EXPECT_EQ(s_posted[3].code, MISSION_MSG_CREATION_READY);
    // Path data that agrees with the server's leaves the warning on.
    s_calls.clear();
    // The warning is switched off only while the map's path data differs from the server's. With
    // agreement the same message 365 makes no call at all.
    s_pathConsistent = true;
    ASSERT_TRUE(Feed(Wire(365).U8(0)));
    EXPECT_TRUE(s_calls.empty());
}

// ---------------------------------------------------------------------------
// Texts and notices.

// Plain server text is posted as the literal parameter of text 8, so the
// windows' decoder only ever sees coded text.
TEST_F(MissionCliTest, AccumulatedTextBecomesOneNotice) {
    ASSERT_TRUE(Feed(Wire(430).Text(L"Hello ")));
    ASSERT_TRUE(Feed(Wire(430).Text(L"world")));
    // The two 430s post nothing by themselves. Message 377 ends the text and posts it as one
    // notice, and its byte picks the colour: 0 red, 1 green.
    ASSERT_TRUE(Feed(Wire(377).U8(0)));
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].code, MISSION_MSG_NOTICE);
    EXPECT_EQ(s_posted[0].text, std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Hello world"}})));
    EXPECT_EQ(s_posted[0].words, (std::vector<uint32_t>{0, 0, 1, 0xFFFF0000}));
    // The flush must empty the accumulator, or the next notice would start with "Hello world".
    EXPECT_TRUE(Ctx()->textAccumulator.empty());
    ASSERT_TRUE(Feed(Wire(430).Text(L"x")));
    ASSERT_TRUE(Feed(Wire(377).U8(1)));
    EXPECT_EQ(s_posted.back().words[3], 0xFF00FF00u);
    // Nothing has been received since the last flush. The text is then an empty literal and not an
    // empty string, so the receiver still gets coded text.
    ASSERT_TRUE(Feed(Wire(378)));
    EXPECT_EQ(s_posted.back().code, MISSION_MSG_TEXT);
    EXPECT_EQ(s_posted.back().text, std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L""}})));

    // The accumulator stops at its size; the rest is dropped with a line.
    vhtest::LogCapture capture;
    // 4096 / 121 is 33, so 36 chunks make 4356 characters. The first 33 fill 3993, the next one
    // fits only by 103 characters, and the last two find no room.
    const std::wstring chunk(121, L'a');
    for (unsigned k = 0; k < MISSION_TEXT_ACCUMULATOR_CHARS / 121 + 3; ++k)
        ASSERT_TRUE(Feed(Wire(430).Text(chunk)));
    // Exactly full: the chunk that crosses the limit is cut, not refused as a whole.
    EXPECT_EQ(Ctx()->textAccumulator.size(), MISSION_TEXT_ACCUMULATOR_CHARS);
    EXPECT_GE(capture.Count(LOG_WARNING, L"Mission protocol: message 430"), 1u);
}

// Messages 377 and 378 post what the windows decode: the accumulated text
// when it is coded text, else the text as a literal with one line. Texts cut
// between two 430s are judged whole.
TEST_F(MissionCliTest, FlushedTextsAreCodedText) {
    const std::wstring coded = TextEncodeId(23);
    // Later cut after two units, so neither 430 holds the complete coded text. Checking each
    // message on arrival would judge the halves separately.
    const std::wstring codedWithParam = TextEncode(8, {{TEXT_PARAM_STR1, L"Hi"}});
    const struct {
        uint32_t id;
        std::wstring first, second;  // the two 430s
        std::wstring posted;
    } cases[] = {
        {377, L"Hello", L"", TextEncode(8, {{TEXT_PARAM_STR1, L"Hello"}})},
        {378, L"Hello", L"", TextEncode(8, {{TEXT_PARAM_STR1, L"Hello"}})},
        {377, L"", L"", TextEncode(8, {{TEXT_PARAM_STR1, L""}})},
        {378, L"a\x01" L"b", L"\x09", TextEncode(8, {{TEXT_PARAM_STR1, L"a\xFFFD" L"b\xFFFD"}})},
        {377, L"\x0101", L"\x0005", TextEncode(8, {{TEXT_PARAM_STR1, L"\x0101\xFFFD"}})},
        {378, L"\xFFFF\xFFFF", L"\x8123", TextEncode(8, {{TEXT_PARAM_STR1, L"\xFFFF\xFFFF\x8123"}})},
        {377, coded, L"", coded},
        {378, coded, L"", coded},
        {377, codedWithParam.substr(0, 2), codedWithParam.substr(2), codedWithParam},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.first.size() << "+" << c.second.size() << " units");
        s_posted.clear();
        vhtest::LogCapture capture;
        ASSERT_TRUE(Feed(Wire(430).Text(c.first)));
        // An empty second part is not sent, so those cases also cover a text that came in a single
        // message.
        if (!c.second.empty()) {
            ASSERT_TRUE(Feed(Wire(430).Text(c.second)));
        }
        ASSERT_TRUE(Feed(c.id == 377 ? Wire(377).U8(0) : Wire(378)));
        ASSERT_EQ(s_posted.size(), 1u);
        EXPECT_EQ(s_posted[0].code, c.id == 377 ? MISSION_MSG_NOTICE : MISSION_MSG_TEXT);
        EXPECT_EQ(s_posted[0].text, c.posted);
        // Holds for every row, whatever the server sent: what is posted can be decoded. Units 1 to
        // 9 inside plain text have become U+FFFD by then, while larger units such as 0x0101 and
        // 0xFFFF stay.
        EXPECT_TRUE(TextValidateCoded(s_posted[0].text.c_str()));
        const std::wstring line = L"Mission protocol: message " + std::to_wstring(c.id) +
                                  L": the accumulated text is not coded text; shown as plain text";
        // When the posted text equals the two parts joined, it was coded already and no line is
        // due. Any other result means it was wrapped as a literal, which must be logged once, even
        // for an empty text.
        EXPECT_EQ(capture.Count(LOG_WARNING, line.c_str()), c.posted == c.first + c.second ? 0u : 1u);
        EXPECT_TRUE(Ctx()->textAccumulator.empty());
    }
}

TEST_F(MissionCliTest, Message391PostsItsFieldsAnd396NothingChanges) {
    ASSERT_TRUE(Feed(Wire(391).Block(16, 1).Text(L"who").U16(5).Bytes(0)));
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].words, (std::vector<uint32_t>{0x04030201, 5, 0}));
    EXPECT_EQ(s_posted[0].text, L"who");
    // The byte array may be empty or long; its length arrives as the third word in both cases.
    ASSERT_TRUE(Feed(Wire(391).Block(16, 1).Text(L"").U16(5).Bytes(1024)));
    EXPECT_EQ(s_posted[1].words[2], 1024u);

    ASSERT_TRUE(Enter(30, 0, 0));
    s_posted.clear();
    s_sent.clear();
    // Remembered so that the two messages can be shown to change nothing: no post, nothing sent,
    // the same flags and the same map.
    const uint32_t flags = Ctx()->connFlags;
    ASSERT_TRUE(Feed(Wire(396).U16(0xFFFF)));
    ASSERT_TRUE(Feed(Wire(389)));
    EXPECT_TRUE(s_posted.empty());
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(Ctx()->connFlags, flags);
    EXPECT_EQ(MissionCliGetMapId(), 30u);
}

// ---------------------------------------------------------------------------
// Features, clock, configuration, bars, observe list.

TEST_F(MissionCliTest, FeatureRequestsAreAnsweredFromTheCacheForAMinute) {
    // Message 401 brings a detail for group 2, feature 3, index 0; the 402 after it shows the
    // feature and starts its minute.
    ASSERT_TRUE(Feed(Wire(401).U16(2).U8(1).U8(3).U8(0).U32(9).Text(L"Caption").U8(2).Text(L"a").Text(L"bc")));
    ASSERT_TRUE(Feed(Wire(402).U16(2).U8(3)));
    const MissionFeatDetail* detail = MissionCliFeatGet(2, 3, 0);
    ASSERT_TRUE(detail);
    EXPECT_STREQ(detail->caption, L"Caption");
    EXPECT_EQ(detail->subTextCount, 2u);
    EXPECT_STREQ(detail->subTexts[1], L"bc");
    // The slot after the last sub-text is null, so a reader may stop there instead of at the
    // count.
    EXPECT_EQ(detail->subTexts[2], nullptr);
    s_posted.clear();
    s_nowMs += 59000;
    // 59 s after it was shown the cached detail still counts, so the request is answered with a
    // post and nothing is sent.
    MissionCliFeatRequest(2, 3);
    // The sum comes to 1000, and no request is made at 60 s. The next line moves on to 61 s,
    // clearly past the minute.
    s_nowMs += 59000 - 59000 + 1000;  // 60 s after it was shown
    s_nowMs += 1000;                  // 61 s
    MissionCliFeatRequest(2, 3);
    EXPECT_EQ(s_sent, (std::vector<std::string>{"139 2 3 /12"}));
    // One post from the two requests: the second one went to the server and has to wait for its
    // answer.
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].words, (std::vector<uint32_t>{2, 3}));
    // Two requests 59 s apart within the minute: nothing sent.
    ASSERT_TRUE(Feed(Wire(402).U16(2).U8(3)));
    // The second 402 started a new minute, so the expiry that was tested above no longer applies.
    s_sent.clear();
    MissionCliFeatRequest(2, 3);
    s_nowMs += 59000;
    MissionCliFeatRequest(2, 3);
    EXPECT_TRUE(s_sent.empty());
    // An index above its ceiling allocates nothing.
    ASSERT_TRUE(Feed(Wire(401).U16(2).U8(1).U8(4).U8(200).U32(9).Text(L"x").U8(0)));
    // 200 is above MISSION_FEATURE_INDEX_MAX, 63. Details are stored by index with null gaps, so
    // without the limit one message could make the client hold 201 slots.
    EXPECT_EQ(MissionCliFeatGet(2, 4, 200), nullptr);
}

TEST_F(MissionCliTest, TheClock) {
    uint32_t ms = 1;
    // Without a clock the call returns 0 and still writes 0, so the 1 put there before does not
    // survive.
    EXPECT_EQ(MissionCliClockGet(&ms), 0);
    EXPECT_EQ(ms, 0u);
    // Total 60000, elapsed 70000: 0 left.
    ASSERT_TRUE(Feed(Wire(383).Text(L"Clock").U8(3).U32(70000).U32(60000)));
    EXPECT_EQ(MissionCliClockGet(&ms), 1);
    // More time has passed than the total allows. The result stops at 0; a plain unsigned
    // subtraction would wrap to a huge number.
    EXPECT_EQ(ms, 0u);
    ASSERT_TRUE(Feed(Wire(383).Text(L"Clock").U8(1).U32(10000).U32(60000)));
    s_nowMs += 5000;
    MissionCliClockGet(&ms);
    // 10000 ms had passed when the message came and 5000 since: 60000 - 15000.
    EXPECT_EQ(ms, 45000u);
    // Progress: an earlier start is ignored, a later one taken.
    ASSERT_TRUE(Feed(Wire(382).U32(20000)));
    // 15000 ms have passed by now. The 20000 before this would move the start back and is ignored;
    // 12000 moves it forward and is taken, which leaves 48000.
    ASSERT_TRUE(Feed(Wire(382).U32(12000)));
    MissionCliClockGet(&ms);
    EXPECT_EQ(ms, 48000u);
    ASSERT_TRUE(Feed(Wire(384).U32(30000)));
    // Message 384 freezes the clock at 30000 ms passed, so another nine seconds make no
    // difference: 60000 - 30000.
    s_nowMs += 9000;
    MissionCliClockGet(&ms);
    EXPECT_EQ(ms, 30000u);
    ASSERT_TRUE(Feed(Wire(385).Text(L"New").U8(0)));
    ASSERT_TRUE(Feed(Wire(381)));
    EXPECT_EQ(MissionCliClockGet(&ms), 0);
    // The second 383 finds a clock in place, so the old one is reported as removed before the new
    // one is posted.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{MISSION_MSG_CLOCK, MISSION_MSG_CLOCK_REMOVED,
                                              MISSION_MSG_CLOCK, MISSION_MSG_CLOCK,
                                              MISSION_MSG_CLOCK, MISSION_MSG_CLOCK_REMOVED}));
    // Flags 3 set both server bits, which are posted as two separate values.
    EXPECT_EQ(s_posted[0].words, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(s_posted[4].text, L"New");
    // Without a clock: dropped.
    vhtest::LogCapture capture;
    ASSERT_TRUE(Feed(Wire(382).U32(1)));
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission protocol: message 382 dropped"), 1u);
}

TEST_F(MissionCliTest, ConfigurationValues) {
    ASSERT_TRUE(Feed(Wire(388).Text(L"MsgQueueFlushMs").U32(33)));
    ASSERT_TRUE(Feed(Wire(386).Text(L"Other").U32(5)));
    ASSERT_TRUE(Feed(Wire(387).Text(L"Text").Text(L"value")));
    EXPECT_EQ(MissionCliConfigGet("MsgQueueFlushMs", 16), 33u);
    // Names are compared with their case, so this one is unknown and gives the default.
    EXPECT_EQ(MissionCliConfigGet("msgqueueflushms", 16), 16u);
    // Message 386 fills a table of its own. MissionCliConfigGet reads only what 388 sent, so the 5
    // is not found.
    EXPECT_EQ(MissionCliConfigGet("Other", 9), 9u);
    ASSERT_TRUE(Feed(Wire(388).Text(L"MsgQueueFlushMs").U32(40)));
    // A second value for a known name replaces the first instead of adding an entry.
    EXPECT_EQ(MissionCliConfigGet("MsgQueueFlushMs", 16), 40u);
    // Names are kept to 127 characters.
    ASSERT_TRUE(Feed(Wire(388).Text(std::wstring(127, L'n')).U32(1)));
    EXPECT_EQ(MissionCliConfigGet(std::string(127, 'n').c_str(), 0), 1u);
}

TEST_F(MissionCliTest, ProgressBars) {
    // The value is one signed byte, so 0xFE reads back as -2. The empty second caption means there
    // is none, and the query gives null for it.
    ASSERT_TRUE(Feed(Wire(415).U8(3).Text(L"Cap").Text(L"").U8(0xFE).F32(0.5f).F32(0.0f).U32(1).U32(2)));
    MissionProgress bar;
    ASSERT_EQ(MissionCliProgressGet(3, &bar), 1);
    EXPECT_STREQ(bar.caption1, L"Cap");
    EXPECT_EQ(bar.caption2, nullptr);
    EXPECT_EQ(bar.value, -2);
    // Rate 0.5 from 0: full after two seconds, and stays.
    MissionCliProgressTick(1.0f);
    MissionCliProgressGet(3, &bar);
    EXPECT_FLOAT_EQ(bar.fill, 0.5f);
    MissionCliProgressTick(1.0f);
    MissionCliProgressGet(3, &bar);
    EXPECT_FLOAT_EQ(bar.fill, 1.0f);
    MissionCliProgressTick(5.0f);
    MissionCliProgressGet(3, &bar);
    // The fill stays between 0 and 1 however long the tick is; without the limit five more seconds
    // at 0.5 would give 3.5.
    EXPECT_FLOAT_EQ(bar.fill, 1.0f);
    ASSERT_TRUE(Feed(Wire(417).U8(3).U8(5).F32(-1.0f).F32(0.25f).U32(7).U32(8)));
    // Both captions are replaced together, so the empty first one removes "Cap" instead of leaving
    // it.
    ASSERT_TRUE(Feed(Wire(418).U8(3).Text(L"").Text(L"Two")));
    MissionCliProgressGet(3, &bar);
    EXPECT_EQ(bar.value, 5);
    EXPECT_EQ(bar.caption1, nullptr);
    EXPECT_STREQ(bar.caption2, L"Two");
    MissionCliProgressTick(1.0f);
    MissionCliProgressGet(3, &bar);
    // 0.25 - 1.0 would be below zero, so the lower limit applies.
    EXPECT_FLOAT_EQ(bar.fill, 0.0f);
    ASSERT_TRUE(Feed(Wire(416).U8(3)));
    EXPECT_EQ(MissionCliProgressGet(3, &bar), 0);
    // A bar that does not exist returns 0 and also clears the record, so the caller does not keep
    // showing the last values read.
    EXPECT_EQ(bar.id, 0u);
    // The create, the two changes and the removal are posted. The ticks are not; a window has to
    // query the fill itself.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{MISSION_MSG_BAR_ADDED, MISSION_MSG_BAR_CHANGED,
                                              MISSION_MSG_BAR_CHANGED, MISSION_MSG_BAR_REMOVED}));

    // Broken rules drop the message: id 32 or more, a second create,
    // updating, retexting or removing a missing bar.
    s_posted.clear();
    vhtest::LogCapture capture;
    ASSERT_TRUE(Feed(Wire(415).U8(32).Text(L"").Text(L"").U8(0).U32(0).U32(0).U32(0).U32(0)));
    ASSERT_TRUE(Feed(Wire(415).U8(1).Text(L"").Text(L"").U8(0).U32(0).U32(0).U32(0).U32(0)));
    ASSERT_TRUE(Feed(Wire(415).U8(1).Text(L"").Text(L"").U8(0).U32(0).U32(0).U32(0).U32(0)));
    ASSERT_TRUE(Feed(Wire(417).U8(2).U8(0).U32(0).U32(0).U32(0).U32(0)));
    ASSERT_TRUE(Feed(Wire(418).U8(2).Text(L"").Text(L"")));
    ASSERT_TRUE(Feed(Wire(416).U8(255)));
    EXPECT_EQ(Codes(), std::vector<uint32_t>{MISSION_MSG_BAR_ADDED});
    // Six messages, of which only the first create of bar 1 is good. The prefix matches 415 to
    // 418, so the five refusals are counted together.
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission protocol: message 41"), 5u);
    // A bad rate (not a number) fills nothing.
    ASSERT_TRUE(Feed(Wire(417).U8(1).U8(0).U32(0x7FC00000).U32(0x7FC00000).U32(0).U32(0)));
    MissionCliProgressTick(1.0f);
    MissionCliProgressGet(1, &bar);
    // Rate and fill are both not a number here. Such a value fails every ordinary comparison, so a
    // plain limit to 0 and 1 could let it through; it has to end as 0.
    EXPECT_FLOAT_EQ(bar.fill, 0.0f);
}

Wire ObserveWire(uint32_t key, uint32_t teams) {
    Wire w(412);
    // The last byte is the number of team blocks that follow. Key, count and names differ between
    // the games, so mixed-up entries are noticed.
    w.U32(key).U16(0x1111).U16(0x2222).U8(1).U8(2).U8(3).U8(teams);
    for (uint32_t t = 0; t < teams; ++t)
        w.U8(3).U8(21 + t).U8(3).U8(4).U8(5).U8(6).U8(7).U16(0x1234).U8(9).Text(t ? L"Blue" : L"Red");
    return w;
}

TEST_F(MissionCliTest, TheObserveList) {
    ASSERT_TRUE(Feed(ObserveWire(0xABCDEF01, 2)));
    ASSERT_TRUE(Feed(ObserveWire(5, 0)));
    // Games that 412 announces are held back; message 413 makes them the current list in one step,
    // so the UI does not see a half-filled one.
    EXPECT_EQ(MissionCliObserveCount(), 0u);
    ASSERT_TRUE(Feed(Wire(413)));
    ASSERT_EQ(MissionCliObserveCount(), 2u);
    const MissionObserveEntry* entry = MissionCliObserveGetAt(0);
    ASSERT_TRUE(entry);
    // Table and key index lead to the same object, so an entry must leave both together or the
    // index would point to freed memory.
    EXPECT_EQ(entry, MissionCliObserveFind(0xABCDEF01));
    EXPECT_EQ(entry->fields[6], 2u);
    // The words are not in wire order: word 0 is the second byte of the team block, 21 for the
    // first team.
    EXPECT_EQ(entry->teams[0].words[0], 21u);
    EXPECT_EQ(entry->teams[0].words[1], 1u);
    EXPECT_EQ(entry->teams[0].words[2], 1u);
    EXPECT_EQ(entry->teams[1].words[8], 0x1234u);
    EXPECT_STREQ(entry->teams[1].name, L"Blue");
    // A game without teams still has its team slots, with null names. The name therefore tells
    // whether a slot is in use.
    EXPECT_EQ(MissionCliObserveGetAt(1)->teams[0].name, nullptr);
    EXPECT_EQ(MissionCliObserveGetAt(2), nullptr);

    MissionCliObserve(0xABCDEF01);
    // A game the server removed meanwhile: nothing sent, a line.
    vhtest::LogCapture capture;
    MissionCliObserve(77);
    // 0xABCDEF01 is 2882400001 in decimal. Key 77, in no list, sends nothing and is logged as
    // 0000004d.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"140 2882400001 /8"}));
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission client: game 0000004d is no longer listed"), 1u);

    // Requests within 15 s post the current list instead.
    s_posted.clear();
    s_sent.clear();
    MissionCliRequestObserveList();
    s_nowMs += 14999;
    MissionCliRequestObserveList();
    s_nowMs += 1;
    MissionCliRequestObserveList();
    // The first request goes out because the test clock stands at 100 s and none was made before.
    // 14999 ms later the held list is posted instead, and at exactly 15000 ms a new request is
    // allowed.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"141 /4", "141 /4"}));
    EXPECT_EQ(Codes(), std::vector<uint32_t>{MISSION_MSG_OBSERVE_LIST});
}

// ---------------------------------------------------------------------------
// Tournaments.

Wire TournWire(uint16_t id, uint32_t tourn, uint32_t kind, uint32_t age, uint32_t delay,
               uint32_t state, uint32_t schedule = 1) {
    // The fixed values equal their field's position, 4 in field 4, 6 in field 6 and so on up to
    // 22, so a value found in the record names the wire field it came from. Field 3 is a name's
    // text id, field 5 the age, field 8 the delay and field 23 the state.
    Wire w(id);
    w.U32(tourn).U8(kind).U32(2684).U32(4).U32(age).U32(6).U32(7).U32(delay);
    w.U8(9).U8(10).U8(11).U8(schedule).U8(13);
    w.U16(14).U16(15).U16(16).U16(17).U16(18).U32(19).U8(20).U8(21).U32(22).U8(state);
    return w;
}

Wire EntryWire(uint16_t id, uint32_t key, uint32_t type, uint32_t value, const wchar_t* name) {
    // Messages 372 and 374 share this layout: one adds an entry, the other changes the entry of
    // the same key and type.
    return Wire(id).U32(key).U16(type).U8(value).Text(name);
}

Wire MatchWire(uint32_t first, const std::wstring& name, const std::wstring& tag) {
    Wire w(375);
    // Field 4 is 0xFFFF, which the record stores widened to 0xFFFFFFFF. The fields from 5 on again
    // hold their own number.
    w.U16(first).Text(name).Text(tag).U16(0xFFFF);
    for (int k = 5; k <= 8; ++k)
        w.U8(k);
    w.U16(9).U16(10);
    for (int k = 11; k <= 14; ++k)
        w.U8(k);
    w.U16(15).U16(16).U32(17).U32(18).U32(19).U8(20);
    return w;
}

class MissionTournTest : public MissionCliTest {
protected:
    void SetUp() override {
        MissionCliTest::SetUp();
        const uint32_t map = MapOfType(4);
        ASSERT_LT(map, MISSIONS);
        ASSERT_TRUE(Enter(map, 0, 0));
        // Entering the instance posts too. Clearing here lets the tests compare the complete list
        // of codes from their first message on.
        s_posted.clear();
    }
};

TEST_F(MissionTournTest, ABatchIsInvisibleUntilItEnds) {
    ASSERT_TRUE(Feed(TournWire(368, 1, 1, 0, 100, 1)));
    // Outside a batch, a record goes straight into the displayed table.
    EXPECT_TRUE(MissionCliTournGet(1));
    ASSERT_TRUE(Feed(Wire(366)));
    ASSERT_TRUE(Feed(TournWire(368, 2, 1, 0, 100, 1)));
    // After 366 records go into the other table, and the queries keep reading the displayed one.
    EXPECT_FALSE(MissionCliTournGet(2));
    EXPECT_TRUE(MissionCliTournGet(1));
    ASSERT_TRUE(Feed(Wire(367)));
    EXPECT_TRUE(MissionCliTournGet(2));
    // Message 367 swaps the finished table in; it does not merge. Tournament 1 was not in the
    // batch and is gone.
    EXPECT_FALSE(MissionCliTournGet(1));
    EXPECT_EQ(MissionCliTournCount(), 1u);
    // The cursor starts at 0 and belongs to the caller, who passes it again for the next record
    // until null comes back.
    uint32_t cursor = 0;
    EXPECT_EQ(MissionCliTournNext(&cursor), MissionCliTournGet(2));
    EXPECT_EQ(MissionCliTournNext(&cursor), nullptr);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{MISSION_MSG_TOURN_TABLE, MISSION_MSG_TOURN_ENTRIES,
                                              MISSION_MSG_TOURN_TABLE}));
    // The record is positional: f3 the name, f8 the delay, f23 the state.
    const MissionTourn* t = MissionCliTournGet(2);
    EXPECT_EQ(t->words[MISSION_TOURN_NAME], 2684u);
    EXPECT_EQ(t->words[MISSION_TOURN_DELAY], 100u);
    EXPECT_EQ(t->words[4], 6u);
    EXPECT_EQ(t->words[MISSION_TOURN_SCHEDULE], 1u);
    // Fields 20 and 21 change places on their way into the record, which only distinct values can
    // show.
    EXPECT_EQ(t->words[18], 21u);
    EXPECT_EQ(t->words[19], 20u);
    EXPECT_EQ(t->words[MISSION_TOURN_STATE], 1u);
    // The age was 0, so the start is the current second. It is kept as a point in time, which lets
    // the seconds left be worked out later without a new message.
    EXPECT_EQ(t->startSecond, s_nowSeconds);
}

TEST_F(MissionTournTest, BrokenRulesAreDropped) {
    vhtest::LogCapture capture;
    ASSERT_TRUE(Feed(Wire(367)));                          // end without a begin
    // This 366 is the valid one; the batch it opens makes the next 366 an error and stays open
    // until the 367 below.
    ASSERT_TRUE(Feed(Wire(366)));
    ASSERT_TRUE(Feed(Wire(366)));                          // a second begin
    ASSERT_TRUE(Feed(Wire(369).U32(9)));                   // remove an absent one
    ASSERT_TRUE(Feed(Wire(370).U32(9)));                   // clear an absent one
    ASSERT_TRUE(Feed(TournWire(371, 9, 1, 0, 0, 1)));      // replace an absent one
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission protocol: message 3"), 5u);
    EXPECT_EQ(MissionCliTournCount(), 0u);
    // An id of 0x7FFFFFFF is one record, no table of that size.
    ASSERT_TRUE(Feed(Wire(367)));
    // The tables are maps by id, so a huge id costs one node and no more than a small one.
    ASSERT_TRUE(Feed(TournWire(368, 0x7FFFFFFF, 1, 0, 0, 1)));
    EXPECT_EQ(MissionCliTournCount(), 1u);
    EXPECT_TRUE(MissionCliTournGet(0x7FFFFFFF));
    ASSERT_TRUE(Feed(TournWire(371, 0x7FFFFFFF, 1, 0, 5, 1)));
    EXPECT_EQ(MissionCliTournGet(0x7FFFFFFF)->words[MISSION_TOURN_DELAY], 5u);
    ASSERT_TRUE(Feed(Wire(369).U32(0x7FFFFFFF)));
    EXPECT_EQ(MissionCliTournCount(), 0u);
    // The table stops at its ceiling.
    for (uint32_t id = 0; id < MISSION_TOURN_MAX + 5; ++id)
        ASSERT_TRUE(Feed(TournWire(368, id * 1000, 1, 0, 0, 9)));
    // 261 records with ids far apart are sent and the table keeps 256. The limit counts records
    // and has nothing to do with the size of the ids.
    EXPECT_EQ(MissionCliTournCount(), MISSION_TOURN_MAX);
}

TEST_F(MissionTournTest, MatchRecordsAndWatchingARound) {
    ASSERT_TRUE(Feed(TournWire(368, 4, 1, 0, 0, 9)));
    // Match records come before their round is known. They wait in a queue until message 376 names
    // the tournament and the round they belong to.
    ASSERT_TRUE(Feed(MatchWire(1, std::wstring(40, L'n'), L"ABCDE")));
    ASSERT_TRUE(Feed(MatchWire(2, L"second", L"T")));
    // Takes both queued records into round 2 of tournament 4. The 7 is kept with the round and
    // sent back when it is watched.
    ASSERT_TRUE(Feed(Wire(376).U32(4).U16(2).U8(7)));
    ASSERT_EQ(MissionCliTournGetMatchCount(4, 2), 2u);
    const MissionMatch* m = MissionCliTournGetMatch(4, 2, 0);
    ASSERT_TRUE(m);
    // 40 characters are cut to 31 and the terminator, and the five of the tag to four. Cutting is
    // what makes an overlong server name fit the record.
    EXPECT_EQ(std::wstring(m->name), std::wstring(31, L'n'));
    EXPECT_STREQ(m->tag, L"ABCD");
    EXPECT_EQ(m->words[1], 0xFFFFFFFFu);
    EXPECT_EQ(m->words[6], 10u);  // field 10 before field 9
    EXPECT_EQ(m->words[7], 9u);
    EXPECT_EQ(m->words[17], 1u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 2, 1)->words[17], 2u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 2, 2), nullptr);
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{4, 2}));
    // For an unknown tournament the queue is freed.
    ASSERT_TRUE(Feed(MatchWire(3, L"x", L"")));
    ASSERT_TRUE(Feed(Wire(376).U32(5).U16(0).U8(0)));
    // The records must go even though there is no place for them. Left in the queue, they would
    // turn up in the next round that arrives.
    EXPECT_TRUE(Ctx()->matchQueue.empty());

    // Two watch requests 1 s apart (2 s after the round came) send one 148.
    s_nowMs += 2000;
    EXPECT_EQ(MissionCliTournWatchRound(4, 2), 0u);
    s_nowMs += 1000;
    // The result is the time still to wait, 0 when the request went out. Requests are 2000 ms
    // apart, so one second after the first there are 1000 left.
    EXPECT_EQ(MissionCliTournWatchRound(4, 2), 1000u);
    // After a minute the flag goes back to 0; a missing round sends flag 0.
    s_nowMs += 60001;
    MissionCliTournWatchRound(4, 2);
    MissionCliTournWatchRound(4, 9);
    MissionCliTournWatchRound(77, 0);
    // The first carries the round's 7, the second 0 because over a minute has passed, the third 0
    // because round 9 does not exist. Tournament 77 is unknown and sends nothing at all.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"148 4 2 7 /16", "148 4 2 0 /16",
                                                "148 4 9 0 /16"}));
}

TEST_F(MissionTournTest, TheNotice) {
    // Started 100 s ago with a delay of 10 s: remaining 0, still the notice.
    ASSERT_TRUE(Feed(TournWire(368, 4, 1, 100, 10, 1)));
    // The entry is what brings up the notice: a tournament without an entry of the player's does
    // not count.
    ASSERT_TRUE(Feed(EntryWire(372, 4, 3, 1, L"me")));
    ASSERT_EQ(s_posted.back().code, MISSION_MSG_TOURN_NOTICE);
    // A text, kind 4, tournament 4, and 0 seconds left: 10 - 100 is below zero and is held at 0.
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{1, 4, 4, 0}));
    EXPECT_EQ(MissionCliTournGetType(4), 3u);
    // A nearer one wins; its state-2 text depends on the party.
    ASSERT_TRUE(Feed(TournWire(368, 4, 1, 0, 50, 1)));
    ASSERT_TRUE(Feed(TournWire(368, 6, 1, 0, 30, 2)));
    s_partyBlocked = true;
    s_partyEntering = true;
    ASSERT_TRUE(Feed(EntryWire(372, 6, 1, 4, L"team")));
    // 30 seconds are fewer than 50, so tournament 6 replaces 4. Blocked, entering and still able
    // to form a party gives kind 6.
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{1, 6, 6, 30}));
    // The party's answers are asked for, not pushed, so a change shows only when
    // MissionCliTournUpdate runs. Without the ability to form a party the kind becomes 4, and once
    // the block is lifted as well it becomes 5.
    s_partyCanForm = false;
    MissionCliTournUpdate();
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{1, 4, 6, 30}));
    s_partyBlocked = false;
    MissionCliTournUpdate();
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{1, 5, 6, 30}));
    // Entry values outside the set do not count; removing the entries clears.
    ASSERT_TRUE(Feed(EntryWire(374, 6, 1, 2, L"team")));
    // The entry's value 2 takes tournament 6 out of the choice, and tournament 4 returns with its
    // own 50 seconds.
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{1, 4, 4, 50}));
    // Type 0 removes the entry whatever its type, here 3. Any other type must match, so the next
    // message leaves the entry of tournament 6 alone.
    ASSERT_TRUE(Feed(Wire(373).U32(4).U16(0)));
    ASSERT_TRUE(Feed(Wire(373).U32(6).U16(9)));  // another type: stays
    EXPECT_EQ(MissionCliTournGetType(6), 1u);
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{0, 0, 0, 0}));
    // The empty notice is posted only when one was shown before. A further update finds nothing to
    // clear and stays silent.
    const size_t posts = s_posted.size();
    MissionCliTournUpdate();
    EXPECT_EQ(s_posted.size(), posts);
}

// Names from the server that become literal parameters of coded texts: code
// units 1 to 9 (the coded strings' own control words) never reach the
// encoder, which would refuse them with an assertion.
TEST_F(MissionTournTest, ServerNamesWithControlWordsAreSafeParameters) {
    ASSERT_TRUE(Feed(TournWire(368, 6, 1, 0, 30, 2)));
    ASSERT_TRUE(Feed(EntryWire(372, 6, 1, 4, L"a\x01" L"b\x09" L"c\x0a")));
    ASSERT_EQ(s_posted.back().code, MISSION_MSG_TOURN_NOTICE);
    EXPECT_EQ(s_posted.back().words[0], 1u);
    // 1 and 9 are the ends of the replaced range; 0x0a is just outside it and is kept.
    EXPECT_STREQ(Ctx()->tournEntries[0].name, L"a\xFFFD" L"b\xFFFD" L"c\x0a");
    ASSERT_TRUE(Feed(EntryWire(374, 6, 1, 4, L"\x02\x03")));
    EXPECT_STREQ(Ctx()->tournEntries[0].name, L"\xFFFD\xFFFD");
}

// ---------------------------------------------------------------------------
// Scores and team parties.

class MissionTeamTest : public MissionCliTest {
protected:
    void SetUp() override {
        MissionCliTest::SetUp();
        // Kind 1, because the team queries assert that the current map is a game map.
        ASSERT_TRUE(Enter(31, 1, 0));
        s_posted.clear();
    }
    bool Party(uint32_t id, uint32_t token, uint32_t flags, uint32_t team, const wchar_t* name) {
        // The constant 3 is the colour, which the colour query is expected to return. The name is
        // the party's own, used when no account or guild flag asks for another.
        return Feed(Wire(428).U16(id).U32(token).U8(flags).U8(team).U8(3).Text(name));
    }
};

TEST_F(MissionTeamTest, PartiesOfATeam) {
    ASSERT_TRUE(Party(5, 77, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 1, L"P5"));
    ASSERT_TRUE(Party(6, 77, TEAM_PARTY_FLAG_ACCOUNT, 1, L"P6"));
    ASSERT_TRUE(Party(8, 88, 0, 2, L"P8"));
    // The second argument counts within the team, in the order the parties arrived. Past the last
    // one the result is 0.
    EXPECT_EQ(MissionCliTeamGet(77, 0), 5u);
    EXPECT_EQ(MissionCliTeamGet(77, 1), 6u);
    EXPECT_EQ(MissionCliTeamGet(77, 2), 0u);
    EXPECT_TRUE(MissionCliTeamTokenExists(88));
    EXPECT_FALSE(MissionCliTeamTokenExists(99));
    EXPECT_EQ(MissionCliTeamPartyGetCount(), 3u);
    std::vector<uint32_t> tokens;
    MissionCliTeamPartyListTokens(&tokens);
    // One token for each party and not for each team, so 77 appears twice. A caller who wants the
    // teams must remove the repeats.
    EXPECT_EQ(tokens, (std::vector<uint32_t>{77, 77, 88}));

    ASSERT_TRUE(Feed(Wire(429).U16(5).U8(1).U8(2).U8(3).U8(4).U8(5).U16(600).U8(7).U32(8).U32(9)
                         .Text(L"Guild").Text(L"ABCDE")));
    ASSERT_TRUE(Feed(Wire(427).U16(6).U32(11).U32(12).Text(L"Acct")));
    // operator[] on a std::map would insert a null entry for an unknown id, so this way of looking
    // is only for parties that exist.
    EXPECT_STREQ(Ctx()->teamParties[5]->guild->tag, L"ABCD");
    // The info queries serve both kinds of party: 8 comes from the guild of party 5, 12 from the
    // account of party 6.
    EXPECT_EQ(MissionCliTeamPartyGetInfoA(5), 8u);
    EXPECT_EQ(MissionCliTeamPartyGetInfoB(6), 12u);
    const uint32_t* cape = MissionCliTeamPartyGetCape(5);
    ASSERT_TRUE(cape);
    // The sixth of the seven cape values is 16 bits wide on the wire; 600 would not survive a read
    // as a byte.
    EXPECT_EQ(cape[5], 600u);
    // A cape is returned only for a party with the cape flag, so the caller has to handle null.
    EXPECT_EQ(MissionCliTeamPartyGetCape(6), nullptr);
    EXPECT_EQ(MissionCliTeamPartyGetColor(5), 3u);
    EXPECT_EQ(MissionCliTeamPartyGetColor(99), 7u);
    EXPECT_EQ(MissionCliTeamPartyGetTeam(8), 2u);
    EXPECT_EQ(std::wstring(MissionCliTeamPartyGetName(6)),
              std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Acct"}})));
    EXPECT_EQ(std::wstring(MissionCliTeamPartyGetName(99)), std::wstring(TextEncodeId(3)));

    // Broken rules are dropped: info for a missing party or one without the
    // flag, a second record for one id, an id above the ceiling.
    vhtest::LogCapture capture;
    ASSERT_TRUE(Feed(Wire(427).U16(5).U32(1).U32(2).Text(L"x")));
    ASSERT_TRUE(Feed(Wire(427).U16(40).U32(1).U32(2).Text(L"x")));
    ASSERT_TRUE(Feed(Wire(429).U16(6).U8(1).U8(2).U8(3).U8(4).U8(5).U16(6).U8(7).U32(8).U32(9)
                         .Text(L"G").Text(L"T")));
    ASSERT_TRUE(Party(5, 1, 0, 0, L"again"));
    ASSERT_TRUE(Party(0xFFFF, 1, 0, 0, L"far"));
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission protocol: message 42"), 5u);
    // The refused 427 must leave no account behind. Party 5 belongs to a guild, and the name query
    // chooses by what the party has.
    EXPECT_FALSE(Ctx()->teamParties[5]->account);
    EXPECT_EQ(MissionCliTeamPartyGetCount(), 3u);

    // Outside a game map the queries are a caller's fault.
    ASSERT_TRUE(Enter(30, 0, 0));
    // The parties from before do not matter here: entering an outpost is enough to make the query
    // a programming error.
    EXPECT_ASSERTS(MissionCliTeamGet(77, 0), "context->map == MISSION_MAP_GAME");
}

TEST_F(MissionTeamTest, PartyNamesWithControlWordsAreSafeParameters) {
    // One party for each way a name is built: the account name in text 8, guild name and tag in
    // text 2654, and the party's own name in text 2656. The control words have to be replaced on
    // all three ways.
    ASSERT_TRUE(Party(5, 77, TEAM_PARTY_FLAG_ACCOUNT, 1, L"P\x01"));
    ASSERT_TRUE(Party(6, 77, TEAM_PARTY_FLAG_GUILD, 1, L"P6"));
    ASSERT_TRUE(Party(7, 77, 0, 1, L"\x05"));
    ASSERT_TRUE(Feed(Wire(427).U16(5).U32(1).U32(2).Text(L"Acc\x03" L"t")));
    ASSERT_TRUE(Feed(Wire(429).U16(6).U8(1).U8(2).U8(3).U8(4).U8(5).U16(6).U8(7).U32(8).U32(9)
                         .Text(L"G\x07").Text(L"\x08" L"T")));
    EXPECT_EQ(std::wstring(MissionCliTeamPartyGetName(5)),
              std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Acc\xFFFD" L"t"}})));
    EXPECT_EQ(std::wstring(MissionCliTeamPartyGetName(6)),
              std::wstring(TextEncode(2654, {{TEXT_PARAM_STR1, L"G\xFFFD"}, {TEXT_PARAM_STR1 + 1, L"\xFFFD" L"T"}})));
    EXPECT_EQ(std::wstring(MissionCliTeamPartyGetName(7)),
              std::wstring(TextEncode(2656, {{TEXT_PARAM_STR1, L"\xFFFD"}})));
}

// Team notice lines: events 0-17 for the own team, another team and while
// observing (text id, second text, colour); nothing for 13 and above 17.
TEST_F(MissionTeamTest, TeamNoticeLines) {
    ASSERT_TRUE(Party(5, 77, 0, 1, L"Own"));
    ASSERT_TRUE(Party(6, 88, 0, 2, L"Other"));
    ASSERT_TRUE(Feed(Wire(390).U32(42)));
    // Makes party 5 the player's own, and with it token 77 the own team. Token 88 stands for the
    // others.
    s_partyId = 5;
    constexpr uint32_t G = 0xFF00FF00, R = 0xFFFF0000, W = 0xFFFFFFFF, N = 0;
    // Party 6 is on team 2, so its lines are shown in that team's colour while observing.
    const uint32_t team2 = ConstColorGetTeamColorAlt(2);
    const struct {
        uint32_t event;
        uint32_t ownText, ownColor, otherText, otherColor, obsText, obsColor;
    } cases[] = {
        {0, 2628, R, N, 0, N, 0},          {1, 2629, R, N, 0, N, 0},
        {2, 2630, G, 2631, R, 2632, team2}, {3, 37712, G, 54519, R, 54520, team2},
        {4, 2636, G, 2638, R, 2638, team2}, {5, 2633, G, 2634, R, 2635, team2},
        {6, 2639, R, N, 0, 2640, team2},    {7, 2641, W, 2641, W, 2641, W},
        {8, 2642, W, 2642, W, 2642, W},     {9, 2643, G, 2644, R, 2645, team2},
        {10, 28139, G, 28139, R, 28139, team2}, {11, 54746, R, 54745, G, 54747, W},
        {12, 58608, R, 58608, G, 58608, W}, {13, N, 0, N, 0, N, 0},
        {14, 2646, W, 2646, W, 2646, W},    {15, 2647, W, 2647, W, 2647, W},
        {16, 2648, G, N, 0, 2649, team2},   {17, 2650, G, N, 0, 2651, team2},
        {18, N, 0, N, 0, N, 0},             {255, N, 0, N, 0, N, 0},
    };
    const std::wstring teamName = TextEncodeId(ConstColorGetTeamColorText(2));
    for (const auto& c : cases) {
        for (int view = 0; view < 3; ++view) {
            const uint32_t text = view == 0 ? c.ownText : view == 1 ? c.otherText : c.obsText;
            const uint32_t color = view == 0 ? c.ownColor : view == 1 ? c.otherColor : c.obsColor;
            // The view is switched by writing the flag directly, because another message 408 would
            // also reset the parties.
            Ctx()->playerFlags = view == 2 ? PLAYER_FLAG_OBSERVER : 0;
            s_posted.clear();
            ASSERT_TRUE(Feed(Wire(399).U8(c.event).U32(view == 0 ? 77 : 88)));
            // The table's N means that no line exists for this view, so not even an empty notice
            // may be posted.
            if (!text) {
                EXPECT_TRUE(s_posted.empty()) << c.event << " " << view;
                continue;
            }
            ASSERT_EQ(s_posted.size(), 1u) << c.event << " " << view;
            // An observer has no own side, so every line names the team by its colour. Of the
            // other lines only event 4 about another team does so.
            const bool named = view == 2 || (c.event == 4 && view == 1);
            const std::wstring want = named ? std::wstring(TextEncode(text, {{TEXT_PARAM_CODED1, teamName.c_str()}}))
                                            : std::wstring(TextEncodeId(text));
            EXPECT_EQ(s_posted[0].text, want) << c.event << " " << view;
            EXPECT_EQ(s_posted[0].words[3], color) << c.event << " " << view;
            // A second text: 14 always; 16 and 17 when playing (map type
            // not 0, 3 or 16).
            const uint32_t type = MissionCliGetMapType();
            // The map's type comes from the mission table, so the expectation is worked out with
            // the same exceptions instead of being fixed to map 31.
            const bool second = c.event == 14 || ((c.event == 16 || c.event == 17) && view != 2 &&
                                                  type != 0 && type != 3 && type != 16);
            EXPECT_EQ(s_posted[0].words[0], second ? 1u : 0u) << c.event << " " << view;
        }
    }
    // A token no party has: nothing.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(399).U8(2).U32(1234)));
    EXPECT_TRUE(s_posted.empty());
}

// A timer score runs from its message 421 on; the record posted carries the
// flags as the server sent them (the running bit is the client's own).
TEST_F(MissionTeamTest, ScoreTimers) {
    ASSERT_TRUE(Feed(Wire(421).U8(2).U8(2).U32(60000).Text(L"T1").U32(1).Text(L"T2").U32(2).U8(3).U8(4)));
    ASSERT_EQ(s_posted.size(), 1u);
    // Id, flags, total. The flags are the 2 that was sent: if the client's running bit were posted
    // as well, this would differ.
    EXPECT_EQ(s_posted[0].words, (std::vector<uint32_t>{2, 2, 60000}));
    EXPECT_EQ(s_posted[0].text, L"T1");
    s_nowMs += 10000;
    EXPECT_EQ(MissionCliScoreGetTime(2), 50000u);
    ASSERT_TRUE(Feed(Wire(424).U8(2).U32(15000)));
    s_nowMs += 10000;
    // Message 424 holds the timer at 15000 ms passed. Ten more seconds do not count, and 60000 -
    // 15000 is left.
    EXPECT_EQ(MissionCliScoreGetTime(2), 45000u);
    ASSERT_TRUE(Feed(Wire(423).U8(2).U32(0)));
    s_nowMs += 50000;
    EXPECT_EQ(MissionCliScoreGetTime(2), 0u);
    ASSERT_TRUE(Feed(Wire(421).U8(3).U8(0).U32(0).Text(L"").U32(0).Text(L"").U32(0).U8(0).U8(0)));
    // Flags 0 make this score a plain value and no timer, so its time is 0, the same answer an
    // unknown score gets further down.
    EXPECT_EQ(MissionCliScoreGetTime(3), 0u);
    ASSERT_TRUE(Feed(Wire(422).U8(2)));
    EXPECT_EQ(MissionCliScoreGetTime(2), 0u);
    EXPECT_EQ(s_posted.back().code, MISSION_MSG_SCORE_REMOVED);
}

TEST_F(MissionTeamTest, TheConnectionsCloseResetsTheInstanceTables) {
    ASSERT_TRUE(Party(5, 77, 0, 1, L"P5"));
    ASSERT_TRUE(Feed(Wire(415).U8(1).Text(L"").Text(L"").U8(0).U32(0).U32(0).U32(0).U32(0)));
    ASSERT_TRUE(Feed(ObserveWire(1, 1)));
    ASSERT_TRUE(Feed(Wire(413)));
    ASSERT_TRUE(Feed(Wire(388).Text(L"Kept").U32(3)));
    MissionCliSetCharacterName(L"Name");
    MissionCliResetInstance();
    EXPECT_EQ(MissionCliObserveCount(), 0u);
    MissionProgress bar;
    EXPECT_EQ(MissionCliProgressGet(1, &bar), 0);
    EXPECT_TRUE(Ctx()->teamParties.empty());
    // Configuration belongs to the server session and not to the instance, so it outlives the
    // reset. The parties, the bars, the observe list and the character's name do not.
    EXPECT_EQ(MissionCliConfigGet("Kept", 0), 3u);
    EXPECT_STREQ(MissionCliGetCharacterName(), L"");
}

// ---------------------------------------------------------------------------
// Mission versions and the fetch of changed missions.

std::vector<uint8_t> s_storeFile;
bool s_storeWritten;
// Filled by position, like the other hook tables. Only the store's own file is kept; writes of
// other files report success and vanish. The constant time lets a test compare the store's stamp
// exactly.
const MissionFileIo s_storeIo = {
    [](uint32_t id, std::vector<uint8_t>* out) {
        if (id != MISSION_STORE_FILE_ID || s_storeFile.empty())
            return false;
        *out = s_storeFile;
        return true;
    },
    [](uint32_t id, const void* data, uint32_t bytes) {
        if (id == MISSION_STORE_FILE_ID) {
            s_storeFile.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
            s_storeWritten = true;
        }
        return true;
    },
    [](uint32_t) {},
    [] { return (uint64_t)133000000000000000ull; },
    nullptr,
    nullptr,
};

class MissionFetchTest : public MissionCliTest {
protected:
    void SetUp() override {
        MissionCliTest::SetUp();
        s_storeFile.clear();
        s_storeWritten = false;
        // The store is loaded on first use, so the hooks may come after the context is created,
        // but they must be in place before the first message that touches it.
        MissionSetFileIo(&s_storeIo);
    }
    void TearDown() override {
        MissionSetFileIo(nullptr);
        MissionCliTest::TearDown();
    }
    // Eight missions to a byte, lowest bit first: mission 876 is bit 4 of byte 109.
    static bool Bit(const uint8_t* mask, uint32_t mission) { return mask[mission / 8] & (1 << (mission % 8)); }
};

TEST_F(MissionFetchTest, LanguageChangesAreSentOnlyWhileConnected) {
    // No connection yet, so neither call may send; the same two calls are repeated once the flag
    // is set.
    MissionCliSetTextLanguage(3);
    MissionCliSetAudioLanguage(2);
    EXPECT_TRUE(s_sent.empty());
    Ctx()->playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetTextLanguage(3);
    MissionCliSetAudioLanguage(2);
    MissionCliSetTextLanguage(11);
    MissionCliSetAudioLanguage(11);
    // One message for each valid change. The two calls with 11 are above the highest code, 10, and
    // add nothing.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"146 3 /8", "147 2 /8"}));
}

// A text or audio language change makes the content fetched so far stale,
// connected or not: the mask is cleared, stamped now and written. Codes
// above 10 change nothing.
TEST_F(MissionFetchTest, ALanguageChangeForgetsWhichMissionsAreCurrent) {
    const struct {
        bool audio;
        uint32_t code;
        bool connected;
        bool forgets;
    } cases[] = {
        {false, 3, false, true}, {false, 3, true, true}, {true, 2, false, true},
        {true, 0, true, true},   {false, 11, true, false}, {true, 11, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audio << " " << c.code << " " << c.connected);
        // The flag would otherwise stay set from the case before, and the unconnected cases would
        // not be what they claim.
        Ctx()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
        ASSERT_TRUE(Feed(Wire(414).U8(2).U16(3).U32(0).U16(876).U32(0)));
        ASSERT_TRUE(Bit(Ctx()->store.mask, 3));
        // A value the hook's clock never gives, so an untouched stamp can be told from a new one.
        Ctx()->store.stamp = 5;
        s_storeWritten = false;
        if (c.connected)
            Ctx()->playerFlags |= PLAYER_FLAG_CONNECTED;
        if (c.audio)
            MissionCliSetAudioLanguage(c.code);
        else
            MissionCliSetTextLanguage(c.code);
        const MissionStore& store = Ctx()->store;
        if (!c.forgets) {
            EXPECT_TRUE(Bit(store.mask, 3));
            EXPECT_EQ(store.stamp, 5u);
            EXPECT_FALSE(s_storeWritten);
            continue;
        }
        EXPECT_EQ(std::count(store.mask, store.mask + MISSION_STORE_MASK_BYTES, 0),
                  (ptrdiff_t)MISSION_STORE_MASK_BYTES);
        EXPECT_EQ(store.stamp, 133000000000000000ull);
        // The store has been written, so nothing is left to save. A dirty flag here would mean
        // that the change was only noted.
        EXPECT_FALSE(store.flags & MISSION_STORE_DIRTY);
        ASSERT_TRUE(s_storeWritten);
        // The file holds the cleared mask: read back, mission 3 is stale.
        MissionStore back;
        ASSERT_TRUE(MissionStoreReadImage(&back, (uint32_t)s_storeFile.size(), s_storeFile.data(),
                                          133000000000000000ull));
        EXPECT_FALSE(MissionStoreIsCurrent(back, 3));
        EXPECT_FALSE(MissionStoreIsCurrent(back, 876));
    }
}

TEST_F(MissionFetchTest, VersionsThatAllMatchSendTheMaskAtOnce) {
    // An empty store holds version 0 for every mission.
    ASSERT_TRUE(Feed(Wire(414).U8(2).U16(3).U32(0).U16(876).U32(0)));
    ASSERT_EQ(s_sent.size(), 1u);
    // Only the beginning is compared, because the mask's address follows. 112 is its size in
    // bytes.
    EXPECT_EQ(s_sent[0].substr(0, 8), "144 112 ");
    const uint8_t* mask = Ctx()->store.mask;
    EXPECT_TRUE(Bit(mask, 3));
    EXPECT_TRUE(Bit(mask, 876));
    // Matching versions mark only the missions the message names. Mission 4 was not in it and
    // stays unmarked, although its stored version is 0 too.
    EXPECT_FALSE(Bit(mask, 4));
    EXPECT_TRUE(s_storeWritten);
    EXPECT_FALSE(Ctx()->store.flags & MISSION_STORE_DIRTY);
}

TEST_F(MissionFetchTest, ChangedMissionsAreFetchedOldestFirst) {
    ASSERT_TRUE(Feed(Wire(414).U8(3).U16(20).U32(5).U16(3).U32(0).U16(21).U32(6)));
    // Mission 3 matches the stored version 0 and is marked at once. 20 and 21 differ and are
    // queued; the first is requested immediately, the other has to wait.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"145 20 /8"}));
    EXPECT_FALSE(Bit(Ctx()->store.mask, 20));
    EXPECT_TRUE(Bit(Ctx()->store.mask, 3));
    // Each call takes the next step: first it requests mission 21, then, with the queue empty, it
    // sends the mask to say that the fetch is over.
    MissionCliContinueMissionFetch();
    MissionCliContinueMissionFetch();
    ASSERT_EQ(s_sent.size(), 3u);
    EXPECT_EQ(s_sent[1], "145 21 /8");
    EXPECT_EQ(s_sent[2].substr(0, 8), "144 112 ");
    // A mission named again while queued is fetched once.
    s_sent.clear();
    ASSERT_TRUE(Feed(Wire(414).U8(3).U16(30).U32(1).U16(31).U32(1).U16(30).U32(2)));
    MissionCliContinueMissionFetch();
    MissionCliContinueMissionFetch();
    // Two requests and the mask. Without the bit kept per queued mission, 30 would be requested a
    // second time.
    EXPECT_EQ(s_sent.size(), 3u);
    EXPECT_EQ(s_sent[0], "145 30 /8");
    EXPECT_EQ(s_sent[1], "145 31 /8");
    EXPECT_EQ(s_sent[2].substr(0, 8), "144 112 ");
    // Ids of 877 and more are skipped with a log line, the rest handled.
    s_sent.clear();
    ASSERT_TRUE(Feed(Wire(414).U8(2).U16(877).U32(0).U16(4).U32(0)));
    // The bad id costs only its own pair. Mission 4 matches, so nothing has to be fetched and the
    // one message is the mask.
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_TRUE(Bit(Ctx()->store.mask, 4));
}

TEST_F(MissionFetchTest, EnteringAnOutpostAsAPlayerContinuesTheFetch) {
    struct Case {
        uint32_t kind;
        uint32_t observer;
        bool sends;
    };
    // Only the outpost entered as a player goes on: fetching must wait while a game map is played
    // or a game is watched.
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 2 + c.observer);
        ASSERT_TRUE(Enter(MapOfType(4), c.kind, c.observer));
        // Entering may send messages of its own; what is counted is the answer to message 397
        // alone. With an empty queue that is the mask.
        s_sent.clear();
        ASSERT_TRUE(Feed(Wire(397)));
        EXPECT_EQ(s_sent.size(), c.sends ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------
// Map manifests.

std::vector<std::string> s_downloads;
int s_deferred;
// Records what the manifest code asks for and downloads nothing. The deferred function is never
// called either, so a test ends a download itself with IMissionManifestComplete.
const MissionManifestServices s_manifestServices = {
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        std::string line = "request " + std::to_string(flags) + ":";
        // The flags come before the ids because they are what differs between manifest types.
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(ids[i]);
        s_downloads.push_back(line);
        return (int32_t)0;
    },
    [](uint32_t (*)(), bool whenIdle) {
        ++s_deferred;
        s_downloads.push_back(whenIdle ? "defer idle" : "defer");
        return 0u;
    },
    [](uint32_t (*)()) { s_downloads.push_back("cancel defer"); },
    [] { s_downloads.push_back("cancel all"); },
    [] { return false; },
    [](uint32_t, const uint32_t*, uint32_t*, uint32_t) { return 0u; },
    [](uint32_t*, uint32_t) { return 0u; },
};

class MissionManifestDownloadTest : public MissionFetchTest {
protected:
    void SetUp() override {
        MissionFetchTest::SetUp();
        s_downloads.clear();
        s_deferred = 0;
        MissionSetManifestServices(&s_manifestServices);
        // A game map, since completing a type 0 manifest answers with 134 there. Whatever entering
        // sent is cleared afterwards.
        ASSERT_TRUE(Enter(MapOfType(4), MISSION_CLI_MAP_GAME, 0));
        s_sent.clear();
    }
    void TearDown() override {
        MissionSetManifestServices(nullptr);
        MissionFetchTest::TearDown();
    }
    // Phase data then the start of a manifest.
    bool Manifest(uint32_t type, uint32_t map, uint32_t value, const std::vector<uint8_t>& files) {
        Wire data(405);
        data.U16((uint32_t)files.size());
        for (uint8_t b : files)
            data.U8(b);
        // The order is required: 407 opens phase 1, the file ids; 405 adds data to the open phase,
        // and 406 starts the download with what has been collected. The chain stops at the first
        // message the connection refuses.
        return Feed(Wire(407).U8(1)) && Feed(data) && Feed(Wire(406).U8(type).U16(map).U32(value));
    }
};

TEST_F(MissionManifestDownloadTest, TheFileListIsDecodedAndRequestedWithTheTypesFlags) {
    ASSERT_TRUE(Manifest(2, 5, 9, {3, 0, 10, 0, 0, 0, 0, 254, 1, 0}));
    // The data is a 16-bit count, a 32-bit first id and then steps. A byte b below 254 adds b + 1,
    // so 0 leads from 10 to 11. 254 announces a 16-bit value that is added to 255, so 1 leads from
    // 11 to 267.
    EXPECT_EQ(s_downloads, (std::vector<std::string>{"request 1: 10 11 267"}));
    s_downloads.clear();
    ASSERT_TRUE(Manifest(1, 5, 9, {1, 0, 7, 0, 0, 0}));
    // Type 1 also needs to know when the download is finished, so a check is deferred until idle.
    // Type 2 above asked for nothing more after its request.
    EXPECT_EQ(s_downloads, (std::vector<std::string>{"request 17: 7", "defer idle"}));
}

TEST_F(MissionManifestDownloadTest, AManifestWithoutCompletionLeavesLowerPrioritiesWorking) {
    for (uint32_t type : {1u, 3u}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(Manifest(2, 5, 9, {1, 0, 7, 0, 0, 0}));
        // A type 2 manifest is requested and forgotten: it never counts as the running download,
        // so it cannot hold back a later one of lower priority.
        EXPECT_EQ(Ctx()->download.type, (uint32_t)MANIFEST_TYPES);
        s_downloads.clear();
        ASSERT_TRUE(Manifest(type, 5, 9, {1, 0, 8, 0, 0, 0}));
        ASSERT_FALSE(s_downloads.empty());
        EXPECT_EQ(s_downloads[0], "request " + std::to_string(type == 1 ? 17 : 9) + ": 8");
        // The download ends before the next round.
        IMissionManifestComplete();
    }
}

TEST_F(MissionManifestDownloadTest, PrioritiesDecideBetweenManifests) {
    // A smaller type number has the higher priority, so 3 cannot interrupt the running 1, but 0
    // can.
    ASSERT_TRUE(Manifest(1, 5, 9, {1, 0, 7, 0, 0, 0}));
    s_downloads.clear();
    // Lower priority while type 1 runs: dropped.
    ASSERT_TRUE(Manifest(3, 5, 9, {1, 0, 8, 0, 0, 0}));
    EXPECT_TRUE(s_downloads.empty());
    EXPECT_EQ(Ctx()->download.type, 1u);
    // Higher: the running one is cancelled.
    ASSERT_TRUE(Manifest(0, 6, 10, {1, 0, 9, 0, 0, 0}));
    // The old download is stopped completely before the new one is requested; the other way round,
    // the cancel would take the new request with it.
    EXPECT_EQ(s_downloads, (std::vector<std::string>{"cancel defer", "cancel all", "request 3: 9", "defer idle"}));
    EXPECT_EQ(Ctx()->download.type, 0u);
    EXPECT_EQ(Ctx()->download.map, 6u);
}

TEST_F(MissionManifestDownloadTest, CompletionsRecordTheMissionAndTellTheServer) {
    // Type 3: the mission is current and the fetch goes on (144, no queue).
    ASSERT_TRUE(Manifest(3, 40, 12, {1, 0, 7, 0, 0, 0}));
    IMissionManifestComplete();
    EXPECT_TRUE(MissionStoreIsCurrent(Ctx()->store, 40));
    // The version sent with the manifest, 12, becomes the stored one, so a later message 414 with
    // the same number finds nothing to fetch.
    EXPECT_EQ(Ctx()->store.values[40], 12u);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].substr(0, 8), "144 112 ");
    EXPECT_EQ(Ctx()->download.type, (uint32_t)MANIFEST_TYPES);
    // Type 0 on a game map: current, then 134.
    s_sent.clear();
    ASSERT_TRUE(Manifest(0, 41, 13, {1, 0, 7, 0, 0, 0}));
    IMissionManifestComplete();
    EXPECT_EQ(Ctx()->store.values[41], 13u);
    // A type 0 manifest tells the server only that the map is ready. The fetch of other missions
    // does not go on from here, so no mask follows.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"134 /4"}));
}

// A game map's manifest tells the UI which skill icons it brought: the
// record holds the count and a pointer to the ids, read as the shared
// record type.
TEST_F(MissionManifestDownloadTest, AGameMapsSkillIconsArePostedOnCompletion) {
    // Two neighbouring icon ids of the skill table.
    std::vector<uint32_t> all;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (ConstSkillGet(skill)->icon)
            all.push_back(ConstSkillGet(skill)->icon);
    // Sorted and without repeats, because the file list can express only rising ids: the smallest
    // step it can hold is 1.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    ASSERT_GE(all.size(), 2u);
    const std::vector<uint32_t> icons = {all[0], all[1]};
    // The first icon, then the second as a delta of one byte or the
    // two-byte escape.
    auto delta = [](std::vector<uint8_t>* data, uint32_t step) {
        // A step of 1 is the byte 0 and a step of 254 the byte 253. From 255 on the escape is
        // needed, since the byte 254 itself announces it.
        if (step - 1 < 254) {
            data->push_back((uint8_t)(step - 1));
        } else {
            data->push_back(254);
            data->push_back((uint8_t)((step - 255) & 0xFF));
            data->push_back((uint8_t)((step - 255) >> 8));
        }
    };
    // Keeps the step within what the two bytes after the escape can hold.
    ASSERT_LT(icons[1] - icons[0], 0xFFFFu);
    // The count 2 in two bytes, then the first icon id in four, low byte first.
    std::vector<uint8_t> files = {2, 0, (uint8_t)icons[0], (uint8_t)(icons[0] >> 8), (uint8_t)(icons[0] >> 16),
                                  (uint8_t)(icons[0] >> 24)};
    delta(&files, icons[1] - icons[0]);
    s_posted.clear();
    ASSERT_TRUE(Manifest(0, 41, 13, files));
    IMissionManifestComplete();
    // Searched for by code, as completing the manifest may post other messages too.
    const auto posted = std::find_if(s_posted.begin(), s_posted.end(),
                                     [](const Posted& p) { return p.code == MISSION_MSG_SKILL_FILES; });
    ASSERT_NE(posted, s_posted.end());
    EXPECT_EQ(posted->words, icons);
}

TEST_F(MissionManifestDownloadTest, BrokenManifestMessagesAreDropped) {
    // Data that ends inside the first value.
    ASSERT_TRUE(Manifest(1, 5, 9, {3, 0, 10, 0}));
    // The count promises three ids, but only two of the first id's four bytes are there. The whole
    // list is refused; nothing is requested from the part that could be read.
    EXPECT_TRUE(s_downloads.empty());
    // Phase 2, and data without a phase.
    ASSERT_TRUE(Feed(Wire(407).U8(2)));
    // The refused 407 has opened no phase, so this data has nowhere to go and must not end up in
    // either buffer.
    ASSERT_TRUE(Feed(Wire(405).U16(2).U8(1).U8(0)));
    EXPECT_TRUE(Ctx()->download.phaseData[0].empty() && Ctx()->download.phaseData[1].empty());
    // Type 4.
    ASSERT_TRUE(Manifest(4, 5, 9, {1, 0, 7, 0, 0, 0}));
    EXPECT_TRUE(s_downloads.empty());
    // Data beyond the cap drops the manifest's data.
    ASSERT_TRUE(Feed(Wire(407).U8(0)));
    // Brings the buffer to one byte below the limit without sending all that data; the two bytes
    // that follow are one too many.
    Ctx()->download.phaseData[0].resize(MISSION_MANIFEST_DATA_MAX - 1);
    ASSERT_TRUE(Feed(Wire(405).U16(2).U8(1).U8(0)));
    EXPECT_TRUE(Ctx()->download.phaseData[0].empty());
    // Closing the phase as well matters: later pieces of the same manifest would otherwise fill
    // the emptied buffer from its middle and be read as a list.
    EXPECT_EQ(Ctx()->download.phase, (uint32_t)MANIFEST_PHASE_NONE);
}

// Manifest data received before the game connection closed goes with it:
// after the next connect, data that no phase message announced is dropped,
// and a manifest requests only what followed its own phase message.
TEST_F(MissionManifestDownloadTest, AClosedConnectionForgetsTheManifestData) {
    ASSERT_TRUE(Feed(Wire(407).U8(1)));
    // A complete list with the one id 7. Had it survived the close, the manifest at the end would
    // have joined it to its own data.
    ASSERT_TRUE(Feed(Wire(405).U16(6).U8(1).U8(0).U8(7).U8(0).U8(0).U8(0)));
    // The close is meant for a client that is connected; the assertion after the event shows that
    // the flag has gone.
    Ctx()->playerFlags |= PLAYER_FLAG_CONNECTED;
    // Engine event 35 of kind 31: the game connection closed (reason 0).
    const uint32_t closed[4] = {MISSION_EVENT_CLOSED, 0, 4, 0};
    uint32_t consumed = 0;
    const EventHdr hdr = {0, EVENT_MESSAGE, sizeof(closed), &consumed, nullptr};
    IMissionOnPostedEvent(&hdr, closed);
    ASSERT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(Ctx()->download.phase, (uint32_t)MANIFEST_PHASE_NONE);
    EXPECT_TRUE(Ctx()->download.phaseData[0].empty() && Ctx()->download.phaseData[1].empty());

    // Closing has also reset the instance, so the game map is entered again, as after a real
    // connect.
    ASSERT_TRUE(Enter(MapOfType(4), MISSION_CLI_MAP_GAME, 0));
    {
        vhtest::LogCapture log;
        ASSERT_TRUE(Feed(Wire(405).U16(6).U8(1).U8(0).U8(9).U8(0).U8(0).U8(0)));
        EXPECT_EQ(log.Count(LOG_WARNING, L"Mission protocol: message 405 dropped"), 1u);
    }
    s_downloads.clear();
    ASSERT_TRUE(Manifest(2, 5, 9, {1, 0, 8, 0, 0, 0}));
    // Only 8, which followed its own 407: neither the 7 from before the close nor the unannounced
    // 9.
    EXPECT_EQ(s_downloads, (std::vector<std::string>{"request 1: 8"}));
}

TEST_F(MissionManifestDownloadTest, TheResetCancelsAndSavesTheStore) {
    ASSERT_TRUE(Manifest(1, 5, 9, {1, 0, 7, 0, 0, 0}));
    // Gives the store a change that has not been saved, so the reset has something to write.
    MissionStoreSetValue(&Ctx()->store, 3, 4);
    s_downloads.clear();
    s_storeWritten = false;
    MissionCliManifestReset();
    EXPECT_EQ(s_downloads, (std::vector<std::string>{"cancel defer", "cancel all"}));
    EXPECT_TRUE(s_storeWritten);
    EXPECT_EQ(Ctx()->download.type, (uint32_t)MANIFEST_TYPES);
    EXPECT_EQ(Ctx()->download.map, (uint32_t)MISSIONS);
    EXPECT_EQ(Ctx()->store.flags, (uint32_t)MISSION_STORE_DIRTY);
    // After the reset the store in memory is empty, mission 3's 4 included, with only the dirty
    // flag set. The write therefore has to come first, or the change would be lost.
    EXPECT_EQ(Ctx()->store.values[3], 0u);
}

}  // namespace
