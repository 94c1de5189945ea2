#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/controls/ctlscroll_reference.inc"

using namespace ctltest;

// What the parent heard: "<notifyId>" or "10:<position>".
std::vector<std::string> s_ctlscrollNotes;
// Whether the parent takes the steps and positions its bar asks for (a
// line is 1 unit, a page the bar's page size).
bool s_apply = true;

int32_t ToInt(const void* value) {
    return (int32_t)reinterpret_cast<intptr_t>(value);
}
void* FromInt(int64_t value) {
    return reinterpret_cast<void*>((intptr_t)value);
}

void SetPos(uint32_t bar, int32_t pos) {
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, FromInt(pos), nullptr);
}
int32_t Pos(uint32_t bar) {
    int32_t pos = -12345;
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    return pos;
}

int ScrollParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            const uint32_t bar = notify->frameId;
            const int32_t page = (int32_t)CtlBtnIsChecked(bar);
            int32_t pos = Pos(bar);
            switch (notify->notifyId) {
            case CTL_SCROLL_NOTIFY_LINE_INC:
                pos += 1;
                break;
            case CTL_SCROLL_NOTIFY_LINE_DEC:
                pos -= 1;
                break;
            case CTL_SCROLL_NOTIFY_PAGE_INC:
                pos += page;
                break;
            case CTL_SCROLL_NOTIFY_PAGE_DEC:
                pos -= page;
                break;
            default:
                pos = ToInt(notify->param);
                break;
            }
            if (notify->notifyId == CTL_SCROLL_NOTIFY_POSITION)
                s_ctlscrollNotes.push_back("10:" + std::to_string(ToInt(notify->param)));
            else
                s_ctlscrollNotes.push_back(std::to_string(notify->notifyId));
            if (s_apply)
                SetPos(bar, pos);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// A skin above the bar: records the parts asked for instead of drawing
// them, and gives the metrics of s_ctlscrollMetrics.
struct PartAsked {
    uint32_t part;
    FrameRect rect;
    uint32_t layer;
};
std::vector<PartAsked> s_ctlscrollParts;
CtlScrollMetrics s_ctlscrollMetrics = {0, 0};

int CtlscrollRecordingSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlScrollProc;
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer >= CTL_SCROLL_PART_INC_ARROW && record->layer <= CTL_SCROLL_PART_THUMB) {
            s_ctlscrollParts.push_back({record->layer, record->rect, record->flags});
            return 1;
        }
        break;
    }
    case CTL_SCROLL_MSG_METRICS:
        *static_cast<CtlScrollMetrics*>(out) = s_ctlscrollMetrics;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

std::string CtlscrollStr(const FrameRect& r) {
    char text[96];
    snprintf(text, sizeof(text), "%g %g %g %g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

class CtlScroll : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctlscrollNotes.clear();
        s_ctlscrollParts.clear();
        s_apply = true;
        s_ctlscrollMetrics = {0, 0};
        scrollParent = Make(0, 0, 0, ScrollParentProc);
        FrameSetRect(scrollParent, {0, 0}, {1024, 1024});
    }

    // A bar at `at` of `size`, with a range, a page size and a position.
    uint32_t MakeBar(uint32_t styles, FramePoint at, FrameSize size, CtlScrollRange range, uint32_t page,
                     int32_t pos = 0, FrameProc proc = CtlscrollRecordingSkinProc) {
        const uint32_t bar = Make(scrollParent, styles, 1, proc);
        FrameSetRect(bar, at, size);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, FromInt(page), nullptr);
        SetPos(bar, pos);
        Paint();
        return bar;
    }

    // The rectangle of the part last asked for at the latest paint.
    std::string PartRect(uint32_t bar, uint32_t part) {
        s_ctlscrollParts.clear();
        FrameInvalidate(bar);
        Paint();
        std::string found = "none";
        for (const PartAsked& p : s_ctlscrollParts) {
            if (p.part == part)
                found = CtlscrollStr(p.rect);
        }
        return found;
    }

    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_ctlscrollNotes);
        s_ctlscrollNotes.clear();
        return notes;
    }

    uint32_t Element(uint32_t bar) {
        uint32_t element = 99;
        FrameSendMessage(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
        return element;
    }

    uint32_t scrollParent = 0;
};

