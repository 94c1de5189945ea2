// Mouse routing: scripted mouse events against traces of the frame
// messages they turn into (hover, capture, ephemeral frames, modal frames,
// drag and drop, viewports).
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include "engine/frame/frame_test.h"

using namespace frametest;
using FramemouseTrace = std::vector<std::string>;

namespace {

// "<frame>:<msg>" then, by message: mouse "<button>:<x>:<y>:<over>:<state>";
// hover, drag target and focus "<0|1>"; drag "<x>:<y>:<type>:<data>:<result>";
// key "<key>".
FramemouseTrace s_mice;
// What a frame does on a message, by frame id and code.
std::map<std::pair<uint32_t, uint32_t>, std::function<void(void* param)>> s_onMouse;
// Frames whose top band is a caption.
std::set<uint32_t> s_captions;

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", (double)v);
    return buf;
}

int MouseProc(const FrameMsgHdr* hdr, void* param, void* out) {
    std::string line = std::to_string(hdr->frameId) + ":" + std::to_string(hdr->msgId);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_MOTION:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_MOUSE_WHEEL: {
        const auto* m = static_cast<const FrameMsgMouse*>(param);
        line += ":" + std::to_string((int32_t)m->button) + ":" + Num(m->x) + ":" + Num(m->y) + ":" +
                std::to_string(m->over) + ":" + std::to_string(m->buttonState);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_DRAG_TARGET:
        line += ":" + std::to_string((uintptr_t)param);
        break;
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_QUERY: {
        const auto* d = static_cast<const FrameMsgDrag*>(param);
        line += ":" + Num(d->x) + ":" + Num(d->y) + ":" + std::to_string(d->dragType) + ":" +
                (d->data ? static_cast<const char*>(d->data) : "-");
        if (hdr->msgId == FRAME_MSG_DRAG_END)
            line += ":" + std::to_string(d->dropResult);
        break;
    }
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP:
        line += ":" + std::to_string(static_cast<const FrameMsgKey*>(param)->key);
        break;
    case FRAME_MSG_MOUSE_FOCUS: {
        const auto* f = static_cast<const FrameMsgMouseFocus*>(param);
        line += ":" + std::to_string(f->newFrameId) + ":" + std::to_string(f->oldFrameId);
        break;
    }
    case FRAME_MSG_NONCLIENT: {
        // Only the frames with a caption show what the nonclient handling does.
        if (!s_captions.count(hdr->frameId))
            return 1;
        const auto* n = static_cast<const FrameMsgNonclient*>(param);
        line += ":" + std::to_string(n->clickElement) + ":" + std::to_string(n->trackElement);
        break;
    }
    case FRAME_MSG_HIT_TEST_FRAME: {
        // A frame with a caption: its top 20 units are element 12.
        const auto* h = static_cast<const FrameMsgHitTest*>(param);
        if (s_captions.count(hdr->frameId) && *h->result == 1 && h->y >= h->height - 20)
            *h->result = 12;
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
    s_mice.push_back(line);
    auto action = s_onMouse.find({hdr->frameId, hdr->msgId});
    if (action != s_onMouse.end())
        action->second(param);
    return 1;
}

class FrameMouse : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_mice.clear();
        s_onMouse.clear();
        s_captions.clear();
        IFrameSetScreenMetrics({1000, 1000}, 1.0f);  // normalised 0.001 = 1 unit
        FrameLayoutPass();
        // The root takes hover and left clicks as any frame: keep it out.
        FrameSetMouseFlags(1, 0, 0xFF);
    }
    void TearDown() override {
        s_onMouse.clear();
        FrameTest::TearDown();
    }

    uint32_t Make(float x, float y, float w, float h, uint32_t styles = 0, uint32_t parent = 0) {
        const uint32_t id = FrameCreate(parent, styles, 0, MouseProc, nullptr, nullptr);
        FrameSetRect(id, {x, y}, {w, h});
        FrameLayoutPass();
        return id;
    }

    void Post(uint32_t id, uint32_t button, float x, float y, uint32_t buttons, uint32_t flag = 0) {
        const EventMouse evt = {button, flag, x / 1000, y / 1000, buttons, 0};
        EventHdr hdr = {0, id, sizeof(evt), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &evt);
    }
    void Move(float x, float y, uint32_t buttons = 0) { Post(EVENT_MOUSE_MOVE, BUTTONS, x, y, buttons); }
    void Down(uint32_t button, float x, float y, uint32_t buttons) { Post(EVENT_MOUSE_DOWN, button, x, y, buttons); }
    void Up(uint32_t button, float x, float y, uint32_t buttons) { Post(EVENT_MOUSE_UP, button, x, y, buttons); }
    void Key(uint32_t id, uint32_t code) {
        const EventKey evt = {code, 0, 0};
        EventHdr hdr = {0, id, sizeof(evt), &consumed, nullptr};
        IFrameKeyOnEvent(&hdr, &evt);
    }

    FramemouseTrace Take() {
        FramemouseTrace t = std::move(s_mice);
        s_mice.clear();
        return t;
    }
    static std::string L(uint32_t frameId, uint32_t msgId, const std::string& rest) {
        return std::to_string(frameId) + ":" + std::to_string(msgId) + ":" + rest;
    }
};

