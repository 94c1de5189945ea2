// The store's promotion page.
#include "game/ui/store/storepromo.h"

#include <algorithm>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"

namespace {

// One text child: its text id per currency, the style bits added to 0x300 when it is created, and
// the text style set on it afterwards.
struct StorePromoTextRow {
    uint32_t child;
    uint32_t textIds[NET_SHOP_CURS];
    uint32_t styles;
    int32_t textStyle;
};
// Serves both OnCreate, which makes one text frame per row, and StorePromoTextId. Only children 7
// and 13 vary by currency, and for them currencies 0 and 1 share an id.
const StorePromoTextRow s_storePromoTexts[] = {
    {5, {63737, 63737, 63737, 63737}, 0x24000, 8},  {6, {75236, 75236, 75236, 75236}, 0x4000, 9},
    {7, {75240, 75240, 75241, 75242}, 0x4000, 7},   {8, {63494, 63494, 63494, 63494}, 0, 0},
    {9, {63611, 63611, 63611, 63611}, 0, 0},        {10, {63728, 63728, 63728, 63728}, 0, 0},
    {11, {63729, 63729, 63729, 63729}, 0, 0},       {12, {63438, 63438, 63438, 63438}, 0, 7},
    {13, {63731, 63731, 63732, 63733}, 0, 0},       {14, {63730, 63730, 63730, 63730}, 0, 7},
    {15, {63736, 63736, 63736, 63736}, 0, 0},       {16, {63735, 63735, 63735, 63735}, 0, 7},
};

constexpr uint32_t STORE_PROMO_PICTURE_FILE = 327193;
constexpr uint32_t STORE_PROMO_ICON_FILE = 327191;
constexpr uint32_t STORE_PROMO_BANNER_FILE = 341300;
constexpr uint32_t STORE_PROMO_BAR_FILE = 296979;
constexpr uint32_t STORE_PROMO_BODY_FILE = 327189;
constexpr uint32_t STORE_PROMO_BAND_FILE = 200548;
constexpr uint32_t STORE_PROMO_ART_FLAGS = 18;
// Also a bit number: the band draws only in a paint whose layers contain 1 << 5.
constexpr uint32_t STORE_PROMO_ART_LAYER = 5;

// Holds the material just for the length of the message and closes its handle afterwards. If no
// material can be made, the frame is left without an image.
void StorePromoImage(uint32_t frame, uint32_t fileId, FrameSize size) {
    if (const HGrMaterial material = StoreCreatePictureMaterial(fileId, nullptr)) {
        CtlImageRecord record = {material, {1, 1}, {0, 0}, size};
        FrameSendMessage(frame, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        HandleClose(material);
    }
}

// Draws nothing when the file id yields no path.
void StorePromoArt(uint32_t frame, const FrameRect& rect, uint32_t fileId, FrameDims dims, FramePoint texSize) {
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        FrameAddArt(frame, rect, path, dims, {0, 0}, texSize, 0, STORE_PROMO_ART_FLAGS, STORE_PROMO_ART_LAYER, nullptr);
}

float StorePromoRootWidth() {
    FrameSize size = {};
    FrameGetPlacement(0, nullptr, &size, nullptr, nullptr);
    return size.width;
}

// The width is clamped because callers subtract margins and icon widths from it, which can go
// below zero on a narrow page.
float StorePromoHeight(uint32_t frame, float width) {
    return FrameMeasure(frame, {std::max(width, 0.0f), 0}).height;
}

// Creation builds all the children; layout, measure and mouse handling then find them again by
// child code. Measure and layout share the same units: fractions of the width in 1024ths for the
// banner part, and half a text height (P) for the gaps below it.
class StorePromoPage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // The currency is read once, here, so the texts keep the currency the page was created
        // with. Without a cart it counts as 0.
        const StoreCart* cart = StoreQueryCart();
        const uint32_t currency = cart ? cart->currency : 0;
        const uint32_t picture = FrameCreate(frameId, 0x300, STORE_PROMO_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
        StorePromoImage(picture, STORE_PROMO_PICTURE_FILE, {256, 256});
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t icon =
                FrameCreate(frameId, 0x300, STORE_PROMO_CHILD_ICON1 + i, CtlImgProc, nullptr, nullptr);
            StorePromoImage(icon, STORE_PROMO_ICON_FILE, {32, 32});
        }
        const uint32_t white = 0xFFFFFFFF;
        for (const StorePromoTextRow& row : s_storePromoTexts) {
            const uint32_t text = FrameCreate(frameId, 0x300 | row.styles, row.child, CtlTextProc,
                                              const_cast<wchar_t*>(TextEncodeId(StorePromoTextId(row.child, currency))),
                                              nullptr);
            CtlTextSetColor(text, &white);
            CtlMsgSend75(text, (const void*)(uintptr_t)16);
            FrameSetTextStyle(text, row.textStyle);
        }
        // The button and both closing texts are rows of the table, so they can be looked up only
        // after the loop above.
        const uint32_t button = Child(STORE_PROMO_CHILD_BUTTON);
        FrameSubclass(button, StoreHoverFrameProc, 0);
        // The button gets the hover flag alone; presses are taken by the page itself, which
        // compares them with the button's rectangle in OnMouseDown.
        FrameSetMouseFlags(button, FRAME_MOUSE_HOVER, 0);
        FrameSubclass(Child(STORE_PROMO_CHILD_OFFER_BAND), StorePromoTextBandProc, 0);
        FrameSubclass(Child(STORE_PROMO_CHILD_CLOSING), StorePromoTextBandProc, 0);
        FrameSubclass(frameId, StorePageFrameProc, 0);
        FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT, 0);
    }

    // Stacks three pieces downward, each starting at the lower edge of the one above. For a paint
    // rectangle 1029 wide and 900 high at the origin, the banner covers y 634 to 890, the bar 610
    // to 634 and the body 5 to 610.
    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        const FrameRect& r = paint.clientRect;
        const FrameRect banner = StorePromoBannerRect(r);
        const float w = r.x1 - (r.x0 + 5);
        StorePromoArt(frameId, banner, STORE_PROMO_BANNER_FILE, {1024, 256}, {1024, 256});
        const float b = banner.y0;
        const FrameRect bar = {r.x0 + 5, b - w * 24 / 1024, r.x1, b};
        StorePromoArt(frameId, bar, STORE_PROMO_BAR_FILE, {32, 32}, {32, 24});
        StorePromoArt(frameId, {r.x0 + 5, r.y0 + 5, r.x1, bar.y0}, STORE_PROMO_BODY_FILE, {256, 256}, {256, 256});
    }

    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (!mouse || mouse->button != 0)
            return;
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(Child(STORE_PROMO_CHILD_BUTTON), &pos, &size, nullptr, nullptr);
        // The left and lower edges count as inside, the right and upper ones as outside: a button
        // at x 720 with width 220 takes 720 up to, but not including, 940. The click sound below
        // plays for a button-0 press anywhere on the page.
        if (mouse->x >= pos.x && mouse->x < pos.x + size.width && mouse->y >= pos.y && mouse->y < pos.y + size.height)
            FrameNotifyParent(frameId, 6, nullptr, nullptr);
        StorePlayClickSound();
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float W = layout->clientWidth, H = layout->clientHeight;
        // The banner's design is 1024 units wide, so at a width of 512 every banner measure is
        // halved.
        const float u = W / 1024;
        const float P = StoreHalfTextHeight(frameId);
        const float T = 2 * P;
        // The banner's three texts (y grows upward: a top edge t below the
        // top sits at H - t - height).
        const uint32_t headline = Child(STORE_PROMO_CHILD_HEADLINE);
        const float hh = StorePromoHeight(headline, 364 * u);
        FrameSetRect(headline, {28 * u, H - 150 * u - hh}, {364 * u, hh});
        const uint32_t price = Child(STORE_PROMO_CHILD_PRICE);
        const float ph = StorePromoHeight(price, 319 * u);
        FrameSetRect(price, {675 * u, H - 40 * u - ph}, {319 * u, ph});
        // With W 1024 and H 900 the button spans y 687 to 721. OnMouseDown tests against this
        // placement.
        FrameSetRect(Child(STORE_PROMO_CHILD_BUTTON), {720 * u, H - 179 * u - 34 * u}, {220 * u, 34 * u});

        // From here m is the space still free. The banner (256 units) and bar (24) come off its
        // top first, then the margins; each placement that follows works on what the earlier ones
        // left, so their order decides the result.
        FrameRect m = {0, 0, W, H};
        FrameMarginsAdvance(256 * u, FRAME_MARGINS_TOP, &m);
        FrameMarginsAdvance(24 * u, FRAME_MARGINS_TOP, &m);
        FrameMarginsAdvance(T, FRAME_MARGINS_TOP, &m);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsAdvance(P, FRAME_MARGINS_RIGHT, &m);
        FrameMarginsAdvance(T, FRAME_MARGINS_LEFT, &m);
        FrameMarginsPlace(Child(STORE_PROMO_CHILD_TITLE), 276, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_TOP, &m);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(STORE_PROMO_CHILD_NOTE), 261, &m, nullptr);
        // The picture is a square as high as the space left, held at 0 when the page is too low
        // for the texts.
        const float s = std::max(m.y1 - m.y0, 0.0f);
        FrameMarginsParams square = {0x9, s, s, 0, 0, 0, 0};
        FrameMarginsPlace(Child(STORE_PROMO_CHILD_PICTURE), 152, &m, &square);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(Child(STORE_PROMO_CHILD_CLOSING), 289, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_TOP, &m);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t icon = Child(STORE_PROMO_CHILD_ICON1 + i);
            const uint32_t text = Child(STORE_PROMO_CHILD_LINE1 + i);
            const FrameSize is = FrameMeasure(icon, {0, 0});
            const float th = StorePromoHeight(text, (m.x1 - m.x0) - is.width);
            // A row is as high as the taller of icon and text, and the other is centred in it: an
            // icon of 32 beside a text of 48 gives a line of 48 and moves the icon down by 8.
            const float line = std::max(is.height, th);
            FrameRect row = {m.x0, m.y1 - line, m.x1, m.y1};
            FrameRect iconRow = row;
            FrameMarginsAdvance((line - is.height) / 2, FRAME_MARGINS_TOP, &iconRow);
            FrameMarginsPlace(icon, 148, &iconRow, nullptr);
            // The text starts where placing the icon left the row's left edge.
            row.x0 = iconRow.x0;
            FrameMarginsAdvance((line - th) / 2, FRAME_MARGINS_TOP, &row);
            FrameMarginsPlace(text, 20, &row, nullptr);
            // Rows were placed in copies of m, so m itself has to be moved past the line and its
            // gap.
            FrameMarginsAdvance(line + P, FRAME_MARGINS_TOP, &m);
        }
        FrameMarginsAdvance(P, FRAME_MARGINS_TOP, &m);
        const uint32_t offer = Child(STORE_PROMO_CHILD_OFFER), band = Child(STORE_PROMO_CHILD_OFFER_BAND);
        const float oh = StorePromoHeight(offer, m.x1 - m.x0), bh = StorePromoHeight(band, m.x1 - m.x0);
        // Half of the spare height goes below the two texts to centre them: with 100 free, heights
        // of 30 and 20 and a gap of 10, 40 is spare and 20 goes below. With nothing to spare they
        // are not shifted.
        const float rest = (m.y1 - m.y0) - (oh + bh + P);
        if (rest > 0)
            FrameMarginsAdvance(rest / 2, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(offer, 261, &m, nullptr);
        FrameMarginsAdvance(P, FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsPlace(band, 289, &m, nullptr);
    }

    // Runs after the default processing, so the size written here is the one that stands. Nothing
    // is written when the caller passes no size.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (!measure->size)
            return;
        const float W = measure->availWidth;
        const float P = StoreHalfTextHeight(frameId);
        // The side margins of OnLayout: 2P on the left and P on the right.
        const float inner = W - 3 * P;
        auto height = [&](uint32_t code) { return StorePromoHeight(Child(code), inner); };
        // Adds up the icon lines and the two offer texts with their gaps; the page must hold the
        // higher of this column and the picture.
        float column = P;
        for (uint32_t i = 0; i < 4; ++i) {
            const FrameSize is = FrameMeasure(Child(STORE_PROMO_CHILD_ICON1 + i), {0, 0});
            column += std::max(is.height, StorePromoHeight(Child(STORE_PROMO_CHILD_LINE1 + i), inner - is.width)) + P;
        }
        column += 2 * P + height(STORE_PROMO_CHILD_OFFER_BAND) + height(STORE_PROMO_CHILD_OFFER);
        // The height follows from the offered width, while the width returned does not: it is the
        // root's width less 40, at most 1024. A root of 900 gives 860, one of 1300 gives 1024.
        const float h = W * 256 / 1024 + W * 24 / 1024 + P + height(STORE_PROMO_CHILD_TITLE) + 2 * P +
                        height(STORE_PROMO_CHILD_NOTE) + P + height(STORE_PROMO_CHILD_CLOSING) +
                        std::max(height(STORE_PROMO_CHILD_PICTURE), column) + P;
        *measure->size = {std::min(StorePromoRootWidth() - 40, 1024.0f), h};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

}  // namespace

