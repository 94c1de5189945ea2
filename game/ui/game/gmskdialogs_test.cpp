// The skill capture, place and tome dialogs on the root frame with the real
// character, item and account clients, their sends recorded: what each
// offers and greys, when its confirm button is enabled, the one request
// each way out sends, and the server's news that closes them.
#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctllist.h"
#include "game/account/accountcli_int.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskdialogs.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/missionseam.h"

namespace {

using vhtest::RecordingMsgConn;
using SkDlgTSent = std::vector<std::vector<uint32_t>>;

// Drives the capture, place and tome dialog procedures directly and compares the recorded sends
// with expected word lists, in which the first word is the request code. The fixture gives the
// character client a controlled player and routes item and character sends into RecordingMsgConn.
// A test opens a dialog through Open, acts on it with child notifications or broadcasts, then
// checks Sent and whether the frame is still valid. The client contexts, chapter masks and
// recorder are global state, so SetUp prepares them and TearDown resets the clients and empties
// the recorder.
constexpr uint32_t SKDLG_T_PLAYER = 3;
constexpr uint32_t SKDLG_T_AGENT = 20;
constexpr uint32_t SKDLG_T_BOSS = 77;
constexpr uint32_t SKDLG_T_TOME = 60;
// The slot word of request 58 when the place dialog is left without equipping, minus one as an
// unsigned word.
constexpr uint32_t SKDLG_T_NO_SLOT = 0xFFFFFFFFu;

// A skill players learn, of the chapter, profession and elite kind, other
// than those in `not`.
uint32_t SkDlgTSkill(uint32_t chapter, uint32_t profession, bool elite, std::vector<uint32_t> other = {}) {
    // The scan starts at 1 because 0 is the answer for no match. It returns the lowest matching
    // id, so passing earlier results in `other` yields a different skill: a first call may give a,
    // and the call with {a} gives the next match above it.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const SkillData* d = ConstSkillGet(skill);
        bool taken = false;
        for (uint32_t o : other)
            taken = taken || o == skill;
        // The elite comparison works both ways: with elite false the flag has to be clear, so a
        // plain request does not return an elite skill.
        if (!taken && d->useClass == 1 && d->chapter == chapter && d->profession == profession &&
            ((d->flags & SKILLFLAG_ELITE) != 0) == elite && d->type != SKILL_TYPE_TITLE)
            return skill;
    }
    return 0;
}

