// Page paper and page halves: the paper every half page of a book lies on
// (its art by book kind and side, and its margins), and the flipping book's
// two halves of a page: the left half with the book's name, the page's
// picture and the buttons to take the page out and to use the book; the
// right half with the page's title, number and body, or while the page is
// missing a placeholder and the button to insert a held page item.
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Draws the two halves of an open page on a common paper. BookLeftPageProc and BookRightPageProc
// name BookPagePaperProc as their base, which supplies paper art, size and insets, while the
// halves add the contents. Each half tells the paper its side by message when it is created, and
// the left one later reports whether a picture is there. A page number sent to a half makes it
// look the page up again, fill its children and show or hide them. Layout then goes by what is
// shown, and button clicks go to the parent as notifications.
constexpr uint32_t BOOK_PAGE_CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t BOOK_PAGE_BUTTON_STYLES = 0x20000 | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t BOOK_PAGE_BOX_STYLES = (uint32_t)UI_CTL_BOX_STYLE_SECOND | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t BOOK_PAGE_VIEW_STYLES = 0x20000 | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t BOOK_PAGE_TEXT_NUMBER = 4;
constexpr uint32_t BOOK_PAGE_TEXT_NONE = 100298;
constexpr uint32_t BOOK_PAGE_TEXT_REMOVE = 69950;
constexpr uint32_t BOOK_PAGE_TEXT_ACTION = 31437;
constexpr uint32_t BOOK_PAGE_TEXT_INSERT = 69948;
constexpr uint32_t BOOK_PAGE_TEXT_MISSING = 69949;
constexpr uint32_t BOOK_PAGE_MAP_OUTPOST = 0;
// The placeholder picture: the first 101 x 103 texels of its art.
constexpr float BOOK_PAGE_MISSING_W = 101;
constexpr float BOOK_PAGE_MISSING_H = 103;
constexpr float BOOK_PAGE_NUMBER_ROOM = 32;
constexpr float BOOK_PAGE_BUTTON_WIDTH = 100;
constexpr float BOOK_PAGE_MISSING_TOP = 100;
constexpr float BOOK_PAGE_MISSING_GAP = 20;
constexpr float BOOK_PAGE_ROW_GAP = 10;

// Margin placement flags (engine/frame/frame.h).
constexpr uint32_t BOOK_PLACE_TOP_ROW = 304;       // top, full width, advancing down
constexpr uint32_t BOOK_PLACE_BOTTOM_CENTRE = 259; // bottom, centred, advancing up
constexpr uint32_t BOOK_PLACE_CENTRE = 2;
constexpr uint32_t BOOK_PLACE_BOTTOM_MIDDLE = 3;
constexpr uint32_t BOOK_PLACE_REST = 48;
constexpr uint32_t BOOK_PLACE_CENTRE_ROW = 274;
constexpr uint32_t BOOK_PLACE_ROW_START = 148;
constexpr uint32_t BOOK_PLACE_ROW_NEXT = 20;

enum : uint32_t {
    BOOK_LEFT_CHILD_REMOVE = 0,
    BOOK_LEFT_CHILD_ACTION = 1,
    BOOK_LEFT_CHILD_BOX = 2,
    BOOK_LEFT_CHILD_PICTURE = 3,
    BOOK_LEFT_CHILD_NAME = 4,
};

// The paper's state, kept apart from the halves' own instances and changed by the two paper
// messages. With mode still BOOK_PAPER_NONE only a scroll has paper to draw.
class BookPagePaper : public UiCtlInstance {
public:
    uint32_t plain = 0;
    uint32_t mode = BOOK_PAPER_NONE;
};

// A coded text, or the empty text for none.
void BookPageSetText(uint32_t frameId, const wchar_t* coded) {
    CtlTextSetCodedText(frameId, coded ? coded : TextEncodeId(BOOK_PAGE_TEXT_NONE));
}

// Shows or hides a child; true when that changed.
bool BookPageShow(uint32_t frameId, bool shown) {
    // The result lets SetPage collect several changes and ask for one new layout, or none when
    // every child stays as it was.
    if (FrameIsShown(frameId) == shown)
        return false;
    FrameShow(frameId, shown);
    return true;
}

FrameRect BookPageMargins(const FrameMsgLayout& layout) {
    return {0, 0, layout.clientWidth, layout.clientHeight};
}

