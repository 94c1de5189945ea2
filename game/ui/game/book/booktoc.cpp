// The contents pages of the flipping book: a contents half lists one entry
// per page of its range (the state icon that inserts a held page item, the
// page's title that turns to it, a dotted leader and the page number); a
// half whose range is empty shows the book's cover and caption instead.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// OnCreate makes the children under these codes and Child() finds them by the same codes. Cover,
// list and caption take shared constants, so the box and the heading must keep values different
// from those.
enum : uint32_t {
    BOOK_TOC_CHILD_BOX = 0,
    BOOK_TOC_CHILD_COVER = BOOK_TOC_CHILD_COVER_FRAME,
    BOOK_TOC_CHILD_LIST = BOOK_TOC_CHILD_LIST_VIEW,
    BOOK_TOC_CHILD_CAPTION = BOOK_TOC_CHILD_CAPTION_FRAME,
    BOOK_TOC_CHILD_HEADING = 4,
};

constexpr uint32_t BOOK_TOC_BOX_STYLES = 0x1100;
constexpr uint32_t BOOK_TOC_CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t BOOK_TOC_VIEW_STYLES = 0x20100;
constexpr uint32_t BOOK_TOC_CAPTION_STYLES = 0x24000;
// A caption text id equal to this one means the book has no caption; Fill then hides the caption
// frame.
constexpr uint32_t BOOK_TOC_TEXT_NONE = 100298;
constexpr uint32_t BOOK_TOC_TEXT_NUMBER = 4;
constexpr uint32_t BOOK_TOC_TEXT_LEADER = 8;
// Height kept free below the list of entries; OnLayout takes it off the bottom margin before it
// places the list.
constexpr float BOOK_TOC_NUMBER_ROOM = 32;
// Margin placement flags (engine/frame/frame.h).
constexpr uint32_t BOOK_TOC_PLACE_TOP_ROW = 304;
constexpr uint32_t BOOK_TOC_PLACE_REST = 48;
constexpr uint32_t BOOK_TOC_PLACE_CENTRE_ROW = 274;

// An entry's children and look.
enum : uint32_t {
    BOOK_TOC_ENTRY_CHILD_STATE = 0,
    BOOK_TOC_ENTRY_CHILD_TITLE = 1,
    BOOK_TOC_ENTRY_CHILD_LEADER = 2,
    BOOK_TOC_ENTRY_CHILD_NUMBER = 3,
};
constexpr uint32_t BOOK_TOC_ENTRY_STATE_STYLES = 0x20300;
constexpr uint32_t BOOK_TOC_ENTRY_TITLE_STYLES = 0x300;
constexpr uint32_t BOOK_TOC_ENTRY_LEADER_STYLES = 0x80000;
constexpr uint32_t BOOK_TOC_ENTRY_NUMBER_STYLES = 0x300;
constexpr uint32_t BOOK_TOC_ENTRY_TITLE_COLOR = 0xFF054B50;
constexpr uint32_t BOOK_TOC_ENTRY_TITLE_HOVER = 0xFF09828B;
constexpr uint32_t BOOK_TOC_ENTRY_ICON_MOUSE = 0x11;
constexpr wchar_t BOOK_TOC_LEADER[] =
    L" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
// Entry layout flags (engine/frame/frame.h).
constexpr uint32_t BOOK_TOC_PLACE_ICON = 134;
constexpr uint32_t BOOK_TOC_PLACE_NUMBER_MEASURE = 10;
constexpr uint32_t BOOK_TOC_PLACE_NUMBER = 138;
constexpr uint32_t BOOK_TOC_PLACE_TITLE = 134;
constexpr uint32_t BOOK_TOC_PLACE_LEADER = 34;

