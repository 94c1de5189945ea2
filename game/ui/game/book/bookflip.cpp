// The flipping book (kind 0): an open book of 512 x 450 whose leaves the
// player turns with the mouse. The page turner holds the turning leaf's
// edge (512: on the right, 0: on the left); the mouse drives it while a
// corner or half is held, a damped spring otherwise, and a turn to a far
// page runs as a chain of one-leaf turns. Each tick the book decides which
// of its two sheets shows the turning leaf and which the page at rest.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Bounds of one hit region in the book's own coordinates, where y grows upwards from the lower
// edge at 0. x0 and y0 belong to the region, x1 and y1 do not, so neighbouring regions never share
// a point.
struct BookPageElementRect {
    float x0, y0, x1, y1;
};
// The row number is what BookFlipHitTest returns, so the rows must keep the order of the
// PAGE_ELEMENT values. The corners must also stand before the halves that cover them: (10, 10)
// lies in rows 0 and 4, and the first match wins.
const BookPageElementRect s_bookPageElements[PAGE_ELEMENTS] = {
    {0, 0, 64, 64},       // lower left corner
    {448, 0, 512, 64},    // lower right corner
    {0, 386, 64, 450},    // upper left corner
    {448, 386, 512, 450}, // upper right corner
    {0, 0, 256, 450},     // left half
    {256, 0, 512, 450},   // right half
};

// Smoothing times in seconds. The spring's rate is 2 / time, about 13.3 per second for a dragged
// leaf and 20 for a goto, so a goto moves faster.
constexpr float BOOK_FLIP_SMOOTH_DRAG = 0.15f;
constexpr float BOOK_FLIP_SMOOTH_GOTO = 0.1f;
// A released half completes the turn past 35% (backward) or before 65%
// (forward) of the width.
constexpr float BOOK_FLIP_COMPLETE_BACKWARD = 179.2f;
constexpr float BOOK_FLIP_COMPLETE_FORWARD = 332.8f;
constexpr uint32_t BOOK_FLIP_FAST_MS = 1000;
constexpr uint32_t BOOK_FLIP_FLAG_CHAIN_SOUND = 0x1;
// Used twice: as the largest number of leaves BookFlipperGotoNear lets turn, and as the distance
// from which BookFlipperGoto plays one riffle instead of a sound for each leaf.
constexpr int32_t BOOK_FLIP_NEAR_PAGES = 3;
constexpr uint32_t BOOK_FLIP_CURSOR_ART = 134684;
constexpr int32_t BOOK_FLIP_CURSOR_HOTSPOT[2] = {7, 14};
// Means that no sheet has been picked; it has to stay outside the sheet indices 0 and 1.
constexpr uint32_t BOOK_SHEET_NONE = 4;
constexpr uint32_t BOOK_FLIP_BUTTON_STYLES_CLOSE = BOOK_BTN_STYLE_CLOSE;
constexpr uint32_t BOOK_FLIP_BUTTON_STYLES_TOC = BOOK_BTN_STYLE_TOC;
// With a width of 64 both buttons stand mostly outside the book and overlap it by 6: this one
// covers 506 to 570, the contents button -58 to 6.
constexpr FramePoint BOOK_FLIP_CLOSE_AT = {506, 380};
constexpr FramePoint BOOK_FLIP_TOC_AT = {-58, 380};
constexpr FrameSize BOOK_FLIP_BUTTON_SIZE = {64, 36};
constexpr uint32_t BOOK_FLIP_PRIMARY_BUTTON = 0;

// Relies on the four corners having the lowest element values, with the upper right one last.
bool BookElementIsCorner(uint32_t element) {
    return element <= PAGE_ELEMENT_CORNER_UPPER_RIGHT;
}

// Whatever is not on the right counts as backward, even PAGE_ELEMENTS, so a caller has to rule out
// a miss first.
uint32_t BookElementSide(uint32_t element) {
    return (element == PAGE_ELEMENT_CORNER_LOWER_RIGHT || element == PAGE_ELEMENT_CORNER_UPPER_RIGHT ||
            element == PAGE_ELEMENT_HALF_RIGHT)
               ? BOOK_SIDE_FORWARD
               : BOOK_SIDE_BACKWARD;
}

