// Nonclient areas: presses on captions, edges, corners and the close
// button through the mouse routing, and the titles and hotkey labels
// decoded by the coded text's fake.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/frame/frame_test.h"
#include "engine/text/text.h"

using namespace frametest;
using FramenonclientTrace = std::vector<std::string>;

namespace {

FramenonclientTrace s_nc;
// The element every point inside a window hits (1: its client area).
uint32_t s_element = 1;
bool s_vetoClose;

int WindowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_HIT_TEST_FRAME: {
        const auto* h = static_cast<const FrameMsgHitTest*>(param);
        if (*h->result == 1)
            *h->result = (int)s_element;
        return 1;
    }
    case FRAME_MSG_NONCLIENT: {
        const auto* m = static_cast<const FrameMsgNonclient*>(param);
        s_nc.push_back("nc:" + std::to_string(m->value) + ":" + std::to_string(m->changedMask) + ":" +
                       std::to_string(m->clickElement) + ":" + std::to_string(m->trackElement));
        return 1;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<FrameMsgMeasure*>(param)->size = {60, 40};
        return 1;
    case FRAME_MSG_QUERY_CLOSE:
        s_nc.push_back("query-close");
        *static_cast<int*>(out) = s_vetoClose;
        return 1;
    case FRAME_MSG_MOVE_START:
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_START:
    case FRAME_MSG_SIZE_END:
        s_nc.push_back(std::to_string(hdr->msgId));
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

std::wstring Coded(const std::wstring& literal) {
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

std::string Mask(uint32_t a, uint32_t b) {
    return std::to_string((1u << a) | (1u << b));
}

class FrameNonclient : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_nc.clear();
        s_element = 1;
        s_vetoClose = false;
        // Mouse positions are exact binary fractions of this screen.
        IFrameSetScreenMetrics({1024, 1024}, 1.0f);
        FrameLayoutPass();
        FrameSetMouseFlags(1, 0, 0xFF);
    }

    uint32_t Make(float x, float y, float w, float h) {
        const uint32_t id = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
        FrameSetRect(id, {x, y}, {w, h});
        FrameLayoutPass();
        return id;
    }

    void Post(uint32_t id, uint32_t button, float x, float y, uint32_t buttons) {
        const EventMouse evt = {button, 0, x / 1024, y / 1024, buttons, 0};
        EventHdr hdr = {0, id, sizeof(evt), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &evt);
        FrameLayoutPass();
    }
    void Move(float x, float y, uint32_t buttons = 0) { Post(EVENT_MOUSE_MOVE, BUTTONS, x, y, buttons); }
    void Down(float x, float y, uint32_t buttons = 1) { Post(EVENT_MOUSE_DOWN, 0, x, y, buttons); }
    void Up(float x, float y, uint32_t buttons = 0) { Post(EVENT_MOUSE_UP, 0, x, y, buttons); }

    FramenonclientTrace Take() {
        FramenonclientTrace t = std::move(s_nc);
        s_nc.clear();
        return t;
    }
    static FrameRect Rect(uint32_t id) { return FrameFromId(id)->geometry.frameRect; }
};

void FramenonclientExpectRect(const FrameRect& r, float x0, float y0, float x1, float y1) {
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

TEST_F(FrameNonclient, CaptionMovesTheFramePastTheThreshold) {
    s_element = FRAME_NC_CAPTION;
    const uint32_t window = Make(100, 100, 200, 200);
    Move(150, 290);
    // A drag of at most 4 units moves nothing, and its release ends nothing.
    Down(150, 290);
    Move(153, 290, 1);
    Move(150, 286, 1);
    Up(150, 286);
    FramenonclientExpectRect(Rect(window), 100, 100, 300, 300);
    const std::string caption = Mask(0, FRAME_NC_CAPTION);
    EXPECT_EQ(Take(), (FramenonclientTrace{"nc:0:" + caption + ":0:12", "nc:0:" + caption + ":12:12", "nc:0:" + caption + ":0:12"}));
    // Past it: the frame follows the mouse from the press on, anchored to
    // the parent's left and top edges.
    Down(150, 290);
    Move(180, 250, 1);
    EXPECT_TRUE(FrameFromId(window)->state & FRAME_STATE_MOVING);
    Move(190, 260, 1);
    FramenonclientExpectRect(Rect(window), 140, 70, 340, 270);
    Up(190, 260);
    EXPECT_FALSE(FrameFromId(window)->state & FRAME_STATE_MOVING);
    EXPECT_EQ(Take(), (FramenonclientTrace{"nc:0:" + caption + ":12:12", "56", "57", "nc:0:" + caption + ":0:12"}));
    FramePosition p;
    FrameGetPosition(window, &p);
    EXPECT_EQ(p.flags, FRAME_POS_LEFT | FRAME_POS_TOP);
    EXPECT_EQ(IFrameCursorGetSystem(), 0u);
}

TEST_F(FrameNonclient, EdgesAndCornersSizeTheFrame) {
    struct Case {
        const char* name;
        uint32_t element;
        float dx, dy;  // mouse travel, dy upwards
        FrameDims minSize, maxSize;
        FrameRect expected;
        uint32_t cursor;
    };
    // The frame is {100, 100, 160, 140}: 60 x 40.
    const Case cases[] = {
        {"left edge 50 right: 10 wide, right edge kept", FRAME_NC_LEFT, 50, 0, {}, {}, {150, 100, 160, 140}, 2},
        {"left edge past the 10-unit floor", FRAME_NC_LEFT, 58, 0, {}, {}, {150, 100, 160, 140}, 2},
        {"left edge outwards", FRAME_NC_LEFT, -30, 0, {}, {}, {70, 100, 160, 140}, 2},
        {"right edge", FRAME_NC_RIGHT, 25, 7, {}, {}, {100, 100, 185, 140}, 2},
        {"top edge up: bottom edge kept", FRAME_NC_TOP, 0, 20, {}, {}, {100, 100, 160, 160}, 3},
        {"bottom edge down: top edge kept", FRAME_NC_BOTTOM, 0, -20, {}, {}, {100, 80, 160, 140}, 3},
        {"bottom-left corner", FRAME_NC_BOTTOM_LEFT, 10, -10, {}, {}, {110, 90, 160, 140}, 4},
        {"top-right corner", FRAME_NC_TOP_RIGHT, 10, 10, {}, {}, {100, 100, 170, 150}, 4},
        {"top-left corner", FRAME_NC_TOP_LEFT, -10, 10, {}, {}, {90, 100, 160, 150}, 5},
        {"bottom-right corner", FRAME_NC_BOTTOM_RIGHT, 10, -10, {}, {}, {100, 90, 170, 140}, 5},
        {"minimum width", FRAME_NC_LEFT, 50, 0, {50, 30}, {}, {110, 100, 160, 140}, 2},
        {"minimum height", FRAME_NC_TOP, 0, -30, {50, 30}, {}, {100, 100, 160, 130}, 3},
        {"maximum width", FRAME_NC_RIGHT, 100, 0, {}, {80, 0}, {100, 100, 180, 140}, 2},
        {"maximum height, width unlimited", FRAME_NC_TOP_RIGHT, 100, 100, {}, {0, 50}, {100, 100, 260, 150}, 4},
        {"within the threshold", FRAME_NC_LEFT, 4, 0, {}, {}, {100, 100, 160, 140}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_element = c.element;
        const uint32_t window = Make(100, 100, 60, 40);
        FrameSetMinSize(window, &c.minSize);
        FrameSetMaxSize(window, &c.maxSize);
        Move(130, 120);
        Down(130, 120);
        EXPECT_EQ(IFrameCursorGetSystem(), c.cursor);
        Move(130 + c.dx / 2, 120 + c.dy / 2, 1);
        Move(130 + c.dx, 120 + c.dy, 1);
        FramenonclientExpectRect(Rect(window), c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1);
        Up(130 + c.dx, 120 + c.dy);
        // Hovered, pressed, then sizing begun and ended once (past the
        // threshold only), and released with the element still under the
        // mouse or not.
        const FramenonclientTrace trace = Take();
        const bool moved = c.dx * c.dx + c.dy * c.dy > 16;
        const std::string e = std::to_string(c.element);
        const std::string click = Mask(0, c.element);
        ASSERT_GE(trace.size(), 3u);
        EXPECT_EQ(trace[0], "nc:0:" + click + ":0:" + e);
        EXPECT_EQ(trace[1], "nc:0:" + click + ":" + e + ":" + e);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "58"), moved ? 1 : 0);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "59"), moved ? 1 : 0);
        if (moved) {
            EXPECT_EQ(trace[2], "58");
        }
        EXPECT_FALSE(FrameFromId(window)->state & FRAME_STATE_SIZING);
        Move(900, 900);
        FrameDestroy(window);
        Take();
    }
}

