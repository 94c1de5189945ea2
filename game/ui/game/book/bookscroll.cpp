// The scroll book (kind 1): a 3-D scroll, an unrolling paper beside it and a
// close button. With none of its pages present the paper shows the cipher
// contents page, onto which page items are dropped; once a page is present
// it shows the highest present page. Every change of content rolls the
// scroll up and unrolls it again once the book's pages agree with what is
// to be shown.
#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlmodel.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

enum : uint32_t {
    BOOK_SCROLL_CHILD_CLOSE = 0,
    BOOK_SCROLL_CHILD_MODEL = 1,
    BOOK_SCROLL_CHILD_CIPHER = 2,
    BOOK_SCROLL_CHILD_PAGE = 3,
    BOOK_SCROLL_CHILD_END = 4,
};
enum : uint32_t {
    BOOK_SCROLL_PAGE_CHILD_REMOVE = 0,
    BOOK_SCROLL_PAGE_CHILD_BOX = 1,
    BOOK_SCROLL_PAGE_CHILD_BODY = 2,
    BOOK_SCROLL_PAGE_CHILD_TITLE = 4,
};

constexpr FrameSize BOOK_SCROLL_SIZE = {512, 490};
constexpr uint32_t BOOK_SCROLL_MODEL_STYLES = 0x140;
constexpr uint32_t BOOK_SCROLL_MODEL_FILE = 329762;
constexpr uint32_t BOOK_SCROLL_ROLL_SEQUENCE = 0x30502BC2;
constexpr uint32_t BOOK_SCROLL_ROLL_FLAGS = 4;
constexpr uint32_t BOOK_SCROLL_FADE_FLAGS = FRAME_FADE_FROM_SOURCE;
constexpr float BOOK_SCROLL_FADE_SECONDS = 0.5f;
// Serves as both the threshold under which a rolled-up scroll may reopen and the value the spring
// restarts from.
constexpr float BOOK_SCROLL_REOPEN_BELOW = 0.1f;
constexpr float BOOK_SCROLL_MARGIN = 20;
constexpr float BOOK_SCROLL_CLOSE_INSET = 139;
constexpr float BOOK_SCROLL_CLOSE_Y = 400;
constexpr uint32_t BOOK_SCROLL_PLACE_MODEL = 196;
constexpr BookTocRange BOOK_SCROLL_CIPHER_RANGE = {1, 9, 1};
constexpr uint32_t BOOK_SCROLL_PAGE_BUTTON_STYLES = 0x20100;
constexpr uint32_t BOOK_SCROLL_PAGE_BOX_STYLES = 0x1100;
constexpr uint32_t BOOK_SCROLL_PAGE_TEXT_REMOVE = 69950;
constexpr uint32_t BOOK_SCROLL_PAGE_TEXT_NONE = 100298;

// The highest present page (its bit's position + 1), 0 with none.
uint32_t BookScrollHighestPage(uint32_t pageMask) {
    // Bit n stands for page n + 1, so mask 0x9 has its top bit at position 3 and gives page 4. An
    // empty mask has no top bit and is answered apart with 0, which ShowPage takes as a request
    // for the contents.
    return pageMask ? MathHighBitPos(pageMask) + 1 : 0;
}

