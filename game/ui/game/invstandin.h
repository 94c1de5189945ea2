// Stand-ins until the HUD's posse roster button and the build templates'
// storage menu come (each logs "Stand-in: ..." once it is made).
#pragma once

#include "engine/frame/frame.h"

// The posse roster button: message 70 answers the controlled character
// (out: uint32_t agent id); it never changes its choice.
int GmPosseRosterButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
// The equipment-build storage menu button: takes messages 70 and 71 and
// does nothing.
int TemplatesStorageMenuProc(const FrameMsgHdr* hdr, void* param, void* out);
