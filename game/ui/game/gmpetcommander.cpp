// The pet commander and its AI mode buttons.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmcommander_int.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/uitip.h"

namespace {

// Runs the dialog that commands one pet, with a doll, status bars and a row of AI mode buttons.
// The buttons keep no pet state: they ask the dialog through parent notifications, which it
// answers from its pet id, shown mode and locked target. A press first stores the new lock in the
// dialog and then sends the target and mode commands. Character broadcasts later update the
// dialog, which tells its buttons to rebuild their tips and repaint.
constexpr uint32_t GM_PC_STYLES_BUTTON = 0x100;
constexpr uint32_t GM_PC_STYLES_DOLL = 0x2000;
constexpr uint32_t GM_PC_STYLES_EFFECTS_LOW = 0x4100;
constexpr uint32_t GM_PC_STYLES_HEALTH = 0xA0100;
constexpr uint32_t GM_PC_STYLES_EFFECTS_HIGH = 0x6100;
constexpr uint32_t GM_PC_TEXT_TITLE = 63271;
constexpr uint32_t GM_PC_TEXT_NO_NAME = 704;
constexpr uint32_t GM_PC_TEXT_MODE1 = 58775;
constexpr uint32_t GM_PC_TEXT_MODE2 = 58776;
constexpr uint32_t GM_PC_TEXT_MODE0_NONE = 58774;
constexpr uint32_t GM_PC_TEXT_TARGET_LOCKED = 56286;
constexpr uint32_t GM_PC_TEXT_TARGET_VALID = 56285;
constexpr uint32_t GM_PC_TEXT_TARGET_NONE = 56287;
constexpr uint32_t GM_PC_DOLL_CAMERA = 3;
constexpr uint32_t GM_PC_TARGET_CHANGED = 0x10000020;
constexpr uint32_t GM_PC_MSG_REFRESH = GM_COMMANDER_MSG_GET_TIP + 1;  // the dialog's state changed
constexpr float GM_PC_BUTTON = 32.0f;
constexpr float GM_PC_MAX_EFFECTS = 26.0f;

// What a mode button asks its dialog (notification ids).
enum : uint32_t {
    GM_PC_ASK_PET = 6,
    GM_PC_ASK_MODE = 7,    // param non-zero: for the paint (a locked target shows mode 0)
    GM_PC_ASK_LOCKED = 8,
    GM_PC_TELL_LOCKED = 9,
};

// Shared by the mode buttons: loaded when the button class is registered and freed when it is
// unregistered, not per button.
HFrameImageList s_gmPcModeImages;
HFrameImageList s_gmPcHighlight;

// Asks the parent dialog and returns what it wrote to answer. The result stays 0 when nobody
// answers, which callers read as no pet, no lock or mode 0. The param travels as the pointer's
// value, not as an address.
uint32_t GmPcAsk(uint32_t button, uint32_t what, uint32_t param) {
    uint32_t answer = 0;
    FrameNotifyParent(button, what, (void*)(uintptr_t)param, &answer);
    return answer;
}

// An agent's name for a tip: its own with a character view, else text 704.
void GmPcName(TextWordArray* out, uint32_t agent) {
    uint32_t kind = 0;
    // Only the success of the kind lookup matters here; the kind itself is not used. An empty name
    // falls back to the text as a missing one does.
    const CodedString* name = IGmCommanderCharacterKind(agent, &kind) ? CharCliAgentGetName(agent) : nullptr;
    if (name && *name)
        TextBufferAppendCoded(out, name);
    else
        TextBufferEncodeId(out, GM_PC_TEXT_NO_NAME);
}

// One AI mode button. It stores just its own mode and its tip; what depends on the pet is asked
// from the dialog each time, so it cannot go stale between refreshes.
class GmPcModeButton : public UiCtlInstance {
public:
    uint32_t mode = 0;
    // Coded text built by RefreshTip and also handed out for GM_COMMANDER_MSG_GET_TIP. It is empty
    // until the first refresh.
    TextWordArray tip;

    void OnCreate(void* data) override {
        const auto* const* create = static_cast<const uint32_t* const*>(data);
        // The create data leads to a pointer to the mode number, so both levels are checked. A
        // missing number gives mode 0, and one too large is cut to the last mode.
        mode = create && *create ? std::min(**create, (uint32_t)CHAR_AI_MODES - 1) : 0;
        // Only the mode 0 button depends on the player's current target, so the others need not
        // hear of target changes.
        if (mode == 0)
            FrameRegisterBroadcast(frameId, GM_PC_TARGET_CHANGED);
    }