// Fixture with one player, SKDLG_T_PLAYER, whose agent SKDLG_T_AGENT is the controlled character.
// The helpers speak to the dialogs in the messages their child controls would send, so no real
// mouse input is needed.
class SkillDialogsTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this test
        // the code below would go on with a root frame that was not set up.
        if (HasFatalFailure())
            return;
        // Static storage keeps both hook tables at a good address after SetUp returns, since the
        // setters are handed pointers to them.
        static const ItemMsgTestHooks itemHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        ItemMsgSetTestHooks(&itemHooks);
        CharMsgSetTestHooks(&charHooks);
        IMissionCliGetContext()->playerId = SKDLG_T_PLAYER;
        // The table is grown first so that an entry for player 3 exists; the entry then ties the
        // player to agent 20.
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, SKDLG_T_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = SKDLG_T_AGENT;
        ICharCliGetContext()->playerId = SKDLG_T_PLAYER;
        m_character = new CharCliChar(SKDLG_T_AGENT, CHAR_CLASS_PLAYER_BASE + SKDLG_T_PLAYER);
        ICharCliGetContext()->playerControlledChar = m_character;
        // 0x3F sets bits 0 to 5 in both masks, so skills of chapters 0 to 5 count as available
        // unless a test narrows the masks.
        MissionSeamSetChapterMasks(0x3F, 0x3F);
        // Drops whatever the set-up itself sent, so a test's first Sent starts from nothing.
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        // The context's reset frees the character object with the rest.
        ICharCliGetContext()->playerControlledChar = nullptr;
        // The pointers are cleared before CharCliContextReset, because that call frees the object
        // they point at. The hooks come off after the clients are reset, and the base fixture goes
        // last.
        m_character = nullptr;
        CharCliContextReset();
        IMissionCliGetContext()->playerId = 0;
        ItemCliReset();
        ItemMsgSetTestHooks(nullptr);
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    // Takes the recorded words out of the recorder, so a second call returns just what was sent
    // since the first. Tests call it once without using the result to discard what opening a
    // dialog sent.
    static SkDlgTSent Sent() { return RecordingMsgConn::TakeWords(); }
    // Creates the dialog under the root, gives it a fixed size and runs a layout pass, so its
    // children are laid out before a test acts on them. The create record has to stay alive for
    // this call.
    uint32_t Open(FrameProc proc, const void* create) {
        const uint32_t dialog = FrameCreate(m_root, 0, 61, proc, const_cast<void*>(create), nullptr);
        FrameSetRect(dialog, {0, 0}, {400, 500});
        FrameLayoutPass();
        return dialog;
    }
    // Sends the button's clicked notification straight to the dialog and does not ask whether the
    // button is enabled. A test can therefore check that the dialog itself refuses a confirm that
    // is not ready.
    static void Click(uint32_t dialog, uint32_t code) {
        FrameNotifyParent(FrameGetChild(dialog, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    // The frame system's notice of a press on a child.
    static void Press(uint32_t child) {
        FrameMsgMouse mouse = {0, 0, 1, 1, 1, 1, 0};
        // Goes to the child's own frame, unlike Click, which notifies the parent on the child's
        // behalf.
        IFrameNotify(FrameFromId(child), SKILL_PLACE_NOTIFY_CHOSEN, &mouse, nullptr);
    }
    // Returns the coded text, not the displayed words, so it compares directly with TextEncodeId.
    // A control without text gives an empty string.
    static std::wstring Text(uint32_t frame) {
        TArray<wchar_t> text;
        CtlTextMlGetCodedText(frame, &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    // Requests the selection, then reads back what the list really holds. The entry starts as
    // zeros, so skillId 0 means that nothing was selected; callers compare it with the skill they
    // asked for.
    static SkillListEntry Select(uint32_t list, uint32_t skill) {
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, reinterpret_cast<void*>(uintptr_t{skill}), nullptr);
        SkillListEntry entry = {0, 0};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    // Counts the copies of a skill in the list, greyed ones included; 0 means it is not offered.
    static uint32_t Listed(uint32_t list, uint32_t skill) {
        uint32_t count = 0;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>(uintptr_t{skill}), &count);
        return count;
    }
    // Hands the account client an unlock message of two words, the skill id first, as if the
    // server had sent it. A failed ASSERT here leaves this helper but not the calling test.
    static void Unlock(uint32_t skill) {
        const uint32_t fields[2] = {skill, 1};
        ASSERT_EQ(IAccountOnUnlockMessage(28, reinterpret_cast<const uint8_t*>(fields)), 1);
    }

    // Owned by the character client's context, which frees it on reset; the fixture must not
    // delete it.
    CharCliChar* m_character = nullptr;
};

// Both skills are added to the inventory before the dialog opens, so its list is built with them
// already owned.
TEST_F(SkillDialogsTest, ACaptureOfOwnedSkillsGreysThemAllAndSaysSo) {
    const uint32_t a = SkDlgTSkill(0, 1, false);
    const uint32_t b = SkDlgTSkill(0, 1, false, {a});
    ASSERT_TRUE(a && b);
    CharCliSkillOnSkillAdd(a, 1);
    CharCliSkillOnSkillAdd(b, 1);
    const uint32_t bosses[] = {SKDLG_T_BOSS};
    const uint32_t skills[] = {a, b};
    const SkillCaptureCreate offer = {1, bosses, 2, skills};
    const uint32_t dialog = Open(DlgSkillCaptureProc, &offer);
    const uint32_t list = FrameGetChild(dialog, SKILL_CAPTURE_CHILD_LIST);
    // The text ids are written as numbers here and in the next test, so a changed constant in the
    // header shows up as a failure.
    EXPECT_EQ(Text(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_STATUS)), std::wstring(TextEncodeId(866)));
    // One line for the one boss.
    uint32_t line = 0;
    FrameSendMessage(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_BOSSES), CTL_FRAMELIST_MSG_GET_FRAME, nullptr, &line);
    EXPECT_TRUE(line);
    EXPECT_EQ(Listed(list, a), 1u);
    EXPECT_EQ(Listed(list, b), 1u);
    for (uint32_t skill : skills) {
        const SkillListEntry entry = Select(list, skill);
        // Either outcome of selecting a greyed entry is accepted. If the list does select it, the
        // two low flag bits must both be set; the capture button has to stay disabled in both
        // cases.
        if (entry.skillId) {
            EXPECT_EQ(entry.flags & 3u, 3u) << skill;
        }
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE))) << skill;
    }
}

