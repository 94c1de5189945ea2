// Stand-ins for the book frames that come later: the page halves and the
// contents half of the flipping book draw their paper and keep what they
// were given (the page, or the contents range packed as first | term << 8 |
// side << 16, in the frame's user data); the scroll, slot-dialog and letter
// books load their kind's art and keep the last message of the reader in
// their user data.
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

constexpr uint32_t BOOK_STANDIN_RANGE_SHIFT = 8;
constexpr uint32_t BOOK_STANDIN_SIDE_SHIFT = 16;

enum BookStandInHalf : uint32_t {
    BOOK_STANDIN_LEFT,
    BOOK_STANDIN_RIGHT,
};

// The paper of a page half: the left half of a page with a picture on art
// 3, else art 4; the right half on art 6 with the page corner unless it is
// the last page; the left half's corner mirrored.
void BookStandInPaintHalf(uint32_t frameId, uint32_t layers, const FrameRect& rect, BookStandInHalf half,
                          uint32_t page) {
    const BookContext* context = BookContextGet();
    if (page >= context->bookDef.pageCount || !BookArtHas(BOOK_ART_RIGHT))
        return;
    if (half == BOOK_STANDIN_LEFT) {
        bool picture = false;
        if (page != PAGE_INDEX_TOC) {
            BookPageInfo info;
            BookGetPageInfo(page, &info);
            picture = info.present && info.pageDef && info.pageDef->fileId;
        }
        if (layers & 1)
            BookArtAddMaterial(frameId, rect, picture ? BOOK_ART_LEFT_PICTURE : BOOK_ART_LEFT_PLAIN, false, 0);
        if ((layers & 2) && page != PAGE_INDEX_TOC)
            BookArtAddCorner(frameId, true, rect);
        return;
    }
    if (layers & 1)
        BookArtAddMaterial(frameId, rect, BOOK_ART_RIGHT, false, 0);
    if ((layers & 2) && page + 1 < context->bookDef.pageCount)
        BookArtAddCorner(frameId, false, rect);
}

int BookStandInHalfProc(const FrameMsgHdr* hdr, void* param, void* out, BookStandInHalf half) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The book under the page takes the presses that turn it.
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        break;
    case BOOK_PAGE_MSG_SET:
        FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t)param);
        FrameInvalidate(hdr->frameId);
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint && (paint->layers & 3))
            BookStandInPaintHalf(hdr->frameId, paint->layers, paint->clientRect, half, FrameGetUserData(hdr->frameId));
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

class BookStandInBook : public UiCtlInstance {};

int BookStandInBookProc(const FrameMsgHdr* hdr, void* param, void* out, uint32_t kind, FrameSize size) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        BookArtLoad(kind);
        break;
    case BOOK_FRAME_MSG_OPEN:
    case BOOK_FRAME_MSG_PAGES_CHANGED:
    case BOOK_FRAME_MSG_REFRESH:
        FrameSetUserData(hdr->frameId, hdr->msgId);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = size;
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<BookStandInBook>(hdr, param, out);
}

}  // namespace

int BookLeftPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookStandInHalfProc(hdr, param, out, BOOK_STANDIN_LEFT);
}

int BookRightPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookStandInHalfProc(hdr, param, out, BOOK_STANDIN_RIGHT);
}

int BookTocPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        break;
    case BOOK_PAGE_MSG_SET:
        if (const auto* range = static_cast<const BookTocRange*>(param))
            FrameSetUserData(hdr->frameId, range->first | range->term << BOOK_STANDIN_RANGE_SHIFT |
                                               range->side << BOOK_STANDIN_SIDE_SHIFT);
        FrameInvalidate(hdr->frameId);
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const bool right = (FrameGetUserData(hdr->frameId) >> BOOK_STANDIN_SIDE_SHIFT) & 1;
        if (paint && (paint->layers & 3))
            BookStandInPaintHalf(hdr->frameId, paint->layers, paint->clientRect, right ? BOOK_STANDIN_RIGHT : BOOK_STANDIN_LEFT,
                                 PAGE_INDEX_TOC);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int BookScrollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookStandInBookProc(hdr, param, out, BOOK_KIND_SCROLL, {256, 512});
}

int BookSlotDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookStandInBookProc(hdr, param, out, BOOK_KIND_SLOT_DIALOG, {200, 200});
}

int BookLetterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookStandInBookProc(hdr, param, out, BOOK_KIND_LETTER, {512, 512});
}
