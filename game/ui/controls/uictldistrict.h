// The district selector: a drop list of the districts (copies of an outpost
// or town, by territory, language and number) the player may travel to,
// with a small selection dialog and a confirmation box. With style 0x2000
// the control asks for the travel itself (UI broadcast 0x1000017A), else it
// notifies its parent. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct UiDistrict {
    uint32_t mission;   // MISSIONS (877): none
    int32_t territory;  // 0-6, -2 international; 7 none
    uint32_t language;  // 0-17; 18 none
    uint32_t number;    // 0 any district
};

enum : uint32_t {
    UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000,  // request the travel instead of notifying
    UI_CTL_DISTRICT_MSG_SET = 70,           // param: const UiDistrict*, the current district
    UI_CTL_DISTRICT_NOTIFY_CHOSEN = 6,      // param: const UiDistrict*
    UI_MSG_DISTRICT_TRAVEL = 0x1000017A,    // param: const UiDistrict*
};

int UiCtlDistrictProc(const FrameMsgHdr* hdr, void* param, void* out);
// The selection dialog (child 1 of the control).
int UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
