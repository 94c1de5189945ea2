// The cart panel: navigation bar, cart list and rows.
#include "game/ui/store/storecartpanel.h"

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeprice.h"

// An entry can stay in the cart with count 0, because StoreCartSetCount clamps to the product's
// allowance, which may be 0, and keeps the entry. One such entry blocks the checkout of the whole
// cart until its count changes or it is removed. A null or empty cart gives false as well.
bool StoreCartCanCheckout(const StoreCart* cart) {
    if (!cart || StoreCartBegin(cart) == StoreCartEnd(cart))
        return false;
    for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e)
        if (!e->count)
            return false;
    return true;
}

namespace {

constexpr float STORE_BAR_LIST_WIDTH = 375.0f;
constexpr float STORE_BAR_LIST_HEIGHT = 370.0f;
// Slide position, on a scale of 0 to 1, around which the list changes opacity; 0.15 of the full
// 370 is a height of 55.5.
constexpr float STORE_BAR_FADE_AT = 0.15f;
// Sent with the row's text request and compared in OnText, so that only the answer to that request
// reaches the count field.
constexpr uint32_t STORE_ROW_COUNT_TAG = 1;
constexpr uint32_t STORE_ROW_COUNT_CHARS = 4;

// --- The navigation bar --------------------------------------------------------

class StoreNavBar final : public UiCtlInstance {
public:
    // Non-null data points at a pointer, whose value becomes the list's create parameter; null
    // data gives the list null. The buttons come before the list because a list that is not
    // read-only reports each entry it finds while it is being created, and OnNotify looks up the
    // cart and checkout buttons by child code to answer that report.
    void OnCreate(void* data) override {
        void* listParam = data ? *static_cast<void**>(data) : nullptr;
        FrameCreate(frameId, 0x4300, STORE_BAR_CHILD_CART, StoreButtonProc, const_cast<wchar_t*>(TextEncodeId(0x80B3)),
                    nullptr);
        const uint32_t checkout = FrameCreate(frameId, 0x8300, STORE_BAR_CHILD_CHECKOUT, StoreButtonProc,
                                              const_cast<wchar_t*>(TextEncodeId(0x9688)), nullptr);
        // Stays off until the list reports entries; a list created on an empty cart adds no row
        // and so sends no report.
        FrameEnable(checkout, 0);
        FrameCreate(frameId, 0x2300, STORE_BAR_CHILD_LEAVE, StoreButtonProc, const_cast<wchar_t*>(TextEncodeId(0x9697)),
                    nullptr);
        const uint32_t list = FrameCreate(frameId, 0x300, STORE_BAR_CHILD_LIST, StoreCartListProc, listParam, nullptr);
        FrameFadeOpacity(list, 0.0f, 1.0f, 0.25f, FRAME_FADE_FROM_SOURCE);
        FrameSetLayer(list, 2);
        FrameSetMouseFlags(frameId, 0, ~0u);
        // The handlers only set the slide's target. This broadcast moves the value toward it, so
        // without it the panel would neither open nor close.
        FrameRegisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
        FrameRegisterBroadcast(frameId, STORE_MSG_CLOSE_CART_PANEL);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        const uint32_t cart = FrameGetChild(frameId, STORE_BAR_CHILD_CART);
        switch (n.childCode) {
        case STORE_BAR_CHILD_CART:
            // The handlers assign only 0 or 1 to the target, so the exact comparison works as a
            // toggle, even while the panel is still moving.
            if (n.notifyId == STORE_BUTTON_NOTIFY_PRESSED && FrameGetChild(frameId, STORE_BAR_CHILD_LIST))
                m_slide.target = m_slide.target == 0.0f ? 1.0f : 0.0f;
            break;
        case STORE_BAR_CHILD_CHECKOUT:
            if (n.notifyId == STORE_BUTTON_NOTIFY_PRESSED)
                FrameNotifyParent(frameId, STORE_BAR_NOTIFY_CHECKOUT, nullptr, nullptr);
            break;
        case STORE_BAR_CHILD_LEAVE:
            if (n.notifyId == STORE_BUTTON_NOTIFY_PRESSED)
                FrameNotifyParent(frameId, STORE_BAR_NOTIFY_LEAVE, nullptr, nullptr);
            break;
        case STORE_BAR_CHILD_LIST:
            if (n.notifyId == STORE_LIST_NOTIFY_CHECKOUT) {
                FrameNotifyParent(frameId, STORE_BAR_NOTIFY_CHECKOUT, nullptr, nullptr);
            } else if (n.notifyId == STORE_LIST_NOTIFY_CLOSE) {
                // Only the panel shuts. The glow and the checkout button keep their state, since
                // the cart's contents did not change.
                m_slide.target = 0.0f;
                FrameInvalidate(cart);
            } else if (n.notifyId == STORE_LIST_NOTIFY_ENTRIES) {
                // The parameter is a flag, not a pointer to read. Each report also sets the slide,
                // so a newly added product, or the removal of one of several, opens a panel the
                // player had closed, while the removal of the last one closes it.
                const bool entries = n.param != nullptr;
                FrameSendMessage(cart, STORE_BUTTON_MSG_SET_GLOW, entries ? (void*)1 : nullptr, nullptr);
                const uint32_t checkout = FrameGetChild(frameId, STORE_BAR_CHILD_CHECKOUT);
                FrameEnable(checkout, entries ? 1 : 0);
                FrameInvalidate(checkout);
                m_slide.target = entries ? 1.0f : 0.0f;
            }
            break;
        default:
            break;
        }
    }
    void OnPreRender(void* data) override {
        if (!data)
            return;
        // Advances by the time since the last frame, so the speed of the slide does not depend on
        // the frame rate.
        MathSmoothDamp(&m_slide, static_cast<const FrameMsgPreRender*>(data)->seconds);
        const uint32_t list = FrameGetChild(frameId, STORE_BAR_CHILD_LIST);
        if (!list)
            return;
        FrameSize size = {};
        FrameGetPlacement(frameId, nullptr, &size, nullptr, nullptr);
        const float v = m_slide.value;
        // The offset and the height change together, which keeps the edge at y plus height fixed
        // at -61 while the list grows away from it. At v = 0.5 the list starts at -246 and is 185
        // high, and -246 + 185 = -61. In a bar 1000 wide it spans x from 615 to 990.
        FrameSetRect(list, {size.width - STORE_BAR_LIST_WIDTH - 10.0f, -61.0f - STORE_BAR_LIST_HEIGHT * v},
                     {STORE_BAR_LIST_WIDTH, STORE_BAR_LIST_HEIGHT * v});
        // When closing, the list stays visible until it has shrunk below the threshold; when
        // opening, it fades in only once it has grown past it. The target is tested as well,
        // because the value alone does not tell the direction.
        if (m_slide.target == 0.0f && v < STORE_BAR_FADE_AT)
            FrameFadeOpacity(list, 1.0f, 0.0f, 0.125f, 0);
        else if (m_slide.target == 1.0f && v > STORE_BAR_FADE_AT)
            FrameFadeOpacity(list, 0.0f, 1.0f, 0.125f, 0);
    }
    // Each placement takes its space from the rectangle that is left, so the order of the calls is
    // the order of the buttons: leave, cart, checkout, with half a text height between neighbours.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float t = StoreHalfTextHeight(frameId);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsParams button = {0x8, 0, 32, 0, 0, 0, 0};
        FrameMarginsPlace(FrameGetChild(frameId, STORE_BAR_CHILD_LEAVE), 0x98, &m, &button);
        FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
        FrameMarginsPlace(FrameGetChild(frameId, STORE_BAR_CHILD_CART), 0x98, &m, &button);
        FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
        FrameMarginsPlace(FrameGetChild(frameId, STORE_BAR_CHILD_CHECKOUT), 0x98, &m, &button);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        // The two half text heights are the two gaps that OnLayout puts between the three buttons.
        // With a half height of 8 and buttons 100, 90 and 80 wide, the bar asks for 16 + 270 =
        // 286. A button or gap added there has to be counted here too.
        float width = 2 * StoreHalfTextHeight(frameId);
        for (uint32_t code : {STORE_BAR_CHILD_CART, STORE_BAR_CHILD_LEAVE, STORE_BAR_CHILD_CHECKOUT})
            width += FrameMeasure(FrameGetChild(frameId, code), {measure->availWidth, 32}).width;
        if (measure->size)
            *measure->size = {width, 32};
    }