// Feeds mouse, button and sheet events into the turner, whose state the BookFlipper functions
// change without touching a frame. Only Tick carries the result over to the two sheets, so a press
// or goto becomes visible with the next tick.
class BookFlip : public UiCtlInstance {
public:
    BookTurner turner;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Sends both pages even if their numbers are unchanged, because the content behind a number
    // may have changed. The child codes of the two sheets must be consecutive.
    void SendSheetsPages() {
        for (uint32_t i = 0; i < 2; ++i)
            FrameSendMessage(Child(BOOK_FLIP_CHILD_SHEET_0 + i), BOOK_SHEET_MSG_PAGE,
                             reinterpret_cast<void*>((intptr_t)turner.sheet[i].page), nullptr);
    }
    void Tick(float dt);
    void Reset(int32_t page);
    void OnCreate(void*) override {
        BookArtLoad(BOOK_KIND_FLIP);
        FrameCreate(frameId, 0, BOOK_FLIP_CHILD_SHEET_0, BookSheetProc, nullptr, nullptr);
        const uint32_t under = FrameCreate(frameId, 0, BOOK_FLIP_CHILD_SHEET_1, BookSheetProc, nullptr, nullptr);
        FrameSetLayer(under, -1);
        const uint32_t close =
            FrameCreate(frameId, BOOK_FLIP_BUTTON_STYLES_CLOSE, BOOK_FLIP_CHILD_CLOSE, BookBtnProc, nullptr, nullptr);
        FrameSetLayer(close, 1);
        const uint32_t toc =
            FrameCreate(frameId, BOOK_FLIP_BUTTON_STYLES_TOC, BOOK_FLIP_CHILD_TOC, BookBtnProc, nullptr, nullptr);
        FrameSetLayer(toc, 1);
        // The leaf moves only in Tick, so without this broadcast a turn would start and then stand
        // still.
        FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
        wchar_t path[3];
        if (FileIdToPath(BOOK_FLIP_CURSOR_ART, path))
            FrameSetCursorArtFile(frameId, path, BOOK_FLIP_CURSOR_HOTSPOT);
    }
    void OnLayout(void*) override {
        for (uint32_t code : {BOOK_FLIP_CHILD_SHEET_0, BOOK_FLIP_CHILD_SHEET_1})
            FrameSetRect(Child(code), {0, 0}, {BOOK_WIDTH, BOOK_HEIGHT});
        FrameSetRect(Child(BOOK_FLIP_CHILD_CLOSE), BOOK_FLIP_CLOSE_AT, BOOK_FLIP_BUTTON_SIZE);
        FrameSetRect(Child(BOOK_FLIP_CHILD_TOC), BOOK_FLIP_TOC_AT, BOOK_FLIP_BUTTON_SIZE);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {BOOK_WIDTH, BOOK_HEIGHT};
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (mouse->button == BOOK_FLIP_PRIMARY_BUTTON)
            BookFlipperMouseDown(&turner, {mouse->x, mouse->y}, BookNowMs());
    }
    void OnMouseMove(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (mouse->buttonState & 1)
            BookFlipperMouseMove(&turner, {mouse->x, mouse->y});
    }
    void OnMouseUp(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (mouse->button == BOOK_FLIP_PRIMARY_BUTTON)
            BookFlipperMouseUp(&turner, {mouse->x, mouse->y}, BookNowMs());
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // Only the goto notification carries a page number here. As it is unsigned, -1 becomes a
        // huge value and fails the page count check below.
        const uint32_t page = (uint32_t)(uintptr_t)notify.param;
        switch (notify.childCode) {
        case BOOK_FLIP_CHILD_CLOSE:
            if (notify.notifyId == FRAME_NOTIFY_EX)
                FrameNotifyParent(frameId, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case BOOK_FLIP_CHILD_TOC:
            if (notify.notifyId == FRAME_NOTIFY_EX)
                BookFlipperGotoNear(&turner, (int32_t)PAGE_INDEX_TOC);
            break;
        case BOOK_FLIP_CHILD_SHEET_0:
        case BOOK_FLIP_CHILD_SHEET_1:
            if (notify.notifyId == BOOK_SHEET_NOTIFY_ACTION) {
                FrameNotifyParent(frameId, BOOK_NOTIFY_ACTION, nullptr, nullptr);
            } else if (notify.notifyId == BOOK_SHEET_NOTIFY_INSERT ||
                       notify.notifyId == BOOK_SHEET_NOTIFY_TOC_INSERT) {
                FrameNotifyParent(frameId, BOOK_NOTIFY_INSERT_PAGE, notify.param, nullptr);
            } else if (notify.notifyId == BOOK_SHEET_NOTIFY_REMOVE) {
                // The child code serves directly as the sheet index, so the sheets' codes must be
                // 0 and 1. The page to remove is the one this sheet shows, not something the sheet
                // sent.
                const int32_t shown = turner.sheet[notify.childCode].page;
                FrameNotifyParent(frameId, BOOK_NOTIFY_REMOVE_PAGE, reinterpret_cast<void*>((intptr_t)shown),
                                  nullptr);
            } else if (notify.notifyId == BOOK_SHEET_NOTIFY_GOTO && page < turner.m_pageCount) {
                BookFlipperGotoNear(&turner, (int32_t)page);
            }
            break;
        default:
            break;
        }
    }
};

void BookFlip::Tick(float dt) {
    if (BookContextGet()->book == ITEM_BOOKS)
        return;
    BookFlipperUpdate(&turner, dt);
    uint32_t front = BOOK_SHEET_NONE;
    uint32_t back = BOOK_SHEET_NONE;
    // Look for sheets that already show the wanted pages, so that a page changes its role without
    // being sent again. Say sheet 0 turns page 4 over page 3 on sheet 1: on landing the turning
    // page becomes -1 and the resting page 4, so sheet 0 is kept as back and only sheet 1 gets a
    // new page.
    for (uint32_t i = 0; i < 2 && front == BOOK_SHEET_NONE; ++i) {
        if (turner.sheet[i].page == turner.turningPage)
            front = i;
    }
    for (uint32_t i = 0; i < 2 && back == BOOK_SHEET_NONE; ++i) {
        if (i != front && turner.sheet[i].page == turner.m_pageFront)
            back = i;
    }
    // A role without a match takes the sheet the other role left free. If neither matched, front
    // becomes 0 and back 1.
    if (front == BOOK_SHEET_NONE)
        front = back == 0 ? 1 : 0;
    if (back == BOOK_SHEET_NONE)
        back = front == 0 ? 1 : 0;
    ASSERT_TEXT(front != back, "sheetCodeFront != sheetCodeBack");
    // The first value is the resting flag: 0 for the turning leaf, 1 for the page at rest.
    const BookSheetState next[2] = {
        front == 0 ? BookSheetState{0, turner.turningPage} : BookSheetState{1, turner.m_pageFront},
        front == 1 ? BookSheetState{0, turner.turningPage} : BookSheetState{1, turner.m_pageFront},
    };
    for (uint32_t i = 0; i < 2; ++i) {
        const bool changed = next[i].page != turner.sheet[i].page;
        turner.sheet[i] = next[i];
        const uint32_t sheet = Child(BOOK_FLIP_CHILD_SHEET_0 + i);
        if (changed)
            FrameSendMessage(sheet, BOOK_SHEET_MSG_PAGE, reinterpret_cast<void*>((intptr_t)next[i].page), nullptr);
        FrameSetLayer(sheet, i == front ? 0 : -1);
        BookSheetTurn turn = {turner.position, next[i].resting, turner.side};
        FrameSendMessage(sheet, BOOK_SHEET_MSG_TURN, &turn, nullptr);
    }
}

// Takes over the page count of the book in the context and puts the turner at rest on the page.
// With -1 the turner keeps its pages and the sheets are only sent theirs again.
void BookFlip::Reset(int32_t page) {
    turner.m_pageCount = BookContextGet()->bookDef.pageCount;
    if (page != -1) {
        ASSERT_TEXT((uint32_t)page < turner.m_pageCount, "pageIndex < m_pageCount");
        BookFlipperJump(&turner, page);
        // A step of 0 moves nothing but gives the sheets their new pages and layers.
        Tick(0);
    }
    // Tick compares page numbers only, so a book opened on the number already shown would
    // otherwise send nothing.
    SendSheetsPages();
}

}  // namespace