// One contents half. Fill takes a page range and decides which of cover, list and caption are
// shown; OnLayout then gives room to the shown ones alone.
class BookTocPage : public UiCtlInstance {
public:
    uint32_t empty = 0;
    // Set by Fill. Zero selects the left paper and any other value the right one, while the
    // painted corner depends on BOOK_SIDE_FORWARD exactly.
    uint32_t side = BOOK_SIDE_NONE;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The list is not a direct child: it is the page inside the view, so it is reached through the
    // view's frame.
    uint32_t List() const { return CtlViewGetPage(Child(BOOK_TOC_CHILD_LIST)); }
    // Creates all five children once; later calls to Fill just change their contents and
    // visibility. The view has to exist before its list page can be created in it. The half, the
    // view and the list get no mouse flags of their own, so the entries' buttons are what reacts
    // to the mouse.
    void OnCreate(void*) override {
        FrameCreate(frameId, BOOK_TOC_BOX_STYLES, BOOK_TOC_CHILD_BOX, UiCtlBoxProc, nullptr, nullptr);
        FrameCreate(frameId, BOOK_TOC_CHILD_STYLES, BOOK_TOC_CHILD_COVER, BookItemImageProc, nullptr, nullptr);
        const uint32_t view =
            FrameCreate(frameId, BOOK_TOC_VIEW_STYLES, BOOK_TOC_CHILD_LIST, BookViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
        FrameSetMouseFlags(view, 0, 0xFFFFFFFFu);
        FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFFFFFFFFu);
        FrameCreate(frameId, BOOK_TOC_CAPTION_STYLES, BOOK_TOC_CHILD_CAPTION, BookCaptionProc, nullptr, nullptr);
        const uint32_t heading =
            FrameCreate(frameId, BOOK_TOC_CHILD_STYLES, BOOK_TOC_CHILD_HEADING, BookHeadingProc, nullptr, nullptr);
        // A default heading, which Fill replaces as soon as the book supplies a title.
        CtlTextSetCodedText(heading, TextEncodeId(BOOK_TEXT_CONTENTS));
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        if ((paint->layers & 2) && side == BOOK_SIDE_FORWARD)
            BookArtAddCorner(frameId, false, paint->frameRect);
    }
    void OnNotify(void* data) override {
        BookForwardEntryNotify(frameId, *static_cast<const FrameMsgNotify*>(data), BOOK_TOC_CHILD_LIST);
    }
    // The margins are handed from call to call and shrink on the way, so the order of the calls is
    // the order on the page: heading and box at the top, half a text line of space, then either
    // the list or the cover with the caption below it. Swapping calls moves the children.
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        const float half = FrameGetTextHeight(frameId) / 2;
        BookPlace(Child(BOOK_TOC_CHILD_HEADING), BOOK_TOC_PLACE_TOP_ROW, &margins);
        BookPlace(Child(BOOK_TOC_CHILD_BOX), BOOK_TOC_PLACE_TOP_ROW, &margins);
        FrameMarginsAdvance(half, FRAME_MARGINS_TOP, &margins);
        // Hidden children take no space. After a Fill the list is shown just for a range with
        // pages, and cover and caption just for an empty one, so the bottom strip is not taken
        // from a cover half.
        if (FrameIsShown(Child(BOOK_TOC_CHILD_LIST))) {
            FrameMarginsAdvance(BOOK_TOC_NUMBER_ROOM, FRAME_MARGINS_BOTTOM, &margins);
            BookPlace(Child(BOOK_TOC_CHILD_LIST), BOOK_TOC_PLACE_REST, &margins);
        }
        if (FrameIsShown(Child(BOOK_TOC_CHILD_COVER))) {
            BookPlace(Child(BOOK_TOC_CHILD_COVER), BOOK_TOC_PLACE_CENTRE_ROW, &margins);
            FrameMarginsAdvance(half, FRAME_MARGINS_TOP, &margins);
        }
        if (FrameIsShown(Child(BOOK_TOC_CHILD_CAPTION)))
            BookPlace(Child(BOOK_TOC_CHILD_CAPTION), BOOK_TOC_PLACE_REST, &margins);
    }
    // Returns true when the visibility really changed, so Fill can collect the results and ask for
    // a new layout just when one is needed.
    bool Show(uint32_t code, bool shown) {
        const uint32_t child = Child(code);
        if (FrameIsShown(child) == shown)
            return false;
        FrameShow(child, shown);
        return true;
    }
    void Fill(const BookTocRange& range);
};

