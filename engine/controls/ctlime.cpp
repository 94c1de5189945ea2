// The input method's candidate and reading windows.
#include "engine/controls/ctlime.h"

#include <algorithm>
#include <cstdio>

#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// Two window procedures turn the IME layer's records into child controls or painted text, keeping
// state in a per-frame instance. In the candidate window a record runs ShowPage, which fills the
// entries and paging controls and stores the page; CandMeasure and CandLayout then work from
// whichever children are shown. Clicks and scrolling leave through CandNotify as requests to the
// input method, and the stored page changes only when another record arrives. The reading window
// has no children: SetReading copies the strings, ReadingMeasure sizes them and ReadingPaint draws
// them. Candidate children are made on creation, because ShowPage looks them up by code.
constexpr float CTL_IME_UNBOUNDED = 1.0e6f;
constexpr uint32_t BACKGROUND_COLOR = 0x80000000;
constexpr uint32_t READING_MARK_COLOR = 0xc8c83232;

// Window commands of the device window's input method.
enum : uint32_t {
    CTL_IME_CMD_CLOSE_CANDIDATES = 2,
    IME_CMD_SELECT = 3,
    IME_CMD_SELECT_PAGE = 4,
};

// Adds one rectangle of a single colour to the frame. The output model is nulled first, so a
// caller that passed a pointer never reads a stale value. The material handle is made here and
// closed here once the quad has been added.
void AddFlatQuad(uint32_t id, const FrameRect& rect, uint32_t color, uint32_t layer, HGrModel* outModel) {
    if (outModel)
        *outModel = nullptr;
    const GrColor grColor = {color};
    HGrMaterial material = GrBuildMaterialColor(&grColor, 0x3e0, 0);
    FrameAddMaterial(id, rect, material, {1, 1}, {0, 0}, layer, outModel);
    HandleClose(material);
}

// ---------------------------------------------------------------- candidates

struct CandInstance {
    uint32_t frameId = 0;
    // Index in the whole candidate list of the first entry on the page. Clicks and scroll steps
    // are computed from it.
    uint32_t pageStart = 0;
    // Marked entry counted from the start of the page, not of the list; -1 when no entry is
    // marked.
    int32_t marked = -1;
    uint32_t vertical = 0;
    // Page length after the cut to ten, which is also the step for page scrolling.
    uint32_t pageSize = 0;
    CtlImeCandMetrics metrics = {};
};

CandInstance* Cand(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<CandInstance>(hdr);
}

// Asks for the child procedures and sizes, starting from a zeroed record so that an unanswered
// message leaves null procedures and zero sizes.
CtlImeCandMetrics CandMetrics(uint32_t id) {
    CtlImeCandMetrics m = {};
    FrameSendMessage(id, CTL_IME_CAND_MSG_METRICS, nullptr, &m);
    // The sizes are defaulted all together or not at all. A skin that sets only verticalMinWidth
    // keeps zero for both number widths and every gap, so it has to supply each size it needs.
    const bool sizesGiven = m.gapAfterPrev || m.gapAfterScroll || m.gapAfterCounter || m.horizontalNumberWidth ||
                            m.verticalMinWidth || m.verticalNumberWidth;
    if (!sizesGiven) {
        m.gapAfterPrev = 2;
        m.gapAfterScroll = 0;
        m.gapAfterCounter = 6;
        m.horizontalNumberWidth = 16;
        m.verticalMinWidth = 60;
        m.verticalNumberWidth = 24;
    }
    return m;
}