TEST_F(FrameMouse, HoverAndCapture) {
    const uint32_t under = Make(0, 0, 1000, 1000);
    FrameSetMouseFlags(under, FRAME_MOUSE_RIGHT, 0);
    const uint32_t a = Make(100, 100, 100, 100);
    const uint32_t b = Make(400, 100, 100, 100);
    Move(150, 160);
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 35, "1"), L(a, 42, "5:50:60:1:0")}));
    EXPECT_EQ(FrameGetMouseFocus(), a);
    EXPECT_TRUE(FrameFromId(a)->state & FRAME_STATE_HOVER);
    // Left down on a, a move over b with the button held, release over b.
    Down(0, 150, 160, 1);
    Move(450, 150, 1);
    Up(0, 450, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 34, "0:50:60:1:1"), L(a, 42, "5:350:50:0:1"), L(a, 44, "0:350:50:0:0")}));
    EXPECT_EQ(FrameGetMouseFocus(), a);  // no move came without a button since
    EXPECT_FALSE(FrameFromId(b)->state & FRAME_STATE_HOVER);
    // A right click over a goes to the frame below that takes it.
    Down(2, 150, 150, 4);
    Up(2, 150, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 35, "0"), L(under, 35, "1"), L(under, 34, "2:150:150:1:4"),
                             L(under, 44, "2:150:150:1:0")}));
    // Two buttons at once: the second goes to the frame holding the first.
    Move(450, 150);
    Down(0, 450, 150, 1);
    Move(150, 150, 1);
    Down(2, 150, 150, 5);  // not the only button held: the hover stays b
    Up(0, 150, 150, 4);
    Up(2, 150, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(under, 35, "0"), L(b, 35, "1"), L(b, 42, "5:50:50:1:0"), L(b, 34, "0:50:50:1:1"),
                             L(b, 42, "5:-250:50:0:1"), L(b, 34, "2:-250:50:1:5"), L(b, 44, "0:-250:50:0:4"),
                             L(b, 44, "2:-250:50:0:0")}));
    // Leaving the window clears the hover.
    EventHdr hdr = {0, EVENT_MOUSE_LEAVE, 0, &consumed, nullptr};
    IFrameMouseOnEvent(&hdr, nullptr);
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
}

// Every hover change is broadcast as {new, old}; an old frame that died
// meanwhile is reported as 0.
TEST_F(FrameMouse, HoverChangesAreBroadcast) {
    const uint32_t listener = Make(900, 900, 10, 10);
    FrameRegisterBroadcast(listener, FRAME_MSG_MOUSE_FOCUS);
    const uint32_t a = Make(100, 100, 100, 100);
    const uint32_t b = Make(400, 100, 100, 100);
    Move(150, 150);
    Move(450, 150);
    Move(700, 700);
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 35, "1"), L(listener, 65, std::to_string(a) + ":0"), L(a, 42, "5:50:50:1:0"),
                             L(a, 35, "0"), L(b, 35, "1"), L(listener, 65, std::to_string(b) + ":" + std::to_string(a)),
                             L(b, 42, "5:50:50:1:0"), L(b, 35, "0"), L(listener, 65, "0:" + std::to_string(b))}));
    // The old hover frame destroys itself when it loses the hover.
    Move(150, 150);
    s_onMouse[{a, FRAME_MSG_MOUSE_HOVER}] = [a](void* param) {
        if (!param)
            FrameDestroy(a);
    };
    Take();
    Move(450, 150);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 35, "0"), L(b, 35, "1"), L(listener, 65, std::to_string(b) + ":0"),
                             L(b, 42, "5:50:50:1:0")}));
}

// A press on a caption (a nonclient element) takes the hover away from
// every frame and starts the nonclient handling; the frame gets no button
// message, and a press in its client area afterwards hovers it again.
TEST_F(FrameMouse, CaptionClickClearsTheHover) {
    const uint32_t window = Make(100, 100, 200, 200);
    s_captions.insert(window);
    Move(150, 150);
    EXPECT_EQ(FrameGetMouseFocus(), window);
    Take();
    Down(0, 150, 290, 1);
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    EXPECT_FALSE(FrameFromId(window)->state & FRAME_STATE_HOVER);
    Up(0, 150, 290, 0);
    Move(150, 290);  // over the caption without a button: no hover either
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    EXPECT_EQ(Take(), (FramemouseTrace{L(window, 35, "0"), L(window, 41, "12:12"), L(window, 41, "0:12")}));
    Down(0, 150, 150, 1);
    Up(0, 150, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(window, 35, "1"), L(window, 34, "0:50:50:1:1"), L(window, 41, "0:1"),
                             L(window, 44, "0:50:50:1:0")}));
}