// The range is half open: first 1 and term 4 list pages 1, 2 and 3, while first 4 and term 4 make
// an empty half with cover and caption.
void BookTocPage::Fill(const BookTocRange& range) {
    // A reversed range would count as not empty and yet add no entries, leaving a blank list
    // without a cover.
    ASSERT_TEXT(range.first <= range.term, "tocDef.pageRange.min <= tocDef.pageRange.max");
    empty = range.first == range.term;
    side = range.side;
    FrameSendMessage(frameId, BOOK_PAPER_MSG_MODE,
                     reinterpret_cast<void*>((uintptr_t)(side ? BOOK_PAPER_RIGHT : BOOK_PAPER_LEFT)), nullptr);
    const BookContext* context = BookContextGet();
    bool changed = false;
    if (empty && context->bookDef.coverFile) {
        BookItemImage cover = {1, context->bookDef.coverFile, 1, 0};
        FrameSendMessage(Child(BOOK_TOC_CHILD_COVER), BOOK_ITEM_IMAGE_MSG_SET, &cover, nullptr);
        changed |= Show(BOOK_TOC_CHILD_COVER, true);
    } else {
        changed |= Show(BOOK_TOC_CHILD_COVER, false);
    }
    const uint32_t list = List();
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t page = range.first; page < range.term; ++page) {
        // The page number serves as the item code, which is how a click on an entry later tells
        // its page. Looking the code up first refills an entry that is still there instead of
        // adding the page twice.
        uint32_t entry = CtlFrameListGetItemFrameId(list, page);
        if (!entry)
            entry = CtlFrameListAddItem(list, 0, page, BookTocEntryProc, nullptr);
        FrameSendMessage(entry, BOOK_TOC_ENTRY_MSG_SET, reinterpret_cast<void*>((uintptr_t)page), nullptr);
    }
    // The compound assignment does not short-circuit, so Show runs even when an earlier child has
    // already changed.
    changed |= Show(BOOK_TOC_CHILD_LIST, !empty);
    const uint32_t caption = Child(BOOK_TOC_CHILD_CAPTION);
    if (empty && context->bookDef.captionText != BOOK_TOC_TEXT_NONE) {
        CtlTextSetCodedText(caption, TextEncodeId(context->bookDef.captionText));
        changed |= Show(BOOK_TOC_CHILD_CAPTION, true);
    } else {
        changed |= Show(BOOK_TOC_CHILD_CAPTION, false);
    }
    // A null title leaves the heading's present text alone.
    if (const wchar_t* title = BookGetTitle())
        CtlTextSetCodedText(Child(BOOK_TOC_CHILD_HEADING), title);
    if (changed)
        FrameInvalidateLayout(frameId);
    // Repainted even when no child changed visibility, because the side, and with it the painted
    // corner, may be different now.
    FrameInvalidate(frameId);
}

