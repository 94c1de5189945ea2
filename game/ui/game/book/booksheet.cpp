// The flipping book's sheets: one two-page spread each (the contents page as
// two contents halves, or a page as a left and a right half), squeezed into
// the area the turning leaf covers with fold art on both sides of the fold;
// the page holders that carry a replaceable half; the fold art frames.
#include "base/rtl/math.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Halves this narrow or narrower are hidden along with the fold art, as happens when the leaf is
// almost flat against an edge.
constexpr float BOOK_SHEET_MIN_HALF = 8;
constexpr float BOOK_SHEET_FOLD_MAX = 128;
constexpr float BOOK_SHEET_FADE_REACH = 20;
constexpr float BOOK_SHEET_FADE_WIDTH = 64;
constexpr uint32_t BOOK_SHEET_TOC_LEFT_TERM = 10;
constexpr uint32_t BOOK_SHEET_TOC_RIGHT_TERM = 19;

// The mirror flag of each fold art procedure, shared by its frames.
uint32_t s_bookFoldMirrorA;
uint32_t s_bookFoldMirrorB;

uint32_t BookSheetMin(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// A sheet holds either the two page halves or the two contents halves, never both pairs, since
// SetPage destroys one before filling the other. SetPage decides what the sheet carries and
// SetTurn where it lies; SetTurn does nothing until SetPage has made a pair.
class BookSheet : public UiCtlInstance {
public:
    // Negative means the sheet carries nothing. The value is also sent along when a page half
    // reports an insertion or a removal.
    int32_t page = -1;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void DestroyChild(uint32_t code) const {
        if (const uint32_t child = Child(code))
            FrameDestroy(child);
    }
    // Returns the existing holder with its content untouched, so content matters only on the first
    // call for a code. This holds together because SetPage pairs a given code with the same
    // procedure at all times.
    uint32_t Holder(uint32_t code, FrameProc content) const {
        if (const uint32_t holder = Child(code))
            return holder;
        const uint32_t holder = FrameCreate(frameId, 0, code, BookPageHolderProc, nullptr, nullptr);
        BookHolderContent set = {0, content, nullptr};
        FrameSendMessage(holder, BOOK_HOLDER_MSG_SET_CONTENT, &set, nullptr);
        return holder;
    }
    void SetPage(int32_t newPage);
    void SetTurn(const BookSheetTurn& turn);
    void OnCreate(void*) override {
        // The fold frames are made once and stay hidden until SetTurn has a leaf in motion to draw
        // them on.
        for (uint32_t code : {BOOK_SHEET_CHILD_FOLD_A, BOOK_SHEET_CHILD_FOLD_B}) {
            uint32_t fold = Child(code);
            if (!fold)
                fold = FrameCreate(frameId, FRAME_STYLE_HIDDEN, code,
                                   code == BOOK_SHEET_CHILD_FOLD_A ? BookFoldArtAProc : BookFoldArtBProc, nullptr,
                                   nullptr);
            FrameShow(fold, 0);
            FrameSetLayer(fold, 1);
        }
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {BOOK_WIDTH, BOOK_HEIGHT};
    }
    // Page halves speak for the sheet's own page, so that number is sent up. Contents halves speak
    // for the entry that was clicked, so their param is passed on unchanged, and their action
    // becomes a request to go to that page.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        const uint32_t parent = frameId;
        switch (notify.childCode) {
        case BOOK_SHEET_CHILD_LEFT:
        case BOOK_SHEET_CHILD_RIGHT:
            if (notify.notifyId == BOOK_PAGE_NOTIFY_INSERT)
                FrameNotifyParent(parent, BOOK_SHEET_NOTIFY_INSERT, reinterpret_cast<void*>((intptr_t)page), nullptr);
            else if (notify.notifyId == BOOK_PAGE_NOTIFY_ACTION)
                FrameNotifyParent(parent, BOOK_SHEET_NOTIFY_ACTION, nullptr, nullptr);
            else if (notify.notifyId == BOOK_PAGE_NOTIFY_REMOVE)
                FrameNotifyParent(parent, BOOK_SHEET_NOTIFY_REMOVE, reinterpret_cast<void*>((intptr_t)page), nullptr);
            break;
        case BOOK_SHEET_CHILD_TOC_LEFT:
        case BOOK_SHEET_CHILD_TOC_RIGHT:
            if (notify.notifyId == BOOK_PAGE_NOTIFY_INSERT)
                FrameNotifyParent(parent, BOOK_SHEET_NOTIFY_TOC_INSERT, notify.param, nullptr);
            else if (notify.notifyId == BOOK_PAGE_NOTIFY_ACTION)
                FrameNotifyParent(parent, BOOK_SHEET_NOTIFY_GOTO, notify.param, nullptr);
            break;
        default:
            break;
        }
    }
};

