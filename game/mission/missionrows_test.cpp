// The mission rows beside the other rows of the game protocol: no id is
// taken twice, and all of them register on one channel together.
#include <gtest/gtest.h>

#include <set>

#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"

namespace {

TEST(MissionRowsTest, NoIdIsTakenTwiceOnTheGameProtocol) {
    unsigned count = 0;
    std::set<uint32_t> send, recv;
    const MsgSendRow* missionSend = IMissionGetSendRows(&count);
    for (unsigned k = 0; k < count; ++k)
        send.insert(missionSend[k].cmds[0]);
    EXPECT_EQ(send.size(), 15u);
    EXPECT_EQ(*send.begin(), 134u);
    EXPECT_EQ(*send.rbegin(), 148u);
    const MsgRecvRow* missionRecv = IMissionGetRecvRows(&count);
    for (unsigned k = 0; k < count; ++k)
        recv.insert(missionRecv[k].cmds[0]);
    EXPECT_EQ(recv.size(), 68u);
    EXPECT_EQ(*recv.begin(), 365u);
    EXPECT_EQ(*recv.rbegin(), 432u);

    const MsgSendRow* charSend = ICharMsgGetSendRows(&count);
    for (unsigned k = 0; k < count; ++k)
        EXPECT_FALSE(send.count(charSend[k].cmds[0])) << charSend[k].cmds[0];
    const MsgRecvRow* charRecv = ICharMsgGetRecvRows(&count);
    for (unsigned k = 0; k < count; ++k)
        EXPECT_FALSE(recv.count(charRecv[k].cmds[0])) << charRecv[k].cmds[0];

    // One channel with the connection's, the character protocol's and the
    // mission protocol's rows (a second row for an id would be fatal).
    MsgChannelUnregister(0, nullptr);
    GcGameRegister();
    ICharMsgRegister();
    IMissionRegister();
    unsigned largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(0, nullptr, &largest);
    ASSERT_TRUE(channel);
    const MsgRecvRow* row = MsgChannelGetRecvMsg(channel, 365);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->cmds, missionRecv[0].cmds);
    EXPECT_TRUE(MsgChannelGetRecvMsg(channel, 48));
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 134)->cmds, missionSend[0].cmds);
    MsgChannelRelease(channel);
    MsgChannelUnregister(0, nullptr);
    IMissionRegister();
}

}  // namespace
