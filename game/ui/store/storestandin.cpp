// The store's pages before they exist: empty frames ("Stand-in: ..."
// logged once a page is made). The store frame's small children
// (storechildren.cpp), its cart panel (storecartpanel.cpp), its start page
// and category switch (storestart.cpp), its checkout page
// (storecheckout.cpp), its account and confirmation pages
// (storeaccount.cpp), its category page (storecategory.cpp), its
// promotion page (storepromo.cpp) and its pay-by-phone page
// (storephone.cpp) are its own.
#include "base/rtl/log.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storecartpanel.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storephone.h"
#include "game/ui/store/storepromo.h"
#include "game/ui/store/storestart.h"

namespace {

int StorePageStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: store page %u", hdr->frameId);
    return FrameDefProc(hdr, param, out);
}

}  // namespace

FrameProc IStorePageProc(uint32_t code) {
    switch (code) {
    case STORE_CHILD_BTN_CANCEL:
        return StoreBtnCancelProc;
    case STORE_CHILD_BTN_NEXT:
    case STORE_CHILD_NEW_NEXT:
    case STORE_CHILD_LOGIN_NEXT:
        return StoreBtnNextProc;
    case STORE_CHILD_BTN_PREV:
    case STORE_CHILD_BTN_SHOP_PREV:
        return StoreBtnPrevProc;
    case STORE_CHILD_CHECKOUT_NEXT:
        return StoreBtnCheckoutNextProc;
    case STORE_CHILD_LOGO:
        return StoreLogoProc;
    case STORE_CHILD_TOP_BAR:
        return StoreTopBarProc;
    case STORE_CHILD_WARNING:
        return StoreWarningProc;
    case STORE_CHILD_NAV_BAR:
        return StoreNavBarProc;
    case STORE_CHILD_CATEGORIES:
        return StoreCategoriesProc;
    case STORE_CHILD_START_PAGE:
        return StoreStartPageProc;
    case STORE_CHILD_STORE:
        return StoreCategoryPageProc;
    case STORE_CHILD_CHECKOUT:
        return StoreCheckoutPageProc;
    case STORE_CHILD_CONFIRM:
        return StoreConfirmPageProc;
    case STORE_CHILD_LINK_EXISTING:
        return StoreLinkPageProc;
    case STORE_CHILD_CREATE_NEW:
        return StoreCreateNewPageProc;
    case STORE_CHILD_CREATE_LOGIN:
        return StoreCreateLoginPageProc;
    case STORE_CHILD_PROMO:
        return StorePromoProc;
    case STORE_CHILD_PHONE_PAYMENT:
        return StorePhonePageProc;
    default:
        return StorePageStandInProc;
    }
}
