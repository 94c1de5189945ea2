// The root frame with the Game frame open on a real auth connection against
// the test auth server (tools/peers/authpeer.py, which CTest's
// game_ui_auth_live starts through tools/peers/withpeers.py): the auth layer
// posts the server's whispers, notices and friend records, and the chat,
// the friend list and the frames take them as the running client does.
// Script "noncoded" answers friend requests and renames with texts that are
// not coded text and then sends such texts in every text field of every
// auth row; the
// script "random" sends valid and damaged auth messages from a seed.
// Nothing may reach an assertion, and every line the chat shows is coded
// text. VH_UI_AUTH_HOSTILE_ROUNDS and VH_UI_AUTH_HOSTILE_SEED run the random
// script longer (tools/peers/uiauthhostile.sh).
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/friend/friendcli.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_uiauthliveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_uiauthlive_archive"));

// noncodedscripts.py: the sweep's end, the client text that starts it, the
// number of texts that are not coded text and of the notice codes that the
// chat shows.
constexpr uint32_t AUTH_END = 0xFFFF;
constexpr const wchar_t* AUTH_SWEEP = L"SWEEP";
constexpr unsigned NON_CODED_TEXTS = 9;
constexpr unsigned NOTICE_CODES = 16;

class UiAuthLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }

    void SetUpClient() override {
        StartFrames();
        m_game = m_root ? FrameGetChild(m_root, UI_ROOT_CHILD_GAME) : 0;
    }
    void TearDownClient() override {
        ChatShutdown();
        StopFrames(m_context->Get());
    }
    void ReleaseClient() override { ForgetHooks(); }

    // Play begins as the Game frame tells the root: the chat starts with
    // its log live and its name set on, as the game view turns it on.
    void StartChat() {
        uint32_t play[2] = {1, 0};
        FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
        ChatLogSetLive();
        ChatEditEnable();
        RecordChatLines(m_root);
    }

    // Connects with the script and waits for the server's hello.
    bool Connect(const wchar_t* script) {
        gctest::AuthLiveScript() = script;
        GcConnStartAuth(0, nullptr);
        return WaitFor([] {
            for (const gctest::Posted& p : gctest::PostedList())
                if (p.code == GC_CODE_SERVER_HELLO)
                    return true;
            return false;
        });
    }

    static unsigned Count(uint32_t code) {
        unsigned n = 0;
        for (const gctest::Posted& p : gctest::PostedList())
            n += p.code == code;
        return n;
    }
    static bool SweepEnded() {
        for (const gctest::Posted& p : gctest::PostedList())
            if (p.code == GC_CODE_SERVER_TEXT && p.data.size() >= 4 && gctest::LoadU32(p.data.data()) == AUTH_END)
                return true;
        return false;
    }

    // Every line the chat showed and kept is coded text.
    void ExpectCodedChat() {
        for (const auto& line : s_chatLines)
            EXPECT_TRUE(TextValidateCoded(line.second.c_str())) << "channel " << line.first;
        uint32_t position = 0, type = 0;
        uint64_t time = 0;
        while (const CodedString* text = ChatLogGetEntry(&position, &type, &time))
            EXPECT_TRUE(TextValidateCoded(text)) << "logged line of type " << type;
    }

    // The names the friend list keeps of the sweep's texts, but the empty
    // one, in their order: control units replaced, cut to 19 units.
    static std::vector<std::wstring> ServerNames() {
        return {L"Hello", L"\xFFFD", L"\xFFFD\xFFFD\xFFFD", L"[\\]", L"\x0101\xFFFD", L"\x8123",
                L"\xFFFF\xFFFF", std::wstring(19, L'A')};
    }

    unsigned Lines(uint32_t channel) const {
        unsigned n = 0;
        for (const auto& line : s_chatLines)
            n += line.first == channel;
        return n;
    }

    uint32_t m_game = 0;
};

