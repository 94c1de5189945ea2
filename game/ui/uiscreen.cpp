// The quit and options keys of the root frame.
#include "game/ui/uiscreen.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include "game/ui/controls/uictl.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/mission/missioncli.h"
#include "game/ui/dialog/optionsdlg.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiscreen_int.h"
#include "game/ui/uiscreenshot.h"

namespace {

// Opens and closes two child windows of the root frame, the quit question and the options window,
// and acts on the answer to the question. Key presses and their broadcast twins meet in
// UiRootOnCommandKey, which passes on the current UI state, and that state decides whether a press
// counts and which buttons or styles are used. No window id is stored: each window is found again
// by its child code under the root. The two tables drive both registration and its undoing, so an
// entry added here is covered at both ends.
const uint32_t KEYS[] = {UI_KEY_OPTIONS_LAYOUT, UI_KEY_OPTIONS, UI_KEY_QUIT};
const uint32_t BROADCASTS[] = {UI_MSG_LOADING_START, UI_MSG_QUIT_KEY, UI_MSG_OPTIONS_KEY};

void UiScreenDestroyChild(uint32_t rootId, uint32_t code) {
    if (const uint32_t child = FrameGetChild(rootId, code))
        FrameDestroy(child);
}

void AskToQuit(uint32_t rootId, uint32_t state) {
    if (state == UI_STATE_ACCOUNT_DIALOG || state == UI_STATE_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_LEAVING)
        return;
    // A second press asks anew rather than stacking a second question.
    UiScreenDestroyChild(rootId, UI_ROOT_CHILD_QUIT);
    // Styles and button set both follow from this one flag, so the dialog has a slot for each
    // label sent to it below.
    const bool inGame = state == UI_STATE_GAME;
    const uint32_t dialog =
        FrameCreate(rootId, inGame ? UI_SCREEN_QUIT_STYLES_IN_GAME : UI_SCREEN_QUIT_STYLES,
                    UI_ROOT_CHILD_QUIT, UiCtlDlgMsgProc,
                    const_cast<CodedString*>(TextEncodeId(UI_SCREEN_TEXT_QUIT_QUESTION)), nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    IUiScreenButton buttons[3];
    const uint32_t count = IUiScreenQuitButtons(inGame, buttons);
    // Outside the game only two entries are filled, so the loop must stop at count and not at the
    // array size.
    for (uint32_t i = 0; i < count; ++i)
        FrameSendMessage(dialog, buttons[i].labelMsg,
                         const_cast<CodedString*>(TextEncodeId(buttons[i].textId)), nullptr);
}

void ToggleOptions(uint32_t rootId, uint32_t action, uint32_t state) {
    // These checks come before the toggle, so a press they reject does not close an open window
    // either.
    if (action == UI_KEY_OPTIONS_LAYOUT && state != UI_STATE_GAME)
        return;
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    // Either key closes an open window: pressing the layout key while the ordinary options are
    // showing closes them and does not switch the page.
    if (const uint32_t options = FrameGetChild(rootId, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(options);
        return;
    }
    uint32_t styles = UI_SCREEN_OPTIONS_STYLES_OUTSIDE_GAME;
    if (state == UI_STATE_GAME)
        styles = action == UI_KEY_OPTIONS_LAYOUT ? UI_SCREEN_OPTIONS_STYLES_LAYOUT
                                                 : UI_SCREEN_OPTIONS_STYLES_IN_GAME;
    const uint32_t options =
        FrameCreate(rootId, styles, UI_ROOT_CHILD_OPTIONS, OptionsDlgProc, nullptr, L"Options");
    FrameSubclass(options, UiCtlDlgProc, UI_SCREEN_OPTIONS_DLG_FLAGS);
    FrameSetTitle(options, TextEncodeId(UI_SCREEN_TEXT_OPTIONS));
    uint32_t index = 0;
    uint32_t key = 0;
    // Index 0 starts the enumeration and one call takes a single key. The hotkey comes from the
    // options action even if the layout key opened the window; without a key or its text none is
    // set.
    if (FrameEnumRemappedKeys(UI_KEY_OPTIONS, &index, &key)) {
        if (const wchar_t* keyText = ConstKeyGetKeyText(key))
            FrameSetHotkey(options, keyText);
    }
    FrameApplyForm(rootId, L"UiOptions");
}

// The choice of the quit question.
void OnQuitChoice(uint32_t rootId, uint32_t dialog, uint32_t notifyId) {
    // The state is read afresh, since it may have changed while the question stood open.
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    bool leave = false;
    bool logOut = false;
    switch (notifyId) {
    case DLG_MSG_NOTIFY_BTN_6:
        leave = true;
        break;
    case DLG_MSG_NOTIFY_BTN_4:
        // Button 4 logs out in the game but cancels elsewhere, matching IUiScreenQuitButtons. In
        // the game both flags become true; elsewhere both stay false and the question just closes.
        leave = logOut = state == UI_STATE_GAME;
        break;
    case DLG_MSG_NOTIFY_BTN_2:
        break;
    default:
        // An unknown notification leaves the question open.
        return;
    }
    FrameDestroy(dialog);
    if (!leave)
        return;
    // Quitting sends {1, 0}, logging out {1, 1}.
    uint32_t request[2] = {1, logOut ? 1u : 0u};
    FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, request, nullptr);
    if (logOut)
        MissionCliResetChapterMasks();
    UiScreenDestroyChild(rootId, UI_ROOT_CHILD_OPTIONS);
}

void UiScreenOnCreate(uint32_t id) {
    for (uint32_t key : KEYS)
        FrameRegisterKey(id, key, FRAME_KEY_ANY_MODS);
    for (uint32_t msg : BROADCASTS)
        FrameRegisterBroadcast(id, msg);
}

void UiScreenOnDestroy(uint32_t id) {
    for (uint32_t key : KEYS)
        FrameUnregisterKey(id, key, FRAME_KEY_ANY_MODS);
    for (uint32_t msg : BROADCASTS)
        FrameUnregisterBroadcast(id, msg);
    // The frame it waited for will not be drawn.
    UiScreenshotCancel();
}

}  // namespace

// Fills out from the front and returns how many entries are valid, 2 or 3. A change of button
// meaning here needs the same change in OnQuitChoice.
uint32_t IUiScreenQuitButtons(bool inGame, IUiScreenButton out[3]) {
    out[0] = {DLG_MSG_CHILD_BTN_6, DLG_MSG_SET_BTN_6_TEXT, UI_SCREEN_TEXT_QUIT};
    if (!inGame) {
        out[1] = {DLG_MSG_CHILD_BTN_4, DLG_MSG_SET_BTN_4_TEXT, UI_SCREEN_TEXT_CANCEL};
        return 2;
    }
    out[1] = {DLG_MSG_CHILD_BTN_4, DLG_MSG_SET_BTN_4_TEXT, UI_SCREEN_TEXT_LOG_OUT};
    out[2] = {DLG_MSG_CHILD_BTN_2, DLG_MSG_SET_BTN_2_TEXT, UI_SCREEN_TEXT_CANCEL};
    return 3;
}

void UiRootOnCommandKey(uint32_t rootId, const FrameMsgKey& key) {
    switch (key.key) {
    case UI_KEY_QUIT:
        AskToQuit(rootId, UiGetState());
        break;
    case UI_KEY_OPTIONS:
    case UI_KEY_OPTIONS_LAYOUT:
        ToggleOptions(rootId, key.key, UiGetState());
        break;
    default:
        break;
    }
}

int UiRootScreenProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiScreenOnCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        UiScreenOnDestroy(id);
        break;
    case FRAME_MSG_KEY_DOWN:
        UiRootOnCommandKey(id, *static_cast<const FrameMsgKey*>(param));
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode == UI_ROOT_CHILD_QUIT)
            OnQuitChoice(id, notify.frameId, notify.notifyId);
        break;
    }
    case UI_MSG_LOADING_START:
        // Both windows must go here, because during loading the options keys and the quit answers
        // are ignored.
        UiScreenDestroyChild(id, UI_ROOT_CHILD_QUIT);
        UiScreenDestroyChild(id, UI_ROOT_CHILD_OPTIONS);
        break;
    case UI_MSG_QUIT_KEY:
    case UI_MSG_OPTIONS_KEY: {
        // Only the key field is read further on, so the other two can be zero.
        const FrameMsgKey key = {hdr->msgId == UI_MSG_QUIT_KEY ? UI_KEY_QUIT : UI_KEY_OPTIONS, 0, 0};
        UiRootOnCommandKey(id, key);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
