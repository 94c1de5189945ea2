// Tabbed page control: one of several page frames shown at a time under a
// row of tab buttons along the control's top edge, one tab per page. A tab
// click or CTL_PAGE_MSG_SELECT switches pages. A skin above the control
// answers CTL_PAGE_MSG_METRICS with its own page and tab procedures and
// sizes. Base CtlDefProc; no create parameter.
//
// Children: a page has its page code (>= 0) as its child code, its tab the
// complement ~pageCode (always negative).
#pragma once

#include <cstdint>

#include "engine/controls/ctl.h"

enum : uint32_t {
    // While there is only one tab it is hidden and the page takes the whole height.
    CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000,
    // The control measures as high (or wide) as the selected page, else as
    // the highest (widest) page.
    CTL_PAGE_STYLE_FIT_SELECTED_HEIGHT = 0x8000,
    CTL_PAGE_STYLE_FIT_SELECTED_WIDTH = 0x10000,
    // Tabs wrap into further rows instead of shrinking.
    CTL_PAGE_STYLE_MULTI_ROW = 0x20000,
};

// Parameter of CTL_PAGE_MSG_ADD_PAGE.
struct CtlPageAddPageRecord {
    void* btnParam;    // the tab button's create parameter (its coded text, or null)
    uint32_t styles;   // the page frame's styles
    int32_t code;      // the page code, >= 0
    FrameProc proc;    // the page frame's procedure
    void* param;       // the page frame's create parameter
};

// Out record of CTL_PAGE_MSG_METRICS; the parameter is the tab-row-hidden
// flag as a value.
struct CtlPageMetrics {
    FrameProc pageProc;  // pushed on every page; may be null
    FrameProc tabProc;   // pushed on every tab button; may be null
    float leftInset;     // of the tab row
    float gap;           // between tabs
    float gapBelowTabs;  // between the tab row and the pages
    float tabHeight;
    float minTabWidth;
};

enum : uint32_t {
    CTL_PAGE_MSG_ADD_PAGE = 70,        // param: const CtlPageAddPageRecord*; out: uint32_t page frame
    CTL_PAGE_MSG_DISABLE_TAB = 71,     // param: the page code as a value
    CTL_PAGE_MSG_ENABLE_TAB = 72,      // param: the page code as a value
    CTL_PAGE_MSG_GET_SELECTED = 73,    // out: int32_t, -1 while none
    CTL_PAGE_MSG_GET_PAGE_FRAME = 74,  // param: the page code; out: uint32_t, 0 when none
    CTL_PAGE_MSG_GET_PAGE_CODE = 75,   // param: a tab code; out: int32_t
    CTL_PAGE_MSG_IS_PAGE_ENABLED = 76, // param: the page code; out: uint32_t
    CTL_PAGE_MSG_SELECT = 77,          // param: the page code; no notification
    CTL_PAGE_MSG_METRICS = 78,         // out: CtlPageMetrics; answered by skins
};

// Parameter of CTL_PAGE_NOTIFY_PAGE.
struct CtlPageNotify {
    int32_t pageCode;
    uint32_t notifyId;
    void* param;
};

enum : uint32_t {
    CTL_PAGE_NOTIFY_SELECTED = FRAME_NOTIFY_EX,  // param: the page code as a value
    CTL_PAGE_NOTIFY_PAGE = FRAME_NOTIFY_EX + 1,  // param: CtlPageNotify*, a page's own notification
};

int CtlPageProc(const FrameMsgHdr* hdr, void* param, void* out);
// Adds a page and its tab; returns the page frame.
uint32_t CtlPageAddPage(uint32_t frameId, void* btnParam, uint32_t styles, int32_t code, FrameProc proc,
                        void* param);
uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t code);
int32_t CtlPageGetPageCode(uint32_t frameId, int32_t btnCode);
bool CtlPageIsPageEnabled(uint32_t frameId, int32_t code);
