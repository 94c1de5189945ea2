// The chat over the real auth connection against the test auth server
// (tools/peers/authpeer.py), which the test runner starts: CTest's
// game_comm_live passes its port as VH_PEER_AUTH. The script is chosen by
// the user name: "friends" posts a whisper, server texts, friend records and
// the list end as event 35 records, which the chat's own event handler
// reads; "normal" reports every message it decoded, here the line that
// message 261 forwards (auth message 17).
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"

namespace {

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_commlive_archive"));

std::vector<gctest::Posted>& s_posted = gctest::PostedList();

struct CommliveShown {
    uint32_t channel;
    std::wstring text;
};
std::vector<CommliveShown> s_shown;
std::vector<std::vector<uint8_t>> s_sentGame;

// The chat with its real auth layer and event handler; the windows and the
// game connection are recorded.
CommServices LiveHooks() {
    CommServices h = {};
    h.sendGame = [](unsigned bytes, const void* data) {
        const uint8_t* at = static_cast<const uint8_t*>(data);
        s_sentGame.emplace_back(at, at + bytes);
    };
    h.broadcast = [](uint32_t msgId, void* param) {
        if (msgId == COMM_MSG_LINE) {
            const CommChatLine* line = static_cast<const CommChatLine*>(param);
            s_shown.push_back({line->channel, line->text});
        }
    };
    h.playerName = [](uint32_t) -> const wchar_t* { return nullptr; };
    h.prefFlag = [](uint32_t) { return 0u; };
    h.filterLevel = [] { return 0u; };
    h.builtinFilter = [](wchar_t*, unsigned) {};
    h.isPartyMember = [](const wchar_t*) { return false; };
    h.friendCategory = [](const wchar_t*) { return (int32_t)-1; };
    h.isTradePartner = [](const wchar_t*) { return false; };
    h.playSound = [](uint32_t, uint32_t) {};
    h.login = [] {};
    return h;
}

class CommLiveTest : public gctest::AuthLiveTest {
protected:
    const char* CtestName() const override { return "game_comm_live"; }
    void SetUpClient() override {
        s_shown.clear();
        s_sentGame.clear();
        static const CommServices commHooks = LiveHooks();
        CommSetTestHooks(&commHooks);
        CommCliReset();
        ChatInit();
        ChatLogSetLive();
    }
    void TearDownClient() override {
        ChatShutdown();
        CommSetTestHooks(nullptr);
    }
};

// The friends script: the whisper's text is plain characters, not coded
// text, and is dropped with a log line; the added friend's record (48)
// names "Added" by its id; the list end (50) counts the two records; the
// server texts of codes 11 and 5 have no chat text.
TEST_F(CommLiveTest, PostedRecordsOfTheAuthServerReachTheChat) {
    gctest::AuthLiveScript() = L"friends";
    vhtest::LogCapture capture;
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    ASSERT_TRUE(WaitFor([] {
        for (const gctest::Posted& p : s_posted)
            if (p.code == GC_NOTICE_FRIEND_LIST_END)
                return true;
        return false;
    }));
    Drain();
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Chat: event 45 ignored: whisper text is not valid coded text"), 1u);
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[0].channel, 10u);
    EXPECT_EQ(s_shown[0].text, std::wstring(TextEncode(1891, {{TEXT_PARAM_STR1, L"Added"}})));
    EXPECT_EQ(s_shown[1].channel, 10u);
    EXPECT_EQ(s_shown[1].text, std::wstring(TextEncode(1892, {{TEXT_PARAM_NUM1, 2u}})));
}

// After 17 sent lines, message 261 with index 0 forwards the 17th to the auth
// server as a client text (17); index 16 forwards nothing.
TEST_F(CommLiveTest, Message261ForwardsAKeptLineToTheAuthServer) {
    gctest::AuthLiveScript() = L"normal";
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    Sync();
    for (int k = 1; k <= 17; ++k)
        CommCliSend((L"line " + std::to_wstring(k)).c_str(), 0);
    EXPECT_EQ(s_sentGame.size(), 17u);
    const uint32_t index16[] = {261, 16};
    ICommOnForward(index16, nullptr);
    const uint32_t index0[] = {261, 0};
    ICommOnForward(index0, nullptr);
    Sync();
    EXPECT_EQ(ReportsOf("17:"), std::vector<std::string>{"17:line 17"});
}

// The auth peer's random script: valid and damaged auth messages from a
// seed, those that get through posted as event records to the chat's
// handler. Whatever arrives, every line the chat shows is valid coded text
// and the connection ends.
TEST_F(CommLiveTest, RandomlyDamagedAuthMessagesKeepTheChatWhole) {
    size_t shownTotal = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        s_posted.clear();
        s_shown.clear();
        const std::wstring script = L"random " + std::to_wstring(seed);
        gctest::AuthLiveScript() = script.c_str();
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(WaitFor([] {
            for (const gctest::Posted& p : s_posted)
                if (p.code == GC_CODE_SERVER_HELLO)
                    return true;
            return false;
        }));
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
        Drain();
        for (const CommliveShown& shown : s_shown)
            EXPECT_TRUE(TextValidateCoded(shown.text.c_str())) << shown.channel;
        uint32_t position = 0, type = 0;
        uint64_t time = 0;
        while (const CodedString* text = ChatLogGetEntry(&position, &type, &time))
            EXPECT_TRUE(TextValidateCoded(text));
        shownTotal += s_shown.size();
        IGcApiReset();
    }
    // The rounds do reach the chat.
    EXPECT_GT(shownTotal, 0u);
}

}  // namespace
