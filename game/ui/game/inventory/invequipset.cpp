// The equipment-set window: four check boxes that switch the keys F1 to F4
// of the equipment sets on or off, kept in flag preferences 13 to 16.
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/inventory/inv.h"

namespace {

constexpr uint32_t INV_EQUIP_SET_TEXT_TITLE = 1161;
constexpr uint32_t INV_EQUIP_SET_TEXT_HELP = 1162;
constexpr uint32_t INV_EQUIP_SET_TEXT_KEY = 1163;
const wchar_t* const s_invEquipSetNames[INV_EQUIP_SETS] = {L"CheckF1", L"CheckF2", L"CheckF3", L"CheckF4"};

// Builds the window and sets the boxes from the preferences. They are read only here, so a change
// made elsewhere shows when the window is next created.
void InvEquipSetCreate(uint32_t id) {
    FrameSetTitle(id, TextEncodeId(INV_EQUIP_SET_TEXT_TITLE));
    const uint32_t text = FrameCreate(id, 0, INV_EQUIP_SET_CHILD_TEXT, UiCtlTextProc, nullptr, L"Text");
    CtlTextSetCodedText(text, TextEncodeId(INV_EQUIP_SET_TEXT_HELP));
    // n counts from 1 because it is also the number put into the label; names, child codes and
    // preferences use n - 1 as their offset. Box 3 takes L"CheckF3" and preference 13 + 2 = 15.
    for (uint32_t n = 1; n <= INV_EQUIP_SETS; ++n) {
        const uint32_t box = FrameCreate(id, CTL_BTN_STYLE_CHECK, INV_EQUIP_SET_CHILD_FIRST_CHECK + n - 1,
                                         UiCtlBtnProc, nullptr, s_invEquipSetNames[n - 1]);
        CtlBtnSetCodedText(box, TextEncode(INV_EQUIP_SET_TEXT_KEY, {{TEXT_PARAM_NUM1, n}}));
    }
    FrameApplyForm(id, L"Inventory-EquipSet");
    for (uint32_t n = 1; n <= INV_EQUIP_SETS; ++n)
        CtlBtnSetChecked(FrameGetChild(id, INV_EQUIP_SET_CHILD_FIRST_CHECK + n - 1),
                         PrefGetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + n - 1) ? 1 : 0);
}

}  // namespace

// Keeps no state of its own: the preferences hold the result, and each switched box is written at
// once.
int InvEquipSetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        InvEquipSetCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The child code is used directly as the 1-based set number, which agrees with
        // InvEquipSetCreate only while INV_EQUIP_SET_CHILD_FIRST_CHECK is 1.
        const uint32_t n = notify->childCode;
        // Notifications during destruction are dropped, so closing the window can't alter a
        // preference.
        if (FrameIsDestroying(hdr->frameId) || n < INV_EQUIP_SET_CHILD_FIRST_CHECK || n > INV_EQUIP_SETS)
            return 1;
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + n - 1, notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}
