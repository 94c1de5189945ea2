// The letter book (kind 3): one sheet of letter paper with the text of page
// 1 and a close button.
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Shows a letter as a fixed-size frame with two children: the paper with its text, and a close
// button. Opening the book or changing its pages makes BookLetterProc send page 1 to the paper
// frame, whose SetPage fetches the text and puts it into a text control inside a view. A click on
// the button travels the other way, as a close notification to the parent.
enum : uint32_t {
    BOOK_LETTER_CHILD_CLOSE = 0,
    BOOK_LETTER_CHILD_PAGE = 1,
    BOOK_LETTER_PAGE_CHILD_BODY = 1,
};

constexpr FrameSize BOOK_LETTER_SIZE = {400, 500};
// A fixed spot, not worked out from the client size; it belongs to the 400 x 500 sheet and has to
// change with it.
constexpr FramePoint BOOK_LETTER_CLOSE_AT = {391, 450};
constexpr FrameSize BOOK_LETTER_CLOSE_SIZE = {64, 36};
constexpr uint32_t BOOK_LETTER_PAGE = 1;
constexpr float BOOK_LETTER_MARGIN_V = 80;
constexpr float BOOK_LETTER_MARGIN_H = 30;
constexpr uint32_t BOOK_LETTER_VIEW_STYLES = 0x20100;
constexpr uint32_t BOOK_LETTER_PLACE_BODY = 48;

class BookLetter : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        // The art is requested before the page frame exists, because that frame's painting depends
        // on it.
        BookArtLoad(BOOK_KIND_LETTER);
        const uint32_t close =
            FrameCreate(frameId, BOOK_BTN_STYLE_CLOSE, BOOK_LETTER_CHILD_CLOSE, BookBtnProc, nullptr, nullptr);
        FrameSetLayer(close, 0);
        const uint32_t page = FrameCreate(frameId, 0, BOOK_LETTER_CHILD_PAGE, BookLetterPageProc, nullptr, nullptr);
        FrameSetLayer(page, 1);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // Both the child and the kind of notification must match; others end here and don't reach
        // the parent.
        if (notify.childCode == BOOK_LETTER_CHILD_CLOSE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(Child(BOOK_LETTER_CHILD_PAGE), {0, 0}, {layout.clientWidth, layout.clientHeight});
        FrameSetRect(Child(BOOK_LETTER_CHILD_CLOSE), BOOK_LETTER_CLOSE_AT, BOOK_LETTER_CLOSE_SIZE);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = BOOK_LETTER_SIZE;
    }
};

// The sheet itself: it paints the paper on its own frame and holds the text in a child view, with
// margins that keep the text off the paper's edges.
class BookLetterPage : public UiCtlInstance {
public:
    // Stays -1 until the first BOOK_PAGE_MSG_SET.
    int32_t page = -1;

    uint32_t Body() const { return FrameGetChild(frameId, BOOK_LETTER_PAGE_CHILD_BODY); }
    void OnCreate(void*) override {
        const uint32_t view = FrameCreate(frameId, BOOK_LETTER_VIEW_STYLES, BOOK_LETTER_PAGE_CHILD_BODY, BookViewProc,
                                          nullptr, nullptr);
        // The view scrolls this one text control. SetPage gets it back with CtlViewGetPage, so it
        // must be made before a page is set.
        CtlViewCreatePage(view, 0, BookBodyMlProc, nullptr);
    }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        // The paper belongs to the first paint layer. If its art isn't there, nothing is drawn and
        // the text stands alone.
        if (!(paint->layers & 1) || !BookArtHas(BOOK_ART_LETTER))
            return;
        const FrameDims dims = BookArtGetDims(BOOK_ART_LETTER);
        // The scale fits the whole art to the letter's size: art of 800 x 1000 would get 0.5 in
        // both directions.
        BookArtAddMaterialScaled(frameId, paint->clientRect, BOOK_ART_LETTER,
                                 {BOOK_LETTER_SIZE.width / (float)dims.width,
                                  BOOK_LETTER_SIZE.height / (float)dims.height},
                                 0);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        // On a 400 x 500 sheet the text gets the area from (30, 80) to (370, 420), 340 units each
        // way.
        FrameRect margins = {BOOK_LETTER_MARGIN_H, BOOK_LETTER_MARGIN_V, layout.clientWidth - BOOK_LETTER_MARGIN_H,
                             layout.clientHeight - BOOK_LETTER_MARGIN_V};
        FrameMarginsParams params = {0, 0, 0, 0, 0, 0, 0};
        FrameMarginsPlace(Body(), BOOK_LETTER_PLACE_BODY, &margins, &params);
    }
    void SetPage(int32_t newPage) {
        page = newPage;
        BookPageInfo info;
        BookGetPageInfo((uint32_t)newPage, &info);
        const uint32_t view = Body();
        if (info.body) {
            CtlTextMlSetCodedText(CtlViewGetPage(view), info.body);
            FrameShow(view, 1);
        } else {
            // A page without a body hides the view; the text control keeps its old text until a
            // body is set again.
            FrameShow(view, 0);
        }
    }
};

}  // namespace

int BookLetterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case BOOK_FRAME_MSG_OPEN:
    case BOOK_FRAME_MSG_PAGES_CHANGED: {
        // The page frame is looked up by its child code, so no BookLetter instance is needed. Both
        // messages take this path, so a change of pages reads the text again.
        const uint32_t page = FrameGetChild(hdr->frameId, BOOK_LETTER_CHILD_PAGE);
        FrameSendMessage(page, BOOK_PAGE_MSG_SET, reinterpret_cast<void*>(uintptr_t{BOOK_LETTER_PAGE}), nullptr);
        return 1;
    }
    default:
        return UiCtlInstanceRun<BookLetter>(hdr, param, out);
    }
}

int BookLetterPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == BOOK_PAGE_MSG_SET) {
        // The parameter is the page number itself, packed into the pointer, and must not be
        // dereferenced.
        static_cast<BookLetterPage*>(UiCtlInstanceFromMsg(hdr))->SetPage((int32_t)(intptr_t)param);
        return 1;
    }
    return UiCtlInstanceRun<BookLetterPage>(hdr, param, out);
}
