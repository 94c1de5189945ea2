// The character selection against the test auth server (tools/peers/
// authpeer.py, script "normal", which CTest's game_ui_auth_live starts): the
// play request (message 10) and its reply, the delete request (message 7)
// and its reply, and the play wait the player cancels; what the screen then
// tells the pre-game scene.
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/pref/prapi.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/missionseam.h"

namespace {

// Keeps one notification sent to the host, copied while the message is handled because the tests
// read it only after WaitFor has let more messages run. Only the field that belongs to the id is
// filled, so a test first picks the records of one id with Notices and then reads that field.
struct UiCharSelectLiveNotice {
    uint32_t id;
    GcCharSummary record;  // 14: the character to play
    std::wstring name;     // 10: the deleted character
};
// Global because the host's frame procedure is a plain function that gets no test object;
// SetUpClient clears it, so no notice of an earlier test is counted.
std::vector<UiCharSelectLiveNotice> s_uiCharSelectLiveNotices;

// Takes the place of the pre-game scene as the screen's parent: every notification is recorded and
// answered with 1, and other messages get the default handling.
int UiCharSelectLiveHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameMsgNotify*>(param);
        UiCharSelectLiveNotice notice = {n.notifyId, {}, L""};
        // The parameter's type depends on the id, so it is cast only after the id has matched.
        if (n.notifyId == UI_CHARSELECT_NOTIFY_PLAY)
            notice.record = *static_cast<const GcCharSummary*>(n.param);
        if (n.notifyId == UI_CHARSELECT_NOTIFY_REMOVE_SLOT)
            notice.name = static_cast<const wchar_t*>(n.param);
        s_uiCharSelectLiveNotices.push_back(notice);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The same name and level must give the same bytes each time, since the play test builds its
// expected record here again and compares with memcmp. The id counts up from the name's first
// letter: "Bram Flint" gives 0x42, 0x43 and so on.
GcCharSummary UiCharSelectLiveRecord(const wchar_t* name, uint32_t level) {
    GcCharSummary record = {};
    StrCopy(record.name, name, GC_NAME_CHARS);
    for (uint32_t i = 0; i < GC_ID_BYTES; ++i)
        record.id[i] = (uint8_t)(name[0] + i);
    UiCharSummary s;
    UiCharSummaryInit(&s);
    s.level = level;
    std::vector<uint8_t> bytes;
    UiCharSummaryEncode(&s, &bytes);
    record.summaryBytes = (uint32_t)bytes.size();
    memcpy(record.summary, bytes.data(), bytes.size());
    return record;
}

// Each test calls Connect, then Open, acts on the screen and waits for the reply's effect. The
// characters come from Open and not from the server, which only answers the requests.
class UiCharSelectLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }

    void SetUpClient() override {
        StartFrames();
        // An account of chapter 1: nothing restricts it.
        MissionSeamSetChapterMasks(0x2, 0);
        s_uiCharSelectLiveNotices.clear();
        // Without a root frame the host stays 0, which is why each test asserts m_host first.
        m_host = m_root ? FrameCreate(m_root, 0, 43, UiCharSelectLiveHostProc, nullptr, L"Host") : 0;
    }
    void TearDownClient() override { StopFrames(m_context->Get()); }
    // The character list outlives the test, so it is emptied here; otherwise the next Open would
    // add to it.
    void ReleaseClient() override {
        g_gcApiCharacters.Truncate(0);
        MissionSeamReset();
        ForgetHooks();
    }

    bool Connect() {
        GcConnStartAuth(0, nullptr);
        return WaitFor([] { return gctest::WasPosted(GC_CODE_SERVER_HELLO); });
    }
    // The screen over the account's characters.
    uint32_t Open(std::initializer_list<const wchar_t*> names) {
        // Levels count up in list order: with "Abel Stone" and "Bram Flint" Bram gets 11, the
        // level the play test expects.
        uint32_t level = 10;
        for (const wchar_t* name : names)
            g_gcApiCharacters.Add(UiCharSelectLiveRecord(name, level++));
        m_frame = FrameCreate(m_host, 0, 3, UiCharSelectProc, nullptr, L"UiCharSelect");
        return m_frame;
    }
    uint32_t Child(uint32_t code) const {
        // A frame being destroyed can still be found by its code. It counts as absent here, so a
        // closing wait reads as gone.
        const uint32_t child = FrameGetChild(m_frame, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    // Sends the button's notification straight to the screen, even for a disabled button; a test
    // that cares checks FrameIsEnabled first.
    void Click(uint32_t code) { FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
    void Select(const wchar_t* name) {
        FrameSendMessage(m_frame, UI_CHARSELECT_MSG_FOCUS_NAME, const_cast<wchar_t*>(name), nullptr);
    }
    // Static, so that the lambdas without captures given to WaitFor can call it.
    static std::vector<UiCharSelectLiveNotice> Notices(uint32_t id) {
        std::vector<UiCharSelectLiveNotice> out;
        for (const auto& n : s_uiCharSelectLiveNotices)
            if (n.id == id)
                out.push_back(n);
        return out;
    }
    // A report must end in a comma and the name. The comma keeps a longer name with the same
    // ending from matching. Narrowing character by character works because the names here are
    // plain ASCII.
    static bool Names(const std::string& report, const wchar_t* name) {
        const std::string tail = "," + std::string(name, name + wcslen(name));
        return report.size() >= tail.size() && report.compare(report.size() - tail.size(), tail.size(), tail) == 0;
    }

    uint32_t m_host = 0, m_frame = 0;
};

TEST_F(UiCharSelectLiveTest, PlaySendsTheNameAndTellsTheSceneOnTheReply) {
    ASSERT_TRUE(m_host);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Open({L"Abel Stone", L"Bram Flint"}));
    Select(L"Bram Flint");
    CtlDropListSetSelection(Child(UI_CHARSELECT_CHILD_STATUS), 2);  // friend status 2
    ASSERT_TRUE(FrameIsEnabled(Child(UI_CHARSELECT_CHILD_PLAY)));
    Click(UI_CHARSELECT_CHILD_PLAY);
    // Checked before any WaitFor, while the reply cannot yet have closed the wait.
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_CHARSELECT_CHILD_PLAY))) << "disabled while the request is under way";
    ASSERT_TRUE(WaitFor([] { return !Notices(UI_CHARSELECT_NOTIFY_PLAY).empty(); }));
    const std::vector<std::string> sent = ReportsOf("10:");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Names(sent[0], L"Bram Flint")) << sent[0];
    EXPECT_TRUE(gctest::WasPosted(GC_RESULT_SELECT_CHARACTER));
    const auto played = Notices(UI_CHARSELECT_NOTIFY_PLAY);
    ASSERT_EQ(played.size(), 1u);
    const GcCharSummary expected = UiCharSelectLiveRecord(L"Bram Flint", 11);
    EXPECT_EQ(std::wstring(played[0].record.name), L"Bram Flint");
    EXPECT_EQ(0, memcmp(played[0].record.id, expected.id, GC_ID_BYTES));
    ASSERT_EQ(played[0].record.summaryBytes, expected.summaryBytes);
    EXPECT_EQ(0, memcmp(played[0].record.summary, expected.summary, expected.summaryBytes));
    EXPECT_EQ(played[0].record.value, 2u) << "the friend status";
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CHARSELECT_CHILD_PLAY)));
}

