// Tool tips: placement by edge flags, and the tip frame's life as the mouse
// moves and the owner's tip changes.
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/frame_test.h"

using namespace frametest;

namespace {

// What the tip frames were made with, in order: their create data.
std::vector<std::string> s_made;
// Set by a case: the next tip frame makes a child covering it, or destroys
// itself while being made.
bool s_tipWithChild;
bool s_tipDestroysItself;

int TipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create parameter points at a record whose first word is the text.
        const void* createParam = *static_cast<void* const*>(param);
        const char* text = createParam ? *static_cast<const char* const*>(createParam) : nullptr;
        s_made.push_back(text ? text : "-");
        if (s_tipWithChild) {
            const uint32_t child = FrameCreate(hdr->frameId, 0, 1, FrameRootProc, nullptr, nullptr);
            FrameSetAnchoredRect(child, {0, 0}, {0, 0}, FRAME_POS_LEFT | FRAME_POS_RIGHT | FRAME_POS_BOTTOM |
                                                             FRAME_POS_TOP);
        }
        return 1;
    }
    case FRAME_MSG_CREATED:
        if (s_tipDestroysItself)
            FrameDestroy(hdr->frameId);
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<FrameMsgMeasure*>(param)->size = {50, 20};
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

class FrameTip : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_made.clear();
        s_tipWithChild = s_tipDestroysItself = false;
        IFrameSetScreenMetrics({1000, 1000}, 1.0f);
        FrameLayoutPass();
        FrameSetMouseFlags(1, 0, 0xFF);
    }

    uint32_t Make(float x, float y, float w, float h) {
        const uint32_t id = FrameCreate(0, 0, 0, FrameRootProc, nullptr, nullptr);
        FrameSetRect(id, {x, y}, {w, h});
        FrameLayoutPass();
        return id;
    }

    void Move(float x, float y) {
        const EventMouse evt = {BUTTONS, 0, x / 1000, y / 1000, 0, 0};
        EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(evt), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &evt);
        FrameLayoutPass();
    }

    static uint32_t Tip() { return FrameGetChild(0, FRAME_CODE_TOOLTIP); }

    // The tip frame's lower-left corner.
    static FramePoint TipCorner() {
        const FrameRect& r = FrameFromId(Tip())->geometry.frameRect;
        return {r.x0, r.y0};
    }
};

