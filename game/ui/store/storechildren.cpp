// The store's small frames and shared controls.
#include "game/ui/store/storechildren.h"

#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeprice.h"
#include "game/ui/uiapi.h"

namespace {

// Implements the store's small frames: skinned and standard buttons, the logo, a totals box,
// notice lines, a badge and a product picture in flight. The procedures at the end receive the
// frame messages. Those without state answer here and pass the rest to FrameDefProc, while those
// with state handle their own message codes, then hand the rest to UiCtlInstanceRun, which drives
// the instance classes above them. The image lists are shared by the instances of a class, loaded
// when the class is registered and closed when it is unregistered, so painting has to test them
// for null.
constexpr uint32_t STORE_CHILD_SOUND_CLICK = 175330;
constexpr uint32_t STORE_CHILD_TEXT_OP = 7;
constexpr uint32_t STORE_CHILD_ART_FLAGS = 0x12;

// The store frame's buttons: the standard button with the store's styles
// and text.
int StoreChildButtonClass(const FrameMsgHdr* hdr, void* param, void* out, uint32_t styles, uint32_t textId) {
    // The styles are ORed in, so bits already set in the field survive, while the base procedure
    // and its create parameter are replaced. The message still goes on to FrameDefProc once the
    // fields are filled.
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->styles |= styles;
        *info->baseProc = UiCtlBtnProc;
        *info->baseCreateParam = const_cast<wchar_t*>(TextEncodeId(textId));
    }
    return FrameDefProc(hdr, param, out);
}

// Paints an art file over a rectangle on a layer, when that layer is built.
void StoreChildArt(uint32_t frame, const FrameMsgPaint& paint, const FrameRect& rect, uint32_t fileId, FrameDims dims,
                   uint32_t textureOp, uint32_t stageFlags, uint32_t layer) {
    // The layer argument is a bit index, not a mask: layer 1 tests bit 2 of paint.layers. It is
    // tested before the path lookup, and a file id that yields no path draws nothing.
    wchar_t path[3];
    if (!(paint.layers & (1u << layer)) || !FileIdToPath(fileId, path))
        return;
    FrameAddArt(frame, rect, path, dims, {0, 0}, {(float)dims.width, (float)dims.height}, textureOp, stageFlags, layer,
                nullptr);
}

// Has the same layer and path guards as StoreChildArt, but cuts the art in nine, so a border can
// follow a rectangle of another size than the picture.
void StoreChildNineSlice(uint32_t frame, const FrameMsgPaint& paint, const FrameRect& rect, uint32_t fileId,
                         FrameDims dims, uint32_t textureOp, uint32_t stageFlags, uint32_t layer) {
    wchar_t path[3];
    if (!(paint.layers & (1u << layer)) || !FileIdToPath(fileId, path))
        return;
    FrameAddArtNineSliceThirds(frame, rect, path, dims, textureOp, stageFlags, layer, nullptr);
}

// The image lists of the skinned buttons and the notice lines, made when
// their class is first used and closed when it is released.
HFrameImageList s_storeButtonLists[STORE_BUTTON_LISTS];
// Null until StoreNoticeLineProc sees its class registered, after a failed load, and again after
// release; whoever uses it has to test it first.
HFrameImageList s_storeNoticeList;

// Returns null when the file has no path. The caller owns the returned list and gives it back
// through StoreChildCloseList.
HFrameImageList StoreChildLoadList(uint32_t format, FrameDims cell, FrameDims art, uint32_t fileId, uint32_t cells) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    const HFrameImageList list = FrameImageListLoad(format, STORE_CHILD_TEXT_OP, 0x1A, cell, art, path, cells);
    return list;
}

