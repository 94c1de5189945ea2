// The chat over the real auth connection against the test auth server
// (tools/peers/authpeer.py), which the test runner starts: CTest's
// game_comm_live passes its port as VH_PEER_AUTH. The script is chosen by
// the user name: "friends" posts a whisper, server texts, friend records and
// the list end as event 35 records, which the chat's own event handler
// reads; "normal" reports every message it decoded, here the line that
// message 261 forwards (auth message 17).
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgconn.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"

namespace {

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_commlive_archive"));

std::vector<gctest::Posted>& s_posted = gctest::PostedList();

constexpr uint32_t REPORT = 0x52455054;
constexpr auto HANDOFF = std::chrono::seconds(60);

struct PostSignal {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned posts = 0;
};
PostSignal* const s_signal = new PostSignal;  // outlives late socket-thread calls

bool SignalledPost(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                   uint32_t bytes) {
    const bool posted = EventPostMessage(context, tag, code, data, bytes);
    std::lock_guard<std::mutex> lock(s_signal->mutex);
    ++s_signal->posts;
    s_signal->changed.notify_all();
    return posted;
}

const wchar_t* s_script = L"normal";
void ScriptAsUserName(unsigned chars, wchar_t* dest) {
    StrCopy(dest, s_script, chars);
}
void ComputerName(unsigned chars, wchar_t* dest) {
    StrCopy(dest, L"TESTBOX", chars);
}

struct Shown {
    uint32_t channel;
    std::wstring text;
};
std::vector<Shown> s_shown;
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

class CommLiveTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() {
        GcAuthRegister();
        GcGameRegister();
    }
    static void TearDownTestSuite() {
        GcAuthUnregister();
        GcGameUnregister();
    }

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_AUTH");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (game_comm_live)";
        m_port = (unsigned)std::strtoul(text, nullptr, 10);
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, SignalledPost};
        GcConnSetTestHooks(&hooks);
        static const GcAuthTestHooks authHooks = {ScriptAsUserName, ComputerName, nullptr};
        GcAuthSetTestHooks(&authHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        IGcApiReset();
        IGcAuthReset();
        m_live = true;
        s_posted.clear();
        s_shown.clear();
        s_sentGame.clear();
        static const CommServices commHooks = LiveHooks();
        CommSetTestHooks(&commHooks);
        CommCliReset();
        ChatInit();
        ChatLogSetLive();
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_port);
        GcApiSetAuthServer(server.c_str());
    }
    void TearDown() override {
        if (!m_live)
            return;
        ChatShutdown();
        CommSetTestHooks(nullptr);
        IGcApiReset();
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
        GcConnShutdown();
        Drain();
        GcSrvDestroyAll();
        GcConnWaitIdle();
        Drain();
        EXPECT_EQ(GcSrvGetLinkCount(), 0u);
        GcSrvShutdown();
        IGcConnReset();
        IGcAuthReset();
        GcConnSetTestHooks(nullptr);
        GcAuthSetTestHooks(nullptr);
        m_context.reset();
        EventTest::TearDown();
    }

    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    // Bounded: fails when the server sends nothing for a minute.
    template <typename Done>
    bool WaitFor(Done done) {
        for (;;) {
            unsigned seen;
            {
                std::lock_guard<std::mutex> lock(s_signal->mutex);
                seen = s_signal->posts;
            }
            Drain();
            if (done())
                return true;
            std::unique_lock<std::mutex> lock(s_signal->mutex);
            if (!s_signal->changed.wait_for(lock, HANDOFF,
                                            [&] { return s_signal->posts != seen; })) {
                ADD_FAILURE() << "no server event for " << HANDOFF.count() << " s";
                return false;
            }
        }
    }
    static bool IsReport(const gctest::Posted& p) {
        return p.code == GC_CODE_SERVER_TEXT && p.data.size() == sizeof(GcServerText) &&
               gctest::LoadU32(p.data.data()) == REPORT;
    }
    // Every message the server decoded whose report starts with prefix.
    std::vector<std::string> ReportsOf(const std::string& prefix) {
        std::vector<std::string> lines;
        std::string line;
        for (const gctest::Posted& p : s_posted) {
            if (!IsReport(p))
                continue;
            GcServerText text;
            memcpy(&text, p.data.data(), sizeof(text));
            for (const wchar_t* t : {text.text1, text.text2})
                for (; *t; ++t)
                    line += (char)*t;
            if (!text.b) {
                if (line.compare(0, prefix.size(), prefix) == 0)
                    lines.push_back(line);
                line.clear();
            }
        }
        return lines;
    }
    // A round trip: what was sent before has reached the server and its
    // answers have been handled.
    void Sync() {
        const size_t before = ReportsOf("23:").size();
        GcApiRequestValidation();
        ASSERT_TRUE(WaitFor([&] { return ReportsOf("23:").size() > before; }));
        ASSERT_TRUE(WaitFor([&] {
            unsigned n = 0;
            for (const gctest::Posted& p : s_posted)
                n += p.code == GC_RESULT_VALIDATION;
            return n > before;
        }));
    }

    unsigned m_port = 0;
    bool m_live = false;
    std::unique_ptr<evtest::BareContext> m_context;
};

// The friends script: the whisper's text is plain characters, not coded
// text, and is dropped with a log line; the added friend's record (48)
// names "Added" by its id; the list end (50) counts the two records; the
// server texts of codes 11 and 5 have no chat text.
TEST_F(CommLiveTest, PostedRecordsOfTheAuthServerReachTheChat) {
    s_script = L"friends";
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
    s_script = L"normal";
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

}  // namespace
