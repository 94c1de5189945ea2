// The multi-column list control.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// Stands in for a missing limit: CtllistmultiMeasure uses it for an available size of 0 or less,
// and MeasureField for a text box with no width or height left.
constexpr float CTLLISTMULTI_UNBOUNDED = 1.0e6f;
// Marks "none" for rows and columns alike, and in Field::resolved it means that the decoded text
// hasn't arrived. Range checks such as the one in FieldAt reject it without a special case.
constexpr uint32_t CTLLISTMULTI_NONE = CTL_LIST_INDEX_NULL;
// Set once BuildField has run, even if that gave no models, so an empty field isn't built again on
// each paint.
constexpr uint32_t CACHE_MODELS = 0x1;
// While set, MeasureField returns at once and keeps Field::size, whatever width it is asked for.
// Anything that changes the available width, the text or the font has to clear it through
// InvalidateField.
constexpr uint32_t CACHE_SIZE = 0x2;
// Height of a field whose text is still being decoded. CtllistmultiPaint gives such a field a thin
// line instead of text.
constexpr float PLACEHOLDER_HEIGHT = 3;

// Tags of text requests, one process-wide counter for every field.
uint32_t s_ctllistmultiNextTag = 1;

// One cell of the list. AddField builds it in raw memory and FreeField takes it apart; rows hold
// plain pointers to it, so copying a Row shares the cells and must not lead to freeing them twice.
struct Field {
    Field() {
        models.SetChunkSize(64);
        text.SetChunkSize(128);
    }
    // Snapped lower left corner from the last paint that showed the field. HitTest and the
    // notifications read it, so it means something only for rows that have been painted.
    FramePoint pos = {0, 0};
    // The height is raised to that of the row's tallest field by MeasureRow, so during painting
    // any field of a row can supply the row height.
    FrameSize size = {0, 0};
    // Row height plus the gap above it (row 0 has none). HitTest uses it so that the mouse finds a
    // row in the gap between rows too.
    float slotHeight = 0;
    // CACHE_ bits telling which of size and models are still good.
    uint32_t cache = 0;
    // Handles owned by the field, also those that an owner-drawing parent puts in. ReleaseModels
    // closes them.
    TArray<HGrModel> models;
    uint32_t flags = 0;
    // The parent's own value, handed back to it in the hover, press and drag notifications.
    uint32_t param = 0;
    // Used together with effects, and only if fieldMask has FIELD_COLORS; otherwise the text is
    // drawn through the list's DRAW_TEXT messages.
    uint32_t color = 0;
    uint32_t effects = 0;
    // Tells which members were ever given. SetItem adds bits and never takes any away.
    uint32_t fieldMask = 0;
    // Ties a FRAME_MSG_TEXT answer to this field. Each request takes a new tag, so a late answer
    // to an earlier request no longer matches.
    uint32_t tag = 0;
    TArray<wchar_t> text;  // coded text with its 0, then the decoded text with its 0
    // Index in text where the decoded part starts; an index survives a move of the array as it
    // grows, a pointer would not. For the coded text "ab" it is 3, just after the coded 0.
    uint32_t resolved = CTLLISTMULTI_NONE;
    // Its length is fixed when the field is made: SetItem may overwrite leading bytes but asserts
    // on more than there are. The same holds for images.
    TArray<uint8_t> data;
    TArray<uint32_t> images;
};

using Row = TArray<Field*>;

// The state of one list. Row numbers here count the header as row 0 if there is one, while
// firstRow doesn't. Layout sets dims and pageRows, paint sets visibleRows and the field positions,
// and the mouse code relies on both having run.
struct CtllistmultiListInstance {
    CtllistmultiListInstance() {
        rows.SetChunkSize(16);
        widths.SetChunkSize(64);
    }
    // Starts at a size no layout has, so the first layout counts as a change.
    FrameSize lastSize = {-1, -1};
    // Room for the fields: the client size less borders, column gaps and, when the bar is shown,
    // scrollWidth.
    FrameSize dims = {0, 0};
    HFrameImageList imageList = nullptr;
    // How many rows below the header fit when counted up from the last row; at least 1. It sets
    // the scroll limit in MaxFirst, whereas visibleRows tells what is on show at the present
    // position.
    uint32_t pageRows = 1;
    // Number of rows below the header that are scrolled away. The topmost scrolled row is
    // therefore firstRow + Hdr(list).
    int32_t firstRow = 0;
    TArray<Row> rows;
    // Width taken by the bar with its spacing, 0 while the bar is hidden.
    float scrollWidth = 0;
    uint32_t selection = CTLLISTMULTI_NONE;
    uint32_t hoverColumn = CTLLISTMULTI_NONE, hoverRow = CTLLISTMULTI_NONE;
    // Rows on show including the header, counted by the paint. It is set to 0 when the list
    // scrolls or loses rows, and until the next paint HitTest then finds nothing.
    uint32_t visibleRows = 0;
    // Each column's share of dims.width. Create makes the last one take what the others leave of
    // 1.
    TArray<float> widths;
    uint32_t frame = 0;
    // Copied from the create message; the code reads this copy from then on.
    uint32_t styles = 0;
};

CtllistmultiListInstance* CtllistmultiInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<CtllistmultiListInstance>(hdr);
}

// Returned as a number because it serves as the index of the first ordinary row and as the
// difference between firstRow and row indices.
uint32_t Hdr(const CtllistmultiListInstance* list) {
    return (list->styles & CTL_LIST_STYLE_HEADER) ? 1u : 0u;
}

uint32_t Bar(const CtllistmultiListInstance* list) {
    return FrameGetChild(list->frame, CTL_LIST_CHILD_SCROLL);
}

// Asks the list's own frame by message, so a procedure subclassed over it can supply the look. The
// struct starts zeroed: what nobody fills in counts as no border, no gap and no scrollProc.
CtlListMetrics Metrics(const CtllistmultiListInstance* list) {
    CtlListMetrics metrics = {};
    FrameSendMessage(list->frame, CTL_LIST_MSG_GET_METRICS, nullptr, &metrics);
    return metrics;
}

// Null while the text is pending. The pointer goes bad as soon as field->text is changed, so it
// must not be kept.
const wchar_t* Decoded(const Field* field) {
    if (field->resolved == CTLLISTMULTI_NONE)
        return nullptr;
    return field->text.Ptr() + field->resolved;
}

// Drops the drawing but keeps the measured size, for changes that affect only the look or the
// position.
void ReleaseModels(Field* field) {
    for (unsigned i = 0; i < field->models.Count(); ++i)
        HandleClose(field->models[i]);
    // Emptied right after closing, so that a second call can't close the same handles again.
    field->models.Truncate(0);
    field->cache &= ~CACHE_MODELS;
}

// For changes that may alter the size as well; the next MeasureField and paint start afresh.
void InvalidateField(Field* field) {
    ReleaseModels(field);
    field->cache = 0;
}

void InvalidateAll(CtllistmultiListInstance* list) {
    for (unsigned r = 0; r < list->rows.Count(); ++r) {
        for (unsigned c = 0; c < list->rows[r].Count(); ++c)
            InvalidateField(list->rows[r][c]);
    }
}

// The field was made by placement new in MEM_ALLOC memory, so the destructor is called by hand
// before MemFree. The pointer in the row stays behind; FreeRow removes the row right afterwards.
void FreeField(Field* field) {
    ReleaseModels(field);
    field->~Field();
    MemFree(field);
}

// The first field speaks for the whole row. The header fails here because Create marks its fields
// disabled, and a row without fields fails as well.
bool Selectable(const CtllistmultiListInstance* list, uint32_t row) {
    if (row >= list->rows.Count() || !list->rows[row].Count())
        return false;
    return !(list->rows[row][0]->flags & CTL_LIST_FIELD_DISABLED);
}

// The tag and the cleared offset are in place before the request goes out, so an answer arriving
// within the call would still find its field.
void RequestText(CtllistmultiListInstance* list, Field* field) {
    field->tag = s_ctllistmultiNextTag++;
    field->resolved = CTLLISTMULTI_NONE;
    FrameRequestText(list->frame, field->text.Ptr(), field->tag);
}

// Stores the coded text with its 0 and drops any earlier decoded part. The argument must not point
// into field->text, which is emptied first.
void SetText(CtllistmultiListInstance* list, Field* field, const wchar_t* coded) {
    field->text.Truncate(0);
    do
        field->text.Add(*coded);
    while (*coded++);
    RequestText(list, field);
}