// Takes the address of the handle so that it can be nulled: a second close then does nothing, and
// a paint that tests the handle skips the image instead of using a closed one.
void StoreChildCloseList(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

// --- The logo ------------------------------------------------------------

constexpr uint32_t STORE_LOGO_ART = 134737;
constexpr uint32_t STORE_LOGO_TEXT = 33141;

// The title text is child 0, created here and looked up again by that id at layout. The art goes
// on layer 1 and fills the client rectangle.
int StoreChildLogo(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t title = FrameCreate(frame, 0x4300, 0, CtlTextProc,
                                           const_cast<wchar_t*>(TextEncodeId(STORE_LOGO_TEXT)), nullptr);
        FrameSetTextStyle(title, 7);
        const GrColor white = {0xFFFFFFFF};
        CtlTextSetColor(title, &white);
        CtlMsgSend75(title, (const void*)(uintptr_t)64);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        if (const uint32_t title = FrameGetChild(frame, 0))
            FrameMarginsPlace(title, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER, &margins, nullptr);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        StoreChildArt(frame, paint, paint.clientRect, STORE_LOGO_ART, {512, 128}, STORE_CHILD_TEXT_OP,
                      STORE_CHILD_ART_FLAGS, 1);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        // A press of button 0 is consumed by returning 1; other buttons, or a message with no
        // data, fall through to FrameDefProc.
        if (param && static_cast<const FrameMsgMouse*>(param)->button == 0) {
            FrameNotifyParent(frame, 6, nullptr, nullptr);
            StorePlayClickSound();
            return 1;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// --- The skinned button ----------------------------------------------------

class StoreButton final : public UiCtlInstance {
public:
    uint32_t m_styles = 0;  // the frame's styles, kept by the procedure

    void OnCreate(void* data) override {
        // The create data points at a slot that holds the creator's parameter, hence the double
        // indirection. With no data the label starts with a null text.
        const void* text = data ? *static_cast<void* const*>(data) : nullptr;
        const uint32_t label =
            FrameCreate(frameId, 0, 0, CtlTextProc, const_cast<void*>(text), nullptr);
        if (FrameTestStyles(frameId, STORE_BUTTON_STYLE_WIDE | STORE_BUTTON_STYLE_LARGE))
            FrameSetTextStyle(label, 7);
        // StoreButtonProc copies the styles only into an instance it can find, so the first value
        // is read here. The all-ones mask lets every style bit through.
        m_styles = FrameTestStyles(frameId, ~0u);
        // Has to follow the creation of the label, since SetTextColour looks up child 0 and
        // returns early without it.
        SetTextColour();
    }
    // The glow model's handle is kept between paints, so it has to be released with the button.
    void OnDestroy() override { CloseGlow(); }
    // Layer 0 holds the button's cell and layer 1 the glow, both over the same square. The glow
    // sits on its own layer so that OnPreRender can change its strength through the kept model
    // without a repaint.
    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        const uint32_t list = StoreButtonArtList(m_styles);
        const FrameRect& r = paint.clientRect;
        // The art is a square with the shorter side of the client rectangle. In a 200 by 64 button
        // the side is 64, and the square covers x 0 to 64 when the art is on the left, or 136 to
        // 200 when it is on the right.
        const float side = r.x1 - r.x0 < r.y1 - r.y0 ? r.x1 - r.x0 : r.y1 - r.y0;
        const float left = StoreButtonArtLeft(list) ? r.x0 : r.x1 - side;
        const FrameRect square = {left, r.y0, left + side, r.y0 + side};
        if ((paint.layers & 1) && s_storeButtonLists[list]) {
            const uint32_t cell = StoreButtonCell(m_styles, FrameIsEnabled(frameId),
                                                  FrameIsMouseOver(frameId) != 0, m_pressed);
            HGrModel model = nullptr;
            FrameAddImage(frameId, square, s_storeButtonLists[list], cell, 0, &model);
            if (model) {
                if (!FrameIsEnabled(frameId)) {
                    const GrColor grey = {0x8F8F8F8F};
                    GrModelSetColor(model, &grey);
                }
                // Only the tint needs this model, so its handle is closed at once, unlike that of
                // the glow model below.
                HandleClose(model);
            }
        }
        if (paint.layers & 2) {
            // A rebuilt layer gets a new model, so the old handle is closed before FrameAddImage
            // overwrites it. With the glow off this also leaves m_glowModel null, and OnPreRender
            // has nothing to change.
            CloseGlow();
            if (m_glowOn && s_storeButtonLists[list])
                FrameAddImage(frameId, square, s_storeButtonLists[list], STORE_BUTTON_CELL_GLOW, 1, &m_glowModel);
        }
    }
    void OnMouseDown(void* data) override {
        if (data && static_cast<const FrameMsgMouse*>(data)->button == 0)
            Press();
    }
    void OnEnable(void*) override { SetTextColour(); }
    // The mouse changes both the label's colour and the cell chosen in OnPaint, so the frame is
    // repainted as well.
    void OnMouseHover(void*) override {
        SetTextColour();
        FrameInvalidate(frameId);
    }
    // Runs while the glow is on and makes it pulse by swinging the damped value between its two
    // targets.
    void OnPreRender(void* data) override {
        if (!m_glowOn || !data)
            return;
        MathSmoothDamp(&m_glow, static_cast<const FrameMsgPreRender*>(data)->seconds);
        // A damped value closes in on its target ever more slowly, so the direction turns at 0.9
        // and 0.1 rather than at 1 and 0. The exact comparisons hold because the target is only
        // given the constants 0 and 1.
        if (m_glow.value > 0.9f && m_glow.target == 1.0f)
            m_glow.target = 0.0f;
        else if (m_glow.value < 0.1f && m_glow.target == 0.0f)
            m_glow.target = 1.0f;
        // There is no model until layer 1 has been painted after SetGlow, and none if the image
        // list failed to load.
        if (m_glowModel) {
            float byte = m_glow.value * 255.0f;
            // Clamped before the conversion, because a negative float has no defined value as an
            // unsigned integer. The 0.5 added below rounds to nearest: a value of 0.5 gives 127.5
            // and ends as 128.
            byte = byte < 0.0f ? 0.0f : byte > 255.0f ? 255.0f : byte;
            GrModelSetSubmodelFlagByte(m_glowModel, (uint32_t)(byte + 0.5f));
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        const bool left = FrameTestStyles(frameId, STORE_BUTTON_STYLE_WIDE | STORE_BUTTON_STYLE_LARGE);
        const uint32_t edge = left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT;
        // Sets aside a square of the client height for the art; the label gets the rest. In a 200
        // by 64 button that leaves 136 for the label. The edge has to agree with
        // StoreButtonArtLeft, which places the art in OnPaint, or the label would lie over the
        // picture.
        FrameMarginsAdvance(layout->clientHeight, edge, &margins);
        if (const uint32_t label = FrameGetChild(frameId, 0))
            FrameMarginsPlace(label, edge | FRAME_MARGINS_CENTER, &margins, nullptr);
    }

    // Shared by the mouse handler and STORE_BUTTON_MSG_CLICK. The pressed state is set before the
    // parent is told, so a parent that answers with STORE_BUTTON_MSG_SET_PRESSED has the last
    // word. Nothing here releases the button; it stays pressed until that message comes with a
    // null parameter.
    void Press() {
        m_pressed = true;
        FrameNotifyParent(frameId, STORE_BUTTON_NOTIFY_PRESSED, nullptr, nullptr);
        if (!FrameIsValid(frameId))
            return;
        FrameInvalidate(frameId);
        StorePlayClickSound();
    }
    void SetGlow(bool on) {
        // Repeating the current state is ignored, so the pulse is not restarted and the broadcast
        // is registered once per switch.
        if (on == m_glowOn)
            return;
        m_glowOn = on;
        if (on) {
            // Starting at 0 with the target at 1 makes the glow fade in instead of appearing at
            // full strength.
            m_glow.value = 0.0f;
            m_glow.target = 1.0f;
            FrameRegisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
        } else {
            FrameUnregisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
            CloseGlow();
        }
        // Needed in both directions: the repaint of layer 1 creates the glow image when it is on
        // and leaves it out when it is off.
        FrameInvalidate(frameId);
    }
    void SetPressed(bool pressed) {
        m_pressed = pressed;
        FrameInvalidate(frameId);
    }
    // Bit 1 is pressed and bit 2 is glowing, so a pressed, glowing button reports 3.
    uint32_t State() const { return (m_pressed ? 1u : 0u) | (m_glowOn ? 2u : 0u); }

private:
    void CloseGlow() {
        if (m_glowModel)
            HandleClose(m_glowModel);
        m_glowModel = nullptr;
    }
    void SetTextColour() {
        const uint32_t label = FrameGetChild(frameId, 0);
        if (!label)
            return;
        // Disabled is tested before the mouse, so a disabled button keeps its grey label while the
        // mouse is over it.
        const GrColor colour = {!FrameIsEnabled(frameId)     ? 0xFF808080u
                                : FrameIsMouseOver(frameId) ? 0xFFFFFFFFu
                                                             : 0xFFDCDCDCu};
        CtlTextSetColor(label, &colour);
    }

    HGrModel m_glowModel = nullptr;
    MathSmoothDampValue m_glow = {0.5f, 0.0f, 1.0f, 0.0f};
    bool m_glowOn = false;
    bool m_pressed = false;
};

// --- The totals box ----------------------------------------------------------

class StoreTotalsBox final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        for (uint32_t i = 0; i < STORE_TOTALS_ROWS; ++i)
            FrameCreate(frameId, 0, i, StorePriceTextProc, nullptr, nullptr);
        static const uint32_t labels[STORE_TOTALS_ROWS] = {0x884D, 0x8845, 0x8840, 0x8843, 0x8841};
        // The labels take the child ids right after the values: row i has its value at i and its
        // label at STORE_TOTALS_ROWS + i. The child ids in s_storeTotalsRows have to follow this
        // numbering.
        for (uint32_t i = 0; i < STORE_TOTALS_ROWS; ++i)
            FrameCreate(frameId, 0x8300, STORE_TOTALS_ROWS + i, CtlTextProc,
                        const_cast<wchar_t*>(TextEncodeId(labels[i])), nullptr);
    }
    void Set(const StorePurchaseMsg& record) {
        // The currency indexes the price array below, so one that is out of range falls back to 0.
        const uint32_t currency = record.currency < NET_SHOP_CURS ? record.currency : 0;
        for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
            const StoreTotalsRow& r = s_storeTotalsRows[row];
            StorePriceRecord price = {};
            price.price[currency] = StoreTotalsRowValue(record, row);
            price.currency = currency;
            const uint32_t value = FrameGetChild(frameId, r.valueChild);
            FrameSendMessage(value, STORE_PRICE_MSG_SET, &price, nullptr);
            // A row's value and label are shown or hidden together. OnLayout and OnMeasure look
            // only at the value to decide whether the row takes up space.
            const bool shown = StoreTotalsRowShown(record, row);
            FrameShow(value, shown);
            FrameShow(FrameGetChild(frameId, r.labelChild), shown);
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const float valueWidth = WidestValue(layout->clientWidth);
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
            const StoreTotalsRow& r = s_storeTotalsRows[row];
            const uint32_t label = FrameGetChild(frameId, r.labelChild);
            const uint32_t value = FrameGetChild(frameId, r.valueChild);
            if (!FrameIsShown(value))
                continue;
            // Placing the label and value narrows the margins for this row, so the old edges are
            // kept. Afterwards x0 and x1 are restored and y1 moves in by the taller of the two
            // plus t, which puts the next shown row beside this one.
            const FrameRect saved = margins;
            // The label gets what the widest value and a gap leave over. With a client width of
            // 300, a widest value of 60 and t of 8, the label has 232; the advance of 240 below
            // then leaves 60 for the value.
            FrameMarginsParams labelParams = {0x1, layout->clientWidth - valueWidth - t, 0, 0, 0, 0, 0};
            FrameMarginsPlace(label, 0x14, &margins, &labelParams);
            FrameMarginsAdvance(labelParams.width + t, FRAME_MARGINS_LEFT, &margins);
            FrameMarginsParams valueParams = {};
            FrameMarginsPlace(value, 0x30, &margins, &valueParams);
            const float height = labelParams.outHeight > valueParams.outHeight ? labelParams.outHeight
                                                                                : valueParams.outHeight;
            margins.x0 = saved.x0;
            margins.x1 = saved.x1;
            margins.y1 = saved.y1 - height - t;
        }
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = StoreHalfTextHeight(frameId);
        // The height starts at one gap, and each shown row adds its taller part plus another. With
        // t of 8, a single row 16 high gives 32; a label of 100 and a value of 60 give a width of
        // 184, three gaps included.
        float width = 0.0f, height = t;
        for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
            const StoreTotalsRow& r = s_storeTotalsRows[row];
            if (!FrameIsShown(FrameGetChild(frameId, r.valueChild)))
                continue;
            const FrameSize label = FrameMeasure(FrameGetChild(frameId, r.labelChild), {measure->availWidth, 0});
            const FrameSize value = FrameMeasure(FrameGetChild(frameId, r.valueChild), {measure->availWidth, 0});
            const float w = label.width + value.width + 3 * t;
            width = w > width ? w : width;
            height += (label.height > value.height ? label.height : value.height) + t;
        }
        if (measure->size)
            *measure->size = {width, height};
    }

