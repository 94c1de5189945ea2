/*
 * Checks how channels are filled, looked up and kept alive, using small descriptions and a handler
 * that accepts everything. The descriptions are static because a channel keeps pointers to them,
 * while the row arrays can be local because registration copies them. Channels outlive a test, so
 * the fixture notes the protocol ids used and unregisters them at the end.
 */
#include "net/msg/msgchannel.h"

#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t ChanF(MsgField type, uint32_t exponent = 0, uint32_t count = 0) {
    return MsgFieldWord(type, exponent, count);
}

int Accept(const void*, void*) {
    return 1;
}

const uint32_t s_small[] = {3, ChanF(MSG_FIELD_DWORD)};
// Unpacks to 1004 bytes: 4 for the id and 1000 for the block.
const uint32_t s_big[] = {7, ChanF(MSG_FIELD_BLOB, 0, 1000)};
const uint32_t s_mid[] = {5, ChanF(MSG_FIELD_STRING, 1, 100)};
const uint32_t s_id200[] = {200, ChanF(MSG_FIELD_DWORD)};
// Each field is within its limit, but 128 elements of 64 bytes take 8192 bytes, so it is the whole
// message that is too large.
const uint32_t s_tooLarge[] = {9, ChanF(MSG_FIELD_STRUCT, 0, 128), ChanF(MSG_FIELD_BLOB, 0, 64)};
// 600 bytes lies between the two field limits, 512 and 4096, so the same description fails in one
// table and passes in the other.
const uint32_t s_sendWide[] = {4, ChanF(MSG_FIELD_BLOB, 0, 600)};

// Each test uses protocol ids of its own: channels are process-wide.
class MsgChannelTest : public testing::Test {
protected:
    // Ids whose registration failed are noted too, since the channel enters the list before its
    // rows are checked. Unregistering an id without a channel does nothing.
    void TearDown() override {
        for (uint32_t protocol : m_used)
            MsgChannelUnregister(protocol, nullptr);
    }
    uint32_t Use(uint32_t protocol) {
        m_used.push_back(protocol);
        return protocol;
    }
    std::vector<uint32_t> m_used;
};

TEST_F(MsgChannelTest, TwoTablesShareOneChannelAndItsLargestReceiveSize) {
    const uint32_t protocol = Use(40);
    const MsgRecvRow first[] = {{s_small, 2, Accept}, {s_big, 2, Accept}};
    const MsgRecvRow second[] = {{s_mid, 2, Accept}};
    MsgChannelRegister(protocol, nullptr, nullptr, 0, first, 2);
    // Id 5 falls into a gap of the 8-row table that the first call made for id 7.
    MsgChannelRegister(protocol, nullptr, nullptr, 0, second, 1);

    unsigned largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(protocol, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    // The second table's message needs only 4 + 200 bytes and must not lower the value.
    EXPECT_EQ(largest, 1004u);
    for (unsigned id : {3u, 5u, 7u})
        EXPECT_NE(MsgChannelGetRecvMsg(channel, id), nullptr) << id;
    // 0, 4 and 6 are empty rows inside the table; 8 and 1000 lie past its end. Both cases give
    // null.
    for (unsigned id : {0u, 4u, 6u, 8u, 1000u})
        EXPECT_EQ(MsgChannelGetRecvMsg(channel, id), nullptr) << id;
    MsgChannelRelease(channel);
}

TEST_F(MsgChannelTest, LargestIdSizesTheTable) {
    const uint32_t protocol = Use(41);
    // The largest id comes first, so the test also shows that the rows needn't be sorted.
    const MsgSendRow send[] = {{s_id200, 2}, {s_small, 2}};
    const MsgRecvRow recv[] = {{s_id200, 2, Accept}};
    MsgChannelRegister(protocol, nullptr, send, 2, recv, 1);
    unsigned largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(protocol, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 200)->cmds, s_id200);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 3)->cmds, s_small);
    EXPECT_NE(MsgChannelGetRecvMsg(channel, 200), nullptr);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 199), nullptr);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 201), nullptr);
    // 201 rows: 200 is the last.
    EXPECT_ASSERTS(MsgChannelGetSendMsg(channel, 201), "messageId < channel->m_sendMsgs.Count()");
    // 199 is inside the table but empty, so the second of the two checks catches it.
    EXPECT_ASSERTS(MsgChannelGetSendMsg(channel, 199), "sendMsg->count");
    MsgChannelRelease(channel);
}