uint32_t BookFlipHitTest(FramePoint point) {
    for (uint32_t element = 0; element < PAGE_ELEMENTS; ++element) {
        const BookPageElementRect& r = s_bookPageElements[element];
        if (point.x >= r.x0 && point.x < r.x1 && point.y >= r.y0 && point.y < r.y1)
            return element;
    }
    return PAGE_ELEMENTS;
}

void BookFlipperUpdate(BookTurner* t, float dt) {
    // One step of a critically damped spring; k approximates exp(-x) and stays stable for long
    // steps. From 512 towards 0 at rest, with a smoothing time of 0.1 and a step of 1/60: omega is
    // 20, x 0.333, k 0.717 and temp 170.7, which gives a position of about 489.3 and a velocity of
    // about -2447.
    if (t->position != t->target) {
        const float omega = 2.0f / t->smoothTime;
        const float x = omega * dt;
        const float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
        const float change = t->position - t->target;
        const float temp = dt * (t->velocity + omega * change);
        t->position = t->target + (change + temp) * k;
        t->velocity = (t->velocity - omega * temp) * k;
        // The spring only creeps up on its target. The snap makes the two exactly equal, which the
        // landing check below depends on.
        if (std::fabs(t->position - t->target) < 1.0f)
            t->position = t->target;
    }
    // A leaf has landed and the target page is not reached yet. The landed leaf becomes the page
    // at rest, and the next one starts from the opposite edge. With front 6 and target 9 this
    // happens three times: front 7 with leaf 8 turning, front 8 with leaf 9, then front 9 with no
    // leaf.
    if (t->m_pageTarget != t->m_pageFront && t->grabbed == PAGE_ELEMENTS && t->position == t->target) {
        bool next = false;
        if (t->m_pageTarget > t->m_pageFront) {
            t->m_pageFront += 1;
            if (t->m_pageFront == t->m_pageTarget) {
                t->turningPage = -1;
            } else {
                t->position = BOOK_WIDTH;
                t->target = 0;
                t->turningPage = t->m_pageFront + 1;
                next = true;
            }
        } else {
            t->m_pageFront -= 1;
            if (t->m_pageFront == t->m_pageTarget) {
                t->turningPage = -1;
            } else {
                t->position = 0;
                t->target = BOOK_WIDTH;
                t->turningPage = t->m_pageFront - 1;
                next = true;
            }
        }
        if (next && (t->flags & BOOK_FLIP_FLAG_CHAIN_SOUND))
            BookPlaySound(BOOK_SOUND_TURN);
    }
    ASSERT_TEXT(t->m_pageFront < (int32_t)t->m_pageCount, "m_pageFront < m_pageCount");
}

