// The character, account, item and gadget clients together on a real game
// connection against the test server (tools/peers/gcpeer.py, scripts 45 to
// 49 of tools/peers/charscripts.py). CTest's game_gadget_cli_live runs it
// through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "game/account/accountcli.h"
#include "game/account/accountcli_int.h"
#include "game/char/charcli.h"
#include "game/char/charmsg_int.h"
#include "game/gadget/cli/gadgetcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "net/msg/msgchannel.h"
#include "testsupport/logcapture.h"

namespace {

constexpr uint32_t SCRIPT_HOSTILE = 45;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t HOSTILE_MESSAGES = 80;
// Above the bytes in use at the end of the first round: the peak of any
// round, and what stays after the clients reset. The tables that grow to an
// id a server message names stop at their ceilings: the character client's
// agent tables at 0xFFFF agents, the gadget table at GADGET_ID_MAX + 1 rows
// (1.5 MB), which the gadget client keeps until the context goes. Over 1000
// rounds the largest peak was 4.3 MB and the largest growth 0.7 MB.
constexpr size_t HOSTILE_PEAK_CAP = 8u << 20;
constexpr size_t HOSTILE_GROWTH_CAP = 2u << 20;

class SessionLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        // Removes protocol 0 with every row; the clients' rows come back.
        GcGameUnregister();
        ICharMsgRegister();
        IAccountRegister();
        IItemMsgRegister();
        unsigned count = 0;
        const MsgRecvRow* rows = GadgetCliGetRecvRows(&count);
        MsgChannelRegister(0, nullptr, nullptr, 0, rows, count);
    }
    const char* CtestName() const override { return "game_gadget_cli_live"; }
    // The client loads the preferences before it connects; the character
    // client's preference messages write into them.
    // (The local file is not read: no archive here.)
    void SetUpClient() override {
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefLoad();
    }
    void TearDownClient() override {
        IPrefReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    }
};

// Hostile server messages of every row the four clients register on
// protocol 0: no crash, no assertion, memory under a fixed cap; each round
// ends with the resets the mission client makes when it leaves a map.
// VH_SESSION_HOSTILE_ROUNDS and VH_SESSION_HOSTILE_SEED set the rounds and
// the first seed (tools/peers/charhostile.sh runs the character rows alone
// for longer).
TEST_F(SessionLiveTest, HostileMessagesOfTheFourClients) {
    const char* text = std::getenv("VH_SESSION_HOSTILE_ROUNDS");
    const unsigned rounds = text ? (unsigned)std::strtoul(text, nullptr, 10) : 12;
    const char* seedText = std::getenv("VH_SESSION_HOSTILE_SEED");
    const unsigned first = seedText ? (unsigned)std::strtoul(seedText, nullptr, 10) : 1;
    size_t settled = 0;
    size_t largestPeak = 0;
    size_t largestGrowth = 0;
    unsigned ended = 0;
    for (unsigned seed = first; seed < first + rounds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        gctest::PostedList().clear();
        {
            vhtest::LogCapture log;
            bool answered = false;
            bool closed = false;
            bool gone = false;
            // An assertion of the clients names its check here.
            const auto failure = vhtest::CatchAssertion([&] {
                Play(SCRIPT_HOSTILE, seed, HOSTILE_MESSAGES, false);
                answered = WaitFor([&] { return Answered(END_ID); });
                closed = Find(GC_CODE_GAME_CLOSED) != nullptr;
                if (!closed)
                    GcSrvDisconnectAll();
                gone = WaitFor([] { return GcSrvGetLinkCount() == 0; });
                CharCliContextReset();
                ItemCliReset();
                AccountCliReset();
            });
            ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":"
                                  << failure->line;
            ASSERT_TRUE(answered);
            ASSERT_TRUE(gone);
            EXPECT_EQ(GcGameGetConnection(), nullptr);
            if (closed) {
                // Ended by the message layer, with its line.
                ++ended;
                EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 1u);
            }
        }
        const size_t inUse = MemGetBytesInUse();
        const size_t peak = MemTakePeakBytesInUse();
        if (seed == first) {
            settled = inUse;
            continue;
        }
        largestPeak = std::max(largestPeak, peak - std::min(peak, settled));
        largestGrowth = std::max(largestGrowth, inUse - std::min(inUse, settled));
        ASSERT_LE(peak, settled + HOSTILE_PEAK_CAP) << "peak bytes in use above the cap";
        ASSERT_LE(inUse, settled + HOSTILE_GROWTH_CAP) << "bytes in use grew since the first round";
    }
    std::printf("%u rounds: largest peak %zu bytes, largest growth %zu bytes above the first "
                "round's end\n", rounds, largestPeak, largestGrowth);
    // Most rounds hold a damaged message that ends the connection.
    EXPECT_GT(ended, 0u);
}

}  // namespace
