// The frame tree: codes, names, child and depth order, popups and the
// enabled and visible tests.
#include "engine/frame/frame_test.h"

using namespace frametest;
using FramerelTrace = std::vector<std::string>;

namespace {

class FrameRel : public FrameTest {
protected:
    uint32_t Make(uint32_t parent, uint32_t code, uint32_t styles = 0, const wchar_t* name = nullptr) {
        return FrameCreate(parent, styles, code, TraceProc<1>, nullptr, name);
    }

    // Walks a relation chain from its first to its last frame.
    std::vector<uint32_t> Walk(uint32_t parent, uint32_t first, uint32_t next) {
        std::vector<uint32_t> ids;
        for (uint32_t id = FrameGetRelative(parent, first, 0); id; id = FrameGetRelative(parent, next, id))
            ids.push_back(id);
        return ids;
    }
};

TEST_F(FrameRel, CodesAndNames) {
    const uint32_t parent = Make(0, 1);
    const uint32_t a = Make(parent, 5, 0, L"Close");
    const uint32_t b = Make(parent, 5, 0, L"CLOSE");
    const uint32_t other = Make(0, 5, 0, L"Close");
    EXPECT_EQ(FrameGetParent(a), parent);
    EXPECT_EQ(FrameGetParent(parent), 1u);
    EXPECT_EQ(FrameGetParent(1), 0u);
    EXPECT_EQ(FrameGetCode(b), 5u);
    EXPECT_EQ(FrameGetChild(parent, 5), a);  // the first of two with one code
    EXPECT_EQ(FrameGetChild(0, 5), other);
    EXPECT_EQ(FrameGetChild(parent, 6), 0u);
    EXPECT_EQ(FrameGetChild(0, 1), parent);

    // Names: case folds, the first frame keeps the name, also after the
    // second one goes; once the first goes, nobody has it.
    Frame* p = FrameFromId(parent);
    EXPECT_EQ(IFrameFindChildByName(p, L"close"), FrameFromId(a));
    FrameDestroy(b);
    EXPECT_EQ(IFrameFindChildByName(p, L"Close"), FrameFromId(a));
    const uint32_t c = Make(parent, 7, 0, L"close");
    FrameDestroy(a);
    EXPECT_EQ(IFrameFindChildByName(p, L"Close"), nullptr);
    EXPECT_EQ(FrameGetChild(parent, 5), 0u);
    (void)c;
}

TEST_F(FrameRel, DepthOrderFollowsLayers) {
    const uint32_t parent = Make(0, 1);
    const uint32_t a = Make(parent, 1);
    const uint32_t b = Make(parent, 2);
    const uint32_t c = Make(parent, 3);
    FrameSetLayer(a, 0);
    FrameSetLayer(b, 2);
    FrameSetLayer(c, 1);
    EXPECT_EQ(Walk(parent, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH), (std::vector<uint32_t>{a, c, b}));
    const uint32_t d = Make(parent, 4);
    FrameSetLayer(d, 1);  // after the frame of layer 1 already there
    EXPECT_EQ(Walk(parent, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH),
              (std::vector<uint32_t>{a, c, d, b}));
    EXPECT_EQ(Walk(parent, FRAME_REL_LAST_DEPTH, FRAME_REL_PREV_DEPTH),
              (std::vector<uint32_t>{b, d, c, a}));
    // Child order is creation order and does not follow layers.
    EXPECT_EQ(Walk(parent, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD),
              (std::vector<uint32_t>{a, b, c, d}));
    EXPECT_EQ(FrameGetLayer(d), 1);

    const uint32_t serial = IFrameGetDrawOrderSerial();
    FrameSetLayer(d, 1);
    EXPECT_EQ(IFrameGetDrawOrderSerial(), serial);
    FrameSetLayer(d, -1);
    EXPECT_NE(IFrameGetDrawOrderSerial(), serial);
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_FIRST_DEPTH, 0), d);
    EXPECT_ASSERTS(FrameGetRelative(parent, 8, 0), "No valid case for switch variable 'relation'");
}

TEST_F(FrameRel, ChildOrder) {
    const uint32_t parent = Make(0, 1);
    const uint32_t a = Make(parent, 1), b = Make(parent, 2), c = Make(parent, 3);
    struct Case {
        uint32_t frame, where, sibling;
        std::vector<uint32_t> order;
    } cases[] = {
        {c, FRAME_ORDER_AFTER, 0, {c, a, b}},   // no sibling: the front
        {c, FRAME_ORDER_BEFORE, 0, {a, b, c}},  // no sibling: the end
        {a, FRAME_ORDER_AFTER, b, {b, a, c}},
        {c, FRAME_ORDER_BEFORE, b, {c, b, a}},
        {a, 2, 0, {c, b, a}},                   // any other where: nothing
    };
    for (const Case& k : cases) {
        FrameSetChildOrder(k.frame, k.where, k.sibling);
        EXPECT_EQ(Walk(parent, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_CHILD), k.order);
        std::vector<uint32_t> reversed(k.order.rbegin(), k.order.rend());
        EXPECT_EQ(Walk(parent, FRAME_REL_LAST_CHILD, FRAME_REL_PREV_CHILD), reversed);
    }
    // The depth order is untouched.
    EXPECT_EQ(Walk(parent, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH), (std::vector<uint32_t>{a, b, c}));
    const uint32_t stranger = Make(0, 9);
    EXPECT_ASSERTS(FrameSetChildOrder(a, FRAME_ORDER_AFTER, stranger),
                   "!sibling || sibling->relation.GetParent() == parent");
    EXPECT_ASSERTS(FrameSetChildOrder(1, FRAME_ORDER_AFTER, 0), "parent");
}

