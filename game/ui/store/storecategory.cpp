// The category page: the category grid and two details views taking turns.
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/store/storemsg.h"

// Turns shown categories and selected products into a sliding grid and a pair of details views
// that swap places. Broadcasts reach OnCode, which picks targets through ShowCategory and Select;
// the pre-render step then eases the current values towards those targets and places the children
// from them. So the message side never moves a frame itself, it only sets targets and starts
// fades. An add notice from a details view takes a separate path and starts a flight frame over
// the page.
const uint8_t s_storeOffers0[25] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32,
                                    33, 34, 35, 36, 0,  1, 2, 3, 4,  5,  67, 63};
// The order matters in both tables: ShowCategory selects the first entry that is offered. Entries
// must stay one byte wide, because the table's sizeof is used as its entry count.
const uint8_t s_storeOffers1[41] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                    74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                    60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

namespace {

constexpr uint32_t STORE_CATEGORY_MSG_BACK = 70;  // from the store frame: shopping goes on
constexpr float STORE_CATEGORY_GRID_WIDTH = 290.0f;

class StoreCategoryPage final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        void* create = data ? *static_cast<void* const*>(data) : nullptr;
        const uint32_t grid = FrameCreate(frameId, 0x300, STORE_CATEGORY_CHILD_GRID, StoreCategoryGridProc, create, nullptr);
        FrameSubclass(grid, StorePageFrameProc, 0);
        for (uint32_t code : {STORE_CATEGORY_CHILD_VIEW1, STORE_CATEGORY_CHILD_VIEW2}) {
            const uint32_t view = FrameCreate(frameId, 0x20300, code, UiCtlViewProc, nullptr, nullptr);
            CtlViewCreatePage(view, 0, StoreDetailsPageProc, create);
            FrameSubclass(view, StorePageFrameProc, 0);
            // Both views start transparent; Select fades one in when a product is chosen.
            FrameFadeOpacity(view, 0.0f, 0.0f, 0.0f, 0);
        }
        ShowCategory(STORE_GRID_NO_CATEGORY);
        for (uint32_t code : {(uint32_t)FRAME_MSG_PRE_RENDER, (uint32_t)STORE_MSG_PRODUCT_SELECTED, (uint32_t)STORE_MSG_CATEGORY_SHOWN})
            FrameRegisterBroadcast(frameId, code);
    }

    void OnPreRender(void* data) override {
        if (!data)
            return;
        const float seconds = static_cast<const FrameMsgPreRender*>(data)->seconds;
        MathSmoothDamp(&m_grid, seconds);
        MathSmoothDamp(&m_views[0], seconds);
        MathSmoothDamp(&m_views[1], seconds);
        const FrameRect client = FrameGetClientRect(frameId);
        const float w = client.x1 - client.x0, h = client.y1 - client.y0;
        const uint32_t grid = FrameGetChild(frameId, STORE_CATEGORY_CHILD_GRID);
        // At value 0 the grid's left edge is -340 and its right edge -50, so it is wholly off the
        // left side; at 1 the left edge is -10.
        FrameSetRect(grid, {m_grid.value * 330.0f - 340.0f, 66.0f}, {STORE_CATEGORY_GRID_WIDTH, h - 66.0f});
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t view = FrameGetChild(frameId, STORE_CATEGORY_CHILD_VIEW1 + i);
            const FrameSize size = FrameMeasure(view, {w - STORE_CATEGORY_GRID_WIDTH - 50.0f, h - 75.0f - 110.0f});
            // At value 1 the view starts at x = 315, just right of the grid; at 0 it starts at w +
            // 315, past the right edge. The bottom edge stays 25 above the page's bottom whatever
            // height was measured.
            FrameSetRect(view, {(1.0f - m_views[i].value) * w + STORE_CATEGORY_GRID_WIDTH + 25.0f, h - size.height - 25.0f},
                         size);
        }
    }

    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.notifyId != STORE_DETAILS_NOTIFY_ADD || !n.param ||
            (n.childCode != STORE_CATEGORY_CHILD_VIEW1 && n.childCode != STORE_CATEGORY_CHILD_VIEW2))
            return;
        StoreFlightParam flight = *static_cast<const StoreFlightParam*>(n.param);
        // The point is in the details page's coordinates, the view's page.
        const uint32_t page = CtlViewGetPage(n.frameId);
        const FramePoint at = FrameMapPoint(page ? page : n.frameId, {flight.startX, flight.startY}, frameId);
        flight.startX = at.x;
        flight.startY = at.y;
        // The parent is asked for the target rectangle as left, top, right, bottom. It stays all
        // zeros if nobody fills it, and the flight then ends at the origin.
        float r[4] = {};
        FrameNotifyParent(frameId, 6, nullptr, r);
        // The flight ends at the middle of the rectangle's top edge: left 100 and right 140 give
        // 140 - 20 = 120.
        flight.endX = r[2] - (r[2] - r[0]) / 2;
        flight.endY = r[1];
        float last[2] = {r[2] - r[0], r[3] - r[1]};
        static_assert(sizeof(flight.unused) == sizeof(float) && sizeof(flight.endSize) == sizeof(float));
        // The width travels as raw float bits in this field, with the height in endSize; the
        // assert above keeps the sizes equal.
        MemCopy(&flight.unused, &last[0], sizeof(float));
        flight.endSize = last[1];
        // A flight still under way is destroyed first, so its child code is free for the new one.
        if (const uint32_t old = FrameGetChild(frameId, STORE_CATEGORY_CHILD_FLIGHT))
            FrameDestroy(old);
        const uint32_t made =
            FrameCreate(frameId, 0x20, STORE_CATEGORY_CHILD_FLIGHT, StoreProductFlightProc, &flight, nullptr);
        FrameSetLayer(made, 3);
    }

    int OnCode(uint32_t msgId, void* param) {
        switch (msgId) {
        case STORE_CATEGORY_MSG_BACK:
            if (m_category != STORE_GRID_NO_CATEGORY) {
                m_grid.target = 0.0f;
                // Forgetting the category lets the same one be shown again, since ShowCategory
                // ignores a repeat. The selected product and its view are kept.
                m_category = STORE_GRID_NO_CATEGORY;
            }
            FrameBroadcastMessage(STORE_MSG_CLOSE_CART_PANEL, nullptr, nullptr);
            return 1;
        case STORE_MSG_CATEGORY_SHOWN:
            ShowCategory((int32_t)(intptr_t)param);
            return 1;
        case STORE_MSG_PRODUCT_SELECTED:
            Select((int32_t)(intptr_t)param);
            return 1;
        default:
            return 0;
        }
    }

    // Reports the slide targets, not the eased values, so a change shows here before any frame is
    // rendered.
    StoreCategoryState State() const {
        return {m_view, m_category, m_selected, {m_views[0].target, m_views[1].target}, m_grid.target};
    }

