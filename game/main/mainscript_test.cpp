/*
 * Wraps the frame system's handler registration so that one extra handler runs on updates. That
 * handler counts them and asks the ready callback; on the first true answer it reports the scene
 * and then notifies the exit button's parent of a click. The state is file-wide, so one script
 * runs at a time and a new install resets it.
 */
#include "game/main/mainscript_test.h"

#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "game/ui/uiroot.h"

namespace vhmain {

namespace {

ScriptReady s_ready;
ScriptClick s_click;
uint32_t s_framesDrawn;
bool s_clicked;

// Runs after the frame system's own update handler, which draws the frame.
void OnUpdate(const EventHdr*, const void*) {
    if (s_clicked)
        return;
    ++s_framesDrawn;
    if (!s_ready(s_framesDrawn))
        return;
    // Set before the callback and the notification, so an update nested in either returns at once;
    // a missing button uses up the single attempt too.
    s_clicked = true;
    const uint32_t root = FrameGetChild(0, 0);
    const uint32_t button = root ? FrameGetChild(root, UI_ROOT_CHILD_BTN_EXIT) : 0;
    s_click({root && FrameHasClass(root, UiRootProc), button && FrameIsValid(button)});
    if (button)
        FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
}

void RegisterHandler(uint32_t id, EventHandler handler, int32_t priority) {
    EventRegisterHandler(id, handler, priority);
    if (id == EVENT_UPDATE)
        EventRegisterHandler(EVENT_UPDATE, OnUpdate, priority);
}

const FrameTestHooks FRAME_HOOKS = {RegisterHandler, nullptr, nullptr, nullptr};

}  // namespace

void ScriptExitInstall(ScriptReady ready, ScriptClick click) {
    s_ready = ready;
    s_click = click;
    s_framesDrawn = 0;
    s_clicked = false;
    FrameSetTestHooks(&FRAME_HOOKS);
}

void ScriptExitRemove() {
    FrameSetTestHooks(nullptr);
}

bool ScriptExitClicked() {
    return s_clicked;
}

}  // namespace vhmain