TEST_F(FrameRel, ContainsEnabledAndVisible) {
    const uint32_t top = Make(0, 1);
    const uint32_t popup = Make(top, 2, FRAME_STYLE_POPUP);
    const uint32_t leaf = Make(popup, 3);
    const uint32_t plain = Make(top, 4);
    const uint32_t plainLeaf = Make(plain, 5);
    EXPECT_TRUE(FrameContains(top, leaf));
    EXPECT_TRUE(FrameContains(leaf, leaf));
    EXPECT_FALSE(FrameContains(leaf, top));
    EXPECT_FALSE(FrameContains(top, 0));
    EXPECT_FALSE(FrameContains(plain, leaf));

    IFrameSetState(FrameFromId(top), FRAME_STATE_DISABLED, 0, 0);
    EXPECT_TRUE(FrameIsEnabledInTree(leaf));  // the popup stops the walk
    EXPECT_FALSE(FrameIsEnabledInTree(plainLeaf));
    IFrameSetState(FrameFromId(popup), FRAME_STATE_DISABLED, 0, 0);
    EXPECT_FALSE(FrameIsEnabledInTree(leaf));

    for (uint32_t bit : {FRAME_STATE_HIDDEN, FRAME_STATE_CLIPPED_OUT, FRAME_STATE_TRANSPARENT}) {
        EXPECT_TRUE(FrameIsVisible(leaf));
        IFrameSetState(FrameFromId(top), bit, 0, 0);
        EXPECT_FALSE(FrameIsVisible(leaf));  // popups do not stop this walk
        EXPECT_FALSE(FrameIsVisible(plainLeaf));
        IFrameSetState(FrameFromId(top), 0, bit, 0);
    }
    IFrameSetState(FrameFromId(leaf), 0, 0, FRAME_STATE_HIDDEN);
    EXPECT_FALSE(FrameIsVisible(leaf));
}

TEST_F(FrameRel, CursorsSurviveWhatTheWalkDoes) {
    const uint32_t parent = Make(0, 1);
    const uint32_t a = Make(parent, 1), b = Make(parent, 2), c = Make(parent, 3);
    FrameSetLayer(a, 2);
    // Backwards in child order, destroying each frame as it is visited.
    FrameRelation cursor;
    std::vector<uint32_t> seen;
    IFrameCursorBegin(&cursor, FrameFromId(parent), FRAME_REL_PREV_CHILD);
    while (Frame* f = IFrameCursorNext(&cursor, FRAME_REL_PREV_CHILD)) {
        seen.push_back(f->msg.frameId);
        // Lookups skip the cursor that sits among the children.
        EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_LAST_CHILD, 0), f->msg.frameId);
        FrameDestroy(f->msg.frameId);
    }
    IFrameCursorEnd(&cursor);
    EXPECT_EQ(seen, (std::vector<uint32_t>{c, b, a}));
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0), 0u);

    // Forwards in depth order; a frame re-sorted behind the cursor is not
    // visited again, one re-sorted ahead of it is.
    const uint32_t d = Make(parent, 4), e = Make(parent, 5), f = Make(parent, 6);
    seen.clear();
    IFrameCursorBegin(&cursor, FrameFromId(parent), FRAME_REL_NEXT_DEPTH);
    while (Frame* frame = IFrameCursorNext(&cursor, FRAME_REL_NEXT_DEPTH)) {
        const uint32_t id = frame->msg.frameId;
        seen.push_back(id);
        if (id == e)
            FrameSetLayer(d, 9);
    }
    IFrameCursorEnd(&cursor);
    EXPECT_EQ(seen, (std::vector<uint32_t>{d, e, f, d}));
    EXPECT_ASSERTS(IFrameCursorNext(&cursor, FRAME_REL_NEXT_DEPTH), "marker");
}

// ---------------------------------------------------------------------------
// Popups.

class FramePopup : public FrameRel {
protected:
    // Makes a popup under the root and names it for Order().
    uint32_t Popup(char name, uint32_t code, uint32_t styles = FRAME_STYLE_POPUP) {
        const uint32_t id = Make(0, code, styles);
        names[id] = name;
        return id;
    }