TEST_F(SkillDialogsTest, TheCaptureStatusLineByWhatIsOffered) {
    const uint32_t owned = SkDlgTSkill(0, 2, false);
    const uint32_t fresh = SkDlgTSkill(0, 2, false, {owned});
    CharCliSkillOnSkillAdd(owned, 1);
    const uint32_t bosses[] = {SKDLG_T_BOSS};
    // One unowned skill among the offered ones is enough for 865. In the last case the id past the
    // table must be dropped: counted as an unowned skill it would give 865 instead of 866.
    const struct {
        const char* name;
        std::vector<uint32_t> skills;
        uint32_t text;
    } cases[] = {
        {"nothing offered", {}, 867},
        {"one new skill", {owned, fresh}, 865},
        {"a skill id past the table is left out", {owned, CONST_SKILLS + 5}, 866},
    };
    for (const auto& c : cases) {
        const SkillCaptureCreate offer = {1, bosses, static_cast<uint32_t>(c.skills.size()), c.skills.data()};
        const uint32_t dialog = Open(DlgSkillCaptureProc, &offer);
        EXPECT_EQ(Text(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_STATUS)), std::wstring(TextEncodeId(c.text))) << c.name;
        FrameDestroy(dialog);
    }
    // No boss (a server fault) still opens, without boss lines.
    const SkillCaptureCreate none = {0, nullptr, 1, &fresh};
    // CatchAssertion turns a failed assertion inside the dialog into a value, so opening and
    // destroying without a boss is reported as an ordinary test failure.
    const auto failure = vhtest::CatchAssertion([&] { FrameDestroy(Open(DlgSkillCaptureProc, &none)); });
    EXPECT_FALSE(failure) << failure->expression;
}

TEST_F(SkillDialogsTest, ASkillOfAMissingChapterKeepsTheButtonDisabledAndSaysWhy) {
    const uint32_t missing = SkDlgTSkill(2, 0, false);
    const uint32_t common = SkDlgTSkill(0, 0, false);
    ASSERT_TRUE(missing && common);
    // With mask 0x1 just bit 0 is set. The chapter 2 skill needs bit 2 (value 4), and 0x1 & 4 is
    // 0, so it is missing, while the chapter 0 skill stays available.
    MissionSeamSetChapterMasks(0x1, 0x1);
    const uint32_t bosses[] = {SKDLG_T_BOSS};
    const uint32_t skills[] = {missing, common};
    const SkillCaptureCreate offer = {1, bosses, 2, skills};
    const uint32_t dialog = Open(DlgSkillCaptureProc, &offer);
    const uint32_t list = FrameGetChild(dialog, SKILL_CAPTURE_CHILD_LIST);
    const uint32_t button = FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE);
    ASSERT_EQ(Select(list, missing).skillId, missing);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_TRUE(FrameHasTip(button));
    // Moving to an available skill must undo both effects: the button is enabled again and the tip
    // that gave the reason is removed.
    ASSERT_EQ(Select(list, common).skillId, common);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_FALSE(FrameHasTip(button));
}