private:
    // Measures the values of hidden rows too, so that the value column has one common width for
    // the whole box.
    float WidestValue(float available) const {
        float widest = 0.0f;
        for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
            const FrameSize size = FrameMeasure(FrameGetChild(frameId, s_storeTotalsRows[row].valueChild),
                                                {available, 0});
            widest = size.width > widest ? size.width : widest;
        }
        return widest;
    }
};

// --- The notice line -----------------------------------------------------------

class StoreNoticeLine final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // The text id travels as the creator's pointer-sized parameter itself, not as the address
        // of an id. Missing create data gives id 0.
        const uint32_t textId = data ? (uint32_t)(uintptr_t) * static_cast<void* const*>(data) : 0;
        FrameCreate(frameId, 0, 0, CtlImageListProc, nullptr, nullptr);
        FrameCreate(frameId, 0, 1, CtlTextProc, const_cast<wchar_t*>(TextEncodeId(textId)), nullptr);
    }
    // The icon child is created without an image and gets one here, cell 3 for missing and cell 1
    // otherwise. Without a loaded list the line keeps its text and the icon is left as it was.
    void Set(bool missing) {
        if (s_storeNoticeList)
            CtlImageListSetImage(FrameGetChild(frameId, 0), s_storeNoticeList, missing ? 3 : 1);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsPlace(FrameGetChild(frameId, 0), 0x94, &margins, nullptr);
        FrameMarginsAdvance(FrameGetTextStyleHeight((uint32_t)FrameGetTextStyle(frameId)) * 0.5f,
                            FRAME_MARGINS_LEFT, &margins);
        FrameMarginsPlace(FrameGetChild(frameId, 1), 6, &margins, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = FrameGetTextStyleHeight((uint32_t)FrameGetTextStyle(frameId)) * 0.5f;
        const FrameSize icon = FrameMeasure(FrameGetChild(frameId, 0), {measure->availWidth, 0});
        // The text is measured in the width left beside the icon and the gap, so that wrapped text
        // reports its true height: 300 available, an icon of 32 and t of 8 leave 260.
        const FrameSize text = FrameMeasure(FrameGetChild(frameId, 1), {measure->availWidth - icon.width - t, 0});
        if (measure->size)
            *measure->size = {icon.width + text.width + t, icon.height > text.height ? icon.height : text.height};
    }
};

