// The store's start page and the category switch.
#include "game/ui/store/storestart.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/store/storemsg.h"

// Shows the store's opening page, a promotion banner and two sections of product tiles, and the
// two-button switch between categories. The cart's promotion flags pick the banner, the featured
// products and the banner's click target from tables in which the first match wins; banner and
// target also depend on the account's feature mask. Banner and tiles are settled when their frames
// are created, while the click target is worked out at the click. Presses leave as broadcasts
// naming the category to show, followed for the banner by the selected product.
const uint32_t s_startGames[27] = {67, 63, 64, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34, 35,
                                   36, 65, 7, 8, 9, 10, 11, 12, 66, 14, 16, 17, 18};

namespace {

// The answer of StoreStartClickTarget when no rule matches. OnNotify of the start page compares
// the target with CONST_STORE_ROWS before it looks the product up.
constexpr uint32_t STORE_START_NONE = 100;
constexpr uint32_t STORE_START_WHITE = 0xFFFFFFFF;
constexpr uint32_t STORE_START_GOLD = 0xFFFFBA00;

// The banner by the first flag that matches, in this order.
struct StoreStartBannerRule {
    uint32_t flag;
    bool withoutFeature;  // only while the account lacks STORE_FEATURE_NO_BANNER_10
    uint32_t banner;
};
// The order decides when several flags are set. Flag 0x100 stands here twice: with flags 0x180 an
// account without the feature gets banner 10 from the earlier rule, while one with the feature
// passes it by and gets banner 9 from 0x80. With 0x100 alone both get banner 10, the second from
// the later rule.
const StoreStartBannerRule s_storeStartBanners[] = {
    {0x4, false, 1},      {0x8, false, 4},       {0x20, false, 7},     {0x40, false, 8},
    {0x40000, false, 20}, {0x100, true, 10},     {0x80, false, 9},     {0x80000, false, 21},
    {0x100, false, 10},   {0x200, false, 11},    {0x400, false, 12},   {0x4000, false, 16},
    {0x8000, false, 17},  {0x10000, false, 18},  {0x20000, false, 19},
};
constexpr uint32_t STORE_START_DEFAULT_BANNER = 12;

// The featured products of section 1 by the first flag that matches.
struct StoreStartFeaturedRule {
    uint32_t flag;
    uint32_t products[STORE_FEATURED];
};
const StoreStartFeaturedRule s_storeStartFeatured[] = {
    {0x800, {87, 49, 50, 51, 52, 53}},  {0x1000, {70, 79, 98, 100, 100, 100}}, {0x2000, {19, 61, 87, 89, 58, 49}},
    {0x4000, {59, 58, 87, 89, 61, 19}}, {0x10000, {19, 87, 88, 89, 61, 58}},
};
const uint32_t s_storeStartFeaturedDefault[STORE_FEATURED] = {61, 58, 49, 87, 89, 19};

// The banner's click target by the first flag that matches.
const StoreStartBannerRule s_storeStartTargets[] = {
    {0x20, false, 73},    {0x8, false, 61},     {0x40, false, 76},  {0x40000, false, 95}, {0x100, true, 17},
    {0x80, false, 79},    {0x80000, false, 98}, {0x200, false, 83}, {0x400, false, 87},   {0x20000, false, 92},
};

// Takes the table by reference so that its length comes from the type and a new rule needs no
// count changed. A rule whose flag matches but whose feature condition fails does not end the
// search; later rules still get their turn.
template <size_t N>
uint32_t StoreStartFirstMatch(const StoreStartBannerRule (&rules)[N], uint32_t flags, uint64_t features,
                              uint32_t none) {
    for (const StoreStartBannerRule& rule : rules) {
        if (!(flags & rule.flag))
            continue;
        if (rule.withoutFeature && (features & STORE_FEATURE_NO_BANNER_10))
            continue;
        return rule.banner;
    }
    return none;
}

const StoreBannerRow s_storeBannerRows[] = {
    {1, 347722, 0x133B1, 0x133B3, STORE_START_WHITE, 0.375f, 0.95f, true, 0.85f},
    {4, 352364, 0, 0x1581F, STORE_START_WHITE, 0.6f, 0.4f, false, 0.6f},
    {7, 357498, 0, 0x15FB3, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {8, 361133, 0, 0x1687E, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {9, 368340, 0, 0x16887, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {10, 353690, 0x16CB7, 0x16890, STORE_START_WHITE, 0.75f, 0.59f, true, 0.45f},
    {11, 365004, 0, 0x16B80, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {12, 369093, 0, 0x16F72, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {16, 369565, 0x171EF, 0x171EB, STORE_START_GOLD, 0.4f, 0.425f, true, 0.47f},
    {17, 369563, 0x171F0, 0x171EB, STORE_START_GOLD, 0.4f, 0.425f, true, 0.47f},
    {18, 369561, 0x171F1, 0x171EB, STORE_START_GOLD, 0.4f, 0.425f, true, 0.47f},
    {19, 371688, 0, 0x17831, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {20, 373561, 0, 0x17D9A, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
    {21, 375812, 0, 0x17E31, STORE_START_WHITE, 0.35f, 0.375f, true, 0.5f},
};

// Without a cart no flag is set, so the banner, the featured products and the click target all
// fall back to their defaults.
uint32_t StoreStartFlags() {
    const StoreCart* cart = StoreQueryCart();
    return cart ? cart->promoFlags : 0;
}

// The create message's data is the address of the parameter given to FrameCreate, which carries a
// number in a pointer. Null data reads as 0.
uint32_t StoreStartParamWord(const void* data) {
    return data ? (uint32_t)(uintptr_t) * static_cast<void* const*>(data) : 0;
}

uint32_t StoreStartText(uint32_t parent, uint32_t code, uint32_t styles, uint32_t textId, int32_t style,
                        uint32_t colour) {
    const uint32_t text =
        FrameCreate(parent, styles, code, CtlTextMlProc, const_cast<wchar_t*>(TextEncodeId(textId)), nullptr);
    CtlTextMlSetFlags(text, 0x40);
    FrameSetTextStyle(text, style);
    CtlTextMlSetTextColor(text, &colour);
    return text;
}

// If no material can be made the frame stays without a picture. The handle is closed after the
// send, since the record carries it.
void StoreStartImage(uint32_t frame, uint32_t fileId, FrameSize size) {
    if (const HGrMaterial material = StoreCreatePictureMaterial(fileId, nullptr)) {
        CtlImageRecord record = {material, {1, 1}, {0, 0}, size};
        FrameSendMessage(frame, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        HandleClose(material);
    }
}

// --- The category switch ------------------------------------------------------

class StoreCategories final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        FrameCreate(frameId, 0x10300, 0, StoreButtonProc, const_cast<wchar_t*>(TextEncodeId(0x80B0)), nullptr);
        FrameCreate(frameId, 0x1300, 1, StoreButtonProc, const_cast<wchar_t*>(TextEncodeId(0x80AF)), nullptr);
    }
    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        wchar_t path[3];
        if ((paint.layers & 2) && FileIdToPath(200548, path))
            FrameAddArt(frameId, paint.clientRect, path, {256, 64}, {0, 0}, {256, 66}, 4, 0x12, 1, nullptr);
    }
    // Makes the two buttons behave as one choice: the pressed one is set and the other cleared,
    // whichever was set before. Child 0 asks for category 1 and child 1 for category 0, so the
    // button code must not be broadcast as it is. Notifications from other children or of other
    // kinds are ignored.
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.notifyId != STORE_BUTTON_NOTIFY_PRESSED || n.childCode > 1)
            return;
        StorePlayClickSound();
        for (uint32_t c = 0; c < 2; ++c)
            FrameSendMessage(FrameGetChild(frameId, c), STORE_BUTTON_MSG_SET_PRESSED,
                             c == n.childCode ? (void*)1 : nullptr, nullptr);
        FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, n.childCode == 0 ? (void*)1 : (void*)0, nullptr);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        for (uint32_t c = 0; c < 2; ++c) {
            FrameMarginsAdvance(50, FRAME_MARGINS_RIGHT, &m);
            FrameMarginsPlace(FrameGetChild(frameId, c), 0xC8, &m, nullptr);
        }
    }
};

// --- The banner -------------------------------------------------------------------

class StorePromoBanner final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        m_index = StoreStartParamWord(data);
        const StoreBannerRow& row = StoreBannerRowOf(m_index);
        const uint32_t picture = FrameCreate(frameId, 0, STORE_BANNER_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
        StoreStartImage(picture, row.picture, {1024, 256});
        for (uint32_t code : {STORE_BANNER_CHILD_LEFT, STORE_BANNER_CHILD_RIGHT}) {
            const uint32_t side = FrameCreate(frameId, 0, code, CtlImgProc, nullptr, nullptr);
            FrameSetLayer(side, -1);
            StoreStartImage(side, 296965, {64, 64});
        }
        const uint32_t texts[2] = {row.title, row.subtitle};
        for (uint32_t i = 0; i < 2; ++i) {
            // The subtitle's code must be the title's plus 1, because the loop works out both from
            // the title while OnLayout asks for the subtitle by its own name.
            const uint32_t code = STORE_BANNER_CHILD_TITLE + i;
            const uint32_t text = FrameCreate(frameId, 0x4300, code, CtlTextProc,
                                              texts[i] ? const_cast<wchar_t*>(TextEncodeId(texts[i])) : nullptr, nullptr);
            FrameSetLayer(text, 1);
            FrameSetMouseFlags(text, 0, ~0u);
            const GrColor colour = {i == 1 ? row.subtitleColour : STORE_START_WHITE};
            CtlTextSetColor(text, &colour);
            CtlMsgSend75(text, (const void*)(uintptr_t)16);
            // Index 1 is the subtitle; for banners 4 and 10 it takes style 10, while other
            // subtitles and the titles take style 9.
            FrameSetTextStyle(text, i == 1 && (m_index == 4 || m_index == 10) ? 10 : 9);
        }
        // The picture and the sides give up the mouse, as both texts did above, so that a press
        // anywhere on the banner reaches its own OnMouseDown.
        for (uint32_t code : {STORE_BANNER_CHILD_PICTURE, STORE_BANNER_CHILD_LEFT, STORE_BANNER_CHILD_RIGHT})
            FrameSetMouseFlags(FrameGetChild(frameId, code), 0, ~0u);
        FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT, 0);
    }
    // Tells the parent with notification 6, which the start page's OnNotify waits for. The index
    // goes along, but the page works out the target from the flags and does not read it.
    void OnMouseDown(void* data) override {
        if (!data || static_cast<const FrameMsgMouse*>(data)->button != 0)
            return;
        FrameNotifyParent(frameId, 6, (void*)(uintptr_t)m_index, nullptr);
        StorePlayClickSound();
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float pw = layout->clientWidth;
        const float w = 1024.0f, h = 256.0f;
        // Centres the picture, which keeps its size of 1024 by 256. In a frame 1280 wide x is 128,
        // so the left side covers 0 to 128 and the right one 1152 to 1280. In a frame 800 wide x
        // is -112: the picture is cut equally at both ends and the sides get width 0.
        const float x = (pw - w) / 2;
        FrameSetRect(FrameGetChild(frameId, STORE_BANNER_CHILD_PICTURE), {x, 0}, {w, h});
        FrameSetRect(FrameGetChild(frameId, STORE_BANNER_CHILD_LEFT), {0, 0}, {x > 0 ? x : 0, h});
        FrameSetRect(FrameGetChild(frameId, STORE_BANNER_CHILD_RIGHT), {x + w, 0}, {x > 0 ? x : 0, h});
        const StoreBannerRow& row = StoreBannerRowOf(m_index);
        const float tw = row.textWidth * w;
        float left = 0, bottom = 0;
        StoreBannerTextPlace(row, x, w, h, &left, &bottom);
        const uint32_t subtitle = FrameGetChild(frameId, STORE_BANNER_CHILD_SUBTITLE);
        // The subtitle is measured first because its height goes into the title's position below.
        const FrameSize sub = FrameMeasure(subtitle, {tw, 0});
        FrameSetRect(subtitle, {left, bottom}, {tw, sub.height});
        const uint32_t title = FrameGetChild(frameId, STORE_BANNER_CHILD_TITLE);
        const FrameSize top = FrameMeasure(title, {tw, 0});
        const float full = FrameGetTextStyleHeight((uint32_t)FrameGetTextStyle(title));
        FrameSetRect(title, {left, (bottom + sub.height) - top.height - full + 10}, {tw, top.height});
    }
    void OnMeasure(void* data) override {
        // The height is the same fixed 256 that OnLayout uses for the picture; the two have to
        // change together.
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth, 256.0f};
    }
    uint32_t Index() const { return m_index; }

private:
    uint32_t m_index = STORE_START_DEFAULT_BANNER;
};