void BookSheet::SetPage(int32_t newPage) {
    page = newPage;
    // Without halves, a later SetTurn finds no children and returns at once.
    if (newPage < 0) {
        for (uint32_t code : {BOOK_SHEET_CHILD_LEFT, BOOK_SHEET_CHILD_RIGHT, BOOK_SHEET_CHILD_TOC_LEFT,
                              BOOK_SHEET_CHILD_TOC_RIGHT})
            DestroyChild(code);
        return;
    }
    if (newPage == (int32_t)PAGE_INDEX_TOC) {
        DestroyChild(BOOK_SHEET_CHILD_LEFT);
        DestroyChild(BOOK_SHEET_CHILD_RIGHT);
        const uint32_t left = Holder(BOOK_SHEET_CHILD_TOC_LEFT, BookTocPageProc);
        const uint32_t right = Holder(BOOK_SHEET_CHILD_TOC_RIGHT, BookTocPageProc);
        FrameInvalidateLayout(frameId);
        const uint32_t pageCount = BookContextGet()->bookDef.pageCount;
        // Both bounds are cut to pageCount, so a short book gives an empty range and not one past
        // the end. With a pageCount of 6 the left half gets 1 to 6 and the right half 6 to 6; with
        // 19 or more they get 1 to 10 and 10 to 19.
        BookTocRange leftRange = {BookSheetMin(1, pageCount), BookSheetMin(BOOK_SHEET_TOC_LEFT_TERM, pageCount), 0};
        BookTocRange rightRange = {BookSheetMin(BOOK_SHEET_TOC_LEFT_TERM, pageCount),
                                   BookSheetMin(BOOK_SHEET_TOC_RIGHT_TERM, pageCount), 1};
        FrameSendMessage(left, BOOK_PAGE_MSG_SET, &leftRange, nullptr);
        FrameSendMessage(right, BOOK_PAGE_MSG_SET, &rightRange, nullptr);
        return;
    }
    // The contents pair goes first, because SetTurn looks for page halves and contents halves
    // under separate codes and expects one pair.
    DestroyChild(BOOK_SHEET_CHILD_TOC_LEFT);
    DestroyChild(BOOK_SHEET_CHILD_TOC_RIGHT);
    const uint32_t left = Holder(BOOK_SHEET_CHILD_LEFT, BookLeftPageProc);
    const uint32_t right = Holder(BOOK_SHEET_CHILD_RIGHT, BookRightPageProc);
    FrameInvalidateLayout(frameId);
    for (uint32_t half : {left, right})
        FrameSendMessage(half, BOOK_PAGE_MSG_SET, reinterpret_cast<void*>((intptr_t)newPage), nullptr);
}