// --- The product flight -----------------------------------------------------------

class StoreProductFlight final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        const void* given = data ? *static_cast<void* const*>(data) : nullptr;
        // The flight is copied, so the creator's structure is not needed after creation. Without
        // one the flight keeps its zeroed fields.
        if (given)
            memcpy(&m_flight, given, sizeof(m_flight));
        FrameSetMouseFlags(frameId, 0, ~0u);
        FrameRegisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
        // Places the frame at the start of its path now, so that it has a rectangle before the
        // first pre-render step.
        Place();
    }
    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        StoreChildArt(frameId, paint, paint.clientRect, m_flight.pictureFile, {256, 256}, STORE_CHILD_TEXT_OP,
                      STORE_CHILD_ART_FLAGS, 1);
    }
    void OnPreRender(void* data) override {
        if (!data || m_done)
            return;
        MathSmoothDamp(&m_progress, static_cast<const FrameMsgPreRender*>(data)->seconds);
        Place();
        // The damped progress slows down near its target, so the flight counts as over at a
        // threshold. The broadcast is dropped to hold the picture still while it fades, and
        // FRAME_FADE_DESTROY has the fade remove the frame, so the creator need not do it.
        if (m_progress.value > STORE_FLIGHT_FADE_AT) {
            m_done = true;
            FrameUnregisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
            FrameFadeOpacity(frameId, 1.0f, 0.0f, 0.25f, FRAME_FADE_DESTROY);
        }
    }

