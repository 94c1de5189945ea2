// The divider line and the collapsible group header. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// The divider: a thin decorated rule across its frame (down it when
// vertical), one screen pixel thick plus margins. Transparent to the mouse.

enum : uint32_t {
    UI_CTL_BOX_STYLE_SECOND = 0x1000,     // the second plain art
    UI_CTL_BOX_STYLE_ORNAMENT = 0x2000,   // ornamented: twelve pixels thick, no insets
    UI_CTL_BOX_STYLE_VERTICAL = 0x4000,   // the rule runs from bottom to top
};

int UiCtlBoxProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The group header: an expand toggle ("CheckOpen", child 0) and the group's
// name ("TxtName", child 1, a text button) placed by the form
// "UiCtlGroupHeader". Create parameter: the coded name. Clicking the name
// clicks the toggle.

enum : uint32_t {
    UI_CTL_GROUP_HEADER_STYLE_FIXED = 0x1000,       // not collapsible: no toggle, the name disabled
    UI_CTL_GROUP_HEADER_STYLE_NAME_NO_MOUSE = 0x2000,
};

enum : uint32_t {
    UI_CTL_GROUP_HEADER_CHILD_OPEN = 0,
    UI_CTL_GROUP_HEADER_CHILD_NAME = 1,
};

enum : uint32_t {
    UI_CTL_GROUP_HEADER_MSG_IS_OPEN = 70,    // out: uint32_t
    UI_CTL_GROUP_HEADER_MSG_GET_NAME = 71,   // out: TArray<wchar_t>*, grown to the decoded name
    UI_CTL_GROUP_HEADER_MSG_SET_OPEN = 72,   // param: the uint32_t state as a value
    UI_CTL_GROUP_HEADER_MSG_SET_NAME = 73,   // param: the coded name
};

enum : uint32_t {
    UI_CTL_GROUP_HEADER_NOTIFY_OPEN = FRAME_NOTIFY_EX,       // param: 1 opened, 0 closed, as a value
    UI_CTL_GROUP_HEADER_NOTIFY_NAME = FRAME_NOTIFY_EX + 1,   // the name's notification param
};

int UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* param, void* out);
