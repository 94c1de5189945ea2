// The input method's candidate and reading windows, drawn by the client in
// place of the system's. The edit box makes them its children while an
// input method composes and gives them the records the IME layer built
// (CTL_IME_MSG_SET_RECORD with a FrameMsgImeCandidate or FrameMsgImeReading).
//
// The candidate window shows one page of at most ten numbered candidates,
// with paging buttons (horizontal) or a scroll bar (vertical) and a page
// counter; a click on an entry asks the device window's input method to
// take that candidate. The reading window shows at most twenty reading
// strings with one marked.
#pragma once

#include <cstdint>

#include "engine/controls/ctl.h"

enum : uint32_t {
    CTL_IME_MSG_SET_RECORD = 70,  // param: FrameMsgImeCandidate* or FrameMsgImeReading*
    // Candidate window: out CtlImeCandMetrics, answered by skins.
    CTL_IME_CAND_MSG_METRICS = 71,
    // Reading window: param FrameTextRecord*, one string to draw.
    CTL_IME_READING_MSG_DRAW_TEXT = 71,
};

enum : uint32_t {
    CTL_IME_CAND_CHILD_NEXT = 0,
    CTL_IME_CAND_CHILD_PREV = 1,
    CTL_IME_CAND_CHILD_FIRST = 2,  // entries 2 .. 11
    CTL_IME_CAND_CHILD_TERM = 12,
    CTL_IME_CAND_CHILD_SCROLL = 13,
    CTL_IME_CAND_CHILD_COUNTER = 14,
};

constexpr uint32_t CTL_IME_READING_MAX = 20;

// The procedures of the candidate window's children and its sizes; a
// null procedure or a zero record takes the defaults.
struct CtlImeCandMetrics {
    FrameProc nextProc, prevProc, entryProc, scrollProc, counterProc;
    float gapAfterPrev, gapAfterScroll, gapAfterCounter;
    float horizontalNumberWidth, verticalMinWidth, verticalNumberWidth;
};

int CtlImeCandProc(const FrameMsgHdr* hdr, void* param, void* out);
int CtlImeReadingProc(const FrameMsgHdr* hdr, void* param, void* out);