// Builds the children once, using metrics that are not asked for again later. Everything starts
// hidden, so the window stays empty until ShowPage receives a record.
void CandCreated(uint32_t id, CandInstance* inst) {
    inst->metrics = CandMetrics(id);
    const CtlImeCandMetrics& m = inst->metrics;
    const uint32_t next = FrameCreate(id, 0x20000, CTL_IME_CAND_CHILD_NEXT, m.nextProc ? m.nextProc : CtlBtnProc,
                                      nullptr, nullptr);
    // The caption is set only on the default button; a skin's own procedure is left to draw its
    // face.
    if (!m.nextProc)
        CtlBtnSetText(next, L">");
    const uint32_t prev = FrameCreate(id, 0x20000, CTL_IME_CAND_CHILD_PREV, m.prevProc ? m.prevProc : CtlBtnProc,
                                      nullptr, nullptr);
    if (!m.prevProc)
        CtlBtnSetText(prev, L"<");
    // All ten entries are created up front, so later pages only show, hide and refill them.
    for (uint32_t code = CTL_IME_CAND_CHILD_FIRST; code < CTL_IME_CAND_CHILD_TERM; ++code) {
        const uint32_t entry = FrameCreate(id, 0x4300 | FRAME_STYLE_HIDDEN, code,
                                           m.entryProc ? m.entryProc : CtlTextSelectableProc, nullptr, nullptr);
        (void)entry;
    }
    FrameCreate(id, 0, CTL_IME_CAND_CHILD_SCROLL, m.scrollProc ? m.scrollProc : CtlScrollProc, nullptr, nullptr);
    FrameCreate(id, 0x90000, CTL_IME_CAND_CHILD_COUNTER, m.counterProc ? m.counterProc : CtlTextProc, nullptr,
                nullptr);
    for (uint32_t code : {CTL_IME_CAND_CHILD_NEXT, CTL_IME_CAND_CHILD_PREV, CTL_IME_CAND_CHILD_SCROLL,
                          CTL_IME_CAND_CHILD_COUNTER})
        FrameShow(FrameGetChild(id, code), 0);
}

