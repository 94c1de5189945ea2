// The cape's emblem picker: every emblem a guild may choose as a 64 x 64
// cell in a horizontally scrolling strip of two rows, the chosen one marked
// and kept in view.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/const/constdeck.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vnguild.h"

// Builds a scrolling view whose page is a frame list with one cell per valid emblem, the emblem
// index doubling as the list's item code. A left press in a cell travels up as a click through the
// list and the view to the picker, which moves the mark and tells its own parent. The picker's
// selected index is the master; each cell keeps a flag of its own that follows it by message. The
// parent reads, sets or randomizes the choice with picker messages. Layout and measure share the
// placing rule below, so they must change together.
void VnEmblemCellPlace(uint32_t count, uint32_t n, uint32_t* row, uint32_t* column) {
    const uint32_t first = count / 2;
    *row = n < first ? 0 : 1;
    *column = n < first ? n : n - first;
}

namespace {

constexpr uint32_t VN_EMBLEM_VIEW_STYLES = 0xA000;
constexpr uint32_t VN_EMBLEM_LAYOUT_IMAGES = 3;
// Indices into the layout image list, so their number must match VN_EMBLEM_LAYOUT_IMAGES. The
// background is drawn in both states; overlay and selection take each other's place on top of it.
enum : uint32_t {
    VN_EMBLEM_IMAGE_OVERLAY = 0,
    VN_EMBLEM_IMAGE_SELECTION = 1,
    VN_EMBLEM_IMAGE_BACKGROUND = 2,
};
constexpr uint32_t VN_EMBLEM_LAYER = 0;
constexpr uint32_t VN_EMBLEM_NONE = 0xFFFFFFFFu;

// Shared by all cells: loaded when the cell class registers, closed when it unregisters. It stays
// null if the art has no path, and the cells then paint nothing.
HFrameImageList s_vnEmblemLayoutImages;

// Lays the cells out in the strip's two rows from its top-left corner.
void VnEmblemLayout(uint32_t, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    const uint32_t count = items->Count();
    // The first item is read next to get the cell size, so an empty list has to leave here.
    if (!count)
        return;
    // Only the first cell is measured; its size is used for the whole strip.
    const FrameSize cell = FrameMeasure((*items)[0], {msg->clientWidth, msg->clientHeight});
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t row, column;
        VnEmblemCellPlace(count, n, &row, &column);
        // The y coordinate counts up from the bottom edge, hence the subtraction. With a client
        // height of 128 and cells of 64, row 0 starts at 64 and row 1 at 0.
        FrameSetRect((*items)[n], {column * cell.width, msg->clientHeight - (row + 1) * cell.height}, cell);
    }
}

// Gives the strip the size that VnEmblemLayout fills: always two rows high, and as wide as the
// longer row.
void VnEmblemMeasure(uint32_t, TArray<uint32_t>* items, const FrameMsgMeasure* msg) {
    if (!msg->size)
        return;
    const uint32_t count = items->Count();
    if (!count) {
        *msg->size = {0, 0};
        return;
    }
    const FrameSize cell = FrameMeasure((*items)[0], {msg->availWidth, msg->availHeight});
    // The division in VnEmblemCellPlace rounds down, so with an odd count the second row holds the
    // extra cell. Five emblems give columns 0 to 1 in row 0 and 0 to 2 in row 1, so the strip is 5
    // - 2 = 3 cells wide, or 192 x 128.
    const uint32_t wider = count - count / 2;
    *msg->size = {wider * cell.width, 2 * cell.height};
}

class VnGuildTabardEmblem : public UiCtlInstance {
public:
    // Emblem 0 counts as chosen until a cape is loaded; OnCreate marks its cell to match.
    uint32_t selected = 0;