// The range covers the rows below the header: 10 rows with a header give 0 to 8. The subtraction
// relies on the header row staying in the list, which Clear and Delete see to.
void UpdateRange(CtllistmultiListInstance* list) {
    const uint32_t below = list->rows.Count() - Hdr(list);
    const CtlScrollRange range = {0, below ? (int32_t)below - 1 : 0};
    if (uint32_t bar = Bar(list))
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
}

void Changed(CtllistmultiListInstance* list) {
    FrameInvalidate(list->frame);
    FrameInvalidateSize(list->frame);
    FrameInvalidateLayout(list->frame);
}

// With 20 rows, a page of 6 and a header this is 20 - 6 - 1 = 13. The sum is signed so that a list
// shorter than its page comes out negative and is held at 0.
int32_t MaxFirst(const CtllistmultiListInstance* list) {
    const int32_t max = (int32_t)list->rows.Count() - (int32_t)list->pageRows - (int32_t)Hdr(list);
    return max > 0 ? max : 0;
}

// Puts firstRow onto the bar. A list growing from the bottom runs against the bar: with 20 rows
// and a page of 6, firstRow 0 becomes position 14. The header needs no allowance there, as Create
// forbids it with that style.
void SetScrollPos(CtllistmultiListInstance* list) {
    uint32_t bar = Bar(list);
    if (!bar)
        return;
    int32_t pos = list->firstRow;
    if (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) {
        pos = (int32_t)list->rows.Count() - (int32_t)list->pageRows - list->firstRow;
        if (pos < 0)
            pos = 0;
    }
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, reinterpret_cast<void*>((intptr_t)pos), nullptr);
}

// Takes 64 bits so that callers can pass sums that fall below 0 or beyond the end and leave the
// limits to this function.
void SetFirst(CtllistmultiListInstance* list, int64_t first) {
    const int32_t max = MaxFirst(list);
    const int32_t clamped = first < 0 ? 0 : first > max ? max : (int32_t)first;
    // An unchanged position sends nothing to the bar. CtllistmultiLayout gets round this on
    // purpose by setting firstRow to -1 first.
    if (clamped == list->firstRow)
        return;
    list->firstRow = clamped;
    // The old count belonged to the old position, and rows may differ in height. The next paint
    // counts again.
    list->visibleRows = 0;
    FrameInvalidate(list->frame);
    SetScrollPos(list);
}

// Keeps the sizes, since a change of selection alters only the drawing. CTLLISTMULTI_NONE falls
// out at the range check, so callers may pass it.
void InvalidateRow(CtllistmultiListInstance* list, uint32_t row) {
    if (row >= list->rows.Count())
        return;
    for (unsigned c = 0; c < list->rows[row].Count(); ++c)
        ReleaseModels(list->rows[row][c]);
    FrameInvalidate(list->frame);
}

// Selects a row, scrolls it into view and tells the parent if asked. A row that can't be selected
// clears the selection instead of leaving it as it was.
void Select(CtllistmultiListInstance* list, uint32_t row, bool notify) {
    if (list->styles & CTL_LIST_STYLE_NO_SELECT)
        return;
    if (row != CTLLISTMULTI_NONE && !Selectable(list, row))
        row = CTLLISTMULTI_NONE;
    // Both the old and the new row must be rebuilt, because BuildField picks the text message by
    // whether the row is selected.
    InvalidateRow(list, list->selection);
    InvalidateRow(list, row);
    list->selection = row;
    if (row != CTLLISTMULTI_NONE) {
        const uint32_t hdr = Hdr(list);
        // Includes the header. Before a paint has counted the rows, the page size has to serve as
        // an estimate.
        const uint32_t shown = list->visibleRows ? list->visibleRows : list->pageRows + hdr;
        if (row < (uint32_t)list->firstRow + hdr)
            SetFirst(list, (int64_t)row - hdr);
        else if (row >= (uint32_t)list->firstRow + shown)
            SetFirst(list, (int64_t)row - shown + 1);
    }
    // Sent last, when selection and scroll position agree, since the parent may query or change
    // the list from here. It is sent even if the row was selected already.
    if (notify)
        FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_SELECT, reinterpret_cast<void*>((uintptr_t)list->selection),
                          nullptr);
}

// Appends to the end of the row, so a row's fields must be added in column order, and no more of
// them than there are widths.
Field* AddField(CtllistmultiListInstance* list, uint32_t row, const CtlListItem& item) {
    ASSERT_TEXT(!(item.fieldMask & CtlListItem::FIELD_IMAGES) || !item.imageCount || item.images,
                "!imageCount || images");
    ASSERT_TEXT(!(item.fieldMask & CtlListItem::FIELD_DATA) || !item.dataBytes || item.data, "!dataBytes || data");
    ASSERT_TEXT(row < list->rows.Count(), "msg->index < m_rowArray.Count()");
    ASSERT_TEXT(list->rows[row].Count() < list->widths.Count(), "m_rowArray[msg->index].Count() < m_widths.Count()");
    Field* field = new (MEM_ALLOC(sizeof(Field), MEM_FLAG_ZERO)) Field;
    // Members not named in the mask keep their defaults from Field.
    field->fieldMask = item.fieldMask;
    if (item.fieldMask & CtlListItem::FIELD_FLAGS)
        field->flags = item.flags;
    if (item.fieldMask & CtlListItem::FIELD_PARAM)
        field->param = item.param;
    if (item.fieldMask & CtlListItem::FIELD_COLORS) {
        field->color = item.color;
        field->effects = item.effects;
    }
    if ((item.fieldMask & CtlListItem::FIELD_IMAGES) && item.imageCount)
        field->images = TArray<uint32_t>(item.images, item.imageCount);
    if ((item.fieldMask & CtlListItem::FIELD_DATA) && item.dataBytes)
        field->data = TArray<uint8_t>(static_cast<const uint8_t*>(item.data), item.dataBytes);
    // The field joins its row before the text is requested, because the answer is matched by
    // searching the rows.
    list->rows[row].Add(field);
    if ((item.fieldMask & CtlListItem::FIELD_TEXT) && item.text)
        SetText(list, field, item.text);
    return field;
}

// Forgets the hovered field without a leave notification. Needed whenever rows shift, as the
// stored indices would then name other rows.
void ResetHover(CtllistmultiListInstance* list) {
    list->hoverColumn = list->hoverRow = CTLLISTMULTI_NONE;
}

// Adds one row; items must hold one entry for each column. Position and FIELD_INSERT are taken
// from the first entry alone.
void Insert(CtllistmultiListInstance* list, const CtlListItem* items) {
    const CtlListItem& first = items[0];
    // The row goes to the end unless FIELD_INSERT gives an index inside the list.
    uint32_t at = list->rows.Count();
    if ((first.fieldMask & CtlListItem::FIELD_INSERT) && first.index < list->rows.Count())
        at = first.index;
    // Nothing may be put above the header, except the header itself when Create inserts it into
    // the empty list.
    ASSERT_TEXT(!(Hdr(list) && at == CTL_LIST_INDEX_HEADER) || !list->rows.Count(),
                "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    list->rows.Insert(at, Row());
    list->rows[at].SetChunkSize(64);
    for (unsigned c = 0; c < list->widths.Count(); ++c)
        AddField(list, at, items[c]);
    ResetHover(list);
    // Keeps the same row selected: with row 4 selected, inserting at 2 or at 4 makes it row 5. The
    // parent isn't told.
    if (list->selection != CTLLISTMULTI_NONE && list->selection >= at)
        ++list->selection;
    Changed(list);
    UpdateRange(list);
}

// Frees one row and takes it out of the list. Selection, hover and scroll position are left to the
// caller.
void FreeRow(CtllistmultiListInstance* list, uint32_t row) {
    // Comes before the freeing, so the parent can still read the row by its index, for instance to
    // release what its param refers to.
    if (list->rows[row].Count())
        FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_ROW_DESTROYED, reinterpret_cast<void*>((uintptr_t)row),
                          nullptr);
    // The parent may have changed the list meanwhile: free what the row holds now.
    if (row >= list->rows.Count())
        return;
    for (unsigned c = 0; c < list->rows[row].Count(); ++c)
        FreeField(list->rows[row][c]);
    list->rows.DeleteOrdered(row);
}

