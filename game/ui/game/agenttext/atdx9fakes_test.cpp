// What the agent texts ask of their neighbours in the Direct3D 9 test
// programs, where the screen is the game view and nothing else of the game
// runs: the view's size, a camera at the origin, no flags, no filter, no
// players, an empty icon list and a player-name control that draws nothing.
// Each program places its own agents.
#include <cwchar>

#include "base/rtl/math.h"
#include "game/agentview/av.h"
#include "game/char/charplayer.h"
#include "game/comm/comm.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uiicon.h"
#include "testsupport/ctlscreen.h"

float AvGetHeight(uint32_t) {
    return 0;
}

void GmViewGetSize(FrameSize* size) {
    *size = {(float)vhtest::CtlScreen::W, (float)vhtest::CtlScreen::H};
}

void GmCamGetView(MathVec3* position, MathVec3* target, float* fov) {
    *position = {0, 0, 0};
    *target = {0, 1, 0};
    *fov = 1;
}

uint32_t PrefGetFlag(uint32_t) {
    return 0;
}

uint32_t PrefGetChatFilterLevel() {
    return 0;
}

void ChatFilterText(wchar_t*, uint32_t) {}

float GmTextGetDisplaySeconds(const wchar_t* text) {
    return 1.0f + 0.075f * (float)wcslen(text);
}

uint32_t CharCliPlayerGetAgentId(uint32_t) {
    return 0;
}

HFrameImageList UiIconCreate(uint32_t, uint32_t) {
    return FrameImageListCreate(0, 7, 0, {56, 56});
}

void UiIconPaintSkill(HFrameImageList, uint32_t, uint32_t, uint32_t) {}

int GmAgentNameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}