// Puts the book at rest on the page without a sound. Equal position and target also make a
// following BookFlipperGoto start its leaf from the edge. The page is not checked here.
void BookFlipperJump(BookTurner* t, int32_t page) {
    t->flags &= ~BOOK_FLIP_FLAG_CHAIN_SOUND;
    t->position = t->target = 0;
    t->smoothTime = BOOK_FLIP_SMOOTH_GOTO;
    t->side = BOOK_SIDE_NONE;
    t->turningPage = -1;
    t->m_pageFront = t->m_pageTarget = page;
}

void BookFlipperGoto(BookTurner* t, int32_t page, bool jump) {
    ASSERT_TEXT(page >= 0 && (uint32_t)page < t->m_pageCount, "m_pageTarget < m_pageCount");
    t->m_pageTarget = page;
    t->grabbed = PAGE_ELEMENTS;
    // A leaf still under way keeps its position and only changes its target, so a reversed turn
    // does not make it leap to an edge.
    const bool moving = t->position != t->target;
    const int32_t f = t->m_pageFront;
    if (jump) {
        t->position = t->target = 0;
        t->m_pageFront = page;
        t->turningPage = -1;
        t->side = BOOK_SIDE_NONE;
    } else if (f < page) {
        t->target = 0;
        if (!moving)
            t->position = BOOK_WIDTH;
        t->side = BOOK_SIDE_FORWARD;
        t->turningPage = f + 1;
    } else if (page < f) {
        t->target = BOOK_WIDTH;
        if (!moving)
            t->position = 0;
        t->side = BOOK_SIDE_BACKWARD;
        t->turningPage = f - 1;
    }
    t->flags &= ~BOOK_FLIP_FLAG_CHAIN_SOUND;
    if (!jump && page != f) {
        const int32_t distance = page > f ? page - f : f - page;
        // One or two leaves: a turn sound now, and the flag makes BookFlipperUpdate play another
        // as the second leaf starts. From three leaves on a single riffle covers the whole chain.
        if (distance < BOOK_FLIP_NEAR_PAGES) {
            t->flags |= BOOK_FLIP_FLAG_CHAIN_SOUND;
            BookPlaySound(BOOK_SOUND_TURN);
        } else {
            BookPlaySound(BOOK_SOUND_RIFFLE);
        }
    }
    t->smoothTime = BOOK_FLIP_SMOOTH_GOTO;
}

