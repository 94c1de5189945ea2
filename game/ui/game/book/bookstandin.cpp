// Stand-ins for the book frames that come later: the item image keeps the
// file it was given in its user data; the scroll book loads its kind's art
// and keeps the last message of the reader in its user data.
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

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

namespace {

class BookStandInScroll : public UiCtlInstance {};

}  // namespace

int BookScrollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        BookArtLoad(BOOK_KIND_SCROLL);
        break;
    case BOOK_FRAME_MSG_OPEN:
    case BOOK_FRAME_MSG_PAGES_CHANGED:
    case BOOK_FRAME_MSG_REFRESH:
        FrameSetUserData(hdr->frameId, hdr->msgId);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {256, 512};
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<BookStandInScroll>(hdr, param, out);
}
