// The guild protocol on a real game connection against the test server
// (tools/peers/gcpeer.py with its own copy of the protocol,
// tools/peers/guildproto.py): a session from connect to an answered request
// (script 13) and hostile server messages (script 14). CTest's
// game_guild_live runs these cases through tools/peers/withpeers.py, which
// passes the server's port as VH_PEER_GC.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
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
constexpr uint32_t SCRIPT_GUILD_SESSION = 13;
constexpr uint32_t SCRIPT_GUILD_HOSTILE = 14;
constexpr uint32_t END_ID = 0xFFFF;

// The guild client's UI messages: code and the first payload words.
struct Ui {
    uint32_t code;
    std::vector<uint32_t> words;
};
std::vector<Ui> s_ui;

void RecordUi(uint32_t code, void* param) {
    Ui ui{code, {}};
    if (code == GUILD_MSG_RESULT) {
        const uint32_t* w = static_cast<const uint32_t*>(param);
        ui.words = {w[0], w[1]};
    } else if (code == GUILD_MSG_INVITE_ADDED) {
        ui.words = {static_cast<const GuildInvite*>(param)->id};
    }
    s_ui.push_back(ui);
}

class GuildLiveTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() { GcGameRegister(); }
    static void TearDownTestSuite() {
        GcGameUnregister();
        IGuildRegister();
    }

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_GC");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (game_guild_live)";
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
        GuildCliServices services = {};
        services.broadcast = RecordUi;
        services.openAuthConnection = [] {};
        services.characterName = [] { return L"Egil"; };
        GuildCliSetTestHooks(&services);
        GuildCliClear();
        s_ui.clear();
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
        GuildCliSetTestHooks(nullptr);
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

TEST_F(GuildLiveTest, SessionFromConnectToAnsweredRequest) {
    Play(SCRIPT_GUILD_SESSION, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    EXPECT_TRUE(GuildCliIsConnected());
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 12u);
    EXPECT_STREQ(GuildCliGetName(0), L"Session");
    EXPECT_STREQ(GuildCliGetTag(0), L"SESS");
    EXPECT_STREQ(GuildCliGetPlayerName(), L"Egil");
    EXPECT_EQ(GuildCliGetPlayerRank(), 5);
    EXPECT_STREQ(GuildCliGetMotd(), L"Welcome");
    EXPECT_EQ(GuildCliGetMemberCount(), 20u);
    const GuildMember* m = GuildCliFindMember(L"M6");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->displayName, L"Display");
    EXPECT_STREQ(m->note, L"Officer");
    EXPECT_EQ(m->status, 2u);
    EXPECT_EQ(m->statusValue, 60u);
    EXPECT_EQ(m->rank, 3u);
    EXPECT_EQ(GuildCliGetRankCount(3), 4u);
    EXPECT_EQ(GuildCliGetInviteCount(0), 1u);
    uint32_t invite = 0;
    for (const Ui& ui : s_ui)
        if (ui.code == GUILD_MSG_INVITE_ADDED)
            invite = ui.words[0];
    ASSERT_NE(invite, 0u);

    // The invitation accepted: the server decodes the request and answers it.
    GuildCliRequest180(41, invite);
    ASSERT_TRUE(WaitFor([&] { return Answered(180); }));
    std::string decoded;
    for (const auto& a : Answers())
        if (a.first == 180)
            decoded = a.second;
    EXPECT_EQ(decoded, "180 41 909192939495969798999a9b9c9d9e9f 0");
    ASSERT_TRUE(WaitFor([&] {
        for (const Ui& ui : s_ui)
            if (ui.code == GUILD_MSG_RESULT)
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }));
    EXPECT_EQ(s_ui.back().code, GUILD_MSG_RESULT);
    EXPECT_EQ(s_ui.back().words, (std::vector<uint32_t>{41, 0}));
    // A request refused by rank is not sent.
    IGuildCliGetContext()->playerRank = 3;
    GuildCliRequest182(42, L"Bo");
    EXPECT_EQ(s_ui.back().words, (std::vector<uint32_t>{42, GUILD_RESULT_RANK}));
}

TEST_F(GuildLiveTest, HostileServerMessages) {
    const char* roundsText = std::getenv("VH_GUILD_HOSTILE_ROUNDS");
    const uint32_t rounds = roundsText ? (uint32_t)std::strtoul(roundsText, nullptr, 10) : 8;
    const auto within = [] {
        const GuildCliContext* ctx = IGuildCliGetContext();
        return ctx->guilds.size() <= GUILD_INDEX_MAX + 1 &&
               ctx->locations.records.size() <= GUILD_LOCATIONS_MAX &&
               ctx->members.Count() <= GUILD_MEMBERS_MAX &&
               ctx->invites.Count() <= GUILD_INVITES_MAX &&
               ctx->history.size() <= GUILD_HISTORY_MAX &&
               ctx->alliances.size() <= GUILD_ALLIANCE_MAX;
    };
    for (uint32_t seed = 1; seed <= rounds; ++seed) {
        s_posted.clear();
        Play(SCRIPT_GUILD_HOSTILE, seed, 400, false);
        ASSERT_TRUE(WaitFor([&] { return Answered(END_ID); })) << seed;
        EXPECT_TRUE(within()) << seed;
        if (!Find(GC_CODE_GAME_CLOSED))
            GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

}  // namespace