// Squeezes both halves into the strip covered by the leaf, with the fold in the middle of it. A
// resting sheet keeps the starting values, which are two full halves side by side.
void BookSheet::SetTurn(const BookSheetTurn& turn) {
    uint32_t left = Child(BOOK_SHEET_CHILD_LEFT);
    if (!left)
        left = Child(BOOK_SHEET_CHILD_TOC_LEFT);
    uint32_t right = Child(BOOK_SHEET_CHILD_RIGHT);
    if (!right)
        right = Child(BOOK_SHEET_CHILD_TOC_RIGHT);
    if (!left || !right)
        return;
    const uint32_t foldA = Child(BOOK_SHEET_CHILD_FOLD_A);
    const uint32_t foldB = Child(BOOK_SHEET_CHILD_FOLD_B);
    float w = BOOK_HALF_WIDTH;
    float leftX = 0, rightX = BOOK_HALF_WIDTH, shift = 0, fold = 0;
    uint32_t mirror = 0;
    if (!turn.resting) {
        if (turn.side == BOOK_SIDE_FORWARD) {
            // Going forward, the strip runs from the position to the right edge of the book. At a
            // position of BOOK_WIDTH / 2 it is half the book wide, w is a quarter of it and the
            // fold lies at three quarters.
            w = (BOOK_WIDTH - turn.position) / 2;
            leftX = turn.position;
            rightX = turn.position + w;
            shift = BOOK_HALF_WIDTH - w;
            fold = turn.position + w;
            mirror = 1;
        } else if (turn.side == BOOK_SIDE_BACKWARD) {
            // Going backward, the strip runs from the left edge to the position, with the fold at
            // half the position.
            w = turn.position / 2;
            leftX = 0;
            rightX = w;
            shift = BOOK_HALF_WIDTH - w;
            fold = w;
        } else {
            for (uint32_t child : {left, right, foldA, foldB})
                FrameShow(child, 0);
            return;
        }
    }
    const bool shown = w > BOOK_SHEET_MIN_HALF;
    FrameShow(left, shown);
    FrameShow(right, shown);
    const float halfWidth = MathRound(w);
    if (shown) {
        FrameSetRect(left, {MathRound(leftX) + 0.5f, 0}, {halfWidth, BOOK_HEIGHT});
        FrameSetChildOffset(left, {0, 0});
        FrameSetRect(right, {MathRound(rightX), 0}, {halfWidth, BOOK_HEIGHT});
        // The right half's content is moved left by the width it has lost, which keeps its outer
        // edge in view. The left half needs no offset, so both halves lose the part next to the
        // fold.
        FrameSetChildOffset(right, {-MathRound(shift), 0});
    }
    // The fold art shows on the leaf only, while its halves show.
    if (turn.resting || !shown) {
        FrameShow(foldA, 0);
        FrameShow(foldB, 0);
        return;
    }
    // The two arts trade places with the direction of the turn, and the mirror flag set above for
    // a forward turn flips them to match.
    const uint32_t leftOfFold = turn.side == BOOK_SIDE_FORWARD ? foldA : foldB;
    const uint32_t rightOfFold = turn.side == BOOK_SIDE_FORWARD ? foldB : foldA;
    float alpha = 1;
    const float o = turn.position - BOOK_SHEET_FADE_REACH;
    const float m = turn.position + BOOK_SHEET_FADE_REACH;
    // The fold art fades out as the leaf nears either edge of the book. On the left, position 84
    // gives (84 - 20) / 64 = 1, position 52 gives 0.5 and position 20 gives 0. The right side does
    // the same counted from BOOK_WIDTH, and positions closer still are clamped to 0.
    if (m > BOOK_WIDTH - BOOK_SHEET_FADE_WIDTH)
        alpha = (BOOK_WIDTH - m) / BOOK_SHEET_FADE_WIDTH;
    else if (o < BOOK_SHEET_FADE_WIDTH)
        alpha = o / BOOK_SHEET_FADE_WIDTH;
    alpha = BookClamp(alpha, 0.0f, 1.0f);
    // The art is never wider than the half it lies on, so it stays inside the strip when the leaf
    // gets narrow.
    const float f = w < BOOK_SHEET_FOLD_MAX ? w : BOOK_SHEET_FOLD_MAX;
    for (uint32_t foldFrame : {leftOfFold, rightOfFold}) {
        FrameSendMessage(foldFrame, BOOK_FOLD_MSG_MIRROR, reinterpret_cast<void*>((uintptr_t)mirror), nullptr);
        FrameShow(foldFrame, 1);
        // The left piece ends half a unit past the fold and the right one starts half a unit
        // before it. With the fold at 300 and f = 128 they cover 172.5 to 300.5 and 299.5 to
        // 427.5, so no gap opens between them.
        FrameSetRect(foldFrame, {foldFrame == leftOfFold ? fold - f + 0.5f : fold - 0.5f, 0}, {f, BOOK_HEIGHT});
        // The mirror flag is shared by all frames of one art, so the message above repaints
        // nothing if another sheet has already set the same flag. This call makes sure that this
        // frame is redrawn.
        FrameInvalidate(foldFrame);
        FrameSetOpacity(foldFrame, alpha);
    }
}

