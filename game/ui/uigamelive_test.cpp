// The root frame with the Game frame open on a real game connection against
// the test server (tools/peers/gcpeer.py, which CTest's game_ui_game_live
// starts through tools/peers/withpeers.py): the mission, party and comm
// clients take the server's texts with their own rows and post them to the
// frames. Script 57 sends texts that are not coded text in every text field
// of every mission and party row; the hostile scripts of the mission (12),
// party (42) and comm (56) clients follow. Nothing may reach an assertion.
// VH_UI_GAME_HOSTILE_ROUNDS and VH_UI_GAME_HOSTILE_SEED run the hostile
// scripts longer (tools/peers/uigamehostile.sh).
#include <cstdlib>
#include <memory>
#include <string>

#include "base/rtl/log.h"
#include "game/comm/comm_int.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missiontransfer.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/party/partycli_int.h"
#include "game/trade/tradecli_int.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_uigameliveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_uigamelive_archive"));

constexpr uint32_t SCRIPT_NON_CODED = 57;
constexpr uint32_t SCRIPT_MISSION_HOSTILE = 12;
constexpr uint32_t SCRIPT_PARTY_HOSTILE = 42;
constexpr uint32_t SCRIPT_COMM_HOSTILE = 56;
constexpr uint32_t END_ID = 0xFFFF;
// The texts of noncodedscripts.NON_CODED: each notice row is sent once with each.
constexpr unsigned NON_CODED_TEXTS = 9;

class UiGameLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_game_live"; }

    void SetUpClient() override {
        // The clients' tables register with the program's start (their
        // objects are linked in through these).
        unsigned count = 0;
        IMissionGetRecvRows(&count);
        IPartyGetRecvRows(&count);
        ICommGetRecvRows(&count);
        ITradeGetRecvRows(&count);
        // A game connect or transfer that a server message asks for goes
        // nowhere: one game connection, the script's, at a time.
        MissionTransferServices transfer = {};
        transfer.requestTransfer = [](int32_t, uint32_t, uint32_t, int32_t, const wchar_t*, const uint8_t*,
                                      const uint8_t*, uint32_t) {};
        transfer.requestTransferDefault = [] {};
        transfer.connectGameServer = [](uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) {};
        MissionSetTransferServices(&transfer);
        StartFrames();
        m_game = m_root ? FrameGetChild(m_root, UI_ROOT_CHILD_GAME) : 0;
    }
    void TearDownClient() override {
        StopFrames(m_context->Get());
        ForgetHooks();
        MissionSetTransferServices(nullptr);
    }

    // Plays a script to its end (or to the connection's close) with no
    // assertion on the way; true when the server reached its end.
    bool PlayToEnd(uint32_t script, uint32_t seed, uint32_t rounds) {
        gctest::PostedList().clear();
        bool ended = false;
        const auto failure = vhtest::CatchAssertion([&] {
            Play(script, seed, rounds, false);
            EXPECT_TRUE(WaitFor([&] {
                for (const Answer& a : Answers())
                    if (a.a == END_ID)
                        return true;
                return Find(GC_CODE_GAME_CLOSED) != nullptr;
            })) << script << " " << seed;
            for (const Answer& a : Answers())
                ended = ended || a.a == END_ID;
            if (!Find(GC_CODE_GAME_CLOSED))
                GcSrvDisconnectAll();
            EXPECT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
        });
        EXPECT_FALSE(failure) << "script " << script << " seed " << seed << ": " << failure->expression
                              << " at " << failure->path << ":" << failure->line;
        return ended;
    }

    uint32_t m_game = 0;
};

// Every mission and party row with its text fields holding texts that are
// not coded text: the whole sweep is taken, the notices (411, 467) are
// dropped with one line each and open no dialog.
TEST_F(UiGameLiveTest, TextsThatAreNotCodedTextInEveryRow) {
    ASSERT_TRUE(m_game);
    vhtest::LogCapture log;
    EXPECT_TRUE(PlayToEnd(SCRIPT_NON_CODED, 0, 0)) << "the connection closed inside the sweep";
    EXPECT_EQ(log.Count(LOG_WARNING, L"Mission protocol: message 411 dropped: the notice is coded text"),
              NON_CODED_TEXTS);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Party: server message 467 dropped: the notice is coded text"),
              NON_CODED_TEXTS);
    EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_NOTICE), 0u);
}

// The mission, party and comm clients' hostile scripts with the frames open.
TEST_F(UiGameLiveTest, HostileServerMessages) {
    ASSERT_TRUE(m_game);
    for (unsigned seed : gctest::HostileSeeds("VH_UI_GAME_HOSTILE_ROUNDS", "VH_UI_GAME_HOSTILE_SEED", {1, 2, 3, 4})) {
        for (uint32_t script : {SCRIPT_MISSION_HOSTILE, SCRIPT_PARTY_HOSTILE, SCRIPT_COMM_HOSTILE}) {
            PlayToEnd(script, seed, 400);
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
}

}  // namespace
