// The account protocol on a real game connection against the test server
// (tools/peers/gcpeer.py, script 15, with its own copy of the account rows in
// tools/peers/accountproto.py): a session of features, a promotion and
// unlocks read from the wire. CTest's game_account_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <cstdint>
#include <vector>

#include "base/rtl/log.h"
#include "game/account/accountcli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "net/msg/msgchannel.h"

namespace {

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

class AccountLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        IAccountRegister();
    }

    const char* CtestName() const override { return "game_account_live"; }
    void SetUpClient() override {
        AccountCliSetTestHooks(&s_hooks);
        s_ui.clear();
        s_textWords.clear();
    }
    void TearDownClient() override {
        AccountCliSetTestHooks(nullptr);
    }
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