    uint32_t View() const { return FrameGetChild(frameId, VN_EMBLEM_CHILD_VIEW); }
    // Asks the view for its page on each call instead of storing the id. The result stays 0 if the
    // view gives no page.
    uint32_t List() const {
        uint32_t page = 0;
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    // Finds a cell by its item code, which is the emblem index. Returns 0 without a list or for
    // VN_EMBLEM_NONE, and Mark and ScrollToSelection then do nothing.
    uint32_t Cell(uint32_t emblem) const {
        const uint32_t list = List();
        return list && emblem != VN_EMBLEM_NONE ? CtlFrameListGetItemFrameId(list, emblem) : 0;
    }
    void Mark(uint32_t emblem, bool on) const {
        if (const uint32_t cell = Cell(emblem))
            FrameSendMessage(cell, VN_EMBLEM_CELL_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)on), nullptr);
    }
    // Keeps at most one cell marked: the old mark goes while selected still names it, then the new
    // cell is marked and the index stored. It neither scrolls nor notifies; the callers do that
    // where they need it.
    void Select(uint32_t emblem) {
        if (emblem == selected)
            return;
        Mark(selected, false);
        Mark(emblem, true);
        selected = emblem;
    }
    void ScrollToSelection() const {
        const uint32_t cell = Cell(selected);
        if (!cell)
            return;
        const uint32_t list = List();
        FrameRect rect = {};
        FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_RECT, reinterpret_cast<void*>((uintptr_t)selected), &rect);
        // The mapped point is relative to what the view shows now, so the current scroll position
        // is added to get an absolute one. At position 128, a cell 64 into the view gives 192; one
        // 64 to the left of the view gives 64.
        const FramePoint mapped = FrameMapPoint(list, {rect.x0, rect.y0}, View());
        CtlViewScrollData data = {};
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_SCROLL_DATA_H, nullptr, &data);
        CtlViewSetScrollPosH(View(), (int32_t)((float)data.pos + mapped.x));
    }
    void Load(const uint32_t* cape) {
        // A cape the server sent may name an emblem that has no cell: the
        // picker keeps its selection.
        if (cape[VN_CAPE_EMBLEM] < ConstGuildGetValidEmblemCount())
            Select(cape[VN_CAPE_EMBLEM]);
        // Runs for a refused emblem too, which brings the kept selection back into view.
        ScrollToSelection();
    }
    void Randomize() {
        const uint32_t count = ConstGuildGetValidEmblemCount();
        // Guards the modulo below against a count of zero.
        if (count) {
            uint32_t emblem = RandomUnsigned() % count;
            // A draw that hits the current emblem moves on to the next one, so the choice changes
            // whenever there are two or more. With 10 emblems, 9 selected and 9 drawn, (9 + 1) %
            // 10 gives 0. With a single emblem the result is 0 again and Select returns at once.
            if (emblem == selected)
                emblem = (emblem + 1) % count;
            Select(emblem);
        }
        ScrollToSelection();
    }

    void OnCreate(void* data) override {
        // The creation data points to the parameter, which is itself the cape pointer, hence the
        // double indirection. Either may be null, and the picker then starts on emblem 0.
        const auto* cape = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        const CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
        const uint32_t view = FrameCreate(frameId, VN_EMBLEM_VIEW_STYLES, VN_EMBLEM_CHILD_VIEW, UiCtlViewProc,
                                          const_cast<CtlViewFrameDesc*>(&page), L"Emblems");
        (void)view;
        const uint32_t list = List();
        // Both functions are in place before the first cell is added, so the list never has cells
        // without the two-row rule.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<void*>(VnEmblemLayout), nullptr);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE, reinterpret_cast<void*>(VnEmblemMeasure), nullptr);
        const uint32_t count = ConstGuildGetValidEmblemCount();
        // The index is passed twice: as the item code, by which Cell finds the cell and OnNotify
        // learns which was clicked, and as the cell's creation parameter.
        for (uint32_t emblem = 0; emblem < count; ++emblem)
            CtlFrameListAddItem(list, 0, emblem, VnGuildTabardEmblemCellProc,
                                reinterpret_cast<void*>((uintptr_t)emblem));
        // Has to come before Load: for a cape with emblem 0, Select sees no change and returns, so
        // without this line no cell would be marked.
        Mark(selected, true);
        FrameApplyForm(frameId, L"VnGuildTabardEmblem");
        if (cape)
            Load(cape);
        // The view may not have a scroll range yet at this point, so the scroll done by Load can
        // come too early. The timer repeats it later.
        FrameSetTimer(frameId, VN_EMBLEM_TIMER, VN_EMBLEM_TIMER_SECONDS);
    }
    void OnTimer(void* data) override {
        if (static_cast<const FrameMsgTimer*>(data)->code != VN_EMBLEM_TIMER)
            return;
        CtlViewScrollData scroll = {};
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_SCROLL_DATA_H, nullptr, &scroll);
        // A range of 0 means there is nothing to scroll so far, so the timer is set again. Once a
        // range exists the selection is scrolled into view and the timer is not renewed here.
        if (scroll.rangeMax == 0)
            FrameSetTimer(frameId, VN_EMBLEM_TIMER, VN_EMBLEM_TIMER_SECONDS);
        else
            ScrollToSelection();
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        // Cell clicks arrive wrapped: the outer notification comes from the view child with the
        // list's item code, and the parameter holds the cell's own notification and its item code.
        if (notify->childCode != VN_EMBLEM_CHILD_VIEW || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !notify->param)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
        if (item->notifyId != VN_EMBLEM_CELL_NOTIFY_CLICK)
            return;
        ASSERT_TEXT(item->itemCode < ConstGuildGetValidEmblemCount(), "index < ConstGuildGetValidEmblemCount()");
        Select(item->itemCode);
        // Sent for a click on the emblem already chosen as well, although Select changes nothing
        // then.
        FrameNotifyParent(frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
    }
};