TEST_F(MsgChannelTest, RegistrationFaultsAreFatal) {
    const MsgRecvRow row[] = {{s_small, 2, Accept}};
    MsgChannelRegister(Use(42), nullptr, nullptr, 0, row, 1);
    // The first call left a row at id 3; entering the same id again is the fault, although the
    // rows are identical.
    EXPECT_ASSERTS(MsgChannelRegister(42, nullptr, nullptr, 0, row, 1), "!dst->count");

    const MsgRecvRow noHandler[] = {{s_small, 2, nullptr}};
    EXPECT_ASSERTS(MsgChannelRegister(Use(43), nullptr, nullptr, 0, noHandler, 1), "src->dispatch");
    const MsgSendRow empty[] = {{s_small, 0}};
    EXPECT_ASSERTS(MsgChannelRegister(Use(44), nullptr, empty, 1, nullptr, 0), "msgs[i].count");
    const MsgRecvRow large[] = {{s_tooLarge, 3, Accept}};
    EXPECT_ASSERTS(MsgChannelRegister(Use(45), nullptr, nullptr, 0, large, 1),
                   "bytes <= MSG_MAX_BUFFER_SIZE");

    // Sent fields are limited to 512 bytes, received ones to 4096.
    const MsgSendRow wideSend[] = {{s_sendWide, 2}};
    // The send table of a protocol without bit 7 and without an owner takes fields of up to 512
    // bytes.
    EXPECT_ASSERTS(MsgChannelRegister(Use(46), nullptr, wideSend, 1, nullptr, 0),
                   "cmdBytes && (cmdBytes <= maxFieldBytes)");
    const MsgRecvRow wideRecv[] = {{s_sendWide, 2, Accept}};
    MsgChannelRegister(Use(47), nullptr, nullptr, 0, wideRecv, 1);
    // With bit 7 of the protocol set, sends may be wide too.
    MsgChannelRegister(Use(0x80 | 46), nullptr, wideSend, 1, nullptr, 0);
}

TEST_F(MsgChannelTest, RegistrationWhileAConnectionHoldsTheChannelIsFatal) {
    const uint32_t protocol = Use(48);
    const MsgRecvRow row[] = {{s_small, 2, Accept}};
    MsgChannelRegister(protocol, nullptr, nullptr, 0, row, 1);
    unsigned largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(protocol, nullptr, &largest);
    const MsgRecvRow more[] = {{s_mid, 2, Accept}};
    // The new id doesn't clash with anything; the extra reference alone makes the call fail.
    EXPECT_ASSERTS(MsgChannelRegister(protocol, nullptr, nullptr, 0, more, 1),
                   "channel->GetRefCount() == 1");
    // Gives back the test's reference, so that the unregistration in TearDown drops the last one.
    MsgChannelRelease(channel);
}

TEST_F(MsgChannelTest, UnregisterKeepsHeldChannelsAlive) {
    const MsgRecvRow row[] = {{s_big, 2, Accept}};
    // Not noted with Use, because the test unregisters the protocol itself.
    MsgChannelRegister(49, nullptr, nullptr, 0, row, 1);
    unsigned largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(49, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    MsgChannelUnregister(49, nullptr);
    // The channel has left the list, but the test's reference keeps its tables readable.
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 7)->cmds, s_big);
    EXPECT_EQ(MsgChannelAcquire(49, nullptr, &largest), nullptr);
    // The failed call must overwrite the 1004 left by the first one.
    EXPECT_EQ(largest, 0u);
    // The last reference goes here, and the channel with it.
    MsgChannelRelease(channel);
}

}  // namespace