    // Shuts the panel and drops the glow without touching the cart. The list frame is kept and
    // shrinks over the next frames; the next report of entries brings the glow back and opens the
    // panel again.
    void CloseList() {
        if (!FrameGetChild(frameId, STORE_BAR_CHILD_LIST))
            return;
        m_slide.target = 0.0f;
        FrameSendMessage(FrameGetChild(frameId, STORE_BAR_CHILD_CART), STORE_BUTTON_MSG_SET_GLOW, nullptr, nullptr);
    }
    const MathSmoothDampValue& Slide() const { return m_slide; }

private:
    // The value scales the list's height, from 0 for closed to 1 for the full height; the target
    // is the end it is moving to.
    MathSmoothDampValue m_slide = {0.25f, 0.0f, 0.0f, 0.0f};
};

// --- The cart list -------------------------------------------------------------

class StoreCartList final : public UiCtlInstance {
public:
    // The view and its page must exist before the rows, since AddRow puts each row into that page.
    // Rows for entries already held come from this loop; later ones come from the broadcasts
    // registered at the end.
    void OnCreate(void*) override {
        const bool readOnly = ReadOnly();
        const uint32_t view =
            FrameCreate(frameId, readOnly ? 0x20300 : 0xA0300, STORE_LIST_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0x300, CtlFrameListProc, nullptr);
        const StoreCart* cart = StoreQueryCart();
        if (cart)
            for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e)
                AddRow(e->row->index);
        if (!readOnly) {
            // An empty cart adds a style bit at creation, but emptiness is not the whole rule:
            // EnableCheckout below also turns the button off for a cart that holds an entry with
            // count 0.
            const bool empty = !cart || StoreCartBegin(cart) == StoreCartEnd(cart);
            FrameCreate(frameId, 0x20300 | (empty ? 2u : 0u), STORE_LIST_CHILD_CHECKOUT, UiCtlBtnProc,
                        const_cast<wchar_t*>(TextEncodeId(0x9688)), nullptr);
            FrameCreate(frameId, 0x20300, STORE_LIST_CHILD_CLOSE, UiCtlBtnProc, const_cast<wchar_t*>(TextEncodeId(0x28)),
                        nullptr);
            EnableCheckout();
        }
        for (uint32_t code : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_COUNT})
            FrameRegisterBroadcast(frameId, code);
        FrameSubclass(frameId, StorePageFrameProc, readOnly ? 0 : 1);
    }
    // The list acts on neither button itself. It passes both on to its parent, which in the
    // navigation bar starts the checkout or moves the slide.
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.notifyId != 6)
            return;
        StorePlayClickSound();
        if (n.childCode == STORE_LIST_CHILD_CHECKOUT)
            FrameNotifyParent(frameId, STORE_LIST_NOTIFY_CHECKOUT, nullptr, nullptr);
        else if (n.childCode == STORE_LIST_CHILD_CLOSE)
            FrameNotifyParent(frameId, STORE_LIST_NOTIFY_CLOSE, nullptr, nullptr);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        // The navigation bar gives the list a height of 0 while the panel is fully closed, and
        // there is nothing to place then.
        if (!(w > 0 && h > 0))
            return;
        const uint32_t view = FrameGetChild(frameId, STORE_LIST_CHILD_VIEW);
        if (ReadOnly()) {
            FrameSetRect(view, {10, 10}, {w - 10, h - 10});
            return;
        }
        const uint32_t checkout = FrameGetChild(frameId, STORE_LIST_CHILD_CHECKOUT);
        const uint32_t close = FrameGetChild(frameId, STORE_LIST_CHILD_CLOSE);
        const FrameSize b = FrameMeasure(checkout, {w, h});
        const FrameSize c = FrameMeasure(close, {w, h});
        // The buttons line up from the right edge with gaps of 10. With w = 375, a checkout button
        // 100 wide and a close button 60 wide, checkout starts at 265 and close at 195, ending at
        // 255.
        FrameSetRect(checkout, {w - b.width - 10, 10}, b);
        FrameSetRect(close, {w - b.width - 10 - (c.width + 10), 10}, c);
        // The view gets what the button line and the margins leave: with h = 370 and buttons 24
        // high that is 370 - 20 - 34 = 316. While the panel slides open h can be smaller than the
        // fixed parts, for example 37, which would give -17, so the height is held at 1 or more.
        const float rest = h - 20 - (b.height + 10);
        FrameSetRect(view, {10, 10 + b.height + 10}, {w - 20, rest > 1 ? rest : 1});
    }

    // Returns 1 for a code it has handled and 0 to let StoreCartListProc pass the message on to
    // the general handling.
    int OnCode(uint32_t msgId, void* param) {
        switch (msgId) {
        case STORE_MSG_CART_ADDED:
            AddRow((uint32_t)(uintptr_t)param);
            return 1;
        case STORE_MSG_CART_REMOVED: {
            // StoreCartEmpty announces each entry while the cart still holds it and then sends -1.
            // That last value matches no row, but it still reaches Report, which by then finds the
            // cart empty and lets the bar close the panel.
            const uint32_t product = (uint32_t)(uintptr_t)param;
            TArray<uint32_t> rows;
            CtlFrameListGetItems(Page(), &rows, true);
            for (uint32_t i = 0; i < rows.Count(); ++i) {
                // The preset value names no product, so a frame that leaves it unchanged cannot
                // match a real one.
                uint32_t p = STORE_NO_PRODUCT;
                FrameSendMessage(rows[i], STORE_ROW_MSG_GET_PRODUCT, nullptr, &p);
                // A removed row stays in the list for the 0.25 seconds of its fade and still
                // answers with its product. If the product is added again and removed within that
                // time, skipping the fading row makes the removal hit the new one.
                if (p == product && !FrameIsDestroying(rows[i])) {
                    FrameFadeOpacity(rows[i], 1.0f, 0.0f, 0.25f, FRAME_FADE_DESTROY);
                    break;
                }
            }
            Report();
            return 1;
        }
        case STORE_MSG_CART_COUNT: {
            // The broadcast reaches the list, not the rows, so the new count is handed on to the
            // row that shows the product.
            const auto* count = static_cast<const StoreCartCountMsg*>(param);
            if (count) {
                TArray<uint32_t> rows;
                CtlFrameListGetItems(Page(), &rows, true);
                for (uint32_t i = 0; i < rows.Count(); ++i) {
                    uint32_t p = STORE_NO_PRODUCT;
                    FrameSendMessage(rows[i], STORE_ROW_MSG_GET_PRODUCT, nullptr, &p);
                    if (p == count->product && !FrameIsDestroying(rows[i]))
                        FrameSendMessage(rows[i], STORE_ROW_MSG_COUNT, (void*)(uintptr_t)count->count, nullptr);
                }
            }
            // A count that reaches or leaves 0 changes whether checkout is possible. The bar gets
            // no report, because the set of entries is the same, so raising the count of a held
            // product does not open a closed panel.
            EnableCheckout();
            return 1;
        }
        default:
            return 0;
        }
    }