// One row of the contents: state icon, title, leader and page number. It does not send its page
// number with a click; the list wraps the notification with the item code, and
// BookForwardEntryNotify reads the page from there.
class BookTocEntry : public UiCtlInstance {
public:
    int32_t page = -1;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        FrameCreate(frameId, BOOK_TOC_ENTRY_STATE_STYLES, BOOK_TOC_ENTRY_CHILD_STATE, BookStateBtnProc, nullptr,
                    nullptr);
        const uint32_t title = FrameCreate(frameId, BOOK_TOC_ENTRY_TITLE_STYLES, BOOK_TOC_ENTRY_CHILD_TITLE,
                                           CtlTextBtnProc, nullptr, nullptr);
        const uint32_t color = BOOK_TOC_ENTRY_TITLE_COLOR, hover = BOOK_TOC_ENTRY_TITLE_HOVER;
        FrameSendMessage(title, CTL_TEXTBTN_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        FrameSendMessage(title, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, const_cast<uint32_t*>(&hover), nullptr);
        const uint32_t leader = FrameCreate(frameId, BOOK_TOC_ENTRY_LEADER_STYLES, BOOK_TOC_ENTRY_CHILD_LEADER,
                                            BookBodyTextProc, nullptr, nullptr);
        // The leader's text is the same for every page, so it is set once here. Later code just
        // shows or hides the frame.
        CtlTextSetCodedText(leader, TextEncode(BOOK_TOC_TEXT_LEADER, {{TEXT_PARAM_STR1, BOOK_TOC_LEADER}}));
        FrameCreate(frameId, BOOK_TOC_ENTRY_NUMBER_STYLES, BOOK_TOC_ENTRY_CHILD_NUMBER, BookBodyTextProc, nullptr,
                    nullptr);
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    // Translates a click on the icon into an insert request and one on the title into the action
    // that turns to the page. Other notification kinds stop here.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.notifyId != FRAME_NOTIFY_EX)
            return;
        if (notify.childCode == BOOK_TOC_ENTRY_CHILD_STATE)
            FrameNotifyParent(frameId, BOOK_PAGE_NOTIFY_INSERT, nullptr, nullptr);
        else if (notify.childCode == BOOK_TOC_ENTRY_CHILD_TITLE)
            FrameNotifyParent(frameId, BOOK_PAGE_NOTIFY_ACTION, nullptr, nullptr);
    }
    // Places (or measures) the entry's children in the margins.
    void Lay(FrameRect* margins, FrameSize* occupied) {
        // A null occupied places the children; otherwise the same steps measure them. Sharing one
        // path keeps the measured size in line with the later layout. The icon, number and title
        // are handled before the leader, which gets what is left between them.
        const float text = FrameGetTextHeight(frameId);
        const auto place = [&](uint32_t code, uint32_t flags, uint32_t inputMask, float width, float height) {
            FrameMarginsParams params = {inputMask, width, height, 0, 0, 0, 0};
            if (occupied)
                FrameMarginsMeasure(Child(code), flags, margins, occupied, &params);
            else
                FrameMarginsPlace(Child(code), flags, margins, &params);
            return params;
        };
        const auto advance = [&](float amount, uint32_t edge) {
            if (occupied)
                FrameMarginsAdvanceMeasure(amount, edge, margins, occupied);
            else
                FrameMarginsAdvance(amount, edge, margins);
        };
        place(BOOK_TOC_ENTRY_CHILD_STATE, BOOK_TOC_PLACE_ICON, 0, 0, 0);
        advance(2, FRAME_MARGINS_LEFT);
        const uint32_t number = Child(BOOK_TOC_ENTRY_CHILD_NUMBER);
        const bool numbered = FrameIsShown(number);
        if (numbered) {
            // The number is measured on a copy of the margins, so the probe uses up no real space.
            // Its own width plus 4 is then reserved: a number 10 wide gets 14.
            FrameRect probe = *margins;
            FrameSize measured = {0, 0};
            FrameMarginsParams params = {0, 0, 0, 0, 0, 0, 0};
            FrameMarginsMeasure(number, BOOK_TOC_PLACE_NUMBER_MEASURE, &probe, &measured, &params);
            place(BOOK_TOC_ENTRY_CHILD_NUMBER, BOOK_TOC_PLACE_NUMBER, 1, params.outWidth + 4, 0);
            advance(text / 2, FRAME_MARGINS_RIGHT);
        }
        place(BOOK_TOC_ENTRY_CHILD_TITLE, BOOK_TOC_PLACE_TITLE, 8, 0, text * 2);
        // The leader needs a number to lead to and more than two text heights of width. With a
        // text height of 12, 24 units left give no leader and 25 do.
        const bool leader = numbered && margins->x1 - margins->x0 > text * 2;
        // Visibility is changed during layout alone; a measuring pass must leave the frames as
        // they are.
        if (!occupied)
            FrameShow(Child(BOOK_TOC_ENTRY_CHILD_LEADER), leader);
        if (leader) {
            advance(text / 2, FRAME_MARGINS_LEFT);
            place(BOOK_TOC_ENTRY_CHILD_LEADER, BOOK_TOC_PLACE_LEADER, 0, 0, 0);
        }
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        Lay(&margins, nullptr);
    }
    // Runs Lay on the available size without moving any child and reports the space it took up.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
        FrameSize occupied = {0, 0};
        Lay(&margins, &occupied);
        if (measure->size)
            *measure->size = occupied;
    }
    void Fill(int32_t newPage);
};