private:
    void Place() {
        float rect[4];
        StoreFlightRect(m_flight, m_progress.value, rect);
        // StoreFlightRect gives two corners, while FrameSetRect wants a position and a size:
        // corners 10, 20 and 74, 84 become position 10, 20 and size 64 by 64.
        FrameSetRect(frameId, {rect[0], rect[1]}, {rect[2] - rect[0], rect[3] - rect[1]});
    }

    StoreFlightParam m_flight = {};
    MathSmoothDampValue m_progress = {0.25f, 0.0f, 1.0f, 0.0f};
    bool m_done = false;
};

}  // namespace

// Asks by broadcast, so the caller need not know which frame holds the cart. The result stays null
// when no frame answers.
StoreCart* StoreQueryCart() {
    StoreCart* cart = nullptr;
    FrameBroadcastMessage(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

// Product 0 stands in for missing create data and for ids past the table, so the result stays
// below CONST_STORE_ROWS and can serve as a row index.
uint32_t StoreProductOfCreate(const void* data) {
    const uint32_t product = data ? (uint32_t)(uintptr_t) * static_cast<void* const*>(data) : 0;
    return product < CONST_STORE_ROWS ? product : 0;
}

// Half a line of the frame's own text style, used as the spacing unit so that gaps grow with the
// font.
float StoreHalfTextHeight(uint32_t frame) {
    return FrameGetTextStyleHeight((uint32_t)FrameGetTextStyle(frame)) * 0.5f;
}

void StorePlayClickSound() {
    wchar_t path[3];
    if (FileIdToPath(STORE_CHILD_SOUND_CLICK, path))
        UiPlaySound(path, false);
}

int StoreBtnCancelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreChildButtonClass(hdr, param, out, 0x2000 | 0x20000, 24);
}

int StoreBtnPrevProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreChildButtonClass(hdr, param, out, 0x2000 | 0x20000, 27);
}

int StoreBtnNextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreChildButtonClass(hdr, param, out, 0x4000 | 0x20000, 28);
}

int StoreBtnCheckoutNextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreChildButtonClass(hdr, param, out, 0x4000 | 0x20000, 37736);
}

int StoreWarningProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The base create parameter is set to the fixed warning text, so whatever the creator passes
    // is not what the text control receives.
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlTextProc;
        *info->baseCreateParam = const_cast<wchar_t*>(TextEncodeId(40542));
    }
    return FrameDefProc(hdr, param, out);
}

int StoreLogoProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreChildLogo(hdr, param, out);
}

int StoreTopBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        StoreChildArt(hdr->frameId, paint, paint.clientRect, 200563, {256, 8}, STORE_CHILD_TEXT_OP,
                      STORE_CHILD_ART_FLAGS, 0);
    }
    return FrameDefProc(hdr, param, out);
}

int StorePageFrameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Answered here without FrameDefProc: the page's content keeps 5 units clear on each side.
    if (hdr->msgId == FRAME_MSG_GET_INSETS && out) {
        *static_cast<FrameInsets*>(out) = {5.0f, 5.0f, 5.0f, 5.0f};
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        if ((paint.layers & 3) == 3) {
            const FrameRect& r = paint.frameRect;
            const uint32_t art = hdr->classFlags & 1 ? 200554 : 200552;
            // The border is drawn around frameRect and reaches past it, by 13 and 11 in x and by
            // 26 and 16 in y, so the art frames the page without taking room from its content.
            StoreChildNineSlice(hdr->frameId, paint, {r.x0 - 13, r.y0 - 26, r.x1 + 11, r.y1 + 16}, art, {128, 128},
                                STORE_CHILD_TEXT_OP, 0, 1);
        }
    }
    return FrameDefProc(hdr, param, out);
}

int StoreHoverFrameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The highlight exists only in paints made while the mouse is over the frame. The invalidation
    // on FRAME_MSG_MOUSE_HOVER below brings on the repaint that adds or drops it. Mask 0x20 is
    // layer 5, the one passed to the nine-slice call.
    if (hdr->msgId == FRAME_MSG_PAINT && FrameIsMouseOver(hdr->frameId)) {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        if (paint.layers & 0x20) {
            const FrameRect& r = paint.clientRect;
            StoreChildNineSlice(hdr->frameId, paint, {r.x0 - 4, r.y0 - 4, r.x1 + 4, r.y1 + 4}, 296963, {32, 32},
                                0xE, 0x1A, 5);
        }
    } else if (hdr->msgId == FRAME_MSG_MOUSE_HOVER) {
        FrameInvalidate(hdr->frameId);
    }
    return FrameDefProc(hdr, param, out);
}

int StoreButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Loads one list per button skin, shared by the buttons of the class. Four cells of 64 by 64
    // fill the 128 by 128 art as a two by two grid. A skin whose file has no path stays null and
    // is skipped in OnPaint.
    case FRAME_MSG_CLASS_REGISTER:
        for (uint32_t k = 0; k < STORE_BUTTON_LISTS; ++k)
            s_storeButtonLists[k] = StoreChildLoadList(0x11, {64, 64}, {128, 128}, s_storeButtonArt[k], 4);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList& list : s_storeButtonLists)
            StoreChildCloseList(&list);
        break;
    case STORE_BUTTON_MSG_CLICK:
        if (StoreButton* button = StoreInstanceOf<StoreButton>(hdr))
            button->Press();
        return 1;
    // The parameter is a plain flag: null turns the glow off and any other pointer value turns it
    // on. STORE_BUTTON_MSG_SET_PRESSED reads its parameter the same way.
    case STORE_BUTTON_MSG_SET_GLOW:
        if (StoreButton* button = StoreInstanceOf<StoreButton>(hdr))
            button->SetGlow(param != nullptr);
        return 1;
    case STORE_BUTTON_MSG_SET_PRESSED:
        if (StoreButton* button = StoreInstanceOf<StoreButton>(hdr))
            button->SetPressed(param != nullptr);
        return 1;
    case STORE_BUTTON_MSG_GET_STATE:
        if (StoreButton* button = StoreInstanceOf<StoreButton>(hdr))
            if (out)
                *static_cast<uint32_t*>(out) = button->State();
        return 1;
    default:
        break;
    }
    // Refreshes the kept styles before the message is dispatched, so that OnPaint picks its art
    // and cell from the current ones.
    if (StoreButton* button = StoreInstanceOf<StoreButton>(hdr))
        button->m_styles = hdr->styles;
    return UiCtlInstanceRun<StoreButton>(hdr, param, out);
}

int StorePriceTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlTextMlProc;
        // The initial price comes from the creator's record. A missing record, or a currency
        // outside the table, starts the control with no text instead of formatting a bad index.
        const auto* record = static_cast<const StorePriceRecord*>(info->createParam);
        *info->baseCreateParam =
            record && record->currency < NET_SHOP_CURS ? const_cast<wchar_t*>(StorePriceFormat(*record)) : nullptr;
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == STORE_PRICE_MSG_SET) {
        const auto* record = static_cast<const StorePriceRecord*>(param);
        // A null record or a currency out of range leaves the old text in place; the message still
        // counts as handled.
        if (record && record->currency < NET_SHOP_CURS)
            CtlTextMlSetCodedText(hdr->frameId, StorePriceFormat(*record));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

int StoreTotalsBoxProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The message is answered with 1 even when there is no instance yet or no record, and in those
    // cases the rows stay as they were.
    if (hdr->msgId == STORE_TOTALS_MSG_SET) {
        if (StoreTotalsBox* box = StoreInstanceOf<StoreTotalsBox>(hdr))
            if (param)
                box->Set(*static_cast<const StorePurchaseMsg*>(param));
        return 1;
    }
    return UiCtlInstanceRun<StoreTotalsBox>(hdr, param, out);
}

int StoreNoticeLineProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Four cells of 32 by 32 fill the 64 by 64 art; StoreNoticeLine::Set uses cells 1 and 3 of
        // them.
        s_storeNoticeList = StoreChildLoadList(0, {32, 32}, {64, 64}, 157942, 4);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        StoreChildCloseList(&s_storeNoticeList);
        break;
    case STORE_NOTICE_MSG_SET:
        if (StoreNoticeLine* line = StoreInstanceOf<StoreNoticeLine>(hdr))
            line->Set(param != nullptr);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<StoreNoticeLine>(hdr, param, out);
}

int StoreBadgeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The creator's parameter is used as a flag: any non-null value selects the second text,
        // while null or missing create data selects the first.
        const bool second = param && *static_cast<void* const*>(param);
        const uint32_t text = FrameCreate(frame, 0x24000, 0, CtlTextProc,
                                          const_cast<wchar_t*>(TextEncodeId(second ? 0x13A8A : 0x15820)), nullptr);
        CtlMsgSend75(text, (const void*)(uintptr_t)8);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        StoreChildArt(frame, paint, paint.clientRect, 366331, {128, 128}, STORE_CHILD_TEXT_OP, 0, 0);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // Keeps the text 5 units inside each edge, so a badge of 128 by 128 gives it 118 by 118.
        FrameRect margins = {5, 5, layout->clientWidth - 5, layout->clientHeight - 5};
        if (const uint32_t text = FrameGetChild(frame, 0))
            FrameMarginsPlace(text, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &margins, nullptr);
        break;
    }
    // The badge reports the size of its art whatever space is offered, and returning 1 keeps
    // FrameDefProc from measuring it.
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {128, 128};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The flight has no messages of its own: its create parameter sets it going, and it ends by itself
// after the fade.
int StoreProductFlightProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<StoreProductFlight>(hdr, param, out);
}