// Skips ahead so that at most three leaves turn: from page 0 to 9 it jumps to 6 and turns to 7, 8
// and 9. A distance of exactly 3 needs no jump.
void BookFlipperGotoNear(BookTurner* t, int32_t page) {
    const int32_t f = t->m_pageFront;
    if (page - f > BOOK_FLIP_NEAR_PAGES)
        BookFlipperJump(t, page - BOOK_FLIP_NEAR_PAGES);
    else if (f - page > BOOK_FLIP_NEAR_PAGES)
        BookFlipperJump(t, page + BOOK_FLIP_NEAR_PAGES);
    BookFlipperGoto(t, page, false);
}

void BookFlipperMouseDown(BookTurner* t, FramePoint point, uint32_t nowMs) {
    // Until a turn has landed its target differs from the page at rest, and a press must not
    // replace its leaf.
    if (t->m_pageTarget != t->m_pageFront)
        return;
    const uint32_t element = BookFlipHitTest(point);
    ASSERT_TEXT(element <= PAGE_ELEMENTS, "pageElement <= PAGE_ELEMENTS");
    if (element == PAGE_ELEMENTS)
        return;
    const uint32_t side = BookElementSide(element);
    if (side == BOOK_SIDE_FORWARD) {
        // The last page has no leaf to turn forward: with 5 pages and page 4 at rest the press
        // does nothing. Page 0 likewise blocks the backward side.
        if (t->m_pageFront + 1 >= (int32_t)t->m_pageCount)
            return;
        t->position = BOOK_WIDTH;
        t->turningPage = t->m_pageFront + 1;
    } else {
        if (t->m_pageFront <= 0)
            return;
        t->position = 0;
        t->turningPage = t->m_pageFront - 1;
    }
    t->smoothTime = BOOK_FLIP_SMOOTH_DRAG;
    // The leaf's edge starts at its side of the book and the spring pulls it towards the pointer:
    // a press at x 400 gives position 512 and target 400.
    t->target = BookClamp(point.x, 0.0f, BOOK_WIDTH);
    t->side = side;
    t->grabbed = element;
    t->downX = point.x;
    t->downY = point.y;
    t->downTime = nowMs;
}

void BookFlipperMouseMove(BookTurner* t, FramePoint point) {
    if (t->grabbed == PAGE_ELEMENTS)
        return;
    t->target = BookClamp(point.x, 0.0f, BOOK_WIDTH);
}

