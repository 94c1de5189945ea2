// The game dialog frame: body and title art, title text, close button and
// key, resize grip and the placement notice; and the game's message dialog.
#include "base/rtl/handle.h"
#include "base/os/oserr.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/grmodel.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictldlg_int.h"

namespace {

constexpr uint32_t ART_FRAME = 134710;        // window without title bar
constexpr uint32_t ART_TITLE = 134731;        // title strip, 128 x 32
constexpr uint32_t ART_BODY = 134712;         // fixed size
constexpr uint32_t ART_BODY_COLORED = 158484;
constexpr uint32_t ART_BODY_WIDTH = 293020;
constexpr uint32_t ART_BODY_HEIGHT = 293021;
constexpr uint32_t ART_BODY_BOTH = 134711;
constexpr uint32_t ART_CLOSE = 134733;        // three 16 x 16 images on 64 x 16
constexpr FrameDims BIG_DIMS = {128, 128};
constexpr FrameDims TITLE_DIMS = {128, 32};
constexpr uint32_t TINT = 0x50ffffff;
constexpr uint32_t TITLE_COLOR = 0xffdcdcdc;
constexpr uint32_t TITLE_CHARS = 64;
constexpr uint32_t MATERIAL_FLAGS = 992;

HFrameImageList s_imgList;

// The colour is kept in the frame's parameter slot as the value itself, not as a pointer to one.
// Without a slot it is 0, which HasColor takes as none.
uint32_t Background(const FrameMsgHdr* hdr) {
    return hdr->param ? (uint32_t)(uintptr_t)*hdr->param : 0;
}

// Only the alpha byte decides: 0x00ffffff is no colour, 0x01000000 is one.
bool HasColor(uint32_t color) {
    return (color >> 24) != 0;
}

void Paint(const FrameMsgHdr* hdr, const FrameMsgPaint& paint) {
    const uint32_t id = hdr->frameId;
    const uint32_t flags = IUiCtlDlgFlags(hdr->classFlags);
    const uint32_t color = Background(hdr);
    const FrameRect& f = paint.frameRect;
    // The art reaches beyond the frame, and y grows upward. A 200 x 150 frame at the origin gives
    // -3, -5 to 203, 162; with a title bar the strip takes y 130 to 162 and the body the rest
    // below it.
    const FrameRect r = {f.x0 - 3, f.y0 - 5, f.x1 + 3, f.y1 + 12};
    if (!(flags & UI_CTL_DLG_TITLE_BAR)) {
        // Bit n of layers asks for layer n: 0x1 is the colour quad, 0x2 the art, 0x4 the close
        // button and 0x8 the title text.
        if (paint.layers & 0x2) {
            HGrModel model = nullptr;
            // The model is asked for only when there is a tint to apply, and its handle is closed
            // here once it is coloured.
            IUiCtlAddThirds(id, r, ART_FRAME, BIG_DIMS, 1, (flags & UI_CTL_DLG_TINTED) ? &model : nullptr);
            if (model) {
                const GrColor tint = {TINT};
                GrModelSetColor(model, &tint);
                HandleClose(model);
            }
        }
    } else {
        if (paint.layers & 0x2)
            IUiCtlAddThirds(id, {r.x0, r.y1 - 32, r.x1, r.y1}, ART_TITLE, TITLE_DIMS, 1, nullptr);
        const FrameRect body = {r.x0, r.y0, r.x1, r.y1 - 32};
        if ((paint.layers & 0x1) && HasColor(color)) {
            const GrColor c = {color};
            HGrMaterial material = GrBuildMaterialColor(&c, MATERIAL_FLAGS, 0);
            FrameAddMaterial(id, {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1}, material, {1, 1}, {0, 0}, 0,
                             nullptr);
            HandleClose(material);
        }
        if (paint.layers & 0x2)
            IUiCtlAddThirds(id, body, IUiCtlDlgBodyArt(flags, color), BIG_DIMS, 1, nullptr);
    }
    if ((paint.layers & 0x8) && (flags & UI_CTL_DLG_TITLE_BAR)) {
        wchar_t text[TITLE_CHARS + 1];
        IUiCtlDlgTitleText(FrameGetTitle(id), FrameGetHotkeyText(id), text);
        FrameRect rect = {f.x0 + 16, f.y1 - 20, f.x1 - 16, f.y1};
        if (flags & UI_CTL_DLG_CLOSABLE)
            rect.x1 -= 12;
        FrameAddText(id, text, -1, rect, 0x14, -1, 0x40, {TITLE_COLOR}, nullptr, nullptr, 3);
    }
    if ((paint.layers & 0x4) && (flags & UI_CTL_DLG_CLOSABLE)) {
        const FramePoint d = IUiCtlDlgCloseOffset(flags);
        // Uses the same offset as the hit test, so the drawn button and the clickable square move
        // together. On a 200 x 150 frame with a title bar, -8, -2 gives x 176 to 192 and y 132 to
        // 148.
        const FrameRect rect = {f.x1 + d.x - 16, f.y1 + d.y - 16, f.x1 + d.x, f.y1 + d.y};
        IUiCtlAddImage(id, rect, s_imgList, IUiCtlCloseImage(paint.clickElement, paint.trackElement), 2, nullptr);
    }
}

}  // namespace