// Paints on the first layer only; returns 1 when it has added paper and 0 when it has not.
int BookPagePaperPaint(const FrameMsgHdr* hdr, const FrameMsgPaint& paint, const BookPagePaper& paper) {
    if (!(paint.layers & 1))
        return 0;
    const int32_t art = BookPagePaperArt(BookContextGet()->bookDef.bookType, paper.mode, paper.plain);
    if (art < 0)
        return 0;
    const FrameDims dims = BookArtGetDims((uint32_t)art);
    // Art of whatever size is stretched to one half of the book. The frame rectangle is used, not
    // the client one, so the paper also lies under the insets.
    BookArtAddMaterialScaled(hdr->frameId, paint.frameRect, (uint32_t)art,
                             {BOOK_HALF_WIDTH / (float)dims.width, BOOK_HEIGHT / (float)dims.height}, 0);
    return 1;
}

// The left half. Its children are made once and then reused for each page, with SetPage changing
// their contents and visibility.
class BookLeftPage : public UiCtlInstance {
public:
    int32_t page = -1;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t remove = FrameCreate(frameId, BOOK_PAGE_BUTTON_STYLES, BOOK_LEFT_CHILD_REMOVE, UiCtlBtnProc,
                                            nullptr, nullptr);
        CtlBtnSetCodedText(remove, TextEncodeId(BOOK_PAGE_TEXT_REMOVE));
        const uint32_t action = FrameCreate(frameId, BOOK_PAGE_BUTTON_STYLES, BOOK_LEFT_CHILD_ACTION, UiCtlBtnProc,
                                            nullptr, nullptr);
        CtlBtnSetCodedText(action, TextEncodeId(BOOK_PAGE_TEXT_ACTION));
        FrameCreate(frameId, BOOK_PAGE_BOX_STYLES, BOOK_LEFT_CHILD_BOX, UiCtlBoxProc, nullptr, nullptr);
        FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_LEFT_CHILD_PICTURE, BookItemImageProc, nullptr, nullptr);
        FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_LEFT_CHILD_NAME, BookCaptionProc, nullptr, nullptr);
        // Sent to its own frame, where the paper base stores it. It has to happen on creation,
        // since the mode picks both the art and the insets.
        FrameSendMessage(frameId, BOOK_PAPER_MSG_MODE, reinterpret_cast<void*>(uintptr_t{BOOK_PAPER_LEFT}), nullptr);
    }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        // The corner goes on the second layer, apart from the paper on the first. This half draws
        // it for every page.
        if (paint->layers & 2)
            BookArtAddCorner(frameId, true, paint->frameRect);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // Clicks alone are passed on. Neither notification carries a page number, so the parent
        // must know which page is open.
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == BOOK_LEFT_CHILD_REMOVE)
            FrameNotifyParent(frameId, BOOK_PAGE_NOTIFY_REMOVE, nullptr, nullptr);
        else if (notify.childCode == BOOK_LEFT_CHILD_ACTION)
            FrameNotifyParent(frameId, BOOK_PAGE_NOTIFY_ACTION, nullptr, nullptr);
    }
    void OnLayout(void* data) override {
        FrameRect margins = BookPageMargins(*static_cast<const FrameMsgLayout*>(data));
        // The order matters, as the placements share one set of margins: name and box take room
        // from the top, the buttons from the bottom, and the picture is centred in what is left.
        BookPlace(Child(BOOK_LEFT_CHILD_NAME), BOOK_PLACE_TOP_ROW, &margins);
        BookPlace(Child(BOOK_LEFT_CHILD_BOX), BOOK_PLACE_TOP_ROW, &margins);
        // A hidden action button is skipped, so the remove button moves down into its place. The
        // remove button is placed whether it is shown or not.
        if (FrameIsShown(Child(BOOK_LEFT_CHILD_ACTION)))
            BookPlace(Child(BOOK_LEFT_CHILD_ACTION), BOOK_PLACE_BOTTOM_CENTRE, &margins, 4,
                          BOOK_PAGE_BUTTON_WIDTH);
        BookPlace(Child(BOOK_LEFT_CHILD_REMOVE), BOOK_PLACE_BOTTOM_CENTRE, &margins, 4, BOOK_PAGE_BUTTON_WIDTH);
        BookPlace(Child(BOOK_LEFT_CHILD_PICTURE), BOOK_PLACE_CENTRE, &margins);
    }
    void SetPage(int32_t newPage);
};