// Applies one record: entries first, then the paging controls, then the mark, and last the state
// that clicks and scrolling use. The head words are, in order, vertical flag, total count, first
// label, selection, page start, page size, current page size and string bytes.
void ShowPage(uint32_t id, CandInstance* inst, const FrameMsgImeCandidate& record) {
    const uint32_t vertical = record.head[0] ? 1 : 0;
    const uint32_t count = record.head[1];
    const uint32_t firstLabel = record.head[2];
    const int32_t selection = (int32_t)record.head[3];
    const uint32_t pageStart = record.head[4];
    // The page comes from the system's input method through the IME layer:
    // a page longer than the ten entries is cut to ten.
    const uint32_t pageSize = std::min(record.head[5], CTL_IME_CAND_CHILD_TERM - CTL_IME_CAND_CHILD_FIRST);
    // The last page may be short. With 25 candidates in pages of 9, the page starting at 18 holds
    // 7, so entries 7 and 8 stay visible but are disabled and blank, and the window keeps its
    // number of entries.
    const uint32_t curPageSize = std::min(record.head[6], pageSize);
    // The head gives the length in bytes and the characters are two bytes wide. This count bounds
    // the walk, so a missing final terminator cannot carry it past the strings.
    const uint32_t stringChars = record.head[7] / 2;
    ASSERT_TEXT(CTL_IME_CAND_CHILD_FIRST + curPageSize <= CTL_IME_CAND_CHILD_TERM,
                "(CHILD_CANDIDATE_FIRST + candidates.curPageSize) <= CHILD_CANDIDATE_TERM");
    ASSERT_TEXT(CTL_IME_CAND_CHILD_FIRST + pageSize <= CTL_IME_CAND_CHILD_TERM,
                "(CHILD_CANDIDATE_FIRST + candidates.pageSize) <= CHILD_CANDIDATE_TERM");
    const auto* strings = static_cast<const wchar_t*>(record.strings);
    uint32_t at = 0;
    const float numberWidth = vertical ? inst->metrics.verticalNumberWidth : inst->metrics.horizontalNumberWidth;
    for (uint32_t e = 0; e < CTL_IME_CAND_CHILD_TERM - CTL_IME_CAND_CHILD_FIRST; ++e) {
        const uint32_t entry = FrameGetChild(id, CTL_IME_CAND_CHILD_FIRST + e);
        if (e >= pageSize) {
            FrameShow(entry, 0);
            continue;
        }
        FrameShow(entry, 1);
        // Strings are consumed in entry order, with the position carried from one entry to the
        // next. If the block ends before curPageSize strings were found, the remaining entries
        // take the blank branch.
        if (e < curPageSize && strings && at < stringChars) {
            TArray<wchar_t> text;
            while (at < stringChars && strings[at])
                text.Add(strings[at++]);
            // Steps over the terminator. An empty candidate still uses up its own zero, which
            // keeps later strings matched to their entries.
            ++at;
            text.Add(0);
            FrameEnable(entry, 1);
            FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SET_TEXT, text.Ptr(), nullptr);
        } else {
            FrameEnable(entry, 0);
            FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SET_TEXT, nullptr, nullptr);
        }
        // A selection of -1 means that nothing can be picked, so the entries are shown but not
        // selectable.
        FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE,
                         reinterpret_cast<void*>(uintptr_t{selection != -1}), nullptr);
        // Labels wrap at ten: with a first label of 1 the entries read 1 to 9 and the tenth reads
        // 0.
        CtlTextSelectableSetNumber(entry, (int32_t)((firstLabel + e) % 10), numberWidth);
    }
    const uint32_t next = FrameGetChild(id, CTL_IME_CAND_CHILD_NEXT);
    const uint32_t prev = FrameGetChild(id, CTL_IME_CAND_CHILD_PREV);
    const uint32_t scroll = FrameGetChild(id, CTL_IME_CAND_CHILD_SCROLL);
    const uint32_t counter = FrameGetChild(id, CTL_IME_CAND_CHILD_COUNTER);
    // Without a selection the horizontal window shows no buttons, only the counter.
    const bool paging = !vertical && selection != -1;
    FrameShow(next, paging);
    FrameShow(prev, paging);
    if (paging) {
        // There is a next page while candidates remain past this one: 9 + 9 < 25 enables the
        // button, but on the last page 18 + 7 equals 25 and disables it.
        FrameEnable(next, pageStart + curPageSize < count);
        FrameEnable(prev, pageStart > 0);
    }
    const bool scrolling = vertical && selection != -1;
    FrameShow(scroll, scrolling);
    if (scrolling) {
        // The last position is count - 1. An empty list is treated as one item, which gives the
        // range 0 to 0 and keeps the subtraction from wrapping.
        const CtlScrollRange range = {0, (int32_t)std::max<uint32_t>(count, 1) - 1};
        FrameSendMessage(scroll, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
        FrameSendMessage(scroll, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{std::max(pageSize, 1u)}),
                         nullptr);
        FrameSendMessage(scroll, CTL_SCROLL_MSG_SET_POS, reinterpret_cast<void*>((uintptr_t)(int32_t)pageStart), nullptr);
    }
    FrameShow(counter, !vertical);
    if (!vertical) {
        // Two 32-bit numbers of up to ten digits, the slash and the terminator need 22 characters,
        // so 32 is enough.
        wchar_t text[32];
        uint32_t shown, total;
        // With no selection the counter gives page and page total: start 9, size 9 and count 25
        // give 9 / 9 + 1 = 2 and (25 + 8) / 9 = 3, shown as 2/3. With a selection it gives the
        // one-based candidate and the count, so selection 12 reads 13/25. A zero page size is
        // handled apart to avoid dividing by it.
        if (selection == -1) {
            shown = pageSize ? pageStart / pageSize + 1 : 1;
            total = pageSize ? (count + pageSize - 1) / pageSize : 0;
        } else {
            shown = (uint32_t)selection + 1;
            total = count;
        }
        std::swprintf(text, 32, L"%u/%u", shown, total);
        CtlTextSetText(counter, text);
    }
    int32_t marked = -1;
    // The sign is tested before the unsigned casts, since -1 would otherwise become a huge index.
    // A selection outside this page leaves no entry marked.
    if (selection >= 0 && (uint32_t)selection >= pageStart && (uint32_t)selection < pageStart + curPageSize)
        marked = selection - (int32_t)pageStart;
    // Messages go out only when the marked position changes, and the old entry is deselected
    // before the new one is selected.
    if (marked != inst->marked) {
        if (inst->marked >= 0)
            FrameSendMessage(FrameGetChild(id, CTL_IME_CAND_CHILD_FIRST + (uint32_t)inst->marked),
                             CTL_TEXTSELECTABLE_MSG_DESELECT, nullptr, nullptr);
        if (marked >= 0)
            FrameSendMessage(FrameGetChild(id, CTL_IME_CAND_CHILD_FIRST + (uint32_t)marked),
                             CTL_TEXTSELECTABLE_MSG_SELECT, nullptr, nullptr);
        inst->marked = marked;
    }
    inst->pageStart = pageStart;
    inst->pageSize = pageSize;
    inst->vertical = vertical;
    // New texts can change the wanted size, and showing or hiding children changes their placement
    // even if the size stays the same.
    FrameInvalidateSize(id);
    FrameInvalidateLayout(id);
}

