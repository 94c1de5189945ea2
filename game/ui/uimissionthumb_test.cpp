/*
 * Runs the mission picture control on a real root frame with a fake download client in place of
 * the network. The tests create the control, send it missions and then look at three things: the
 * record it keeps of its last picture, the file ids the fake client was asked for, and the
 * children and classes its styles produce.
 */
#include "game/ui/uimissionthumb.h"

#include <algorithm>

#include "base/rtl/handle.h"
#include "game/const/constmission.h"
#include "testsupport/fakedownload.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/uimissionthumb_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class UiMissionThumbTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // Installed once the base fixture is up and removed before that goes down, so the fake is
        // in place for as long as frames are created.
        m_download.Install();
    }
    void TearDown() override {
        m_download.Uninstall();
        UiRootFrameTest::TearDown();
    }
    // The file ids the download API passed on.
    std::vector<uint32_t> Requested() const {
        std::vector<uint32_t> ids;
        // A request may carry several ids; they are flattened into one list in the order they were
        // asked for.
        for (const vhtest::FakeDownloadRequest& r : m_download.requests)
            ids.insert(ids.end(), r.ids.begin(), r.ids.end());
        return ids;
    }
    bool WasRequested(uint32_t fileId) const {
        const std::vector<uint32_t> ids = Requested();
        return std::find(ids.begin(), ids.end(), fileId) != ids.end();
    }
    vhtest::FakeDownloadClient m_download;
    // missionId is a local whose address becomes the create parameter, so the control has to read
    // it before FrameCreate returns. An assertion during creation is turned into a test failure.
    uint32_t Create(uint32_t styles, uint32_t missionId) {
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { frame = FrameCreate(m_root, styles, 80, UiMissionThumbProc, &missionId, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return frame;
    }
    // A mission whose row has (or lacks) a picture file.
    static uint32_t MissionWithPicture(bool picture) {
        // Starts at 1 because the picture of mission 0 does not come from its row.
        for (uint32_t id = 1; id < MISSIONS; ++id) {
            if ((ConstMissionGet(id)->extraFileId != 0) == picture)
                return id;
        }
        ADD_FAILURE() << "no mission " << (picture ? "with" : "without") << " a picture";
        return 1;
    }
};

TEST_F(UiMissionThumbTest, NoMissionLeavesThePictureEmptyUntilTold) {
    const uint32_t frame = Create(0, MISSIONS);
    EXPECT_FALSE(IUiMissionThumbGetPicture(frame).set);
    const uint32_t mission = MissionWithPicture(true);
    // Proves that creation with MISSIONS asked for nothing, so the request found below must come
    // from the message.
    EXPECT_FALSE(WasRequested(ConstMissionGet(mission)->extraFileId));
    FrameSendMessage(frame, FRAME_MSG_EX, reinterpret_cast<void*>((uintptr_t)mission), nullptr);
    const UiMissionThumbPicture picture = IUiMissionThumbGetPicture(frame);
    EXPECT_TRUE(picture.set);
    EXPECT_EQ(picture.fileId, ConstMissionGet(mission)->extraFileId);
    EXPECT_TRUE(WasRequested(ConstMissionGet(mission)->extraFileId));
    FrameDestroy(frame);
}

TEST_F(UiMissionThumbTest, RowWithoutPictureShowsMagenta) {
    const uint32_t frame = Create(0, MissionWithPicture(false));
    const UiMissionThumbPicture picture = IUiMissionThumbGetPicture(frame);
    EXPECT_TRUE(picture.set);
    EXPECT_EQ(picture.fileId, 0u);
    // A null material would mean a file that failed; a row without a picture still gets a real
    // one, the magenta square.
    EXPECT_NE(picture.material, nullptr);
    EXPECT_FALSE(WasRequested(0));
    // Mission 0 takes its own picture file.
    FrameSendMessage(frame, FRAME_MSG_EX, nullptr, nullptr);
    // The null param above is mission id 0, which has to replace the magenta square with its own
    // file.
    EXPECT_EQ(IUiMissionThumbGetPicture(frame).fileId, 164483u);
    FrameDestroy(frame);
}

TEST_F(UiMissionThumbTest, StylesDropCaptionAndHighlight) {
    struct Case {
        uint32_t styles;
        bool caption, highlight;
    };
    // The last case, 0x3000, sets both bits and shows that the two styles act independently.
    for (const Case& c : {Case{0, true, true}, Case{0x2000, false, true}, Case{0x1000, true, false},
                          Case{0x3000, false, false}}) {
        const uint32_t frame = Create(c.styles, MISSIONS);
        EXPECT_EQ(FrameGetChild(frame, UI_MISSION_THUMB_CHILD_CAPTION) != 0, c.caption) << c.styles;
        const uint32_t image = FrameGetChild(frame, UI_MISSION_THUMB_CHILD_IMAGE);
        // Stops here without an image child, since the class test below needs a valid frame.
        ASSERT_NE(image, 0u);
        EXPECT_EQ(FrameHasClass(image, UiCtlHighlightProc), c.highlight) << c.styles;
        FrameDestroy(frame);
    }
}

TEST_F(UiMissionThumbTest, MeasuresASquare) {
    const uint32_t frame = Create(0, MISSIONS);
    // The smaller side is taken from the height here and from the width in the next line.
    EXPECT_EQ(FrameMeasure(frame, FrameSize{300, 120}).width, 120.0f);
    EXPECT_EQ(FrameMeasure(frame, FrameSize{90, 200}).height, 90.0f);
    FrameDestroy(frame);
}

}  // namespace
