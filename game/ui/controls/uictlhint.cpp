// The hint frame: a framed note in one of three looks, optionally with a
// close button at the top right.
#include "game/ui/controls/uictlhint.h"

#include "base/os/oserr.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl2_int.h"
#include "game/ui/controls/uictl_int.h"

namespace {

constexpr uint32_t ART_FRAME_STANDARD = 151817;
constexpr uint32_t ART_FRAME_WARNING = 151819;
constexpr uint32_t ART_FRAME_SECOND = 344369;
constexpr uint32_t ART_CLOSE_STANDARD = 151818;
constexpr uint32_t ART_CLOSE_WARNING = 151820;

// Shared by all hint frames: loaded when the class is registered and released when it is
// unregistered, not per frame.
HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeWarningImgList;
HFrameImageList s_closeSecondImgList;

bool UiCtlHintClosable(uint32_t classFlags) {
    return classFlags & UI_CTL_HINT_CLOSABLE;
}

// Tests the flags in the same order as IUiCtlHintArt, so frame and button keep the same look; 0x6
// gives the warning one in both.
HFrameImageList CloseList(uint32_t classFlags) {
    if (classFlags & UI_CTL_HINT_WARNING)
        return s_closeWarningImgList;
    if (classFlags & UI_CTL_HINT_SECOND)
        return s_closeSecondImgList;
    return s_closeStandardImgList;
}

// The frame art goes on layer 1 (mask 0x2) and the button on layer 2 (mask 0x4), so the button can
// be repainted alone.
void UiCtlHintPaint(const FrameMsgHdr* hdr, const FrameMsgPaint& paint) {
    const FrameRect& f = paint.frameRect;
    if (paint.layers & 0x2)
        IUiCtlAddThirds(hdr->frameId, f, IUiCtlHintArt(hdr->classFlags), {32, 32}, 1, nullptr);
    if ((paint.layers & 0x4) && UiCtlHintClosable(hdr->classFlags)) {
        const bool close = paint.clickElement == FRAME_NC_CLOSE || paint.trackElement == FRAME_NC_CLOSE;
        // A 16 by 16 square, 2 in from the right and 10 down from the top, with y upwards.
        // IUiCtlHintHitTest repeats these numbers, and both must change together.
        IUiCtlAddImage(hdr->frameId, {f.x1 - 18, f.y1 - 26, f.x1 - 2, f.y1 - 10}, CloseList(hdr->classFlags),
                       close ? 1 : 0, 2, nullptr);
    }
}

}  // namespace

uint32_t IUiCtlHintArt(uint32_t classFlags) {
    if (classFlags & UI_CTL_HINT_WARNING)
        return ART_FRAME_WARNING;
    if (classFlags & UI_CTL_HINT_SECOND)
        return ART_FRAME_SECOND;
    return ART_FRAME_STANDARD;
}

// Works in the frame's own coordinates, with the lower bounds included and the upper ones not. At
// 200 by 100 the button covers x from 182 to below 198 and y from 74 to below 90. Elsewhere the
// incoming result is returned unchanged.
int IUiCtlHintHitTest(uint32_t classFlags, float x, float y, float w, float h, int result) {
    if (UiCtlHintClosable(classFlags) && x >= w - 18 && x < w - 2 && y >= h - 26 && y < h - 10)
        return FRAME_NC_CLOSE;
    return result;
}

int UiCtlHintProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Loading over a list still held would lose its handle.
        ASSERT_TEXT(!s_closeStandardImgList, "!s_closeStandardImgList");
        ASSERT_TEXT(!s_closeWarningImgList, "!s_closeWarningImgList");
        s_closeStandardImgList = IUiCtlImageListLoad(0, 7, 18, {16, 16}, {32, 16}, ART_CLOSE_STANDARD, 2);
        s_closeWarningImgList = IUiCtlImageListLoad(0, 7, 18, {16, 16}, {32, 16}, ART_CLOSE_WARNING, 2);
        s_closeSecondImgList = IUiCtlImageListLoad(0, 7, 18, {16, 16}, {32, 16}, ART_CLOSE_WARNING, 2);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_closeStandardImgList);
        IUiCtlImageListRelease(&s_closeWarningImgList);
        IUiCtlImageListRelease(&s_closeSecondImgList);
        break;
    case FRAME_MSG_PAINT:
        UiCtlHintPaint(hdr, *static_cast<const FrameMsgPaint*>(param));
        break;
    // With a button the last inset grows to 26, the distance from the top edge to the button's
    // lower edge, so the content starts below it.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {10, 12, 10, UiCtlHintClosable(hdr->classFlags) ? 26.0f : 12.0f};
        return 1;
    case FRAME_MSG_HIT_TEST_FRAME: {
        const auto* test = static_cast<const FrameMsgHitTest*>(param);
        *test->result = IUiCtlHintHitTest(hdr->classFlags, test->x, test->y, test->width, test->height,
                                          *test->result);
        return 1;
    }
    case FRAME_MSG_NONCLIENT:
        // Only the button's layer depends on the tracked and clicked element, so the frame art is
        // not repainted.
        if (static_cast<const FrameMsgNonclient*>(param)->changedMask & 0x4)
            FrameInvalidateLayers(hdr->frameId, 0x4);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