// Fills the half for a page: the book's title, the picture, the matching paper and the two
// buttons. Calling it again with the same number is useful, since presence and flags are read
// anew.
void BookLeftPage::SetPage(int32_t newPage) {
    page = newPage;
    BookPageInfo info;
    BookGetPageInfo((uint32_t)newPage, &info);
    BookPageSetText(Child(BOOK_LEFT_CHILD_NAME), BookGetTitle());
    const uint32_t picture = Child(BOOK_LEFT_CHILD_PICTURE);
    bool changed = false;
    // A picture needs a page that is present, has a definition and names a file; failing one of
    // these, the picture is hidden and the plain paper used.
    if (info.present && info.pageDef && info.pageDef->fileId) {
        // The page's flags become the image record: the composite flag turns off loading from a
        // file, and the icon flag picks size 0 over 1. A page with neither flag gives a large
        // picture from a file, not greyed.
        BookItemImage image = {!(info.pageDef->value & BOOK_PAGE_FLAG_COMPOSITE), info.pageDef->fileId,
                               (info.pageDef->value & BOOK_PAGE_FLAG_ICON) ? 0u : 1u, 0};
        FrameSendMessage(picture, BOOK_ITEM_IMAGE_MSG_SET, &image, nullptr);
        changed |= BookPageShow(picture, true);
        // A null parameter is the value 0, which selects the paper made for a picture.
        FrameSendMessage(frameId, BOOK_PAPER_MSG_PLAIN, nullptr, nullptr);
    } else {
        changed |= BookPageShow(picture, false);
        FrameSendMessage(frameId, BOOK_PAPER_MSG_PLAIN, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    }
    // The presence test comes first, so a page already taken out offers no remove button even
    // though its definition allows removal.
    const bool removable = info.present && info.pageDef && (info.pageDef->value & BOOK_PAGE_FLAG_REMOVABLE);
    changed |= BookPageShow(Child(BOOK_LEFT_CHILD_REMOVE), removable);
    const uint32_t action = Child(BOOK_LEFT_CHILD_ACTION);
    // This button depends on the book, not on the page. It stays visible on other maps but is
    // disabled there.
    changed |= BookPageShow(action, (BookContextGet()->bookDef.flags & BOOK_FLAG_ACTION) != 0);
    FrameEnable(action, MissionCliGetMap() == BOOK_PAGE_MAP_OUTPOST);
    if (changed)
        FrameInvalidateLayout(frameId);
}

// The right half, with two faces: title, box and body for a page that is present, or placeholder,
// notice and perhaps an insert button for a missing one. SetMissing switches between them and
// OnLayout arranges the one in force.
class BookRightPage : public UiCtlInstance {
public:
    // The value -1 means no page yet; painting then draws no corner and SetMissing offers no
    // insertion.
    int32_t page = -1;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t insert = FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_RIGHT_CHILD_INSERT,
                                            BookStateBtnProc, nullptr, nullptr);
        // The parameter is the row number itself, not a pointer.
        FrameSendMessage(insert, BOOK_STATE_MSG_SET_ROW, reinterpret_cast<void*>(uintptr_t{BOOK_STATE_ROW_INSERT}),
                         nullptr);
        FrameCreate(frameId, BOOK_PAGE_BOX_STYLES, BOOK_RIGHT_CHILD_BOX, UiCtlBoxProc, nullptr, nullptr);
        const uint32_t missing =
            FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_RIGHT_CHILD_MISSING, CtlImgProc, nullptr, nullptr);
        // The placeholder is set here once and not tried again, so its art must be loaded before
        // this half is created; otherwise the control stays without a picture.
        if (BookArtHas(BOOK_ART_MISSING_PAGE)) {
            const FrameDims dims = BookArtGetDims(BOOK_ART_MISSING_PAGE);
            // The first pair is the part of the art to show, as a fraction: with art of 128 x 128
            // it is 101 / 128 = 0.7890625 by 103 / 128 = 0.8046875. The last pair is the size on
            // screen, so texels are not stretched.
            const CtlImageRecord image = {BookArtGetMaterial(BOOK_ART_MISSING_PAGE),
                                          {BOOK_PAGE_MISSING_W / (float)dims.width,
                                           BOOK_PAGE_MISSING_H / (float)dims.height},
                                          {0, 0},
                                          {BOOK_PAGE_MISSING_W, BOOK_PAGE_MISSING_H}};
            FrameSendMessage(missing, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&image), nullptr);
            // The material handle got from the art is released here, after the control has
            // received it.
            HandleClose(image.material);
        }
        const uint32_t view =
            FrameCreate(frameId, BOOK_PAGE_VIEW_STYLES, BOOK_RIGHT_CHILD_BODY, BookViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0, BookBodyMlProc, nullptr);
        FrameSetMouseFlags(view, 0, 0xFFFFFFFFu);
        const uint32_t insertText =
            FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_RIGHT_CHILD_INSERT_TEXT, BookCaptionProc, nullptr, nullptr);
        BookPageSetText(insertText, TextEncodeId(BOOK_PAGE_TEXT_INSERT));
        FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_RIGHT_CHILD_TITLE, BookCaptionProc, nullptr, nullptr);
        const uint32_t missingText = FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_RIGHT_CHILD_MISSING_TEXT,
                                                 BookCaptionProc, nullptr, nullptr);
        BookPageSetText(missingText, TextEncodeId(BOOK_PAGE_TEXT_MISSING));
        FrameCreate(frameId, BOOK_PAGE_CHILD_STYLES, BOOK_RIGHT_CHILD_NUMBER, BookHeadingProc, nullptr, nullptr);
        FrameSendMessage(frameId, BOOK_PAPER_MSG_MODE, reinterpret_cast<void*>(uintptr_t{BOOK_PAPER_RIGHT}), nullptr);
    }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        // No corner on the last page, as there is nothing further to turn to: with 5 pages, 0 to 3
        // have one and 4 has none. The test for -1 must come first, because -1 cast to unsigned
        // and increased by 1 wraps to 0.
        if ((paint->layers & 2) && page >= 0 && (uint32_t)page + 1 != BookContextGet()->bookDef.pageCount)
            BookArtAddCorner(frameId, false, paint->frameRect);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // The parent gets the page number packed into the pointer parameter, so it knows which
        // page to insert.
        if (notify.childCode == BOOK_RIGHT_CHILD_INSERT && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, BOOK_PAGE_NOTIFY_INSERT, reinterpret_cast<void*>((intptr_t)page), nullptr);
    }
    void OnLayout(void* data) override;
    // Called by Update, and also by its own message, so that the parent can switch the look
    // without setting the page again.
    void SetMissing(bool missing) {
        // Insertion is offered only for a missing page above 0 whose item is found. The tests run
        // in this order, so no item is searched for while the page is present.
        const bool held = missing && page > 0 && BookFindPageItem((uint32_t)page) != 0;
        for (uint32_t code : {BOOK_RIGHT_CHILD_MISSING_TEXT, BOOK_RIGHT_CHILD_MISSING})
            FrameShow(Child(code), missing);
        for (uint32_t code : {BOOK_RIGHT_CHILD_INSERT, BOOK_RIGHT_CHILD_INSERT_TEXT})
            FrameShow(Child(code), held);
        for (uint32_t code : {BOOK_RIGHT_CHILD_BOX, BOOK_RIGHT_CHILD_BODY, BOOK_RIGHT_CHILD_TITLE})
            FrameShow(Child(code), !missing);
        // The two faces have different layouts, and OnLayout chooses by visibility, so the layout
        // is asked for after the children have been switched.
        FrameInvalidateLayout(frameId);
    }
    void Update(int32_t newPage);
};

