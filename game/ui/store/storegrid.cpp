// The store's product tiles and the category grid.
#include "game/ui/store/storegrid.h"

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"

// Builds the store's category page as tiles in a scrolling view that slides in and out. A change
// of category arrives as a broadcast: the grid notes it and sends the view off, and its pre-render
// step refills the list once the view is out, then brings it back. The tiles load their pictures
// when the files are ready and follow the selected product through broadcasts. A click on a tile
// sends out its category first, then its product, which the grid remembers so that it can mark
// tiles made later.
const uint8_t s_storeSortKeys[CONST_STORE_ROWS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10, 99, 99, 99, 99, 99,
    99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50, 50, 50, 50, 48, 49, 50, 51, 52, 53, 54,
    55, 56, 57, 58, 59, 60, 29, 50, 20, 21, 22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45,
    46, 0,  32, 33, 0,  40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,
};

// The listed products come first and override the type: product 56 stays 256 by 256 even if its
// row has type 1 or 3. A product outside the table counts as type 0 and gets 256 by 256 without a
// table read.
FrameSize StoreTilePictureSize(uint32_t product) {
    if (product >= 37 && product <= 42)
        return {185, 256};
    if (product == 54)
        return {230, 230};
    if (product == 56)
        return {256, 256};
    const uint32_t type = product < CONST_STORE_ROWS ? ConstStoreGet(product)->type : 0;
    return type == 1 || type == 3 ? FrameSize{185, 256} : FrameSize{256, 256};
}

