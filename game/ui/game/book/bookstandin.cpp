// Stand-ins for the book frames that come later: the contents half of the
// flipping book lies on its paper and keeps the range it was given (packed
// as first | term << 8 | side << 16 in the frame's user data); the item
// image keeps the file it was given in its user data; the scroll,
// slot-dialog and letter books load their kind's art and keep the last
// message of the reader in their user data.
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

constexpr uint32_t BOOK_STANDIN_RANGE_SHIFT = 8;
constexpr uint32_t BOOK_STANDIN_SIDE_SHIFT = 16;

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

int BookTocPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = BookPagePaperProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        break;
    case BOOK_PAGE_MSG_SET:
        if (const auto* range = static_cast<const BookTocRange*>(param)) {
            FrameSetUserData(hdr->frameId, range->first | range->term << BOOK_STANDIN_RANGE_SHIFT |
                                               range->side << BOOK_STANDIN_SIDE_SHIFT);
            FrameSendMessage(hdr->frameId, BOOK_PAPER_MSG_MODE,
                             reinterpret_cast<void*>((uintptr_t)(range->side ? BOOK_PAPER_RIGHT : BOOK_PAPER_LEFT)),
                             nullptr);
        }
        FrameInvalidate(hdr->frameId);
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const bool right = (FrameGetUserData(hdr->frameId) >> BOOK_STANDIN_SIDE_SHIFT) & 1;
        if (paint && (paint->layers & 2) && right)
            BookArtAddCorner(hdr->frameId, false, paint->clientRect);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int BookItemImageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == BOOK_ITEM_IMAGE_MSG_SET) {
        if (const auto* image = static_cast<const BookItemImage*>(param))
            FrameSetUserData(hdr->frameId, image->fileId);
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {128, 128};
        return 1;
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
