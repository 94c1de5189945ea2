// The store's pay-by-phone page: two method options, two method panels
// that slide in when the server has named the method's details, the entry
// and sending of the player's phone number, the service's web pages and a
// help popup.
#include "game/ui/store/storephone.h"

#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeprice.h"

namespace {

// Methods are numbered 0 and 1, so 2 stands for no choice. The page passes an option's child code
// to Choose as the mode, which means the two option codes must remain 0 and 1.
constexpr uint32_t STORE_PHONE_MODE_NONE = 2;
// The number's field in the purchase request: 18 characters with the
// terminator.
constexpr uint32_t STORE_PHONE_NUMBER_CHARS = 18;
constexpr uint32_t STORE_PHONE_TEXT_WAIT = 41250;
// Used as the smooth time of the four sliding positions and also passed to the fades when the help
// popup opens and closes, so a change here affects both.
constexpr float STORE_PHONE_SMOOTH = 0.25f;
// Fractions of the root frame at which the two options are centred. On a root 1200 wide the
// centres fall at 396 and 792.
constexpr float STORE_PHONE_THIRD = 0.33f;
constexpr float STORE_PHONE_TWO_THIRDS = 0.66f;

const StorePhoneApi s_storePhoneGcApi = {GcApiStoreGetValues, GcApiStorePurchaseByPhone};
// The page calls the server through this pointer, so a replacement set with IStorePhoneSetApi
// takes effect from the next call. It is never null, because setting null restores the default
// table.
const StorePhoneApi* s_storePhoneApi = &s_storePhoneGcApi;

// Method 0 is asked for with flag 1, method 1 with 0.
uint32_t StorePhoneFlag(uint32_t method) {
    // The page's OnNotify writes the same mapping out by hand for the purchase call, so the two
    // must be changed together.
    return method == 0 ? 1 : 0;
}

void StorePhoneImage(uint32_t frame, uint32_t fileId, FramePoint scale, FramePoint offset, FrameSize size) {
    // If no material can be made the frame simply stays without a picture. The handle belongs to
    // this function and is closed only after the image message has returned.
    if (const HGrMaterial material = StoreCreatePictureMaterial(fileId, nullptr)) {
        CtlImageRecord record = {material, scale, offset, size};
        FrameSendMessage(frame, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        HandleClose(material);
    }
}

// The text may be null for a frame that is filled later, as the panel does for its name and
// instructions. A negative style leaves the frame's own style in place.
uint32_t StorePhoneMlText(uint32_t parent, uint32_t code, const CodedString* text, int32_t textStyle = -1) {
    const uint32_t frame = FrameCreate(parent, 0x300, code, CtlTextMlProc, const_cast<CodedString*>(text), nullptr);
    if (textStyle >= 0)
        FrameSetTextStyle(frame, textStyle);
    return frame;
}

FrameSize StorePhoneRootSize() {
    FrameSize size = {};
    FrameGetPlacement(0, nullptr, &size, nullptr, nullptr);
    return size;
}

// The width is held at zero or more because callers subtract margins from it: the option panel
// asks for 128 - 2 * P, which turns negative once P exceeds 64.
float StorePhoneHeight(uint32_t frame, float width) {
    return FrameMeasure(frame, {width > 0 ? width : 0, 0}).height;
}

// --- The help popup ------------------------------------------------------------

class StorePhoneHelp final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // The create data points at the creation parameter rather than being it, hence the extra
        // dereference. The parameter here is the panel's number buffer; a missing one gives an
        // empty text.
        const wchar_t* number = data ? *static_cast<const wchar_t* const*>(data) : nullptr;
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t picture = FrameCreate(frameId, 0x300, i, CtlImgProc, nullptr, nullptr);
            // All six pictures are cut from one image, each 83/512 of its width. Picture 5 starts
            // at 415/512 and ends at 498/512, still inside the image.
            StorePhoneImage(picture, 327195, {83.0f / 512, 60.0f / 64}, {i * 83.0f / 512, 0}, {83, 60});
        }
        StorePhoneMlText(frameId, STORE_PHONE_HELP_CHILD_NUMBER, TextEncode(63377, {{7, number ? number : L""}}));
        // Steps pairs picture i with the text at code i + 7. The number text must therefore have
        // code 7, with these five following at 8 to 12.
        const uint32_t texts[5] = {63426, 63427, 63433, 63434, 63435};
        for (uint32_t i = 0; i < 5; ++i)
            StorePhoneMlText(frameId, 8 + i, TextEncodeId(texts[i]));
        const uint32_t close = FrameCreate(frameId, 0x26300, STORE_PHONE_HELP_CHILD_CLOSE, UiCtlBtnProc,
                                           const_cast<CodedString*>(TextEncodeId(40)), nullptr);
        FrameSetClassFlags(close, UiCtlBtnProc, 2, 0);
        FrameSubclass(frameId, UiCtlDlgProc, 0);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.childCode != STORE_PHONE_HELP_CHILD_CLOSE || n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        StorePlayClickSound();
        FrameFadeOpacity(frameId, 1.0f, 0.0f, STORE_PHONE_SMOOTH, 1);
    }
    // Two rows of three steps: a picture over its text.
    float Steps(float P, bool place) {
        // Runs once to measure and once to place, so both use the same arithmetic. top includes a
        // gap of 2 * P after a row, while total holds the bare row heights. With P 10 and two rows
        // of 110, the second row starts at 130 and the result is 220.
        float top = 0;
        float total = 0;
        for (uint32_t rowStart = 0; rowStart < 6; rowStart += 3) {
            float tallest = 0;
            for (uint32_t i = rowStart; i < rowStart + 3; ++i) {
                const FrameSize pic = FrameMeasure(Child(i), {0, 0});
                const float th = StorePhoneHeight(Child(i + 7), 150);
                tallest = tallest > pic.height + th + P ? tallest : pic.height + th + P;
                if (place) {
                    // Columns are 150 wide with P between them: with P 10 they start at 10, 170
                    // and 330, within the measured width of 510.
                    const float x = P + (i - rowStart) * (150 + P);
                    // Vertical positions grow upwards from the bottom edge, so distances from the
                    // top are subtracted from m_height, which OnLayout must have set first.
                    const float yTop = m_height - P - top;
                    FrameSetRect(Child(i), {x + (150 - pic.width) / 2, yTop - pic.height}, pic);
                    FrameSetRect(Child(i + 7), {x, yTop - pic.height - P - th}, {150, th});
                }
            }
            top += 2 * P + tallest;
            total += tallest;
        }
        return total;
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float P = StoreHalfTextHeight(frameId);
        m_height = layout->clientHeight;
        Steps(P, true);
        const uint32_t close = Child(STORE_PHONE_HELP_CHILD_CLOSE);
        const FrameSize b = FrameMeasure(close, {0, 0});
        FrameSetRect(close, {layout->clientWidth - P - b.width, P}, b);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (!measure->size)
            return;
        const float P = StoreHalfTextHeight(frameId);
        // Measuring must not place anything, since m_height is known only at layout. The 4 * P in
        // the height are one above the rows, two between them and one below the button. With P 10,
        // rows of 110 and a button of 20 the height is 280, and the second row ends at 30, exactly
        // the button's top.
        const float steps = Steps(P, false);
        *measure->size = {450 + 6 * P, 4 * P + steps + FrameMeasure(Child(STORE_PHONE_HELP_CHILD_CLOSE), {0, 0}).height};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    float m_height = 0;
};

