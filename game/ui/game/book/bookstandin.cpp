// The stand-in of the scroll book until it comes: it loads its kind's art
// and keeps the last message of the reader in its user data.
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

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