private:
    void ShowCategory(int32_t category) {
        if (category == m_category)
            return;
        m_category = category;
        if (category == 0 || category == 1) {
            const uint8_t* first = category ? s_storeOffers1 : s_storeOffers0;
            const uint32_t count = category ? (uint32_t)sizeof(s_storeOffers1) : (uint32_t)sizeof(s_storeOffers0);
            // If no entry is offered, the loop falls through and the grid slides out, as for a
            // category other than 0 and 1.
            for (uint32_t i = 0; i < count; ++i)
                if (StoreCartIsOffered(first[i])) {
                    m_grid.target = 1.0f;
                    Select(first[i]);
                    return;
                }
        }
        m_grid.target = 0.0f;
    }
    void Select(int32_t product) {
        if (product == m_selected)
            return;
        // Stored before the broadcast below: this page is registered for that message too, and the
        // repeat check above ends the call when it comes back.
        m_selected = product;
        const uint32_t oldView = m_view;
        // The views alternate, so the old product can slide out while the new one slides in. With
        // m_view at 2, view 1 comes in through m_views[0] and view 2 leaves through m_views[1].
        const uint32_t newView = m_view == 2 ? 1 : 2;
        m_views[newView - 1].target = 1.0f;
        m_views[oldView - 1].target = 0.0f;
        m_view = newView;
        const uint32_t oldFrame = FrameGetChild(frameId, oldView);
        const uint32_t newFrame = FrameGetChild(frameId, newView);
        FrameFadeOpacity(oldFrame, 1.0f, 0.0f, STORE_CATEGORY_VIEW_SECONDS, 0);
        FrameFadeOpacity(newFrame, 0.0f, 1.0f, STORE_CATEGORY_VIEW_SECONDS, 0);
        // A product outside the table still turns the views, but nothing is sent to the page or
        // broadcast.
        if (product != -1 && product >= 0 && product < (int32_t)CONST_STORE_ROWS) {
            if (const uint32_t page = CtlViewGetPage(newFrame))
                FrameSendMessage(page, STORE_DETAILS_MSG_SHOW, (void*)(uintptr_t)product, nullptr);
            FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)(intptr_t)product, nullptr);
        }
    }

    // Both the child code of the current view and its index in m_views plus one, so the two views'
    // codes must be 1 and 2. Starting at 2 makes view 1 the first to appear.
    uint32_t m_view = 2;
    int32_t m_category = -1;
    MathSmoothDampValue m_views[2] = {{STORE_CATEGORY_VIEW_SECONDS, 0, 0, 0}, {STORE_CATEGORY_VIEW_SECONDS, 0, 0, 0}};
    int32_t m_selected = -1;
    MathSmoothDampValue m_grid = {STORE_GRID_SLIDE_SECONDS, 0.0f, 0.0f, 0.0f};
};

}  // namespace

int StoreCategoryPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StoreCategoryPage* page = StoreInstanceOf<StoreCategoryPage>(hdr);
    // Counts as handled even without a page or an out pointer; out is then left untouched.
    if (hdr->msgId == STORE_CATEGORY_MSG_GET_STATE) {
        if (out && page)
            *static_cast<StoreCategoryState*>(out) = page->State();
        return 1;
    }
    // Codes that OnCode declines, and all messages while there is no page, go on to the instance
    // runner.
    if ((hdr->msgId == STORE_CATEGORY_MSG_BACK || hdr->msgId >= FRAME_MSG_EX) && page && page->OnCode(hdr->msgId, param))
        return 1;
    return UiCtlInstanceRun<StoreCategoryPage>(hdr, param, out);
}
