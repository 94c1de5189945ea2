// The modules that join the program only by registering themselves as they
// are linked in. This program links the shell as Vh.exe does (its start-up
// object pulled in, nothing else named) and runs nothing that could release
// the channels before it looks.

#include <gtest/gtest.h>

#include <cstdint>

#include "game/main/maincli_int.h"
#include "net/msg/msgchannel.h"

namespace {

TEST(MainCliModules, TheProgramHoldsTheGadgetClientsRows) {
    // The shell's start-up object, as the program entry pulls it in.
    uint32_t first = 0, second = 0;
    IMainCliSeedWords(0, &first, &second);

    unsigned largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(0, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    for (unsigned id = 262; id <= 276; ++id)
        EXPECT_NE(MsgChannelGetRecvMsg(channel, id), nullptr) << "message " << id;
    MsgChannelRelease(channel);
}

}  // namespace