TEST_F(FrameMouse, RolesEndWithTheFrame) {
    const uint32_t a = Make(100, 100, 100, 100);
    Move(150, 150);
    Down(0, 150, 150, 1);
    Take();
    // Disabled with a button down: the button comes up at once, over 0, and
    // the hover leaves it.
    IFrameSetState(FrameFromId(a), FRAME_STATE_DISABLED, 0, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 44, "0:50:50:0:0"), L(a, 35, "0")}));
    Up(0, 150, 150, 0);
    Move(160, 150);  // a disabled frame does not hover
    EXPECT_EQ(Take(), FramemouseTrace{});
    IFrameSetState(FrameFromId(a), 0, FRAME_STATE_DISABLED, 0);
    Move(150, 150);
    Down(0, 150, 150, 1);
    FrameDestroy(a);  // released without messages: its classes are gone
    Up(0, 150, 150, 0);
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    // Hiding a frame asks for a new hover test at the next update.
    const uint32_t b = Make(100, 100, 100, 100);
    const uint32_t c = Make(100, 100, 100, 100);
    Move(150, 150);
    Take();
    IFrameSetState(FrameFromId(c), FRAME_STATE_HIDDEN, 0, 0);
    IFrameMouseUpdate();
    EXPECT_EQ(Take(), (FramemouseTrace{L(c, 35, "0"), L(b, 35, "1"), L(b, 42, "5:50:50:1:0")}));
}

TEST_F(FrameMouse, ModalFramesEndTheHitTest) {
    const uint32_t below = Make(0, 0, 1000, 1000);
    Move(500, 500);
    EXPECT_EQ(FrameGetMouseFocus(), below);
    const uint32_t modal = Make(300, 300, 100, 100, FRAME_STYLE_DIM_SCREEN);
    IFrameMouseUpdate();
    EXPECT_EQ(FrameGetMouseFocus(), 0u);  // not hit, and nothing below it is
    Down(0, 500, 500, 1);
    Up(0, 500, 500, 0);
    Move(350, 350);
    EXPECT_EQ(FrameGetMouseFocus(), modal);
    EXPECT_EQ(Take(), (FramemouseTrace{L(below, 35, "1"), L(below, 42, "5:500:500:1:0"), L(below, 35, "0"),
                             L(modal, 35, "1"), L(modal, 42, "5:50:50:1:0")}));
}

TEST_F(FrameMouse, EphemeralFrameClosesOnAnOutsideClick) {
    const uint32_t other = Make(600, 600, 100, 100);
    const uint32_t parent = Make(100, 100, 300, 300);
    uint32_t menu = Make(150, 150, 50, 50, FRAME_STYLE_EPHEMERAL, parent);
    const uint32_t item = Make(0, 0, 20, 20, 0, menu);
    Down(0, 300, 300, 1);  // on its parent: kept
    Up(0, 300, 300, 0);
    Down(0, 255, 255, 1);  // inside it
    Up(0, 255, 255, 0);
    EXPECT_TRUE(FrameIsValid(menu));
    Down(0, 650, 650, 1);  // elsewhere: closed, and the click goes on
    Up(0, 650, 650, 0);
    EXPECT_FALSE(FrameIsValid(menu));
    EXPECT_FALSE(FrameIsValid(item));
    EXPECT_EQ(Take().back(), L(other, 44, "0:50:50:1:0"));
    // Escape closes it and goes no further.
    menu = Make(150, 150, 50, 50, FRAME_STYLE_EPHEMERAL, parent);
    FrameSetFocus(other);
    Take();
    Key(EVENT_KEY_DOWN, 9);
    Key(EVENT_KEY_UP, 9);
    EXPECT_FALSE(FrameIsValid(menu));
    EXPECT_EQ(Take(), FramemouseTrace{});
    Key(EVENT_KEY_DOWN, 9);  // now an ordinary key
    EXPECT_EQ(Take(), (FramemouseTrace{L(other, 30, "9")}));
    Key(EVENT_KEY_UP, 9);
    // A new ephemeral frame outside the open one closes it.
    menu = Make(150, 150, 50, 50, FRAME_STYLE_EPHEMERAL, parent);
    const uint32_t second = Make(0, 0, 50, 50, FRAME_STYLE_EPHEMERAL, other);
    EXPECT_FALSE(FrameIsValid(menu));
    // One inside it does not; when it goes, the outer one is open again.
    const uint32_t sub = Make(0, 0, 10, 10, FRAME_STYLE_EPHEMERAL, second);
    FrameDestroy(sub);
    Down(0, 5, 5, 1);
    Up(0, 5, 5, 0);
    EXPECT_FALSE(FrameIsValid(second));
}