// The parts of a vertical bar 12 x 200 (arrows 12 long, track 176): the
// increase arrow at the bottom, the thumb's size from the page and range.
TEST_F(CtlScroll, PartsAndThumbSizes) {
    struct Case {
        const char* name;
        uint32_t styles;
        CtlScrollRange range;
        uint32_t page;
        int32_t pos;
        const char* thumb;
    };
    const Case cases[] = {
        // A page of the whole range fills the track; the position is min.
        {"page fills", 0, {5, 14}, 10, 9, "0 12 12 188"},
        {"page larger", 0, {5, 14}, 50, 9, "0 12 12 188"},
        // Proportional: 176 * 50 / 100 = 88; unit (176 - 88) / 50.
        {"half", 0, {0, 99}, 50, 0, "0 100 12 188"},
        {"half at the end", 0, {0, 99}, 50, 50, "0 12 12 100"},
        // Below 32 units: min(176 / 2, 32) = 32; unit (176 - 32) / 9990.
        {"long", 0, {0, 9999}, 10, 0, "0 156 12 188"},
        {"long at the end", 0, {0, 9999}, 10, 9990, "0 12 12 44"},
        // The offset takes the position itself: min 10 shifts it by 10
        // units of (176 - 88) / 50.
        {"min 10", 0, {10, 109}, 50, 10, "0 82.4 12 170.4"},
        // Reversed: min at the bottom.
        {"reversed min", CTL_SCROLL_STYLE_REVERSED, {0, 99}, 50, 0, "0 12 12 100"},
        {"reversed last", CTL_SCROLL_STYLE_REVERSED, {0, 99}, 50, 50, "0 100 12 188"},
        {"arrows only", CTL_SCROLL_STYLE_ARROWS_ONLY, {0, 99}, 50, 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t bar = MakeBar(c.styles, {100, 100}, {12, 200}, c.range, c.page, c.pos);
        EXPECT_EQ(PartRect(bar, CTL_SCROLL_PART_THUMB), c.thumb);
        EXPECT_EQ(PartRect(bar, CTL_SCROLL_PART_INC_ARROW), "0 0 12 12");
        EXPECT_EQ(PartRect(bar, CTL_SCROLL_PART_DEC_ARROW), "0 188 12 200");
        EXPECT_EQ(PartRect(bar, CTL_SCROLL_PART_TRACK),
                  (c.styles & CTL_SCROLL_STYLE_ARROWS_ONLY) ? "none" : "0 12 12 188");
        for (const PartAsked& p : s_ctlscrollParts)
            EXPECT_EQ(p.layer, p.part == CTL_SCROLL_PART_THUMB ? CTL_LAYER_THUMB : CTL_LAYER_BOX);
        FrameDestroy(bar);
    }
    // A short track: min(36 / 2, 32) = 18. A horizontal bar with arrows of
    // the skin's length: decrease arrow at the left.
    const uint32_t shortBar = MakeBar(0, {100, 100}, {12, 60}, {0, 9999}, 10);
    EXPECT_EQ(PartRect(shortBar, CTL_SCROLL_PART_THUMB), "0 30 12 48");
    s_ctlscrollMetrics = {0, 20};
    const uint32_t horz = MakeBar(CTL_SCROLL_STYLE_HORIZONTAL, {100, 300}, {200, 12}, {0, 99}, 50, 50);
    EXPECT_EQ(PartRect(horz, CTL_SCROLL_PART_DEC_ARROW), "0 0 20 12");
    EXPECT_EQ(PartRect(horz, CTL_SCROLL_PART_INC_ARROW), "180 0 200 12");
    EXPECT_EQ(PartRect(horz, CTL_SCROLL_PART_THUMB), "100 0 180 12");
    // Arrows never take more than half the bar.
    s_ctlscrollMetrics = {0, 200};
    EXPECT_EQ(PartRect(horz, CTL_SCROLL_PART_DEC_ARROW), "0 0 100 12");
    EXPECT_EQ(PartRect(horz, CTL_SCROLL_PART_TRACK), "none");
}

// A page at least the range: the thumb fills the track and a drag asks for
// nothing but min, which is where the bar already stands.
TEST_F(CtlScroll, DragWithoutRoom) {
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {3, 12}, 10);
    Press({106, 200});
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_THUMB);
    for (const float y : {150.0f, 250.0f, 110.0f})
        MoveTo({106, y}, 1);
    Release({106, 110});
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_EQ(Pos(bar), 3);
    EXPECT_FALSE(CtlScrollCanScroll(bar));
}

