// The store's small frames: the buttons, logo, top bar and warning of the
// store frame, the frames pushed onto its pages (page frame, hover frame),
// and the controls its pages share (skinned button, price text, totals box,
// notice line, badge and the picture that flies into the cart). UI thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The store frame's buttons: the game's standard button (UiCtlBtnProc) with
// the store's styles and text.
int StoreBtnCancelProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreBtnPrevProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreBtnNextProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreBtnCheckoutNextProc(const FrameMsgHdr* hdr, void* param, void* out);
// The warning line under the checkout-side pages.
int StoreWarningProc(const FrameMsgHdr* hdr, void* param, void* out);
// The logo with its title; a click notifies the parent with 6.
int StoreLogoProc(const FrameMsgHdr* hdr, void* param, void* out);
// The bar along the top of the start, promotion and category pages.
int StoreTopBarProc(const FrameMsgHdr* hdr, void* param, void* out);

// Pushed with FrameSubclass: the page's frame art around it (insets 5 on
// every side), and the highlight around a frame while the mouse is over it.
int StorePageFrameProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreHoverFrameProc(const FrameMsgHdr* hdr, void* param, void* out);

// The store's click sound.
void StorePlayClickSound();

// The skinned button. Create parameter: the coded text. Styles choose the
// art (storectl.h). Notifies its parent with 6 when pressed.
enum : uint32_t {
    STORE_BUTTON_MSG_CLICK = 70,        // a programmatic press
    STORE_BUTTON_MSG_SET_GLOW = 71,     // param: 1 glow, 0 none
    STORE_BUTTON_MSG_SET_PRESSED = 72,  // param: 1 pressed, 0 not
    STORE_BUTTON_MSG_GET_STATE = 90,    // out: uint32_t, 1 pressed | 2 glowing
};
constexpr uint32_t STORE_BUTTON_NOTIFY_PRESSED = 6;
int StoreButtonProc(const FrameMsgHdr* hdr, void* param, void* out);

// A price as text. Create parameter: a StorePriceRecord (storeprice.h), or
// null; STORE_PRICE_MSG_SET with one sets it.
enum : uint32_t { STORE_PRICE_MSG_SET = 78 };
int StorePriceTextProc(const FrameMsgHdr* hdr, void* param, void* out);

// The order totals box: STORE_TOTALS_MSG_SET with a purchase record
// (StorePurchaseMsg) shows its rows.
enum : uint32_t { STORE_TOTALS_MSG_SET = 70 };
int StoreTotalsBoxProc(const FrameMsgHdr* hdr, void* param, void* out);

// A line of text with a requirement icon. Create parameter: the text id;
// STORE_NOTICE_MSG_SET with 1 shows the missing mark, 0 the met one.
enum : uint32_t { STORE_NOTICE_MSG_SET = 70 };
int StoreNoticeLineProc(const FrameMsgHdr* hdr, void* param, void* out);

// The corner badge of a tile. Create parameter: 0 or 1 (which text).
int StoreBadgeProc(const FrameMsgHdr* hdr, void* param, void* out);

// The picture that flies into the cart. Create parameter: a
// StoreFlightParam (storectl.h). It fades out and destroys itself at the
// end of its flight.
int StoreProductFlightProc(const FrameMsgHdr* hdr, void* param, void* out);
