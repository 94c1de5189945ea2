#include "game/ui/loading/loading.h"

#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "game/ui/loading/loading_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class LoadingScreenTest : public UiRootFrameTest {
protected:
    void TearDown() override {
        if (ILoadingFrame())
            FrameDestroy(ILoadingFrame());
        UiRootFrameTest::TearDown();
    }
    uint32_t Create(uint32_t mission, uint32_t snapshot) {
        uint32_t create[3] = {mission, snapshot, 0};
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { frame = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 90, LoadingScreenProc, create, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return frame;
    }
};

TEST_F(LoadingScreenTest, Creates) {
    EXPECT_TRUE(Create(1, 0));
}

}  // namespace