// --- Sections ---------------------------------------------------------------------

void StoreStartRowLayout(uint32_t, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    float x = 0;
    for (uint32_t i = 0; i < items->Count(); ++i) {
        const FrameSize size = FrameMeasure((*items)[i], {msg->clientWidth, msg->clientHeight});
        FrameSetRect((*items)[i], {x, 0}, size);
        x += size.width;
    }
}

// The counterpart of StoreStartRowLayout: widths add up and the tallest tile sets the height.
// Tiles of 100 by 80 and 120 by 90 give 220 by 90. An empty row measures 0 by 0.
void StoreStartRowMeasure(uint32_t, TArray<uint32_t>* items, const FrameMsgMeasure* msg) {
    FrameSize total = {0, 0};
    for (uint32_t i = 0; i < items->Count(); ++i) {
        const FrameSize size = FrameMeasure((*items)[i], {msg->availWidth, msg->availHeight});
        total.width += size.width;
        total.height = size.height > total.height ? size.height : total.height;
    }
    if (msg->size)
        *msg->size = total;
}

class StoreStartSection final : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // A nonzero parameter counts as section 1, the featured products; 0 is the list of games.
        // Header and tiles both go by this value.
        m_section = StoreStartParamWord(data) ? 1 : 0;
        FrameCreate(frameId, 0, STORE_SECTION_CHILD_HEADER, StoreStartSectionHeaderProc, (void*)(uintptr_t)m_section,
                    nullptr);
        const uint32_t row = FrameCreate(frameId, 0x300, STORE_SECTION_CHILD_ROW, CtlFrameListProc, nullptr, nullptr);
        FrameSendMessage(row, CTL_FRAMELIST_MSG_SET_LAYOUT, (void*)StoreStartRowLayout, nullptr);
        FrameSendMessage(row, CTL_FRAMELIST_MSG_SET_MEASURE, (void*)StoreStartRowMeasure, nullptr);
        Fill();
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsPlace(FrameGetChild(frameId, STORE_SECTION_CHILD_HEADER), 0x130, &m, nullptr);
        FrameMarginsPlace(FrameGetChild(frameId, STORE_SECTION_CHILD_ROW), 0x112, &m, nullptr);
    }

