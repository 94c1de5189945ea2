// The announcement dialog: one markup text in a scroll view. The create
// parameter is the coded text.
#pragma once

#include "engine/frame/frame.h"

enum : uint32_t {
    ANNOUNCEMENT_CHILD_VIEW = 0,
};

int AnnouncementProc(const FrameMsgHdr* hdr, void* param, void* out);
