// The upgrade window on the real item client, its answers recorded: every
// way of closing it but Apply sends one cancel (message 127), Apply the
// accept (128) and no cancel.
#include <functional>

#include "game/ui/controls/uictl.h"
#include "game/ui/game/inventory/inv_test.h"

namespace {

using invtest::InvTest;
using invtest::Words;

class InvUpgradeTest : public InvTest {
protected:
    uint32_t Window(uint32_t code) {
        Item(1, 2);
        Item(2, 8, 0x10000);
        Item(3, 2);
        const InvUpgradeOffer offer = {1, 0, 3, 2};
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion([&] {
            window = FrameCreate(m_parent, 0, code, InvUpgradeProc, const_cast<InvUpgradeOffer*>(&offer), nullptr);
            FrameSetRect(window, {100, 100}, FrameMeasure(window, {0, 0}));
            Paint();
        });
        EXPECT_FALSE(failure) << failure->expression;
        return window;
    }
};

TEST_F(InvUpgradeTest, EveryCloseButApplyCancelsOnce) {
    const struct {
        const char* name;
        std::function<void(InvUpgradeTest*, uint32_t)> close;
        Words sent;
    } cases[] = {
        {"cancel button", [](InvUpgradeTest* t, uint32_t w) {
             const uint32_t button = FrameGetChild(w, INV_UPGRADE_CHILD_CANCEL);
             t->Press(t->Centre(button));
             t->Release(t->Centre(button));
         }, {{127}}},
        {"closed by the game view", [](InvUpgradeTest*, uint32_t w) { FrameClose(w); }, {{127}}},
        {"destroyed with its parent", [](InvUpgradeTest*, uint32_t w) { FrameDestroy(w); }, {{127}}},
        {"apply button", [](InvUpgradeTest* t, uint32_t w) {
             const uint32_t button = FrameGetChild(w, INV_UPGRADE_CHILD_APPLY);
             t->Press(t->Centre(button));
             t->Release(t->Centre(button));
         }, {{128}}},
    };
    uint32_t code = 80;
    for (const auto& c : cases) {
        const uint32_t window = Window(code++);
        ASSERT_TRUE(window) << c.name;
        EXPECT_EQ(Sent(), Words{}) << c.name;
        const auto failure = vhtest::CatchAssertion([&] { c.close(this, window); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        Paint();
        EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window)) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

}  // namespace