// Content and motion are kept apart. ShowPage loads the paper and records state.page, RollUp sends
// the spring toward 0, and Tick moves the frames and decides when to unroll. While a request is
// pending, state.page and the book's page mask disagree, and that disagreement is what holds the
// scroll shut.
class BookScroll : public UiCtlInstance {
public:
    BookScrollState state;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t PageMask() const { return BookContextGet()->bookDef.pageMask; }
    void OnCreate(void*) override {
        BookArtLoad(BOOK_KIND_SCROLL);
        const uint32_t close =
            FrameCreate(frameId, BOOK_BTN_STYLE_CLOSE, BOOK_SCROLL_CHILD_CLOSE, BookBtnProc, nullptr, nullptr);
        FrameSetLayer(close, 2);
        const uint32_t model =
            FrameCreate(frameId, BOOK_SCROLL_MODEL_STYLES, BOOK_SCROLL_CHILD_MODEL, Ctl3dModelProc, nullptr, nullptr);
        FrameSetLayer(model, 3);
        Ctl3dModelSetTarget(model, {0, 39.5f, 0});
        const uint8_t white[3] = {255, 255, 255};
        Ctl3dModelSetLight(model, {1, -1, -1}, white, 0.75f, white, 0.1f);
        wchar_t path[3];
        if (FileIdToPath(BOOK_SCROLL_MODEL_FILE, path))
            Ctl3dModelSetModel(model, path);
        // Both papers sit in holders that start hidden, and Open or Tick later shows one of them.
        // Messages such as BOOK_PAGE_MSG_SET go to the holder, which passes them on to its
        // content, so the content must be set before anything is sent to it.
        for (uint32_t code : {BOOK_SCROLL_CHILD_CIPHER, BOOK_SCROLL_CHILD_PAGE}) {
            const uint32_t holder = FrameCreate(frameId, FRAME_STYLE_HIDDEN, code, BookPageHolderProc, nullptr, nullptr);
            BookHolderContent content = {0, code == BOOK_SCROLL_CHILD_CIPHER ? BookCipherPageProc : BookScrollPageProc,
                                         nullptr};
            FrameSendMessage(holder, BOOK_HOLDER_MSG_SET_CONTENT, &content, nullptr);
            FrameSetLayer(holder, 0);
        }
        const uint32_t end = FrameCreate(frameId, 0, BOOK_SCROLL_CHILD_END, CtlImgProc, nullptr, nullptr);
        FrameSetLayer(end, 1);
        if (BookArtHas(BOOK_ART_SCROLL_END)) {
            const FrameDims dims = BookArtGetDims(BOOK_ART_SCROLL_END);
            // The first pair is the share of the art that is used: art 256 wide would give 128 /
            // 256 = 0.5 across.
            const CtlImageRecord image = {BookArtGetMaterial(BOOK_ART_SCROLL_END),
                                          {128 / (float)dims.width, BOOK_HEIGHT / (float)dims.height},
                                          {0, 0},
                                          {128, BOOK_HEIGHT}};
            FrameSendMessage(end, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&image), nullptr);
            // The material handle is closed once the message has gone out, so nothing is kept open
            // here.
            HandleClose(image.material);
        }
        // Tick places the paper, the end piece and the close button, so without this registration
        // they would not move at all.
        FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
        FrameRegisterBroadcast(frameId, ITEM_UI_ITEM_REMOVED);
        FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
        FrameFadeOpacity(frameId, 0, 1, BOOK_SCROLL_FADE_SECONDS, BOOK_SCROLL_FADE_FLAGS);
    }
    // Makes the cipher page build its list again. It can ask for the dropped item through
    // BOOK_CIPHER_NOTIFY_SELECTED, so state.selected has to be up to date before this is called.
    void ShowContents() {
        // The message parameter is a non-const pointer, hence the local copy of the constant.
        BookTocRange range = BOOK_SCROLL_CIPHER_RANGE;
        FrameSendMessage(Child(BOOK_SCROLL_CHILD_CIPHER), BOOK_PAGE_MSG_SET, &range, nullptr);
    }
    // Loads content without showing or hiding a holder; that is left to Open and Tick. Page 0
    // means the contents, and state.page is recorded in both cases because Tick compares it with
    // the page mask.
    void ShowPage(uint32_t page) {
        state.page = page;
        if (page)
            FrameSendMessage(Child(BOOK_SCROLL_CHILD_PAGE), BOOK_PAGE_MSG_SET, reinterpret_cast<void*>((uintptr_t)page),
                             nullptr);
        else
            ShowContents();
    }
    // The content the book's pages ask for: the highest present page, else
    // the cipher page. (Also after a page was taken out while others stay:
    // the scroll would otherwise wait for page 0 for good.)
    void ShowStart() { ShowPage(BookScrollHighestPage(PageMask())); }
    // Starts the closing motion. state.value is left where it is, so the paper shrinks smoothly
    // from its present width as Tick runs. The remove button and the cipher page stay disabled
    // until Tick reopens the scroll, which keeps a second request from being started on the paper
    // while the first is pending.
    void RollUp() {
        Ctl3dModelPlaySequence(Child(BOOK_SCROLL_CHILD_MODEL), BOOK_SCROLL_ROLL_SEQUENCE, BOOK_SCROLL_ROLL_FLAGS);
        state.target = 0;
        state.open = 0;
        FrameSendMessage(Child(BOOK_SCROLL_CHILD_PAGE), BOOK_SCROLL_PAGE_MSG_ENABLE, nullptr, nullptr);
        FrameEnable(Child(BOOK_SCROLL_CHILD_CIPHER), 0);
    }
    void Open() {
        ShowStart();
        const bool present = PageMask() != 0;
        FrameShow(Child(BOOK_SCROLL_CHILD_PAGE), present);
        FrameShow(Child(BOOK_SCROLL_CHILD_CIPHER), !present);
    }
    // Answers whether an item could be dropped here, without changing anything. A book with a
    // present page refuses all items, since its paper then shows that page and not the cipher
    // list. The item already selected is refused too.
    uint32_t DropAnswer(const FrameMsgDrag& drag) const {
        if (drag.dragType != BOOK_DRAG_ITEM || !drag.data || PageMask())
            return 0;
        const uint32_t item = *static_cast<const uint32_t*>(drag.data);
        if ((int32_t)item == state.selected)
            return 0;
        // Page 0 is the contents and a negative result means no page of this book, so neither can
        // be filled by an item. For a page item of page 4 in a book without pages, the answer is
        // BOOK_SLOT_DROP_ACCEPTED.
        const int32_t page = BookGetItemPage(item);
        if (page <= 0 || (uint32_t)page >= BookContextGet()->bookDef.pageCount)
            return 0;
        BookPageInfo info;
        BookGetPageInfo((uint32_t)page, &info);
        return info.present ? 0u : (uint32_t)BOOK_SLOT_DROP_ACCEPTED;
    }
    void Drop(const FrameMsgDrag& drag) {
        if (drag.dragType != BOOK_DRAG_ITEM || !drag.data)
            return;
        const uint32_t item = *static_cast<const uint32_t*>(drag.data);
        // A result of -1 marks an item that carries no page of this book; it leaves the selection
        // as it was. The selection is stored before ShowContents so that the rebuilt list can pick
        // it up.
        if ((int32_t)item != state.selected && BookGetItemPage(item) != -1) {
            state.selected = (int32_t)item;
            ShowContents();
        }
    }
    // The child codes seen here are those of the holders, which resend the notifications of their
    // contents under their own code together with param and out.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        const uint32_t page = (uint32_t)(uintptr_t)notify.param;
        if (notify.childCode == BOOK_SCROLL_CHILD_CLOSE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(frameId, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
        } else if (notify.childCode == BOOK_SCROLL_CHILD_CIPHER) {
            if (notify.notifyId == BOOK_PAGE_NOTIFY_INSERT || notify.notifyId == BOOK_PAGE_NOTIFY_ACTION) {
                // The page number comes from the child, so the contents index and numbers at or
                // past pageCount are dropped before the scroll starts to move.
                if (page == PAGE_INDEX_TOC || page >= BookContextGet()->bookDef.pageCount)
                    return;
                // The new page is loaded while the scroll is closing. With page 4 asked for and
                // the mask still 0, state.page is nonzero and the mask is not, so Tick keeps the
                // scroll shut until the page turns up in the book.
                RollUp();
                FrameNotifyParent(frameId, BOOK_NOTIFY_INSERT_PAGE, notify.param, nullptr);
                ShowPage(page);
            } else if (notify.notifyId == BOOK_CIPHER_NOTIFY_SELECTED && notify.out) {
                *static_cast<int32_t*>(notify.out) = state.selected;
            } else if (notify.notifyId == BOOK_CIPHER_NOTIFY_DRAGGED_AWAY) {
                state.selected = -1;
            }
        } else if (notify.childCode == BOOK_SCROLL_CHILD_PAGE && notify.notifyId == BOOK_SCROLL_PAGE_NOTIFY_REMOVE) {
            if (state.page == PAGE_INDEX_TOC)
                return;
            RollUp();
            // state.page names the page to take out, so it must be read here before it is reset
            // below.
            FrameNotifyParent(frameId, BOOK_NOTIFY_REMOVE_PAGE, reinterpret_cast<void*>((uintptr_t)state.page),
                              nullptr);
            state.selected = -1;
            // With page 0 recorded and the mask still nonzero, Tick waits. When the mask goes from
            // 0x9 to 0x1, BOOK_FRAME_MSG_PAGES_CHANGED makes ShowStart record page 1 and the two
            // agree again; when it goes to 0, they agree on the contents.
            state.page = 0;
            ShowContents();
        }
    }
    // Places just the parts whose position does not depend on the spring. The end piece gets its
    // left edge here, at 128 for a width of 512, and its size from Tick.
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        BookPlace(Child(BOOK_SCROLL_CHILD_MODEL), BOOK_SCROLL_PLACE_MODEL, &margins, 1, layout.clientWidth / 2);
        FrameMove(Child(BOOK_SCROLL_CHILD_END), {layout.clientWidth * 0.25f, BOOK_SCROLL_MARGIN});
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = BOOK_SCROLL_SIZE;
    }
    void Tick(float dt);
};