// Shows one page's state in the row. A present page gets the present icon, disabled; a missing
// page whose item is held gets the enabled insert icon; a missing page without an item gets the
// empty row. It can be called again for the same entry, since each child is set or hidden anew.
void BookTocEntry::Fill(int32_t newPage) {
    page = newPage;
    BookPageInfo info;
    BookGetPageInfo((uint32_t)newPage, &info);
    const uint32_t kind = BookContextGet()->bookDef.bookType;
    const uint32_t icon = Child(BOOK_TOC_ENTRY_CHILD_STATE);
    uint32_t row = BOOK_STATE_ROW_NONE, state = BOOK_STATE_FOLLOW;
    bool enabled = false;
    // Presence is tested first, so holding a second copy of a page already in the book offers no
    // insertion.
    if (info.present) {
        row = BOOK_STATE_ROW_PRESENT;
        state = 0;
    } else if (info.heldItem) {
        row = kind == BOOK_KIND_SCROLL ? BOOK_STATE_ROW_INSERT_SCROLL : BOOK_STATE_ROW_INSERT;
        enabled = true;
    }
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_ROW, reinterpret_cast<void*>((uintptr_t)row), nullptr);
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_STATE, reinterpret_cast<void*>((uintptr_t)state), nullptr);
    FrameEnable(icon, enabled);
    // The mouse flags follow the enabled state, so the icon takes the mouse just when there is an
    // item to insert.
    if (enabled)
        FrameSetMouseFlags(icon, BOOK_TOC_ENTRY_ICON_MOUSE, 0xFFFFFFFFu);
    else
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFFu);
    const uint32_t number = Child(BOOK_TOC_ENTRY_CHILD_NUMBER);
    // Scrolls have no page numbers. With the number hidden, Lay treats the row as unnumbered and
    // keeps the leader hidden too.
    if (kind == BOOK_KIND_SCROLL) {
        FrameShow(number, 0);
        FrameShow(Child(BOOK_TOC_ENTRY_CHILD_LEADER), 0);
    } else {
        // The leader is not shown here, because Lay decides on it once the remaining width is
        // known.
        FrameShow(number, 1);
        CtlTextSetCodedText(number, TextEncode(BOOK_TOC_TEXT_NUMBER, {{TEXT_PARAM_NUM1, (uint32_t)newPage}}));
    }
    const uint32_t title = Child(BOOK_TOC_ENTRY_CHILD_TITLE);
    const wchar_t* text = BookGetPageTitle(info);
    FrameShow(title, text != nullptr);
    // The message takes the address of the text pointer, not the text pointer itself.
    if (text)
        FrameSendMessage(title, CTL_TEXTBTN_MSG_SET_CODED_TEXT, &text, nullptr);
    // The number's width and the set of shown children may have changed, so the row has to be laid
    // out again.
    FrameInvalidateLayout(frameId);
}

}  // namespace

// Passes an entry's insert or action notification from a list up to the parent of frameId, with
// the page number as its parameter. Returns false, and sends nothing, for another child, another
// kind of notification or a missing parameter. The child code and the kind are checked before the
// parameter is cast, since they establish what it points to.
bool BookForwardEntryNotify(uint32_t frameId, const FrameMsgNotify& notify, uint32_t listCode) {
    if (notify.childCode != listCode || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.param)
        return false;
    const auto& item = *static_cast<const CtlFrameListNotify*>(notify.param);
    if (item.notifyId != BOOK_PAGE_NOTIFY_INSERT && item.notifyId != BOOK_PAGE_NOTIFY_ACTION)
        return false;
    // The page number travels as the pointer's value, not as an address, so the receiver must cast
    // it back and not dereference it.
    FrameNotifyParent(frameId, item.notifyId, reinterpret_cast<void*>((uintptr_t)item.itemCode), nullptr);
    return true;
}

int BookTocPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookRangePageRun<BookTocPage>(hdr, param, out);
}

// Handles the set message and the insets query itself and leaves the rest to the instance. The set
// message needs an existing BookTocEntry, and its parameter is the page number cast to a pointer,
// matching the send in BookTocPage::Fill.
int BookTocEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case BOOK_TOC_ENTRY_MSG_SET:
        static_cast<BookTocEntry*>(UiCtlInstanceFromMsg(hdr))->Fill((int32_t)(intptr_t)param);
        return 1;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 4, 0, 4};
        return 1;
    default:
        return UiCtlInstanceRun<BookTocEntry>(hdr, param, out);
    }
}