private:
    bool ReadOnly() const { return FrameTestStyles(frameId, STORE_LIST_STYLE_READ_ONLY) != 0; }
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(frameId, STORE_LIST_CHILD_VIEW)); }
    // Values outside the store table, such as STORE_NO_PRODUCT, add no row; the row uses its
    // product to look up the table. The style 0x1000 is what the row's own ReadOnly tests.
    void AddRow(uint32_t product) {
        if (product >= CONST_STORE_ROWS)
            return;
        // Codes are not reused, so a new row cannot collide with a removed one that is still
        // fading out.
        const uint32_t row = CtlFrameListAddItem(Page(), ReadOnly() ? 0x1000 : 0, m_nextCode++, StoreCartRowProc,
                                                 (void*)(uintptr_t)product);
        FrameFadeOpacity(row, 0.0f, 1.0f, 0.25f, FRAME_FADE_FROM_SOURCE);
        if (!ReadOnly())
            Report();
    }
    // Tells the bar whether the cart has entries, and enables the checkout.
    void Report() {
        const StoreCart* cart = StoreQueryCart();
        // Asks the cart instead of counting rows, because rows that are fading out are still in
        // the list.
        const bool entries = cart && StoreCartBegin(cart) != StoreCartEnd(cart);
        FrameNotifyParent(frameId, STORE_LIST_NOTIFY_ENTRIES, entries ? (void*)1 : nullptr, nullptr);
        EnableCheckout();
    }
    void EnableCheckout() {
        // The child is missing in a read-only list, and also while OnCreate adds the first rows,
        // before the button is made.
        if (const uint32_t checkout = FrameGetChild(frameId, STORE_LIST_CHILD_CHECKOUT))
            FrameEnable(checkout, StoreCartCanCheckout(StoreQueryCart()) ? 1 : 0);
    }

    uint32_t m_nextCode = 0;
};