void BookScroll::Tick(float dt) {
    if (BookContextGet()->book == ITEM_BOOKS)
        return;
    // The spring runs every tick and never snaps.
    const float omega = 2.0f / state.smoothTime;
    // This is the usual critically damped spring step, with k a cubic approximation of exp(-x).
    // From value 1 toward target 0 at rest, x = 0.5 gives k = 0.608 and a new value of 1.5 * 0.608
    // = 0.91. A dt of 0 leaves value and velocity unchanged, while smoothTime must not be 0, as
    // omega divides by it.
    const float x = omega * dt;
    const float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float change = state.value - state.target;
    const float temp = dt * (state.velocity + omega * change);
    state.value = state.target + (change + temp) * k;
    state.velocity = (state.velocity - omega * temp) * k;
    const uint32_t mask = PageMask();
    // Reopening needs the scroll to be nearly shut and its content to agree with the book. The
    // test compares only whether both are empty or both are not: page 4 with mask 0 waits, page 4
    // with mask 0x8 opens.
    if (!state.open && state.value < BOOK_SCROLL_REOPEN_BELOW && (state.page != 0) == (mask != 0)) {
        state.target = 1;
        // Lifting the value to the threshold makes the unrolling start at the same width however
        // far the spring had sunk below it.
        state.value = BOOK_SCROLL_REOPEN_BELOW;
        state.open = 1;
        // The papers are swapped at this point because the paper is then only about 51 wide, so
        // the change of content hardly shows.
        FrameShow(Child(BOOK_SCROLL_CHILD_CIPHER), mask == 0);
        FrameShow(Child(BOOK_SCROLL_CHILD_PAGE), mask != 0);
        FrameSendMessage(Child(BOOK_SCROLL_CHILD_PAGE), BOOK_SCROLL_PAGE_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t{1}),
                         nullptr);
        FrameEnable(Child(BOOK_SCROLL_CHILD_CIPHER), 1);
    }
    const float w = BOOK_SCROLL_SIZE.width, h = BOOK_SCROLL_SIZE.height;
    // The motion has two phases that meet at value 0.75. Up to there the paper widens from 0 to
    // 384; beyond it the paper keeps that width and moves right by w4, up to 128, while the end
    // piece grows in the space it leaves. At 0.9, t is 0.6 and w4 is 76.8.
    const float paper = w * 0.75f;
    const float t = std::fmax((state.value - 0.75f) * 4, 0.0f);
    const float w4 = w * 0.25f * t;
    const uint32_t end = Child(BOOK_SCROLL_CHILD_END);
    // Below t = 0.1, which is value 0.775, the end piece would be narrower than 12.8 and is hidden
    // instead.
    if (t >= 0.1f) {
        FrameSetSize(end, {w4, h - 2 * BOOK_SCROLL_MARGIN});
        FrameSetChildOffset(end, {w * -0.25f * (1 - state.value), 0});
        FrameShow(end, 1);
    } else {
        FrameShow(end, 0);
    }
    // Open and Tick show one holder and hide the other, so the visible one is the one to size.
    // With neither shown yet, the page holder is taken.
    const uint32_t content =
        FrameIsShown(Child(BOOK_SCROLL_CHILD_CIPHER)) ? Child(BOOK_SCROLL_CHILD_CIPHER) : Child(BOOK_SCROLL_CHILD_PAGE);
    const float a = state.value > 0.75f ? 1.0f : state.value * 1.3333334f;
    const FramePoint at = {w * 0.25f + w4 - 0.5f, BOOK_SCROLL_MARGIN};
    FrameSetRect(content, at, {paper * a, h - 2 * BOOK_SCROLL_MARGIN});
    // Moves the content left by the width still rolled up, so its right edge stays on the right
    // edge of the paper and the text seems to be drawn out. At value 0.375, a is 0.5: the paper is
    // 192 wide and the content is offset by -192.
    FrameSetChildOffset(content, {-(1 - a) * paper, 0});
    // The close button travels with the right edge of the paper, 139 to the left of it.
    FrameMove(Child(BOOK_SCROLL_CHILD_CLOSE), {at.x + paper * a - BOOK_SCROLL_CLOSE_INSET, BOOK_SCROLL_CLOSE_Y});
}