// Shared by the tiles and the category header. If no material can be made, the image frame keeps
// what it shows.
void StoreSetMarkerImage(uint32_t imageFrame) {
    const HGrMaterial material = StoreCreatePictureMaterial(STORE_MARKER_ART, nullptr);
    if (!material)
        return;
    CtlImageRecord record = {material, {1, 1}, {0, 0}, {16, 16}};
    FrameSendMessage(imageFrame, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
    // The handle is closed on this side once the message has returned, so the image frame can't
    // count on it after that.
    HandleClose(material);
}

namespace {

constexpr uint32_t STORE_GRID_MSG_CHAPTERS = 0x10000006;  // the account's chapter masks changed
constexpr uint32_t STORE_HEADER_TITLE_0 = 0x80AF;
constexpr uint32_t STORE_HEADER_TITLE_1 = 0x80B0;

// --- The tile ------------------------------------------------------------------

class StoreProductTile final : public UiCtlInstance {
public:
    // The picture is set at once if its file is ready; otherwise the frame stays empty until
    // FileReady hears of the file. The marker exists just for tiles that aren't compact, which
    // OnLayout relies on.
    void OnCreate(void* data) override {
        m_product = StoreProductOfCreate(data);
        const StoreData* row = ConstStoreGet(m_product);
        const uint32_t name = FrameCreate(frameId, 0x4300, STORE_TILE_CHILD_NAME, CtlTextProc,
                                          const_cast<wchar_t*>(TextEncodeId(row->nameText)), nullptr);
        FrameSetTextStyle(name, 1);
        if (!Compact()) {
            const uint32_t marker = FrameCreate(frameId, 0, STORE_TILE_CHILD_MARKER, CtlImgProc, nullptr, nullptr);
            StoreSetMarkerImage(marker);
        }
        const uint32_t picture = FrameCreate(frameId, 0, STORE_TILE_CHILD_PICTURE, CtlImgProc, nullptr, L"ImgItem");
        FrameSubclass(picture, StoreHoverFrameProc, 0);
        FrameSetMouseFlags(picture, FRAME_MOUSE_HOVER, 0);
        if (StoreFileIsReady(row->imageFile, 0))
            SetPicture();
        FrameRegisterBroadcast(frameId, STORE_MSG_FILE_READY);
        FrameRegisterBroadcast(frameId, STORE_MSG_PRODUCT_SELECTED);
        FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT, 0);
    }
    void OnMouseDown(void* data) override {
        if (!data || static_cast<const FrameMsgMouse*>(data)->button != 0)
            return;
        // Copied to a local so that nothing after the first broadcast reads a member of the tile.
        // The category goes out before the product: the grid then starts its slide and keeps the
        // product for the tiles it makes at the end of it.
        const uint32_t product = m_product;
        FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)(uintptr_t)ConstStoreGet(product)->category, nullptr);
        FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)(uintptr_t)product, nullptr);
        StorePlayClickSound();
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        // An empty client area leaves the children where they are.
        if (!(layout->clientWidth > 0 && layout->clientHeight > 0))
            return;
        const float t = StoreHalfTextHeight(frameId);
        // One rectangle is handed through all the steps below, so their order decides where each
        // child lands. Swapping two of them moves the children.
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        // The heights 200 and 128 must match those in OnMeasure, or the tile's measured size no
        // longer fits its picture.
        FrameMarginsParams picture = {0x8, 0, Tall() ? 200.0f : 128.0f, 0, 0, 0, 0};
        FrameMarginsAdvance(t, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP, &m);
        if (!Compact()) {
            FrameMarginsPlace(FrameGetChild(frameId, STORE_TILE_CHILD_MARKER), 0x121, &m, nullptr);
            FrameMarginsAdvance(t, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &m);
            FrameMarginsPlace(FrameGetChild(frameId, STORE_TILE_CHILD_PICTURE), 0x94, &m, &picture);
            FrameMarginsAdvance(t, FRAME_MARGINS_LEFT, &m);
            FrameMarginsPlace(FrameGetChild(frameId, STORE_TILE_CHILD_NAME), 6, &m, nullptr);
        } else {
            FrameMarginsPlace(FrameGetChild(frameId, STORE_TILE_CHILD_PICTURE), 0x112, &m, &picture);
            FrameMarginsAdvance(t, FRAME_MARGINS_TOP, &m);
            FrameMarginsPlace(FrameGetChild(frameId, STORE_TILE_CHILD_NAME), 0x12, &m, nullptr);
        }
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const float pictureHeight = Tall() ? 200.0f : 128.0f;
        const FrameSize name = FrameMeasure(FrameGetChild(frameId, STORE_TILE_CHILD_NAME), {measure->availWidth, 0});
        const FrameSize size = StoreTilePictureSize(m_product);
        // Keeps the picture's proportions: a 185 by 256 picture is 92.5 wide at height 128 and
        // about 144.5 at height 200.
        const float pictureWidth = pictureHeight * size.width / size.height;
        FrameSize out;
        // Picture above name: the width is the wider of the two plus a margin on each side, and
        // the height has three margins, above, between and below. With t = 8, a 92.5 by 128
        // picture and a 60 by 16 name, this gives 108.5 by 168.
        if (Compact()) {
            out = {(pictureWidth > name.width ? pictureWidth : name.width) + 2 * t, pictureHeight + name.height + 3 * t};
        } else {
            // The marker sits in the corner beside the picture: the height is
            // the taller of the picture and the name, below the top margin.
            out = {measure->availWidth, (pictureHeight > name.height ? pictureHeight : name.height) + t};
        }
        if (measure->size)
            *measure->size = out;
    }

    // The broadcast reaches tiles whatever file it is about, so each compares the id with its own
    // row. Id 0 is ignored, which keeps a row without an image file from matching.
    void FileReady(uint32_t fileId) {
        if (fileId && fileId == ConstStoreGet(m_product)->imageFile)
            SetPicture();
    }
    // Can be repeated without harm: the highlight is made if missing and destroyed if another
    // product is selected. Compact tiles show no highlight.
    void Selected(uint32_t product) {
        if (Compact())
            return;
        const uint32_t highlight = FrameGetChild(frameId, STORE_TILE_CHILD_HIGHLIGHT);
        if (product == m_product && !highlight) {
            const uint32_t made =
                FrameCreate(frameId, 0x1380, STORE_TILE_CHILD_HIGHLIGHT, UiCtlAnimSelectionProc, nullptr, nullptr);
            FrameSetLayer(made, 1);
        } else if (product != m_product && highlight) {
            FrameDestroy(highlight);
        }
        FrameInvalidate(frameId);
    }
    uint32_t Product() const { return m_product; }

