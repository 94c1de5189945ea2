// UI controls: the generic controls that dialogs are built from, each a
// frame procedure stacked on a frame or made as a child. Control messages
// have codes from FRAME_MSG_EX on, control notifications from
// FRAME_NOTIFY_EX on. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Control messages.
enum : uint32_t {
    CTL_MSG_BTN_SET_CHECKED = 71,   // param: 0 or 1
    CTL_MSG_BTN_IS_CHECKED = 72,    // out: int
    CTL_MSG_BTN_IS_PUSHED = 74,     // out: int
    CTL_MSG_IMG_SET_IMAGE = 72,     // param: CtlImageRecord
    CTL_MSG_BTN_SET_CODED_TEXT = 76,  // param: coded text
    CTL_MSG_TEXT_SET_CODED_TEXT = 82, // param: coded text
};

// Notifications of the controls to their parents.
enum : uint32_t {
    CTL_NOTIFY_BTN_CLICK = FRAME_NOTIFY_EX,          // a click on a button
    CTL_NOTIFY_BTN_CHECKED = FRAME_NOTIFY_EX + 1,    // a check box became checked
    CTL_NOTIFY_BTN_UNCHECKED = FRAME_NOTIFY_EX + 2,  // a check box became unchecked
    CTL_NOTIFY_VIEW_LINK = FRAME_NOTIFY_EX + 1,      // a link in a view's text
};

// Button styles: a check box toggles its checked state on a click.
enum : uint32_t {
    CTL_BTN_STYLE_CHECK = 0x8000,
};

// Create record of a scroll view: the procedure of its page.
struct CtlViewCreate {
    uint32_t reserved0;
    FrameProc pageProc;
    uint32_t reserved1;
};

// The image an image control shows: a cell of a texture page.
struct CtlImageRecord {
    HGrMaterial material;  // the control keeps its own reference
    FrameSize cellSize;
    FramePoint texSize;  // texture coordinates of the cell: size and top-left corner
    FramePoint texPos;
};

// Default procedure of dialogs (the base class of a dialog's own).
int CtlDefDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
// Scroll view: a page child made from its create record; the messages 31
// and FRAME_MSG_EX and up it does not handle go on to the page.
int CtlViewProc(const FrameMsgHdr* hdr, void* param, void* out);
// Markup text, the page of a view.
int CtlTextMlProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlTextMlSetCodedText(uint32_t frameId, const wchar_t* codedText);
// The art of the icons inline in markup text: an archive file (file id
// path) of cells of cellSize; null releases it.
void CtlTextMlSetIconArt(const wchar_t* artPath, FrameDims cellSize);
// Push button and check box: a click notifies the parent with
// CTL_NOTIFY_BTN_CLICK; a check box first toggles and notifies
// CTL_NOTIFY_BTN_CHECKED or _UNCHECKED.
int CtlBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlBtnSetCodedText(uint32_t frameId, const wchar_t* codedText);
void CtlBtnSetChecked(uint32_t frameId, bool checked);
bool CtlBtnIsChecked(uint32_t frameId);
// Whether the left button holds the button down.
bool CtlBtnIsPushed(uint32_t frameId);
// Image control: shows the image of CTL_MSG_IMG_SET_IMAGE.
int CtlImgProc(const FrameMsgHdr* hdr, void* param, void* out);
