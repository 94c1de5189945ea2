// Shared by the controls' tests: a screen of 1024 x 1024 units on the frame
// system with the recording graphics fake and the text fake, scripted key
// and mouse input through the real routing, and a parent that logs the
// notifications of its children.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/frame/frame_test.h"
#include "engine/text/text.h"
#include "testsupport/fakegr.h"
#include "testsupport/faketext.h"

namespace ctltest {

// "<child code>:<notifyId>" of every control notification the log parent heard.
inline std::vector<std::string> s_heard;

inline int LogParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            s_heard.push_back(std::to_string(notify->childCode) + ":" + std::to_string(notify->notifyId));
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

inline std::wstring Coded(const std::wstring& literal) {
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

// The extent of a model's quad: {x0, y0, x1, y1} and {u0, v0, u1, v1}.
struct Quad {
    FrameRect xy;
    FrameRect uv;
};
inline Quad QuadOf(HGrModel model) {
    const std::vector<float>& v = vhtest::FakeGrModelGeoset(model).vertices;
    Quad q = {{1e9f, 1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, -1e9f, -1e9f}};
    for (size_t i = 0; i + 5 <= v.size(); i += 5) {
        q.xy = {std::min(q.xy.x0, v[i]), std::min(q.xy.y0, v[i + 1]), std::max(q.xy.x1, v[i]),
                std::max(q.xy.y1, v[i + 1])};
        q.uv = {std::min(q.uv.x0, v[i + 3]), std::min(q.uv.y0, v[i + 4]), std::max(q.uv.x1, v[i + 3]),
                std::max(q.uv.y1, v[i + 4])};
    }
    return q;
}

// Four cells of 32 x 24 on an art sheet (the fake loads it at once).
inline HFrameImageList TestImageList() {
    return FrameImageListLoad(0, 2, 0, {32, 24}, {256, 256}, L"Art\\Icons.tga", 4);
}

class CtlTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_heard.clear();
        vhtest::FakeGrReset();
        IFrameSetScreenMetrics({1024, 1024}, 1.0f);
        FrameSetMouseFlags(1, 0, 0xFF);
        FrameDefineTextStyle(0, 0, 0, {0xff102030}, nullptr);
        parent = FrameCreate(0, 0, 0, LogParentProc, nullptr, nullptr);
        FrameSetMouseFlags(parent, 0, 0xFF);
        FrameSetRect(parent, {0, 0}, {1024, 1024});
    }

    uint32_t Make(uint32_t under, uint32_t styles, uint32_t code, FrameProc proc, const void* create = nullptr) {
        return FrameCreate(under, styles, code, proc, const_cast<void*>(create), nullptr);
    }

    // Lays out and paints every pending frame.
    void Paint() {
        FrameLayoutPass();
        IFrameContentUpdate(0);
    }
    static TArray<HGrModel>& Layer(uint32_t frameId, uint32_t layer) {
        return FrameFromId(frameId)->content.layers[layer];
    }
    // The models' texts as the font fake recorded them, in order.
    static std::vector<std::string> TextsDrawn() {
        std::vector<std::string> texts;
        for (const std::string& call : vhtest::FakeGrCalls()) {
            if (call.rfind("GrFontBuildModel(", 0) == 0) {
                const size_t a = call.find('"'), b = call.find('"', a + 1);
                texts.push_back(call.substr(a + 1, b - a - 1));
            }
        }
        return texts;
    }
    static std::vector<std::string> CallsStarting(const std::string& prefix) {
        std::vector<std::string> calls;
        for (const std::string& call : vhtest::FakeGrCalls()) {
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        }
        return calls;
    }

    void KeyEvent(uint32_t id, uint32_t code, uint32_t modifiers) {
        const EventKey key = {code, 0, modifiers};
        EventHdr hdr = {0, id, sizeof(key), &consumed, nullptr};
        IFrameKeyOnEvent(&hdr, &key);
    }
    // A key pressed and released with the modifiers held.
    void Key(uint32_t code, uint32_t modifiers = 0) {
        KeyEvent(EVENT_KEY_DOWN, code, modifiers);
        KeyEvent(EVENT_KEY_UP, code, modifiers);
    }

    // Mouse events at a point in frame units.
    void MouseEvent(uint32_t id, uint32_t button, FramePoint at, uint32_t buttonState) {
        const EventMouse mouse = {button, 0, at.x / 1024, at.y / 1024, buttonState, 0};
        EventHdr hdr = {0, id, sizeof(mouse), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &mouse);
    }
    void MoveTo(FramePoint at, uint32_t held = 0) { MouseEvent(EVENT_MOUSE_MOVE, BUTTONS, at, held); }
    void Press(FramePoint at) {
        MoveTo(at);
        MouseEvent(EVENT_MOUSE_DOWN, 0, at, 1);
    }
    void Release(FramePoint at) { MouseEvent(EVENT_MOUSE_UP, 0, at, 0); }
    void Click(FramePoint at) {
        Press(at);
        Release(at);
    }
    static FramePoint Centre(uint32_t frameId) {
        const FrameRect r = FrameFromId(frameId)->geometry.frameRect;
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }

    uint32_t parent = 0;
};

}  // namespace ctltest