// --- A row -----------------------------------------------------------------------

class StoreCartRow final : public UiCtlInstance {
public:
    // The children come before the calls that fill them: RequestCount ends in the count field and
    // SetPrice sends its record to the price frame. Without a cart the count shows as 0.
    void OnCreate(void* data) override {
        m_product = StoreProductOfCreate(data);
        FrameCreate(frameId, 0x20300, STORE_ROW_CHILD_REMOVE, UiCtlBtnProc, const_cast<wchar_t*>(TextEncodeId(0x9F78)),
                    nullptr);
        FrameCreate(frameId, 0, STORE_ROW_CHILD_NAME, CtlTextProc,
                    const_cast<wchar_t*>(TextEncodeId(ConstStoreGet(m_product)->nameText)), nullptr);
        UiCtlLabelEditCreate edit = {0x800000, TextEncodeId(0x8848)};
        const uint32_t count = FrameCreate(frameId, 0, STORE_ROW_CHILD_COUNT, UiCtlLabelEditProc, &edit, nullptr);
        FrameSubclass(count, StoreQuantityFilterProc, 0);
        FrameSendMessage(count, CTL_EDIT_MSG_SET_MAX_CHARS, (void*)(uintptr_t)3, nullptr);
        const StoreCart* cart = StoreQueryCart();
        // The count arrives later as text through OnText, not as a result of this call.
        RequestCount(cart ? StoreCartGetCount(cart, m_product) : 0);
        FrameCreate(frameId, 0x8300, STORE_ROW_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr);
        SetPrice();
        StoreSetMarkerImage(FrameCreate(frameId, 0, STORE_ROW_CHILD_MARKER, CtlImgProc, nullptr, nullptr));
        // Rows listen to additions and removals of other products too, since those can change
        // whether this one is promoted and so its price. Count changes come from the list as
        // STORE_ROW_MSG_COUNT.
        for (uint32_t code : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_ROW_SWAP})
            FrameRegisterBroadcast(frameId, code);
    }
    void OnText(void* data) override {
        const auto* text = static_cast<const FrameMsgText*>(data);
        if (text && text->tag == STORE_ROW_COUNT_TAG && text->text)
            CtlEditSetText(FrameGetChild(frameId, STORE_ROW_CHILD_COUNT), text->text);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.notifyId != 6)
            return;
        StoreCart* cart = StoreQueryCart();
        if (n.childCode == STORE_ROW_CHILD_REMOVE) {
            // The row remains on screen while it fades out, so its controls are turned off first
            // to keep the player from using them again.
            FrameEnable(FrameGetChild(frameId, STORE_ROW_CHILD_REMOVE), 0);
            FrameEnable(FrameGetChild(frameId, STORE_ROW_CHILD_COUNT), 0);
            // StoreCartRemove asserts that the product is in the cart, and it may already have
            // left, for instance with the product it depended on. The row does not remove itself:
            // the list does that when the cart announces the removal.
            if (cart && StoreCartIndexOf(cart, m_product) != STORE_CART_NOT_FOUND)
                StoreCartRemove(cart, m_product);
            StorePlayClickSound();
        } else if (n.childCode == STORE_ROW_CHILD_COUNT) {
            // Typed by the player: at most four characters, an unsigned
            // decimal; the cart clamps it.
            wchar_t typed[STORE_ROW_COUNT_CHARS + 1] = {};
            CtlEditGetText(FrameGetChild(frameId, STORE_ROW_CHILD_COUNT), typed, STORE_ROW_COUNT_CHARS + 1);
            const uint32_t count = StrToUnsigned(typed, nullptr, 10);
            // Setting the count sends broadcasts, and their handling may destroy this frame and
            // the object with it. The id is therefore copied beforehand, and members are used
            // afterwards only if the frame is still valid.
            const uint32_t self = frameId;
            // The cart announces the count it stored, and the list hands it back to this row, so
            // the field ends up showing the clamped value: where the limit for product 87 is 8,
            // typing 9 brings back 8.
            if (cart && StoreCartIndexOf(cart, m_product) != STORE_CART_NOT_FOUND)
                StoreCartSetCount(cart, m_product, count);
            if (FrameIsValid(self))
                SetNameColour(count);
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        if (!(layout->clientWidth > 0 && layout->clientHeight > 0))
            return;
        const float t = StoreHalfTextHeight(frameId);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsAdvance(t, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        FrameMarginsPlace(Child(STORE_ROW_CHILD_MARKER), 0x121, &m, nullptr);
        // The editable layout returns to this rectangle for its second line, after the first line
        // has used up width.
        const FrameRect saved = m;
        // The field's width covers its label, half a text height and 40 for the digits: with a
        // label of 50 and a half height of 8, that is 98.
        FrameMarginsParams edit = {0x1, t + UiCtlLabelEditGetLabelSize(Child(STORE_ROW_CHILD_COUNT)).width + 40, 0,
                                   0, 0, 0, 0};
        // An editable row has two lines, price and name above, count and remove button below. The
        // price is placed first, so the name gets the width that is left. A read-only row puts
        // everything on one line.
        if (!ReadOnly()) {
            FrameMarginsParams price = {}, name = {};
            FrameMarginsPlace(Child(STORE_ROW_CHILD_PRICE), 0x98, &m, &price);
            FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_ROW_CHILD_NAME), 0x30, &m, &name);
            m = saved;
            // Placing fills in the heights, so they can be read only now. The taller one sets
            // where the second line starts: a price 20 high beside a name 36 high moves it down by
            // 36.
            const float top = price.outHeight > name.outHeight ? price.outHeight : name.outHeight;
            FrameMarginsAdvance(top, FRAME_MARGINS_TOP, &m);
            FrameMarginsPlace(Child(STORE_ROW_CHILD_COUNT), 0x8A, &m, &edit);
            FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_ROW_CHILD_REMOVE), 0x12, &m, nullptr);
        } else {
            FrameMarginsPlace(Child(STORE_ROW_CHILD_PRICE), 0x8A, &m, nullptr);
            FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_ROW_CHILD_REMOVE), 0x8A, &m, nullptr);
            FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_ROW_CHILD_COUNT), 0x8A, &m, &edit);
            FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_ROW_CHILD_NAME), 0x22, &m, nullptr);
        }
    }
    // Must agree with the lines OnLayout makes. With marker 2, half text height 8, price 16, name
    // 18, count 24 and remove 22, a read-only row needs 2 + 24 + 8 = 34 and an editable one 2 + 8
    // + 18 + 24 + 8 = 60.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const FrameSize avail = {measure->availWidth, 0};
        const float marker = FrameMeasure(Child(STORE_ROW_CHILD_MARKER), avail).height;
        const float price = FrameMeasure(Child(STORE_ROW_CHILD_PRICE), avail).height;
        const float name = FrameMeasure(Child(STORE_ROW_CHILD_NAME), avail).height;
        const float count = FrameMeasure(Child(STORE_ROW_CHILD_COUNT), avail).height;
        const float remove = FrameMeasure(Child(STORE_ROW_CHILD_REMOVE), avail).height;
        const float top = price > name ? price : name;
        const float bottom = count > remove ? count : remove;
        float height;
        if (ReadOnly()) {
            const float most = top > bottom ? top : bottom;
            height = marker + most + t;
        } else {
            height = marker + t + top + bottom + t;
        }
        if (measure->size)
            *measure->size = {measure->availWidth, height};
    }

    int OnCode(uint32_t msgId, void* param, void* out) {
        switch (msgId) {
        // This is how the list finds the row of a product, since the child codes are plain running
        // numbers.
        case STORE_ROW_MSG_GET_PRODUCT:
            if (out)
                *static_cast<uint32_t*>(out) = m_product;
            return 1;
        case STORE_ROW_MSG_COUNT: {
            const uint32_t count = (uint32_t)(uintptr_t)param;
            RequestCount(count);
            SetNameColour(count);
            return 1;
        }
        case STORE_MSG_CART_ROW_SWAP: {
            const auto* swap = static_cast<const StoreCartSwapMsg*>(param);
            // Each row receives the broadcast, and only the one showing the old product takes the
            // new one. The product is replaced first because the price and the name are both
            // looked up from it. A swap of a row with itself just refreshes them.
            if (swap && swap->oldProduct == m_product && swap->newProduct < CONST_STORE_ROWS) {
                m_product = swap->newProduct;
                SetPrice();
                CtlTextSetCodedText(Child(STORE_ROW_CHILD_NAME), TextEncodeId(ConstStoreGet(m_product)->nameText));
            }
            return 1;
        }
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
            SetPrice();
            return 1;
        default:
            return 0;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool ReadOnly() const { return FrameTestStyles(frameId, 0x1000) != 0; }
    void RequestCount(uint32_t count) {
        FrameRequestText(frameId, TextEncode(4, {{TEXT_PARAM_NUM1, count}}), STORE_ROW_COUNT_TAG);
    }
    // A count of 0 gets its own colour, which points the player to an entry that keeps the
    // checkout disabled.
    void SetNameColour(uint32_t count) {
        const GrColor colour = {count ? STORE_ROW_NAME_LIGHT : STORE_ROW_NAME_ZERO};
        CtlTextSetColor(Child(STORE_ROW_CHILD_NAME), &colour);
    }
    void SetPrice() {
        const StoreCart* cart = StoreQueryCart();
        if (!cart)
            return;
        StorePriceRecord record = {};
        StoreCartGetPrices(cart, m_product, record.price);
        // The currency is used as an index into the price array below, so a value out of range
        // falls back to 0.
        record.currency = cart->currency < NET_SHOP_CURS ? cart->currency : 0;
        // Without a promotion the regular price stays 0, which is also what the lookup gives when
        // there is no price to strike through.
        if (StoreCartIsPromoted(cart, m_product, 1)) {
            const uint32_t p = m_product;
            if ((p >= 7 && p <= 12) || p == 14 || p == 17 || (p >= 31 && p <= 36) || p == 63) {
                // For these products the list price is the regular one and half of it is charged.
                // It has to be saved before the half prices overwrite the array: a list price of
                // 10 becomes a regular price of 10 beside a price of 5.
                record.regular = record.price[record.currency];
                StoreCartGetHalfPrices(cart, p, record.price);
            } else {
                // Here the list price is already the reduced one, and the regular price is looked
                // up from it: in currency 0, 4.95 gives 9.95.
                record.regular = StoreGetRegularPrice(cart, record.price[record.currency]);
            }
        }
        FrameSendMessage(Child(STORE_ROW_CHILD_PRICE), STORE_PRICE_MSG_SET, &record, nullptr);
    }

    uint32_t m_product = 0;
};

}  // namespace