// The content of the page holder: one present page with its title, text and remove button. It does
// not keep the page number; a click on remove is reported bare, and BookScroll supplies the number
// from its own state.page.
class BookScrollPage : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t remove = FrameCreate(frameId, BOOK_SCROLL_PAGE_BUTTON_STYLES, BOOK_SCROLL_PAGE_CHILD_REMOVE,
                                            UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(remove, TextEncodeId(BOOK_SCROLL_PAGE_TEXT_REMOVE));
        FrameCreate(frameId, BOOK_SCROLL_PAGE_BOX_STYLES, BOOK_SCROLL_PAGE_CHILD_BOX, UiCtlBoxProc, nullptr, nullptr);
        const uint32_t view = FrameCreate(frameId, BOOK_SCROLL_PAGE_BUTTON_STYLES, BOOK_SCROLL_PAGE_CHILD_BODY,
                                          BookViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0, BookBodyMlProc, nullptr);
        FrameCreate(frameId, FRAME_STYLE_PARENT_LAYOUT, BOOK_SCROLL_PAGE_CHILD_TITLE, BookCaptionProc, nullptr, nullptr);
        FrameSendMessage(frameId, BOOK_PAPER_MSG_MODE, reinterpret_cast<void*>(uintptr_t{BOOK_PAPER_RIGHT}), nullptr);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == BOOK_SCROLL_PAGE_CHILD_REMOVE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, BOOK_SCROLL_PAGE_NOTIFY_REMOVE, nullptr, nullptr);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        BookPlace(Child(BOOK_SCROLL_PAGE_CHILD_TITLE), 304, &margins);
        BookPlace(Child(BOOK_SCROLL_PAGE_CHILD_BOX), 304, &margins);
        // The title and the box are placed against the full client area first. Taking one text
        // height off the top afterwards puts the remove button and the body below the title, so
        // this order must stay.
        FrameMarginsAdvance(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        BookPlace(Child(BOOK_SCROLL_PAGE_CHILD_REMOVE), 259, &margins);
        BookPlace(Child(BOOK_SCROLL_PAGE_CHILD_BODY), 48, &margins);
    }
    void SetPage(uint32_t page) {
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        const uint32_t view = Child(BOOK_SCROLL_PAGE_CHILD_BODY);
        // A page without a body leaves the old text in the view, which is harmless to the display
        // because the view is hidden right after.
        if (info.body)
            CtlTextMlSetCodedText(CtlViewGetPage(view), info.body);
        FrameShow(view, info.body != nullptr);
        const wchar_t* title = BookGetPageTitle(info);
        const uint32_t caption = Child(BOOK_SCROLL_PAGE_CHILD_TITLE);
        // The caption is given a fallback text rather than a null pointer when the page has no
        // title, and is then hidden.
        CtlTextSetCodedText(caption, title ? title : TextEncodeId(BOOK_SCROLL_PAGE_TEXT_NONE));
        FrameShow(caption, title != nullptr);
    }
};

}  // namespace