// Dragging the thumb asks for the position under it, only when it changes;
// the thumb follows the mouse inside the track.
TEST_F(CtlScroll, DragThumb) {
    // Thumb 88 long at the top (188 .. 100), 1.76 units of track a position.
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 99}, 50);
    Press({106, 100 + 180});  // 8 below the thumb's top edge
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_THUMB);
    MoveTo({106, 100 + 178.5f}, 1);  // 1.5 units: 0.85 positions, rounds to 1
    MoveTo({106, 100 + 178.2f}, 1);  // still 1
    MoveTo({106, 100 + 180 - 17.6f}, 1);
    MoveTo({106, 0}, 1);  // far below: the last position
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"10:1", "10:10", "10:50"}));
    EXPECT_EQ(PartRect(bar, CTL_SCROLL_PART_THUMB), "0 12 12 100");
    Release({106, 0});
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_NONE);
    EXPECT_EQ(Pos(bar), 50);
    EXPECT_TRUE(CtlScrollCanScroll(bar));

    // Reversed: the drag maps the other way.
    const uint32_t rev = MakeBar(CTL_SCROLL_STYLE_REVERSED, {300, 100}, {12, 200}, {0, 99}, 50);
    Press({306, 100 + 50});  // the thumb is at the bottom (min)
    EXPECT_EQ(Element(rev), CTL_SCROLL_ELEMENT_THUMB);
    MoveTo({306, 100 + 50 + 88}, 1);
    Release({306, 238});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"10:50"}));
}

// Arrows and the track step at once, then repeat every 0.1 s after 0.5 s
// while the pointer is still over the pressed element.
TEST_F(CtlScroll, TrackRepeatsUntilTheThumbReachesThePointer) {
    // Thumb 32 long, 1.6 track units a position: at position p it covers
    // 188 - 1.6p down to 156 - 1.6p; the pointer at 60 is under it for
    // positions 60 to 80.
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 99}, 10);
    Press({106, 160});
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_INC_TRACK);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8"}));
    Tick(400);
    EXPECT_TRUE(TakeNotes().empty());
    std::vector<int32_t> positions;
    for (int i = 0; i < 8; ++i) {
        Tick(100);
        positions.push_back(Pos(bar));
    }
    EXPECT_EQ(positions, (std::vector<int32_t>{20, 30, 40, 50, 60, 60, 60, 60}));
    // The press goes on: moved further down, it steps again.
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_INC_TRACK);
    TakeNotes();
    MoveTo({106, 120}, 1);
    Tick(100);
    EXPECT_EQ(Pos(bar), 70);
    Release({106, 120});
    Tick(500);
    Tick(100);
    EXPECT_EQ(Pos(bar), 70);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8"}));

    // The arrows: the bottom one steps toward the increase end.
    Press({106, 105});
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_INC_ARROW);
    Tick(500);
    Tick(100);
    Release({106, 105});
    Press({106, 295});
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_DEC_ARROW);
    Release({106, 295});
    Press({106, 250});  // above the thumb
    EXPECT_EQ(Element(bar), CTL_SCROLL_ELEMENT_DEC_TRACK);
    Release({106, 250});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6", "6", "6", "7", "9"}));
}