private:
    // Read from the frame's styles at each call. The compact style must stay as it was at
    // creation, since OnCreate chose the children by it.
    bool Compact() const { return FrameTestStyles(frameId, STORE_TILE_STYLE_COMPACT) != 0; }
    bool Tall() const { return FrameTestStyles(frameId, STORE_TILE_STYLE_TALL) != 0; }
    void SetPicture() {
        const HGrMaterial material = StoreCreatePictureMaterial(ConstStoreGet(m_product)->imageFile, nullptr);
        if (!material)
            return;
        const FrameSize size = StoreTilePictureSize(m_product);
        // The second field is the picture's share of a 256 by 256 area: 185 by 256 gives about
        // 0.72 by 1, and 230 by 230 about 0.9 by 0.9.
        CtlImageRecord record = {material, {size.width / 256, size.height / 256}, {0, 0}, size};
        FrameSendMessage(FrameGetChild(frameId, STORE_TILE_CHILD_PICTURE), CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        HandleClose(material);
    }

    uint32_t m_product = 0;
};

// --- The category header ---------------------------------------------------------

int StoreGridHeader(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t marker = FrameCreate(frame, 0, 1, CtlImgProc, nullptr, nullptr);
        StoreSetMarkerImage(marker);
        const uint32_t title = FrameCreate(frame, 0, 0, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(title, 8);
        break;
    }
    case STORE_HEADER_MSG_CATEGORY: {
        const uint32_t category = (uint32_t)(uintptr_t)param;
        const uint32_t title = FrameGetChild(frame, 0);
        // No category fades the title out with its old text still in place. A category sets the
        // text and fades it in, over the same time constant that the grid's slide uses.
        if (category == STORE_GRID_NO_CATEGORY) {
            FrameFadeOpacity(title, 1.0f, 0.0f, STORE_GRID_SLIDE_SECONDS, 0);
        } else {
            FrameFadeOpacity(title, 0.0f, 1.0f, STORE_GRID_SLIDE_SECONDS, 0);
            CtlTextSetCodedText(title, TextEncodeId(category ? STORE_HEADER_TITLE_1 : STORE_HEADER_TITLE_0));
        }
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const float t = StoreHalfTextHeight(frame);
        FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
        FrameMarginsAdvance(t, FRAME_MARGINS_LEFT, &m);
        FrameMarginsPlace(FrameGetChild(frame, 0), 0x114, &m, nullptr);
        FrameMarginsAdvance(t, FRAME_MARGINS_RIGHT, &m);
        FrameMarginsPlace(FrameGetChild(frame, 1), 0x130, &m, nullptr);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// --- The grid --------------------------------------------------------------------

// Non-zero when item a belongs after item b: ascending sort keys.
int StoreGridCompare(uint32_t itemA, uint32_t itemB) {
    // The zeros hold if a tile doesn't answer, and it is then sorted as product 0. Keys 3 for a
    // and 2 for b give 1; equal keys or a product outside the table give 0, so no swap is asked
    // for.
    uint32_t a = 0, b = 0;
    FrameSendMessage(itemA, STORE_TILE_MSG_GET_PRODUCT, nullptr, &a);
    FrameSendMessage(itemB, STORE_TILE_MSG_GET_PRODUCT, nullptr, &b);
    return a < CONST_STORE_ROWS && b < CONST_STORE_ROWS && s_storeSortKeys[b] < s_storeSortKeys[a];
}

class StoreCategoryGrid final : public UiCtlInstance {
public:
    // The sort function is set before the first Fill, so the items added there are already subject
    // to it.
    void OnCreate(void*) override {
        const uint32_t view = FrameCreate(frameId, 0x20300, STORE_GRID_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        CtlViewCreateHeader(view, 0x300, StoreCategoryHeaderProc, nullptr);
        CtlViewCreatePage(view, 0x300, CtlFrameListProc, nullptr);
        CtlFrameListSetSortFunc(CtlViewGetPage(view), StoreGridCompare);
        const uint32_t codes[] = {FRAME_MSG_PRE_RENDER,      STORE_GRID_MSG_CHAPTERS, STORE_MSG_CART_ADDED,
                                  STORE_MSG_CATEGORY_SHOWN,  STORE_MSG_PRODUCT_SELECTED, STORE_MSG_CART_REMOVED,
                                  STORE_MSG_CART_COUNT,      STORE_MSG_CART_REFRESHED};
        for (uint32_t code : codes)
            FrameRegisterBroadcast(frameId, code);
    }
    void OnPreRender(void* data) override {
        if (!data)
            return;
        MathSmoothDamp(&m_slide, static_cast<const FrameMsgPreRender*>(data)->seconds);
        // The damped value closes in on 0 without having to reach it, hence the 0.01 limit.
        // Setting the target to 1 also keeps this block from running again until the next change
        // of category.
        if (m_slide.target == 0.0f && m_slide.value < 0.01f) {
            m_slide.target = 1.0f;
            Fill();
            const uint32_t page = Page();
            // Item codes are product indices, so going through the table's rows finds every tile.
            // The new tiles missed the selection broadcast and are told here; -1 arrives as
            // 0xFFFFFFFF and matches no product.
            for (uint32_t code = 0; code < CONST_STORE_ROWS; ++code)
                if (const uint32_t item = page ? CtlFrameListGetItemFrameId(page, code) : 0)
                    FrameSendMessage(item, STORE_TILE_MSG_SELECTED, (void*)(intptr_t)m_selected, nullptr);
        }
        const float h = FrameGetScreenSize().height;
        // Value 0 puts the view one screen height off, value 1 at its place: with h = 800, a value
        // of 0.25 gives -600.
        FrameMove(FrameGetChild(frameId, STORE_GRID_CHILD_VIEW), {10.0f, m_slide.value * h - h});
    }
    // Sets the size alone; the position belongs to OnPreRender.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        if (const uint32_t view = FrameGetChild(frameId, STORE_GRID_CHILD_VIEW))
            FrameSetSize(view, {layout->clientWidth, layout->clientHeight});
    }

    // Returns 1 for a code handled here; 0 lets StoreCategoryGridProc pass the message on.
    int OnCode(uint32_t msgId, void* param) {
        switch (msgId) {
        case STORE_MSG_PRODUCT_SELECTED:
            // Just remembered: tiles that exist receive the same broadcast themselves.
            m_selected = (int32_t)(intptr_t)param;
            return 1;
        case STORE_GRID_MSG_CHAPTERS:
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
        case STORE_MSG_CART_COUNT: {
            const uint32_t view = FrameGetChild(frameId, STORE_GRID_CHILD_VIEW);
            // Saved before Fill, which scrolls back to the top, so that a change to the cart
            // doesn't move the player's place in the list.
            CtlViewScrollData scroll = {};
            CtlViewGetScrollDataV(view, &scroll);
            Fill();
            CtlViewSetScrollPosV(view, scroll.pos);
            return 1;
        }
        case STORE_MSG_CART_REFRESHED:
            // No scroll position is kept here, so the list ends at the top.
            Fill();
            return 1;
        case STORE_MSG_CATEGORY_SHOWN: {
            const uint32_t category = (uint32_t)(uintptr_t)param;
            if (category == m_category)
                return 1;
            m_category = category;
            // If the view is already on its way out, replacing m_category is enough: Fill reads it
            // at the end of the slide, so the last of several quick changes wins.
            if (m_slide.target != 0.0f) {
                m_slide.target = 0.0f;
                if (const uint32_t header = CtlViewGetHeader(FrameGetChild(frameId, STORE_GRID_CHILD_VIEW)))
                    FrameSendMessage(header, STORE_HEADER_MSG_CATEGORY, (void*)(uintptr_t)STORE_GRID_NO_CATEGORY,
                                     nullptr);
            }
            return 1;
        }
        default:
            return 0;
        }
    }

    StoreGridState State() const { return {m_category, m_slide.value, m_slide.target, m_selected}; }

private:
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(frameId, STORE_GRID_CHILD_VIEW)); }
    void Fill() {
        // Before the first category is shown there is nothing to list, and the page is left alone.
        if (m_category >= STORE_GRID_NO_CATEGORY)
            return;
        const uint32_t view = FrameGetChild(frameId, STORE_GRID_CHILD_VIEW);
        const uint32_t page = Page();
        FrameSendMessage(page, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        CtlViewSetScrollPosV(view, 0);
        const StoreCategory category = ConstStoreGetCategory(m_category);
        for (const StoreData* const* at = category.first; at != category.last; ++at) {
            const uint32_t product = (*at)->index;
            // Products not on offer are left out. The index serves both as the item's code, which
            // OnPreRender looks up, and as the creation data from which the tile takes its
            // product.
            if (StoreCartIsOffered(product))
                CtlFrameListAddItem(page, 0, product, StoreProductTileProc, (void*)(uintptr_t)product);
        }
        if (const uint32_t header = CtlViewGetHeader(view))
            FrameSendMessage(header, STORE_HEADER_MSG_CATEGORY, (void*)(uintptr_t)m_category, nullptr);
    }

    // Starts with value and target at 0, so the first pre-render already counts as a finished
    // slide out and sends the view in.
    MathSmoothDampValue m_slide = {STORE_GRID_SLIDE_SECONDS, 0.0f, 0.0f, 0.0f};
    uint32_t m_category = STORE_GRID_NO_CATEGORY;
    int32_t m_selected = -1;
};

}  // namespace