    std::string Order() {
        TArray<Frame*> popups;
        IFrameGetPopups(&popups);
        std::string order;
        for (unsigned i = 0; i < popups.Count(); ++i)
            order += names[popups[i]->msg.frameId];
        return order;
    }

    // Makes the frames of `setup` (letters; T is the tool tip, D the drag
    // frame, recorded as such after its creation) and then runs `steps`
    // (+x activates x, -x destroys x).
    std::string Run(const char* setup, const char* steps) {
        for (const char* s = setup; *s; ++s) {
            const uint32_t code = *s == 'T' ? FRAME_CODE_TOOLTIP : *s == 'D' ? FRAME_CODE_DRAG : (uint32_t)*s;
            ids[*s] = Popup(*s, code);
            if (*s == 'D')
                IFrameSetDragFrame(FrameFromId(ids[*s]));
        }
        for (const char* s = steps; *s; s += 2) {
            if (s[0] == '+')
                FrameActivate(ids[s[1]]);
            else
                FrameDestroy(ids[s[1]]);
        }
        return Order();
    }

    std::map<uint32_t, char> names;
    std::map<char, uint32_t> ids;
};

TEST_F(FramePopup, OrderTable) {
    struct Case {
        const char* setup;
        const char* steps;
        const char* order;  // back to front
    } cases[] = {
        {"AB", "", "AB"},          // each new popup is activated: on top
        {"AB", "+A", "BA"},
        {"ABC", "+A+B", "CAB"},
        {"AB", "+B", "AB"},        // already active: no change
        {"ATB", "", "ABT"},        // made after the tip: directly below it
        {"ABT", "+A", "BAT"},
        {"TA", "", "AT"},          // no other ordinary popup: still below the tip
        {"ABT", "+T", "ABT"},
        {"ABTC", "-T+A", "BCA"},
        {"ABDT", "", "ABDT"},      // the drag frame: above the ordinary popups
        {"ABDT", "+A", "BADT"},
        {"ABDT", "+D", "ABDT"},
        {"AD", "+D", "AD"},        // no tip: the drag frame stays on top
        {"ABD", "+A-D", "BA"},
        {"ABC", "-C", "AB"},
        {"ABC", "-A", "BC"},
    };
    for (const Case& c : cases) {
        names.clear();
        ids.clear();
        EXPECT_EQ(Run(c.setup, c.steps), c.order) << c.setup << " " << c.steps;
        // Each case starts from a tree with only the root.
        TearDown();
        SetUp();
    }
}

TEST_F(FramePopup, ActivationMessages) {
    const uint32_t a = Popup('A', 1);
    TakeTrace();  // during its own creation, before its message 9, its classes heard nothing
    const uint32_t b = Popup('B', 2);
    const std::string sa = std::to_string(a), sb = std::to_string(b);
    FramerelTrace trace = TakeTrace();
    // A hears that it is no longer active; B's own activation reaches no
    // class: it comes before B's message 9.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "C1:" + sa + ":2:0"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "C1:" + sb + ":2:1"), 0);

    FrameActivate(b);  // the active popup: 0 then 1, no reordering
    EXPECT_EQ(TakeTrace(), (FramerelTrace{"C1:" + sb + ":2:0", "C1:" + sb + ":2:1"}));
    EXPECT_EQ(Order(), "AB");

    // A child activates its popup; the root activates none.
    const uint32_t child = Make(a, 5);
    TakeTrace();
    FrameActivate(child);
    EXPECT_EQ(TakeTrace(), (FramerelTrace{"C1:" + sb + ":2:0", "C1:" + sa + ":2:1"}));
    FrameActivate(1);
    EXPECT_EQ(TakeTrace(), (FramerelTrace{"C1:" + sa + ":2:0"}));

    // Destroying the active popup: deactivated before its 11; the one
    // below becomes active.
    FrameDestroy(a);
    trace = TakeTrace();
    const auto deactivated = std::find(trace.begin(), trace.end(), "C1:" + sa + ":2:0");
    const auto destroyed = std::find(trace.begin(), trace.end(), "C1:" + sa + ":11");
    ASSERT_NE(deactivated, trace.end());
    EXPECT_LT(deactivated, destroyed);
    EXPECT_NE(std::find(deactivated, destroyed, "C1:" + sb + ":2:1"), destroyed);
    EXPECT_EQ(Order(), "B");
}

TEST_F(FramePopup, Overlays) {
    const uint32_t a = Make(0, 1, FRAME_STYLE_OVERLAY);
    const uint32_t b = Make(0, 2, FRAME_STYLE_OVERLAY);
    TArray<Frame*> overlays;
    IFrameGetOverlays(&overlays);
    ASSERT_EQ(overlays.Count(), 2u);
    EXPECT_EQ(overlays[0], FrameFromId(a));
    FrameDestroy(a);
    IFrameGetOverlays(&overlays);
    ASSERT_EQ(overlays.Count(), 1u);
    EXPECT_EQ(overlays[0], FrameFromId(b));
    EXPECT_EQ(Order(), "");
}

}  // namespace