// --- The option panel ------------------------------------------------------------

class StorePhoneOption final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // The creation parameter is the method number itself stored in a pointer, not an address,
        // so it is converted and never followed.
        m_method = data ? (uint32_t)(uintptr_t) * static_cast<void* const*>(data) : 0;
        const uint32_t picture = FrameCreate(frameId, 0x300, STORE_PHONE_OPTION_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
        StorePhoneImage(picture, m_method == 0 ? 329731 : 329733, {1, 1}, {0, 0}, {128, 128});
        FrameCreate(frameId, 0x300, STORE_PHONE_OPTION_CHILD_TEXT, CtlTextProc,
                    const_cast<CodedString*>(TextEncodeId(m_method == 0 ? 71949 : 71950)), nullptr);
        FrameCreate(frameId, 0x300, STORE_PHONE_OPTION_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr);
        FrameSubclass(frameId, StorePageFrameProc, 0);
        FrameSubclass(frameId, StoreHoverFrameProc, 0);
        FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (!mouse || mouse->button != 0)
            return;
        // Notification 7 is what the page's OnNotify takes from an option as a choice of method;
        // it then calls Choose with this frame's child code.
        FrameNotifyParent(frameId, 7, nullptr, nullptr);
        FrameInvalidate(frameId);
        StorePlayClickSound();
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float P = StoreHalfTextHeight(frameId);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsAdvance(20, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        FrameMarginsPlace(Child(STORE_PHONE_OPTION_CHILD_PICTURE), 304, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_TOP, &m);
        // The inset of 20 at the sides was for the picture only. Price and text get the full width
        // back and are then placed from the bottom up, the price first and so lowest.
        m.x0 = 0;
        m.x1 = layout->clientWidth;
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(STORE_PHONE_OPTION_CHILD_PRICE), 259, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(STORE_PHONE_OPTION_CHILD_TEXT), 259, &m, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (!measure->size)
            return;
        // With P 10 the option is 128 wide and 158 plus the two text heights tall, each text being
        // measured at a width of 108.
        const float P = StoreHalfTextHeight(frameId);
        *measure->size = {128, 128 + 3 * P + StorePhoneHeight(Child(STORE_PHONE_OPTION_CHILD_PRICE), 128 - 2 * P) +
                                   StorePhoneHeight(Child(STORE_PHONE_OPTION_CHILD_TEXT), 128 - 2 * P)};
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

private:
    uint32_t m_method = 0;
};

// --- The method panel ------------------------------------------------------------

// Which service page a link opens.
const char* StorePhoneServicePage(uint32_t child) {
    switch (child) {
    case STORE_PHONE_PANEL_CHILD_PRIVACY: return "privacy.aspx";
    case STORE_PHONE_PANEL_CHILD_SUPPORT: return "support.aspx";
    case STORE_PHONE_PANEL_CHILD_TERMS: return "terms.aspx";
    // Null tells OpenServicePage that the child is not a link, and it then opens nothing.
    default: return nullptr;
    }
}

class StorePhonePanel final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        m_method = data ? (uint32_t)(uintptr_t) * static_cast<void* const*>(data) : 0;
        const uint32_t send = FrameCreate(frameId, 0x20300, STORE_PHONE_PANEL_CHILD_SEND, UiCtlBtnProc,
                                          const_cast<CodedString*>(TextEncodeId(31)), nullptr);
        // The entry starts empty, so there is nothing to send yet. From here on the button follows
        // the entry's length through the change notification.
        FrameEnable(send, 0);
        for (uint32_t code : {STORE_PHONE_PANEL_CHILD_STEP1, STORE_PHONE_PANEL_CHILD_STEP2})
            StorePhoneImage(FrameCreate(frameId, 0x300, code, CtlImgProc, nullptr, nullptr), 200559, {1, 1}, {0, 0},
                            {16, 16});
        StorePhoneImage(FrameCreate(frameId, 0x300, STORE_PHONE_PANEL_CHILD_PHONE, CtlImgProc, nullptr, nullptr),
                        329739, {1, 1}, {0, 0}, {128, 128});
        StorePhoneImage(FrameCreate(frameId, 0x300, STORE_PHONE_PANEL_CHILD_GB_NOTE, CtlImgProc, nullptr, nullptr),
                        329737, {0.8671875f, 0.84375f}, {0, 0}, {222, 27});
        StorePhoneImage(FrameCreate(frameId, 0x300, STORE_PHONE_PANEL_CHILD_LOGO, CtlImgProc, nullptr, nullptr),
                        329735, {1, 0.6875f}, {0, 0}, {128, 44});
        FrameCreate(frameId, 0x800300, STORE_PHONE_PANEL_CHILD_ENTRY, UiCtlEditProc, nullptr, nullptr);
        FrameSetTextStyle(FrameCreate(frameId, 0x300, STORE_PHONE_PANEL_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr),
                          7);
        // These two have no text yet: TakePrice supplies the name, and TakeInfo the instructions
        // once the server has answered.
        StorePhoneMlText(frameId, STORE_PHONE_PANEL_CHILD_NAME, nullptr, 7);
        StorePhoneMlText(frameId, STORE_PHONE_PANEL_CHILD_INSTRUCTIONS, nullptr, 7);
        // The texts go to six consecutive child codes starting at the help link, so their order
        // must match the order of those codes. A swap would put a link's wording on a child that
        // opens a different page.
        const uint32_t texts[6] = {63256, 78153, 63046, 63437, 68152, 63436};
        for (uint32_t i = 0; i < 6; ++i)
            StorePhoneMlText(frameId, STORE_PHONE_PANEL_CHILD_HELP_LINK + i, TextEncodeId(texts[i]));
        FrameSubclass(frameId, StorePageFrameProc, 0);
        // The broadcast reaches both panels when a purchase has ended. The proc handles it like
        // STORE_PHONE_MSG_RESET, which releases the controls that Send locked.
        FrameRegisterBroadcast(frameId, STORE_MSG_PURCHASE_DONE);
    }

    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        switch (n.childCode) {
        case STORE_PHONE_PANEL_CHILD_SEND:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Send();
            break;
        case STORE_PHONE_PANEL_CHILD_ENTRY:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(STORE_PHONE_PANEL_CHILD_SEND), CtlEditGetTextLength(n.frameId) != 0);
            break;
        case STORE_PHONE_PANEL_CHILD_HELP_LINK:
            if (n.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED) {
                // A popup that still exists under this code is kept instead of creating a second
                // one. It receives the number buffer of this panel, which TakeInfo has filled by
                // the time the page shows the panel.
                if (!Child(STORE_PHONE_PANEL_CHILD_HELP)) {
                    FrameCreate(frameId, 0x30, STORE_PHONE_PANEL_CHILD_HELP, StorePhoneHelpProc, m_number, nullptr);
                    FrameFadeOpacity(frameId, 0.0f, 1.0f, STORE_PHONE_SMOOTH, 4);
                }
                StorePlayClickSound();
            }
            break;
        case STORE_PHONE_PANEL_CHILD_PRIVACY:
        case STORE_PHONE_PANEL_CHILD_SUPPORT:
        case STORE_PHONE_PANEL_CHILD_TERMS:
            if (n.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED) {
                OpenServicePage(StorePhoneServicePage(n.childCode));
                StorePlayClickSound();
            }
            break;
        default:
            break;
        }
    }

    // Undoes the lock set by Send and empties the entry for the next number. The button is set
    // from the text length at the end, so it ends up disabled with the entry empty, whatever the
    // clearing notified in between.
    void Reset() {
        const uint32_t entry = Child(STORE_PHONE_PANEL_CHILD_ENTRY);
        FrameEnable(Child(STORE_PHONE_PANEL_CHILD_SEND), 0);
        FrameEnable(entry, 1);
        CtlEditSetText(entry, L"");
        FrameEnable(Child(STORE_PHONE_PANEL_CHILD_SEND), CtlEditGetTextLength(entry) != 0);
    }

    // Stores the server's details before building the text, because the instructions are made from
    // m_number. The help popup later reads the same buffer. The help link belongs to method 0
    // alone, and the note needs both method 0 and the GB country code.
    void TakeInfo(const StorePhoneInfoMsg& msg) {
        m_country = StorePhoneInfoCountry(msg, m_country);
        StorePhoneInfoText(msg, m_method, m_number);
        const uint32_t instructions = Child(STORE_PHONE_PANEL_CHILD_INSTRUCTIONS);
        CtlTextMlSetCodedText(instructions, TextEncode(m_method == 0 ? 63045 : 77599, {{7, m_number}}));
        FrameShow(Child(STORE_PHONE_PANEL_CHILD_HELP_LINK), m_method == 0);
        FrameShow(Child(STORE_PHONE_PANEL_CHILD_GB_NOTE), m_method == 0 && m_country == STORE_PHONE_COUNTRY_GB);
    }

    void TakePrice(const StorePriceRecord& record) {
        FrameSendMessage(Child(STORE_PHONE_PANEL_CHILD_PRICE), STORE_PRICE_MSG_SET, const_cast<StorePriceRecord*>(&record),
                         nullptr);
        // The price comes with the message but the product name is looked up through the cart, so
        // the cart must already hold the product. Without a cart the name of product 0 is shown.
        const StoreCart* cart = StoreQueryCart();
        const uint32_t product = cart ? StoreCartGetPhoneProduct(cart) : 0;
        CtlTextMlSetCodedText(Child(STORE_PHONE_PANEL_CHILD_NAME), TextEncodeId(ConstStoreGet(product)->nameText));
    }

    // Answers STORE_PHONE_PANEL_MSG_GET_STATE with a copy, so the caller holds no pointer into the
    // panel.
    StorePhonePanelState State() const {
        StorePhonePanelState state = {m_country, {}};
        wcsncpy(state.number, m_number, 20);
        return state;
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float W = layout->clientWidth, H = layout->clientHeight;
        const float P = StoreHalfTextHeight(frameId);
        FrameRect m = {0, 0, W, H};
        // The rectangle m is handed from call to call as the space still free, so the order of the
        // placements is the layout. Moving a line shifts what comes after it.
        FrameMarginsAdvance(25, FRAME_MARGINS_EDGE_FLAGS, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_LOGO), 276, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_STEP2), 304, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_PRICE), 24, &m, nullptr);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_NAME), 274, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        // The three links are set side by side and use up the row from the left. The saved edges
        // give the rows above them the full width again, after NOTE2 has taken what remains of
        // this row.
        const FrameRect kept = m;
        for (uint32_t code : {STORE_PHONE_PANEL_CHILD_TERMS, STORE_PHONE_PANEL_CHILD_PRIVACY, STORE_PHONE_PANEL_CHILD_SUPPORT}) {
            FrameMarginsPlace(Child(code), 133, &m, nullptr);
            FrameMarginsAdvance(P, FRAME_MARGINS_LEFT, &m);
        }
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_NOTE2), 265, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        m.x0 = kept.x0;
        m.x1 = kept.x1;
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_STEP1), 289, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_GB_NOTE), 265, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        // Receives the width given to the phone picture. The entry row is later cut on the right
        // by that width plus 25, so that it ends before the picture; a width of 128 takes off 153.
        FrameMarginsParams phone = {};
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_PHONE), 148, &m, &phone);
        FrameMarginsAdvance(25, FRAME_MARGINS_LEFT, &m);
        FrameMarginsAdvance(25, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_INSTRUCTIONS), 276, &m, nullptr);
        FrameMarginsAdvance(phone.outWidth + 25, FRAME_MARGINS_RIGHT, &m);
        FrameMarginsAdvance(25, FRAME_MARGINS_TOP, &m);
        // The button and the entry share this row, the button being placed first and the entry
        // taking the rest. The saved edges then restore the row's width for the help link and the
        // note below.
        const FrameRect entryRow = m;
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_SEND), 152, &m, nullptr);
        FrameMarginsAdvance(5, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_ENTRY), 304, &m, nullptr);
        m.x0 = entryRow.x0;
        m.x1 = entryRow.x1;
        FrameMarginsAdvance(2 * P, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_HELP_LINK), 304, &m, nullptr);
        FrameMarginsAdvance(2 * P, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(Child(STORE_PHONE_PANEL_CHILD_NOTE1), 48, &m, nullptr);
        if (const uint32_t help = Child(STORE_PHONE_PANEL_CHILD_HELP)) {
            // The popup is laid over the whole panel, so it needs a fresh rectangle instead of
            // what the margins have left of m. It is absent until the help link is clicked.
            FrameRect whole = {0, 0, W, H};
            FrameMarginsPlace(help, 2, &whole, nullptr);
        }
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {575, 406};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Locks the button and the entry so that one number cannot be sent twice; Reset unlocks them
    // on STORE_MSG_PURCHASE_DONE. The number is read into a local array and passed by pointer, so
    // the page must copy it before the notification returns, which its OnNotify does.
    void Send() {
        FrameBroadcastMessage(STORE_MSG_PURCHASE_WAIT, nullptr, nullptr);
        const uint32_t entry = Child(STORE_PHONE_PANEL_CHILD_ENTRY);
        FrameEnable(Child(STORE_PHONE_PANEL_CHILD_SEND), 0);
        FrameEnable(entry, 0);
        wchar_t number[STORE_PHONE_NUMBER_CHARS] = {};
        CtlEditGetText(entry, number, STORE_PHONE_NUMBER_CHARS);
        FrameNotifyParent(frameId, 6, number, nullptr);
        StorePlayClickSound();
    }

    // Does nothing when the child has no page, when there is no cart to name the product, or when
    // no address can be built into the buffer.
    void OpenServicePage(const char* page) {
        const StoreCart* cart = StoreQueryCart();
        if (!page || !cart)
            return;
        char address[256];
        if (!StorePhoneServiceAddress(StoreCartGetPhoneProduct(cart), m_method, m_country, page, address,
                                      sizeof(address)))
            return;
        UrlOpenA(address);
    }

    // Holds until the first server details arrive; TakeInfo passes the current value in and stores
    // the result.
    uint32_t m_country = STORE_PHONE_COUNTRY_GB;
    wchar_t m_number[STORE_PHONE_TEXT1_CHARS + 1] = {};
    uint32_t m_method = 0;
};

