// The game view's frame before it exists (apart from the camera and
// context calls, which programs without frames link).
#include "base/rtl/log.h"
#include "game/comm/comm.h"
#include "game/mission/missioncli.h"
#include "game/ui/dialog/dlgdev.h"
#include "game/ui/game/agenttext/at.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmhud.h"

namespace {

// The game masters' key commands of the view: the sound tuning dialog and
// the text-style viewer, each toggled.
constexpr uint32_t GM_VIEW_KEY_DEV_SOUND = 36;
constexpr uint32_t GM_VIEW_KEY_DEV_TEXT = 37;

void GmViewOnDevKey(uint32_t id, uint32_t key) {
    // The commands are bound for game masters only; anyone else's press
    // does nothing.
    if (!MissionCliIsGameMaster()) {
        LogMsgA(LOG_DIAGNOSTIC, "Game view: key command %u is for game masters", key);
        return;
    }
    if (key == GM_VIEW_KEY_DEV_SOUND)
        DlgDevSoundToggle(id);
    else
        DlgDevTextToggle(id);
}

}  // namespace

// The game view before it exists: a frame whose creation is logged, which
// answers the window table and toggles the developer dialogs.
int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LogMsgA(LOG_VERBOSE, "Stand-in: GmViewProc(create)");
        // The chat line's name completion lives with the game view.
        ChatEditEnable();
        // The windows the options window's layout page lists.
        FrameRegisterBroadcast(id, GM_MSG_GET_HUD_TABLE);
        FrameRegisterKey(id, GM_VIEW_KEY_DEV_SOUND, FRAME_KEY_ANY_MODS);
        FrameRegisterKey(id, GM_VIEW_KEY_DEV_TEXT, FRAME_KEY_ANY_MODS);
        // The agent texts over the view, stacked once per drawn frame.
        AtInit();
        FrameRegisterBroadcast(id, FRAME_MSG_UPDATE);
        break;
    case FRAME_MSG_DESTROY:
        AtShutdown();
        ChatEditDisable();
        FrameUnregisterKey(id, GM_VIEW_KEY_DEV_SOUND, FRAME_KEY_ANY_MODS);
        FrameUnregisterKey(id, GM_VIEW_KEY_DEV_TEXT, FRAME_KEY_ANY_MODS);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameMsgKey*>(param)->key;
        if (key == GM_VIEW_KEY_DEV_SOUND || key == GM_VIEW_KEY_DEV_TEXT) {
            GmViewOnDevKey(id, key);
            return 1;
        }
        break;
    }
    case FRAME_MSG_UPDATE:
        AtAvoidUpdate(static_cast<const FrameMsgUpdate*>(param)->step);
        break;
    case GM_MSG_GET_HUD_TABLE:
        GmViewGetHudTable(id, static_cast<GmHudTable*>(out));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
