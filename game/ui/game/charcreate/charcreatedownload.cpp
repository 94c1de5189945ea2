// The appearance doll's download list: while items of the creation
// character wait for their files, a text and one small equipment picture
// per waiting equip slot after it, each sliding to its place as slots join
// and leave.
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/charcreate/charcreate_int.h"

namespace {

constexpr uint32_t DL_ART = 122641;  // 128 x 64, eight 32 x 32 cells
constexpr uint32_t DL_CELLS = 8;
// One past the last cell: a 128 x 64 picture holds 4 x 2 cells, numbered 0 to 7, so 8 can stand
// for "no picture".
constexpr uint32_t DL_NO_CELL = 8;
constexpr uint32_t DL_TEXT_STYLES = 0x22000;
constexpr uint32_t DL_TEXT = 684;
constexpr float DL_FADE_SECONDS = 0.5f;
constexpr float DL_GAP = 4.0f;
// The picture's 24 and a gap of 4.
constexpr float DL_STEP = 28.0f;
constexpr float DL_PICTURE = 24.0f;

// Equip slot -> picture cell (the weapons have none).
const uint32_t DL_CELL[CR_EQUIPMENT_SLOTS] = {DL_NO_CELL, DL_NO_CELL, 2, 3, 4, 5, 6, 2, 2};

HFrameImageList s_imageList;

// One slide: t runs from 0 to 1 and X() blends linearly, so an entry going from 120 to 92 stands
// at 113 when t is 0.25.
struct DlEntry {
    uint32_t slot;
    float start, target, t;
    float X() const { return start + t * (target - start); }
};

// Owned by the frame through its param slot. The order of the entries is their order on screen,
// with at most one entry per slot. The size is the one the last layout saw, and the text is
// measured against it.
struct DlList {
    uint32_t frame;
    FrameSize size;
    std::vector<DlEntry> entries;
};

DlList* ListOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<DlList*>(*hdr->param) : nullptr;
}

uint32_t Text(const DlList* list) {
    return FrameGetChild(list->frame, CHAR_CREATE_DOWNLOAD_CHILD_TEXT);
}

float TextWidth(const DlList* list) {
    const uint32_t text = Text(list);
    return text ? FrameMeasure(text, list->size).width : 0.0f;
}

void PlaceEntry(const DlList* list, const DlEntry& e) {
    if (const uint32_t picture = FrameGetChild(list->frame, e.slot + 1))
        FrameSetRect(picture, {e.X(), 0.0f}, {DL_PICTURE, DL_PICTURE});
}

// Every entry slides from where it is now to its place in list order.
void Relayout(DlList* list) {
    float x = TextWidth(list) + DL_GAP;
    for (DlEntry& e : list->entries) {
        // X() reads the old start, target and t, so this line has to come before they are
        // overwritten. A slide interrupted halfway then goes on from where it stands, without a
        // jump. After a text 60 wide the targets are 64, 92, 120 and so on.
        e.start = e.X();
        e.target = x;
        e.t = 0.0f;
        x += DL_STEP;
    }
}

void Add(DlList* list, uint32_t slot) {
    if (slot >= CR_EQUIPMENT_SLOTS || DL_CELL[slot] == DL_NO_CELL)
        return;
    for (const DlEntry& e : list->entries)
        if (e.slot == slot)
            return;
    // Tested before the entry is pushed, since the text fades in only on the step from no entries
    // to one.
    if (list->entries.empty())
        if (const uint32_t text = Text(list))
            FrameFadeOpacity(text, 0.0f, 1.0f, DL_FADE_SECONDS, 0);
    list->entries.push_back({slot, 0.0f, 0.0f, 0.0f});
    // A removed slot's picture keeps its child code while it fades out, so a slot added again
    // within that half second still finds the old picture here.
    if (const uint32_t old = FrameGetChild(list->frame, slot + 1))
        FrameDestroy(old);
    CtlImageListRecord image = {s_imageList, DL_CELL[slot]};
    const uint32_t picture = FrameCreate(list->frame, 0, slot + 1, CtlImageListProc, &image, nullptr);
    FrameFadeOpacity(picture, 0.0f, 1.0f, DL_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    Relayout(list);
    // The new entry starts where it belongs.
    DlEntry& added = list->entries.back();
    added.start = added.target;
    PlaceEntry(list, added);
}

void Remove(DlList* list, uint32_t slot) {
    for (size_t i = 0; i < list->entries.size(); ++i) {
        if (list->entries[i].slot != slot)
            continue;
        if (const uint32_t picture = FrameGetChild(list->frame, slot + 1))
            FrameFadeOpacity(picture, 1.0f, 0.0f, DL_FADE_SECONDS, FRAME_FADE_DESTROY);
        // The picture that fades out has no entry from here on, so Advance leaves it in place
        // while the later ones slide over.
        list->entries.erase(list->entries.begin() + (ptrdiff_t)i);
        Relayout(list);
        if (list->entries.empty())
            if (const uint32_t text = Text(list))
                FrameFadeOpacity(text, 1.0f, 0.0f, DL_FADE_SECONDS, 0);
        return;
    }
}

void Advance(DlList* list, float seconds) {
    for (DlEntry& e : list->entries) {
        // Seconds are added unscaled, so each slide takes one second whatever its distance.
        e.t += seconds;
        if (e.t > 1.0f)
            e.t = 1.0f;
        PlaceEntry(list, e);
    }
}

void Layout(DlList* list) {
    FrameGetPlacement(list->frame, nullptr, &list->size, nullptr, nullptr);
    if (const uint32_t text = Text(list)) {
        const float width = FrameMeasure(text, list->size).width;
        FrameSetRect(text, {0.0f, 0.0f}, {width, list->size.height});
    }
}

}  // namespace

// Add and remove messages set the entries' targets and start the fades; the pre-render broadcast,
// registered at creation, then moves the pictures frame by frame. The param slot is null again
// after destruction, and the handlers that use the list test for that.
int CharCreateDownloadProc(const FrameMsgHdr* hdr, void* param, void* out) {
    DlList* list = ListOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // One image list serves all frames of the class, so it is loaded and closed with the class
        // and not with a frame.
        ASSERT_TEXT(!s_imageList, "!s_imageList");
        wchar_t path[3];
        FileIdToPath(DL_ART, path);
        s_imageList = FrameImageListLoad(0, 7, 18, {32, 32}, {128, 64}, path, DL_CELLS);
        return 1;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_imageList) {
            HandleClose(s_imageList);
            s_imageList = nullptr;
        }
        return 1;
    case FRAME_MSG_CREATE: {
        list = new DlList{hdr->frameId, {0.0f, 0.0f}, {}};
        *hdr->param = list;
        const uint32_t text =
            FrameCreate(hdr->frameId, DL_TEXT_STYLES, CHAR_CREATE_DOWNLOAD_CHILD_TEXT, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(text, TextEncodeId(DL_TEXT));
        FrameSetOpacity(text, 0.0f);
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_PRE_RENDER);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        delete list;
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_LAYOUT:
        if (list)
            Layout(list);
        break;
    case FRAME_MSG_PRE_RENDER:
        if (list && param)
            Advance(list, static_cast<const FrameMsgPreRender*>(param)->seconds);
        break;
    case CHAR_CREATE_DOWNLOAD_MSG_ADD:
        // The param is the slot number itself, not a pointer to it.
        if (list)
            Add(list, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case CHAR_CREATE_DOWNLOAD_MSG_REMOVE:
        if (list)
            Remove(list, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