// --- The page ------------------------------------------------------------------------

class StorePhonePage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        for (uint32_t i = 0; i < 4; ++i) {
            MathSmoothDampValue2& s = *Smoother(i);
            // Gives the smoothers a defined start. Setup, called below, then sets their smooth
            // time and positions through ResetPositions.
            s = {1.0f, {0, 0}, {0, 0}, {0, 0}};
        }
        FrameCreate(frameId, 0x300, STORE_PHONE_CHILD_OPTION0, StorePhoneOptionProc, (void*)0, nullptr);
        FrameCreate(frameId, 0x300, STORE_PHONE_CHILD_OPTION1, StorePhoneOptionProc, (void*)1, nullptr);
        FrameCreate(frameId, 0x300, STORE_PHONE_CHILD_PANEL0, StorePhonePanelProc, (void*)0, nullptr);
        FrameCreate(frameId, 0x300, STORE_PHONE_CHILD_PANEL1, StorePhonePanelProc, (void*)1, nullptr);
        // Pre-render drives the sliding, the event message brings the server's replies, and
        // STORE_MSG_PAY_BY_PHONE sets the page up again for another product.
        for (uint32_t msg : {(uint32_t)FRAME_MSG_PRE_RENDER, (uint32_t)FRAME_MSG_EVENT_MESSAGE, (uint32_t)STORE_MSG_PAY_BY_PHONE})
            FrameRegisterBroadcast(frameId, msg);
        FrameSetMouseFlags(frameId, 0, ~0u);
        const StoreCart* cart = StoreQueryCart();
        // Must come after the children exist, since Setup measures them and sends them prices.
        Setup(cart ? StoreCartGetPhoneProduct(cart) : 0);
    }

    void Setup(uint32_t product) {
        const StoreCart* cart = StoreQueryCart();
        const bool offered = StoreCartIsOffered(product) != 0;
        // The mode has to be cleared before Choose(1) below, because Choose returns at once for
        // the mode already set and a second visit would then request nothing.
        m_mode = STORE_PHONE_MODE_NONE;
        ResetPositions();
        OptionsToMiddle();
        // When the product is not offered for both methods, the options are hidden and method 1 is
        // requested without asking the player.
        if (!offered)
            Choose(1);
        FrameShow(Child(STORE_PHONE_CHILD_OPTION0), offered);
        FrameShow(Child(STORE_PHONE_CHILD_OPTION1), offered);
        if (!cart)
            return;
        m_currentItem = StoreCartGetPhoneServerId(cart);
        // One record serves both methods in turn: the first prices go to option 0 and panel 0,
        // then the array is overwritten for option 1 and panel 1. The sends must stay between the
        // two reads.
        StorePriceRecord record = {{}, cart->currency, 0};
        StoreCartGetPrices2(cart, record.price);
        FrameSendMessage(Child(STORE_PHONE_CHILD_OPTION0), STORE_PHONE_MSG_PRICE, &record, nullptr);
        FrameSendMessage(Child(STORE_PHONE_CHILD_PANEL0), STORE_PHONE_MSG_PANEL_PRICE, &record, nullptr);
        StoreCartGetPrices3(cart, record.price);
        FrameSendMessage(Child(STORE_PHONE_CHILD_OPTION1), STORE_PHONE_MSG_PRICE, &record, nullptr);
        FrameSendMessage(Child(STORE_PHONE_CHILD_PANEL1), STORE_PHONE_MSG_PANEL_PRICE, &record, nullptr);
    }

    // Asks the server for the method's details; the panel appears only when OnEventMessage gets
    // the answer. Choosing the current method again sends nothing.
    void Choose(uint32_t mode) {
        if (mode == m_mode)
            return;
        m_mode = mode;
        if (mode == STORE_PHONE_MODE_NONE) {
            ResetPositions();
            OptionsToMiddle();
            return;
        }
        const StoreCart* cart = StoreQueryCart();
        s_storePhoneApi->getValues(cart ? StoreCartGetPhoneServerId(cart) : m_currentItem, StorePhoneFlag(mode));
        // The page stays disabled behind the wait text until a reply arrives, so no second method
        // can be picked while one request is open.
        FrameEnable(frameId, 0);
        if (!Child(STORE_PHONE_CHILD_WAIT)) {
            const uint32_t wait = FrameCreate(frameId, 0x30, STORE_PHONE_CHILD_WAIT, CtlTextProc,
                                              const_cast<CodedString*>(TextEncodeId(STORE_PHONE_TEXT_WAIT)), nullptr);
            FrameSubclass(wait, UiCtlDlgProc, 0);
        }
    }

    void OnEventMessage(void* data) override {
        const auto* message = static_cast<const FrameMsgEventMessage*>(data);
        if (!message || message->code != GC_RESULT_STORE_VALUES)
            return;
        // Unlocking comes before the reply is judged, so that a failed or malformed reply does not
        // leave the page disabled under the wait text.
        FrameEnable(frameId, 1);
        if (const uint32_t wait = Child(STORE_PHONE_CHILD_WAIT))
            FrameDestroy(wait);
        StorePhoneInfoMsg msg;
        if (!StorePhoneInfoRead(message->data, message->bytes, &msg)) {
            // A reply of the right size goes to the error dialog whole.
            const bool whole = message->data && message->bytes == STORE_PHONE_INFO_BYTES;
            FrameNotifyParent(frameId, 6, whole ? const_cast<void*>(message->data) : nullptr, nullptr);
            return;
        }
        if (msg.result != 0) {
            FrameNotifyParent(frameId, 6, &msg, nullptr);
            return;
        }
        if (m_mode == STORE_PHONE_MODE_NONE)
            return;  // no method was asked for
        // From here the reply is good. The options move aside, the other panel leaves and the
        // chosen one slides in. Its reset clears an entry left from an earlier visit before the
        // new details are shown.
        OptionsToSide();
        const uint32_t brought = m_mode == 0 ? 0 : 1;
        SendAway(1 - brought);
        Bring(brought);
        const uint32_t panel = Child(STORE_PHONE_CHILD_PANEL0 + brought);
        FrameShow(panel, 1);
        FrameSendMessage(panel, STORE_PHONE_MSG_RESET, nullptr, nullptr);
        FrameSendMessage(panel, STORE_PHONE_MSG_TAKE_INFO, &msg, nullptr);
    }

    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if ((n.childCode == STORE_PHONE_CHILD_OPTION0 || n.childCode == STORE_PHONE_CHILD_OPTION1) && n.notifyId == 7) {
            Choose(n.childCode);
        } else if ((n.childCode == STORE_PHONE_CHILD_PANEL0 || n.childCode == STORE_PHONE_CHILD_PANEL1) &&
                   n.notifyId == 6) {
            // m_currentItem keeps the value NET_SHOP_ITEMS until a cart has named a product. In
            // that case the purchase is dropped, the broadcast unlocks the panel that Send has
            // locked, and the parent is notified with no reply attached.
            if (m_currentItem >= NET_SHOP_ITEMS) {
                LogMsgA(LOG_WARNING, "Store phone purchase not sent: product %u is not below NET_SHOP_ITEMS",
                        m_currentItem);
                FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, (void*)0, nullptr);
                FrameNotifyParent(frameId, 6, nullptr, nullptr);
                return;
            }
            const wchar_t* number = n.param ? static_cast<const wchar_t*>(n.param) : L"";
            wchar_t cut[STORE_PHONE_NUMBER_CHARS] = {};
            // Copies at most 17 characters into a zeroed array of 18, so the last one stays as the
            // terminator; a longer number is cut.
            wcsncpy(cut, number, STORE_PHONE_NUMBER_CHARS - 1);
            s_storePhoneApi->purchase(m_currentItem, n.childCode == STORE_PHONE_CHILD_PANEL0 ? 1 : 0, 1, cut);
        }
    }

    void OnPreRender(void* data) override {
        if (!data)
            return;
        // The other methods only set values and targets. The frames move here alone, by stepping
        // the four smoothers with the elapsed time.
        const float dt = static_cast<const FrameMsgPreRender*>(data)->seconds;
        for (uint32_t i = 0; i < 4; ++i)
            MathSmoothDamp2(Smoother(i), dt);
        FrameMove(Child(STORE_PHONE_CHILD_OPTION0), {m_option0.value.x, m_option0.value.y});
        FrameMove(Child(STORE_PHONE_CHILD_OPTION1), {m_option1.value.x, m_option1.value.y});
        FrameMove(Child(STORE_PHONE_CHILD_PANEL0), {m_panel0.value.x, m_panel0.value.y});
        FrameMove(Child(STORE_PHONE_CHILD_PANEL1), {m_panel1.value.x, m_panel1.value.y});
    }

    StorePhoneState State() const { return {m_mode, m_currentItem}; }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    MathSmoothDampValue2* Smoother(uint32_t i) {
        // The order differs from the child codes, so the index is good only for loops over all
        // four, from 0 to 3.
        MathSmoothDampValue2* all[4] = {&m_option0, &m_panel0, &m_option1, &m_panel1};
        return all[i];
    }
    MathSmoothDampValue2& Panel(uint32_t b) { return b == 0 ? m_panel0 : m_panel1; }
    FrameSize Measured(uint32_t code) { return FrameMeasure(Child(code), {0, 0}); }

    // Sets value and target together, so everything jumps to its starting place instead of sliding
    // there. The options wait at y -100 and the panels beyond the root's height. One measurement
    // does for both panels, as each reports the fixed size 575 by 406.
    void ResetPositions() {
        const FrameSize root = StorePhoneRootSize();
        for (uint32_t i = 0; i < 4; ++i)
            Smoother(i)->smoothTime = STORE_PHONE_SMOOTH;
        m_option0.value = m_option0.target = {STORE_PHONE_THIRD * root.width, -100};
        m_option1.value = m_option1.target = {STORE_PHONE_TWO_THIRDS * root.width, -100};
        const FrameSize p = Measured(STORE_PHONE_CHILD_PANEL0);
        for (MathSmoothDampValue2* panel : {&m_panel0, &m_panel1})
            panel->value = panel->target = {(root.width - p.width) / 2, p.height + root.height};
    }
    // Changes only the targets, so the options slide in from where they are. On a root 1200 wide,
    // options 128 wide get the left edges 332 and 728.
    void OptionsToMiddle() {
        const FrameSize root = StorePhoneRootSize();
        const FrameSize o0 = Measured(STORE_PHONE_CHILD_OPTION0), o1 = Measured(STORE_PHONE_CHILD_OPTION1);
        m_option0.target = {STORE_PHONE_THIRD * root.width - o0.width / 2, root.height / 2 - o0.height / 2};
        m_option1.target = {STORE_PHONE_TWO_THIRDS * root.width - o1.width / 2, root.height / 2 - o1.height / 2};
    }
    // Stacks the options near the left edge, centred at about one and two thirds of the height. On
    // a root 900 high with options 200 high, the targets are y 197 and 494.
    void OptionsToSide() {
        const FrameSize root = StorePhoneRootSize();
        const FrameSize o0 = Measured(STORE_PHONE_CHILD_OPTION0), o1 = Measured(STORE_PHONE_CHILD_OPTION1);
        m_option0.target = {10, STORE_PHONE_THIRD * root.height - o0.height / 2};
        m_option1.target = {10, STORE_PHONE_TWO_THIRDS * root.height - o1.height / 2};
    }
    // The value is first thrown back to y -1500, so the panel enters from below even if it was
    // last sent off past the top. On a root of 1920 by 1080 it comes to rest at 672.5, 337.
    void Bring(uint32_t b) {
        const FrameSize root = StorePhoneRootSize();
        const FrameSize p = Measured(STORE_PHONE_CHILD_PANEL0 + b);
        Panel(b).value = {(root.width - p.width) / 2, -1500};
        Panel(b).target = {(root.width - p.width) / 2, (root.height - p.height) / 2};
    }
    void SendAway(uint32_t b) {
        const FrameSize root = StorePhoneRootSize();
        const FrameSize p = Measured(STORE_PHONE_CHILD_PANEL0 + b);
        Panel(b).target = {(root.width - p.width) / 2, root.height + p.height};
    }

    MathSmoothDampValue2 m_option0 = {}, m_panel0 = {};
    // The starting value is one past the last valid product and marks that none is known; OnNotify
    // refuses to send a purchase with it.
    uint32_t m_currentItem = NET_SHOP_ITEMS;
    uint32_t m_mode = STORE_PHONE_MODE_NONE;
    MathSmoothDampValue2 m_option1 = {}, m_panel1 = {};
};

}  // namespace

