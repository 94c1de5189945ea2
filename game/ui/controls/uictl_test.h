// Shared by the toolkit's control tests: the engine controls' test screen
// (frame system on the graphics and text fakes) with every art call of the
// skins recorded as a line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"

namespace uictltest {

// The flag preferences of the test program (uictlpref_test.cpp): all clear
// after a reset; PrefSetFlag stores and broadcasts PREF_MSG_FLAG as the
// store does.
void PrefFakeReset();

// "<kind> <art> <w>x<h> ..." per art call since the case began:
//   "art 134700 32x32 tex 0,0 32x32 op 14 0x100000 L4 @x0,y0,x1,y1"
//   "thirds 134717 32x16 L0 @..."   "image 134723 #3 L4 @..."
inline std::vector<std::string> s_art;
// The same calls as made.
inline std::vector<UiCtlArtCall> s_artCalls;

inline std::string Rect(const FrameRect& r) {
    char text[96];
    std::snprintf(text, sizeof(text), "@%g,%g,%g,%g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

inline void RecordArt(const UiCtlArtCall& call) {
    s_artCalls.push_back(call);
    char text[200];
    switch (call.kind) {
    case UI_CTL_ART_QUAD:
        std::snprintf(text, sizeof(text), "art %u %ux%u tex %g,%g %gx%g op %u 0x%x L%u ", call.artId,
                      call.artDims.width, call.artDims.height, call.texPos.x, call.texPos.y, call.texSize.x,
                      call.texSize.y, call.textureOp, call.stageFlags, call.layer);
        break;
    case UI_CTL_ART_NINE_SLICE:
        std::snprintf(text, sizeof(text), "slice %u %ux%u L%u ", call.artId, call.artDims.width,
                      call.artDims.height, call.layer);
        break;
    case UI_CTL_ART_THIRDS:
        std::snprintf(text, sizeof(text), "thirds %u %ux%u L%u ", call.artId, call.artDims.width,
                      call.artDims.height, call.layer);
        break;
    case UI_CTL_ART_IMAGE:
        std::snprintf(text, sizeof(text), "image %u #%u L%u ", call.artId, call.image, call.layer);
        break;
    }
    s_art.push_back(text + Rect(call.rect));
}

inline const UiCtlTestHooks ART_HOOKS = {RecordArt};

// The recorded lines of one frame (0: all) without their rectangles; the
// frame's calls alone stay in s_artCalls.
inline std::vector<std::string> ArtKinds(uint32_t frameId = 0) {
    std::vector<std::string> lines;
    std::vector<UiCtlArtCall> calls;
    for (size_t i = 0; i < s_art.size(); ++i) {
        if (frameId && s_artCalls[i].frameId != frameId)
            continue;
        lines.push_back(s_art[i].substr(0, s_art[i].find(" @")));
        calls.push_back(s_artCalls[i]);
    }
    s_artCalls = calls;
    return lines;
}

class UiCtlTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        uictltest::PrefFakeReset();
        s_art.clear();
        s_artCalls.clear();
        UiCtlSetTestHooks(&ART_HOOKS);
    }
    void TearDown() override {
        UiCtlSetTestHooks(nullptr);
        CtlTest::TearDown();
    }
    // Paints what is pending and returns the art drawn.
    std::vector<std::string> PaintPending(uint32_t frameId = 0) {
        s_art.clear();
        s_artCalls.clear();
        Paint();
        return ArtKinds(frameId);
    }
    // Repaints every layer of the frame now and returns the art it drew.
    std::vector<std::string> Repaint(uint32_t frameId) {
        FrameInvalidate(frameId);
        s_art.clear();
        s_artCalls.clear();
        Paint();
        return ArtKinds(frameId);
    }
};

}  // namespace uictltest
