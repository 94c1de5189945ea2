// The tooltip frame: frame art, background colour and close button.
#include "base/rtl/handle.h"
#include "base/os/oserr.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictldlg_int.h"

namespace {

// Skins a tooltip frame through one message procedure, which keeps a background colour in the
// frame's own param slot and shares one close-image list across the class. The colour's top byte
// decides both whether a fill is painted and which border art is used. Class registration must
// load the images before a closable frame paints, and unregistration releases them.
constexpr uint32_t ART_PLAIN = 143005;
constexpr uint32_t ART_COLORED = 284000;
constexpr uint32_t UI_CTL_TIP_ART_CLOSE = 134733;
constexpr uint32_t UI_CTL_TIP_MATERIAL_FLAGS = 992;

HFrameImageList s_closeImgList;

// The slot holds the colour itself, cast to a pointer, so it must not be dereferenced or freed. No
// slot reads as 0, which means no fill.
uint32_t UiCtlTipBackground(const FrameMsgHdr* hdr) {
    return hdr->param ? (uint32_t)(uintptr_t)*hdr->param : 0;
}

bool Closable(const FrameMsgHdr* hdr) {
    return hdr->classFlags & UI_CTL_TIP_CLOSABLE;
}

void UiCtlTipPaint(const FrameMsgHdr* hdr, const FrameMsgPaint& paint) {
    const uint32_t id = hdr->frameId;
    const uint32_t color = UiCtlTipBackground(hdr);
    const FrameRect& f = paint.frameRect;
    // A zero top byte skips the fill: 0x00ffffff paints nothing, 0x80ffffff does.
    if ((paint.layers & 0x1) && (color >> 24)) {
        const GrColor c = {color};
        HGrTexture texture = GrBuildTextureColorEx(&c, 0);
        const uint32_t op = 7;
        const uint32_t layerFlags = 18;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, UI_CTL_TIP_MATERIAL_FLAGS, 0);
        FrameAddMaterial(id, {f.x0 + 2, f.y0 + 2, f.x1 - 2, f.y1 - 2}, material, {1, 1}, {0, 0}, 0, nullptr);
        // Both handles are created on each paint, so they are closed here once the material has
        // been added.
        HandleClose(material);
        HandleClose(texture);
    }
    if (paint.layers & 0x2)
        IUiCtlAddThirds(id, f, IUiCtlTipArt(color), {32, 32}, 1, nullptr);
    if ((paint.layers & 0x4) && Closable(hdr))
        IUiCtlAddImage(id, {f.x1 - 20, f.y1 - 20, f.x1 - 4, f.y1 - 4}, s_closeImgList,
                       IUiCtlCloseImage(paint.clickElement, paint.trackElement), 2, nullptr);
}

}  // namespace

uint32_t IUiCtlTipArt(uint32_t background) {
    return (background >> 24) ? ART_COLORED : ART_PLAIN;
}

// The pressed image needs the pointer still on the button: pressed and then dragged off gives 0,
// hovering 1, pressed while over it 2.
uint32_t IUiCtlCloseImage(uint32_t clickElement, uint32_t trackElement) {
    if (trackElement != FRAME_NC_CLOSE)
        return 0;
    return clickElement == FRAME_NC_CLOSE ? 2 : 1;
}

// Must match the rectangle the close image is painted in. With w = 100, x from 80 up to but not
// including 96 hits; elsewhere the incoming result is kept.
int IUiCtlTipHitTest(bool closable, float x, float y, float w, float h, int result) {
    if (closable && x >= w - 20 && x < w - 4 && y >= h - 20 && y < h - 4)
        return FRAME_NC_CLOSE;
    return result;
}

int UiCtlTipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_closeImgList, "!s_closeImgList");
        s_closeImgList = IUiCtlImageListLoad(0, 7, 18, {16, 16}, {64, 16}, UI_CTL_TIP_ART_CLOSE, 3);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_closeImgList);
        break;
    case FRAME_MSG_PAINT:
        UiCtlTipPaint(hdr, *static_cast<const FrameMsgPaint*>(param));
        break;
    // The last inset grows from 9 to 20 to keep content clear of the button.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {7, 9, 7, Closable(hdr) ? 20.0f : 9.0f};
        return 1;
    case FRAME_MSG_HIT_TEST_FRAME: {
        const auto* test = static_cast<const FrameMsgHitTest*>(param);
        *test->result = IUiCtlTipHitTest(Closable(hdr), test->x, test->y, test->width, test->height, *test->result);
        return 1;
    }
    case FRAME_MSG_NONCLIENT:
        if (static_cast<const FrameMsgNonclient*>(param)->changedMask & 0x4)
            FrameInvalidateLayers(id, 0x4);
        break;
    case UI_CTL_MSG_SET_BACKGROUND: {
        const uint32_t color = *static_cast<const uint32_t*>(param);
        if (color != UiCtlTipBackground(hdr)) {
            *hdr->param = (void*)(uintptr_t)color;
            // All layers are repainted, since a new colour can change the border art as well as
            // the fill.
            FrameInvalidate(id);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