private:
    // Keeps the order of the product list and leaves out products past the store table, of another
    // variant, or not offered by the cart. The range check has to come before ConstStoreGet.
    // Variant 0 suits every store: with variant 2 current, products of variants 0 and 2 stay and
    // those of 1 go. It runs once, from OnCreate, so promotion flags that change later do not
    // alter a section already made.
    void Fill() {
        const uint32_t row = FrameGetChild(frameId, STORE_SECTION_CHILD_ROW);
        FrameSendMessage(row, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        const uint32_t variant = StoreGetVariant();
        const uint32_t* products = m_section ? StoreStartFeatured(StoreStartFlags()) : s_startGames;
        const uint32_t count = m_section ? STORE_FEATURED : (uint32_t)(sizeof(s_startGames) / sizeof(s_startGames[0]));
        const uint32_t styles = m_section ? 0x2300 : 0x6300;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t p = products[i];
            if (p >= CONST_STORE_ROWS)
                continue;
            const uint32_t v = ConstStoreGet(p)->variant;
            if ((v == variant || v == 0) && StoreCartIsOffered(p))
                CtlFrameListAddItem(row, styles, p, StoreProductTileProc, (void*)(uintptr_t)p);
        }
    }

    uint32_t m_section = 0;
};

// Works without an instance: the section number is stored in bit 0 of the frame's class flags at
// creation and read back from hdr->classFlags, where it serves as the category to broadcast.
// Handled presses return 1; the other messages go on to FrameDefProc, also after they were used
// here.
int StoreStartHeader(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t section = StoreStartParamWord(param) ? 1 : 0;
        FrameSetClassFlags(frame, StoreStartSectionHeaderProc, section, 1);
        const uint32_t title = StoreStartText(frame, 1, 0, section ? 0x11F17 : 0x11F16, 8, STORE_START_WHITE);
        FrameSetMouseFlags(title, 0, ~0u);
        const uint32_t more = StoreStartText(frame, 0, 0x20300, 0x11F14, 1, STORE_START_WHITE);
        const uint32_t white = STORE_START_WHITE;
        FrameSendMessage(more, CTLTEXTML_MSG_SET_ANCHOR_COLOR, const_cast<uint32_t*>(&white), nullptr);
        FrameSetMouseFlags(frame, FRAME_MOUSE_LEFT, 0);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        if ((paint.layers & 1) && FileIdToPath(296979, path))
            FrameAddArt(frame, paint.clientRect, path, {32, 32}, {0, 0}, {32, 24}, 7, 0x12, 0, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (param && static_cast<const FrameMsgMouse*>(param)->button == 0) {
            FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)(uintptr_t)(hdr->classFlags & 1), nullptr);
            StorePlayClickSound();
            return 1;
        }
        break;
    // Child 0 keeps its mouse input, unlike the title, so its own notification 7 is taken here and
    // leads to the same broadcast as a press on the header.
    case FRAME_MSG_NOTIFY:
        if (static_cast<const FrameMsgNotify*>(param)->childCode == 0 &&
            static_cast<const FrameMsgNotify*>(param)->notifyId == 7) {
            FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)(uintptr_t)(hdr->classFlags & 1), nullptr);
            StorePlayClickSound();
            return 1;
        }
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const float t = StoreHalfTextHeight(frame);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsAdvance(t, FRAME_MARGINS_TOP, &m);
        FrameMarginsParams taken = {};
        FrameMarginsPlace(FrameGetChild(frame, 1), 0x12, &m, &taken);
        // The second text starts 50 after the title's right edge, wherever the title's length puts
        // it: a title at x 0 and 200 wide puts it at 250. The title must therefore be placed
        // first, to fill in taken.
        FrameMarginsAdvance(taken.outX + taken.outWidth + 50, FRAME_MARGINS_LEFT, &m);
        FrameMarginsPlace(FrameGetChild(frame, 0), 6, &m, nullptr);
        FrameMarginsAdvance(t, FRAME_MARGINS_TOP, &m);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// --- The start page ------------------------------------------------------------------

