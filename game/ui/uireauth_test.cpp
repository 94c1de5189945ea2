/*
 * The test walks one panel through a click, an outcome other than sign-in, and then the sign-in.
 * Notifications go out from the child frames through FrameNotifyParent, so the panel's own
 * procedure handles them. Assertions raised while creating the panel or notifying it are caught
 * and reported as test failures with their place.
 */
#include "game/ui/uireauth.h"

#include "game/ui/uiroot_fixture_test.h"

namespace {

class UiReauthTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        const auto failure = vhtest::CatchAssertion(
            [this] { m_panel = FrameCreate(m_root, 0, 81, UiReauthProc, nullptr, nullptr); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // The panel is a child of the fixture's root, so it goes first, while that root still stands.
    void TearDown() override {
        FrameDestroy(m_panel);
        UiRootFrameTest::TearDown();
    }
    uint32_t Button() const { return FrameGetChild(m_panel, UI_REAUTH_CHILD_BUTTON); }
    // Looked up afresh on each call: 0 before the click, the dialog's id after it.
    uint32_t Dialog() const { return FrameGetChild(m_panel, UI_REAUTH_CHILD_DIALOG); }
    void Notify(uint32_t child, uint32_t notifyId) {
        const auto failure = vhtest::CatchAssertion([&] { FrameNotifyParent(child, notifyId, nullptr, nullptr); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    uint32_t m_panel = 0;
};

TEST_F(UiReauthTest, ButtonStaysDisabledWhileTheDialogIsOpen) {
    ASSERT_NE(Button(), 0u);
    ASSERT_NE(FrameGetChild(m_panel, UI_REAUTH_CHILD_TEXT), 0u);
    EXPECT_TRUE(FrameIsEnabled(Button()));
    EXPECT_EQ(Dialog(), 0u);
    Notify(Button(), 6);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    const uint32_t dialog = Dialog();
    ASSERT_NE(dialog, 0u);
    // The other outcome leaves the button disabled.
    Notify(dialog, 7);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    Notify(dialog, 6);
    EXPECT_TRUE(FrameIsEnabled(Button()));
}

}  // namespace