TEST_F(FrameMouse, DragAndDrop) {
    const uint32_t source = Make(100, 100, 100, 100);
    const uint32_t target = Make(400, 100, 100, 100);
    const uint32_t refuser = Make(700, 100, 100, 100);
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    FrameSetMouseFlags(refuser, FRAME_MOUSE_DROP, 0);
    s_onMouse[{target, FRAME_MSG_DRAG_QUERY}] = [](void* param) { *static_cast<FrameMsgDrag*>(param)->result = 3; };
    char data[4] = "abc";

    // Release mode: dropped on the button up over a target that accepts.
    Move(150, 150);
    Down(0, 150, 150, 1);
    Take();
    FrameDragBegin(source, 0, 0, 7, data, sizeof(data));
    std::strcpy(data, "xyz");  // the drag has its own copy
    Move(450, 150, 1);
    Up(0, 450, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(source, 37, "50:50:7:abc"), L(target, 39, "1"), L(target, 40, "50:50:7:abc"),
                             L(source, 37, "350:50:7:abc"), L(target, 40, "50:50:7:abc"),
                             L(target, 38, "50:50:7:abc"), L(source, 36, "350:50:7:abc:3"), L(target, 39, "0"),
                             L(source, 44, "0:350:50:0:0")}));

    // Press mode over a frame that declines: the source hears result 0 and
    // the down goes no further.
    Move(150, 150);
    Take();
    FrameDragBegin(source, 0, 1, 8, "p", 0);
    Move(750, 150);
    Down(0, 750, 150, 1);
    Up(0, 750, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(source, 37, "50:50:8:p"), L(refuser, 39, "1"), L(refuser, 40, "50:50:8:p"),
                             L(source, 37, "650:50:8:p"), L(refuser, 40, "50:50:8:p"),
                             L(source, 36, "650:50:8:p:0"), L(refuser, 39, "0")}));

    // A second drag ends the first with 0; Escape ends the second and
    // reaches no frame.
    FrameSetFocus(target);
    FrameDragBegin(source, 0, 0, 1, nullptr, 0);
    FrameDragBegin(source, 0, 0, 2, nullptr, 0);
    Take();
    Key(EVENT_KEY_DOWN, 9);
    Key(EVENT_KEY_UP, 9);
    EXPECT_EQ(Take(), (FramemouseTrace{L(source, 36, "650:50:2:-:0"), L(refuser, 39, "0")}));
    FrameDragCancel();  // nothing runs: nothing happens
    EXPECT_EQ(Take(), FramemouseTrace{});
}

TEST_F(FrameMouse, PositionsInTheReceiversCoordinates) {
    const uint32_t view = Make(100, 100, 200, 100, FRAME_STYLE_VIEWPORT);
    FrameSetMouseFlags(view, FRAME_MOUSE_WHEEL, 0);
    Move(200, 150);
    Move(100, 100);
    Post(EVENT_MOUSE_WHEEL, (uint32_t)-120, 250, 175, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(view, 35, "1"), L(view, 42, "5:0:0:1:0"), L(view, 42, "5:-1:-1:1:0"),
                             L(view, 45, "-120:0.5:0.5:1:0")}));
    // Relative motion goes to the holders of held buttons, in frame units.
    Down(0, 200, 150, 1);
    Down(1, 200, 150, 3);
    Take();
    Post(EVENT_MOUSE_RELATIVE, BUTTONS, 0.004f * 1000, -0.002f * 1000, 3);
    EXPECT_EQ(Take(), (FramemouseTrace{L(view, 43, "5:4:-2:1:3")}));
    Up(0, 200, 150, 2);
    Up(1, 200, 150, 0);
    // A captured cursor (at +infinity) hits nothing.
    const float inf = std::numeric_limits<float>::infinity();
    const EventMouse captured = {BUTTONS, 0, inf, inf, 0, 0};
    int element = 7;
    EXPECT_EQ(IFrameMouseHitTest(captured, 0, &element), nullptr);
    EXPECT_EQ(element, 0);
}

TEST_F(FrameMouse, ExtraButtonsAreKeys) {
    const uint32_t a = Make(100, 100, 100, 100);
    FrameSetFocus(a);
    Take();
    Down(3, 150, 150, 8);
    Down(4, 150, 150, 24);
    Up(3, 150, 150, 16);
    Up(4, 150, 150, 0);
    EXPECT_EQ(Take(), (FramemouseTrace{L(a, 30, "110"), L(a, 30, "111"), L(a, 32, "110"), L(a, 32, "111")}));
}

}  // namespace