void BookRightPage::OnLayout(void* data) {
    const auto& layout = *static_cast<const FrameMsgLayout*>(data);
    FrameRect margins = BookPageMargins(layout);
    const float half = FrameGetTextHeight(frameId) / 2;
    // The placeholder's visibility stands for the missing state; no separate flag is kept. Both
    // branches work down from the top after setting the number at the bottom.
    if (FrameIsShown(Child(BOOK_RIGHT_CHILD_MISSING))) {
        BookPlace(Child(BOOK_RIGHT_CHILD_NUMBER), BOOK_PLACE_BOTTOM_MIDDLE, &margins);
        FrameMarginsAdvance(BOOK_PAGE_MISSING_TOP, FRAME_MARGINS_TOP, &margins);
        BookPlace(Child(BOOK_RIGHT_CHILD_MISSING), BOOK_PLACE_CENTRE_ROW, &margins);
        FrameMarginsAdvance(BOOK_PAGE_MISSING_GAP, FRAME_MARGINS_TOP, &margins);
        BookPlace(Child(BOOK_RIGHT_CHILD_MISSING_TEXT), BOOK_PLACE_CENTRE_ROW, &margins);
        FrameMarginsAdvance(BOOK_PAGE_MISSING_GAP, FRAME_MARGINS_TOP, &margins);
        // The insert button and its text: one centred row.
        const float rowWidth = margins.x1 - margins.x0;
        const float rowHeight = margins.y1 - margins.y0;
        // The button is measured first, because the text may only use the width left beside it and
        // the gap.
        const FrameSize button = FrameMeasure(Child(BOOK_RIGHT_CHILD_INSERT), {rowWidth, rowHeight});
        const FrameSize text = FrameMeasure(Child(BOOK_RIGHT_CHILD_INSERT_TEXT),
                                            {rowWidth - button.width - BOOK_PAGE_ROW_GAP,
                                             rowHeight - button.height - BOOK_PAGE_ROW_GAP});
        // Half of the spare width goes to the left: in a row of 300 with a button of 40, a gap of
        // 10 and text of 160, the spare 90 gives a start of 45.
        FrameMarginsAdvance((rowWidth - (text.width + button.width + BOOK_PAGE_ROW_GAP)) / 2, FRAME_MARGINS_LEFT,
                            &margins);
        BookPlace(Child(BOOK_RIGHT_CHILD_INSERT), BOOK_PLACE_ROW_START, &margins);
        FrameMarginsAdvance(BOOK_PAGE_ROW_GAP, FRAME_MARGINS_LEFT, &margins);
        // Centres the text on the button's height: 32 against 16 moves it down by 8. Text taller
        // than the button gives a negative step.
        FrameMarginsAdvance((button.height - text.height) / 2, FRAME_MARGINS_TOP, &margins);
        BookPlace(Child(BOOK_RIGHT_CHILD_INSERT_TEXT), BOOK_PLACE_ROW_NEXT, &margins);
        return;
    }
    BookPlace(Child(BOOK_RIGHT_CHILD_TITLE), BOOK_PLACE_TOP_ROW, &margins);
    BookPlace(Child(BOOK_RIGHT_CHILD_BOX), BOOK_PLACE_TOP_ROW, &margins);
    // Leaves half a line of text between the box and the body.
    FrameMarginsAdvance(half, FRAME_MARGINS_TOP, &margins);
    BookPlace(Child(BOOK_RIGHT_CHILD_NUMBER), BOOK_PLACE_BOTTOM_MIDDLE, &margins);
    // Placing the number takes no room from the margins, so 32 units are taken off the bottom by
    // hand; without this the body would run over the number.
    FrameMarginsAdvance(BOOK_PAGE_NUMBER_ROOM, FRAME_MARGINS_BOTTOM, &margins);
    BookPlace(Child(BOOK_RIGHT_CHILD_BODY), BOOK_PLACE_REST, &margins);
}