    uint32_t Image() const {
        // The param 1 asks for the mode as painted: while a target is locked the answer is 0,
        // whatever mode the dialog remembers.
        const uint32_t shown = GmPcAsk(frameId, GM_PC_ASK_MODE, 1);
        return GmCommanderModeImage(mode, shown);
    }

    // Brings the enabled state, tip and picture in line with the dialog. It runs on the dialog's
    // refresh message and, for mode 0, also on a target change.
    void Refresh() {
        const uint32_t pet = GmPcAsk(frameId, GM_PC_ASK_PET, 0);
        CharPetInfo info = {};
        const bool known = pet && PetGet(pet, &info);
        if (mode == 0) {
            const uint32_t locked = GmPcAsk(frameId, GM_PC_ASK_LOCKED, 0);
            // A locked target keeps the button enabled even without a valid current target,
            // because a press then serves as the unlock. Without a pet record it is disabled in
            // either case.
            FrameEnable(frameId, known && (locked || IGmCommanderIsTargetable(IGmCommanderTarget())) ? 1 : 0);
        }
        RefreshTip(pet);
        FrameInvalidate(frameId);
    }

    void RefreshTip(uint32_t pet) {
        // Emptied first, so that the Count() test at the end shows whether a branch wrote a text.
        tip.Truncate(0);
        if (mode == 1) {
            TextBufferEncodeId(&tip, GM_PC_TEXT_MODE1);
        } else if (mode == 2) {
            TextBufferEncodeId(&tip, GM_PC_TEXT_MODE2);
        } else if (pet) {
            TextWordArray petName, targetName;
            GmPcName(&petName, pet);
            const uint32_t locked = GmPcAsk(frameId, GM_PC_ASK_LOCKED, 0);
            const uint32_t target = IGmCommanderTarget();
            // The lock wins over the current target: with 57 locked and 80 targeted, the tip names
            // 57.
            if (locked) {
                GmPcName(&targetName, locked);
                TextBufferEncode(&tip, GM_PC_TEXT_TARGET_LOCKED,
                                 {{TEXT_PARAM_CODED1, petName.Ptr()}, {TEXT_PARAM_CODED1 + 1, targetName.Ptr()}});
            } else if (IGmCommanderIsTargetable(target)) {
                GmPcName(&targetName, target);
                TextBufferEncode(&tip, GM_PC_TEXT_TARGET_VALID,
                                 {{TEXT_PARAM_CODED1, petName.Ptr()}, {TEXT_PARAM_CODED1 + 1, targetName.Ptr()}});
            } else {
                TextBufferEncode(&tip, GM_PC_TEXT_TARGET_NONE, {{TEXT_PARAM_CODED1, petName.Ptr()}});
            }
        }
        // Reached with an empty tip when mode 0 has no pet to name.
        if (!tip.Count())
            TextBufferEncodeId(&tip, GM_PC_TEXT_MODE0_NONE);
        // The size is in bytes and includes the terminator: a tip of 10 characters passes 11 *
        // sizeof(wchar_t).
        FrameSetTip(frameId, 0, UiTipProc, tip.Ptr(), (uint32_t)((wcslen(tip.Ptr()) + 1) * sizeof(wchar_t)));
    }

    // The command of the button: a new target for the aggressive mode, or
    // the unlock when there is none or it is the locked one; the other
    // modes drop the target. The dialog keeps the target it sends.
    void Press() {
        const uint32_t pet = GmPcAsk(frameId, GM_PC_ASK_PET, 0);
        if (!pet)
            return;
        uint32_t sendMode = mode;
        uint32_t target = 0;
        if (mode == 0) {
            target = IGmCommanderTarget();
            const uint32_t locked = GmPcAsk(frameId, GM_PC_ASK_LOCKED, 0);
            // Pressing mode 0 on the locked target, or with no target, takes the lock off and
            // returns to the remembered mode. With 57 locked, 57 targeted and mode 2 remembered,
            // the param 0 gets the real mode 2 instead of the painted 0, so target 0 and mode 2
            // are sent.
            if (!target || target == locked) {
                sendMode = GmPcAsk(frameId, GM_PC_ASK_MODE, 0);
                target = 0;
            }
        }
        // The dialog must know the new lock before the commands go out, because its handling of
        // CHAR_MSG_PET_AI_MODE depends on it. After locking 57, a report of mode 0 is then not
        // remembered, so the earlier mode survives for the unlock; after an unlock the reported
        // mode is taken over.
        FrameNotifyParent(frameId, GM_PC_TELL_LOCKED, (void*)(uintptr_t)target, nullptr);
        CharCliCommandTarget(pet, target);
        CharCliCommandSetMode(pet, sendMode);
    }

