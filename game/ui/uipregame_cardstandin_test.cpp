// A recording card selection for the pre-game tests, until the card
// selection joins this program: it keeps the cards and texts it is given,
// the selection it is told, and answers the selected index.
#include "game/ui/uipregame_cardstandin_test.h"

#include "base/rtl/handle.h"

namespace {

PregameCardRecord s_record;

}  // namespace

PregameCardRecord& PregameCards() {
    return s_record;
}

int UiCardSelectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_record.params = **static_cast<const UiCardSelectParams* const*>(param);
        ++s_record.creates;
        break;
    case UI_CARDSELECT_MSG_ADD:
        s_record.enabled.push_back(static_cast<const UiCardSelectAdd*>(param)->enabled);
        s_record.materials += static_cast<const UiCardSelectAdd*>(param)->material != nullptr;
        return 1;
    case UI_CARDSELECT_MSG_SET_TEXT:
        s_record.texts.push_back(static_cast<const UiCardSelectSetText*>(param)->index);
        return 1;
    case UI_CARDSELECT_MSG_SET_SELECTED:
        s_record.selected = *static_cast<const uint32_t*>(param);
        return 1;
    case UI_CARDSELECT_MSG_GET_SELECTED:
        *static_cast<uint32_t*>(out) = s_record.selected;
        return 1;
    case UI_CARDSELECT_MSG_RESTART_FADE:
        ++s_record.fadeRestarts;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
