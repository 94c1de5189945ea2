// The account protocol on a real game connection against the test server
// (tools/peers/gcpeer.py, script 15, with its own copy of the account rows in
// tools/peers/accountproto.py): a session of features, a promotion and
// unlocks read from the wire. CTest's game_account_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/account/accountcli_int.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

std::vector<gctest::Posted>& s_posted = gctest::PostedList();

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

uint32_t NoFrames() {
    return 0;
}

constexpr auto HANDOFF = std::chrono::seconds(60);
constexpr uint32_t SCRIPT_ACCOUNT_SESSION = 15;
constexpr uint32_t END_ID = 0xFFFF;

// The account client's UI messages by code.
std::vector<uint32_t> s_ui;

void RecordUi(uint32_t code, void*) {
    s_ui.push_back(code);
}

// The words the unlock text builder was given.
std::vector<std::vector<uint32_t>> s_textWords;

void UnlockTexts(uint32_t, uint32_t, uint32_t count, const uint32_t* words, const wchar_t** name,
                 const wchar_t** desc) {
    s_textWords.emplace_back(words, words + count);
    *name = L"";
    *desc = L"";
}

const AccountCliTestHooks s_hooks = {RecordUi, nullptr, nullptr, UnlockTexts};

class AccountLiveTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() { GcGameRegister(); }
    static void TearDownTestSuite() {
        GcGameUnregister();
        IAccountRegister();
    }

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_GC");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (game_account_live)";
        m_port = (unsigned)std::strtoul(text, nullptr, 10);
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, SignalledPost};
        GcConnSetTestHooks(&hooks);
        const GcGameTestHooks gameHooks = {NoFrames};
        GcGameSetTestHooks(&gameHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        IGcApiReset();
        s_posted.clear();
        s_ui.clear();
        AccountCliSetTestHooks(&s_hooks);
        s_ui.clear();
        s_textWords.clear();
        m_live = true;
    }
    void TearDown() override {
        if (!m_live)
            return;
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
        GcConnShutdown();
        GcConnWaitIdle();
        Drain();
        IGcConnReset();
        GcConnSetTestHooks(nullptr);
        GcGameSetTestHooks(nullptr);
        AccountCliSetTestHooks(nullptr);
        IGcApiReset();
        m_context.reset();
        EventTest::TearDown();
    }

    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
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
            if (!s_signal->changed.wait_for(lock, HANDOFF, [&] { return s_signal->posts != seen; })) {
                ADD_FAILURE() << "no server event for " << HANDOFF.count() << " s";
                return false;
            }
        }
    }
    const gctest::Posted* Find(uint32_t code) {
        for (const gctest::Posted& p : s_posted)
            if (p.code == code)
                return &p;
        return nullptr;
    }
    // The server's texts 14 as (a, text).
    std::vector<std::pair<uint32_t, std::string>> Answers() {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const gctest::Posted& p : s_posted) {
            if (p.code != GC_CODE_SERVER_TEXT || p.data.size() != sizeof(GcServerText))
                continue;
            GcServerText t;
            memcpy(&t, p.data.data(), sizeof(t));
            std::string text;
            for (const wchar_t* c = t.text1; *c; ++c)
                text.push_back((char)*c);
            out.push_back({t.a, text});
        }
        return out;
    }
    bool Answered(uint32_t id) {
        for (const auto& a : Answers())
            if (a.first == id)
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    void Play(uint32_t script, uint32_t b, uint32_t c, bool stays = true) {
        const ExeAddress address = gctest::Address(L"127.0.0.1:1");  // the port is replaced
        GcApiPlay(script, b, &address, c, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Find(GC_RESULT_PLAY) != nullptr; }));
        ASSERT_EQ(gctest::LoadU32(Find(GC_RESULT_PLAY)->data.data()), 0u);
        if (stays) {
            ASSERT_NE(GcGameGetConnection(), nullptr);
        }
    }

    unsigned m_port = 0;
    bool m_live = false;
    std::unique_ptr<evtest::BareContext> m_context;
};

TEST_F(AccountLiveTest, RowsMatchTheServersReading) {
#ifdef VH_ACCOUNT_PEER_WORDS
#include "accountproto_words.inc"
    unsigned count = 0;
    const MsgRecvRow* rows = IAccountGetRecvRows(&count);
    ASSERT_EQ(sizeof(ACCOUNT_PEER_WORDS) / sizeof(ACCOUNT_PEER_WORDS[0]), count);
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_EQ(ACCOUNT_PEER_WORDS[i][0], rows[i].count) << i;
        for (unsigned w = 0; w < rows[i].count; ++w)
            EXPECT_EQ(ACCOUNT_PEER_WORDS[i][w + 1], rows[i].cmds[w]) << i << " " << w;
    }
#else
    GTEST_SKIP() << "built without Python";
#endif
}

TEST_F(AccountLiveTest, SessionReadFromTheWire) {
    Play(SCRIPT_ACCOUNT_SESSION, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    // Features 2 (5, 1 used) and 44 (4): unlock type 3 counts both.
    EXPECT_EQ(4u, AccountCliFeatureGetAvailable(2));
    EXPECT_EQ(8u, UiAccountFeatureGetCount(3));
    EXPECT_EQ(3u, AccountCliPromotionGetCurrent());
    EXPECT_TRUE(AccountCliUnlocksAreReady());
    const AccountUnlockStore& s = IAccountCliGetContext()->unlocks;
    for (uint32_t unlock : {300u, 7u, 150u, 9u})
        EXPECT_TRUE(s.pvp.Get(unlock)) << unlock;
    EXPECT_TRUE(s.setA.Get(17));
    EXPECT_TRUE(s.skills.Get(2000));
    s_textWords.clear();
    const wchar_t* name;
    const wchar_t* desc;
    AccountCliUnlockGetTexts(300, 0, &name, &desc);
    AccountCliUnlockGetTexts(9, 0, &name, &desc);
    ASSERT_EQ(2u, s_textWords.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), s_textWords[0]);
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6}), s_textWords[1]);
    // The broadcasts in order: two features, the promotion, set A, the
    // commit, the PvP unlock (the skill unlock was quiet), the text.
    EXPECT_EQ((std::vector<uint32_t>{0x10000001, 0x10000001, 0x10000145, 0x100000BC,
                                     0x100000FA, 0x100000BE, 0x100000C4}),
              s_ui);
    AccountCliReset();
}

}  // namespace
