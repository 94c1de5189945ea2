// The posse roster: a row of eight doll buttons, the player's own character,
// then the player's own heroes in the party, then empty placeholders. One of
// them is selected, and every roster on screen shows the same selection.
// Windows that edit one party member at a time embed it and ask it which
// agent is selected. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_POSSE_ROSTER_DOLLS = 8,
    // Child codes: placeholders 0..7; the doll of agent a is
    // GM_POSSE_ROSTER_CHILD_DOLL_FIRST + a, for agents 1..0xFFFFFF.
    GM_POSSE_ROSTER_CHILD_DOLL_FIRST = 0x1000000,
    GM_POSSE_ROSTER_CHILD_DOLL_TERM = 0x2000000,
};

enum : uint32_t {
    GM_POSSE_ROSTER_MSG_GET_SELECTED = FRAME_MSG_EX,  // out: uint32_t agent id
    GM_POSSE_ROSTER_MSG_SELECT = FRAME_MSG_EX + 1,    // param: agent id
};

// To the parent whenever the selection moves away from a selected agent;
// param: the newly selected agent id.
constexpr uint32_t GM_POSSE_ROSTER_NOTIFY_SELECTED = FRAME_NOTIFY_EX;
// The UI message a roster broadcasts when the shared selection changes.
constexpr uint32_t GM_POSSE_ROSTER_UI_SELECTION = 0x100001B0;

// Doll colours (ARGB).
constexpr uint32_t GM_POSSE_ROSTER_COLOR_NORMAL = 0xFF100060;
constexpr uint32_t GM_POSSE_ROSTER_COLOR_SELECTED = 0xFFF0D050;
constexpr uint32_t GM_POSSE_ROSTER_COLOR_PLACEHOLDER = 0xFF000000;

// The doll width for an offered width and a number of dolls: at most 45,
// the dolls filling the width; each doll is 1.5 times as high.
float GmPosseRosterDollWidth(float offeredWidth, uint32_t dolls);

int GmPosseRosterButtonProc(const FrameMsgHdr* hdr, void* param, void* out);

// Tests: the procedure the dolls are made with (null: GmAgentDollProc).
void GmPosseRosterSetDollProcForTest(FrameProc proc);
