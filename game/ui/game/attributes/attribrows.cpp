// What the factions and titles tabs share: rows with a separator below all
// but the last shown one, and panels that stack their parts from the top.
#include "engine/controls/ctllist.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/attributes/attrib_int.h"

namespace {

// Gives list rows a separator and end flags according to their place among the shown rows, and
// stacks a panel's children downwards. AttribRowsMarkEnds finds the first and last shown rows and
// sends flags to every row it gets from the list. AttribSeparatedRowMessage hands them to
// SetFlags, which adds or removes the separator and asks for a new size. Call AttribRowsMarkEnds
// again whenever rows are added, moved, shown or hidden.
constexpr uint32_t ATTRIB_ROWS_SEPARATOR_STYLES = 0x300;
constexpr float ATTRIB_ROWS_SEPARATOR_OPACITY = 0.5f;

}  // namespace

// The child frame itself records whether there is a separator, so repeating a call with the same
// value changes nothing.
void AttribSeparatedRow::SetSeparator(bool present) {
    const uint32_t old = FrameGetChild(frameId, m_separatorCode);
    if (present && !old) {
        const uint32_t box =
            FrameCreate(frameId, ATTRIB_ROWS_SEPARATOR_STYLES, m_separatorCode, UiCtlBoxProc, nullptr, nullptr);
        FrameSetOpacity(box, ATTRIB_ROWS_SEPARATOR_OPACITY);
    } else if (!present && old) {
        FrameDestroy(old);
    }
}

void AttribSeparatedRow::SetFlags(uint32_t flags) {
    // The exclusive or keeps just the bits that differ. With first as 1 and last as 2, going from
    // 3 to 1 leaves 2: the row is no longer last and gains a separator.
    const uint32_t changed = flags ^ m_flags;
    m_flags = flags;
    if (changed & ATTRIB_ROW_FLAG_LAST)
        SetSeparator(!(flags & ATTRIB_ROW_FLAG_LAST));
    if (changed & (ATTRIB_ROW_FLAG_FIRST | ATTRIB_ROW_FLAG_LAST))
        FrameInvalidateSize(frameId);
}

// True means the message is finished and the row's own procedure should stop there.
bool AttribSeparatedRowMessage(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATTRIB_ROW_MSG_SET_FLAGS:
        static_cast<AttribSeparatedRow*>(UiCtlInstanceFromMsg(hdr))
            ->SetFlags((uint32_t)reinterpret_cast<uintptr_t>(param));
        return true;
    case ATTRIB_ROW_MSG_GET_FLAGS:
        *static_cast<uint32_t*>(out) = static_cast<AttribSeparatedRow*>(UiCtlInstanceFromMsg(hdr))->m_flags;
        return true;
    default:
        return false;
    }
}

void AttribRowsMarkEnds(uint32_t page) {
    uint32_t first = 0, last = 0;
    CtlFrameListFindShownItem(page, CTL_FRAMELIST_REL_FIRST, 0, &first, nullptr);
    CtlFrameListFindShownItem(page, CTL_FRAMELIST_REL_LAST, 0, &last, nullptr);
    TArray<uint32_t> rows;
    CtlFrameListGetItems(page, &rows, true);
    for (unsigned i = 0; i < rows.Count(); ++i) {
        uint32_t flags = 0;
        if (FrameIsShown(rows[i]))
            flags = (rows[i] == first ? (uint32_t)ATTRIB_ROW_FLAG_FIRST : 0u) |
                    (rows[i] == last ? (uint32_t)ATTRIB_ROW_FLAG_LAST : 0u);
        FrameSendMessage(rows[i], ATTRIB_ROW_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)flags), nullptr);
    }
}

// With top 100, heights 20 and 30 and gap 5, the children land at 80 and 45 and the result is 60,
// which counts a gap after the last child too. With place false the same walk only measures.
float AttribStackChildren(uint32_t frameId, const uint32_t* codes, unsigned count, float width, float top,
                          bool place, float gap) {
    float y = top;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t child = FrameGetChild(frameId, codes[i]);
        if (!child || !FrameIsShown(child))
            continue;
        const float h = FrameMeasure(child, {width, 0}).height;
        if (place)
            FrameSetRect(child, {0, y - h}, {width, h});
        y -= h + gap;
    }
    return top - y;
}