TEST_F(SkillDialogsTest, EachWayOutOfTheCaptureSendsOneRequest) {
    const uint32_t skill = SkDlgTSkill(0, 3, false);
    const uint32_t bosses[] = {SKDLG_T_BOSS};
    const SkillCaptureCreate offer = {1, bosses, 1, &skill};
    // Capture sends 89 with the skill, while cancel and the close control both send 88. The whole
    // list of sends is compared, so a second request from the closing frame would fail the case.
    const struct {
        const char* name;
        std::function<void(uint32_t)> act;
        SkDlgTSent sent;
    } cases[] = {
        {"capture", [&](uint32_t d) { Select(FrameGetChild(d, SKILL_CAPTURE_CHILD_LIST), skill); Click(d, SKILL_CAPTURE_CHILD_CAPTURE); },
         {{89, skill}}},
        {"cancel", [](uint32_t d) { Click(d, SKILL_CAPTURE_CHILD_CANCEL); }, {{88}}},
        {"the close control", [](uint32_t d) { FrameClose(d); }, {{88}}},
    };
    for (const auto& c : cases) {
        const uint32_t dialog = Open(DlgSkillCaptureProc, &offer);
        Sent();
        c.act(dialog);
        EXPECT_EQ(Sent(), c.sent) << c.name;
        EXPECT_FALSE(FrameIsValid(dialog)) << c.name;
    }
}

TEST_F(SkillDialogsTest, TheCaptureFollowsTheServer) {
    const uint32_t skill = SkDlgTSkill(0, 4, false);
    const uint32_t bosses[] = {SKDLG_T_BOSS};
    const SkillCaptureCreate offer = {1, bosses, 1, &skill};
    const uint32_t dialog = Open(DlgSkillCaptureProc, &offer);
    const uint32_t list = FrameGetChild(dialog, SKILL_CAPTURE_CHILD_LIST);
    ASSERT_EQ(Select(list, skill).skillId, skill);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE)));
    // The skill is learned elsewhere: it stays listed, greyed.
    CharCliSkillOnSkillAdd(skill, 1);
    // The selection was made while the skill was still unowned, so the open dialog has to follow
    // the inventory and disable its button without a new selection.
    EXPECT_EQ(Listed(list, skill), 1u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE)));
    FrameBroadcastMessage(SKILL_DIALOG_UI_CAPTURE_OVER, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    // Closing on the server's word must not send the 88 that the player's own cancel sends.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SkillDialogsTest, ThePlaceDialogAnswersWithTheChosenSlotOrMinusOne) {
    const uint32_t skill = SkDlgTSkill(0, 1, false);
    const SkillPlaceCreate gained = {skill, 0, 1};
    // Slots count from 0. The first case presses slot 2 and then slot 5 and expects one request
    // with 5, so the last press decides. The last case clicks the disabled equip button and
    // expects neither a request nor a close.
    const struct {
        const char* name;
        std::function<void(uint32_t)> act;
        SkDlgTSent sent;
    } cases[] = {
        {"equip in slot 5",
         [](uint32_t d) {
             Press(FrameGetChild(d, SKILL_PLACE_CHILD_SLOT_FIRST + 2));
             Press(FrameGetChild(d, SKILL_PLACE_CHILD_SLOT_FIRST + 5));
             Click(d, SKILL_PLACE_CHILD_EQUIP);
         },
         {{58, 5}}},
        {"the close control", [](uint32_t d) { FrameClose(d); }, {{58, SKDLG_T_NO_SLOT}}},
        {"cancel", [](uint32_t d) { Click(d, SKILL_PLACE_CHILD_CANCEL); }, {{58, SKDLG_T_NO_SLOT}}},
        {"equip before a slot is chosen does nothing", [](uint32_t d) { Click(d, SKILL_PLACE_CHILD_EQUIP); }, {}},
    };
    for (const auto& c : cases) {
        uint32_t dialog = 0;
        const auto opened = vhtest::CatchAssertion([&] { dialog = Open(DlgSkillPlaceProc, &gained); });
        ASSERT_FALSE(opened) << opened->expression << " at " << opened->path << ":" << opened->line;
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, SKILL_PLACE_CHILD_EQUIP))) << c.name;
        Sent();
        const auto acted = vhtest::CatchAssertion([&] { c.act(dialog); });
        ASSERT_FALSE(acted) << acted->expression << " at " << acted->path << ":" << acted->line;
        EXPECT_EQ(Sent(), c.sent) << c.name;
        // The dialog must stay open exactly when the case expects no request; a survivor is
        // destroyed below so the next case starts without it.
        EXPECT_EQ(FrameIsValid(dialog), c.sent.empty()) << c.name;
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
    }
}

