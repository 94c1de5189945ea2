// The bundle frame (gmbundle.h).
#include "game/ui/game/gmbundle.h"

#include <algorithm>

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charequip.h"
#include "game/char/charplayer.h"
#include "game/ui/controls/uictl.h"

namespace {

constexpr uint32_t GM_BUNDLE_BUTTON_STYLES = 0x20380;
constexpr uint32_t GM_BUNDLE_TEXT_DROP = 762;

// The layout that param has for CHAR_MSG_BUNDLE_TAKEN; CHAR_MSG_BUNDLE_DROPPED is read as a bare
// agent id instead.
struct GmBundleAgentItem {
    uint32_t agent;
    uint32_t item;
};

uint32_t GmBundleButton(uint32_t frameId) {
    return FrameGetChild(frameId, GM_BUNDLE_CHILD_BUTTON);
}

// The bundle shown becomes `item`: the button fades in when a bundle comes
// and out when it goes.
void GmBundleSet(const FrameMsgHdr* hdr, uint32_t item) {
    // The frame's parameter slot holds the item id itself cast to a pointer, so it must not be
    // dereferenced or freed.
    const uint32_t had = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*hdr->param));
    const uint32_t button = GmBundleButton(hdr->frameId);
    // Only a change between no bundle and some bundle fades: item 5 replaced by item 9 just stores
    // 9 and leaves the button as it is.
    if (had && !item) {
        FrameEnable(button, 0);
        FrameFadeOpacity(button, 1.0f, 0.0f, GM_BUNDLE_FADE_SECONDS, 0);
    } else if (!had && item) {
        FrameEnable(button, 1);
        FrameFadeOpacity(button, 0.0f, 1.0f, GM_BUNDLE_FADE_SECONDS, 0);
    }
    *hdr->param = reinterpret_cast<void*>(uintptr_t{item});
}

}  // namespace

int GmBundleProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        *hdr->param = nullptr;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        const uint32_t button =
            FrameCreate(hdr->frameId, GM_BUNDLE_BUTTON_STYLES, GM_BUNDLE_CHILD_BUTTON, UiCtlBtnProc, nullptr, L"Drop");
        CtlBtnSetCodedText(button, TextEncodeId(GM_BUNDLE_TEXT_DROP));
        // Disabled and transparent matches the empty slot, so the GmBundleSet below fades the
        // button in from a known state.
        FrameEnable(button, 0);
        FrameSetOpacity(button, 0.0f);
        FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_BUNDLE_TAKEN);
        FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_BUNDLE_DROPPED);
        // The broadcasts tell only of changes; a bundle already carried has to be asked for here,
        // after the child exists and the slot is cleared.
        GmBundleSet(hdr, CharCliAgentGetBundle(CharCliAgentGetControlled()));
        return 1;
    }
    case FRAME_MSG_DESTROY:
        *hdr->param = nullptr;
        return 0;
    case CHAR_MSG_BUNDLE_TAKEN: {
        const auto* taken = static_cast<const GmBundleAgentItem*>(param);
        // Bundles of agents other than the controlled one are ignored, yet the answer is still 1.
        if (taken && taken->agent == CharCliAgentGetControlled())
            GmBundleSet(hdr, taken->item);
        return 1;
    }
    case CHAR_MSG_BUNDLE_DROPPED: {
        const auto* dropped = static_cast<const uint32_t*>(param);
        if (dropped && *dropped == CharCliAgentGetControlled())
            GmBundleSet(hdr, 0);
        return 1;
    }
    case GM_BUNDLE_MSG_GET_ITEM:
        *static_cast<uint32_t*>(out) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*hdr->param));
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode == GM_BUNDLE_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The click leaves the slot and the button alone; they change when
            // CHAR_MSG_BUNDLE_DROPPED arrives for the controlled agent.
            CharCliBundleDrop();
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        FrameSetRect(GmBundleButton(hdr->frameId), {0, 0}, {layout.clientWidth, layout.clientHeight});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        // The frame takes the offered width but the button's own height: 120 available and a
        // button of 80 by 24 give 120 by 24.
        const FrameSize button = FrameMeasure(GmBundleButton(hdr->frameId), {0.0f, 0.0f});
        *measure.size = {std::max(measure.availWidth, button.width), button.height};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