// Handles the book's own messages and the two registered broadcasts; the remaining ones go to
// UiCtlInstanceRun, which serves the overridden handlers of BookScroll.
int BookScrollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_TICK: {
        const auto* tick = static_cast<const FrameMsgTick*>(param);
        // A tick without data counts as a step of 0: the spring stands still, but the frames are
        // still placed and a due reopening still happens.
        static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr))->Tick(tick ? tick->step : 0);
        return 1;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto& drag = *static_cast<const FrameMsgDrag*>(param);
        if (drag.result)
            *drag.result = static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr))->DropAnswer(drag);
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto& drag = *static_cast<const FrameMsgDrag*>(param);
        auto* self = static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr));
        // The answer has to be taken before Drop. Drop makes the item the selected one, and
        // DropAnswer refuses the selected item, so asking afterwards would report 0 for a drop
        // that was taken.
        if (drag.result)
            *drag.result = self->DropAnswer(drag);
        self->Drop(drag);
        return 1;
    }
    case BOOK_FRAME_MSG_OPEN:
        static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr))->Open();
        return 1;
    case BOOK_FRAME_MSG_PAGES_CHANGED:
        // Brings state.page in line with the new mask, which is what releases a scroll that Tick
        // is holding shut.
        static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr))->ShowStart();
        return 1;
    case ITEM_UI_ITEM_REMOVED: {
        auto* self = static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t* words = static_cast<const uint32_t*>(param);
        // Word 0 of the broadcast is the inventory and word 1 the item that left it. Other items
        // leave the selection and the list alone.
        if (words && (int32_t)words[1] == self->state.selected) {
            self->state.selected = -1;
            self->ShowContents();
        }
        return 1;
    }
    case BOOK_FRAME_MSG_REFRESH:
        // Rebuilds the cipher list alone; state.page and the motion are not touched.
        static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr))->ShowContents();
        return 1;
    case BOOK_SCROLL_MSG_GET_STATE:
        // Hands out a pointer into the instance, not a copy, so it is valid only while this
        // frame's instance lives.
        if (out)
            *static_cast<BookScrollState**>(out) = &static_cast<BookScroll*>(UiCtlInstanceFromMsg(hdr))->state;
        return 1;
    default:
        return UiCtlInstanceRun<BookScroll>(hdr, param, out);
    }
}

int BookScrollPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Names the paper procedure as the base of this class, so BookScrollPageProc builds on its
    // behaviour.
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = BookPagePaperProc;
        return 0;
    case BOOK_PAGE_MSG_SET:
        static_cast<BookScrollPage*>(UiCtlInstanceFromMsg(hdr))->SetPage((uint32_t)(uintptr_t)param);
        return 1;
    case BOOK_SCROLL_PAGE_MSG_ENABLE:
        // A null param disables and a nonnull one enables. Just the remove button is switched, and
        // the body text is left as it is.
        FrameEnable(FrameGetChild(hdr->frameId, BOOK_SCROLL_PAGE_CHILD_REMOVE), param != nullptr);
        return 1;
    default:
        return UiCtlInstanceRun<BookScrollPage>(hdr, param, out);
    }
}