class BookPageHolder : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetChildOffset(frameId, {0, 0});
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    // The content keeps the full half-page size however narrow the holder becomes, so a turning
    // sheet or an unrolling scroll uncovers the page without laying out its text again.
    void OnLayout(void*) override {
        if (const uint32_t child = FrameGetChild(frameId, 0))
            FrameSetRect(child, {0, 0}, {BOOK_HALF_WIDTH, BOOK_HEIGHT});
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {BOOK_HALF_WIDTH, BOOK_HEIGHT};
    }
};

int BookFoldArtPaint(const FrameMsgHdr* hdr, void* param, uint32_t art, uint32_t mirror) {
    const auto* paint = static_cast<const FrameMsgPaint*>(param);
    // Draws only when bit 0 of the layers is asked for; other paint passes add nothing.
    if (paint && (paint->layers & 1))
        BookArtAddMaterial(hdr->frameId, paint->clientRect, art, mirror != 0, 0);
    return 1;
}

// The common body of both fold procedures. These frames have no instance, so the flag lives behind
// the mirror pointer and is read again at each paint.
int BookFoldArtProcOf(const FrameMsgHdr* hdr, void* param, void* out, uint32_t art, uint32_t* mirror) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        return BookFoldArtPaint(hdr, param, art, *mirror);
    case BOOK_FOLD_MSG_MIRROR: {
        const uint32_t flag = (uint32_t)(uintptr_t)param;
        if (flag != *mirror) {
            *mirror = flag;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}

}  // namespace

int BookSheetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case BOOK_SHEET_MSG_TURN:
        // A turn message without data is accepted and ignored.
        if (param)
            static_cast<BookSheet*>(UiCtlInstanceFromMsg(hdr))->SetTurn(*static_cast<const BookSheetTurn*>(param));
        return 1;
    case BOOK_SHEET_MSG_PAGE:
        // The number travels in the pointer itself. The signed casts keep -1 negative, which
        // SetPage needs to empty the sheet.
        static_cast<BookSheet*>(UiCtlInstanceFromMsg(hdr))->SetPage((int32_t)(intptr_t)param);
        return 1;
    default:
        return UiCtlInstanceRun<BookSheet>(hdr, param, out);
    }
}

int BookPageHolderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == BOOK_HOLDER_MSG_SET_CONTENT) {
        const auto* content = static_cast<const BookHolderContent*>(param);
        // The old content is destroyed first because the new one takes the same child code 0. Null
        // content just leaves the holder empty.
        if (const uint32_t child = FrameGetChild(hdr->frameId, 0))
            FrameDestroy(child);
        if (content)
            FrameCreate(hdr->frameId, content->styles, 0, content->proc, const_cast<void*>(content->createParam),
                        nullptr);
        return 1;
    }
    // Messages of this range are meant for the content, so owners can address the holder as if it
    // were the page. An empty holder answers 0.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000) {
        const uint32_t child = FrameGetChild(hdr->frameId, 0);
        return child ? FrameSendMessage(child, hdr->msgId, param, out) : 0;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Resending from the holder's frame lets the owner see the holder's child code in place of
        // the content's. The out pointer goes along, so an answer written by the owner reaches the
        // content. Notifications up to FRAME_NOTIFY_MOUSE_DOWN are not resent here.
        if (notify && notify->notifyId > FRAME_NOTIFY_MOUSE_DOWN) {
            FrameNotifyParent(hdr->frameId, notify->notifyId, notify->param, notify->out);
            return 1;
        }
    }
    return UiCtlInstanceRun<BookPageHolder>(hdr, param, out);
}

// The separate flag keeps this art's mirroring independent of the other one's.
int BookFoldArtAProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookFoldArtProcOf(hdr, param, out, BOOK_ART_FOLD_A, &s_bookFoldMirrorA);
}

int BookFoldArtBProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookFoldArtProcOf(hdr, param, out, BOOK_ART_FOLD_B, &s_bookFoldMirrorB);
}