// Takes a new page, or reads the same one again after its state has changed. The old number is
// kept for comparison, since repainting and scrolling to the top are meant for a real change of
// page.
void BookRightPage::Update(int32_t newPage) {
    const int32_t previous = page;
    page = newPage;
    // The corner depends on the page.
    if (newPage != previous)
        FrameInvalidate(frameId);
    BookPageInfo info;
    BookGetPageInfo((uint32_t)newPage, &info);
    const uint32_t view = Child(BOOK_RIGHT_CHILD_BODY);
    if (info.body) {
        FrameShow(view, 1);
        // The scroll position goes back to the top for a different page only, so a refresh of the
        // same page leaves the reader where they were.
        CtlTextMlSetCodedText(CtlViewGetPage(view), info.body);
        if (newPage != previous)
            CtlViewSetScrollPosV(view, 0);
    } else {
        FrameShow(view, 0);
    }
    // The index goes into the text as it is, with no 1 added.
    BookPageSetText(Child(BOOK_RIGHT_CHILD_NUMBER),
                    TextEncode(BOOK_PAGE_TEXT_NUMBER, {{TEXT_PARAM_NUM1, (uint32_t)newPage}}));
    const wchar_t* title = BookGetPageTitle(info);
    BookPageSetText(Child(BOOK_RIGHT_CHILD_TITLE), title);
    FrameShow(Child(BOOK_RIGHT_CHILD_TITLE), title != nullptr);
    // This must follow the assignment of page above, because the insert button is decided from the
    // new number.
    SetMissing(!info.present);
}

}  // namespace