// Codes 71 to 73 work on child frames alone and need no bar object; the two codes after them read
// the object and check that it exists. What is not listed goes on to the bar's On... methods.
int StoreNavBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StoreNavBar* bar = StoreInstanceOf<StoreNavBar>(hdr);
    switch (hdr->msgId) {
    case 71:  // the cart button's rectangle in bar coordinates
        if (out) {
            FramePoint pos = {};
            FrameSize size = {};
            FrameGetPlacement(FrameGetChild(hdr->frameId, STORE_BAR_CHILD_CART), &pos, &size, nullptr, nullptr);
            float* rect = static_cast<float*>(out);
            rect[0] = pos.x;
            rect[1] = pos.y;
            rect[2] = pos.x + size.width;
            rect[3] = pos.y + size.height;
        }
        return 1;
    case 72:  // leaving with items was confirmed: the leave button's click
        FrameSendMessage(FrameGetChild(hdr->frameId, STORE_BAR_CHILD_LEAVE), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
        return 1;
    case 73:  // checkout possible: the cart button glows
        FrameSendMessage(FrameGetChild(hdr->frameId, STORE_BAR_CHILD_CART), STORE_BUTTON_MSG_SET_GLOW, param, nullptr);
        return 1;
    case STORE_MSG_CLOSE_CART_PANEL:
        if (bar)
            bar->CloseList();
        return 1;
    case STORE_BAR_MSG_GET_SLIDE:
        if (bar && out) {
            // The caller's buffer must hold two floats: the current position, then the target.
            static_cast<float*>(out)[0] = bar->Slide().value;
            static_cast<float*>(out)[1] = bar->Slide().target;
        }
        return 1;
    default:
        return UiCtlInstanceRun<StoreNavBar>(hdr, param, out);
    }
}

// Codes from FRAME_MSG_EX up are offered to OnCode first. Those it does not handle, and those that
// come when there is no list object, take the general path.
int StoreCartListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX)
        if (StoreCartList* list = StoreInstanceOf<StoreCartList>(hdr))
            if (list->OnCode(hdr->msgId, param))
                return 1;
    return UiCtlInstanceRun<StoreCartList>(hdr, param, out);
}

// Works like StoreCartListProc, but also passes on the output pointer, through which the row
// answers STORE_ROW_MSG_GET_PRODUCT.
int StoreCartRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX)
        if (StoreCartRow* row = StoreInstanceOf<StoreCartRow>(hdr))
            if (row->OnCode(hdr->msgId, param, out))
                return 1;
    return UiCtlInstanceRun<StoreCartRow>(hdr, param, out);
}