TEST_F(UiCharSelectLiveTest, TheCancelledPlayWaitEndsTheRequest) {
    ASSERT_TRUE(m_host);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Open({L"Abel Stone"}));
    Select(L"Abel Stone");
    Click(UI_CHARSELECT_CHILD_PLAY);
    ASSERT_TRUE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
    FrameNotifyParent(Child(UI_CHARSELECT_CHILD_PLAY_WAIT), DLG_NET_CANCEL_NOTIFY_CANCEL, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([this] { return !Child(UI_CHARSELECT_CHILD_PLAY_WAIT); }));
    Sync();
    // The count shows that the cancel ended the request itself and did not just close its window.
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    EXPECT_TRUE(Notices(UI_CHARSELECT_NOTIFY_PLAY).empty()) << "a cancelled play plays nothing";
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CHARSELECT_CHILD_PLAY)));
}

TEST_F(UiCharSelectLiveTest, DeleteSendsTheNameAndRemovesTheCharacter) {
    ASSERT_TRUE(m_host);
    ASSERT_TRUE(Connect());
    // The codes stand in name order and are slot + 1: Abel is in slot 1, Bram in slot 0. Deleting
    // Abel drops the first code and leaves {1}.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring{2, 1}.c_str());
    ASSERT_TRUE(Open({L"Abel Stone", L"Bram Flint"}));
    Select(L"Abel Stone");
    Click(UI_CHARSELECT_CHILD_DELETE);
    const uint32_t dialog = Child(UI_CHARSELECT_CHILD_DELETE_DLG);
    ASSERT_TRUE(dialog);
    // The player types the name and confirms.
    const uint32_t edit = FrameGetChild(dialog, UI_CHAR_DLG_DELETE_CHILD_EDIT);
    // Typed in lower case on purpose: the dialog must accept it, while the request below must
    // carry the list's spelling, "Abel Stone".
    CtlEditSetText(edit, L"abel stone");
    // The change is reported by hand so that the dialog judges the new text before its delete
    // button is pressed.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(dialog, UI_CHAR_DLG_DELETE_CHILD_DELETE), CTL_BTN_NOTIFY_CLICKED, nullptr,
                      nullptr);
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_DELETE_WAIT));
    ASSERT_TRUE(WaitFor([] { return !Notices(UI_CHARSELECT_NOTIFY_REMOVE_SLOT).empty(); }));
    const std::vector<std::string> sent = ReportsOf("7:");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Names(sent[0], L"Abel Stone")) << sent[0];
    EXPECT_EQ(Notices(UI_CHARSELECT_NOTIFY_REMOVE_SLOT)[0].name, L"Abel Stone");
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), std::wstring{1}) << "Bram keeps slot 0";
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_DELETE_WAIT));
    EXPECT_TRUE(Notices(UI_CHARSELECT_NOTIFY_CREATE).empty()) << "a character is left";
}

}  // namespace