// A frame whose width comes from measuring keeps it when its top edge is
// dragged: the width stays unset in its position.
TEST_F(FrameNonclient, SizingAnEdgeKeepsAnUnsetOtherDimension) {
    s_element = FRAME_NC_TOP;
    const uint32_t window = Make(100, 100, 0, 40);
    FramenonclientExpectRect(Rect(window), 100, 100, 160, 140);
    Move(130, 120);
    Down(130, 120);
    Move(130, 140, 1);
    Up(130, 140);
    FramenonclientExpectRect(Rect(window), 100, 100, 160, 160);
    FramePosition p;
    FrameGetPosition(window, &p);
    EXPECT_EQ(p.c0, p.c2);
}

TEST_F(FrameNonclient, CloseButton) {
    s_element = FRAME_NC_CLOSE;
    const uint32_t window = Make(100, 100, 200, 200);
    const std::string close = Mask(0, FRAME_NC_CLOSE);
    // Pressed, moved off and released elsewhere: not closed; the track
    // element follows the mouse.
    Move(290, 290);
    Down(290, 290);
    Move(700, 700, 1);
    Up(700, 700);
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_EQ(Take(), (FramenonclientTrace{"nc:0:" + close + ":0:2", "nc:0:" + close + ":2:2", "nc:0:" + close + ":2:0",
                             "nc:0:" + close + ":0:0"}));
    // Released on it with a class that vetoes: it stays, tracked.
    s_vetoClose = true;
    Move(290, 290);
    Down(290, 290);
    Up(290, 290);
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_EQ(Take(), (FramenonclientTrace{"nc:0:" + close + ":0:2", "nc:0:" + close + ":2:2", "query-close",
                             "nc:0:" + close + ":0:2"}));
    // Without the veto it closes.
    s_vetoClose = false;
    Down(290, 290);
    Up(290, 290);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Take(), (FramenonclientTrace{"nc:0:" + close + ":2:2", "query-close"}));
}

