// The character protocol's client messages: descriptions, registration on
// protocol 0 beside the other modules, and every sender's packed block
// (checked by the message layer against its description as well).
#include <cmath>
#include <functional>
#include <sstream>

#include "base/rtl/log.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_int.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::RecordingMsgConn;

// The client messages as the protocol's table gives them: id, block size and
// the fields in its notation.
struct Notation {
    // Also the first word of the registered row, which is how FindRow pairs the two. Each id
    // stands in the table once, and the count checks rely on that.
    uint32_t id;
    // Bytes of the unpacked block, with four for the id. Message 41 takes 4 for the id, 4 for the
    // int32, 4 for the list count and 16 * 4 for the list, which makes 76. Small integers still
    // take four bytes each, so message 54 with its eight fields has 4 + 8 * 4 = 36.
    unsigned size;
    // Field names separated by spaces, in block order. A number in brackets is the room of the
    // field in elements, not in bytes: text[122] takes 244 bytes.
    const char* fields;
};
// A second, hand-kept statement of the protocol that the tests hold against the registered rows
// and the sent blocks. A change to a message's fields must be made here as well, with its size
// worked out anew. Rows without a sender belong here too; EverySenderBuildsItsMessage lists their
// ids.
const Notation s_table[] = {
    {12, 16, "dword int32 int32"},
    {13, 16, "dword int32 int32"},
    {14, 144, "dword list[16] list[16]"},
    {15, 8, "int32"},
    {16, 8, "int32"},
    {17, 4, ""},
    {18, 12, "int32 int8"},
    {19, 12, "dword int32"},
    {20, 12, "dword dword"},
    {21, 8, "dword"},
    {22, 8, "int32"},
    {23, 12, "dword int32"},
    {24, 20, "dword point int32"},
    {25, 16, "point int32"},
    {26, 20, "dword int32 int32 dword"},
    {27, 16, "dword int32 int32"},
    {28, 8, "int16"},
    {29, 8, "int16"},
    {30, 8, "int8"},
    {31, 12, "dword int32"},
    {32, 12, "dword int32"},
    {33, 12, "int8 dword"},
    {34, 12, "dword int32"},
    {35, 16, "dword int32 int32"},
    {36, 12, "dword int8"},
    {37, 20, "dword int32 int32 int8"},
    {38, 4, ""},
    {39, 8, "int32"},
    {40, 8, "int32"},
    {41, 76, "int32 list[16]"},
    {42, 12, "int32 int8"},
    {44, 4, ""},
    {45, 8, "int32"},
    {46, 8, "int32"},
    {47, 12, "dword int32"},
    {48, 8, "int8"},
    {49, 8, "dword"},
    {50, 32, "int32 int8 list[4]"},
    {51, 16, "int32 int8 int32"},
    {52, 84, "int32 text[32] text[6]"},
    {53, 28, "int32 list[4]"},
    {54, 36, "int32 int8 int8 int8 int8 int8 int16 int8"},
    {55, 12, "dword int8"},
    {56, 28, "int32 list[4]"},
    {57, 8, "int32"},
    {58, 8, "int32"},
    {59, 28, "point int32 point int32"},
    {60, 16, "point int32"},
    {61, 12, "dword int8"},
    {62, 12, "int32 int32"},
    {63, 12, "dword int8"},
    {64, 8, "dword"},
    {65, 8, "int8"},
    {66, 8, "int32"},
    {67, 264, "bytes[256]"},
    {68, 20, "int32 int32 dword int8"},
    {69, 16, "point int32"},
    {70, 16, "point int32"},
    {71, 8, "dword"},
    {72, 152, "int8 int32 list[16] int32 list[16]"},
    {73, 8, "int8"},
    {74, 156, "int8 int8 int32 list[16] int32 list[16]"},
    {75, 192, "int8 int32 list[16] bytes[16] int32 list[16] bytes[16]"},
    {76, 252, "int8 text[122]"},
    {77, 16, "int8 int16 int8"},
    {78, 20, "dword int8 int16 int8"},
    {79, 12, "dword int8"},
    {80, 12, "dword int32"},
    {81, 8, "int32"},
    {82, 32, "int32 int32 int8 int8 int8 int8 int8"},
    {83, 8, "int32"},
    {84, 12, "int16 int32"},
    {85, 12, "int32 int32"},
    {86, 8, "int32"},
    {87, 4, ""},
    {88, 4, ""},
    {89, 8, "int32"},
    {90, 20, "dword int32 int32 int32"},
    {91, 44, "dword list[8]"},
    {92, 24, "dword int32 int32 int32 int32"},
    {93, 20, "dword int32 int32 int32"},
    {94, 12, "int8 int8"},
    {95, 68, "text[32]"},
    {96, 72, "text[32] int8"},
    {190, 72, "text[32] int8"},
    {191, 12, "dword dword"},
};
constexpr unsigned TABLE_ROWS = sizeof(s_table) / sizeof(s_table[0]);
// Stops the build when a row is added or dropped without a matching change of the total.
static_assert(TABLE_ROWS == 86, "86 client messages");