class StoreStartPage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        StoreStartText(frameId, STORE_START_CHILD_HEADING, 0, 0x11F13, 9, STORE_START_WHITE);
        const uint32_t note = StoreStartText(frameId, STORE_START_CHILD_NOTE, 0, 0x11F15, 9, STORE_START_WHITE);
        FrameShow(note, 0);
        // The banner is chosen once, with the flags of this moment. The page is not told of later
        // changes, whereas OnNotify reads the flags again at the click.
        const uint32_t banner = StoreStartBannerIndex(StoreStartFlags(), IStoreHooks().featureMask());
        FrameCreate(frameId, 0, STORE_START_CHILD_BANNER, StorePromoBannerProc, (void*)(uintptr_t)banner, nullptr);
        const uint32_t view = FrameCreate(frameId, 0x20300, STORE_START_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0x300, CtlFrameListProc, nullptr);
        const uint32_t page = CtlViewGetPage(view);
        for (uint32_t section = 0; section < 2; ++section)
            CtlFrameListAddItem(page, 0x300, section, StoreStartSectionProc, (void*)(uintptr_t)section);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.childCode != STORE_START_CHILD_BANNER || n.notifyId != 6)
            return;
        const uint32_t target = StoreStartClickTarget(StoreStartFlags(), IStoreHooks().featureMask());
        // This also stops a click for which no target rule matched, and it keeps ConstStoreGet
        // below within its table.
        if (target >= CONST_STORE_ROWS)
            return;
        // The category goes out before the product, so a listener has been told where to look by
        // the time it hears what to select.
        FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)(uintptr_t)ConstStoreGet(target)->category, nullptr);
        FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)(uintptr_t)target, nullptr);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float t = StoreHalfTextHeight(frameId);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsAdvance(t, FRAME_MARGINS_TOP, &m);
        const FrameRect kept = m;
        FrameMarginsAdvance(t, FRAME_MARGINS_LEFT, &m);
        FrameMarginsPlace(FrameGetChild(frameId, STORE_START_CHILD_HEADING), 0x114, &m, nullptr);
        // Undoes the heading's left indent for the children that follow. The vertical edges are
        // left as they are, so the space the heading took stays taken.
        m.x0 = kept.x0;
        m.x1 = kept.x1;
        FrameMarginsPlace(FrameGetChild(frameId, STORE_START_CHILD_NOTE), 0x130, &m, nullptr);
        FrameMarginsPlace(FrameGetChild(frameId, STORE_START_CHILD_BANNER), 0x112, &m, nullptr);
        // The sections reach 3 below the page's bottom edge.
        m.y0 -= 3;
        FrameMarginsPlace(FrameGetChild(frameId, STORE_START_CHILD_VIEW), 0x60, &m, nullptr);
    }
};

}  // namespace