// The other functions expect this result, not the raw word: with a grip but no title flag the
// strip and caption would be missing. 0x8 becomes 0x48, while 0x59 stays as it is.
uint32_t IUiCtlDlgFlags(uint32_t classFlags) {
    uint32_t flags = classFlags & ~CLASS_FLAG_DISPATCHABLE;
    if (flags & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT))
        flags |= UI_CTL_DLG_TITLE_BAR;
    return flags;
}

uint32_t IUiCtlDlgBodyArt(uint32_t flags, uint32_t background) {
    // Without a grip the background plays no part: flags 0x40 with 0xff000000 still give 134712.
    // With a grip, a colour goes before the choice by direction.
    const uint32_t size = flags & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
    if (!size)
        return ART_BODY;
    if (HasColor(background))
        return ART_BODY_COLORED;
    if (size == UI_CTL_DLG_SIZE_WIDTH)
        return ART_BODY_WIDTH;
    if (size == UI_CTL_DLG_SIZE_HEIGHT)
        return ART_BODY_HEIGHT;
    return ART_BODY_BOTH;
}

FramePoint IUiCtlDlgCloseOffset(uint32_t flags) {
    return (flags & UI_CTL_DLG_TITLE_BAR) ? FramePoint{-8, -2} : FramePoint{-10, 2};
}

// The appends share one limit of 64 characters, which leaves out[64] for the terminator. A title
// of 60 characters with the hotkey F11 loses the end of the key and the closing bracket. A null
// title or hotkey adds nothing.
void IUiCtlDlgTitleText(const wchar_t* title, const wchar_t* hotkey, wchar_t out[65]) {
    uint32_t n = 0;
    auto append = [&](const wchar_t* s) {
        for (; s && *s && n < TITLE_CHARS; ++s)
            out[n++] = *s;
    };
    append(title);
    if (hotkey && hotkey[0]) {
        append(L"  [");
        append(hotkey);
        append(L"]");
    }
    out[n] = 0;
}

FrameInsets IUiCtlDlgInsets(uint32_t flags) {
    // The order is left, bottom, right, top. The margin turns 9, 10, 9, 3 into 14, 16, 14, 10, and
    // a title bar then makes the top 30; a close button alone replaces the top.
    FrameInsets insets = {9, 10, 9, 3};
    if (!(flags & UI_CTL_DLG_NO_MARGIN))
        insets = {insets.left + 5, insets.bottom + 6, insets.right + 5, insets.top + 7};
    if (flags & UI_CTL_DLG_TITLE_BAR)
        insets.top += 20;
    else if (flags & UI_CTL_DLG_CLOSABLE)
        insets.top = 16;
    return insets;
}

