// The colour pick control and its swatches.
#include "game/ui/game/controls/gmctlcolorpick.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grtexmod.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/game/controls/gmctlcolorpick_int.h"

bool ColorPickSwatchRect(uint32_t index, uint32_t count, uint32_t rows, float width, float height, FramePoint* pos,
                         float* cell) {
    // Writing the size tests as !(x > 0) turns away NaN as well as zero and negative sizes. On
    // failure pos and cell are left untouched.
    if (!rows || !count || index >= count || !(width > 0) || !(height > 0))
        return false;
    // Rounds up so that a part-filled last row still gets its place: 10 swatches in 3 rows give
    // (10 + 2) / 3 = 4 columns, filled 4, 4 and 2.
    const uint32_t columns = (count + rows - 1) / rows;
    // Cells are square, so the tighter direction decides. With 4 columns and 3 rows in 200 x 90
    // the choices are 50 and 30, so the size is 30 and swatch 5 lands at (5 % 4 * 30, 5 / 4 * 30)
    // = (30, 30).
    const float size = width / (float)columns < height / (float)rows ? width / (float)columns : height / (float)rows;
    pos->x = (float)(index % columns) * size;
    pos->y = (float)(index / columns) * size;
    *cell = size;
    return true;
}

// The damping works on a temporary record. Value and velocity are both carried back, because the
// next tick has to go on from the speed this one reached; the target is only read.
void ColorPickScaleStep(ColorPickScale* scale, float seconds) {
    MathSmoothDampValue record = {COLOR_PICK_SMOOTH_SECONDS, scale->value, scale->target, scale->velocity};
    MathSmoothDamp(&record, seconds);
    scale->value = record.value;
    scale->velocity = record.velocity;
}

namespace {

constexpr uint32_t COLOR_PICK_ART = 175123;
// Cells of the shared list: 0 is the frame at rest, 2 the frame of a hot swatch, and 3 the plain
// shape that is copied and tinted for each colour.
constexpr uint32_t COLOR_PICK_CELL_FRAME = 0;
constexpr uint32_t COLOR_PICK_CELL_HOT = 2;
constexpr uint32_t COLOR_PICK_CELL_SHAPE = 3;
constexpr uint32_t COLOR_PICK_LIST_FORMAT = 19;
constexpr uint32_t COLOR_PICK_LIST_OP = 7;
constexpr uint32_t COLOR_PICK_LIST_STAGE = 0x19A;
constexpr uint32_t COLOR_PICK_SWATCH_STYLES = 0x70000;
constexpr uint32_t COLOR_PICK_MSG_SWATCH_SET = 81;
constexpr uint32_t COLOR_PICK_HIGHLIGHT_CODE = 0;
constexpr uint32_t COLOR_PICK_DYE_FLAGS = 0x20000000;

// Held by the class from register to unregister and used by all colour pick controls. Swatches
// keep duplicated handles to it, not this one.
HFrameImageList s_colorPickSharedList;

// Payload of COLOR_PICK_MSG_SWATCH_SET. The handles stay the sender's; the receiving swatch
// duplicates what it keeps.
struct ColorPickSwatchLists {
    HFrameImageList shared;
    HFrameImageList own;
    uint32_t mark;
};

struct ColorPick {
    uint32_t frameId;
    // Index of the picked swatch, or -1 for none. Callers' values are stored unchecked when
    // pictures are built, so test the range before using it as a child code.
    int32_t selected;
    uint32_t count;
    HFrameImageList imageList;
    uint32_t firstSwatchMark;
    uint32_t guildColors;
    uint32_t rows;
    uint32_t* cells;  // the image list cell of each swatch
};

// State of one swatch, owned by its frame through *hdr->param. Both list handles are the swatch's
// own duplicates and are closed with it.
struct ColorPickSwatch {
    uint32_t frameId;
    HFrameImageList shared;
    HFrameImageList own;
    uint32_t cell;
    uint32_t mark;
    // The shared list's cell drawn last as the frame, kept so that a change of look can be
    // noticed.
    uint32_t frameCell;
    ColorPickScale scale;
};

ColorPickSwatch* ColorPickSwatchOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<ColorPickSwatch*>(*hdr->param) : nullptr;
}

uint32_t ColorPickButtonState(uint32_t frameId, uint32_t msg) {
    // Starts at 0 so that a message which writes no answer reads as "off".
    uint32_t value = 0;
    FrameSendMessage(frameId, msg, nullptr, &value);
    return value;
}