TEST_F(FrameTip, PlacementByEdgeFlags) {
    struct Case {
        const char* name;
        bool placed;  // false: the default placement
        uint32_t frameEdges, tipEdges;
        FramePoint offset;
        FramePoint corner;
    };
    // The owner is {100, 100, 200, 140}, the tip 50 x 20.
    const Case cases[] = {
        {"default: bottom-left of the tip on the top-right of the owner", false, 0, 0, {0, 0}, {200, 140}},
        {"below, left-aligned", true, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, FRAME_TIP_TOP | FRAME_TIP_LEFT, {0, 0},
         {100, 80}},
        {"right of it, centred vertically", true, FRAME_TIP_RIGHT, FRAME_TIP_LEFT, {0, 0}, {200, 110}},
        {"centred on it", true, 0, 0, {0, 0}, {125, 110}},
        {"left of it, top edges aligned", true, FRAME_TIP_LEFT | FRAME_TIP_TOP, FRAME_TIP_RIGHT | FRAME_TIP_TOP,
         {0, 0}, {50, 120}},
        {"with an offset", true, FRAME_TIP_TOP | FRAME_TIP_RIGHT, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {5, -7},
         {205, 133}},
        {"placed below the screen: the layout moves it up as any popup", true, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
         FRAME_TIP_TOP | FRAME_TIP_RIGHT, {0, -100}, {50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t owner = Make(100, 100, 100, 40);
        if (c.placed)
            FrameSetTipPlacement(owner, c.frameEdges, c.tipEdges, c.offset);
        FrameSetTip(owner, 0, TipProc, nullptr, 0);
        Move(150, 120);
        ASSERT_NE(Tip(), 0u);
        EXPECT_EQ(TipCorner().x, c.corner.x);
        EXPECT_EQ(TipCorner().y, c.corner.y);
        const FrameRect& r = FrameFromId(Tip())->geometry.frameRect;
        EXPECT_EQ(r.x1 - r.x0, 50.0f);
        EXPECT_EQ(r.y1 - r.y0, 20.0f);
        // The tip never takes the mouse, and it is a popup.
        EXPECT_EQ(FrameFromId(Tip())->mouseState.flags, 0u);
        EXPECT_TRUE(FrameTestStyles(Tip(), FRAME_STYLE_POPUP));
        Move(900, 900);
        EXPECT_EQ(Tip(), 0u);
        FrameDestroy(owner);
    }
}

TEST_F(FrameTip, TipFrameFollowsTheMouseAndTheOwnersChanges) {
    const uint32_t owner = Make(100, 100, 100, 40);
    const uint32_t other = Make(400, 100, 100, 40);
    const uint32_t plain = Make(700, 100, 100, 40);
    // Placement first: a later tip keeps it.
    FrameSetTipPlacement(owner, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, FRAME_TIP_TOP | FRAME_TIP_LEFT, {0, 0});
    EXPECT_FALSE(FrameHasTip(owner));
    const char* first = "first";
    FrameSetTip(owner, 0, TipProc, &first, 0);  // the caller's pointer, as it is
    FrameSetTip(other, 0, TipProc, nullptr, 0);
    EXPECT_TRUE(FrameHasTip(owner));
    Move(150, 120);
    EXPECT_EQ(s_made, (std::vector<std::string>{"first"}));
    EXPECT_EQ(TipCorner().y, 80.0f);
    // A frame without a tip shows none; back on the owner it shows again.
    Move(750, 120);
    EXPECT_EQ(Tip(), 0u);
    Move(150, 120);
    const uint32_t shown = Tip();
    EXPECT_NE(shown, 0u);
    // Set again while showing: replaced at once; a larger copy of create data
    // keeps the placement.
    struct Data {
        const char* text;
        char pad[60];
    };
    Data data = {"copied", {}};
    FrameSetTip(owner, 0, TipProc, &data, sizeof(data));
    EXPECT_FALSE(FrameIsValid(shown));
    EXPECT_EQ(s_made.back(), "copied");
    data.text = "changed later";
    Move(750, 120);
    Move(150, 120);
    EXPECT_EQ(s_made.back(), "copied");
    EXPECT_EQ(TipCorner().y, 80.0f);
    // Cleared while showing: the tip frame goes; a new tip with the mouse
    // still there shows at once.
    FrameClearTip(owner);
    EXPECT_EQ(Tip(), 0u);
    EXPECT_FALSE(FrameHasTip(owner));
    const char* again = "again";
    FrameSetTip(owner, 0, TipProc, &again, 0);
    EXPECT_EQ(s_made.back(), "again");
    EXPECT_NE(Tip(), 0u);
    // The owner's placement changes while showing: the tip moves at once.
    FrameSetTipPlacement(owner, FRAME_TIP_TOP | FRAME_TIP_RIGHT, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {0, 0});
    FrameLayoutPass();
    EXPECT_EQ(TipCorner().x, 200.0f);
    EXPECT_EQ(TipCorner().y, 140.0f);
    // The other frame's tip replaces it; the owner's destruction takes its
    // own tip frame with it.
    Move(450, 120);
    EXPECT_EQ(s_made.back(), "-");
    Move(150, 120);
    FrameDestroy(owner);
    EXPECT_EQ(Tip(), 0u);
    FrameDestroy(plain);
}

TEST_F(FrameTip, MovingOntoTheTipKeepsIt) {
    const uint32_t owner = Make(100, 100, 100, 40);
    s_tipWithChild = true;
    FrameSetTip(owner, 0, TipProc, nullptr, 0);
    Move(150, 120);
    const uint32_t tip = Tip();
    ASSERT_NE(tip, 0u);
    Move(225, 150);  // on the tip's child, above the owner's corner
    EXPECT_EQ(Tip(), tip);
    Move(900, 900);
    EXPECT_EQ(Tip(), 0u);
}

TEST_F(FrameTip, ATipThatDestroysItselfLeavesNone) {
    const uint32_t owner = Make(100, 100, 100, 40);
    s_tipDestroysItself = true;
    FrameSetTip(owner, 0, TipProc, nullptr, 0);
    Move(150, 120);
    EXPECT_EQ(s_made.size(), 1u);
    EXPECT_EQ(Tip(), 0u);
    Move(160, 120);  // still the same owner: not made again
    EXPECT_EQ(s_made.size(), 1u);
}

TEST_F(FrameTip, CallerFaults) {
    const uint32_t owner = Make(100, 100, 100, 40);
    EXPECT_ASSERTS(FrameSetTip(0, 0, TipProc, nullptr, 0), "frameId");
    EXPECT_ASSERTS(FrameSetTip(owner, 0, nullptr, nullptr, 0), "frameProc");
    EXPECT_ASSERTS(FrameSetTip(owner, 0, TipProc, nullptr, 4), "!createBytes || createParam");
    EXPECT_ASSERTS(FrameSetTipPlacement(0, 0, 0, {0, 0}), "frameId");
    EXPECT_ASSERTS(FrameClearTip(0), "frameId");
    EXPECT_ASSERTS(FrameHasTip(0), "frameId");
}

}  // namespace
