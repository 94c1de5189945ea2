// Stand-in until the element tool tip comes: the element's name in the
// plain text tip (logged "Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/uitip.h"

int GmTipElementProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = UiTipProc;
        const auto* element = static_cast<const uint32_t*>(info->createParam);
        const uint32_t text = element && *element < ITEM_ELEMENTS ? ItemCliGetElementName(*element) : 100298;
        *info->baseCreateParam = const_cast<CodedString*>(TextEncodeId(text));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: GmTipElementProc");
    return FrameDefProc(hdr, param, out);
}