// The field words of a notation, as the protocol's notation table gives them.
std::vector<uint32_t> CharmsgWords(const Notation& n) {
    // The id comes first because a registered row keeps it in cmds[0], ahead of its field words.
    std::vector<uint32_t> words = {n.id};
    std::istringstream in(n.fields);
    std::string token;
    while (in >> token) {
        // For a token without a bracket, find gives npos and substr(0, npos) keeps the whole token
        // as the name.
        const size_t bracket = token.find('[');
        const std::string name = token.substr(0, bracket);
        // stoul stops at the closing bracket, so "16]" reads as 16. Fields without a bracket get
        // count 0, which their branches below don't use.
        const uint32_t count =
            bracket == std::string::npos ? 0 : (uint32_t)std::stoul(token.substr(bracket + 1));
        // Where a field has a room, the count is shifted above the low byte: text[32] becomes
        // 0x2017. Lists and byte lists take two words, so list[16] becomes 0x102b followed by
        // 0x06. An unknown name adds no word and reports a failure; ADD_FAILURE is used because a
        // fatal gtest check can't return from a function that yields a value.
        if (name == "int8")
            words.push_back(0x104);
        else if (name == "int16")
            words.push_back(0x204);
        else if (name == "int32")
            words.push_back(0x404);
        else if (name == "dword")
            words.push_back(0x10);
        else if (name == "point")
            words.push_back(0x12);
        else if (name == "vec3")
            words.push_back(0x03);
        else if (name == "text")
            words.push_back(count << 8 | 0x17);
        else if (name == "list")
            words.insert(words.end(), {count << 8 | 0x2b, 0x06});
        else if (name == "bytes")
            words.insert(words.end(), {count << 8 | 0x0b, 0x06});
        else if (name == "struct")
            words.push_back(count << 8 | 0x0c);
        else
            ADD_FAILURE() << "notation " << token;
    }
    return words;
}

// Searches linearly and returns a pointer into the array that ICharMsgGetSendRows hands out, so
// the caller doesn't own it. Null means that no row has the id.
const MsgSendRow* FindRow(uint32_t id) {
    unsigned count = 0;
    const MsgSendRow* rows = ICharMsgGetSendRows(&count);
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].cmds[0] == id)
            return &rows[i];
    return nullptr;
}

// Equal counts, together with a match for each distinct id of the table, prove that both sides
// hold the same set of messages. Each row is then compared word for word, and its size is worked
// out by the message layer instead of being taken from the words built here.
TEST(CharMsgTableTest, DescriptionsFollowTheNotation) {
    unsigned count = 0;
    ICharMsgGetSendRows(&count);
    // Without this check a registered row that the table doesn't list would go unnoticed, since
    // the loop walks the table only.
    ASSERT_EQ(count, TABLE_ROWS);
    for (const Notation& n : s_table) {
        SCOPED_TRACE(n.id);
        const MsgSendRow* row = FindRow(n.id);
        // Fatal, because the next lines read through the pointer.
        ASSERT_NE(row, nullptr);
        const std::vector<uint32_t> expected = CharmsgWords(n);
        EXPECT_EQ(std::vector<uint32_t>(row->cmds, row->cmds + row->count), expected);
        // The message layer's unpacked size is the block size; the sent
        // sizes stay within what a send row may declare.
        EXPECT_EQ(MsgDescGetBytes(row->cmds, row->count, 512), n.size);
    }
}