// A reversed bar swaps arrows, track and keys: on a vertical one the
// bottom arrow and Down ask for 7.
TEST_F(CtlScroll, ReversedAndKeys) {
    s_apply = false;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const uint32_t bar =
            MakeBar(reversed ? (uint32_t)CTL_SCROLL_STYLE_REVERSED : 0u, {100, 100}, {12, 200}, {0, 99}, 10, 40);
        Click({106, 105});  // bottom arrow
        Click({106, 295});  // top arrow
        FrameSetFocus(bar);
        for (const uint32_t key : {CTL_KEY_DOWN, CTL_KEY_RIGHT, CTL_KEY_UP, CTL_KEY_LEFT, CTL_KEY_PAGE_DOWN,
                                   CTL_KEY_PAGE_UP, CTL_KEY_HOME}) {
            Key(key);
        }
        const std::vector<std::string> plain = {"6", "7", "6", "6", "7", "7", "8", "9"};
        const std::vector<std::string> swapped = {"7", "6", "7", "7", "6", "6", "9", "8"};
        EXPECT_EQ(TakeNotes(), reversed ? swapped : plain);
        FrameDestroy(bar);
    }
}

// The measured size: 12 thick and 24 long by default, the skin's sizes
// otherwise; as long as offered unless arrows only.
TEST_F(CtlScroll, Measure) {
    struct Case {
        uint32_t styles;
        CtlScrollMetrics metrics;
        FrameSize offered;
        FrameSize expected;
    };
    const Case cases[] = {
        {0, {0, 0}, {300, 400}, {12, 400}},
        {0, {0, 0}, {300, 10}, {12, 24}},
        {CTL_SCROLL_STYLE_HORIZONTAL, {0, 0}, {300, 400}, {300, 12}},
        {CTL_SCROLL_STYLE_HORIZONTAL, {16, 20}, {30, 400}, {40, 16}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY, {0, 0}, {300, 400}, {12, 24}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY, {0, 0}, {0, 0}, {12, 24}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY, {10, 15}, {300, 400}, {10, 30}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY | CTL_SCROLL_STYLE_HORIZONTAL, {0, 0}, {900, 400}, {24, 12}},
    };
    for (const Case& c : cases) {
        s_ctlscrollMetrics = c.metrics;
        const uint32_t bar = Make(scrollParent, c.styles, 1, CtlscrollRecordingSkinProc);
        const FrameSize size = FrameMeasure(bar, c.offered);
        EXPECT_EQ(size.width, c.expected.width) << c.styles << " " << c.offered.height;
        EXPECT_EQ(size.height, c.expected.height) << c.styles << " " << c.offered.height;
        FrameDestroy(bar);
    }
}

// Smooth scrolls against the independent reference of the same per-tick
// rounding: 100 units move 75 in the first 0.125 s and are all there at
// 0.25 s with ticks of 1/64 s.
TEST_F(CtlScroll, SmoothScroll) {
    const std::vector<std::vector<float>> sequences = {
        {std::begin(s_smoothTicks0), std::end(s_smoothTicks0)},
        {std::begin(s_smoothTicks1), std::end(s_smoothTicks1)},
        {std::begin(s_smoothTicks2), std::end(s_smoothTicks2)},
    };
    for (const SmoothCase& c : s_smoothCases) {
        SCOPED_TRACE(std::to_string(c.sequence) + " " + std::to_string(c.distance));
        const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 100000}, 10, 5000);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SCROLL_SMOOTH, FromInt(c.distance), nullptr);
        std::vector<int32_t> positions;
        for (const float step : sequences[c.sequence]) {
            FrameMsgTick tick = {step, step};
            IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
            positions.push_back(Pos(bar));
        }
        EXPECT_EQ(positions, c.positions);
        FrameDestroy(bar);
    }
    EXPECT_EQ(s_smoothCases[0].positions[7], 5075);
    EXPECT_EQ(s_smoothCases[0].positions[15], 5100);

    // Each step is clamped; a press drops the scroll; a new one restarts it.
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 99}, 10, 80);
    TakeNotes();
    FrameSendMessage(bar, CTL_SCROLL_MSG_SCROLL_SMOOTH, FromInt(100), nullptr);
    FrameMsgTick tick = {0.0625f, 0.0625f};
    IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"10:90", "10:90"}));
    FrameSendMessage(bar, CTL_SCROLL_MSG_SCROLL_SMOOTH, FromInt(-40), nullptr);
    IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);  // u(1/16) = 0.4375: -18
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"10:72"}));
    Press({106, 150});
    Release({106, 150});
    TakeNotes();
    IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_TRUE(TakeNotes().empty());
}

