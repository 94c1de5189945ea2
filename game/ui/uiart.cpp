// Shared UI art.
#include "game/ui/uiart.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "game/ui/uiart_int.h"

namespace {

constexpr uint32_t FILE_HIGHLIGHTED = 122679;
constexpr uint32_t FILE_SELECTED = 122681;
constexpr uint32_t FILE_SELECTED_HIGHLIGHTED = 122683;
constexpr uint32_t FILE_BANNER = 164426;
// The cell size handed to the nine-slice call that draws the selection border.
constexpr FrameDims BORDER_CELL = {16, 16};
constexpr FrameDims BANNER_DIMS = {256, 64};
constexpr float BANNER_HEIGHT = 64.0f;
// Added on all four sides, so the border lies outside the given rectangle: 10, 10, 50, 30 becomes
// 8, 8, 52, 32.
constexpr float BORDER_GROWTH = 2.0f;
constexpr uint32_t ART_MATERIAL = 7;
constexpr uint32_t BANNER_STAGE_FLAGS = 18;

constexpr uint32_t FILE_CORNER_ICON = 192402;
constexpr FrameDims CORNER_ICON_DIMS = {16, 16};
constexpr float CORNER_ICON_SIZE = 16.0f;
// How far the icon's upper edge stands above the client area. It is less than the icon's size, so
// 4 of its 16 units remain inside.
constexpr float CORNER_ICON_RISE = 12.0f;
constexpr uint32_t CORNER_ICON_MATERIAL = 4;
// Tested against the frame's user data; the other bits there do not matter to the icon.
constexpr uint32_t CORNER_ICON_SHOWN = 0x1;

constexpr uint32_t FILE_IMAGE_BUTTON = 151338;
constexpr FrameDims IMAGE_BUTTON_DIMS = {32, 16};
// Room for four images of 32 by 16, of which three are loaded.
constexpr FrameDims IMAGE_BUTTON_ART_DIMS = {64, 32};
constexpr uint32_t IMAGE_BUTTON_IMAGES = 3;
constexpr uint32_t IMAGE_BUTTON_STAGE_FLAGS = 18;
// These three numbers are positions in the image list, so they must follow the order of the images
// in the art file.
constexpr uint32_t IMAGE_NORMAL = 0;
constexpr uint32_t IMAGE_LIT = 1;
constexpr uint32_t IMAGE_DISABLED = 2;
constexpr uint32_t LEFT_BUTTON = 0;

// Shared by every image button, from the procedure's first use to the last
// frame's end.
HFrameImageList s_imageButtonList;

// An image button's own state: the frame system tells a subclass of the
// button's presses only through the mouse messages that pass it.
struct ImageButtonData {
    // Set by a left press and cleared by a left release.
    bool pushed = false;
};

// The frame's parameter slot holds the pointer from FRAME_MSG_CREATE until FRAME_MSG_DESTROY. Only
// the latter checks it for null; the mouse and layer cases rely on the slot being filled.
ImageButtonData* ButtonData(const FrameMsgHdr* hdr) {
    return static_cast<ImageButtonData*>(*hdr->param);
}

}  // namespace

// Picks the border's art for the two flags. With neither set it returns 0 and leaves *grown
// unwritten, so a caller may use the rectangle only after a result other than 0.
uint32_t IUiArtSelectionFrame(const FrameRect& rect, bool selected, bool highlighted,
                              FrameRect* grown) {
    ASSERT(grown);
    if (!selected && !highlighted)
        return 0;
    *grown = {rect.x0 - BORDER_GROWTH, rect.y0 - BORDER_GROWTH, rect.x1 + BORDER_GROWTH,
              rect.y1 + BORDER_GROWTH};
    if (selected)
        return highlighted ? FILE_SELECTED_HIGHLIGHTED : FILE_SELECTED;
    return FILE_HIGHLIGHTED;
}

// Returns 1 when the border was added and 0 when neither flag is set; in that case outModel is not
// touched.
int UiArtAddSelectionFrame(uint32_t frameId, const FrameRect& rect, uint32_t layer, bool selected,
                           bool highlighted, HGrModel* outModel) {
    FrameRect grown = {};
    const uint32_t fileId = IUiArtSelectionFrame(rect, selected, highlighted, &grown);
    if (!fileId)
        return 0;
    wchar_t path[3];
    FileIdToPath(fileId, path);
    FrameAddArtNineSliceThirds(frameId, grown, path, BORDER_CELL, ART_MATERIAL, 0, layer, outModel);
    return 1;
}

// Only the width follows the caller. The texture size handed over stays 256 by 64, so a width of
// 512 spreads the art over twice its own width at the same height.
void UiArtAddBanner(uint32_t frameId, float width, uint32_t layer) {
    wchar_t path[3];
    FileIdToPath(FILE_BANNER, path);
    const FramePoint texSize = {static_cast<float>(BANNER_DIMS.width),
                                static_cast<float>(BANNER_DIMS.height)};
    FrameAddArt(frameId, FrameRect{0, 0, width, BANNER_HEIGHT}, path, BANNER_DIMS, FramePoint{0, 0},
                texSize, ART_MATERIAL, BANNER_STAGE_FLAGS, layer, nullptr);
}