uint32_t StoreStartBannerIndex(uint32_t promoFlags, uint64_t featureMask) {
    return StoreStartFirstMatch(s_storeStartBanners, promoFlags, featureMask, STORE_START_DEFAULT_BANNER);
}

// The answer points into a static table and has STORE_FEATURED entries in display order. With
// flags 0x1800 the 0x800 row is used, as it stands first.
const uint32_t* StoreStartFeatured(uint32_t promoFlags) {
    for (const StoreStartFeaturedRule& rule : s_storeStartFeatured)
        if (promoFlags & rule.flag)
            return rule.products;
    return s_storeStartFeaturedDefault;
}

// Flags 0x100 alone give product 17 to an account without the feature and STORE_START_NONE to one
// that has it, because this table has no second rule for 0x100.
uint32_t StoreStartClickTarget(uint32_t promoFlags, uint64_t featureMask) {
    return StoreStartFirstMatch(s_storeStartTargets, promoFlags, featureMask, STORE_START_NONE);
}

// An index without a row, such as 5, gets the row of the default banner. The table must keep that
// row: without it the fallback would stay null and be dereferenced.
const StoreBannerRow& StoreBannerRowOf(uint32_t index) {
    const StoreBannerRow* fallback = nullptr;
    for (const StoreBannerRow& row : s_storeBannerRows) {
        if (row.index == index)
            return row;
        if (row.index == STORE_START_DEFAULT_BANNER)
            fallback = &row;
    }
    return *fallback;
}

