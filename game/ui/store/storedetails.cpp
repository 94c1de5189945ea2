// The product details page.
#include "game/ui/store/storedetails.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeprice.h"
#include "game/ui/store/storeskills.h"
#include "game/ui/uiroot.h"

// Shows one store product at a time: its description, price, buttons and status line, and for a
// skill pack also a picture and a skill list. StoreDetailsPageProc passes the show message to
// Show, which stores the product and refreshes the children from the product's row and the cart.
// Cart broadcasts reach OnCode, which shows the same product again or moves to another row. A
// click on the add button notifies the parent, then changes the cart. Nearly all handlers depend
// on m_product, which holds no valid row until the first Show. The free functions at the top only
// map statuses, products and anchors to text and URL ids.
uint32_t StoreDetailsStatusText(uint32_t status) {
    switch (status) {
    case STORE_STATUS_NEEDS_CHAPTER:
        return 0x13484;
    case STORE_STATUS_NEEDS_CHAPTER1:
        return 0xE15F;
    case STORE_STATUS_NEEDS_ACCESS:
        return 0x13457;
    default:
        return 0xD3E2;
    }
}

// Used for STORE_STATUS_NEEDS_ACCESS only, where the result becomes an argument of the status
// text. Products other than 51 to 53 share the default text.
uint32_t StoreDetailsChapterText(uint32_t product) {
    switch (product) {
    case 51:
        return 0x80B6;
    case 52:
        return 0xC9C7;
    case 53:
        return 0x1190F;
    default:
        return 0x1434B;
    }
}

// Anchor 1 depends on the territory alone and is answered before the product is looked at; anchors
// 2 and 3 depend on the product alone. Product 87 with anchor 2 gives 0x33, product 99 with anchor
// 3 gives 0. The caller opens nothing on 0.
uint32_t StoreDetailsAnchorUrl(uint32_t product, uint32_t anchor, uint32_t territory) {
    if (anchor == 1)
        return territory == 2 ? 0x31 : 0x30;
    if (anchor != 2 && anchor != 3)
        return 0;
    struct Row {
        uint32_t first, last, anchor2, anchor3;
    };
    // Both ends of a range are included. The ranges do not overlap, so their order has no effect
    // on the result. A 0 in the last column means the product has no URL for anchor 3.
    static const Row s_rows[] = {
        {58, 58, 0x29, 0x2E}, {59, 59, 0x2A, 0x2E}, {60, 60, 0x2B, 0x2D}, {61, 61, 0x28, 0},
        {62, 62, 0x2C, 0x2F}, {68, 86, 0x32, 0},    {90, 99, 0x32, 0},    {87, 89, 0x33, 0},
    };
    for (const Row& row : s_rows)
        if (product >= row.first && product <= row.last)
            return anchor == 2 ? row.anchor2 : row.anchor3;
    return 0;
}

namespace {

constexpr uint32_t STORE_DETAILS_TEXT_ADD = 0x80B4;
constexpr uint32_t STORE_DETAILS_TEXT_SECOND = 0x1190C;
constexpr uint32_t STORE_DETAILS_TEXT_SKILLS = 0xD3CA;
constexpr uint32_t STORE_DETAILS_STATUS_COLOUR = 0xFFFC423B;
// The values of StoreData::type that the page tells apart. A new kind needs its own branch in Show
// and OnLayout; OnMeasure treats whatever is not a pack as a single column.
constexpr uint32_t STORE_KIND_PLAIN = 0, STORE_KIND_EDITION = 1, STORE_KIND_PACK = 3;
// Width and height of the pack's picture. The image record, the layout and the measured height all
// use it, so they stay in step.
constexpr float STORE_PACK_PICTURE = 128.0f;

// The skill pack's picture: the store's picture material with the layer
// flags of a picture drawn over the page's art.
HGrMaterial StorePackMaterial(uint32_t fileId) {
    wchar_t path[3];
    // Null means there is no picture to set; SetPackPicture then leaves everything as it was.
    if (!fileId || !FileIdToPath(fileId, path))
        return nullptr;
    const HGrTexture texture = GrTextureCreateFromFile(path, 0x30);
    if (!texture)
        return nullptr;
    const uint32_t op = 7;
    const uint32_t layerFlags = 0x192;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 0);
    // The material holds the texture itself, so the local handle is closed here, also when no
    // material could be made.
    HandleClose(texture);
    return material;
}