// The character rows beside the game connection's own and rows holding
// every other module's ids on protocol 0: no id is taken twice. An id of the
// character rows is taken, as the check shows.
TEST(CharMsgTableTest, RowsStayClearOfTheOtherModules) {
    // Both ends belong to the range, so {98, 98} stands for one id.
    struct Range {
        uint32_t first;
        uint32_t last;
    };
    // Send and receive ids of agents, chat, account, cinematics, gadgets,
    // guilds, items, missions, parties and trade.
    const Range sendRanges[] = {{10, 11},   {98, 98},   {97, 97},   {177, 189}, {99, 115},
                                {117, 133}, {134, 148}, {150, 176}, {0, 7}};
    const Range recvRanges[] = {{30, 47},   {261, 261}, {15, 29},   {253, 260}, {262, 276},
                                {277, 307}, {308, 328}, {330, 364}, {365, 432}, {433, 484},
                                {0, 9}};
    constexpr uint32_t PROTOCOL = 0;
    // One single-word description per claimed id. The rows built below point into these vectors,
    // so all of them are filled in before the first data() call and none is changed afterwards.
    std::vector<std::vector<uint32_t>> descs;
    std::vector<MsgSendRow> sendRows;
    std::vector<MsgRecvRow> recvRows;
    // Fills the handler slot of the receive rows; the test delivers no message to it.
    auto dispatch = [](const void*, void*) { return 1; };
    for (const Range& r : sendRanges)
        for (uint32_t id = r.first; id <= r.last; ++id)
            descs.push_back({id});
    // Marks where the send ids end. The id itself can't tell the two sides apart, because the
    // ranges overlap: 0 to 7, for example, occur in both.
    const size_t sendCount = descs.size();
    for (const Range& r : recvRanges)
        for (uint32_t id = r.first; id <= r.last; ++id)
            descs.push_back({id});
    for (size_t i = 0; i < descs.size(); ++i) {
        if (i < sendCount)
            sendRows.push_back({descs[i].data(), 1});
        else
            recvRows.push_back({descs[i].data(), 1, dispatch});
    }
    // Start from an empty protocol 0: the character rows, the game
    // connection's, then everyone else's.
    MsgChannelUnregister(PROTOCOL, nullptr);
    // CatchAssertion turns a fatal assertion into a result that tests as true, so a clash of ids
    // shows up as a failed expectation here. The character rows were already registered by a
    // static initializer, and without the unregister step above they would clash with themselves.
    EXPECT_FALSE(vhtest::CatchAssertion([] { ICharMsgRegister(); }));
    EXPECT_FALSE(vhtest::CatchAssertion([] { GcGameRegister(); }));
    EXPECT_FALSE(vhtest::CatchAssertion([&] {
        MsgChannelRegister(PROTOCOL, nullptr, sendRows.data(), (unsigned)sendRows.size(),
                           recvRows.data(), (unsigned)recvRows.size());
    }));
    // A taken id is refused.
    const uint32_t taken[] = {68};
    // Id 68 is one of the character rows, so its slot is already filled when this row arrives.
    const MsgSendRow takenRow = {taken, 1};
    EXPECT_ASSERTS(MsgChannelRegister(PROTOCOL, nullptr, &takenRow, 1, nullptr, 0), "!dst->count");
    // Clears the made-up rows and then puts the character rows back, since protocol 0 is shared by
    // the whole program. The fixture below opens a connection on it and needs those rows to check
    // the blocks.
    MsgChannelUnregister(PROTOCOL, nullptr);
    ICharMsgRegister();
}

// Sends through the recording connection, which passes every block on to a
// real connection of protocol 0 (its socket send swallowed), so that the
// message layer checks each block against its description.
class CharMsgSendTest : public ::testing::Test {
protected:
    static MsgConn* Recording() { return RecordingMsgConn::Connection(); }
    static MsgConn* None() { return nullptr; }
    // Replaces the socket write of the message layer, so the made-up socket pointer from SetUp is
    // never written to.
    static int Swallow(ExeSocket*, const void*, uint32_t bytes) {
        s_wireBytes += bytes;
        return 1;
    }
    static int Accept(void*, uint32_t) { return 1; }