TEST_F(SkillDialogsTest, TheTomeOffersItsProfessionsUnlockedSkillsAndTeachesOne) {
    const uint32_t owned = SkDlgTSkill(0, 5, false);
    const uint32_t fresh = SkDlgTSkill(0, 5, false, {owned});
    const uint32_t elite = SkDlgTSkill(0, 5, true);
    const uint32_t other = SkDlgTSkill(0, 6, false);
    // Matches `fresh` in chapter, profession and kind but is not unlocked below, so its absence
    // from the list can be put down to the missing unlock.
    const uint32_t locked = SkDlgTSkill(0, 5, false, {owned, fresh});
    ASSERT_TRUE(owned && fresh && elite && other && locked);
    for (uint32_t skill : {owned, fresh, elite, other})
        Unlock(skill);
    CharCliSkillOnSkillAdd(owned, 1);
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(SKDLG_T_TOME, 1000, 0, 0, 0, 0, 0, 0, 0, &existed));
    const SkillTomeCreate tome = {SKDLG_T_TOME, 5, 0};
    const uint32_t dialog = Open(SkillTomeProc, &tome);
    const uint32_t list = FrameGetChild(dialog, SKILL_TOME_CHILD_LIST);
    // An owned skill is listed although it cannot be learned. The three absent ones each miss one
    // condition: `elite` is of the wrong kind for a tome with elite 0, `other` belongs to
    // profession 6, and `locked` was not unlocked.
    EXPECT_EQ(Listed(list, owned), 1u);
    EXPECT_EQ(Listed(list, fresh), 1u);
    EXPECT_EQ(Listed(list, elite), 0u);
    EXPECT_EQ(Listed(list, other), 0u);
    EXPECT_EQ(Listed(list, locked), 0u);
    const uint32_t learn = FrameGetChild(dialog, SKILL_TOME_CHILD_LEARN);
    EXPECT_FALSE(FrameIsEnabled(learn));
    Select(list, owned);
    EXPECT_FALSE(FrameIsEnabled(learn));
    ASSERT_EQ(Select(list, fresh).skillId, fresh);
    EXPECT_TRUE(FrameIsEnabled(learn));
    Sent();
    Click(dialog, SKILL_TOME_CHILD_LEARN);
    // The request names the tome item first and then the skill.
    EXPECT_EQ(Sent(), (SkDlgTSent{{107, SKDLG_T_TOME, fresh}}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(SkillDialogsTest, TheTomeClosesWhenItsProfessionOrItemGoes) {
    const SkillTomeCreate tome = {SKDLG_T_TOME, 5, 0};
    // A profession broadcast carries agent, primary and secondary. {agent, 2, 5} keeps the dialog
    // because profession 5 is still the secondary, and {agent, 2, 3} closes it. For a removed
    // item, the second word is the item id that is compared with the tome.
    const struct {
        const char* name;
        uint32_t code;
        std::vector<uint32_t> words;
        bool closes;
    } cases[] = {
        {"the character keeps the profession", SKILL_DIALOG_UI_PROFESSIONS, {SKDLG_T_AGENT, 2, 5}, false},
        {"another agent changes", SKILL_DIALOG_UI_PROFESSIONS, {SKDLG_T_AGENT + 1, 2, 3}, false},
        {"the character leaves the profession", SKILL_DIALOG_UI_PROFESSIONS, {SKDLG_T_AGENT, 2, 3}, true},
        {"another item goes", SKILL_DIALOG_UI_ITEM_REMOVED, {SKDLG_T_AGENT, SKDLG_T_TOME + 1, 0, 0}, false},
        {"the tome goes", SKILL_DIALOG_UI_ITEM_REMOVED, {SKDLG_T_AGENT, SKDLG_T_TOME, 0, 0}, true},
    };
    for (const auto& c : cases) {
        const uint32_t dialog = Open(SkillTomeProc, &tome);
        // The broadcast takes a writable pointer, so each case sends a copy of its constant words.
        std::vector<uint32_t> words = c.words;
        FrameBroadcastMessage(c.code, words.data(), nullptr);
        EXPECT_EQ(!FrameIsValid(dialog), c.closes) << c.name;
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
    }
    // Checked once after the loop, so it covers opening and closing in all five cases.
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