// Picks the art for a book kind and side, or -1 when there is none. A scroll is settled first and
// ignores the other two arguments; plain matters for the left side alone.
int32_t BookPagePaperArt(uint32_t kind, uint32_t mode, uint32_t plain) {
    if (kind == BOOK_KIND_SCROLL)
        return BOOK_ART_SCROLL_PAPER;
    if (mode == BOOK_PAPER_RIGHT)
        return BOOK_ART_RIGHT;
    if (mode == BOOK_PAPER_LEFT)
        return plain ? BOOK_ART_LEFT_PLAIN : BOOK_ART_LEFT_PICTURE;
    return -1;
}

// The first and third values are mirrored between the halves, 20 and 8 on the left against 8 and
// 20 on the right. A mode that isn't left gets the right half's values, even BOOK_PAPER_NONE, for
// which no art is given.
FrameInsets BookPagePaperInsets(uint32_t kind, uint32_t mode) {
    if (kind == BOOK_KIND_SCROLL)
        return {8, 12, 16, 24};
    if (mode != BOOK_PAPER_LEFT)
        return {8, 20, 20, 24};
    return {20, 12, 8, 24};
}

// Serves as the base of both halves: it answers painting, insets, measuring and the two paper
// messages, and leaves the rest to the instance.
int BookPagePaperProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        // The instance handles the message first and its result is the one returned; whether paper
        // was drawn doesn't affect it.
        const int result = UiCtlInstanceRun<BookPagePaper>(hdr, param, out);
        BookPagePaperPaint(hdr, *static_cast<const FrameMsgPaint*>(param),
                           *static_cast<BookPagePaper*>(UiCtlInstanceFromMsg(hdr)));
        return result;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = BookPagePaperInsets(
            BookContextGet()->bookDef.bookType, static_cast<BookPagePaper*>(UiCtlInstanceFromMsg(hdr))->mode);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // The size is fixed whatever room is offered; a null size pointer is left alone and the
        // message still counts as handled.
        if (measure->size)
            *measure->size = {BOOK_HALF_WIDTH, BOOK_HEIGHT};
        return 1;
    }
    case BOOK_PAPER_MSG_PLAIN:
    case BOOK_PAPER_MSG_MODE: {
        auto* self = static_cast<BookPagePaper*>(UiCtlInstanceFromMsg(hdr));
        // One path serves both messages, with the reference picking the field. Storing only a
        // differing value avoids a repaint when the left half reports the same paper again for the
        // next page.
        uint32_t& field = hdr->msgId == BOOK_PAPER_MSG_PLAIN ? self->plain : self->mode;
        const uint32_t value = (uint32_t)(uintptr_t)param;
        if (field != value) {
            field = value;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    }
    default:
        return UiCtlInstanceRun<BookPagePaper>(hdr, param, out);
    }
}

int BookLeftPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Naming the paper as base gives this half its paper, size and insets, and lets it send itself
    // the paper messages, which it does not handle here.
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = BookPagePaperProc;
        return 0;
    case BOOK_PAGE_MSG_SET:
        static_cast<BookLeftPage*>(UiCtlInstanceFromMsg(hdr))->SetPage((int32_t)(intptr_t)param);
        return 1;
    default:
        return UiCtlInstanceRun<BookLeftPage>(hdr, param, out);
    }
}

int BookRightPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = BookPagePaperProc;
        return 0;
    // Only null or not null counts here: any non-zero parameter means missing.
    case BOOK_RIGHT_MSG_MISSING:
        static_cast<BookRightPage*>(UiCtlInstanceFromMsg(hdr))->SetMissing(param != nullptr);
        return 1;
    case BOOK_PAGE_MSG_SET:
        // The page number travels in the pointer itself; casting through intptr_t keeps a negative
        // number intact.
        static_cast<BookRightPage*>(UiCtlInstanceFromMsg(hdr))->Update((int32_t)(intptr_t)param);
        return 1;
    default:
        return UiCtlInstanceRun<BookRightPage>(hdr, param, out);
    }
}