    // Order matters: the socket send is replaced before a connection exists, the connection is
    // brought to encrypted mode, and only then are the senders pointed at the recorder. A fatal
    // failure on the way makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        // Static, so that the structure whose address is passed on stays valid after SetUp
        // returns.
        static const MsgTestHooks msgHooks = {Swallow, nullptr, nullptr};
        MsgSetTestHooks(&msgHooks);
        unsigned bytes = 0;
        const void* params = MsgGetKeyParams(&bytes);
        const uint8_t privateValue[20] = {3};
        // The socket is just a non-null number and must not be read through. It is enough here
        // because sending goes to Swallow and the reply is fed in by hand.
        m_real = MsgConnCreate(reinterpret_cast<ExeSocket*>(1), 0, Accept, bytes, params,
                               sizeof(privateValue), privateValue);
        ASSERT_NE(m_real, nullptr);
        // Plays the server's part of the connection setup with a fixed reply. The mode check that
        // follows makes sure that the connection has finished its setup before a test sends on it.
        const uint8_t reply[22] = {1, 22};
        ASSERT_EQ(MsgConnReceive(m_real, reply, sizeof(reply), nullptr), 1);
        ASSERT_EQ(MsgConnGetMode(m_real), MSGCONN_MODE_ENCRYPTED);
        // Drops blocks that an earlier test may have left, since the recorder's state is static
        // and shared by all tests of the fixture.
        RecordingMsgConn::Clear();
        RecordingMsgConn::SetForward(m_real);
        // Both seams are set together: the lookup yields the recorder's connection, and the send
        // function that understands it takes the blocks.
        const CharMsgTestHooks hooks = {Recording, RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&hooks);
    }
    // Undoes SetUp from the outside in. The senders and the recorder let go of the connection
    // before it is destroyed, and the swallowing send stays in place until after the flush, so
    // that pending output can't reach the made-up socket.
    void TearDown() override {
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::SetForward(nullptr);
        RecordingMsgConn::Clear();
        // Still null if the connection could not be created, because TearDown runs after a failed
        // SetUp as well.
        if (m_real) {
            MsgConnFlush(m_real);
            MsgConnDestroy(m_real, 0, 0);
        }
        MsgSetTestHooks(nullptr);
    }

    // The one block a call sent.
    static RecordingMsgConn::Block Sent(const std::function<void()>& send) {
        // Clearing first makes the count below cover this call alone. The block is returned by
        // value, so a caller may keep it across later calls, as the comparison of messages 37 and
        // 68 does.
        RecordingMsgConn::Clear();
        send();
        EXPECT_EQ(RecordingMsgConn::Blocks().size(), 1u);
        // The count check above isn't fatal, so with nothing recorded an empty block is returned
        // instead of reading past the end of the list.
        return RecordingMsgConn::Blocks().empty() ? RecordingMsgConn::Block{}
                                                  : RecordingMsgConn::Blocks()[0];
    }

    // Owned by the fixture: created in SetUp, destroyed in TearDown. The recorder only borrows it
    // as its forward target.
    MsgConn* m_real = nullptr;
    static inline uint64_t s_wireBytes = 0;
};