TEST_F(FrameNonclient, OnlyThePlainLeftPressActs) {
    s_element = FRAME_NC_CAPTION;
    const uint32_t window = Make(100, 100, 200, 200);
    Move(150, 290);
    Take();
    // The right button already held: the left press does nothing.
    Down(150, 290, 5);
    Move(250, 280, 5);
    Up(250, 280, 4);
    EXPECT_EQ(Take(), FramenonclientTrace{});
    FramenonclientExpectRect(Rect(window), 100, 100, 300, 300);
    // A press on an element of the class's own (13) starts nothing either.
    s_element = 13;
    Move(150, 290);
    Take();
    Down(150, 290);
    Move(250, 390, 1);
    Up(250, 390);
    FramenonclientExpectRect(Rect(window), 100, 100, 300, 300);
    // The paint record carries the frame's click and track elements.
    uint32_t click = 9, track = 9;
    IFrameNonclientGetElements(FrameFromId(window), &click, &track);
    EXPECT_EQ(click, 0u);
    EXPECT_EQ(track, 0u);  // the mouse left it while the button was held
    Move(150, 290);
    IFrameNonclientGetElements(FrameFromId(window), &click, &track);
    EXPECT_EQ(track, 13u);
    IFrameNonclientGetElements(root, &click, &track);
    EXPECT_EQ(track, 0u);
}