class VnGuildTabardEmblemCell : public UiCtlInstance {
public:
    uint32_t emblem = 0;
    uint32_t selectedFlag = 0;

    void OnCreate(void* data) override {
        // The emblem index travels in the pointer value itself, so the slot is read and cast, not
        // followed further.
        emblem = (uint32_t)(uintptr_t)(data ? *static_cast<void* const*>(data) : nullptr);
        ASSERT_TEXT(ConstGuildGetEmblemFile(emblem), "fileId");
    }
    void OnMouseDown(void* data) override {
        if (static_cast<const FrameMsgMouse*>(data)->button == 0)
            FrameNotifyParent(frameId, VN_EMBLEM_CELL_NOTIFY_CLICK, nullptr, nullptr);
    }
    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        if (!(paint.layers & (1u << VN_EMBLEM_LAYER)) || !s_vnEmblemLayoutImages)
            return;
        FrameAddImage(frameId, paint.clientRect, s_vnEmblemLayoutImages, VN_EMBLEM_IMAGE_BACKGROUND, VN_EMBLEM_LAYER,
                      nullptr);
        FrameAddImage(frameId, paint.clientRect, s_vnEmblemLayoutImages,
                      selectedFlag ? VN_EMBLEM_IMAGE_SELECTION : VN_EMBLEM_IMAGE_OVERLAY, VN_EMBLEM_LAYER, nullptr);
    }
};

}  // namespace

// Answers the picker messages itself and passes the rest to UiCtlInstanceRun. Set and randomize do
// not send VN_PICKER_NOTIFY_CHANGED, so a parent that sends them must refresh what depends on the
// emblem.
int VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_PICKER_MSG_RANDOMIZE:
        static_cast<VnGuildTabardEmblem*>(UiCtlInstanceFromMsg(hdr))->Randomize();
        return 1;
    case VN_PICKER_MSG_GET:
        ASSERT_TEXT(param, "tabard");
        // Writes only the emblem entry of the caller's cape; the other entries are left as they
        // were.
        static_cast<uint32_t*>(param)[VN_CAPE_EMBLEM] =
            static_cast<VnGuildTabardEmblem*>(UiCtlInstanceFromMsg(hdr))->selected;
        return 1;
    case VN_PICKER_MSG_SET:
        ASSERT_TEXT(param, "tabard");
        static_cast<VnGuildTabardEmblem*>(UiCtlInstanceFromMsg(hdr))->Load(static_cast<const uint32_t*>(param));
        return 1;
    case VN_EMBLEM_MSG_GET_SELECTION:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildTabardEmblem*>(UiCtlInstanceFromMsg(hdr))->selected;
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildTabardEmblem>(hdr, param, out);
}

int VnGuildTabardEmblemCellProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar_t path[3];
        // The null check keeps a second registration from loading the images again and losing the
        // first handle.
        if (!s_vnEmblemLayoutImages && FileIdToPath(VN_EMBLEM_LAYOUT_ART_FILE, path))
            s_vnEmblemLayoutImages =
                FrameImageListLoad(2, 7, 0, FrameDims{VN_EMBLEM_CELL_SIZE, VN_EMBLEM_CELL_SIZE}, FrameDims{256, 64},
                                   path, VN_EMBLEM_LAYOUT_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_vnEmblemLayoutImages) {
            HandleClose(s_vnEmblemLayoutImages);
            s_vnEmblemLayoutImages = nullptr;
        }
        break;
    case VN_EMBLEM_CELL_MSG_SELECT: {
        auto* cell = static_cast<VnGuildTabardEmblemCell*>(UiCtlInstanceFromMsg(hdr));
        // Any non-null parameter becomes 1, so the comparison works on 0 and 1 and the cell is
        // repainted only when its state really changes.
        const uint32_t flag = param ? 1u : 0u;
        if (cell->selectedFlag != flag) {
            cell->selectedFlag = flag;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    }
    case VN_EMBLEM_CELL_MSG_IS_SELECTED:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildTabardEmblemCell*>(UiCtlInstanceFromMsg(hdr))->selectedFlag;
        return 1;
    // The fixed cell size answered here is what VnEmblemLayout and VnEmblemMeasure get from
    // FrameMeasure on the first cell.
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {(float)VN_EMBLEM_CELL_SIZE, (float)VN_EMBLEM_CELL_SIZE};
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildTabardEmblemCell>(hdr, param, out);
}