void BookFlipperMouseUp(BookTurner* t, FramePoint point, uint32_t nowMs) {
    if (t->grabbed == PAGE_ELEMENTS)
        return;
    uint32_t released = BookFlipHitTest(point);
    // A release outside the book counts as a half, so it never matches a grabbed corner.
    if (released == PAGE_ELEMENTS)
        released = point.x < BOOK_HALF_WIDTH ? PAGE_ELEMENT_HALF_LEFT : PAGE_ELEMENT_HALF_RIGHT;
    // A corner pressed and released in place completes wherever the lines are: released at x 470
    // it still turns forward. Otherwise the raw x decides, and the lines themselves do not count:
    // forward, 332.7 completes and 332.9 does not.
    const bool complete = (BookElementIsCorner(t->grabbed) && released == t->grabbed) ||
                          (t->side == BOOK_SIDE_BACKWARD && point.x > BOOK_FLIP_COMPLETE_BACKWARD) ||
                          (t->side == BOOK_SIDE_FORWARD && point.x < BOOK_FLIP_COMPLETE_FORWARD);
    if (complete) {
        if (t->side == BOOK_SIDE_FORWARD) {
            // Only the target page moves here; the page at rest follows in BookFlipperUpdate once
            // the leaf lands.
            t->m_pageTarget = t->m_pageFront + 1;
            t->target = 0;
        } else {
            t->m_pageTarget = t->m_pageFront - 1;
            t->target = BOOK_WIDTH;
        }
    } else {
        t->m_pageTarget = t->m_pageFront;
        // A cancelled leaf goes back to the edge it came from. Equal page numbers keep the landing
        // step from running.
        t->target = t->side == BOOK_SIDE_BACKWARD ? 0 : BOOK_WIDTH;
    }
    // A completed turn held for 1000 ms or longer also gets the cancel sound; at 999 ms it still
    // gets the turn sound.
    BookPlaySound(complete && nowMs - t->downTime < BOOK_FLIP_FAST_MS ? BOOK_SOUND_TURN : BOOK_SOUND_TURN_CANCEL);
    // Must be freed here, as BookFlipperUpdate finishes no turn while an element is held.
    t->grabbed = PAGE_ELEMENTS;
}

// The pointer leads into the control's own instance, so it must not outlive the frame. It is null
// if the message goes unanswered.
BookTurner* BookFlipGetTurner(uint32_t flipFrame) {
    ASSERT_TEXT(FrameHasClass(flipFrame, BookFlipProc), "FrameHasClass(flipFrame, BookFlipProc)");
    BookTurner* turner = nullptr;
    FrameSendMessage(flipFrame, BOOK_FLIP_MSG_GET_TURNER, nullptr, &turner);
    return turner;
}

int BookFlipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_TICK: {
        const auto* tick = static_cast<const FrameMsgTick*>(param);
        // A tick without data counts as a step of 0, which does not advance the spring.
        static_cast<BookFlip*>(UiCtlInstanceFromMsg(hdr))->Tick(tick ? tick->step : 0);
        return 1;
    }
    case BOOK_FRAME_MSG_OPEN:
        static_cast<BookFlip*>(UiCtlInstanceFromMsg(hdr))->Reset((int32_t)PAGE_INDEX_TOC);
        return 1;
    case BOOK_FRAME_MSG_PAGES_CHANGED:
    case BOOK_FRAME_MSG_REFRESH: {
        auto* self = static_cast<BookFlip*>(UiCtlInstanceFromMsg(hdr));
        // The count must be renewed before further turns, since the presses, gotos and checks of
        // the turner all measure against it.
        if (hdr->msgId == BOOK_FRAME_MSG_PAGES_CHANGED)
            self->turner.m_pageCount = BookContextGet()->bookDef.pageCount;
        self->SendSheetsPages();
        return 1;
    }
    case BOOK_FLIP_MSG_GET_TURNER:
        if (out)
            *static_cast<BookTurner**>(out) = &static_cast<BookFlip*>(UiCtlInstanceFromMsg(hdr))->turner;
        return 1;
    default:
        return UiCtlInstanceRun<BookFlip>(hdr, param, out);
    }
}