// The first matching zone wins, so the close square has to be tested before the caption that
// surrounds it: with a title bar, the point 180, 140 of a 200 x 150 frame lies in both. The grip
// is the lower right 28 x 24 corner even when only one direction can be sized.
int IUiCtlDlgHitTest(uint32_t flags, float x, float y, float w, float h, int result) {
    if ((flags & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT)) && x >= w - 28 && x < w && y >= 0 && y < 24) {
        const uint32_t size = flags & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
        return size == UI_CTL_DLG_SIZE_WIDTH    ? FRAME_NC_RIGHT
               : size == UI_CTL_DLG_SIZE_HEIGHT ? FRAME_NC_BOTTOM
                                                : FRAME_NC_BOTTOM_RIGHT;
    }
    if (flags & UI_CTL_DLG_CLOSABLE) {
        const FramePoint d = IUiCtlDlgCloseOffset(flags);
        if (x >= w + d.x - 16 && x < w + d.x && y >= h + d.y - 16 && y < h + d.y)
            return FRAME_NC_CLOSE;
    }
    if ((flags & UI_CTL_DLG_TITLE_BAR) && x >= 0 && x < w && y >= h - 20 && y < h)
        return FRAME_NC_CAPTION;
    return result;
}

// Runs at creation and again when the preference changes, hence the branch that takes the key away
// from an open dialog.
void UiCtlDlgRegisterCloseKey(uint32_t frameId, bool closable, bool keyAllowed) {
    if (closable && keyAllowed && !PrefGetFlag(UI_CTL_PREF_FLAG_NO_CLOSE_KEY))
        FrameRegisterKey(frameId, UI_CTL_DLG_CLOSE_KEY, 0);
    else
        FrameUnregisterKey(frameId, UI_CTL_DLG_CLOSE_KEY, 0);
}

int UiCtlDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    const uint32_t flags = IUiCtlDlgFlags(hdr->classFlags);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // One image list serves all dialogs of the class: loaded when the class registers,
        // released when it unregisters, and used by Paint in between.
        ASSERT_TEXT(!s_imgList, "!s_imgList");
        s_imgList = IUiCtlImageListLoad(0, 7, 18, {16, 16}, {64, 16}, ART_CLOSE, 3);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_imgList);
        break;
    case FRAME_MSG_PAINT:
        Paint(hdr, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE:
        UiCtlDlgRegisterCloseKey(id, flags & UI_CTL_DLG_CLOSABLE, !(flags & UI_CTL_DLG_NO_CLOSE_KEY));
        FrameRegisterBroadcast(id, PREF_MSG_FLAG);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = IUiCtlDlgInsets(flags);
        return 1;
    case FRAME_MSG_HIT_TEST_FRAME: {
        const auto* test = static_cast<const FrameMsgHitTest*>(param);
        *test->result = IUiCtlDlgHitTest(flags, test->x, test->y, test->width, test->height, *test->result);
        return 1;
    }
    case FRAME_MSG_KEY_DOWN:
        if (static_cast<const FrameMsgKey*>(param)->key == UI_CTL_DLG_CLOSE_KEY) {
            FrameClose(id);
            return 1;
        }
        break;
    case FRAME_MSG_NONCLIENT:
        if (static_cast<const FrameMsgNonclient*>(param)->changedMask & 0x4)
            FrameInvalidateLayers(id, 0x4);
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        if (!(flags & UI_CTL_DLG_NO_PLACEMENT)) {
            uint32_t frame = id;
            FrameBroadcastMessage(UI_CTL_MSG_PLACEMENT, &frame, nullptr);
        }
        break;
    case PREF_MSG_FLAG:
        if (static_cast<const PrefMsgChange*>(param)->pref == UI_CTL_PREF_FLAG_NO_CLOSE_KEY)
            UiCtlDlgRegisterCloseKey(id, flags & UI_CTL_DLG_CLOSABLE, !(flags & UI_CTL_DLG_NO_CLOSE_KEY));
        break;
    case UI_CTL_MSG_SET_BACKGROUND: {
        const uint32_t color = *static_cast<const uint32_t*>(param);
        // The same colour again costs no repaint. A new one redraws the whole frame, since it can
        // switch the body art as well as the quad.
        if (color != Background(hdr)) {
            *hdr->param = (void*)(uintptr_t)color;
            FrameInvalidate(id);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// DlgMsgProc stays the base class and does the dialog's work; this procedure only answers its
// request for the button and view procedures, so the children get the game's skins.
int UiCtlDlgMsgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = DlgMsgProc;
        return 0;
    case DLG_MSG_GET_PROCS:
        *static_cast<DlgMsgProcs*>(out) = {UiCtlBtnProc, UiCtlViewProc};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