// The state of one details page. The children are created once and then reused for each product:
// Show changes their contents and visibility instead of rebuilding them.
class StoreDetailsPage final : public UiCtlInstance {
public:
    // Creates the children with placeholder contents, since no product is known yet. Ticks are not
    // registered here but in Show, once there is something to wait for.
    void OnCreate(void*) override {
        Button(STORE_DETAILS_CHILD_ADD, STORE_DETAILS_TEXT_ADD, 0x20302);
        Button(STORE_DETAILS_CHILD_SECOND, STORE_DETAILS_TEXT_SECOND, 0x20302);
        FrameCreate(frameId, 0, STORE_DETAILS_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
        // The text is a placeholder: UpdateButtons sets the right one each time it shows the line.
        const uint32_t status = FrameCreate(frameId, 0x301, STORE_DETAILS_CHILD_STATUS, CtlTextProc,
                                            const_cast<wchar_t*>(TextEncodeId(0xD3E2)), nullptr);
        FrameSetTextStyle(status, 7);
        CtlTextSetColor(status, &STORE_DETAILS_STATUS_COLOUR);
        StoreCart* cart = StoreQueryCart();
        StorePriceRecord price = {{0, 0, 0, 0}, cart ? cart->currency : 0, 0};
        const uint32_t priceText = FrameCreate(frameId, 0, STORE_DETAILS_CHILD_PRICE, StorePriceTextProc, &price, nullptr);
        FrameSetTextStyle(priceText, 7);
        for (uint32_t badge = 0; badge < 2; ++badge) {
            const uint32_t made = FrameCreate(frameId, 0x1, STORE_DETAILS_CHILD_BADGE0 + badge, StoreBadgeProc,
                                              (void*)(uintptr_t)badge, nullptr);
            FrameShow(made, 0);
        }
        FrameCreate(frameId, 0, STORE_DETAILS_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        Button(STORE_DETAILS_CHILD_SKILLS_BUTTON, STORE_DETAILS_TEXT_SKILLS, 0x8301);
        const uint32_t skills = FrameCreate(frameId, 0x1, STORE_DETAILS_CHILD_SKILLS, StoreSkillListProc, nullptr, nullptr);
        FrameSubclass(skills, UiCtlDlgProc, 0);
        FrameSetClassFlags(skills, UiCtlDlgProc, 1, 0);
        // OnLayout lays the list over the page's other children, not beside them, hence a layer of
        // its own.
        FrameSetLayer(skills, 1);
        FrameShow(skills, 0);
        // These are the codes OnCode handles; a new one has to be added in both places.
        for (uint32_t code : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_ROW_SWAP,
                              STORE_MSG_CART_REFRESHED, STORE_MSG_CART_COUNT})
            FrameRegisterBroadcast(frameId, code);
    }

    // Returns 1 for a handled code. On 0 the page procedure passes the message on.
    int OnCode(uint32_t msgId, void* param) {
        switch (msgId) {
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
        case STORE_MSG_CART_COUNT:
            // Showing the same product again recomputes its status, price and description. It also
            // closes an open skill list, because Show hides the list each time.
            if (m_product != STORE_DETAILS_NO_PRODUCT)
                Show(m_product);
            return 1;
        case STORE_MSG_CART_ROW_SWAP: {
            const auto* swap = static_cast<const StoreCartSwapMsg*>(param);
            // Only a swap of the product on show moves the page. With product 3 on show, a swap
            // from 3 to 1 shows product 1; a swap of another product is ignored.
            if (swap && m_product != STORE_DETAILS_NO_PRODUCT && swap->oldProduct == m_product &&
                swap->newProduct < CONST_STORE_ROWS)
                Show(swap->newProduct);
            return 1;
        }
        case STORE_MSG_CART_REFRESHED:
            if (m_product != STORE_DETAILS_NO_PRODUCT)
                FollowVariant();
            return 1;
        default:
            return 0;
        }
    }

    // Id 6 is the notification the three buttons act on. Add and the second button also need a
    // product, as both hand m_product to the cart.
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        switch (n.childCode) {
        case STORE_DETAILS_CHILD_ADD:
            if (n.notifyId == 6 && m_product != STORE_DETAILS_NO_PRODUCT)
                Add();
            break;
        case STORE_DETAILS_CHILD_SECOND:
            if (n.notifyId == 6 && m_product != STORE_DETAILS_NO_PRODUCT) {
                if (StoreCart* cart = StoreQueryCart())
                    StoreCartSetPhoneProduct(cart, m_product);
                StorePlayClickSound();
            }
            break;
        case STORE_DETAILS_CHILD_SKILLS_BUTTON:
            if (n.notifyId == 6) {
                const uint32_t skills = Child(STORE_DETAILS_CHILD_SKILLS);
                // The toggle goes by the list's visibility, not by the button's checked state.
                // Code that hides the list by another way must therefore clear the check itself,
                // as the close case below does.
                FrameShow(skills, !FrameIsShown(skills));
                // OnLayout gives the list a rectangle only while it is shown, so a newly opened
                // list needs a new layout.
                FrameInvalidateLayout(frameId);
                StorePlayClickSound();
            }
            break;
        case STORE_DETAILS_CHILD_SKILLS:
            // The list asks to be closed. It is hidden, not destroyed, so the button can open it
            // again, and the 1 is written only if the sender passed a place for an answer.
            if (n.notifyId == 1) {
                FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), 0);
                CtlBtnSetChecked(Child(STORE_DETAILS_CHILD_SKILLS_BUTTON), 0);
                if (n.out)
                    *static_cast<uint32_t*>(n.out) = 1;
            }
            break;
        case STORE_DETAILS_CHILD_TEXT:
            if (n.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED && m_product != STORE_DETAILS_NO_PRODUCT) {
                const uint32_t anchor = (uint32_t)(uintptr_t)n.param;
                // Only anchor 1 has a URL that depends on the territory, so it is not asked for
                // otherwise.
                const uint32_t territory = anchor == 1 ? GcApiGetTerritory() : 0;
                if (const uint32_t url = StoreDetailsAnchorUrl(m_product, anchor, territory))
                    UiOpenUrl(url);
            }
            break;
        default:
            break;
        }
    }

    // Retries the picture of a skill pack until SetPackPicture succeeds and sets m_pictureSet.
    // Show clears that flag, so each newly shown pack starts the wait again.
    void OnTick(void*) override {
        // The pictures may arrive after the product was shown.
        if (m_product == STORE_DETAILS_NO_PRODUCT || m_pictureSet)
            return;
        const StoreData* row = ConstStoreGet(m_product);
        if (row->type == STORE_KIND_PACK && StoreFileIsReady(row->iconFile, 1))
            SetPackPicture(row->iconFile);
    }

    // Works on m, the area still free: margins are taken off it and children are placed into it
    // one after another, so the order of the calls is the arrangement. Plain products and editions
    // use one column, packs up to three side by side. A change to the spacing here usually needs
    // the same change in OnMeasure.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        if (m_product == STORE_DETAILS_NO_PRODUCT)
            return;
        const float w = layout->clientWidth, h = layout->clientHeight;
        const float t = StoreHalfTextHeight(frameId);
        const uint32_t kind = ConstStoreGet(m_product)->type;
        FrameRect m = {0, 0, w, h};
        // The order in which the children follow the add button. PlaceShown skips hidden ones
        // without leaving a gap.
        const uint32_t bottomKids[] = {STORE_DETAILS_CHILD_SECOND, STORE_DETAILS_CHILD_STATUS, STORE_DETAILS_CHILD_PRICE,
                                       STORE_DETAILS_CHILD_BADGE0, STORE_DETAILS_CHILD_BADGE1};
        if (kind == STORE_KIND_PLAIN || kind == STORE_KIND_EDITION) {
            FrameMarginsAdvance(t, kind == STORE_KIND_PLAIN ? FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT : FRAME_MARGINS_TOP, &m);
            // The margin of 30 on the right is for the description alone; restoring the copy gives
            // the children after it the full width again.
            FrameRect kept = m;
            FrameMarginsAdvance(30, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_TEXT), 0x130, &m, nullptr);
            m = kept;
            uint32_t flags = 0x109;
            if (kind == STORE_KIND_PLAIN) {
                FrameMarginsAdvance(t, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &m);
            } else {
                FrameMarginsPlace(Child(STORE_DETAILS_CHILD_PICTURE), 0x121, &m, nullptr);
                FrameMarginsAdvance(t, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &m);
                flags = 0x105;
            }
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_ADD), flags, &m, nullptr);
            for (uint32_t code : bottomKids)
                PlaceShown(code, flags, t, &m, nullptr);
        } else if (kind == STORE_KIND_PACK) {
            FrameMarginsAdvance(t, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m);
            FrameRect kept = m;
            FrameMarginsAdvance(30, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_TEXT), 0x130, &m, nullptr);
            m = kept;
            FrameMarginsAdvance(25, FRAME_MARGINS_TOP, &m);
            FrameMarginsAdvance(t, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &m);
            // The skills button and the picture use up this copy, so m keeps its full height for
            // the column of the add button.
            FrameRect column = m;
            FrameMarginsParams button = {};
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_SKILLS_BUTTON), 0x105, &column, &button);
            FrameMarginsAdvance(t, FRAME_MARGINS_BOTTOM, &column);
            FrameMarginsParams picture = {0x9, STORE_PACK_PICTURE, STORE_PACK_PICTURE, 0, 0, 0, 0};
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_PICTURE), 5, &column, &picture);
            // The next column starts to the right of the wider of the two. With a picture of 128,
            // a button of 150 and t of 8, the left edge of m moves by 158.
            const float columnWidth = picture.outWidth > button.outWidth ? picture.outWidth : button.outWidth;
            FrameMarginsAdvance(t + columnWidth, FRAME_MARGINS_LEFT, &m);
            FrameMarginsParams add = {};
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_ADD), 0x109, &m, &add);
            // Starts with the add button's width and is raised by PlaceShown, so the status line
            // clears the widest child. With an add button of 100, a price of 120 and t of 8, the
            // left edge moves by 128.
            float widest = add.outWidth;
            // The status line is missing from this list because a pack shows it in a column of its
            // own.
            const uint32_t packKids[] = {STORE_DETAILS_CHILD_SECOND, STORE_DETAILS_CHILD_PRICE,
                                         STORE_DETAILS_CHILD_BADGE0, STORE_DETAILS_CHILD_BADGE1};
            for (uint32_t code : packKids)
                PlaceShown(code, 0x109, t, &m, &widest);
            FrameMarginsAdvance(widest + t, FRAME_MARGINS_LEFT, &m);
            if (FrameIsShown(Child(STORE_DETAILS_CHILD_STATUS)))
                FrameMarginsPlace(Child(STORE_DETAILS_CHILD_STATUS), 3, &m, nullptr);
        }
        // The list's rectangle comes from the client size, not from m, so it does not depend on
        // the product's kind. For a page of 500 by 400 the two pairs are (50, 40) and (400, 320).
        const uint32_t skills = Child(STORE_DETAILS_CHILD_SKILLS);
        if (FrameIsShown(skills))
            FrameSetRect(skills, {0.1f * w, 0.1f * h}, {0.8f * w, 0.8f * h});
    }

    // Answers the height the page needs at the offered width, following OnLayout's arrangement for
    // the product's kind. Before the first Show only the description and one spacing count.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (!measure->size)
            return;
        const float t = StoreHalfTextHeight(frameId);
        const float w = measure->availWidth;
        // The 30 is the right margin that OnLayout gives the description. Text measured at the
        // full width could wrap into fewer lines and come out too low.
        float height = t + FrameMeasure(Child(STORE_DETAILS_CHILD_TEXT), {w - 30, 0}).height;
        if (m_product != STORE_DETAILS_NO_PRODUCT) {
            const uint32_t kind = ConstStoreGet(m_product)->type;
            float column = 0;
            const uint32_t kids[] = {STORE_DETAILS_CHILD_ADD, STORE_DETAILS_CHILD_SECOND, STORE_DETAILS_CHILD_PRICE,
                                     STORE_DETAILS_CHILD_BADGE0, STORE_DETAILS_CHILD_BADGE1};
            for (uint32_t code : kids)
                if (FrameIsShown(Child(code)))
                    column += FrameMeasure(Child(code), {w, 0}).height + t;
            // A pack's columns stand side by side, so only the tallest counts. With t of 8 and a
            // skills button 20 high the left one is 128 + 8 + 20 = 156; if the others are lower,
            // 16 + 25 + 156 = 197 is added. The 25 is the extra top margin from OnLayout.
            if (kind == STORE_KIND_PACK) {
                const float status = FrameIsShown(Child(STORE_DETAILS_CHILD_STATUS))
                                         ? FrameMeasure(Child(STORE_DETAILS_CHILD_STATUS), {w, 0}).height
                                         : 0.0f;
                const float left = STORE_PACK_PICTURE + t +
                                   FrameMeasure(Child(STORE_DETAILS_CHILD_SKILLS_BUTTON), {w, 0}).height;
                float tallest = column > left ? column : left;
                if (status > tallest)
                    tallest = status;
                height += 2 * t + 25 + tallest;
            } else {
                // In the single column the status line adds to the height instead of competing
                // with it.
                if (FrameIsShown(Child(STORE_DETAILS_CHILD_STATUS)))
                    column += FrameMeasure(Child(STORE_DETAILS_CHILD_STATUS), {w, 0}).height + t;
                if (kind == STORE_KIND_EDITION)
                    column += FrameMeasure(Child(STORE_DETAILS_CHILD_PICTURE), {w, 0}).height;
                height += column;
            }
        }
        *measure->size = {w, height};
    }

    // Switches the page to a product, or refreshes the one on show. A product outside the table is
    // ignored and the page keeps what it has.
    void Show(uint32_t product) {
        if (product >= CONST_STORE_ROWS)
            return;
        m_product = product;
        // Reads m_product, so it has to come after the assignment.
        UpdateButtons();
        const StoreData* row = ConstStoreGet(product);
        StoreCart* cart = StoreQueryCart();
        // Without a cart the zero prices are still sent, so the price of the product shown before
        // does not remain.
        StorePriceRecord price = {{0, 0, 0, 0}, 0, 0};
        if (cart) {
            price.currency = cart->currency;
            StoreCartGetPrices(cart, product, price.price);
            if (StoreCartIsPromoted(cart, product, 0)) {
                if (product == 63) {
                    if (StoreCartIsPromoted(cart, 63, 1)) {
                        // The full price must be saved before StoreCartGetHalfPrices overwrites
                        // the array. With a list price of 41 in the cart's currency, regular
                        // becomes 41 and the price 20.5.
                        price.regular = price.price[cart->currency];
                        StoreCartGetHalfPrices(cart, 63, price.price);
                    }
                } else {
                    // For other promoted products the prices stay as the cart gave them; only the
                    // regular price is derived, from the one in the cart's currency.
                    price.regular = StoreGetRegularPrice(cart, price.price[cart->currency]);
                }
            }
        }
        FrameShow(Child(STORE_DETAILS_CHILD_BADGE1), 0);
        FrameShow(Child(STORE_DETAILS_CHILD_BADGE0), 0);
        FrameSendMessage(Child(STORE_DETAILS_CHILD_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
        m_price = price;
        // The answers are not used here. For a pack, OnTick asks again for iconFile until the
        // picture is set.
        for (uint32_t file : {row->imageFile, row->file2, row->frameFile, row->iconFile})
            if (file)
                StoreFileIsReady(file, 1);
        // Cleared for each kind, so a product that is no pack reports no skills, and OnTick does
        // not take the last pack's picture for this one's.
        m_counts = {0, 0};
        m_pictureSet = false;
        const uint32_t text = Child(STORE_DETAILS_CHILD_TEXT);
        const CodedString* second = TextEncodeId(row->descText);
        if (row->type == STORE_KIND_PLAIN || row->type == STORE_KIND_EDITION) {
            CtlTextMlSetCodedText(text, TextEncode(row->priceText, {{1, row->imageFile}, {2, row->file2},
                                                                     {3, row->frameFile}, {10, second}}));
            FrameShow(Child(STORE_DETAILS_CHILD_SKILLS_BUTTON), 0);
            FrameShow(Child(STORE_DETAILS_CHILD_PICTURE), 0);
        } else if (row->type == STORE_KIND_PACK) {
            // The fill has to run before the description is encoded, because it writes the counts
            // used as arguments 3 to 5. With 0 core and 3 chapter skills these are 3, 0 and 3.
            FrameSendMessage(Child(STORE_DETAILS_CHILD_SKILLS), STORE_SKILLS_MSG_FILL, (void*)(uintptr_t)product,
                             &m_counts);
            // The coded second text goes in last: encoding the description
            // makes new scratch strings.
            second = TextEncodeId(row->descText);
            CtlTextMlSetCodedText(text, TextEncode(row->priceText,
                                                   {{1, row->imageFile}, {2, row->file2},
                                                    {3, m_counts.core + m_counts.chapter}, {4, m_counts.core},
                                                    {5, m_counts.chapter}, {6, row->frameFile}, {10, second}}));
            const uint32_t button = Child(STORE_DETAILS_CHILD_SKILLS_BUTTON);
            FrameShow(button, 1);
            // The list is hidden below, so the button must not stay checked.
            CtlBtnSetChecked(button, 0);
            // If no material can be made yet, m_pictureSet stays false and OnTick tries again.
            SetPackPicture(row->iconFile);
            FrameShow(Child(STORE_DETAILS_CHILD_PICTURE), 1);
        }
        FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), 0);
        FrameInvalidate(frameId);
        // The set of visible children may have changed, and OnLayout leaves no room for most of
        // the hidden ones.
        FrameInvalidateLayout(frameId);
        FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
    }

    // Answers from the members, not from the children, so it reports what Show and UpdateButtons
    // last worked out.
    StoreDetailsState State() const {
        return {m_product, m_statusText, m_statusParam,
                {m_price.price[0], m_price.price[1], m_price.price[2], m_price.price[3]},
                m_price.currency, m_price.regular, m_counts.core, m_counts.chapter};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Button(uint32_t code, uint32_t text, uint32_t styles) {
        FrameCreate(frameId, styles, code, UiCtlBtnProc, const_cast<wchar_t*>(TextEncodeId(text)), nullptr);
    }
    // Places a child below the previous one, with the spacing in front of it. A hidden child takes
    // neither room nor spacing. widest may be null; otherwise it is only ever raised.
    void PlaceShown(uint32_t code, uint32_t flags, float t, FrameRect* m, float* widest) {
        const uint32_t child = Child(code);
        if (!FrameIsShown(child))
            return;
        FrameMarginsAdvance(t, FRAME_MARGINS_TOP, m);
        FrameMarginsParams placed = {};
        FrameMarginsPlace(child, flags, m, &placed);
        if (widest && placed.outWidth > *widest)
            *widest = placed.outWidth;
    }
    void SetPackPicture(uint32_t fileId) {
        const HGrMaterial material = StorePackMaterial(fileId);
        if (!material)
            return;
        CtlImageRecord record = {material, {1, 1}, {0, 0}, {STORE_PACK_PICTURE, STORE_PACK_PICTURE}};
        FrameSendMessage(Child(STORE_DETAILS_CHILD_PICTURE), CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        // Closed only after the message, since the record passes the handle to the image control.
        HandleClose(material);
        m_pictureSet = true;
    }
    // Sets the buttons, price and status line from the cart's current answer for m_product, which
    // must be a valid row. Without a cart the status is STORE_STATUS_NONE, which disables both
    // buttons and hides the price.
    void UpdateButtons() {
        StoreCart* cart = StoreQueryCart();
        const uint32_t status = cart ? StoreCartGetStatus(cart, m_product) : STORE_STATUS_NONE;
        FrameEnable(Child(STORE_DETAILS_CHILD_ADD), status == STORE_STATUS_ADDABLE);
        FrameEnable(Child(STORE_DETAILS_CHILD_SECOND), status == STORE_STATUS_ADDABLE);
        FrameShow(Child(STORE_DETAILS_CHILD_SECOND), StoreCartIsOffered(m_product) != 0);
        FrameShow(Child(STORE_DETAILS_CHILD_PRICE), status == STORE_STATUS_ADDABLE);
        const bool inCart = cart && StoreCartGetCount(cart, m_product) != 0;
        // Three cases: an addable product shows its price, one that cannot be added shows the
        // reason, and one that cannot be added again because it is already in the cart shows
        // neither.
        const bool line = status != STORE_STATUS_ADDABLE && !inCart;
        const uint32_t statusLine = Child(STORE_DETAILS_CHILD_STATUS);
        // Cleared first, so that State reports 0 while the line is hidden.
        m_statusText = 0;
        m_statusParam = 0;
        if (line) {
            m_statusText = StoreDetailsStatusText(status);
            // This text takes a second text as argument 10. For product 52 it is 0x13457 with
            // 0xC9C7 put in.
            if (status == STORE_STATUS_NEEDS_ACCESS) {
                m_statusParam = StoreDetailsChapterText(m_product);
                const CodedString* chapter = TextEncodeId(m_statusParam);
                CtlTextSetCodedText(statusLine, TextEncode(m_statusText, {{10, chapter}}));
            } else {
                CtlTextSetCodedText(statusLine, TextEncodeId(m_statusText));
            }
        }
        FrameShow(statusLine, line);
    }
    void Add() {
        const StoreData* row = ConstStoreGet(m_product);
        const uint32_t text = Child(STORE_DETAILS_CHILD_TEXT);
        const FramePoint at = FrameMapPoint(text, {0, 0}, frameId);
        const FrameRect rect = FrameGetClientRect(text);
        // The flight starts from the description's rectangle in the page's coordinates. The end
        // fields stay 0, as the page does not know where the cart is. The record is local, so the
        // parent has to copy what it needs after the call.
        StoreFlightParam flight = {row->imageFile, at.x, at.y, rect.x1 - rect.x0, rect.y1 - rect.y0, 0, 0, 0, 0};
        FrameNotifyParent(frameId, STORE_DETAILS_NOTIFY_ADD, &flight, nullptr);
        if (StoreCart* cart = StoreQueryCart()) {
            // The page may have been shown again by the cart's broadcast.
            if (StoreCartGetStatus(cart, m_product) == STORE_STATUS_ADDABLE)
                StoreCartAdd(cart, m_product);
        }
        // The add may have used up the product's limit. A product with a maxCount of 1 now has
        // both buttons disabled and its price hidden.
        UpdateButtons();
        StorePlayClickSound();
    }
    // After a language change: the row of the same server product in the
    // current variant, else the first row of the old row's variant.
    void FollowVariant() {
        const StoreData* old = ConstStoreGet(m_product);
        const uint32_t variant = StoreGetVariant();
        if (old->variant == variant)
            return;
        const StoreCategory category = ConstStoreGetCategory(old->category);
        const uint32_t serverId = StoreGetServerProductId(m_product);
        // The first match in category order wins, and a row of variant 0 fits every variant. With
        // product 1 of variant 2 on show and variant 3 current, this finds product 3, which has
        // the same server product.
        for (const StoreData* const* at = category.first; at != category.last; ++at)
            if (StoreGetServerProductId((*at)->index) == serverId && ((*at)->variant == variant || !(*at)->variant)) {
                Show((*at)->index);
                return;
            }
        // Compares with the old row's variant, not the current one. When product 1 has no
        // counterpart in variant 4, the search ends at row 0, whose variant is 0. If nothing
        // matches here either, the page stays as it is.
        for (const StoreData* const* at = category.first; at != category.last; ++at)
            if ((*at)->variant == old->variant || !(*at)->variant) {
                Show((*at)->index);
                return;
            }
    }

    // The starting value is no row of the table, so it must be tested for before m_product goes to
    // ConstStoreGet.
    uint32_t m_product = STORE_DETAILS_NO_PRODUCT;
    uint32_t m_statusText = 0, m_statusParam = 0;
    StorePriceRecord m_price = {};
    StoreSkillCounts m_counts = {0, 0};
    bool m_pictureSet = false;
};

}  // namespace

// Handles the page's two own messages, then offers codes from FRAME_MSG_EX upwards to OnCode, and
// leaves the rest to UiCtlInstanceRun. The instance may be null: the two messages then still
// return 1, but nothing is shown and out is not written.
int StoreDetailsPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StoreDetailsPage* page = StoreInstanceOf<StoreDetailsPage>(hdr);
    switch (hdr->msgId) {
    case STORE_DETAILS_MSG_SHOW:
        if (page)
            page->Show((uint32_t)(uintptr_t)param);
        return 1;
    case STORE_DETAILS_MSG_GET_STATE:
        if (out && page)
            *static_cast<StoreDetailsState*>(out) = page->State();
        return 1;
    default:
        break;
    }
    if (hdr->msgId >= FRAME_MSG_EX && page && page->OnCode(hdr->msgId, param))
        return 1;
    return UiCtlInstanceRun<StoreDetailsPage>(hdr, param, out);
}