void IStorePhoneSetApi(const StorePhoneApi* api) {
    s_storePhoneApi = api ? api : &s_storePhoneGcApi;
}

int StorePhonePageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StorePhonePage* page = StoreInstanceOf<StorePhonePage>(hdr);
    // The page's own messages are answered here and count as handled even when no instance exists
    // yet. The rest go to UiCtlInstanceRun, which serves the On methods.
    if (hdr->msgId == STORE_PHONE_MSG_GET_STATE) {
        if (page && out)
            *static_cast<StorePhoneState*>(out) = page->State();
        return 1;
    }
    if (hdr->msgId == STORE_MSG_PAY_BY_PHONE) {
        if (page)
            page->Setup((uint32_t)(uintptr_t)param);
        return 1;
    }
    return UiCtlInstanceRun<StorePhonePage>(hdr, param, out);
}

int StorePhoneOptionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_PHONE_MSG_PRICE) {
        // The option keeps no price itself; the record is passed straight on to its price child.
        if (StorePhoneOption* option = StoreInstanceOf<StorePhoneOption>(hdr))
            FrameSendMessage(option->Child(STORE_PHONE_OPTION_CHILD_PRICE), STORE_PRICE_MSG_SET, param, nullptr);
        return 1;
    }
    return UiCtlInstanceRun<StorePhoneOption>(hdr, param, out);
}

int StorePhonePanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // May be null, so each of the panel's own messages checks it before use and still returns 1.
    StorePhonePanel* panel = StoreInstanceOf<StorePhonePanel>(hdr);
    switch (hdr->msgId) {
    case STORE_PHONE_MSG_RESET:
    case STORE_MSG_PURCHASE_DONE:
        if (panel)
            panel->Reset();
        return 1;
    case STORE_PHONE_MSG_TAKE_INFO:
        if (panel && param)
            panel->TakeInfo(*static_cast<const StorePhoneInfoMsg*>(param));
        return 1;
    case STORE_PHONE_MSG_PANEL_PRICE:
        if (panel && param)
            panel->TakePrice(*static_cast<const StorePriceRecord*>(param));
        return 1;
    case STORE_PHONE_PANEL_MSG_GET_STATE:
        if (panel && out)
            *static_cast<StorePhonePanelState*>(out) = panel->State();
        return 1;
    default:
        return UiCtlInstanceRun<StorePhonePanel>(hdr, param, out);
    }
}

int StorePhoneHelpProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<StorePhoneHelp>(hdr, param, out);
}