// The tile's own messages return 1 even when there is no instance; a product query then leaves out
// unwritten. The grid's direct message and the selection broadcast share one path.
int StoreProductTileProc(const FrameMsgHdr* hdr, void* param, void* out) {
    StoreProductTile* tile = StoreInstanceOf<StoreProductTile>(hdr);
    switch (hdr->msgId) {
    case STORE_TILE_MSG_GET_PRODUCT:
        if (tile && out)
            *static_cast<uint32_t*>(out) = tile->Product();
        return 1;
    case STORE_TILE_MSG_SELECTED:
    case STORE_MSG_PRODUCT_SELECTED:
        if (tile)
            tile->Selected((uint32_t)(uintptr_t)param);
        return 1;
    case STORE_MSG_FILE_READY:
        if (tile)
            tile->FileReady((uint32_t)(uintptr_t)param);
        return 1;
    default:
        return UiCtlInstanceRun<StoreProductTile>(hdr, param, out);
    }
}

int StoreCategoryHeaderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StoreGridHeader(hdr, param, out);
}

int StoreCategoryGridProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_GRID_MSG_GET_STATE) {
        if (StoreCategoryGrid* grid = StoreInstanceOf<StoreCategoryGrid>(hdr))
            if (out)
                *static_cast<StoreGridState*>(out) = grid->State();
        return 1;
    }
    // Codes from FRAME_MSG_EX up go to OnCode first. What it declines, and messages without an
    // instance, take the ordinary way below.
    if (hdr->msgId >= FRAME_MSG_EX)
        if (StoreCategoryGrid* grid = StoreInstanceOf<StoreCategoryGrid>(hdr))
            if (grid->OnCode(hdr->msgId, param))
                return 1;
    return UiCtlInstanceRun<StoreCategoryGrid>(hdr, param, out);
}