// The swatch's look for its button state: the frame cell, the target scale,
// its layer among the swatches and the highlight. Not from the paint: a new
// layer or a shown child asks for another paint.
void ColorPickSwatchUpdateState(ColorPickSwatch* swatch) {
    const uint32_t id = swatch->frameId;
    const bool checked = ColorPickButtonState(id, CTL_BTN_MSG_GET_CHECKED) != 0;
    const bool pushed = ColorPickButtonState(id, CTL_BTN_MSG_GET_PUSHED) != 0;
    // Hover and focus are enough to grow the swatch and raise it, but the highlight child below
    // shows only for a checked or pushed one.
    const bool hot = checked || pushed || FrameIsMouseOver(id) || FrameHasFocus(id);
    if (const uint32_t highlight = FrameGetChild(id, COLOR_PICK_HIGHLIGHT_CODE))
        if ((FrameIsShown(highlight) != 0) != (checked || pushed))
            FrameShow(highlight, checked || pushed);
    const uint32_t cell = hot ? COLOR_PICK_CELL_HOT : COLOR_PICK_CELL_FRAME;
    if (cell != swatch->frameCell) {
        swatch->frameCell = cell;
        FrameInvalidate(id);
    }
    swatch->scale.target = hot ? COLOR_PICK_SCALE_FULL : COLOR_PICK_SCALE_SMALL;
    // A hot swatch goes one layer up because at full scale it fills its whole cell, next to
    // neighbours drawn smaller.
    const int32_t layer = hot ? 1 : 0;
    if (FrameGetLayer(id) != layer)
        FrameSetLayer(id, layer);
}

void ColorPickSwatchPaint(const ColorPickSwatch* swatch, const FrameMsgPaint& paint) {
    const uint32_t id = swatch->frameId;
    const float w = paint.clientWidth, h = paint.clientHeight, s = swatch->scale.value;
    // Scales about the centre. With w = 40 and s = 0.85 the picture runs from 40 * 0.15 / 2 = 3 to
    // 40 * 1.85 / 2 = 37; at s = 1 it runs from 0 to 40.
    const FrameRect rect = {w * (1 - s) / 2, h * (1 - s) / 2, w * (1 + s) / 2, h * (1 + s) / 2};
    if (swatch->shared && (paint.layers & 2))
        FrameAddImage(id, rect, swatch->shared, swatch->frameCell, 1, nullptr);
    // A non-zero mark leaves out the tinted picture, so only the frame is drawn.
    if (swatch->own && !swatch->mark && (paint.layers & 1))
        FrameAddImage(id, rect, swatch->own, swatch->cell, 0, nullptr);
}

int ColorPickSwatchProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // These messages come first because they must work without swatch state: they describe the
    // class, create the state or free it. The second switch may rely on the state being there.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = CtlBtnProc;
        *info->baseCreateParam = nullptr;
        *info->styles |= COLOR_PICK_SWATCH_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The create parameter points into the control's cells array. The number is copied here,
        // so the swatch never needs that array again.
        const auto* cell = static_cast<const uint32_t*>(*static_cast<void**>(param));
        ASSERT_TEXT(cell, "param");
        // Zeroed state means both lists are null, and the paint skips null lists: the swatch shows
        // no picture until COLOR_PICK_MSG_SWATCH_SET arrives.
        auto* swatch = new (MEM_ALLOC(sizeof(ColorPickSwatch), 0)) ColorPickSwatch{};
        swatch->frameId = hdr->frameId;
        swatch->cell = *cell;
        swatch->scale = {COLOR_PICK_SCALE_SMALL, COLOR_PICK_SCALE_SMALL, 0};
        *hdr->param = swatch;
        const uint32_t highlight =
            FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, COLOR_PICK_HIGHLIGHT_CODE, UiCtlAnimSelectionProc,
                        nullptr, nullptr);
        FrameShow(highlight, false);
        FrameSetLayer(highlight, 2);
        FrameSetMouseFlags(highlight, 0, 0xFFFFFFFFu);
        // Growth and hover are both followed from the tick, so without this registration the scale
        // would never move.
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY: {
        ColorPickSwatch* swatch = ColorPickSwatchOf(hdr);
        if (swatch) {
            HandleCloseSafe(swatch->shared);
            HandleCloseSafe(swatch->own);
            MemFree(swatch);
            *hdr->param = nullptr;
        }
        // The state is gone and its slot cleared by now, so a message that arrives during or after
        // the default handling takes the path for a swatch without state.
        return FrameDefProc(hdr, param, out);
    }
    default:
        break;
    }
    ColorPickSwatch* swatch = ColorPickSwatchOf(hdr);
    if (!swatch)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case COLOR_PICK_MSG_SWATCH_SET: {
        const auto* lists = static_cast<const ColorPickSwatchLists*>(param);
        ASSERT_TEXT(lists, "param");
        // Closing before duplicating is fine even when the same lists are sent again, since the
        // sender still holds its own handles to them during the call.
        HandleCloseSafe(swatch->shared);
        HandleCloseSafe(swatch->own);
        swatch->shared = lists->shared ? HandleDuplicate(lists->shared) : nullptr;
        swatch->own = lists->own ? HandleDuplicate(lists->own) : nullptr;
        swatch->mark = lists->mark;
        FrameInvalidate(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_TICK: {
        const auto* tick = static_cast<const FrameMsgTick*>(param);
        // The state goes first so that a new target already counts in this tick's scale step.
        ColorPickSwatchUpdateState(swatch);
        ColorPickScaleStep(&swatch->scale, tick->step);
        FrameInvalidate(hdr->frameId);
        break;
    }
    case CTL_BTN_MSG_CLICK:
    case CTL_BTN_MSG_SET_CHECKED: {
        // The button has to handle the message first; asking for its checked state before that
        // would give the old answer.
        const int result = FrameDefProc(hdr, param, out);
        ColorPickSwatchUpdateState(swatch);
        return result;
    }
    case FRAME_MSG_LAYER_RECT:
        // No button face: the swatch's pictures are all of it.
        return 1;
    case FRAME_MSG_GET_INSETS:
        // The picture covers the whole swatch.
        *static_cast<FrameInsets*>(out) = {};
        return 1;
    case FRAME_MSG_PAINT:
        // The swatch draws all of itself: the button's own look stays out.
        ColorPickSwatchPaint(swatch, *static_cast<const FrameMsgPaint*>(param));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The control.

ColorPick* ColorPickOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<ColorPick*>(*hdr->param) : nullptr;
}

void ColorPickBuildPictures(ColorPick* pick, const uint32_t* colors, int32_t selected) {
    // On the first call selected is still -1, so nothing is unchecked. The old swatch is cleared
    // before the new one is set, which also works when both are the same.
    if (pick->selected >= 0 && (uint32_t)pick->selected < pick->count)
        if (const uint32_t old = FrameGetChild(pick->frameId, (uint32_t)pick->selected))
            FrameSendMessage(old, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
    for (uint32_t i = 0; i < pick->count; ++i) {
        // Null colours keep the pictures as they are; the lists are sent again and only the
        // selection changes.
        if (colors) {
            ColorShift shift = {};
            if (pick->guildColors) {
                if (colors[i] < 256)
                    ConstColorGetGuildColorPacked(colors[i], &shift);
                else
                    LogMsgA(LOG_WARNING, "Colour pick: guild colour %u out of range", colors[i]);
            } else {
                ConstItemColorUnpack(colors[i], COLOR_PICK_DYE_FLAGS, 0, &shift);
            }
            // A fresh copy of the shared shape, tinted.
            FramePoint uvSize = {}, uvPos = {};
            // Each colour needs its own texture because the tint is applied to the texture itself.
            // If none can be made, the cell keeps what it held before.
            HGrTexture clone =
                FrameImageListCreateTexture(s_colorPickSharedList, COLOR_PICK_CELL_SHAPE, &uvSize, &uvPos);
            if (clone) {
                GrTextureAdjustColor(clone, shift.c[0], shift.c[1], shift.c[2], shift.c[3], shift.c[4]);
                const int32_t offset[2] = {0, 0};
                const int32_t rect[4] = {0, 0, 32, 32};
                FrameImageListBlt(pick->imageList, pick->cells[i], offset, clone, rect, 0, 0);
                HandleClose(clone);
            }
        }
        const uint32_t child = FrameGetChild(pick->frameId, i);
        if (!child)
            continue;
        // Sent after the blit, so the repaint that the message asks for comes after the cell has
        // its new colour. Only swatch 0 can carry the mark.
        ColorPickSwatchLists lists = {s_colorPickSharedList, pick->imageList,
                                      i == 0 ? pick->firstSwatchMark : 0u};
        FrameSendMessage(child, COLOR_PICK_MSG_SWATCH_SET, &lists, nullptr);
        if ((int32_t)i == selected)
            FrameSendMessage(child, CTL_BTN_MSG_SET_CHECKED, reinterpret_cast<void*>(1), nullptr);
    }
    // An index that matches no swatch, such as -1, checks nothing but is stored all the same.
    pick->selected = selected;
}

void ColorPickLayout(ColorPick* pick, float width, float height) {
    for (uint32_t i = 0; i < pick->count; ++i) {
        FramePoint pos = {};
        float cell = 0;
        // Index and rows are always valid here, so this fails only for a frame without a positive
        // size, and then at the first swatch: the children keep the rectangles they had.
        if (!ColorPickSwatchRect(i, pick->count, pick->rows, width, height, &pos, &cell))
            return;
        if (const uint32_t child = FrameGetChild(pick->frameId, i))
            FrameSetRect(child, pos, {cell, cell});
    }
}

}  // namespace

int GmCtlColorPickProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERT_TEXT(!s_colorPickSharedList, "!sm_imageList");
        wchar_t path[3];
        FileIdToPath(COLOR_PICK_ART, path);
        // The 128 x 32 sheet holds four 32 x 32 cells, which is why 3 is the highest cell number
        // used.
        s_colorPickSharedList = FrameImageListLoad(COLOR_PICK_LIST_FORMAT, COLOR_PICK_LIST_OP,
                                                   COLOR_PICK_LIST_STAGE, {32, 32}, {128, 32}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_colorPickSharedList);
        // Cleared so that registering the class again passes the assert above.
        s_colorPickSharedList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        const auto* create = static_cast<const GmCtlColorPickCreateParam*>(*static_cast<void**>(param));
        ASSERT_TEXT(create, "param");
        auto* pick = new (MEM_ALLOC(sizeof(ColorPick), 0)) ColorPick{};
        pick->frameId = hdr->frameId;
        pick->selected = -1;
        pick->count = create->count;
        pick->firstSwatchMark = create->firstSwatchMark;
        pick->guildColors = create->guildColors;
        // At least one row, since the grid has no layout for zero rows.
        pick->rows = create->rows ? create->rows : 1;
        pick->imageList =
            FrameImageListCreate(COLOR_PICK_LIST_FORMAT, COLOR_PICK_LIST_OP, COLOR_PICK_LIST_STAGE, {32, 32});
        pick->cells = pick->count ? static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * pick->count, 0)) : nullptr;
        *hdr->param = pick;
        // The child code is the swatch's index. Looking up children, the selection and the click
        // notification all depend on that.
        for (uint32_t i = 0; i < pick->count; ++i) {
            pick->cells[i] = FrameImageListAlloc(pick->imageList);
            FrameCreate(hdr->frameId, 0, i, ColorPickSwatchProc, &pick->cells[i], nullptr);
        }
        // Has to follow the loop: the pictures go into the cells allocated there, and the lists
        // and the checked state are sent to the children made there.
        ColorPickBuildPictures(pick, create->colors, create->selected);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        ColorPick* pick = ColorPickOf(hdr);
        if (pick) {
            // Closes just the control's own handle; swatches that are still alive hold duplicates
            // of the list.
            HandleCloseSafe(pick->imageList);
            if (pick->cells)
                MemFree(pick->cells);
            MemFree(pick);
            *hdr->param = nullptr;
        }
        return 0;
    }
    default:
        break;
    }
    ColorPick* pick = ColorPickOf(hdr);
    if (!pick)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The child code doubles as the swatch index, so the range test keeps other children's
        // codes from being stored as a selection.
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && notify->childCode < pick->count) {
            pick->selected = (int32_t)notify->childCode;
            FrameNotifyParent(hdr->frameId, GM_CTL_COLOR_NOTIFY_PICKED,
                              reinterpret_cast<void*>((uintptr_t)notify->childCode), nullptr);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        ColorPickLayout(pick, layout->clientWidth, layout->clientHeight);
        return 0;
    }
    case GM_CTL_COLOR_MSG_GET_SELECTED:
        ASSERT_TEXT(out, "out");
        *static_cast<int32_t*>(out) = pick->selected;
        return 0;
    case GM_CTL_COLOR_MSG_SELECT: {
        const uint32_t index = (uint32_t)(uintptr_t)param;
        // This message cannot clear the selection. For that, send GM_CTL_COLOR_MSG_SET_COLORS with
        // null colours and selected -1.
        ASSERT_TEXT(index < pick->count, "colorIndex < m_colorCount");
        if (const uint32_t child = FrameGetChild(hdr->frameId, index))
            FrameSendMessage(child, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        // Set here as well, so the index is recorded even if there is no child to click.
        pick->selected = (int32_t)index;
        return 0;
    }
    case GM_CTL_COLOR_MSG_SET_COLORS: {
        const auto* colors = static_cast<const GmCtlColorPickColors*>(param);
        ASSERT_TEXT(colors, "param");
        // The colours are read only during this call and must number pick->count, as the record
        // carries no count of its own.
        ColorPickBuildPictures(pick, colors->colors, colors->selected);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