// Deletes a row, CTLLISTMULTI_NONE meaning the selected one. If the selected row goes, a neighbour
// is selected and the parent notified.
void Delete(CtllistmultiListInstance* list, uint32_t row) {
    if (row == CTLLISTMULTI_NONE)
        row = list->selection;
    if (row == CTLLISTMULTI_NONE)
        return;
    ASSERT_TEXT(!Hdr(list) || row != CTL_LIST_INDEX_HEADER,
                "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    ASSERT_TEXT(row < list->rows.Count(), "index < m_rowArray.Count()");
    ResetHover(list);
    FreeRow(list, row);
    // Passing the present value applies the limit again, which may have dropped with the row
    // count.
    SetFirst(list, list->firstRow);
    // A selected row further down moves up by one: deleting row 2 turns selection 5 into 4.
    if (list->selection != CTLLISTMULTI_NONE && list->selection > row) {
        --list->selection;
    } else if (list->selection == row) {
        uint32_t next = CTLLISTMULTI_NONE;
        // The row that moved into the gap is the first choice, then the nearest selectable row
        // above, then the nearest below.
        if (Selectable(list, row)) {
            next = row;
        } else {
            // The test comes before the decrement, so r never goes below the first ordinary row:
            // from row 3 with a header this visits 2 and 1, and from row 0 nothing.
            for (uint32_t r = row; r-- > Hdr(list);) {
                if (Selectable(list, r)) {
                    next = r;
                    break;
                }
            }
            for (uint32_t r = row + 1; next == CTLLISTMULTI_NONE && r < list->rows.Count(); ++r) {
                if (Selectable(list, r))
                    next = r;
            }
        }
        // The old index now names another row or none, so it is dropped before Select works with
        // it.
        list->selection = CTLLISTMULTI_NONE;
        Select(list, next, true);
    }
    list->visibleRows = 0;
    Changed(list);
    UpdateRange(list);
}

// Empties the list apart from its header. The parent hears of each row that held fields but gets
// no selection notification.
void Clear(CtllistmultiListInstance* list) {
    const uint32_t keep = Hdr(list) && list->rows.Count() ? 1 : 0;
    // Goes from the end, so that no remaining row changes its index during the notifications.
    while (list->rows.Count() > keep)
        FreeRow(list, list->rows.Count() - 1);
    list->selection = CTLLISTMULTI_NONE;
    ResetHover(list);
    list->visibleRows = 0;
    InvalidateAll(list);
    list->firstRow = 0;
    Changed(list);
    UpdateRange(list);
    // Sent after the new range, so that the position is set on a bar that already knows the list
    // is empty.
    SetScrollPos(list);
}

// dstIndex is the row's final place, counted after it has been taken out: moving 0 to 2 turns A B
// C D into B C A D.
void Move(CtllistmultiListInstance* list, const CtlListMove& msg) {
    const uint32_t count = list->rows.Count();
    ASSERT_TEXT(msg.srcIndex < count, "IsItem(msg.srcIndex)");
    ASSERT_TEXT(msg.dstIndex < count, "IsItem(msg.dstIndex)");
    if (Hdr(list)) {
        ASSERT_TEXT(msg.srcIndex != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
        ASSERT_TEXT(msg.dstIndex != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    }
    const uint32_t src = msg.srcIndex, dst = msg.dstIndex;
    // Copies the field pointers only. Taking the old row out doesn't free the fields, so they
    // simply pass to the inserted copy.
    Row moved = list->rows[src];
    list->rows.DeleteOrdered(src);
    list->rows.Insert(dst, moved);
    uint32_t& sel = list->selection;
    // The selection stays with its row. Rows between the two places shift by one towards the
    // source: moving 0 to 2 turns a selection of 1 into 0, and moving 2 to 0 turns it into 2.
    if (sel == src)
        sel = dst;
    else if (sel != CTLLISTMULTI_NONE && src < dst && sel > src && sel <= dst)
        --sel;
    else if (sel != CTLLISTMULTI_NONE && dst < src && sel >= dst && sel < src)
        ++sel;
    ResetHover(list);
    InvalidateAll(list);
    FrameInvalidate(list->frame);
}

// A list with one column accepts any column number, CTLLISTMULTI_NONE included, so its callers
// needn't set one.
uint32_t Column(const CtllistmultiListInstance* list, uint32_t column) {
    return list->widths.Count() == 1 ? 0 : column;
}

// Gives null for anything outside the list, so an index that may be CTLLISTMULTI_NONE can be
// passed unchecked.
Field* FieldAt(CtllistmultiListInstance* list, uint32_t row, uint32_t column) {
    if (row >= list->rows.Count() || column >= list->rows[row].Count())
        return nullptr;
    return list->rows[row][column];
}

// Changes the members named in the mask and leaves the others. Images and data are overwritten
// from the start and can't grow: three images given for a field made with two trip the assertion.
void SetItem(CtllistmultiListInstance* list, const CtlListItem& msg) {
    ASSERT_TEXT(msg.index < list->rows.Count(), "msg.index < m_rowArray.Count()");
    Field* field = FieldAt(list, msg.index, Column(list, msg.column));
    ASSERT_TEXT(field, "field");
    if ((msg.fieldMask & CtlListItem::FIELD_TEXT) && msg.text) {
        SetText(list, field, msg.text);
        FrameInvalidateSize(list->frame);
    }
    if (msg.fieldMask & CtlListItem::FIELD_IMAGES) {
        ASSERT_TEXT(msg.imageCount <= field->images.Count(), "msg.imageCount <= item->imageCount");
        ASSERT_TEXT(!msg.imageCount || msg.images, "!imageCount || images");
        for (uint32_t i = 0; i < msg.imageCount; ++i)
            field->images[i] = msg.images[i];
    }
    if (msg.fieldMask & CtlListItem::FIELD_DATA) {
        ASSERT_TEXT(msg.dataBytes <= field->data.Count(), "msg.dataBytes <= item->dataBytes");
        ASSERT_TEXT(!msg.dataBytes || msg.data, "!dataBytes || data");
        for (uint32_t i = 0; i < msg.dataBytes; ++i)
            field->data[i] = static_cast<const uint8_t*>(msg.data)[i];
    }
    if (msg.fieldMask & CtlListItem::FIELD_FLAGS)
        field->flags = msg.flags;
    if (msg.fieldMask & CtlListItem::FIELD_PARAM)
        field->param = msg.param;
    if (msg.fieldMask & CtlListItem::FIELD_COLORS) {
        field->color = msg.color;
        field->effects = msg.effects;
    }
    // FIELD_INSERT is an instruction to Insert and says nothing about the field, so it isn't kept.
    field->fieldMask |= msg.fieldMask & ~CtlListItem::FIELD_INSERT;
    InvalidateField(field);
    FrameInvalidate(list->frame);
}

// Fills the members asked for in the mask. Index CTLLISTMULTI_NONE asks for the selected row; if
// there is no such field, index comes back as CTLLISTMULTI_NONE and the rest is untouched.
void GetItem(CtllistmultiListInstance* list, CtlListItem* msg) {
    ASSERT_TEXT(msg, "msg");
    uint32_t row = msg->index == CTLLISTMULTI_NONE ? list->selection : msg->index;
    Field* field = FieldAt(list, row, Column(list, msg->column));
    if (!field) {
        msg->index = CTLLISTMULTI_NONE;
        return;
    }
    if ((msg->fieldMask & CtlListItem::FIELD_TEXT) && msg->text && msg->textCapacity) {
        const wchar_t* text = Decoded(field);
        // Pending text reads as an empty string, so a caller can't tell it from a text that really
        // is empty.
        StrCopy(msg->text, text ? text : L"", msg->textCapacity);
    }
    if (msg->fieldMask & CtlListItem::FIELD_FLAGS)
        msg->flags = field->flags;
    if (msg->fieldMask & CtlListItem::FIELD_IMAGES) {
        // On entry imageCount is the room in msg->images, on return the number copied.
        const uint32_t n = msg->imageCount < field->images.Count() ? msg->imageCount : field->images.Count();
        for (uint32_t i = 0; i < n; ++i)
            msg->images[i] = field->images[i];
        msg->imageCount = n;
    }
    if (msg->fieldMask & CtlListItem::FIELD_DATA) {
        const uint32_t n = msg->dataBytes < field->data.Count() ? msg->dataBytes : field->data.Count();
        for (uint32_t i = 0; i < n; ++i)
            static_cast<uint8_t*>(msg->data)[i] = field->data[i];
    }
    if (msg->fieldMask & CtlListItem::FIELD_PARAM)
        msg->param = field->param;
    if (msg->fieldMask & CtlListItem::FIELD_COLORS) {
        msg->color = field->color;
        msg->effects = field->effects;
    }
}

// All the members named in the mask have to agree, so an empty mask matches any field. Images and
// data are compared only as far as the message goes: a search for {3} matches a field with images
// {3, 8}.
bool Matches(const Field* field, const CtlListItem& msg) {
    const uint32_t mask = msg.fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        const wchar_t* text = Decoded(field);
        // Compares the decoded text; a field whose text is pending never matches.
        if (!text || !msg.text || StrCmp(text, msg.text))
            return false;
    }
    if ((mask & CtlListItem::FIELD_FLAGS) && field->flags != msg.flags)
        return false;
    if (mask & CtlListItem::FIELD_IMAGES) {
        if (msg.imageCount > field->images.Count())
            return false;
        for (uint32_t i = 0; i < msg.imageCount; ++i) {
            if (field->images[i] != msg.images[i])
                return false;
        }
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (msg.dataBytes > field->data.Count())
            return false;
        for (uint32_t i = 0; i < msg.dataBytes; ++i) {
            if (field->data[i] != static_cast<const uint8_t*>(msg.data)[i])
                return false;
        }
    }
    if ((mask & CtlListItem::FIELD_PARAM) && field->param != msg.param)
        return false;
    if ((mask & CtlListItem::FIELD_COLORS) && (field->color != msg.color || field->effects != msg.effects))
        return false;
    return true;
}

// Gives the first match from the top in one column. The index member is output only, so a search
// can't be continued from an earlier find, and the header is left out.
void CtllistmultiFind(CtllistmultiListInstance* list, CtlListItem* msg) {
    ASSERT_TEXT(msg, "msg");
    const uint32_t column = Column(list, msg->column);
    msg->index = CTLLISTMULTI_NONE;
    for (uint32_t r = Hdr(list); r < list->rows.Count(); ++r) {
        const Field* field = FieldAt(list, r, column);
        if (field && Matches(field, *msg)) {
            msg->index = r;
            return;
        }
    }
}

// Measuring.

float Indent(const CtllistmultiListInstance* list, const Field* field) {
    // Each image takes a square as wide as a line is high: two images with a text height of 16
    // move the text by 32.
    return (float)field->images.Count() * FrameGetTextHeight(list->frame);
}

// Sizes one field unless its size is cached. The parent decides in an owner-drawn list, pending
// text gets the placeholder, and other fields get their text measured beside their images.
void MeasureField(CtllistmultiListInstance* list, uint32_t row, uint32_t column, Field* field, float availWidth,
                  float availHeight) {
    if (field->cache & CACHE_SIZE)
        return;
    if (list->styles & CTL_LIST_STYLE_OWNER_DRAW) {
        // Starts at zero, which is the size used if the parent leaves the notification unanswered.
        FrameSize size = {0, 0};
        CtlListNotifyMeasure notify = {row, column, availWidth, availHeight, &size};
        FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_MEASURE, &notify, nullptr);
        field->size = size;
    } else if ((field->fieldMask & CtlListItem::FIELD_TEXT) && field->resolved == CTLLISTMULTI_NONE) {
        field->size = {0, PLACEHOLDER_HEIGHT};
    } else {
        const float textHeight = FrameGetTextHeight(list->frame);
        const float indent = Indent(list, field);
        const wchar_t* text = Decoded(field);
        FrameSize size = {0, 0};
        if (text && *text) {
            // If the images fill the column, no width is left and the text is measured without a
            // limit instead of being wrapped to nothing.
            const float width = availWidth - indent > 0 ? availWidth - indent : CTLLISTMULTI_UNBOUNDED;
            const float height = availHeight > 0 ? availHeight : CTLLISTMULTI_UNBOUNDED;
            size = FrameMeasureText(list->frame, text, -1, {0, 0, width, height},
                                    (field->flags & CTL_LIST_FIELD_SINGLE_LINE) ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u,
                                    FRAME_TEXT_STYLE_DEFAULT, nullptr);
        }
        // At least one line high, so a field with an empty text or just images keeps a normal row
        // height.
        field->size = {size.width + indent, size.height > textHeight ? size.height : textHeight};
    }
    // The placeholder size is cached too; the arriving text clears it with InvalidateField.
    field->cache |= CACHE_SIZE;
}

// Measures the row's fields (each in its column's share of innerWidth) and
// gives them the row's height, the tallest field's.
float MeasureRow(CtllistmultiListInstance* list, uint32_t row, float innerWidth, float innerHeight, float rowGap) {
    Row& fields = list->rows[row];
    float height = 0;
    for (unsigned c = 0; c < fields.Count(); ++c) {
        MeasureField(list, row, c, fields[c], list->widths[c] * innerWidth, innerHeight);
        if (fields[c]->size.height > height)
            height = fields[c]->size.height;
    }
    // A second pass, because the tallest height isn't known until all fields of the row are
    // measured.
    for (unsigned c = 0; c < fields.Count(); ++c) {
        fields[c]->size.height = height;
        fields[c]->slotHeight = height + (row ? rowGap : 0);
    }
    return height;
}

// Counts from the end because pageRows limits scrolling: the last page should just fill the list.
// With a height of 100, rows of 20 and gaps of 5 the sums are 20, 45, 70 and 95; a fifth row would
// make 120, so the page is 4.
void ComputePageRows(CtllistmultiListInstance* list, const CtlListMetrics& m) {
    // The small extra keeps rounding from dropping a row that fits exactly.
    const float limit = list->dims.height + 0.00001f;
    const uint32_t hdr = Hdr(list);
    float total = 0;
    uint32_t count = 0;
    // The header stays on show at each scroll position, so its height is taken off before the
    // others are counted.
    if (hdr && list->rows.Count())
        total = MeasureRow(list, 0, list->dims.width, list->dims.height, m.rowGap);
    for (uint32_t r = list->rows.Count(); r-- > hdr;) {
        const float h = MeasureRow(list, r, list->dims.width, list->dims.height, m.rowGap) + (total > 0 ? m.rowGap : 0);
        if (total + h > limit)
            break;
        total += h;
        ++count;
    }
    // Never 0, so that a row taller than the list can still be reached by scrolling.
    list->pageRows = count ? count : 1;
    if (uint32_t bar = Bar(list))
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>((uintptr_t)list->pageRows),
                         nullptr);
}