    void OnPaint(void* data) override {
        IGmCommanderPaintButton(frameId, *static_cast<const FrameMsgPaint*>(data), s_gmPcModeImages, Image(),
                                s_gmPcHighlight);
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        // Only mouse button 0 on an enabled button counts as a press.
        if (mouse && mouse->button == 0 && FrameIsEnabled(frameId))
            Press();
    }
    void OnMeasure(void* data) override {
        *static_cast<const FrameMsgMeasure*>(data)->size = FrameSize{GM_PC_BUTTON, GM_PC_BUTTON};
    }
};

// The dialog for one pet. It owns the state its buttons ask for and filters pet broadcasts by
// petAgentId, so several dialogs can be open for different pets.
class GmPetCommander : public UiCtlInstance {
public:
    // Set once in OnCreate; broadcasts that name another agent leave this dialog unchanged.
    uint32_t petAgentId = 0;
    // The mode to go back to after an unlock. It is not updated by mode reports while a target is
    // locked, and it stays below CHAR_AI_MODES.
    uint32_t shownMode = 0;
    // Agent id of the locked target, 0 for none. A button press sets it at once, and
    // CHAR_MSG_PET_TARGET later overwrites it with the reported target.
    uint32_t lockedTarget = 0;
    TextWordArray title;  // the title set last, coded