// With insetLessText the text width cancels out, and inset is the distance from the picture's
// right edge to the text's left edge; otherwise it is the gap to the right of the text. For x 0, w
// 1024, textWidth 0.35 and inset 0.375, left is 640 with the flag and about 281.6 without it.
// Bottom is a share of the height: 0.5 of 256 gives 128.
void StoreBannerTextPlace(const StoreBannerRow& row, float x, float w, float h, float* left, float* bottom) {
    const float tw = row.textWidth * w;
    const float inset = row.inset * w - (row.insetLessText ? tw : 0.0f);
    *left = x + w - tw - inset;
    *bottom = row.bottom * h;
}

int StoreCategoriesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<StoreCategories>(hdr, param, out);
}

int StoreStartPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<StoreStartPage>(hdr, param, out);
}

int StoreStartSectionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<StoreStartSection>(hdr, param, out);
}

int StoreStartSectionHeaderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreStartHeader(hdr, param, out);
}

int StorePromoBannerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Without an instance the message is still answered with 1, but the caller's output is not
    // written, so the caller should set it beforehand.
    if (hdr->msgId == STORE_BANNER_MSG_GET_INDEX) {
        if (StorePromoBanner* banner = StoreInstanceOf<StorePromoBanner>(hdr))
            if (out)
                *static_cast<uint32_t*>(out) = banner->Index();
        return 1;
    }
    return UiCtlInstanceRun<StorePromoBanner>(hdr, param, out);
}