// Lays out as if there were no scroll bar, asks the bar whether it is needed at that page size,
// and if so does the measuring again with less width.
void CtllistmultiLayout(CtllistmultiListInstance* list, float width, float height) {
    if (width != list->lastSize.width || height != list->lastSize.height) {
        InvalidateAll(list);
        list->lastSize = {width, height};
    }
    const CtlListMetrics m = Metrics(list);
    const float columns = (float)list->widths.Count();
    const FrameSize inner = {width - (m.leftBorder + m.rightBorder + m.columnGap * columns),
                             height - (m.topBorder + m.bottomBorder)};
    // While the bar is shown, dims.width is narrower than inner.width, so the sizes are dropped
    // here again: the first count has to be made at full width.
    if (inner.width != list->dims.width || inner.height != list->dims.height)
        InvalidateAll(list);
    list->dims = inner;
    ComputePageRows(list, m);
    const uint32_t bar = Bar(list);
    list->scrollWidth = 0;
    if (bar) {
        // Range and page size must both have reached the bar before CtlScrollCanScroll is asked.
        UpdateRange(list);
        const bool shown = (list->styles & CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollCanScroll(bar);
        FrameShow(bar, shown ? 1 : 0);
        if (shown) {
            const FrameSize barSize = FrameMeasure(bar, {0, height});
            // Leaves a quarter of a line's height between bar and fields.
            list->scrollWidth = barSize.width + 0.25f * FrameGetTextHeight(list->frame);
            list->dims.width -= list->scrollWidth;
            // Narrower columns can wrap texts onto more lines, which changes the row heights and
            // with them the page.
            InvalidateAll(list);
            ComputePageRows(list, m);
            const float x = (list->styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? 0 : width - barSize.width;
            FrameSetRect(bar, {x, 0}, {barSize.width, height});
        }
    }
    // Going through SetFirst also applies the limit that follows from the new page size.
    const int32_t first = list->firstRow;
    list->firstRow = -1;  // forces the position onto the bar
    SetFirst(list, first);
    FrameInvalidate(list->frame);
}

// Adds up rows from the top until one no longer fits, and asks for the width of the widest of
// them. The scroll position doesn't shift the start; it only picks the row counted without a gap.
FrameSize CtllistmultiMeasure(CtllistmultiListInstance* list, float availWidth, float availHeight) {
    const CtlListMetrics m = Metrics(list);
    const uint32_t columns = list->widths.Count();
    const float gaps = m.columnGap * (float)(columns ? columns - 1 : 0);
    const float innerWidth = (availWidth > 0 ? availWidth : CTLLISTMULTI_UNBOUNDED) - m.leftBorder - m.rightBorder - gaps;
    const float innerHeight = (availHeight > 0 ? availHeight : CTLLISTMULTI_UNBOUNDED) - m.bottomBorder - m.topBorder;
    const uint32_t noGapRow = (uint32_t)list->firstRow + Hdr(list);
    float widest = 0, total = 0;
    for (uint32_t r = 0; r < list->rows.Count(); ++r) {
        // The size of a field measured for this query only.
        float height = 0, width = 0;
        for (unsigned c = 0; c < list->rows[r].Count(); ++c) {
            Field* field = list->rows[r][c];
            MeasureField(list, r, c, field, list->widths[c] * innerWidth, innerHeight);
            width += field->size.width;
            if (field->size.height > height)
                height = field->size.height;
        }
        // One row goes without a gap, so three rows of 20 with gaps of 5 make 70 at scroll
        // position 0.
        const float h = height + (r == noGapRow ? 0 : m.rowGap);
        if (total + h > innerHeight + 0.00001f)
            break;
        total += h;
        if (width > widest)
            widest = width;
    }
    return {widest + gaps + m.leftBorder + m.rightBorder, total + m.bottomBorder + m.topBorder};
}

// Painting.

float ColumnX(const CtllistmultiListInstance* list, const CtlListMetrics& m, uint32_t column) {
    // A bar on the left pushes all columns to the right by scrollWidth. With shares 0.25 and 0.75,
    // a width of 400, a gap of 4 and a border of 2, column 1 starts at 2 + 100 + 4 = 106.
    float x = m.leftBorder + ((list->styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? list->scrollWidth : 0);
    for (uint32_t c = 0; c < column; ++c)
        x += list->widths[c] * list->dims.width + m.columnGap;
    return x;
}

// Counts what fits from the present scroll position down, header included. Besides counting, it
// measures the rows, and ForVisible depends on their heights being set.
void CountVisible(CtllistmultiListInstance* list, const CtlListMetrics& m) {
    // Lets a row stick out by up to a quarter of a unit before it counts as not fitting.
    const float avail = list->dims.height + 0.25f;
    const uint32_t hdr = Hdr(list);
    uint32_t visible = 0;
    float used = 0;
    if (hdr && list->rows.Count()) {
        const float h = MeasureRow(list, 0, list->dims.width, list->dims.height, m.rowGap);
        // If not even the header fits, nothing is shown at all.
        if (h > avail) {
            list->visibleRows = 0;
            return;
        }
        used = h;
        visible = 1;
    }
    for (uint32_t r = (uint32_t)list->firstRow + hdr; r < list->rows.Count(); ++r) {
        const float h = MeasureRow(list, r, list->dims.width, list->dims.height, m.rowGap) + (used > 0 ? m.rowGap : 0);
        if (used + h > avail)
            break;
        used += h;
        ++visible;
    }
    list->visibleRows = visible;
}

// Rows shown by the last paint, header first, each with its top measured
// from the list's top.
template <typename Fn>
void ForVisible(CtllistmultiListInstance* list, const CtlListMetrics& m, Fn&& fn) {
    const uint32_t hdr = Hdr(list);
    float top = 0;
    for (uint32_t i = 0; i < list->visibleRows; ++i) {
        // The header comes first whatever the scroll position. With a header and firstRow 2, the
        // steps 0, 1 and 2 give rows 0, 3 and 4; without one they give 2, 3 and 4.
        const uint32_t row = (hdr && i == 0) ? 0 : (uint32_t)list->firstRow + i;
        // The list may have got shorter since visibleRows was counted.
        if (row >= list->rows.Count() || !list->rows[row].Count())
            break;
        if (i)
            top += m.rowGap;
        // MeasureRow has given all fields of the row the same height, so the first one will do.
        const float height = list->rows[row][0]->size.height;
        fn(row, top, height);
        top += height;
    }
}

// Turns a distance from the starting edge into a y coordinate, which grows upwards. With a bottom
// border of 2 and a height of 100, the first row of 20 lies at 82, or at 2 when the list starts
// from the bottom.
float RowY(const CtllistmultiListInstance* list, const CtlListMetrics& m, float top, float height) {
    if (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
        return m.bottomBorder + top;
    return m.bottomBorder + list->dims.height - (top + height);
}

// Draws one field at field->pos and gathers the models in field->models, so that later paints can
// add them again without building. The size must be measured before.
void BuildField(CtllistmultiListInstance* list, uint32_t row, uint32_t column, Field* field) {
    const uint32_t id = list->frame;
    const float width = list->widths[column] * list->dims.width;
    const FrameRect rect = {field->pos.x, field->pos.y, field->pos.x + width, field->pos.y + field->size.height};
    if (list->styles & CTL_LIST_STYLE_OWNER_DRAW) {
        // The parent puts its models into the field's own array, and the field closes them later.
        CtlListNotifyDraw notify = {row, column, {0, 0, width, field->size.height}, field->pos, &field->models};
        FrameNotifyParent(id, CTL_LIST_NOTIFY_DRAW, &notify, nullptr);
        // The parent only fills the array, so the models are added to this paint here.
        if (field->models.Count())
            FrameAddModels(id, field->models.Count(), field->models.Ptr(), CTL_LAYER_TEXT);
        return;
    }
    if ((field->fieldMask & CtlListItem::FIELD_TEXT) && field->resolved == CTLLISTMULTI_NONE) {
        // Pending text: a one-unit black line one unit below the field's top.
        const GrColor black = {0xff000000};
        HGrMaterial material = GrBuildMaterialColor(&black, 0x3e0, 0);
        HGrModel model = nullptr;
        FrameAddMaterial(id, {rect.x0, rect.y1 - 2, rect.x1, rect.y1 - 1}, material, {1, 1}, {0, 0}, CTL_LAYER_TEXT,
                         &model);
        // Gives back the handle obtained above; the field keeps only the model.
        HandleClose(material);
        if (model)
            field->models.Add(model);
        return;
    }
    const float textHeight = FrameGetTextHeight(id);
    const float indent = Indent(list, field);
    const wchar_t* text = Decoded(field);
    if (text && *text) {
        const FrameRect textRect = {rect.x0 + indent, rect.y0, rect.x1, rect.y1};
        const uint32_t layout = (field->flags & CTL_LIST_FIELD_SINGLE_LINE) ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
        // A field with its own colours skips the DRAW_TEXT messages, so the selected and disabled
        // looks don't apply to it.
        if (field->fieldMask & CtlListItem::FIELD_COLORS) {
            FrameAddText(id, text, -1, textRect, layout, FRAME_TEXT_STYLE_DEFAULT, field->effects, {field->color},
                         nullptr, &field->models, CTL_LAYER_TEXT);
        } else {
            // Sent to the list itself so that a subclassed procedure can draw the text its own
            // way; CtlListProc answers with the plain drawing. Selected wins over disabled.
            uint32_t msg = CTL_LIST_MSG_DRAW_TEXT;
            if (row == list->selection)
                msg = CTL_LIST_MSG_DRAW_TEXT_SELECTED;
            else if (field->flags & CTL_LIST_FIELD_DISABLED)
                msg = CTL_LIST_MSG_DRAW_TEXT_DISABLED;
            FrameSendTextMessage(id, msg, text, -1, &textRect, layout, 0, 0, nullptr, &field->models);
        }
    }
    if (list->imageList) {
        for (uint32_t i = 0; i < field->images.Count(); ++i) {
            // Images stand side by side from the left edge, level with the top of the field.
            const float x0 = rect.x0 + (float)i * textHeight;
            // An image that would reach into the next column is left out, along with those after
            // it.
            if (x0 + textHeight > rect.x1)
                break;
            HGrModel model = nullptr;
            FrameAddImage(id, {x0, rect.y1 - textHeight, x0 + textHeight, rect.y1}, list->imageList, field->images[i],
                          CTL_LAYER_TEXT, &model);
            if (model)
                field->models.Add(model);
        }
    }
}

// Counts the rows on show, frees the models of the others, then adds each visible field from its
// cache or builds it. The positions stored on the way are what HitTest works with afterwards.
void CtllistmultiPaint(CtllistmultiListInstance* list, const FrameMsgPaint& paint) {
    const CtlListMetrics m = Metrics(list);
    // Painting relies on a layout made for this very height, since dims fixes where the rows go.
    ASSERT_TEXT(std::fabs(paint.clientHeight - list->dims.height - m.bottomBorder - m.topBorder) < 0.001f,
                "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    // Comes first because ForVisible walks visibleRows rows.
    CountVisible(list, m);
    // Rows no longer shown give up their models.
    const uint32_t hdr = Hdr(list);
    const uint32_t firstShown = (uint32_t)list->firstRow + hdr;
    // One past the last row shown. The header is already in visibleRows: with firstRow 2 and a
    // header plus three rows, rows 3 to 5 are shown and this is 6.
    const uint32_t endShown = (uint32_t)list->firstRow + list->visibleRows;
    for (uint32_t r = hdr; r < list->rows.Count(); ++r) {
        if (r < firstShown || r >= endShown) {
            for (unsigned c = 0; c < list->rows[r].Count(); ++c)
                ReleaseModels(list->rows[r][c]);
        }
    }
    ForVisible(list, m, [&](uint32_t row, float top, float height) {
        const float y = RowY(list, m, top, height);
        Row& fields = list->rows[row];
        for (unsigned c = 0; c < fields.Count(); ++c) {
            Field* field = fields[c];
            const FramePoint pos = FrameSnapPoint({ColumnX(list, m, c), y});
            // Models are built at fixed coordinates, so a field that moved needs new ones. Both
            // points are snapped, so an exact comparison doesn't react to tiny shifts.
            if (pos.x != field->pos.x || pos.y != field->pos.y) {
                ReleaseModels(field);
                field->pos = pos;
            }
            if (paint.layers & CTL_LAYER_BIT_TEXT) {
                // Cached models still have to be added on each paint of the text layer; only the
                // building is saved.
                if (field->cache & CACHE_MODELS) {
                    if (field->models.Count())
                        FrameAddModels(list->frame, field->models.Count(), field->models.Ptr(), CTL_LAYER_TEXT);
                } else {
                    BuildField(list, row, c, field);
                    field->cache |= CACHE_MODELS;
                }
            }
        }
        // One box for the whole row, placed at the first field, whose position the loop above has
        // just set.
        if ((paint.layers & CTL_LAYER_BIT_BOX) && row == list->selection && fields.Count()) {
            const FramePoint pos = fields[0]->pos;
            FrameAddLayerRect(list->frame, CTL_PART_BOX, 0, {pos.x, pos.y, pos.x + list->dims.width, pos.y + height},
                              CTL_LAYER_BOX, nullptr);
        }
    });
}

// Hit testing and the mouse.

bool HitTest(CtllistmultiListInstance* list, float x, float y, uint32_t* row, uint32_t* column) {
    *row = *column = CTLLISTMULTI_NONE;
    // Without a count from a paint the stored positions can't be relied on, so nothing is hit.
    if (!list->visibleRows)
        return false;
    if (list->rows.Count() < (uint32_t)list->firstRow + list->visibleRows) {
        char path[256] = "";
        size_t used = 0;
        // Writes the frame codes from the list up through its parents, such as ",3,12,0". The 16
        // spare characters leave room for one more complete number.
        for (uint32_t f = list->frame; f && used < sizeof(path) - 16; f = FrameGetParent(f))
            used += (size_t)snprintf(path + used, sizeof(path) - used, ",%d", (int)FrameGetCode(f));
        LogMsgA(LOG_DIAGNOSTIC, "Field out of bounds %s", path);
        ASSERT_TEXT(false, "Field out of bounds");
    }
    bool hit = false;
    ForVisible(list, Metrics(list), [&](uint32_t r, float, float) {
        // ForVisible can't be stopped early, so the rows after a hit are passed over here.
        if (hit)
            return;
        for (unsigned c = 0; c < list->rows[r].Count(); ++c) {
            const Field* field = list->rows[r][c];
            const float width = list->widths[c] * list->dims.width;
            // Left and lower edges belong to the field, right and upper ones don't, so a point on
            // a shared edge hits one field. Points in a column gap hit none.
            if (x >= field->pos.x && x < field->pos.x + width && y >= field->pos.y &&
                y < field->pos.y + field->slotHeight) {
                *row = r;
                *column = c;
                hit = true;
                return;
            }
        }
    });
    return hit;
}

FramePoint InParent(const CtllistmultiListInstance* list, float x, float y) {
    return FrameMapPoint(list->frame, {x, y}, FrameGetParent(list->frame));
}

// Says nothing if the field no longer exists. The point is given twice: in the parent's
// coordinates and relative to the field's corner.
void NotifyHover(CtllistmultiListInstance* list, uint32_t notifyId, uint32_t row, uint32_t column, float x, float y) {
    const Field* field = FieldAt(list, row, column);
    if (!field)
        return;
    const FramePoint p = InParent(list, x, y);
    CtlListNotifyHover notify = {row, column, field->param, p.x, p.y, x - field->pos.x, y - field->pos.y};
    FrameNotifyParent(list->frame, notifyId, &notify, nullptr);
}

void UpdateHover(CtllistmultiListInstance* list, uint32_t row, uint32_t column, float x, float y) {
    if (row == list->hoverRow && column == list->hoverColumn)
        return;
    const uint32_t oldRow = list->hoverRow, oldColumn = list->hoverColumn;
    // Stored before the notifications go out, so that a mouse message handled meanwhile compares
    // with the new field. The old field's leave comes before the new one's enter.
    list->hoverRow = row;
    list->hoverColumn = column;
    if (oldRow != CTLLISTMULTI_NONE)
        NotifyHover(list, CTL_LIST_NOTIFY_HOVER_LEAVE, oldRow, oldColumn, x, y);
    if (row != CTLLISTMULTI_NONE)
        NotifyHover(list, CTL_LIST_NOTIFY_HOVER_ENTER, row, column, x, y);
}

// Handles a press of any button on a field: selects its row, then reports a double click or a
// press of button 0.
void MouseDown(CtllistmultiListInstance* list, const FrameMsgMouse& mouse) {
    uint32_t row, column;
    if (!HitTest(list, mouse.x, mouse.y, &row, &column))
        return;
    Field* field = list->rows[row][column];
    // Looks at the clicked field, while Select looks at the row's first field. Clicking an enabled
    // field in a row whose first field is disabled therefore clears the selection.
    if (!(field->flags & CTL_LIST_FIELD_DISABLED))
        Select(list, row, true);
    if (!FrameIsValid(list->frame) || row >= list->rows.Count() || column >= list->rows[row].Count())
        return;
    // Fetched again because the parent may have replaced the row's fields while handling the
    // selection.
    field = list->rows[row][column];
    const FramePoint p = InParent(list, mouse.x, mouse.y);
    // A double click is reported instead of a press, not in addition to one.
    if (mouse.button == 0 && (mouse.doubleClick & 1)) {
        CtlListNotifyPoint notify = {row, column, p.x, p.y};
        FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_DOUBLE_CLICK, &notify, nullptr);
    } else if (mouse.button == 0 && mouse.buttonState == 1) {
        CtlListNotifyPress notify = {row,
                                     column,
                                     field->param,
                                     p.x,
                                     p.y,
                                     mouse.x - field->pos.x,
                                     mouse.y - field->pos.y,
                                     list->widths[column] * list->dims.width,
                                     field->size.height,
                                     mouse.buttonState,
                                     mouse.doubleClick};
        FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_PRESS, &notify, nullptr);
    }
}

// Reports a button release for a row, the selected one if the message gives none. The column is
// left at CTLLISTMULTI_NONE.
void NotifyRow(CtllistmultiListInstance* list, uint32_t notifyId, const CtlListRowPoint& msg) {
    const uint32_t row = msg.row == CTLLISTMULTI_NONE ? list->selection : msg.row;
    const FramePoint p = InParent(list, msg.x, msg.y);
    CtlListNotifyPoint notify = {row, CTLLISTMULTI_NONE, p.x, p.y};
    FrameNotifyParent(list->frame, notifyId, &notify, nullptr);
}

void Drag(CtllistmultiListInstance* list, uint32_t notifyId, const FrameMsgDrag& drag) {
    uint32_t row, column;
    // The result isn't needed: a miss leaves both indices at CTLLISTMULTI_NONE, and the parent is
    // still told, with 0 for param and offsets.
    HitTest(list, drag.x, drag.y, &row, &column);
    const Field* field = FieldAt(list, row, column);
    const FramePoint p = InParent(list, drag.x, drag.y);
    CtlListNotifyDrag notify = {row,
                                field ? field->param : 0,
                                p.x,
                                p.y,
                                field ? drag.x - field->pos.x : 0,
                                field ? drag.y - field->pos.y : 0,
                                &drag};
    FrameNotifyParent(list->frame, notifyId, &notify, nullptr);
}

// Moves the selection to the next selectable row, stepping over disabled ones. If there is none in
// that direction, or the key isn't an arrow, the present row is selected again and the parent
// notified again.
void Key(CtllistmultiListInstance* list, uint32_t key) {
    uint32_t next = list->selection;
    const uint32_t count = list->rows.Count();
    const uint32_t hdr = Hdr(list);
    if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT) {
        // Without a selection, Down starts at the first ordinary row and Up at the last row.
        for (uint32_t r = list->selection == CTLLISTMULTI_NONE ? hdr : list->selection + 1; r < count; ++r) {
            if (Selectable(list, r)) {
                next = r;
                break;
            }
        }
    } else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT) {
        for (uint32_t r = list->selection == CTLLISTMULTI_NONE ? count : list->selection; r-- > hdr;) {
            if (Selectable(list, r)) {
                next = r;
                break;
            }
        }
    }
    Select(list, next, true);
}

void ScrollNotify(CtllistmultiListInstance* list, const FrameMsgNotify& notify) {
    // In a list that starts at the bottom the bar's increasing direction leads towards lower row
    // numbers.
    const int64_t d = (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
    const int64_t first = list->firstRow, visible = list->visibleRows;
    switch (notify.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        SetFirst(list, first + d);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        SetFirst(list, first - d);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        // One row fewer than shown, so that the last visible row comes to the top: without a
        // header, 6 rows shown from row 4 move on to row 9.
        SetFirst(list, first + d * (visible - 1));
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        SetFirst(list, first - d * (visible + 1));
        break;
    case CTL_SCROLL_NOTIFY_POSITION: {
        const int64_t pos = (int32_t)reinterpret_cast<intptr_t>(notify.param);
        if (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
            SetFirst(list, (int64_t)list->rows.Count() - visible - pos);
        else
            SetFirst(list, pos);
        break;
    }
    default:
        break;
    }
}

// Sets up the instance, the scroll bar, the column widths and, with the header style, row 0. The
// widths have to be ready before the header goes in, as Insert makes one field for each of them.
void Create(const FrameMsgHdr* hdr, const CtlListCreate* create) {
    CtllistmultiListInstance* list = CtlInstanceCreate<CtllistmultiListInstance>(hdr);
    const uint32_t id = hdr->frameId;
    list->frame = id;
    list->styles = hdr->styles;
    FrameSetMouseFlags(id, 0x24, 0);
    // A change of language makes the decoded texts out of date; the broadcast is answered by
    // requesting them all again.
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
    // Made whatever the styles are; the layout decides whether it is shown.
    FrameCreate(id, 0, CTL_LIST_CHILD_SCROLL, CtlScrollProc, nullptr, nullptr);
    if (!create) {
        list->widths.Add(1.0f);
    } else {
        ASSERT_TEXT(create->columns, "create->columns");
        ASSERT_TEXT(!list->widths.Count(), "!m_widths.Count()");
        float remaining = 1.0f;
        // Reads all widths but the last, so the caller's array may be one shorter than the number
        // of columns. For three columns, 0.25 and 0.5 leave 0.25 for the third.
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            const float colWidth = create->widths[c];
            ASSERT_TEXT(colWidth > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERT_TEXT(colWidth <= remaining, "colWidth <= remainingWidth");
            list->widths.Add(colWidth);
            remaining -= colWidth;
        }
        list->widths.Add(remaining > 0 ? remaining : 0);
    }
    if (hdr->styles & CTL_LIST_STYLE_HEADER) {
        ASSERT_TEXT(!(hdr->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM),
                    "!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
        ASSERT_TEXT(create, "create");
        ASSERT_TEXT(create->headerItems, "create->headerItems");
        // The caller's items are const, so the flags are set on a copy.
        TArray<CtlListItem> items(create->headerItems, list->widths.Count());
        for (unsigned c = 0; c < items.Count(); ++c) {
            items[c].fieldMask |= CtlListItem::FIELD_INSERT | CtlListItem::FIELD_FLAGS;
            items[c].index = 0;
            // This is what keeps the header from being selected by mouse or keys.
            items[c].flags |= CTL_LIST_FIELD_DISABLED;
        }
        Insert(list, items.Ptr());
    }
}

void Destroy(const FrameMsgHdr* hdr) {
    if (CtllistmultiListInstance* list = static_cast<CtllistmultiListInstance*>(*hdr->param)) {
        // Rows go while the instance still exists, because FreeRow notifies the parent, which may
        // query the list.
        while (list->rows.Count())
            FreeRow(list, list->rows.Count() - 1);
        HandleCloseSafe(list->imageList);
        list->imageList = nullptr;
    }
    CtlInstanceDestroy<CtllistmultiListInstance>(hdr);
}

}  // namespace

// Unpacks each message and hands it to the functions above. Cases that return 1 are finished here;
// those that break go on to FrameDefProc, so the base procedure sees them as well.
int CtlListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        // The selection box that no skin drew: the base's flat quad of the
        // content layer asked for.
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer == CTL_PART_BOX) {
            FrameMsgLayerRect box = *record;
            box.layer = record->flags;
            return FrameDefProc(hdr, &box, out);
        }
        break;
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT:
        CtllistmultiPaint(CtllistmultiInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(!*hdr->param, "!obj");
        Create(hdr, *static_cast<const CtlListCreate* const*>(param));
        break;
    case FRAME_MSG_CREATED: {
        const CtlListMetrics m = Metrics(CtllistmultiInstance(hdr));
        // The look may bring its own scroll bar procedure, which goes over the one given in
        // Create.
        if (m.scrollProc)
            FrameSubclass(FrameGetChild(id, CTL_LIST_CHILD_SCROLL), m.scrollProc, 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_KEY_DOWN:
        Key(CtllistmultiInstance(hdr), static_cast<const FrameMsgKey*>(param)->key);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        MouseDown(CtllistmultiInstance(hdr), *static_cast<const FrameMsgMouse*>(param));
        // Asks by id instead of using the instance, since the parent may have destroyed the list
        // in answer to the click.
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_HOVER:
        // Without mouse data the hover ends: the field last entered gets its leave notification.
        if (!param) {
            CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
            UpdateHover(list, CTLLISTMULTI_NONE, CTLLISTMULTI_NONE, 0, 0);
        }
        break;
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_QUERY: {
        // Indexed by the distance from FRAME_MSG_DRAG_END, so the order follows the message
        // numbers. The 0 fills a number between DROP and DRAG_QUERY that has no case here.
        static const uint32_t notifyIds[] = {CTL_LIST_NOTIFY_DRAG_END, CTL_LIST_NOTIFY_DRAG_MOVE, CTL_LIST_NOTIFY_DROP,
                                             0, CTL_LIST_NOTIFY_DRAG_QUERY};
        Drag(CtllistmultiInstance(hdr), notifyIds[hdr->msgId - FRAME_MSG_DRAG_END], *static_cast<const FrameMsgDrag*>(param));
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // The hovered field doesn't change while a button is held.
        if (!mouse->buttonState) {
            CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
            uint32_t row, column;
            HitTest(list, mouse->x, mouse->y, &row, &column);
            UpdateHover(list, row, column, mouse->x, mouse->y);
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // A release counts for the selected row wherever the mouse is by then. It goes out as a
        // message to the list itself, so a subclassed procedure can step in before NotifyRow.
        if (list->selection != CTLLISTMULTI_NONE && (mouse->button == 0 || mouse->button == 2)) {
            const CtlListRowPoint msg = {CTLLISTMULTI_NONE, 0, mouse->x, mouse->y};
            FrameSendMessage(id, mouse->button == 0 ? CTL_LIST_MSG_RELEASE : CTL_LIST_MSG_RELEASE_RIGHT,
                             const_cast<CtlListRowPoint*>(&msg), nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        // For the wheel, the button member carries the turn. A positive turn goes one row up,
        // anything else one row down, the other way round if the list starts at the bottom.
        const int32_t delta = (int32_t) static_cast<const FrameMsgMouse*>(param)->button;
        int64_t step = delta <= 0 ? 1 : -1;
        if (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
            step = -step;
        SetFirst(list, (int64_t)list->firstRow + step);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Takes only what comes from the list's own scroll bar and leaves other notifications to
        // the base.
        if (notify->childCode == CTL_LIST_CHILD_SCROLL && notify->notifyId >= FRAME_NOTIFY_EX &&
            notify->frameId == FrameGetChild(id, CTL_LIST_CHILD_SCROLL)) {
            ScrollNotify(CtllistmultiInstance(hdr), *notify);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        CtllistmultiLayout(CtllistmultiInstance(hdr), layout->clientWidth, layout->clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = CtllistmultiMeasure(CtllistmultiInstance(hdr), measure->availWidth, measure->availHeight);
        return 1;
    }
    // Another text style changes the line height, so sizes and models are both dropped.
    case FRAME_MSG_TEXT_STYLE: {
        InvalidateAll(CtllistmultiInstance(hdr));
        Changed(CtllistmultiInstance(hdr));
        break;
    }
    // Finds the field waiting for this tag and appends the decoded text behind the coded one. An
    // answer that matches no field, because it was deleted or has asked again, is dropped.
    case FRAME_MSG_TEXT: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        const auto* text = static_cast<const FrameMsgText*>(param);
        for (uint32_t r = 0; r < list->rows.Count(); ++r) {
            for (unsigned c = 0; c < list->rows[r].Count(); ++c) {
                Field* field = list->rows[r][c];
                if (field->tag != text->tag || !field->text.Count())
                    continue;
                ASSERT_TEXT(field->resolved == CTLLISTMULTI_NONE, "item->offsetResolved == (unsigned)-1");
                // Taken before anything is added, so it points to the first decoded character.
                field->resolved = field->text.Count();
                const wchar_t* p = text->text;
                do
                    field->text.Add(*p);
                while (*p++);
                // Removes the placeholder's size and line, so the real text gets measured and
                // drawn.
                InvalidateField(field);
                FrameInvalidateSize(id);
                FrameInvalidateLayout(id);
                FrameInvalidate(id);
                return 1;
            }
        }
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        for (uint32_t r = 0; r < list->rows.Count(); ++r) {
            for (unsigned c = 0; c < list->rows[r].Count(); ++c) {
                Field* field = list->rows[r][c];
                if (!field->text.Count())
                    continue;
                // Cuts off the decoded part and keeps the coded text for the new request: with
                // "ab" stored, three characters remain.
                if (field->resolved != CTLLISTMULTI_NONE)
                    field->text.Truncate(field->resolved);
                InvalidateField(field);
                RequestText(list, field);
            }
        }
        Changed(list);
        break;
    }
    case CTL_LIST_MSG_INSERT:
        ASSERT_TEXT(param, "msg");
        Insert(CtllistmultiInstance(hdr), static_cast<const CtlListItem*>(param));
        return 1;
    case CTL_LIST_MSG_CLEAR:
        Clear(CtllistmultiInstance(hdr));
        return 1;
    case CTL_LIST_MSG_DELETE:
        Delete(CtllistmultiInstance(hdr), (uint32_t) reinterpret_cast<uintptr_t>(param));
        return 1;
    // CTLLISTMULTI_NONE as row or column means all of them, so a message with both refreshes the
    // whole list.
    case CTL_LIST_MSG_INVALIDATE: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        const auto* addr = static_cast<const CtlListFieldAddr*>(param);
        ASSERT_TEXT(addr, "msg");
        for (uint32_t r = 0; r < list->rows.Count(); ++r) {
            if (addr->row != CTLLISTMULTI_NONE && addr->row != r)
                continue;
            for (unsigned c = 0; c < list->rows[r].Count(); ++c) {
                if (addr->column == CTLLISTMULTI_NONE || Column(list, addr->column) == c)
                    InvalidateField(list->rows[r][c]);
            }
        }
        Changed(list);
        return 1;
    }
    case CTL_LIST_MSG_FIND:
        CtllistmultiFind(CtllistmultiInstance(hdr), static_cast<CtlListItem*>(param));
        return 1;
    case CTL_LIST_MSG_HIT_TEST: {
        auto* msg = static_cast<CtlListHitTest*>(param);
        ASSERT_TEXT(msg && msg->row && msg->column, "msg");
        HitTest(CtllistmultiInstance(hdr), msg->x, msg->y, msg->row, msg->column);
        return 1;
    }
    case CTL_LIST_MSG_GET_ITEM:
        GetItem(CtllistmultiInstance(hdr), static_cast<CtlListItem*>(param));
        return 1;
    // The header is included in the count.
    case CTL_LIST_MSG_GET_COUNT:
        ASSERT_TEXT(param, "count");
        *static_cast<uint32_t*>(param) = CtllistmultiInstance(hdr)->rows.Count();
        return 1;
    // Leaves the header out, unlike the row indices in the other messages.
    case CTL_LIST_MSG_GET_FIRST:
        ASSERT_TEXT(param, "first");
        *static_cast<int32_t*>(param) = CtllistmultiInstance(hdr)->firstRow;
        return 1;
    case CTL_LIST_MSG_GET_SELECTION:
        ASSERT_TEXT(param, "selection");
        *static_cast<int32_t*>(param) = (int32_t)CtllistmultiInstance(hdr)->selection;
        return 1;
    case CTL_LIST_MSG_RELEASE:
    case CTL_LIST_MSG_RELEASE_RIGHT:
        ASSERT_TEXT(param, "msg");
        NotifyRow(CtllistmultiInstance(hdr),
                  hdr->msgId == CTL_LIST_MSG_RELEASE ? CTL_LIST_NOTIFY_RELEASE : CTL_LIST_NOTIFY_RELEASE_RIGHT,
                  *static_cast<const CtlListRowPoint*>(param));
        return 1;
    case CTL_LIST_MSG_MOVE:
        ASSERT_TEXT(param, "msg");
        Move(CtllistmultiInstance(hdr), *static_cast<const CtlListMove*>(param));
        return 1;
    case CTL_LIST_MSG_SET_IMAGES: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        auto images = static_cast<HFrameImageList>(param);
        HFrameImageList old = list->imageList;
        // The list takes its own handle and the caller keeps the one passed in. Duplicating before
        // the old one is closed also makes it work to set the same list again.
        list->imageList = images ? HandleDuplicate(images) : nullptr;
        HandleCloseSafe(old);
        InvalidateAll(list);
        FrameInvalidate(id);
        return 1;
    }
    case CTL_LIST_MSG_SET_ITEM:
        ASSERT_TEXT(param, "msg");
        SetItem(CtllistmultiInstance(hdr), *static_cast<const CtlListItem*>(param));
        return 1;
    case CTL_LIST_MSG_SET_FIRST: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        const auto index = (uint32_t) reinterpret_cast<uintptr_t>(param);
        ASSERT_TEXT(index < list->rows.Count(), "index < m_rowArray.Count()");
        // An index near the end is accepted but limited: of 20 rows with a page of 6 and no
        // header, 17 gives 14.
        SetFirst(list, index);
        return 1;
    }
    case CTL_LIST_MSG_SUBCLASS_SCROLL: {
        const uint32_t scroll = FrameGetChild(id, CTL_LIST_CHILD_SCROLL);
        ASSERT_TEXT(scroll, "scroll");
        FrameSubclass(scroll, reinterpret_cast<FrameProc>(param), 0);
        return 1;
    }
    // Unlike a click or a key, this doesn't notify the parent, so the parent can set the selection
    // without hearing its own change.
    case CTL_LIST_MSG_SELECT: {
        CtllistmultiListInstance* list = CtllistmultiInstance(hdr);
        const auto index = (uint32_t) reinterpret_cast<uintptr_t>(param);
        ASSERT_TEXT(index == CTLLISTMULTI_NONE || index < list->rows.Count(), "index == (unsigned)-1 || index < m_rowArray.Count()");
        Select(list, index, false);
        return 1;
    }
    // The plain look of all three texts. A procedure subclassed over the list can answer these
    // messages first to tell selected and disabled rows apart.
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        ASSERT_TEXT(param, "msg");
        FrameAddTextParams(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