    void OnCreate(void* data) override {
        const auto* const* create = static_cast<const uint32_t* const*>(data);
        // Unlike a mode button, the dialog has no fallback: without an agent id there is nothing
        // to command.
        ASSERT_TEXT(create && *create, "msg.createParam");
        petAgentId = **create;
        const uint32_t id = frameId;
        CharPetInfo info = {};
        // A pet without a record still gets a dialog, with mode 0 and no lock; Refresh then keeps
        // the mode 0 button disabled.
        if (PetGet(petAgentId, &info)) {
            shownMode = std::min(info.aiMode, (uint32_t)CHAR_AI_MODES - 1);
            lockedTarget = info.lockedTarget;
        } else {
            LogMsgA(LOG_WARNING, "Commanders: pet %u has no record; mode 0 is shown", petAgentId);
        }
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
            // The button's OnCreate copies the number, so it keeps no pointer to this loop
            // variable.
            const uint32_t param = mode;
            FrameCreate(id, GM_PC_STYLES_BUTTON, GM_PET_COMMANDER_CHILD_MODE0 + mode, PetCommanderAiModeBtnProc,
                        const_cast<uint32_t*>(&param), nullptr);
        }
        const uint32_t doll =
            FrameCreate(id, GM_PC_STYLES_DOLL, GM_PET_COMMANDER_CHILD_DOLL, IGmCommanderDollProc(), nullptr, nullptr);
        GmDollMouse mouse = {0, 0, DOLL_CAMERA_NONE};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MOUSE, &mouse, nullptr);
        FrameCreate(id, GM_PC_STYLES_EFFECTS_LOW, GM_PET_COMMANDER_CHILD_EFFECTS_LOW, GmEffectsBarStandInProc, nullptr,
                    nullptr);
        FrameCreate(id, GM_PC_STYLES_HEALTH, GM_PET_COMMANDER_CHILD_HEALTH, GmAgentStatusStandInProc, nullptr,
                    nullptr);
        FrameCreate(id, GM_PC_STYLES_EFFECTS_HIGH, GM_PET_COMMANDER_CHILD_EFFECTS_HIGH, GmEffectsBarStandInProc,
                    nullptr, nullptr);
        void* value = (void*)(uintptr_t)petAgentId;
        // The children are created without an agent and learn it here. The bars share one message,
        // while the doll has its own.
        for (uint32_t code : {(uint32_t)GM_PET_COMMANDER_CHILD_EFFECTS_LOW, (uint32_t)GM_PET_COMMANDER_CHILD_HEALTH,
                              (uint32_t)GM_PET_COMMANDER_CHILD_EFFECTS_HIGH})
            FrameSendMessage(FrameGetChild(id, code), GM_COMMANDER_MSG_AGENT, value, nullptr);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_AGENT, value, nullptr);
        GmDollCamera camera = {GM_PC_DOLL_CAMERA, 1};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, &camera, nullptr);
        Retitle();
        for (uint32_t msg : {(uint32_t)CHAR_MSG_PET_RENAMED, (uint32_t)CHAR_MSG_PET_REMOVED,
                             (uint32_t)CHAR_MSG_PET_AI_MODE, (uint32_t)CHAR_MSG_PET_TARGET,
                             (uint32_t)GM_COMMANDER_UI_PET_IS_OPEN})
            FrameRegisterBroadcast(id, msg);
        // Comes after the pet state is set and the buttons exist, since each refresh asks this
        // dialog back; it gives the buttons their first tips.
        RefreshButtons();
        uint32_t record = petAgentId;
        FrameBroadcastMessage(GM_COMMANDER_UI_PET_OPENED, &record, nullptr);
    }

    // Builds the title from the pet's number and name, at creation and again on a rename.
    void Retitle() {
        uint32_t number = 0;
        // A listener can write the pet's number through the query's pointer; if none does, the
        // title shows 0.
        GmCommanderQuery query = {petAgentId, &number};
        FrameBroadcastMessage(GM_COMMANDER_UI_PET_NUMBER, &query, nullptr);
        // The record keeps the name as the server sent it: plain text.
        CharPetInfo info = {};
        if (PetGet(petAgentId, &info) && info.name && *info.name)
            TextBufferEncode(&title, GM_PC_TEXT_TITLE, {{TEXT_PARAM_NUM1, number}, {TEXT_PARAM_STR1, info.name}});
        else
            TextBufferEncode(&title, GM_PC_TEXT_TITLE,
                             {{TEXT_PARAM_NUM1, number}, {TEXT_PARAM_CODED1, TextEncodeId(GM_PC_TEXT_NO_NAME)}});
        // The text lives in the title member because GM_COMMANDER_MSG_GET_TITLE hands out a
        // pointer to it later.
        FrameSetTitle(frameId, title.Ptr());
    }

    void RefreshButtons() {
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
            const uint32_t button = FrameGetChild(frameId, GM_PET_COMMANDER_CHILD_MODE0 + mode);
            if (button)
                FrameSendMessage(button, GM_PC_MSG_REFRESH, nullptr, nullptr);
        }
    }

    void OnQueryClose(void*) override {
        uint32_t record = petAgentId;
        FrameBroadcastMessage(GM_COMMANDER_UI_PET_CLOSED, &record, nullptr);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // Codes below CHAR_AI_MODES are taken as mode buttons; notifications from the doll and the
        // bars are ignored.
        if (notify.childCode >= CHAR_AI_MODES)
            return;
        auto* answer = static_cast<uint32_t*>(notify.out);
        const uint32_t param = (uint32_t)(uintptr_t)notify.param;
        switch (notify.notifyId) {
        case GM_PC_ASK_PET:
            if (answer)
                *answer = petAgentId;
            break;
        case GM_PC_ASK_MODE:
            // With mode 2 remembered and a target locked, a non-zero param gets 0 for the paint
            // and a zero param gets 2 for the unlock. Without a lock both get 2.
            if (answer)
                *answer = lockedTarget && param ? 0 : shownMode;
            break;
        case GM_PC_ASK_LOCKED:
            if (answer)
                *answer = lockedTarget;
            break;
        case GM_PC_TELL_LOCKED:
            // Only stores the lock and does not refresh the buttons; they are refreshed when a pet
            // mode or target message arrives.
            lockedTarget = param;
            break;
        default:
            break;
        }
    }

    // Takes two corners and turns them into a position and size. Corners that cross in a small
    // window give size 0 instead of a negative one, and a missing child is skipped.
    void Place(uint32_t code, float x0, float y0, float x1, float y1) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (child)
            FrameSetRect(child, FramePoint{x0, y0}, FrameSize{std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth;
        const float h = layout->clientHeight;
        Place(GM_PET_COMMANDER_CHILD_DOLL, 3.0f, 0.0f, 3.0f + h, h);
        // The buttons are squares filling the height left below the health bar. For h = 56 the
        // side is 56 - 24 = 32, the buttons span y 22 to 54 and the health bar y 2 to 20.
        const float side = std::max(0.0f, h - 4.0f - 16.0f - 4.0f);
        float x = 3.0f + h;
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
            Place(GM_PET_COMMANDER_CHILD_MODE0 + mode, x, h - 2.0f - side, x + side, h - 2.0f);
            x += side;
        }
        Place(GM_PET_COMMANDER_CHILD_HEALTH, 3.0f + h, 2.0f, w, std::max(2.0f, h - 4.0f - side));
        // Negative y puts both effect bars above the client area: the high one from -35 to -9 and
        // the low one from -64 to -38, leaving a gap of 3 between them.
        Place(GM_PET_COMMANDER_CHILD_EFFECTS_HIGH, 0.0f, -9.0f - GM_PC_MAX_EFFECTS, w, -9.0f);
        Place(GM_PET_COMMANDER_CHILD_EFFECTS_LOW, 0.0f, -12.0f - 2.0f * GM_PC_MAX_EFFECTS, w,
              -12.0f - GM_PC_MAX_EFFECTS);
    }
};

}  // namespace

int PetCommanderAiModeBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Two pictures are loaded for each AI mode.
        s_gmPcModeImages = IGmCommanderLoadImages(GM_COMMANDER_ART_PET_MODES, FrameDims{128, 64}, 2 * CHAR_AI_MODES);
        s_gmPcHighlight = IGmCommanderLoadImages(GM_COMMANDER_ART_HIGHLIGHT, FrameDims{32, 32}, 1);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IGmCommanderFreeImages(&s_gmPcModeImages);
        IGmCommanderFreeImages(&s_gmPcHighlight);
        break;
    // Sent to a button, this message presses it; the dialog answers the same message with its
    // pet's id.
    case GM_COMMANDER_MSG_AGENT:
        static_cast<GmPcModeButton*>(UiCtlInstanceFromMsg(hdr))->Press();
        return 1;
    case GM_COMMANDER_MSG_GET_IMAGE:
        *static_cast<uint32_t*>(out) = static_cast<GmPcModeButton*>(UiCtlInstanceFromMsg(hdr))->Image();
        return 1;
    case GM_COMMANDER_MSG_GET_TIP: {
        auto* button = static_cast<GmPcModeButton*>(UiCtlInstanceFromMsg(hdr));
        *static_cast<const CodedString**>(out) = button->tip.Count() ? button->tip.Ptr() : nullptr;
        return 1;
    }
    // A changed target and a changed dialog state need the same full refresh, as either can alter
    // the tip and the enabled state.
    case GM_PC_TARGET_CHANGED:
    case GM_PC_MSG_REFRESH:
        static_cast<GmPcModeButton*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case FRAME_MSG_MOUSE_FOCUS:
        // Repaints and then still passes the message on to the common control handling.
        FrameInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<GmPcModeButton>(hdr, param, out);
}

int PetCommanderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GM_COMMANDER_MSG_AGENT:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr))->petAgentId;
        return 1;
    case CHAR_MSG_PET_REMOVED: {
        auto* dialog = static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr));
        // Return directly after this, as the dialog may no longer be used once its frame is
        // destroyed.
        if (param && *static_cast<const uint32_t*>(param) == dialog->petAgentId)
            FrameDestroy(hdr->frameId);
        return 1;
    }
    case CHAR_MSG_PET_AI_MODE: {
        auto* dialog = static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr));
        const auto* words = static_cast<const uint32_t*>(param);
        if (words && words[0] == dialog->petAgentId) {
            // While a target is locked the reported mode is not stored, so shownMode keeps the
            // mode to return to. The buttons are refreshed in either case.
            if (!dialog->lockedTarget)
                dialog->shownMode = std::min(words[1], (uint32_t)CHAR_AI_MODES - 1);
            dialog->RefreshButtons();
        }
        return 1;
    }
    case CHAR_MSG_PET_TARGET: {
        auto* dialog = static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr));
        const auto* words = static_cast<const uint32_t*>(param);
        if (words && words[0] == dialog->petAgentId) {
            // A reported target of 0 ends the lock.
            dialog->lockedTarget = words[1];
            dialog->RefreshButtons();
        }
        return 1;
    }
    case CHAR_MSG_PET_RENAMED: {
        auto* dialog = static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr));
        if (param && *static_cast<const uint32_t*>(param) == dialog->petAgentId)
            dialog->Retitle();
        return 1;
    }
    case GM_COMMANDER_MSG_GET_TITLE: {
        auto* dialog = static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr));
        *static_cast<const CodedString**>(out) = dialog->title.Count() ? dialog->title.Ptr() : nullptr;
        return 1;
    }
    case GM_COMMANDER_UI_PET_IS_OPEN: {
        const auto* query = static_cast<const GmCommanderQuery*>(param);
        // Only the dialog of the queried pet writes 1; the others leave the value alone, so the
        // asker must set it to 0 beforehand.
        if (query && query->out && query->agent == static_cast<GmPetCommander*>(UiCtlInstanceFromMsg(hdr))->petAgentId)
            *query->out = 1;
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<GmPetCommander>(hdr, param, out);
}
