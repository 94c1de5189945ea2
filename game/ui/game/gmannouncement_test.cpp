// The announcement dialog: its text in a scroll view that fills the dialog,
// opened as the game view's floating dialog; no text is fatal.
#include <string>

#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmannouncement.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class AnnouncementTest : public UiRootFrameTest {};

TEST_F(AnnouncementTest, TheTextScrollsInAViewFillingTheDialog) {
    const std::wstring coded(TextEncodeId(823));
    const CodedString* text = coded.c_str();
    uint32_t dialog = 0;
    const auto failure = vhtest::CatchAssertion([&] {
        dialog = FrameCreate(m_root, 0x20, 25, AnnouncementProc, const_cast<CodedString*>(text), L"Announcement");
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_TRUE(dialog);
    const uint32_t view = FrameGetChild(dialog, ANNOUNCEMENT_CHILD_VIEW);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameHasClass(view, UiCtlViewProc));
    EXPECT_TRUE(FrameHasClass(CtlViewGetPage(view), CtlTextMlProc));
    TArray<wchar_t> shown;
    CtlTextMlGetCodedText(view, &shown);
    ASSERT_TRUE(shown.Count());
    EXPECT_EQ(std::wstring(shown.Ptr()), coded);
    FramePosition position;
    FrameGetPosition(view, &position);
    EXPECT_EQ(position.flags, FRAME_POS_LEFT | FRAME_POS_BOTTOM | FRAME_POS_RIGHT | FRAME_POS_TOP);
    EXPECT_EQ(position.c0 + position.c1 + position.c2 + position.c3, 0);
    FrameDestroy(dialog);
}

// Checked before anything is made, as the frame system calls a class's
// create.
TEST(Announcement, NoTextIsFatal) {
    void* slot = nullptr;
    const FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    void* createWord = nullptr;
    EXPECT_ASSERTS(AnnouncementProc(&hdr, &createWord, nullptr), "msg.createParam");
}

}  // namespace