TEST_F(FrameNonclient, DestroyedDuringAMoveReleasesTheInteraction) {
    s_element = FRAME_NC_CAPTION;
    const uint32_t window = Make(100, 100, 200, 200);
    const uint32_t other = Make(500, 500, 100, 100);
    Move(150, 290);
    Down(150, 290);
    Move(180, 250, 1);
    FrameDestroy(window);
    Up(180, 250);
    // The next window's caption works from a clean state.
    Take();
    Move(550, 590);
    Down(550, 590);
    Move(560, 560, 1);
    Up(560, 560);
    EXPECT_EQ(Take(), (FramenonclientTrace{"nc:0:4097:0:12", "nc:0:4097:12:12", "56", "57", "nc:0:4097:0:12"}));
    (void)other;
}

TEST_F(FrameNonclient, TitlesAndHotkeyLabels) {
    vhtest::FakeTextReset(2);
    const uint32_t window = Make(100, 100, 200, 200);
    FrameSetTitle(window, Coded(L"Inventory").c_str());
    FrameSetHotkey(window, Coded(L"I").c_str());
    EXPECT_EQ(std::wstring(FrameGetTitle(window)), L"");  // not decoded yet
    vhtest::FakeTextTick();
    FrameFromId(window)->content.invalidLayers = 0;
    vhtest::FakeTextTick();
    EXPECT_EQ(std::wstring(FrameGetTitle(window)), L"Inventory");
    EXPECT_EQ(std::wstring(FrameGetHotkeyText(window)), L"I");
    EXPECT_NE(FrameFromId(window)->content.invalidLayers, 0);  // the arrival repaints
    // A title set while the previous one is still decoding: the old text
    // never arrives over the new one.
    FrameSetTitle(window, Coded(L"Old").c_str());
    vhtest::FakeTextTick();
    FrameSetTitle(window, Coded(L"New").c_str());
    for (int i = 0; i < 3; ++i)
        vhtest::FakeTextTick();
    EXPECT_EQ(std::wstring(FrameGetTitle(window)), L"New");
    // A change of language (FrameSetLanguage) decodes titles again, not
    // hotkey labels.
    IFrameRedecodeTitles();
    EXPECT_EQ(vhtest::FakeTextPending(), 1u);
    EXPECT_EQ(std::wstring(FrameGetTitle(window)), L"");
    vhtest::FakeTextTick();
    vhtest::FakeTextTick();
    EXPECT_EQ(std::wstring(FrameGetTitle(window)), L"New");
    EXPECT_EQ(std::wstring(FrameGetHotkeyText(window)), L"I");
    // A frame without texts answers empty strings; a destroyed frame's
    // decodings are cancelled.
    const uint32_t plain = Make(0, 0, 10, 10);
    EXPECT_EQ(std::wstring(FrameGetTitle(plain)), L"");
    EXPECT_EQ(std::wstring(FrameGetHotkeyText(plain)), L"");
    FrameSetTitle(plain, Coded(L"Gone").c_str());
    FrameSetHotkey(plain, Coded(L"G").c_str());
    FrameDestroy(plain);
    EXPECT_EQ(vhtest::FakeTextPending(), 0u);
    // Decoding at once (the strings in memory) works as well.
    vhtest::FakeTextReset(0);
    FrameSetTitle(window, Coded(L"Now").c_str());
    EXPECT_EQ(std::wstring(FrameGetTitle(window)), L"Now");

    EXPECT_ASSERTS(FrameSetTitle(0, Coded(L"x").c_str()), "frameId");
    EXPECT_ASSERTS(FrameSetTitle(window, nullptr), "encodedTitle");
    EXPECT_ASSERTS(FrameSetHotkey(window, nullptr), "encodedHotkey");
    EXPECT_ASSERTS(FrameGetTitle(0), "frameId");
    uint32_t track = 0;
    EXPECT_ASSERTS(IFrameNonclientGetElements(root, nullptr, &track), "clickElement");
}

}  // namespace
