// The game UI toolkit's controls: the game's dialog frame, standard button
// and tooltip frame, and the skins that give the engine controls
// (engine/controls) the game's look. A skin names an engine control as its
// base (FRAME_MSG_CLASS_INFO), paints the parts the control asks its own
// frame for (FRAME_MSG_LAYER_RECT) with the game's art, answers the
// control's metric queries and passes everything else on. Shared image
// lists and materials are made on the first use of a procedure (class
// message 5) and released when procedures are unregistered (6). Game thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// The game dialog frame, pushed on a window (FrameSubclass) or named as its
// base; the class flags are the dialog flags below. No base of its own.

enum : uint32_t {
    UI_CTL_DLG_CLOSABLE = 0x1,       // close button at the top right; close key 9
    UI_CTL_DLG_NO_CLOSE_KEY = 0x2,
    UI_CTL_DLG_NO_PLACEMENT = 0x4,   // no placement notice after a move or resize
    UI_CTL_DLG_SIZE_WIDTH = 0x8,     // grip at the bottom-right corner; implies the title bar
    UI_CTL_DLG_SIZE_HEIGHT = 0x10,   // the same for the height
    UI_CTL_DLG_NO_MARGIN = 0x20,     // smaller insets
    UI_CTL_DLG_TITLE_BAR = 0x40,     // a 32-unit strip with the title, dragging the window
    UI_CTL_DLG_TINTED = 0x80,        // the body art of a window without title bar is tinted
};

enum : uint32_t {
    // param: const uint32_t* ARGB background colour (alpha 0: none); the
    // dialog and the tooltip frame repaint when it changes.
    UI_CTL_MSG_SET_BACKGROUND = 0x7fffffff,
    // Broadcast after the user moved or resized a dialog without
    // UI_CTL_DLG_NO_PLACEMENT; param: const uint32_t* the frame id.
    UI_CTL_MSG_PLACEMENT = 0x10000083,
};

// The close key of dialogs.
constexpr uint32_t UI_CTL_DLG_CLOSE_KEY = 9;
// The flag preference that keeps the close key from closing dialogs.
constexpr uint32_t UI_CTL_PREF_FLAG_NO_CLOSE_KEY = 69;

int UiCtlDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
// Registers key 9 for the frame when it is closable, the key is allowed and
// flag preference 69 is off; otherwise unregisters it.
void UiCtlDlgRegisterCloseKey(uint32_t frameId, bool closable, bool keyAllowed);

// The game's message dialog: the engine message dialog (DlgMsgProc) whose
// buttons carry UiCtlBtnProc and whose text view UiCtlViewProc.
int UiCtlDlgMsgProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The standard button over CtlBtnProc. Class flags (FrameSetClassFlags):

enum : uint32_t {
    UI_CTL_BTN_SECOND_ART = 0x1,
    UI_CTL_BTN_MIN_WIDTH_100 = 0x2,  // wins over 0x4
    UI_CTL_BTN_MIN_WIDTH_120 = 0x4,
};

int UiCtlBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// A standard button (child 0, second art set) inside a tooltip frame; the
// frame answers the button's messages.
int UiCtlFramedBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// Buttons without a box: pushed, hover and check-mark art only.
int UiCtlFlatBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// A check box drawn as an expand arrow (plain, hovered, checked, both).
int UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The tooltip frame: frame art, an optional background colour
// (UI_CTL_MSG_SET_BACKGROUND) and, with class flag 0x1, a close button.

enum : uint32_t {
    UI_CTL_TIP_CLOSABLE = 0x1,
};

int UiCtlTipProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Skins of the engine controls.

int UiCtlViewProc(const FrameMsgHdr* hdr, void* param, void* out);      // CtlViewProc
int UiCtlScrollProc(const FrameMsgHdr* hdr, void* param, void* out);    // CtlScrollProc
int UiCtlSliderProc(const FrameMsgHdr* hdr, void* param, void* out);    // CtlSliderProc
int UiCtlTextProc(const FrameMsgHdr* hdr, void* param, void* out);      // CtlTextProc
int UiCtlTipTextProc(const FrameMsgHdr* hdr, void* param, void* out);   // CtlTextProc, tooltip look
int UiCtlBulletProc(const FrameMsgHdr* hdr, void* param, void* out);    // CtlImageListProc
int UiCtlPageProc(const FrameMsgHdr* hdr, void* param, void* out);      // CtlPageProc
int UiCtlTabBtnProc(const FrameMsgHdr* hdr, void* param, void* out);    // pushed on tab buttons
int UiCtlTabPageProc(const FrameMsgHdr* hdr, void* param, void* out);   // pushed on pages
int UiCtlTextSelectableProc(const FrameMsgHdr* hdr, void* param, void* out);  // CtlTextSelectableProc
int UiCtlListProc(const FrameMsgHdr* hdr, void* param, void* out);      // CtlListProc
int UiCtlDropListProc(const FrameMsgHdr* hdr, void* param, void* out);  // CtlDropListProc
int UiCtlDropListPopupProc(const FrameMsgHdr* hdr, void* param, void* out);  // UiCtlListProc
int UiCtlEditProc(const FrameMsgHdr* hdr, void* param, void* out);      // CtlEditProc
int UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* param, void* out);   // pushed on edit boxes
int UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* param, void* out);  // CtlEditAutoCompleteProc
int UiCtlAutoCompleteListProc(const FrameMsgHdr* hdr, void* param, void* out);  // UiCtlViewProc
int UiCtlImeCandProc(const FrameMsgHdr* hdr, void* param, void* out);   // CtlImeCandProc
int UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* param, void* out);  // CtlImeReadingProc
int UiCtlImeNextBtnProc(const FrameMsgHdr* hdr, void* param, void* out);  // UiCtlFlatBtnProc
int UiCtlImePrevBtnProc(const FrameMsgHdr* hdr, void* param, void* out);  // UiCtlFlatBtnProc
int UiCtlImeCandRowProc(const FrameMsgHdr* hdr, void* param, void* out);  // CtlTextSelectableProc
int UiCtlImeCandPageProc(const FrameMsgHdr* hdr, void* param, void* out);  // CtlTextProc