// The friends' names come from the server's answers; then every auth row
// with a text field carries each text that is not coded text. The
// whispers are dropped with one line each (the empty one without, as an
// empty whisper is), the notices show the server's texts as literals, the
// friend list keeps the names with the coded text's control units replaced,
// and nothing reaches an assertion.
TEST_F(UiAuthLiveTest, TextsThatAreNotCodedTextInEveryRow) {
    ASSERT_TRUE(m_game);
    vhtest::LogCapture log;
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Connect(L"noncoded"));
        Sync();
        StartChat();
        for (unsigned k = 0; k < NON_CODED_TEXTS; ++k)
            EXPECT_EQ(FriendAdd(L"Me", (L"F" + std::to_wstring(k)).c_str(), 1), nullptr);
        // Each request gives the reply's record and the transaction's result.
        ASSERT_TRUE(WaitFor([] { return Count(GC_RESULT_FRIEND) == 2 * NON_CODED_TEXTS; }));
        // Each friend the server named is renamed; the answers' texts are
        // the sweep's texts again.
        unsigned renames = 0;
        for (const std::wstring& name : ServerNames()) {
            const FriendRecord* record = FriendFindByName(name.c_str());
            ASSERT_TRUE(record) << name.size() << " units";
            FriendRename(record->id, L"Renamed");
            ++renames;
        }
        ASSERT_TRUE(WaitFor([&] { return Count(GC_RESULT_FRIEND_NAME) == renames; }));
        ASSERT_EQ(GcApiSendClientText(AUTH_SWEEP), 0);
        ASSERT_TRUE(WaitFor(SweepEnded));
        Drain();
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;

    // The friend answers: the reply with the empty name is refused and the
    // transaction's result adds the requested name. The k-th rename takes
    // the k-th text, kept as the names were: each friend takes the name of
    // the one before, the empty text leaves the requested name, and the
    // last name is gone.
    EXPECT_EQ(FriendGetCategoryCount(1), NON_CODED_TEXTS);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Friend list: event 38 ignored: empty friend name"), 1u);
    EXPECT_TRUE(FriendFindByName(L"F1"));
    std::vector<std::wstring> renamed = ServerNames();
    EXPECT_FALSE(FriendFindByName(renamed.back().c_str()));
    renamed.back() = L"Renamed";
    for (const std::wstring& name : renamed)
        EXPECT_TRUE(FriendFindByName(name.c_str())) << name.size() << " units";

    EXPECT_EQ(log.Count(LOG_WARNING, L"Chat: event 45 ignored: whisper text is not valid coded text"),
              NON_CODED_TEXTS - 1);
    // For each server text: each notice code's line, code 118 first naming
    // the whisperer that could not be reached, and the added friend's record
    // (18) naming its friend.
    EXPECT_EQ(Lines(COMM_CHANNEL_SERVER), NON_CODED_TEXTS * (NOTICE_CODES + 2));
    ExpectCodedChat();
    EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_NOTICE), 0u);
    EXPECT_EQ(FrameGetChild(m_game, UI_GAME_CHILD_QUESTION), 0u);
}

// The random script's valid and damaged auth messages with the frames and
// the chat open, a new connection per seed.
TEST_F(UiAuthLiveTest, HostileServerMessages) {
    ASSERT_TRUE(m_game);
    const std::vector<unsigned> seeds =
        gctest::HostileSeeds("VH_UI_AUTH_HOSTILE_ROUNDS", "VH_UI_AUTH_HOSTILE_SEED",
                             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    StartChat();
    size_t shown = 0;
    for (unsigned seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        gctest::PostedList().clear();
        s_chatLines.clear();
        const std::wstring script = L"random " + std::to_wstring(seed);
        const auto failure = vhtest::CatchAssertion([&] {
            ASSERT_TRUE(Connect(script.c_str()));
            ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
            Drain();
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ExpectCodedChat();
        shown += s_chatLines.size();
        IGcApiReset();
        if (HasFailure())
            return;
    }
    // The rounds do reach the chat.
    if (seeds.size() >= 20) {
        EXPECT_GT(shown, 0u);
    }
}

}  // namespace