// Disabled comes first, so a disabled button that is hovered or checked still gets image 2. The
// other three states share the lit image.
uint32_t IUiArtImageButtonImage(bool enabled, bool hovered, bool checked, bool pushed) {
    if (!enabled)
        return IMAGE_DISABLED;
    return hovered || checked || pushed ? IMAGE_LIT : IMAGE_NORMAL;
}

// Aligned with the right edge and raised over the top one, with y growing upwards. A client area
// of 100 by 40 gives an upper edge of 52 and the rectangle 84, 36, 100, 52.
FrameRect IUiArtCornerIconRect(float clientWidth, float clientHeight) {
    const float top = clientHeight + CORNER_ICON_RISE;
    return {clientWidth - CORNER_ICON_SIZE, top - CORNER_ICON_SIZE, clientWidth, top};
}

int UiArtCornerIconProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // The paint message carries a mask of layers, so the icon is added only when its own layer
        // is being painted and the frame's user data asks for it.
        if ((paint->layers & (1u << UI_ART_CORNER_ICON_LAYER)) &&
            (FrameGetUserData(hdr->frameId) & CORNER_ICON_SHOWN)) {
            wchar_t path[3];
            FileIdToPath(FILE_CORNER_ICON, path);
            const FramePoint texSize = {static_cast<float>(CORNER_ICON_DIMS.width),
                                        static_cast<float>(CORNER_ICON_DIMS.height)};
            FrameAddArt(hdr->frameId, IUiArtCornerIconRect(paint->clientWidth, paint->clientHeight),
                        path, CORNER_ICON_DIMS, FramePoint{0, 0}, texSize, CORNER_ICON_MATERIAL, 0,
                        UI_ART_CORNER_ICON_LAYER, nullptr);
        }
    }
    // Reached for every message, painting included: the icon is an addition to the default
    // handling and does not replace it.
    return FrameDefProc(hdr, param, out);
}

// Cases that break go on to FrameDefProc, so the default handling still sees them. Only the
// drawing of layer 0 and the measuring return 1 and end here.
int UiArtImageButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // The list is shared, so a second registration without an unregistration between them
        // would overwrite the handle and lose the first list.
        ASSERT_TEXT(!s_imageButtonList, "!s_imageButtonList");
        wchar_t path[3];
        FileIdToPath(FILE_IMAGE_BUTTON, path);
        s_imageButtonList = FrameImageListLoad(0, ART_MATERIAL, IMAGE_BUTTON_STAGE_FLAGS, IMAGE_BUTTON_DIMS,
                                               IMAGE_BUTTON_ART_DIMS, path, IMAGE_BUTTON_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_imageButtonList) {
            HandleClose(s_imageButtonList);
            // Cleared so that a later registration passes its assertion and loads the list anew.
            s_imageButtonList = nullptr;
        }
        break;
    case FRAME_MSG_CREATE:
        *hdr->param = new (MEM_ALLOC(sizeof(ImageButtonData), 0)) ImageButtonData;
        break;
    case FRAME_MSG_DESTROY:
        // The object was built by placement new in memory from MEM_ALLOC, so it needs the explicit
        // destructor call and MemFree; a plain delete would not match.
        if (ImageButtonData* data = ButtonData(hdr)) {
            data->~ImageButtonData();
            MemFree(data);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_UP:
        // Other buttons leave the state alone and only get the default handling.
        if (static_cast<const FrameMsgMouse*>(param)->button == LEFT_BUTTON) {
            ButtonData(hdr)->pushed = hdr->msgId == FRAME_MSG_MOUSE_DOWN;
            FrameInvalidateLayers(hdr->frameId, 1);
        }
        break;
    // These states are not kept here: the layer case asks the frame system for them when it draws,
    // so a redraw is enough.
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_ENABLE:
    case CTL_BTN_MSG_SET_CHECKED:
        FrameInvalidateLayers(hdr->frameId, 1);
        break;
    case FRAME_MSG_LAYER_RECT: {
        auto* record = static_cast<FrameMsgLayerRect*>(param);
        // The button supplies just layer 0; requests for other layers go to the default handling.
        if (record->layer != 0)
            break;
        const uint32_t id = hdr->frameId;
        const uint32_t image = IUiArtImageButtonImage(FrameIsEnabled(id), FrameIsMouseOver(id) != 0,
                                                      CtlBtnIsChecked(id), ButtonData(hdr)->pushed);
        FrameAddImage(id, record->rect, s_imageButtonList, image, 0, record->outModel);
        return 1;
    }
    // The button's size is fixed at that of one image, 32 by 16, whatever space is offered.
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {
            static_cast<float>(IMAGE_BUTTON_DIMS.width), static_cast<float>(IMAGE_BUTTON_DIMS.height)};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
