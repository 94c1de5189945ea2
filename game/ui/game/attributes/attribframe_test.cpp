// The Attributes window on the real character and mission clients: the tab
// shown again, the profession line, the experience bar and its tip at the
// last level, and the game view's row that opens it.
#include "game/agentview/av.h"
#include "game/char/charplayer.h"
#include "game/const/constchar.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/game/attributes/attributes_test.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmview.h"

namespace {

using namespace attribtest;

// The doll's messages, recorded in place of the agent doll.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_attribDollMsgs;
// Copies the fields out of each message into a list of numbers, because the window passes pointers
// to local structures. Messages outside the three doll ones get the default handling, so the frame
// still behaves as a plain child.
int AttribTestDollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GM_AGENT_DOLL_MSG_AGENT:
        s_attribDollMsgs.push_back({hdr->msgId, {(uint32_t)reinterpret_cast<uintptr_t>(param)}});
        return 1;
    case GM_AGENT_DOLL_MSG_CAMERA: {
        const auto* camera = static_cast<const GmDollCamera*>(param);
        s_attribDollMsgs.push_back({hdr->msgId, {camera->mode, camera->immediate}});
        return 1;
    }
    case GM_AGENT_DOLL_MSG_MOUSE: {
        const auto* mouse = static_cast<const GmDollMouse*>(param);
        s_attribDollMsgs.push_back({hdr->msgId, {mouse->rotateEnabled, mouse->showCursor, mouse->cameraMode}});
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}
// Has static storage because the window code keeps only a pointer to it.
const AttribTestHooks AT_HOOKS = {AttribTestDollProc};

// Opens the window with the recording doll in place of the real one, so the tests need no model,
// and offers shortcuts to the selected tab and the experience bar.
class AttribFrameTest : public AttribTest {
protected:
    void SetUp() override {
        AttribTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before the code below uses what it prepared.
        if (HasFatalFailure())
            return;
        // Ties the test player to the test agent, whose number the doll test expects to be sent.
        CharTableGrowTo(&ICharCliGetContext()->players, AT_PLAYER, CHAR_PLAYER_ID_MAX)->agentId = AT_AGENT;
        AttribSetTestHooks(&AT_HOOKS);
        s_attribDollMsgs.clear();
    }
    void TearDown() override {
        // Unhooked before the base teardown, so that no later test gets the recording doll.
        AttribSetTestHooks(nullptr);
        AttribTest::TearDown();
    }
    uint32_t Open() {
        uint32_t window = 0;
        // An assertion raised while the window is built becomes an ordinary test failure with its
        // expression and place, and Open then returns 0.
        const auto failure = vhtest::CatchAssertion([&] { window = Make(parent, 0, 80, AttributesProc); });
        EXPECT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
        return window;
    }
    static int32_t Shown(uint32_t window) {
        // Starts at a value that is no tab and also differs from the -1 used in the window code,
        // so an unanswered message shows up as a mismatch.
        int32_t selected = -2;
        FrameSendMessage(FrameGetChild(window, ATTRIB_FRAME_CHILD_TABS), CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    static uint32_t Bar(uint32_t window) {
        return FrameGetChild(FrameGetChild(window, ATTRIB_FRAME_CHILD_STATS), ATTRIB_STATS_CHILD_BAR);
    }
};

TEST_F(AttribFrameTest, TheLastShownTabIsShownAgain) {
    uint32_t window = Open();
    EXPECT_EQ(Shown(window), ATTRIB_TAB_ACCOUNT);
    FrameSendMessage(FrameGetChild(window, ATTRIB_FRAME_CHILD_TABS), CTL_PAGE_MSG_SELECT,
                     reinterpret_cast<void*>((intptr_t)ATTRIB_TAB_TITLES), nullptr);
    // The second window can learn of the titles tab only through the remembered value, as the
    // first is gone by then.
    FrameDestroy(window);
    window = Open();
    EXPECT_EQ(Shown(window), ATTRIB_TAB_TITLES);
    FrameDestroy(window);
    // Called with no window open; destroying one afterwards would store its tab again over the
    // reset.
    AttribFrameResetLastTab();
    window = Open();
    EXPECT_EQ(Shown(window), ATTRIB_TAB_ACCOUNT);
}

TEST_F(AttribFrameTest, ProfessionLine) {
    const uint32_t window = Open();
    const uint32_t line = FrameGetChild(window, ATTRIB_FRAME_CHILD_PROFESSION);
    // The line starts empty, then follows each change with the window left open, which exercises
    // the broadcast path as well as the text itself.
    EXPECT_EQ(TextOf(line), L"");
    AvCharSetProfessions(AT_AGENT, 3, 0);
    EXPECT_EQ(TextOf(line), Id(ConstCharGetProfessionName(3)));
    AvCharSetProfessions(AT_AGENT, 3, 5);
    TextWordArray first, second, want;
    TextBufferEncodeId(&first, ConstCharGetProfessionName(3));
    TextBufferEncodeId(&second, ConstCharGetProfessionName(5));
    TextBufferEncode(&want, 767, {{TEXT_PARAM_CODED1, first.Ptr()}, {TEXT_PARAM_CODED1 + 1, second.Ptr()}});
    EXPECT_EQ(TextOf(line), std::wstring(want.Ptr()));
    // Another agent's professions leave the line alone.
    AvCharSetProfessions(AT_AGENT + 1, 1, 2);
    EXPECT_EQ(TextOf(line), std::wstring(want.Ptr()));
}

TEST_F(AttribFrameTest, ExperienceBarAndTip) {
    // 2000 experience lies in the level from 2000 to 4600.
    Stat(0, 2000);
    // Statistic 9 selects the wording of the tip: at 5 it is text 774, and at 20 further down it
    // is 775.
    Stat(9, 5);
    const uint32_t window = Open();
    const uint32_t bar = Bar(window);
    // The bar covers only the present level: 4600 less 2000 is 2600, and 2000 is the level's
    // start, so the current value is 0.
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_MAX), 2600u);
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_CURRENT), 0u);
    EXPECT_EQ(std::wstring(AttribExperienceTipText()), Number(774, 2600));
    Stat(9, 20);
    StatChanged(0, 3000);
    // 3000 is 1000 into the level, and the tip counts what remains to 4600, which is 1600.
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_CURRENT), 1000u);
    EXPECT_EQ(std::wstring(AttribExperienceTipText()), Number(775, 1600));
    // The last level: a full bar of 1, its text and the tip the experience.
    FrameSubclass(bar, AttribSpyProc, 0);
    // Close to the top of the 32-bit range, so the text and tip also prove that the number is
    // carried as unsigned; read as signed it would be -16.
    StatChanged(0, 0xFFFFFFF0u);
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_MAX), 1u);
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_CURRENT), 1u);
    EXPECT_EQ(LastCoded(bar), Number(776, 0xFFFFFFF0u));
    EXPECT_EQ(std::wstring(AttribExperienceTipText()), Number(776, 0xFFFFFFF0u));
}

TEST_F(AttribFrameTest, TheDollShowsTheControlledCharacter) {
    Open();
    // The whole list is compared, so the order counts too: agent, camera, then mouse, each sent
    // exactly once while the window is created.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> want = {
        {GM_AGENT_DOLL_MSG_AGENT, {AT_AGENT}}, {GM_AGENT_DOLL_MSG_CAMERA, {0, 1}}, {GM_AGENT_DOLL_MSG_MOUSE, {0, 0, 14}}};
    EXPECT_EQ(s_attribDollMsgs, want);
}

TEST_F(AttribFrameTest, TheGameViewsRowOpensIt) {
    // Ties the dialog's number to both its procedure and its name, so a shift in the game view's
    // table fails here.
    const GmFloatingDialog* row = GmViewGetDialog(8);
    EXPECT_EQ(row->proc, AttributesProc);
    EXPECT_STREQ(row->name, L"Attributes");
}

}  // namespace
