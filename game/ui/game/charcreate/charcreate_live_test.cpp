// Character creation on a real game connection against the test server
// (tools/peers/gcpeer.py, scripts 108 and 109 of
// tools/peers/charcreatescripts.py): the server decodes the profession, dye
// and create requests field by field as the spacing rules let them out on a
// test clock, answers them as the creation character's server would, and
// sends the hostile answers the screen must survive. CTest's
// game_ui_game_charcreate_live runs it.
#include <string>
#include <vector>

#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charmsg_int.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/pref/prapi.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/charcreate_int.h"
#include "game/ui/uinamecreator.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/charagentsim.h"
#include "testsupport/logcapture.h"
#include "testsupport/missionseam.h"

namespace {

constexpr uint32_t CCL_SESSION = 108, CCL_HOSTILE = 109;
// As tools/peers/charcreatescripts.py names them.
constexpr uint32_t CCL_READY = 0x524459, CCL_DONE = 0x444F4E45;
constexpr uint32_t CCL_AGENT = 10;

::testing::Environment* const s_cclArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_charcreatelive_archive"));

uint32_t s_cclNow;

const CharEnvHooks CCL_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

// Every draw 0: the first dye of the palette (9) for every slot, the first
// choice of every list; four parts of each kind in the composite data.
const CharCreateTestHooks CCL_HOOKS = {
    []() { return s_cclNow; },
    []() { return 0u; },
    [](uint32_t) {},
    [](int32_t, int32_t) {},
    [](uint32_t, uint32_t, uint32_t) { return 4u; },
    []() { return CCL_AGENT; },
};

int CclHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

class CharCreateLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_charcreate_live"; }
    void SetUpClient() override {
        StartFrames();
        s_cclNow = 100000;
        CharCreateSetTestHooks(&CCL_HOOKS);
        CharCliSetEnvHooks(&CCL_ENV);
        MissionSeamReset();
        const auto failure = vhtest::CatchAssertion([&] {
            m_host = FrameCreate(0, 0, 41, CclHostProc, nullptr, nullptr);
            CharCreateParams params = {0, 0};
            m_frame = FrameCreate(m_host, 0, 3, CharCreateProc, &params, L"CharCreate");
            m_ctx = CharCreateStandInContext();
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void TearDownClient() override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        CharCreateSetTestHooks(nullptr);
        MissionSeamReset();
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // The server's verdicts on the client's messages of an id.
    std::vector<std::string> Checked(uint32_t msgId) {
        std::vector<std::string> out;
        for (const Answer& a : Answers())
            if (a.a == msgId)
                out.push_back(a.text);
        return out;
    }
    uint32_t Query(uint32_t msg) {
        uint32_t answer = 0;
        FrameBroadcastMessage(msg, nullptr, &answer);
        return answer;
    }
    void Update(uint32_t now) {
        s_cclNow = now;
        FrameMsgUpdate update = {};
        IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
        Drain();
    }
    bool Idle() { return !m_ctx->netRequestPending; }
    // The record started the play request; this server has no account
    // session, so its result is a refusal, shown in the play error dialog.
    void ExpectPlayRequested() {
        ASSERT_TRUE(WaitFor([&] { return Find(GC_RESULT_SELECT_CHARACTER) != nullptr; }));
        Drain();
        EXPECT_EQ(Query(CHAR_CREATE_MSG_PLAY_PENDING), 0u);
        EXPECT_FALSE(FrameGetChild(m_frame, CHAR_CREATE_CHILD_WAIT));
        EXPECT_TRUE(FrameGetChild(m_frame, CHAR_CREATE_CHILD_PLAY_ERROR));
    }

    vhtest::CharAgentSimFake m_sim;
    uint32_t m_host = 0, m_frame = 0;
    CharCreateContext* m_ctx = nullptr;
};

TEST_F(CharCreateLiveTest, RequestsGoOutAsTheSpacingRulesSayAndTheServerDecodesThem) {
    ASSERT_TRUE(m_ctx);
    const auto failure = vhtest::CatchAssertion([&] {
        Play(CCL_SESSION, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Answered(CCL_READY); }));

        // The chapter: profession 1 and the seven dyes at once; two picks
        // within 50 ms wait, and only the last goes out after the reply.
        const uint32_t t0 = s_cclNow;
        CrContextSetChapter(m_ctx, 1);
        s_cclNow = t0 + 10;
        CrContextSelectProfession(m_ctx, 2);
        s_cclNow = t0 + 20;
        CrContextSelectProfession(m_ctx, 3);
        MsgQueueFlush(GcApiGetSendQueue());
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        Update(t0 + 69);
        EXPECT_TRUE(Idle()) << "50 ms after the last pick not yet passed";
        Update(t0 + 70);
        EXPECT_FALSE(Idle());
        ASSERT_TRUE(WaitFor([&] { return CrContextGetProfession(m_ctx) == 3; }));
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));

        // Three colour changes within 500 ms: one at once, the others after
        // each reply and 500 ms, the lowest slot first.
        const uint32_t t1 = t0 + 1000;
        s_cclNow = t1;
        CrContextSetSlotColor(m_ctx, 3, 2);
        s_cclNow = t1 + 100;
        CrContextSetSlotColor(m_ctx, 1, 3);
        s_cclNow = t1 + 200;
        CrContextSetSlotColor(m_ctx, 0, 4);
        MsgQueueFlush(GcApiGetSendQueue());
        for (uint32_t at : {t1 + 700, t1 + 1200}) {
            ASSERT_TRUE(WaitFor([&] { return Idle(); }));
            Update(at - 1);
            EXPECT_TRUE(Idle());
            Update(at);
            EXPECT_FALSE(Idle()) << at - t1;
        }
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        EXPECT_EQ(m_ctx->queuedSlots, 0u);

        // The name state: Create sends the name and the appearance; the
        // server's record starts the play request.
        CrContextSetState(m_ctx, CREATE_STATE_NAME);
        const uint32_t creator =
            FrameGetChild(FrameGetChild(m_frame, CHAR_CREATE_CHILD_NAME), CHAR_CREATE_NAME_CHILD_CREATOR);
        ASSERT_TRUE(creator);
        const uint32_t edit = FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, L"Wren Alder");
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        CrContextSetNameValid(m_ctx, true);
        ASSERT_TRUE(FrameIsEnabled(FrameGetChild(m_frame, CHAR_CREATE_CHILD_CREATE)));
        FrameNotifyParent(FrameGetChild(m_frame, CHAR_CREATE_CHILD_CREATE), CTL_BTN_NOTIFY_CLICKED, nullptr,
                          nullptr);
        MsgQueueFlush(GcApiGetSendQueue());
        ASSERT_TRUE(WaitFor([&] { return Answered(CCL_DONE); }));
        Drain();
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"Wren Alder");
        EXPECT_EQ(m_ctx->created, 1u);
        ExpectPlayRequested();
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(Checked(94), (std::vector<std::string>{"OK", "OK"}));
    EXPECT_EQ(Checked(130), std::vector<std::string>(17, "OK"));
    EXPECT_EQ(Checked(137), std::vector<std::string>{"OK"});
}

TEST_F(CharCreateLiveTest, HostileAnswersAreRefusedWithoutHarm) {
    ASSERT_TRUE(m_ctx);
    vhtest::LogCapture log;
    const auto failure = vhtest::CatchAssertion([&] {
        Play(CCL_HOSTILE, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Answered(CCL_DONE); }));
        Drain();
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(CrContextGetProfession(m_ctx), 1u) << "profession 12 and another agent's profession refused";
    std::vector<std::wstring> warnings;
    for (const auto& line : log.Lines())
        if (line.second.find(L"Character creation:") != std::wstring::npos)
            warnings.push_back(line.second);
    const auto logged = [&](const wchar_t* part) {
        for (const std::wstring& w : warnings)
            if (w.find(part) != std::wstring::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged(L"profession 12"));
    EXPECT_TRUE(logged(L"65 summary bytes"));
    EXPECT_TRUE(logged(L"1024 summary bytes"));
    EXPECT_TRUE(FrameGetChild(m_frame, CHAR_CREATE_CHILD_CREATE_ERROR)) << "the failures' dialog";
    EXPECT_EQ(m_ctx->created, 1u) << "the last, well-formed record is taken";
    ExpectPlayRequested();
}

}  // namespace