// Turns a scroll notification into a request for a new page start. The stored page start is not
// touched here; it follows with the next record.
void CandScroll(uint32_t id, CandInstance* inst, uint32_t notifyId, int32_t requested) {
    const uint32_t scroll = FrameGetChild(id, CTL_IME_CAND_CHILD_SCROLL);
    const int32_t s = (int32_t)inst->pageStart, p = (int32_t)inst->pageSize;
    int32_t pos = s;
    switch (notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        pos = s + 1;
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        pos = s - 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        // Page steps overlap by one entry: from 9 with a page of 9 the next start is 17, so the
        // last visible candidate becomes the first.
        pos = s + p - 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        pos = s - p + 1;
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        pos = requested;
        break;
    default:
        return;
    }
    FrameSendMessage(scroll, CTL_SCROLL_MSG_SET_POS, reinterpret_cast<void*>((uintptr_t)pos), nullptr);
    int32_t now = 0;
    // The position is read back so that the request uses what the scroll bar accepted rather than
    // the raw sum, which can lie below zero or past the end.
    FrameSendMessage(scroll, CTL_SCROLL_MSG_GET_POS, nullptr, &now);
    GrDeviceWindowCommand(nullptr, IME_CMD_SELECT_PAGE, (uint32_t)std::max(now, 0), 0);
}