// Copies the bytes instead of converting the value, so 1.0f gives 0x3F800000 and not 1. memcpy
// avoids reading a float through an integer pointer, which the language doesn't allow.
uint32_t CharmsgBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Every sender once: its block has the message's id and the table's size,
// the message layer accepts it, and the ids without a sender are never sent.
TEST_F(CharMsgSendTest, EverySenderBuildsItsMessage) {
    const uint32_t list[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const CharMsgKnot knots[2] = {{3, 5}, {7, 9}};
    const uint8_t pref[3] = {1, 2, 3};
    const uint32_t design[7] = {1, 2, 3, 4, 5, 600, 7};
    const uint32_t quantities[2] = {2, 3};
    // The key is the id that the call must produce, not an argument to it. One function appears
    // twice: CharMsgSendTransaction gives 72 without quantity arrays and 75 with one. The lambdas
    // that capture by reference use the arrays above and are run before this function returns.
    const std::vector<std::pair<uint32_t, std::function<void()>>> sends = {
        {12, [] { CharMsgSendAttribLower(1, 2, 3); }},
        {13, [] { CharMsgSendAttribRaise(1, 2, 3); }},
        {14, [&] { CharMsgSendAttribSetAll(1, 3, list, list); }},
        {15, [] { CharMsgSendQuestAbandon(4); }},
        {16, [] { CharMsgSendQuestRequestDescription(4); }},
        {17, [] { CharMsgSendQuestSelectOther(); }},
        {18, [] { CharMsgSendQuestSetActive(4, 1); }},
        {19, [] { CharMsgSendCommandSetMode(5, 2); }},
        {20, [] { CharMsgSendCommandTarget(5, 6); }},
        {21, [] { CharMsgSendCommandClear(5); }},
        {23, [] { CharMsgSendCommandSkillToggle(5, 7); }},
        {24, [] { CharMsgSendCommandFlag(5, 1.5f, -2.5f, 1); }},
        {25, [] { CharMsgSendCommandFlagAll(1.5f, -2.5f, 1); }},
        {26, [] { CharMsgSendCommandUseSkillOn(5, 100, 1, 6); }},
        {27, [] { CharMsgSendCommandUseSkill(5, 100, 1); }},
        {28, [] { CharMsgSendHeroAdd(37); }},
        {29, [] { CharMsgSendHeroKick(38); }},
        {30, [] { CharMsgSendObserveTarget(3); }},
        {31, [] { CharMsgSendEffectNotice(5, 9); }},
        {32, [] { CharMsgSendEffectAgentNotice(5, 9); }},
        {33, [] { CharMsgSendAgentAction(10, 5); }},
        {34, [] { CharMsgSendSkillBarNotice(5, 100); }},
        {35, [] { CharMsgSendWeaponBarNotice(5, 8, 9); }},
        {36, [] { CharMsgSendWorldAction0(6, 1); }},
        {37, [] { CharMsgSendUseAttackSkill(100, 1, 6, 1); }},
        {38, [] { CharMsgSendGameViewCommand(); }},
        {39, [] { CharMsgSendEffectValueNotice(9); }},
        {41, [&] { CharMsgSendCompassDraw(9, 2, knots); }},
        {42, [] { CharMsgSendGameValue(9, 1); }},
        {44, [] { CharMsgSendBundleDrop(); }},
        {45, [] { CharMsgSendGameViewTarget(9); }},
        {46, [] { CharMsgSendItemUse(8); }},
        {47, [] { CharMsgSendItemUseOn(5, 8); }},
        {48, [] { CharMsgSendWeaponSetChange(3); }},
        {49, [] { CharMsgSendWorldAction1(6); }},
        {50, [&] { CharMsgSendVendorRequestItems(2, 1000, 4, list); }},
        {51, [] { CharMsgSendVendorRequestValues(0, 4, 5000); }},
        {52, [] { CharMsgSendVendorRequestNames(1, L"Guild", L"TAG"); }},
        {54, [&] { CharMsgSendVendorRequestPair(1, design); }},
        {55, [] { CharMsgSendWorldAction2(6, 0); }},
        {57, [] { CharMsgSendPreviewSelection(0x1234); }},
        {58, [] { CharMsgSendSkillPlace(100); }},
        {59, [] { CharMsgSendWalkDirection(1, 2, 0, 0.5f, -0.5f, 3); }},
        {60, [] { CharMsgSendWalkToPoint(1, 2, 0); }},
        {61, [] { CharMsgSendWorldAction3(6, 1); }},
        {62, [] { CharMsgSendRotate(1.0f, 0.5f); }},
        {63, [] { CharMsgSendSetSecondaryProfession(5, 10); }},
        {64, [] { CharMsgSendGameViewAgent(5); }},
        {65, [] { CharMsgSendMapWindowValue(2); }},
        {66, [] { CharMsgSendGameViewValue(2); }},
        {67, [&] { CharMsgSendPrefData(sizeof(pref), pref); }},
        {68, [] { CharMsgSendUseSkill(100, 1, 6, 1); }},
        {69, [] { CharMsgSendWalkStop(1, 2, 0); }},
        {70, [] { CharMsgSendMapPoint(1, 2, 0); }},
        {71, [] { CharMsgSendGameViewAgentAction(5); }},
        {72, [&] { CharMsgSendTransaction(1, 10, 2, list, nullptr, 0, 0, nullptr, nullptr); }},
        {73, [] { CharMsgSendVendorRequestValue(CHAR_TRANSACTION_BUY); }},
        {74, [&] { CharMsgSendVendorRequestLists(1, 1, 10, 2, list, 0, 1, list); }},
        {75, [&] { CharMsgSendTransaction(1, 10, 2, list, quantities, 0, 0, nullptr, nullptr); }},
        {76, [] { CharMsgSendVendorRequestText(0, L"text"); }},
        {77, [] { CharMsgSendItemRequest(1, 2, 3); }},
        {78, [] { CharMsgSendItemRequestOn(5, 1, 2, 3); }},
        {79, [] { CharMsgSendWorldAction5(6, 1); }},
        {80, [] { CharMsgSendGameViewAgentCommand(5, 9); }},
        {81, [] { CharMsgSendNpcDialogReply(9); }},
        {83, [] { CharMsgSendHairStyle(0x40A00001); }},
        {84, [] { CharMsgSendMercenary(30, 2); }},
        {85, [] { CharMsgSendInventoryValue(1, 2); }},
        {86, [] { CharMsgSendAttributeWindowValue(1); }},
        {87, [] { CharMsgSendAttributeWindowReset(); }},
        {88, [] { CharMsgSendSkillCaptureConfirm(); }},
        {89, [] { CharMsgSendSkillCaptureChoose(100); }},
        {90, [] { CharMsgSendSkillBarSet(5, 2, 100, 0); }},
        {91, [&] { CharMsgSendSkillBarSetAll(5, 8, list); }},
        {92, [] { CharMsgSendSkillBarSwap(5, 100, 0, 101, 1); }},
        {93, [] { CharMsgSendSkillBarMove(5, 100, 0, 7); }},
        {94, [] { CharMsgSendCreateCharacterValue(1, 2); }},
        {190, [] { CharMsgSendVote(L"Name", 5); }},
        {191, [] { CharMsgSendSelection(5, 6); }},
    };
    std::set<uint32_t> sent;
    for (const auto& [id, send] : sends) {
        SCOPED_TRACE(id);
        // A block that the message layer refuses ends in a fatal assertion. Catching it for each
        // sender names the id at fault through the trace and lets the loop go on to the rest.
        const auto failure = vhtest::CatchAssertion([&] {
            const RecordingMsgConn::Block block = Sent(send);
            EXPECT_EQ(block.Id(), id);
            const Notation* n = nullptr;
            for (const Notation& row : s_table)
                n = row.id == id ? &row : n;
            // Leaves only this lambda when it fails; the loop goes on and the id is still counted
            // as sent.
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(block.bytes.size(), n->size);
        });
        // The message operand is evaluated only when the expectation fails, so failure is not read
        // through when there was no assertion.
        EXPECT_FALSE(failure) << failure->expression;
        sent.insert(id);
    }
    std::set<uint32_t> unsent;
    for (const Notation& n : s_table)
        if (!sent.count(n.id))
            unsent.insert(n.id);
    // These seven ids have a registered row but no sender. Giving one of them a sender means
    // adding it to the list above and taking it out of this set. The sum 7 + 79 accounts for all
    // 86 rows.
    EXPECT_EQ(unsent, (std::set<uint32_t>{22, 40, 53, 56, 82, 95, 96}));
    EXPECT_EQ(sent.size(), 79u);
}

TEST_F(CharMsgSendTest, FieldsOfTheSendersThatDoMoreThanCopy) {
    // Four entries more than message 14 has room for. The ids run from 1 to 20 and the ranks from
    // 100 to 119, so a word in the block shows which entry it came from.
    uint32_t ids[20];
    uint32_t ranks[20];
    for (uint32_t i = 0; i < 20; ++i) {
        ids[i] = i + 1;
        ranks[i] = 100 + i;
    }
    // Message 14: both lists take the same count, at most 16.
    RecordingMsgConn::Block b = Sent([&] { CharMsgSendAttribSetAll(7, 20, ids, ranks); });
    // Word 0 is the id, word 1 the agent and word 2 the first count, then 16 attributes fill words
    // 3 to 18. The second count is word 19 and the ranks fill words 20 to 35. The last entries
    // sent are therefore attribute 16 and rank 115; entries 17 to 20 are left out.
    EXPECT_EQ(b.Word(2), 16u);
    EXPECT_EQ(b.Word(3), 1u);
    EXPECT_EQ(b.Word(18), 16u);
    EXPECT_EQ(b.Word(19), 16u);
    EXPECT_EQ(b.Word(20), 100u);
    EXPECT_EQ(b.Word(35), 115u);
    b = Sent([&] { CharMsgSendAttribSetAll(7, 0, nullptr, nullptr); });
    // With a count of 0 the null lists are accepted, and both counts in the block are 0.
    EXPECT_EQ(b.Word(2), 0u);
    EXPECT_EQ(b.Word(19), 0u);

    // Message 41: knot (3, 5) as 0x00050003; 16 knots fit, 17 do not.
    CharMsgKnot knots[17];
    for (int i = 0; i < 17; ++i)
        knots[i] = {3 + i, 5};
    b = Sent([&] { CharMsgSendCompassDraw(1, 16, knots); });
    EXPECT_EQ(b.Word(2), 16u);
    EXPECT_EQ(b.Word(3), 0x00050003u);
    // The last knot that fits is number 15, at x = 3 + 15 = 18 = 0x12 and y = 5.
    EXPECT_EQ(b.Word(18), 0x00050012u);
    // Too many knots are a fatal assertion, whereas messages 14 and 91 quietly send the first
    // entries that fit.
    EXPECT_ASSERTS(CharMsgSendCompassDraw(1, 17, knots), "knotCount <= arrsize(message.knotData)");

    // Message 91: 9 skills send the first 8.
    b = Sent([&] { CharMsgSendSkillBarSetAll(7, 9, ids); });
    EXPECT_EQ(b.Word(2), 8u);
    // Words 3 to 10 hold the eight skills, so the last one is ids[7] = 8 and the ninth is not
    // sent.
    EXPECT_EQ(b.Word(10), 8u);

    // Messages 37 and 68 carry the same four values; only the id differs.
    const RecordingMsgConn::Block attack = Sent([] { CharMsgSendUseAttackSkill(321, 2, 77, 1); });
    const RecordingMsgConn::Block skill = Sent([] { CharMsgSendUseSkill(321, 2, 77, 1); });
    EXPECT_EQ(attack.Id(), 37u);
    EXPECT_EQ(skill.Id(), 68u);
    // Skips the four bytes of the id. Both blocks are 20 bytes long, so the second range is as
    // long as the first, which this form of std::equal takes for granted.
    EXPECT_TRUE(std::equal(attack.bytes.begin() + 4, attack.bytes.end(), skill.bytes.begin() + 4));

    // Message 62: the floats' bit patterns.
    b = Sent([] { CharMsgSendRotate(-HUGE_VALF, 0.25f); });
    // The protocol declares both fields as int32, and minus infinity has no integer value. The
    // comparison passes only if the sender copies the bits.
    EXPECT_EQ(b.Word(1), CharmsgBits(-HUGE_VALF));
    EXPECT_EQ(b.Word(2), CharmsgBits(0.25f));

    // Message 74: the flag as 0 or 1.
    b = Sent([&] { CharMsgSendVendorRequestLists(3, 7, 1, 0, nullptr, 2, 0, nullptr); });
    // The call passes 7, so a sender that copied the flag unchanged would fail here.
    EXPECT_EQ(b.Word(2), 1u);
}

TEST_F(CharMsgSendTest, TransactionsWithAndWithoutQuantities) {
    const uint32_t give[3] = {11, 12, 13};
    const uint32_t recv[2] = {21, 22};
    // 0x1FF doesn't fit in a byte and must travel as 0xFF, just as 0x102 below must travel as 2.
    const uint32_t giveQuantities[3] = {5, 0x1FF, 250};
    const uint32_t recvQuantities[2] = {4, 0x102};
    // Without quantity arrays: message 72, a 152-byte block.
    RecordingMsgConn::Block b = Sent([&] {
        CharMsgSendTransaction(CHAR_TRANSACTION_BUY, 100, 3, give, nullptr, 0, 2, recv, nullptr);
    });
    EXPECT_EQ(b.Id(), 72u);
    EXPECT_EQ(b.bytes.size(), 152u);
    // Words 0 to 2 are the id, kind and gold given. The count is word 3, its items fill words 4 to
    // 19, gold received is word 20, and the second list starts with its count in word 21.
    EXPECT_EQ(b.Word(3), 3u);
    EXPECT_EQ(b.Word(20), 0u);   // gold received
    EXPECT_EQ(b.Word(21), 2u);
    EXPECT_EQ(b.Word(22), 21u);

    struct Case {
        // Null stands for a side without quantities, for which the block must carry 1 for each
        // item.
        const uint32_t* giveQ;
        const uint32_t* recvQ;
        std::vector<uint8_t> give;
        std::vector<uint8_t> recv;
    };
    // One quantity array on either side is enough to choose message 75. The case with neither is
    // the message 72 sent above.
    const Case cases[] = {{nullptr, recvQuantities, {1, 1, 1}, {4, 2}},
                          {giveQuantities, nullptr, {5, 0xFF, 250}, {1, 1}},
                          {giveQuantities, recvQuantities, {5, 0xFF, 250}, {4, 2}}};
    for (const Case& c : cases) {
        b = Sent([&] {
            CharMsgSendTransaction(CHAR_TRANSACTION_SELL, 1, 3, give, c.giveQ, 2, 2, recv, c.recvQ);
        });
        ASSERT_EQ(b.Id(), 75u);
        ASSERT_EQ(b.bytes.size(), 192u);
        // id, kind, gold, list (4 + 64), quantities (4 + 16), gold, list,
        // quantities.
        EXPECT_EQ(b.Word(20), 3u);
        // The quantity count is word 20, at byte 80, so the bytes start at 84. Their room of 16
        // ends at 100, where word 25 holds the gold received. The other side has its quantity
        // count in word 43, at byte 172, and its bytes from 176.
        EXPECT_EQ(std::vector<uint8_t>(b.bytes.begin() + 84, b.bytes.begin() + 87), c.give);
        EXPECT_EQ(b.Word(25), 2u);   // gold received
        EXPECT_EQ(b.Word(43), 2u);
        EXPECT_EQ(std::vector<uint8_t>(b.bytes.begin() + 176, b.bytes.begin() + 178), c.recv);
    }
    // One more than the 16 items that a side may have. Each side is overfilled in turn while the
    // other stays empty, so the expected text shows which count was checked.
    uint32_t many[17] = {};
    EXPECT_ASSERTS(CharMsgSendTransaction(1, 0, 17, many, nullptr, 0, 0, nullptr, nullptr),
                   "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    EXPECT_ASSERTS(CharMsgSendTransaction(1, 0, 0, nullptr, nullptr, 0, 17, many, many),
                   "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    EXPECT_ASSERTS(CharMsgSendVendorRequestLists(1, 0, 0, 17, many, 0, 0, nullptr),
                   "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    EXPECT_ASSERTS(CharMsgSendVendorRequestItems(1, 0, 5, many), "itemCount <= arrsize(message.items)");
    uint8_t bytes[257] = {};
    EXPECT_ASSERTS(CharMsgSendPrefData(257, bytes), "bytes <= sizeof(message.data)");
    // The largest size that is still accepted: 256 bytes fill the room exactly, while 257 assert
    // above.
    b = Sent([&] { CharMsgSendPrefData(256, bytes); });
    EXPECT_EQ(b.Word(1), 256u);
}

// Texts longer than their room are cut to the room minus the terminator.
TEST_F(CharMsgSendTest, TextsAreCutToTheirRoom) {
    // Longer than the largest room, 122, so each text below has to be cut.
    const std::wstring longText(200, L'a');
    struct Case {
        std::function<void()> send;
        // In bytes, with two for each unit of text. The tag of message 52 starts at 72: 4 for the
        // id, 4 for the value and 32 * 2 for the guild name's room.
        unsigned offset;  // of the text in the block
        unsigned room;
    };
    const Case cases[] = {
        {[&] { CharMsgSendVendorRequestNames(1, longText.c_str(), L"T"); }, 8, 32},
        {[&] { CharMsgSendVendorRequestNames(1, L"G", longText.c_str()); }, 72, 6},
        {[&] { CharMsgSendVendorRequestText(0, longText.c_str()); }, 8, 122},
        {[&] { CharMsgSendVote(longText.c_str(), 1); }, 4, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const RecordingMsgConn::Block b = Sent(c.send);
        const wchar_t* text = reinterpret_cast<const wchar_t*>(b.bytes.data() + c.offset);
        // Checks both sides of the cut: the units before the last are all kept, and the last one
        // is the terminator. For the tag that means five letters and a zero.
        EXPECT_EQ(std::wstring(text, c.room - 1), std::wstring(c.room - 1, L'a'));
        EXPECT_EQ(text[c.room - 1], 0);
    }
}

TEST_F(CharMsgSendTest, WithoutAGameConnectionNothingIsSent) {
    // Only the lookup is changed. The recorder stays in place as the send function, so a block
    // sent in spite of the null connection would show up in its list.
    const CharMsgTestHooks hooks = {None, RecordingMsgConn::SendData};
    CharMsgSetTestHooks(&hooks);
    vhtest::LogCapture log;
    RecordingMsgConn::Clear();
    CharMsgSendUseSkill(1, 0, 2, 0);
    CharMsgSendWalkStop(1, 2, 0);
    EXPECT_TRUE(RecordingMsgConn::Blocks().empty());
    // The id in the log line is that of the dropped message, and a count of exactly one for each
    // shows that a drop is logged once.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Character protocol: message 68 dropped: no game connection"),
              1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Character protocol: message 69 dropped: no game connection"),
              1u);
    // The real lookup: no game connection exists in this program.
    CharMsgSetTestHooks(nullptr);
    // Fatal, because the drop expected below happens only if the real lookup finds no connection.
    ASSERT_EQ(GcGameGetConnection(), nullptr);
    CharMsgSendGameViewCommand();
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Character protocol: message 38 dropped: no game connection"),
              1u);
}

}  // namespace