// The currency is brought into range before it indexes a row. A child without a row, such as the
// picture or an icon, gives 0.
uint32_t StorePromoTextId(uint32_t child, uint32_t currency) {
    if (currency >= NET_SHOP_CURS)
        currency = 0;
    for (const StorePromoTextRow& row : s_storePromoTexts) {
        if (row.child == child)
            return row.textIds[currency];
    }
    return 0;
}

// Both edges derive from the width left after the inset: a rectangle of 1024 by 900 at the origin
// gives a width of 1019, a height of 254.75 and y from 635.25 to 890.
FrameRect StorePromoBannerRect(const FrameRect& paint) {
    const float w = paint.x1 - (paint.x0 + 5);
    return {paint.x0 + 5, (paint.y1 - 10) - w * 256 / 1024, paint.x1, paint.y1 - 10};
}

int StorePromoProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Measure runs the default processing first, then the page's own.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int result = FrameDefProc(hdr, param, out);
        // Without a page instance the default measurement stands. The default's result is returned
        // in either case.
        if (StorePromoPage* page = StoreInstanceOf<StorePromoPage>(hdr))
            page->OnMeasure(param);
        return result;
    }
    return UiCtlInstanceRun<StorePromoPage>(hdr, param, out);
}

// Adds its art first and then passes the message on, as it does with every other message, so the
// text's own processing still runs.
int StorePromoTextBandProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        if ((paint.layers & (1u << STORE_PROMO_ART_LAYER)) && FileIdToPath(STORE_PROMO_BAND_FILE, path)) {
            // The band reaches a quarter of the text height beyond the frame above and below, so a
            // text height of 16 adds 4 on each side.
            const float grow = FrameGetTextHeight(hdr->frameId) / 4;
            const FrameRect& r = paint.clientRect;
            HGrModel model = nullptr;
            FrameAddArt(hdr->frameId, {r.x0, r.y0 - grow, r.x1, r.y1 + grow}, path, {256, 58}, {0, 3}, {256, 64}, 7,
                        0xC12, STORE_PROMO_ART_LAYER, &model);
            if (model) {
                // The band's art mirrored along u.
                GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
                // Negating the x axis flips u and leaves the other axes alone. The reset to
                // identity comes first so that a transform left from earlier drawing does not
                // combine with it, and the model takes the finished transform last.
                const float x[4] = {-1, 0, 0, 0}, y[4] = {0, 1, 0, 0}, z[4] = {0, 0, 1, 0};
                GrTransformApplyBasis(GR_TRANSFORM_TEXTURE, x, y, z);
                GrModelSetTextureTransform(model, 0);
            }
        }
    }
    return FrameDefProc(hdr, param, out);
}