// Show span: the least move that brings [first, end) into the page.
TEST_F(CtlScroll, ShowSpan) {
    struct Case {
        const char* name;
        int32_t first, end;
        const char* request;  // "" for none
    };
    // Page 10 at 40: units 40 .. 49.
    const Case cases[] = {
        {"inside", 42, 48, ""},
        {"exactly the page", 40, 50, ""},
        {"covering", 30, 60, ""},
        {"before, fits", 30, 35, "10:30"},
        {"before, overlapping", 35, 45, "10:35"},
        {"before, larger than the page", 20, 45, "10:35"},
        {"after, fits", 60, 65, "10:55"},
        {"after, overlapping", 45, 55, "10:45"},
        {"after, larger than the page", 45, 70, "10:45"},
        {"after, beyond the range", 95, 120, "10:90"},
        {"before, below the range", -20, -5, "10:0"},
    };
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 99}, 10, 40);
    s_apply = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlScrollSpan span = {c.first, c.end};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SHOW_SPAN, const_cast<CtlScrollSpan*>(&span), nullptr);
        const std::vector<std::string> notes = TakeNotes();
        EXPECT_EQ(notes, *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
    }
}

// Setters clamp and never notify; the out pointers and the range are
// checked.
TEST_F(CtlScroll, SettersClampAndAssert) {
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 99}, 10, 500);
    EXPECT_EQ(Pos(bar), 90);
    SetPos(bar, -5);
    EXPECT_EQ(Pos(bar), 0);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, FromInt(0), nullptr);
    EXPECT_EQ(CtlBtnIsChecked(bar), 1u);
    SetPos(bar, 95);
    EXPECT_EQ(Pos(bar), 95);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, FromInt(30), nullptr);
    EXPECT_EQ(Pos(bar), 70);
    CtlScrollRange range = {10, 40};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    EXPECT_EQ(Pos(bar), 11);
    CtlScrollRange read = {0, 0};
    EXPECT_EQ(CtlScrollGetRange(&read, bar), &read);
    EXPECT_EQ(read.min, 10);
    EXPECT_EQ(read.max, 40);
    EXPECT_TRUE(CtlScrollCanScroll(bar));
    EXPECT_TRUE(TakeNotes().empty());

    const CtlScrollRange bad = {5, 4};
    EXPECT_ASSERTS(FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&bad), nullptr),
                   "range.max >= range.min");
    CtlScrollGetRange(&read, bar);
    EXPECT_EQ(read.min, 10);
    EXPECT_ASSERTS(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, nullptr), "element");
    EXPECT_ASSERTS(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_PAGE_SIZE, nullptr, nullptr), "size");
    EXPECT_ASSERTS(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, nullptr, nullptr), "pos");
    EXPECT_ASSERTS(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_RANGE, nullptr, nullptr), "range");
}

// Without a skin the bar draws its parts as flat colours.
TEST_F(CtlScroll, DefaultLooks) {
    const uint32_t bar = MakeBar(0, {100, 100}, {12, 200}, {0, 99}, 50, 0, CtlScrollProc);
    EXPECT_EQ(Layer(bar, CTL_LAYER_BOX).Count(), 3u);
    EXPECT_EQ(Layer(bar, CTL_LAYER_THUMB).Count(), 1u);
    const Quad thumb = QuadOf(Layer(bar, CTL_LAYER_THUMB)[0]);
    EXPECT_EQ(CtlscrollStr(thumb.xy), "0 100 12 188");
    std::vector<std::string> colors;
    for (const std::string& call : CallsStarting("GrBuildMaterialColor("))
        colors.push_back(call);
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_NE(colors[0].find("ff808080"), std::string::npos) << colors[0];
    EXPECT_NE(colors[1].find("ffc8c8c8"), std::string::npos) << colors[1];
    EXPECT_NE(colors[2].find("ff606060"), std::string::npos) << colors[2];
    EXPECT_NE(colors[3].find("ff606060"), std::string::npos) << colors[3];
}

}  // namespace