// Routes the children's notifications. Entry codes are tested first as a range, and anything an
// entry sends other than an activation is dropped.
void CandNotify(uint32_t id, CandInstance* inst, const FrameMsgNotify& notify) {
    const uint32_t code = notify.childCode;
    if (code >= CTL_IME_CAND_CHILD_FIRST && code < CTL_IME_CAND_CHILD_TERM) {
        if (notify.notifyId == CTL_TEXTSELECTABLE_NOTIFY_ACTIVATE) {
            // The command takes an index into the whole list: the third entry of a page starting
            // at 9 is 9 + 2 = 11. The choice is sent before the close, while the list is still
            // open.
            GrDeviceWindowCommand(nullptr, IME_CMD_SELECT, inst->pageStart + (code - CTL_IME_CAND_CHILD_FIRST), 0);
            GrDeviceWindowCommand(nullptr, CTL_IME_CMD_CLOSE_CANDIDATES, 0, 0);
        }
        return;
    }
    if (code == CTL_IME_CAND_CHILD_NEXT && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
        OsImeCandidatePageDown();
    else if (code == CTL_IME_CAND_CHILD_PREV && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
        OsImeCandidatePageUp();
    else if (code == CTL_IME_CAND_CHILD_SCROLL)
        CandScroll(id, inst, notify.notifyId, (int32_t)(intptr_t)notify.param);
}

// The paging controls from the right edge, in this order, with their gaps.
struct SideControl {
    uint32_t code;
    float gap;
};

// Shared by layout and measuring, so both use the same controls and gaps. Each gap lies to the
// left of its control.
void CandSideControls(const CandInstance* inst, SideControl (&controls)[4]) {
    controls[0] = {CTL_IME_CAND_CHILD_COUNTER, inst->metrics.gapAfterCounter};
    controls[1] = {CTL_IME_CAND_CHILD_NEXT, 0};
    controls[2] = {CTL_IME_CAND_CHILD_PREV, inst->metrics.gapAfterPrev};
    controls[3] = {CTL_IME_CAND_CHILD_SCROLL, inst->metrics.gapAfterScroll};
}

// Places the side controls from the right edge inwards, then the entries. The side controls come
// first because vertical entries take the width they leave over.
void CandLayout(uint32_t id, const CandInstance* inst, float width, float height) {
    SideControl controls[4];
    CandSideControls(inst, controls);
    float right = width;
    for (const SideControl& control : controls) {
        const uint32_t child = FrameGetChild(id, control.code);
        // A hidden control takes neither width nor gap, so the next one moves up to the edge.
        if (!FrameIsShown(child))
            continue;
        const FrameSize size = FrameMeasure(child, {0, height});
        right -= size.width;
        FrameSetRect(child, {right, 0}, {size.width, height});
        right -= control.gap;
    }
    float x = 0, top = height;
    for (uint32_t code = CTL_IME_CAND_CHILD_FIRST; code < CTL_IME_CAND_CHILD_TERM; ++code) {
        const uint32_t entry = FrameGetChild(id, code);
        if (!FrameIsShown(entry))
            continue;
        const FrameSize size = FrameMeasure(entry, {0, 0});
        if (inst->vertical) {
            // Vertical positions grow upwards, so the first entry hangs from the top edge and each
            // later one goes below it.
            top -= size.height;
            // The width is held at zero when the side controls need more room than the window has.
            FrameSetRect(entry, {0, top}, {std::max(0.0f, right), size.height});
        } else {
            FrameSetRect(entry, {x, 0}, {size.width, height});
            x += size.width;
        }
    }
}

// Adds up the entries along the list direction and takes the largest across it, then widens the
// result by the shown side controls.
FrameSize CandMeasure(uint32_t id, const CandInstance* inst) {
    FrameSize size = {0, 0};
    for (uint32_t code = CTL_IME_CAND_CHILD_FIRST; code < CTL_IME_CAND_CHILD_TERM; ++code) {
        const uint32_t entry = FrameGetChild(id, code);
        if (!FrameIsShown(entry))
            continue;
        const FrameSize entrySize = FrameMeasure(entry, {0, 0});
        if (inst->vertical) {
            size.width = std::max(size.width, entrySize.width);
            size.height += entrySize.height;
        } else {
            size.width += entrySize.width;
            size.height = std::max(size.height, entrySize.height);
        }
    }
    // The minimum covers the entries alone; the scroll bar's width and gap are added on top.
    if (inst->vertical)
        size.width = std::max(size.width, inst->metrics.verticalMinWidth);
    SideControl controls[4];
    CandSideControls(inst, controls);
    for (const SideControl& control : controls) {
        const uint32_t child = FrameGetChild(id, control.code);
        if (!FrameIsShown(child))
            continue;
        const FrameSize childSize = FrameMeasure(child, {0, 0});
        size.width += control.gap + childSize.width;
        size.height = std::max(size.height, childSize.height);
    }
    return size;
}

// ---------------------------------------------------------------- reading

struct ReadingInstance {
    ReadingInstance() {
        // Each string starts as a lone terminator, so its pointer gives valid empty text before
        // any record has come.
        for (TArray<wchar_t>& s : strings) {
            s.SetChunkSize(128);
            s.Add(0);
        }
    }
    uint32_t reserved[2] = {};
    uint32_t horizontal = 0;
    uint32_t count = 0;
    int32_t selection = -1;
    TArray<wchar_t> strings[CTL_IME_READING_MAX];
};

ReadingInstance* Reading(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<ReadingInstance>(hdr);
}

// Copies the strings, so the record need not outlive the message. The head words are horizontal
// flag, count, selection and bytes of text.
void SetReading(uint32_t id, ReadingInstance* inst, const FrameMsgImeReading& record) {
    inst->horizontal = record.head[0] ? 1 : 0;
    inst->selection = (int32_t)record.head[2];
    const uint32_t count = std::min(record.head[1], CTL_IME_READING_MAX);
    const uint32_t chars = record.head[3] / 2;
    const auto* p = static_cast<const wchar_t*>(record.chars);
    uint32_t at = 0;
    // The count grows only as strings are read, so null text or a short block leaves it at what
    // was really found. Slots past it may hold old text, but measuring and painting stop at the
    // count.
    inst->count = 0;
    for (uint32_t i = 0; i < count && p && at < chars; ++i) {
        TArray<wchar_t>& s = inst->strings[i];
        s.Truncate(0);
        while (at < chars && p[at])
            s.Add(p[at++]);
        ++at;
        s.Add(0);
        inst->count = i + 1;
    }
    FrameInvalidate(id);
    FrameInvalidateSize(id);
}

// Natural size of one line of text; the limits are far larger than any string needs, so they do
// not constrain it.
FrameSize StringSize(uint32_t id, const wchar_t* text) {
    return FrameMeasureText(id, text, -1, {0, 0, CTL_IME_UNBOUNDED, CTL_IME_UNBOUNDED}, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, nullptr);
}

FrameSize ReadingMeasure(uint32_t id, const ReadingInstance* inst) {
    const float textHeight = FrameGetTextHeight(id);
    FrameSize size = {0, 0};
    if (inst->horizontal) {
        size.height = textHeight;
        for (uint32_t i = 0; i < inst->count; ++i) {
            const FrameSize s = StringSize(id, inst->strings[i].Ptr());
            size.width += s.width + (i ? 3.0f : 0.0f);
            size.height = std::max(size.height, s.height);
        }
        return size;
    }
    size.width = textHeight;
    for (uint32_t i = 0; i < inst->count; ++i) {
        const FrameSize s = StringSize(id, inst->strings[i].Ptr());
        size.width = std::max(size.width, s.width);
        size.height += std::max(s.height, textHeight) + (i ? 2.0f : 0.0f);
    }
    // Pads a short vertical list to four lines with gaps of 2 between them. One string of normal
    // height adds 3 lines and 3 gaps, and an empty list adds 4 lines but still 3 gaps, so both
    // come to four text heights plus 6.
    if (inst->count < 4) {
        size.height += (float)(4 - inst->count) * textHeight;
        size.height += (float)(inst->count ? 4 - inst->count : 3) * 2.0f;
    }
    return size;
}

// Draws the strings with the same spacing that ReadingMeasure counted, 3 across or 2 down.
// Positions advance whatever layers are asked for, so box and text line up when painted
// separately.
void ReadingPaint(uint32_t id, const ReadingInstance* inst, const FrameMsgPaint& paint) {
    if (paint.layers & 1)
        FrameAddLayerRect(id, 0, 0, paint.clientRect, 0, nullptr);
    const float textHeight = FrameGetTextHeight(id);
    float x = 0, top = paint.clientHeight;
    for (uint32_t i = 0; i < inst->count; ++i) {
        const FrameSize s = StringSize(id, inst->strings[i].Ptr());
        FrameRect rect;
        uint32_t flags;
        if (inst->horizontal) {
            rect = {x, 0, x + s.width, paint.clientHeight};
            flags = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTRE;
            x += s.width + 3;
        } else {
            const float h = std::max(s.height, textHeight);
            rect = {0, top - h, paint.clientWidth, top};
            flags = FRAME_TEXT_SINGLE_LINE;
            top -= h + 2;
            // Only the vertical arrangement draws a box behind the marked string. A selection
            // beyond the count matches no string and draws nothing.
            if ((int32_t)i == inst->selection && (paint.layers & CTL_LAYER_BIT_BOX))
                FrameAddLayerRect(id, 1, 0, rect, CTL_LAYER_BOX, nullptr);
        }
        if (paint.layers & CTL_LAYER_BIT_TEXT)
            FrameSendTextMessage(id, CTL_IME_READING_MSG_DRAW_TEXT, inst->strings[i].Ptr(), -1, &rect, flags, 0, 0,
                                 nullptr, nullptr);
    }
}

}  // namespace

int CtlImeCandProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
        // The instance slot must still be empty, and it is filled before CandCreated stores the
        // metrics in it.
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        CandInstance* inst = CtlInstanceCreate<CandInstance>(hdr);
        inst->frameId = id;
        CandCreated(id, inst);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<CandInstance>(hdr);
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & 1)
            AddFlatQuad(id, paint->clientRect, BACKGROUND_COLOR, 0, nullptr);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        CandLayout(id, Cand(hdr), layout->clientWidth, layout->clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = CandMeasure(id, Cand(hdr));
        return 1;
    case FRAME_MSG_NOTIFY:
        CandNotify(id, Cand(hdr), *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case CTL_IME_MSG_SET_RECORD: {
        const auto* record = static_cast<const FrameMsgImeCandidate*>(param);
        ASSERT_TEXT(record, "candidates");
        ShowPage(id, Cand(hdr), *record);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int CtlImeReadingProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<ReadingInstance>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ReadingInstance>(hdr);
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        // Layer 0 is the background and 1 the mark; higher layers go on to the default procedure.
        if (record->layer > 1)
            break;
        AddFlatQuad(id, record->rect, record->layer ? READING_MARK_COLOR : BACKGROUND_COLOR, record->flags,
                    record->outModel);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        ASSERT_TEXT(out, "clientBorder");
        *static_cast<FrameInsets*>(out) = {3, 2, 3, 2};
        return 1;
    case FRAME_MSG_PAINT:
        ReadingPaint(id, Reading(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = ReadingMeasure(id, Reading(hdr));
        return 1;
    case CTL_IME_MSG_SET_RECORD: {
        const auto* record = static_cast<const FrameMsgImeReading*>(param);
        ASSERT_TEXT(record, "reading");
        SetReading(id, Reading(hdr), *record);
        return 1;
    }
    case CTL_IME_READING_MSG_DRAW_TEXT:
        FrameAddTextParams(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
